// The Function Discovery notification sink as a base class: answers every
// notification with S_OK and does nothing; a network device overrides it.
#pragma once

#include "platform/winapi/IFunctionDiscoveryApi.h"

namespace ZRDeviceManager {

// {5F6C1BA8-5330-422E-A368-572B244D3F87}
constexpr GUID IID_IFunctionDiscoveryNotification = {
    0x5F6C1BA8, 0x5330, 0x422E, {0xA3, 0x68, 0x57, 0x2B, 0x24, 0x4D, 0x3F, 0x87}};
// {00000000-0000-0000-C000-000000000046}
constexpr GUID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class CFunctionDiscoveryNotificationWrapper : public ZRWinApi::IFunctionDiscoveryNotification {
public:
    HRESULT OnUpdate(DWORD, ULONGLONG, ZRWinApi::IFunctionInstance*) override { return S_OK; }
    HRESULT OnError(HRESULT, ULONGLONG, const wchar_t*) override { return S_OK; }
    HRESULT OnEvent(DWORD, ULONGLONG, const wchar_t*) override { return S_OK; }

protected:
    ~CFunctionDiscoveryNotificationWrapper() = default;
};

}  // namespace ZRDeviceManager
