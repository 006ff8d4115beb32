/*
 * Lifts the open, read and write time-outs of an HTTP client's connection to a floor, and later
 * puts the earlier values back. Raise remembers each value it raised from in m_open, m_read and
 * m_write. Restore writes those values back and clears them, so the two calls are meant to pair up
 * on the same client.
 */
#include "devicemodel/common/ConnectionTimeouts.h"

#include "io/IDeviceConnection.h"

namespace ZRDeviceModel {

namespace {

using Getter = ULONG (ZRIOStack::IDeviceConnection::*)();
using Setter = void (ZRIOStack::IDeviceConnection::*)(ULONG);

// Holds one time-out's getter and setter as member pointers, so one lambda can serve all three
// time-outs.
struct TimeoutAccess {
    Getter get;
    Setter set;
};

constexpr TimeoutAccess kOpen{&ZRIOStack::IDeviceConnection::GetOpenTimeout,
                              &ZRIOStack::IDeviceConnection::SetOpenTimeout};
constexpr TimeoutAccess kRead{&ZRIOStack::IDeviceConnection::GetReadTimeout,
                              &ZRIOStack::IDeviceConnection::SetReadTimeout};
constexpr TimeoutAccess kWrite{&ZRIOStack::IDeviceConnection::GetWriteTimeout,
                               &ZRIOStack::IDeviceConnection::SetWriteTimeout};

ZRIOStack::IDeviceConnection* ConnectionOf(ZRIOStack::IHTTPClient* client)
{
    return client != nullptr ? client->GetConnection() : nullptr;
}

}  // namespace

void CConnectionTimeouts::Raise(ZRIOStack::IHTTPClient* client, ULONG floorMs)
{
    ZRIOStack::IDeviceConnection* connection = ConnectionOf(client);
    if (connection == nullptr) return;
    // Example: a read time-out of 5000 with a floor of 20000 saves 5000 and sets 20000; a time-out
    // already at 30000 is left as it is and nothing is saved.
    auto raise = [&](ULONG& saved, const TimeoutAccess& access) {
        const ULONG current = (connection->*access.get)();
        if (current >= floorMs) return;
        // A second raise keeps the value from before the first one.
        if (saved == 0) saved = current;
        (connection->*access.set)(floorMs);
    };
    raise(m_open, kOpen);
    raise(m_read, kRead);
    raise(m_write, kWrite);
}

void CConnectionTimeouts::Restore(ZRIOStack::IHTTPClient* client)
{
    ZRIOStack::IDeviceConnection* connection = ConnectionOf(client);
    // A saved value of 0 means there is nothing to restore. Each saved value is cleared even when
    // the client has no connection, so a later Raise starts afresh.
    auto restore = [&](ULONG& saved, const TimeoutAccess& access) {
        if (saved != 0 && connection != nullptr) (connection->*access.set)(saved);
        saved = 0;
    };
    restore(m_open, kOpen);
    restore(m_read, kRead);
    restore(m_write, kWrite);
}

}  // namespace ZRDeviceModel
