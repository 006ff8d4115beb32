// Holds a connection's read or write lock for a scope, so no exception or
// early return can leave it taken.
#pragma once

#include "io/IDeviceConnection.h"

namespace ZRIOStack {

template <void (IDeviceConnection::*Lock)(), void (IDeviceConnection::*Unlock)()>
class CConnectionLockT {
public:
    explicit CConnectionLockT(IDeviceConnection* connection) : m_connection(connection) { (m_connection->*Lock)(); }
    ~CConnectionLockT() { (m_connection->*Unlock)(); }
    CConnectionLockT(const CConnectionLockT&) = delete;
    CConnectionLockT& operator=(const CConnectionLockT&) = delete;

private:
    IDeviceConnection* m_connection;
};

using CConnectionReadLock = CConnectionLockT<&IDeviceConnection::LockRead, &IDeviceConnection::UnlockRead>;
using CConnectionWriteLock = CConnectionLockT<&IDeviceConnection::LockWrite, &IDeviceConnection::UnlockWrite>;

}  // namespace ZRIOStack
