// Raises a connection's open, read and write time-outs to a floor for the
// life of a device job and puts the earlier values back afterwards. A saved 0
// means "not raised": a time-out that was 0 keeps the floor after Restore.
#pragma once

#include "io/IHTTPClient.h"

namespace ZRDeviceModel {

class CConnectionTimeouts {
public:
    // Each time-out of the client's connection below `floorMs` (unsigned
    // comparison) is remembered and set to `floorMs`. Nothing without a
    // client or a connection.
    void Raise(ZRIOStack::IHTTPClient* client, ULONG floorMs);
    // Puts back every raised time-out that was not 0 and forgets them.
    void Restore(ZRIOStack::IHTTPClient* client);

private:
    ULONG m_open = 0;
    ULONG m_read = 0;
    ULONG m_write = 0;
};

}  // namespace ZRDeviceModel
