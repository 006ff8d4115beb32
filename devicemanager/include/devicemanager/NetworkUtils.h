// Network and print helpers of the device manager (namespace ZRUtils, as the
// rest of the utilities).
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace ZRUtils {

class CNetworkUtils {
public:
    // Whether the address (IPv4 or IPv6 literal) lies in one of the local
    // networks: the on-link prefix of an address of an adapter that is up
    // (the IP helper facade's list).
    static bool IsOnSubnet(const wchar_t* address);
    // The IPv4 text (the last IPv4 result) and every IPv6 text of the host
    // name; both outputs are emptied first.
    static void GetIpAddrByHost(std::wstring& ipv4, std::vector<std::wstring>& ipv6, const std::wstring& host);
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
