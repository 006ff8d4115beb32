#pragma once
// Parsers for the texts of a printer's discovery answer.

#include <string>

namespace ZRDiscovery {

// IEEE-1284 device id ("KEY:value;KEY:value;"); keys ignore letter case.
class CDeviceIdParser {
public:
    explicit CDeviceIdParser(std::wstring deviceId) : m_deviceId(std::move(deviceId)) {}
    virtual ~CDeviceIdParser() = default;
    // The value of key, unchanged (no trimming); empty when absent.
    std::wstring GetValue(const std::wstring& key) const;

private:
    std::wstring m_deviceId;
};

// Service tokens separated by single spaces -> DeviceServices mask.
class CDeviceServicesParser {
public:
    explicit CDeviceServicesParser(const std::wstring& services);
    virtual ~CDeviceServicesParser() = default;
    int GetMask() const { return m_mask; }

private:
    std::wstring m_services;
    int m_mask = 0;
};

// "Ethernet" -> 1, "WifiEmbedded"/"WifiAccessory" -> 2, anything else 0.
class CAdapterTypeParser {
public:
    explicit CAdapterTypeParser(const std::wstring& adapterType);
    virtual ~CAdapterTypeParser() = default;
    int GetAdapterType() const { return m_adapterType; }

private:
    int m_adapterType = 0;
};

// The IPv4 host of a transport address or http URL; empty for anything else.
class CDeviceAddressParser {
public:
    explicit CDeviceAddressParser(const std::wstring& text);
    virtual ~CDeviceAddressParser() = default;
    std::wstring GetAddress() const { return m_address; }

private:
    std::wstring m_text;
    std::wstring m_address;
};

}  // namespace ZRDiscovery
