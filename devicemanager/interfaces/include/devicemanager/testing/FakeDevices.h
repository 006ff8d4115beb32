// Fakes of the device manager's devices, functions, device sets and the
// manager itself, for the tests of every layer above it. Each is driven by
// plain fields set before the code under test runs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDeviceFunction.h"
#include "devicemanager/IDeviceManager.h"
#include "devicemanager/IDevices.h"
#include "devicemanager/INetworkDevice.h"
#include "devicemanager/IUSBDevice.h"

namespace ZRDeviceManager::testing {

// Fakes of functions, USB and network devices, device sets and the manager, each answering from
// public fields that a test sets before it runs the code under test. CFakeDeviceT holds the
// answers common to both device kinds, and CFakeUSBDevice and CFakeNetworkDevice add the
// kind-specific ones, with the Query calls returning `this` for their own kind. CFakeDevices and
// CFakeDeviceManager hand back pointers into their own members and never delete anything, so the
// manager and the devices listed in its sets must outlive every pointer they give out.
class CFakeFunction : public IDeviceFunction {
public:
    CFakeFunction(DWORD type, std::wstring address, std::wstring friendlyName = L"")
        : m_type(type), m_address(std::move(address)), m_friendlyName(std::move(friendlyName))
    {
    }
    DWORD GetFunctionType() const override { return m_type; }
    const std::wstring& GetFriendlyName() const override { return m_friendlyName; }
    const std::wstring& GetDriverName() const override { return m_empty; }
    const std::wstring& GetAddress() const override { return m_address; }
    void Init(const wchar_t*, const wchar_t*, const wchar_t* address) override
    {
        // Only the address is taken; the friendly and driver names passed in are ignored, so the
        // friendly name given to the constructor stays.
        m_address = address ? address : L"";
    }
    // Only the address is emptied; the friendly name stays, unlike the interface's rule.
    void Reset() override { m_address.clear(); }

private:
    DWORD m_type;
    std::wstring m_address;
    std::wstring m_friendlyName;
    // Kept empty, so GetDriverName can return a reference that lives as long as the function.
    std::wstring m_empty;
};

// Implements every IDevice operation; the USB and network fakes below pick
// what they answer.
template <typename TInterface>
class CFakeDeviceT : public TInterface {
public:
    // At most one function per type, since the map is keyed by type. A second AddFunction with the
    // same type keeps the first address, because emplace does not replace an existing key.
    std::map<DWORD, CFakeFunction> functions;
    std::wstring modelName;
    std::wstring serialNumber;
    // Each Refresh returns this and increments `refreshes`, so a test can check both the result
    // seen and the number of refreshes.
    HRESULT refreshResult = S_OK;
    // Returned by GetFunction for any type not in `functions`.
    HRESULT missingFunctionResult = DMError_NotSupported;
    bool installed = true;
    bool online = true;
    bool secure = false;
    int refreshes = 0;

    void AddFunction(DWORD type, const std::wstring& address)
    {
        functions.emplace(type, CFakeFunction(type, address));
    }

    bool IsInstalled() const override { return installed; }
    bool IsOnline() const override { return online; }
    bool HasFunction(DWORD type) const override { return functions.count(type) > 0; }
    // True at the first listed type the device has; an empty list gives false.
    bool HasFunctionIn(const std::vector<DWORD>& types) const override
    {
        for (DWORD t : types)
            if (HasFunction(t)) return true;
        return false;
    }
    bool HasBadDevNode() const override { return false; }
    bool IsDriverMissing() const override { return false; }
    const std::wstring& GetModelName() const override { return modelName; }
    const std::wstring& GetSerialNumber() const override { return serialNumber; }
    // One empty text shared by the container ID and, in the subclasses, the instance ID, GUID and
    // MAC; no shown code sets it.
    const std::wstring& GetContainerID() const override { return m_text; }
    // `out` must not be null: it is written before anything else.
    HRESULT QueryBluetoothDevice(IBluetoothDevice** out) override
    {
        *out = nullptr;
        return DMError_NoInterface;
    }
    HRESULT GetFunction(DWORD type, IDeviceFunction** out) override
    {
        // Unlike the Query calls, a null `out` is checked here.
        if (!out) return DMError_InvalidArgument;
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

class CFakeUSBDevice : public CFakeDeviceT<IUSBDevice> {
public:
    // Fixed; unlike the network fake, no field changes it.
    DWORD GetConnectionType() const override { return 1; }
    HRESULT QueryNetworkDevice(INetworkDevice** out) override
    {
        *out = nullptr;
        return DMError_NoInterface;
    }
    // Returns itself; no ownership passes to the caller.
    HRESULT QueryUSBDevice(IUSBDevice** out) override
    {
        *out = this;
        return S_OK;
    }
    const std::wstring& GetDevNodeInstanceID() const override { return m_text; }
    const std::vector<std::wstring>& GetBadDevNodeInstanceIDList() const override { return m_list; }

private:
    std::vector<std::wstring> m_list;
};

class CFakeNetworkDevice : public CFakeDeviceT<INetworkDevice> {
public:
    std::wstring ipAddress;
    std::wstring hostName;
    bool rediscovery = false;
    bool multicast = true;
    // A test may change this field to make the network fake report another connection type.
    DWORD connectionType = 2;
    DWORD networkType = 0;

    DWORD GetConnectionType() const override { return connectionType; }
    HRESULT QueryNetworkDevice(INetworkDevice** out) override
    {
        *out = this;
        return S_OK;
    }
    HRESULT QueryUSBDevice(IUSBDevice** out) override
    {
        *out = nullptr;
        return DMError_NoInterface;
    }
    const std::wstring& GetIPAddress() const override { return ipAddress; }
    const std::wstring& GetHostName() const override { return hostName; }
    const std::wstring& GetGUID() const override { return m_text; }
    const std::wstring& GetMAC() const override { return m_text; }
    DWORD GetNetworkType() const override { return networkType; }
    // Null or empty text is stored as empty and still gives S_OK.
    HRESULT SetIPAddress(const wchar_t* address) override
    {
        ipAddress = address ? address : L"";
        return S_OK;
    }
    HRESULT SetHostName(const wchar_t* host) override
    {
        hostName = host ? host : L"";
        return S_OK;
    }
    // The setter is ignored; GetMulticastEnabled answers only from `multicast`.
    void SetMulticastEnabled(bool) override {}
    bool GetMulticastEnabled() const override { return multicast; }
    // The setter is ignored, and GetDefaultToSearchByIP always answers true.
    void SetDefaultToSearchByIP(bool) override {}
    bool GetDefaultToSearchByIP() const override { return true; }
    // Of the flag setters, only this one is recorded.
    void SetRediscoveryEnabled(bool enabled) override { rediscovery = enabled; }
    bool GetRediscoveryEnabled() const override { return rediscovery; }
};

// A device set over devices the test owns.
class CFakeDevices : public IDevices {
public:
    // Borrowed pointers owned by the test; Clear only empties the vector.
    std::vector<IDevice*> devices;
    DWORD GetCount() const override { return static_cast<DWORD>(devices.size()); }
    IDevice* GetDevice(DWORD index) const override { return index < devices.size() ? devices[index] : nullptr; }
    HRESULT GetInstalledDevices(ZRUtils::IProgress*) override { return S_OK; }
    void Clear() override { devices.clear(); }
    // No device is removed and `out` is not written.
    HRESULT Detach(DWORD, IDevice**) override { return E_NOTIMPL; }
};

// Opening by name or identifier is not implemented; every set it hands out is one of its own
// members, and closes are only recorded.
class CFakeDeviceManager : public IDeviceManager {
public:
    CFakeDevices local, network;
    // Looked up with the exact text passed, so the match is case-sensitive.
    std::map<std::wstring, INetworkDevice*> byAddress;  // FindNetworkDevice answers
    // Every pointer passed to CloseDevice, in call order, duplicates included; nothing is deleted.
    std::vector<IDevice*> closed;
    int findCalls = 0;

    DWORD GetVersion() override { return 1; }
    // `kinds` is ignored, and the same `local` set is handed out on each call.
    HRESULT GetInstalledDevices(DWORD, IDevices** out, ZRUtils::IProgress*) override
    {
        *out = &local;
        return S_OK;
    }
    // Nothing is deleted, so the same set can be handed out again.
    HRESULT DestroyDevices(IDevices*) override { return S_OK; }
    HRESULT DestroyDevices_Unfiltered(IDevices*) override { return S_OK; }
    HRESULT OpenDevice(const wchar_t*, DWORD, IDevice**, ZRUtils::IProgress*) override { return E_NOTIMPL; }
    HRESULT OpenDevice(const wchar_t*, DWORD, IDevice**, ZRUtils::IProgress*, bool) override { return E_NOTIMPL; }
    HRESULT CloseDevice(IDevice* device) override
    {
        closed.push_back(device);
        return S_OK;
    }
    // The callback and `byIdentifier` are ignored. The address becomes a map key, so it must not
    // be null.
    HRESULT FindNetworkDevice(const wchar_t* address, INetworkDevice** out, IDeviceDiscoveryCallback*, bool) override
    {
        ++findCalls;
        auto it = byAddress.find(address);
        *out = it != byAddress.end() ? it->second : nullptr;
        // On a miss, *out is null and the result is DMError_NothingFound.
        return *out != nullptr ? S_OK : ZRResult::DeviceManager::DMError_NothingFound;
    }
    // `unfilteredOut` is never written, so a caller's pointer keeps whatever it held.
    HRESULT FindNetworkDevices(IDevices** out, IDevices**, IDeviceDiscoveryCallback*) override
    {
        *out = &network;
        return S_OK;
    }
    HRESULT FindNetworkDevices(IDevices** out, IDeviceDiscoveryCallback*) override
    {
        *out = &network;
        return S_OK;
    }
    HRESULT GetModelNameFromFriendlyName(const wchar_t*, DWORD, std::wstring&) override { return E_NOTIMPL; }
    void RefreshDevNodeCache(ZRUtils::IProgress*) override {}
    HRESULT GetFriendlyNameFromSerialNumber(std::wstring, DWORD, DWORD, std::wstring&) override { return E_NOTIMPL; }
};

}  // namespace ZRDeviceManager::testing
