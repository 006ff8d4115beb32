// A network-type connection that does nothing, for test doubles: derive from
// it and override only the operations a test cares about.
#pragma once

#include <vector>

#include "io/IDeviceConnection.h"
#include "io/IOErrors.h"

namespace ZRTest {

// Open, Close and the lock calls do nothing, and IsOpen reports true, so a client sees an open
// network connection; Clone yields null.
class CNullDeviceConnection : public IDisposableImpl, public ZRIOStack::IDeviceConnection {
public:
    ZRIOStack::IDeviceConnection* Clone(bool) override { return nullptr; }
    HRESULT Initialize(const wchar_t*, ZRUtils::IProgress*) override { return S_OK; }
    HRESULT Initialize(ZRDeviceManager::IDevice*, const std::vector<DWORD>&) override { return S_OK; }
    HRESULT Initialize(const wchar_t*) override { return S_OK; }
    // With Navigate unsupported, a client sends and reads through Write and Read itself instead of
    // handing the exchange to the connection.
    bool SupportsNavigate() override { return false; }
    HRESULT Navigate(ZRIOStack::IHTTPNavigateParams*, ZRIOStack::IHTTPClient*, ZRUtils::IProgress*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Open(ZRUtils::IProgress*) override { return S_OK; }
    bool IsOpen() override { return true; }
    HRESULT Close() override { return S_OK; }
    // Abort goes through Close, so overriding Close covers both.
    HRESULT Abort() override { return Close(); }
    void LockRead() override {}
    void UnlockRead() override {}
    void LockWrite() override {}
    void UnlockWrite() override {}
    // Read and Write report E_NOTIMPL, so a test that exchanges bytes must override both.
    HRESULT Read(BYTE*, ULONG, ULONG*, ZRUtils::IProgress*) override { return E_NOTIMPL; }
    HRESULT Write(const BYTE*, ULONG, ULONG*, ZRUtils::IProgress*) override { return E_NOTIMPL; }
    ZRIOStack::DeviceConnectionType GetConnectionType() override { return ZRIOStack::DeviceConnectionType_Network; }
    // Address and port are empty, non-null texts, so CHTTPClient builds an empty Host value with
    // no port.
    const wchar_t* GetAddress() override { return L""; }
    const wchar_t* GetPort() override { return L""; }
    void SetPort(const wchar_t*) override {}
    const wchar_t* GetServiceAddress() override { return L""; }
    ULONG GetOpenTimeout() override { return 0; }
    void SetOpenTimeout(ULONG) override {}
    // A read time-out of 0 makes CHTTPClient::TotalDeadline return INFINITE, so no total deadline
    // applies to requests over this double.
    ULONG GetReadTimeout() override { return 0; }
    void SetReadTimeout(ULONG) override {}
    ULONG GetWriteTimeout() override { return 0; }
    void SetWriteTimeout(ULONG) override {}
    ULONG GetReadWaitInterval() override { return 0; }
    void SetReadWaitInterval(ULONG) override {}
    ULONG GetWriteWaitInterval() override { return 0; }
    void SetWriteWaitInterval(ULONG) override {}
};

}  // namespace ZRTest
