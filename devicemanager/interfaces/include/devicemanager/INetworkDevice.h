// A printer reached over the network.
#pragma once

#include <string>

#include "devicemanager/IDevice.h"

namespace ZRDeviceManager {

class INetworkDevice : public IDevice {
public:
    // IPv4 or IPv6 literal; also the address of every network function.
    virtual const std::wstring& GetIPAddress() const = 0;
    virtual const std::wstring& GetHostName() const = 0;
    // WS-Discovery endpoint identifier ("urn:uuid:...").
    virtual const std::wstring& GetGUID() const = 0;
    virtual const std::wstring& GetMAC() const = 0;
    // NetworkType_Unknown, NetworkType_Ethernet or NetworkType_Wireless.
    virtual DWORD GetNetworkType() const = 0;
    // Null/empty text: DMError_InvalidArgument. Persisted when installed.
    virtual HRESULT SetIPAddress(const wchar_t* address) = 0;
    virtual HRESULT SetHostName(const wchar_t* hostName) = 0;
    virtual void SetMulticastEnabled(bool enabled) = 0;
    virtual bool GetMulticastEnabled() const = 0;
    virtual void SetDefaultToSearchByIP(bool byIp) = 0;
    virtual bool GetDefaultToSearchByIP() const = 0;
    virtual void SetRediscoveryEnabled(bool enabled) = 0;
    // Read by the network connection before it opens the printer: true makes
    // it rediscover the printer, false makes it use GetIPAddress as it stands.
    virtual bool GetRediscoveryEnabled() const = 0;

protected:
    ~INetworkDevice() override = default;
};

}  // namespace ZRDeviceManager
