// Network and print helpers of the device manager (namespace ZRUtils, as the
// rest of the utilities).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace ZRUtils {

// One address prefix of a local network adapter.
struct AdapterPrefix {
    bool up = false;                 // the adapter is up and running
    int family = 0;                  // AF_INET or AF_INET6
    unsigned char address[16] = {};  // network order; IPv4 uses the first 4 bytes
    unsigned prefixLength = 0;
};

class CNetworkUtils {
public:
    // Whether the address (IPv4 or IPv6 literal) lies in one of the local
    // networks: a prefix of an adapter that is up.
    static bool IsOnSubnet(const wchar_t* address);
    // The IPv4 text (the last IPv4 result) and every IPv6 text of the host
    // name; both outputs are emptied first.
    static void GetIpAddrByHost(std::wstring& ipv4, std::vector<std::wstring>& ipv6, const std::wstring& host);

    // The adapter prefixes IsOnSubnet reads (getifaddrs); tests replace the
    // source (an empty function restores it). Not thread-safe against callers.
    using AdapterSource = std::function<std::vector<AdapterPrefix>()>;
    static void SetAdapterSource(AdapterSource source);
};

class CPrintUtils {
public:
    // The port monitor of a spooler port. 0 when the enumeration worked,
    // whether or not the port was found (then `monitorName` is unchanged).
    static HRESULT GetMonitorNameFromPortName(const std::wstring& portName, std::wstring& monitorName);
    // True when the text after the first backslash of the identifier (all of
    // it without one) equals [DeviceInfo] HardwareID of "config.ini".
    static bool IsThisMydevice(const std::wstring& identifier);
    // Tests: where the configured hardware ID comes from (null restores "config.ini").
    static void SetHardwareIdReader(std::wstring (*reader)());
};

}  // namespace ZRUtils
