// Small fakes of the device manager's devices and functions for connection tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDeviceFunction.h"
#include "devicemanager/INetworkDevice.h"
#include "devicemanager/IUSBDevice.h"

namespace ZRIOStack::testing {

// A function that keeps only its type and address; its friendly and driver names are always empty.
class CFakeFunction : public ZRDeviceManager::IDeviceFunction {
public:
    CFakeFunction(DWORD type, std::wstring address) : m_type(type), m_address(std::move(address)) {}
    DWORD GetFunctionType() const override { return m_type; }
    // Returns a reference to a member, so the empty name stays valid as long as the fake does.
    const std::wstring& GetFriendlyName() const override { return m_empty; }
    const std::wstring& GetDriverName() const override { return m_empty; }
    const std::wstring& GetAddress() const override { return m_address; }
    // Only the address argument is kept, and a null one stores an empty address.
    void Init(const wchar_t*, const wchar_t*, const wchar_t* address) override
    {
        m_address = address ? address : L"";
    }
    // Clears the address but keeps the type.
    void Reset() override { m_address.clear(); }

private:
    DWORD m_type;
    std::wstring m_address;
    std::wstring m_empty;
};

// Implements every IDevice operation; the USB and network fakes below pick
// what they answer.
template <typename TInterface>
class CFakeDeviceT : public TInterface {
public:
    // Keyed by type. GetFunction hands out pointers into this map, which stay valid while the
    // entry and the fake exist.
    std::map<DWORD, CFakeFunction> functions;
    HRESULT refreshResult = S_OK;
    // Returned by GetFunction for a type not in `functions`; tests can set it to other failures.
    HRESULT missingFunctionResult = ZRDeviceManager::DMError_NotSupported;
    bool installed = true;
    bool secure = false;
    // Counts Refresh calls, each of which returns refreshResult.
    int refreshes = 0;

    void AddFunction(DWORD type, const std::wstring& address)
    {
        // emplace keeps an existing entry, so adding the same type twice leaves the first address
        // in place.
        functions.emplace(type, CFakeFunction(type, address));
    }

    bool IsInstalled() const override { return installed; }
    bool IsOnline() const override { return true; }
    bool HasFunction(DWORD type) const override { return functions.count(type) > 0; }
    // True if any listed type is present; an empty list gives false.
    bool HasFunctionIn(const std::vector<DWORD>& types) const override
    {
        for (DWORD t : types)
            if (HasFunction(t)) return true;
        return false;
    }
    bool HasBadDevNode() const override { return false; }
    bool IsDriverMissing() const override { return false; }
    const std::wstring& GetModelName() const override { return m_text; }
    const std::wstring& GetSerialNumber() const override { return m_text; }
    const std::wstring& GetContainerID() const override { return m_text; }
    HRESULT QueryBluetoothDevice(ZRDeviceManager::IBluetoothDevice**) override
    {
        return ZRDeviceManager::DMError_NoInterface;
    }
    HRESULT GetFunction(DWORD type, ZRDeviceManager::IDeviceFunction** out) override
    {
        // A null out-pointer is rejected before the map is searched.
        if (!out) return ZRDeviceManager::DMError_InvalidArgument;
        auto it = functions.find(type);
        if (it == functions.end()) return missingFunctionResult;
        *out = &it->second;
        return S_OK;
    }
    HRESULT Refresh(ZRUtils::IProgress*) override
    {
        ++refreshes;
        return refreshResult;
    }
    HRESULT Install(ZRUtils::IProgress*) override { return S_OK; }
    HRESULT Uninstall(ZRUtils::IProgress*, DWORD) override { return S_OK; }
    bool IsSecure() const override { return secure; }
    void SetSecure(bool value) override { secure = value; }
    bool IsWSD() const override { return false; }

protected:
    std::wstring m_text;
};

class CFakeUSBDevice : public CFakeDeviceT<ZRDeviceManager::IUSBDevice> {
public:
    // USB fakes report connection type 1, while the network fake defaults to 2 and lets tests
    // change it.
    DWORD GetConnectionType() const override { return 1; }
    HRESULT QueryNetworkDevice(ZRDeviceManager::INetworkDevice**) override
    {
        return ZRDeviceManager::DMError_NoInterface;
    }
    // Hands back the fake itself, as it implements IUSBDevice directly.
    HRESULT QueryUSBDevice(ZRDeviceManager::IUSBDevice** out) override
    {
        *out = this;
        return S_OK;
    }
    const std::wstring& GetDevNodeInstanceID() const override { return m_text; }
    const std::vector<std::wstring>& GetBadDevNodeInstanceIDList() const override { return m_list; }

private:
    std::vector<std::wstring> m_list;
};

class CFakeNetworkDevice : public CFakeDeviceT<ZRDeviceManager::INetworkDevice> {
public:
    std::wstring ipAddress;
    bool rediscovery = false;
    DWORD connectionType = 2;

    DWORD GetConnectionType() const override { return connectionType; }
    HRESULT QueryNetworkDevice(ZRDeviceManager::INetworkDevice** out) override
    {
        *out = this;
        return S_OK;
    }
    HRESULT QueryUSBDevice(ZRDeviceManager::IUSBDevice**) override { return ZRDeviceManager::DMError_NoInterface; }
    const std::wstring& GetIPAddress() const override { return ipAddress; }
    const std::wstring& GetHostName() const override { return m_text; }
    const std::wstring& GetGUID() const override { return m_text; }
    const std::wstring& GetMAC() const override { return m_text; }
    DWORD GetNetworkType() const override { return 0; }
    // A null address empties ipAddress; the host name setter ignores its argument.
    HRESULT SetIPAddress(const wchar_t* address) override
    {
        ipAddress = address ? address : L"";
        return S_OK;
    }
    HRESULT SetHostName(const wchar_t*) override { return S_OK; }
    void SetMulticastEnabled(bool) override {}
    bool GetMulticastEnabled() const override { return true; }
    void SetDefaultToSearchByIP(bool) override {}
    bool GetDefaultToSearchByIP() const override { return true; }
    // The only network setting this fake remembers; the multicast and search-by-IP setters do
    // nothing and their getters always return true.
    void SetRediscoveryEnabled(bool enabled) override { rediscovery = enabled; }
    bool GetRediscoveryEnabled() const override { return rediscovery; }
};

}  // namespace ZRIOStack::testing
