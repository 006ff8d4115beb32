// SIGINT and SIGTERM as a stop request. The first of them runs the handler
// on a thread of the object's own (the signal handler itself only writes a
// byte to a pipe, so the handler may lock, log and wait); a second one ends
// the process at once with 128 plus the signal's number, the channels
// listed for an exit cut (ExitCuts.h) cut first. One instance per
// process at a time; the destructor gives the signals their previous
// handling back.
#pragma once

#include <functional>
#include <thread>

namespace ZRUtils {

class CStopSignals {
public:
    using Handler = std::function<void(int signal)>;

    explicit CStopSignals(Handler handler);
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // False when the signals could not be taken over (another instance, no pipe).
    bool IsInstalled() const { return m_installed; }

private:
    Handler m_handler;
    std::thread m_thread;
    bool m_installed = false;
};

}  // namespace ZRUtils
