// Raises a connection's open, read and write time-outs to a floor for the
// life of a device job and puts the earlier values back afterwards. Only the
// values it raised are put back, a time-out that was 0 included (a flag per
// time-out, not the saved value, says whether it was raised).
#pragma once

#include "io/IHTTPClient.h"

namespace ZRDeviceModel {

class CConnectionTimeouts {
public:
    // Each time-out of the client's connection below `floorMs` (unsigned
    // comparison) is remembered and set to `floorMs`. Nothing without a
    // client or a connection.
    void Raise(ZRIOStack::IHTTPClient* client, ULONG floorMs);
    // Puts back every raised time-out and forgets them.
    void Restore(ZRIOStack::IHTTPClient* client);

private:
    struct Saved {
        ULONG value = 0;
        bool raised = false;
    };
    Saved m_open;
    Saved m_read;
    Saved m_write;
};

}  // namespace ZRDeviceModel
