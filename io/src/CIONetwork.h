// The raw TCP connection to a network printer; the common base does the
// reading and writing on its socket.
#pragma once

#include <string>
#include <vector>

#include "CIOCommon.h"

namespace ZRDeviceManager {
class INetworkDevice;
}

namespace ZRIOStack {

class CIONetwork : public IDisposableImpl, public CIOCommon {
public:
    CIONetwork();
    ~CIONetwork() override;

    IDeviceConnection* Clone(bool secure) override;
    HRESULT Initialize(const wchar_t* text, ZRUtils::IProgress* progress) override;
    HRESULT Initialize(ZRDeviceManager::IDevice* device, const std::vector<DWORD>& functionTypes) override;
    HRESULT Initialize(const wchar_t* address) override;
    bool SupportsNavigate() override;
    HRESULT Navigate(IHTTPNavigateParams* params, IHTTPClient* client, ZRUtils::IProgress* progress) override;
    HRESULT Open(ZRUtils::IProgress* progress) override;
    bool IsOpen() override;
    HRESULT Close() override;
    DeviceConnectionType GetConnectionType() override;
    const wchar_t* GetAddress() override;
    const wchar_t* GetPort() override;
    void SetPort(const wchar_t* port) override;
    const wchar_t* GetServiceAddress() override;

    // Takes host, port and family from an address text.
    virtual HRESULT Init(const wchar_t* address);
    // Closes the socket whatever the session count.
    virtual void Cleanup();
    virtual HRESULT RediscoverDevice(ZRUtils::IProgress* progress);

    LONG GetSessionCount() const { return m_sessionCount; }

protected:
    // "[host]:port" for IPv6, "host:port" otherwise.
    std::wstring AddressText() const;
    // The address refresh before opening: rediscovery or the device's IP address.
    HRESULT RefreshAddress(ZRUtils::IProgress* progress);
    HRESULT TraceEnd(const EndOfStream& end) const;

    ZRDeviceManager::INetworkDevice* m_device = nullptr;  // borrowed
    std::vector<DWORD> m_functionTypes;
    unsigned short m_family = 2;  // 2 IPv4, 23 IPv6
    std::wstring m_host;
    std::wstring m_port;
    std::wstring m_serviceAddress;
    bool m_started = false;
};

}  // namespace ZRIOStack
