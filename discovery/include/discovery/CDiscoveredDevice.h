#pragma once
// Discovered-device records: the plain record, and the two built from the
// answers of the own WS-Discovery engine and of the WSD API.

#include "discovery/IDiscoveredDevice.h"
#include "discovery/WsdXml.h"

#include <string>

struct qmd__VendorExtensionType;

namespace ZRDiscovery {

class CDiscoveredDevice : public IDiscoveredDevice {
public:
    CDiscoveredDevice() = default;
    CDiscoveredDevice(const CDiscoveredDevice&) = default;
    // A copy of any record, through its getters.
    explicit CDiscoveredDevice(const IDiscoveredDevice& other);
    CDiscoveredDevice& operator=(const CDiscoveredDevice&) = default;
    ~CDiscoveredDevice() override = default;

    const wchar_t* GetId() const override { return m_id.c_str(); }
    const wchar_t* GetHardwareAddress() const override { return m_hardwareAddress.c_str(); }
    const wchar_t* GetHostName() const override { return m_hostName.c_str(); }
    const wchar_t* GetIPAddress() const override { return m_ipAddress.c_str(); }
    const wchar_t* GetMFG() const override { return m_mfg.c_str(); }
    const wchar_t* GetMDL() const override { return m_mdl.c_str(); }
    const wchar_t* GetSerialNumber() const override { return m_serialNumber.c_str(); }
    int GetServices() const override { return m_services; }
    int GetAdapterType() const override { return m_adapterType; }

    // The address the printer is reached at, when the engine knows it better
    // than the answer does.
    void SetIPAddress(const std::wstring& address) { m_ipAddress = address; }

protected:
    // MFG and MDL out of an IEEE-1284 device id.
    void SetFromDeviceId(const std::wstring& deviceId);

    std::wstring m_id;
    std::wstring m_hardwareAddress;
    std::wstring m_hostName;
    std::wstring m_ipAddress;
    std::wstring m_mfg;
    std::wstring m_mdl;
    std::wstring m_serialNumber;
    int m_services = 0;
    int m_adapterType = 0;
};

// Built from the vendor extension of a Hello, Bye, ProbeMatch or
// ResolveMatch; endpointAddress is the message's wsa:Address (may be null).
// dd:SimAddress replaces the IP address only when honourSimAddress is set:
// any host that answers could otherwise point firmware and credentials at
// another address.
class CDiscoveredDeviceXpWSD : public CDiscoveredDevice {
public:
    CDiscoveredDeviceXpWSD(const qmd__VendorExtensionType& extension, const char* endpointAddress, bool ipv6,
                           bool honourSimAddress = false);
    ~CDiscoveredDeviceXpWSD() override = default;
};

// Built from the vendor extension element the WSD API hands over, the remote
// transport address and the endpoint reference's address (both may be null).
class CDiscoveredDeviceWSD : public CDiscoveredDevice {
public:
    CDiscoveredDeviceWSD(const WSDXML_ELEMENT* extension, const wchar_t* transportAddress,
                         const wchar_t* endpointAddress, bool honourSimAddress = false);
    ~CDiscoveredDeviceWSD() override = default;
};

}  // namespace ZRDiscovery
