// One listing of the installed printers asks the spooler a few times per
// installed queue. Once a call of the listing times out (a frozen server),
// the listing's later calls give up at once with ERROR_TIMEOUT instead of
// waiting out their own time-out each. Per thread: the scope covers the
// spooler calls made on the thread that opened it; scopes nest.
#pragma once

namespace ZRDeviceManager {

class CSpoolerListing {
public:
    CSpoolerListing();
    ~CSpoolerListing();
    CSpoolerListing(const CSpoolerListing&) = delete;
    CSpoolerListing& operator=(const CSpoolerListing&) = delete;

    // A call of this thread's listing timed out.
    static void TimedOut();
    // This thread is in a listing one of whose calls timed out.
    static bool GaveUp();
};

}  // namespace ZRDeviceManager
