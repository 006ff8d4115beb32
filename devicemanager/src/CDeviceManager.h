// The device manager handed out by OpenDeviceManager. It owns every object
// recorded in its three sets until the caller gives it back. The sets are
// guarded: several threads may share one manager.
#pragma once

#include <functional>
#include <mutex>
#include <set>

#include "devicemanager/IDeviceManager.h"

namespace ZRDeviceManager {

class CAllDevices;

class CDeviceManager : public IDeviceManager {
public:
    CDeviceManager() = default;
    ~CDeviceManager() override;
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    DWORD GetVersion() override { return 1; }
    HRESULT GetInstalledDevices(DWORD kinds, IDevices** out, ZRUtils::IProgress* progress) override;
    HRESULT DestroyDevices(IDevices* devices) override;
    HRESULT DestroyDevices_Unfiltered(IDevices* devices) override;
    HRESULT OpenDevice(const wchar_t* friendlyName, DWORD functionType, IDevice** out,
                       ZRUtils::IProgress* progress) override;
    HRESULT OpenDevice(const wchar_t* identifier, DWORD connectionType, IDevice** out, ZRUtils::IProgress* progress,
                       bool onlineOnly) override;
    HRESULT CloseDevice(IDevice* device) override;
    HRESULT FindNetworkDevice(const wchar_t* idOrAddress, INetworkDevice** out, IDeviceDiscoveryCallback* callback,
                              bool byIdentifier) override;
    HRESULT FindNetworkDevices(IDevices** out, IDevices** unfilteredOut, IDeviceDiscoveryCallback* callback) override;
    HRESULT FindNetworkDevices(IDevices** out, IDeviceDiscoveryCallback* callback) override;
    HRESULT GetModelNameFromFriendlyName(const wchar_t* friendlyName, DWORD functionType,
                                         std::wstring& modelName) override;
    void RefreshDevNodeCache(ZRUtils::IProgress* progress) override;
    HRESULT GetFriendlyNameFromSerialNumber(std::wstring serialNumber, DWORD connectionType, DWORD functionType,
                                            std::wstring& friendlyName) override;

private:
    HRESULT OpenMYDUT(DWORD connectionType, IDevice** out, ZRUtils::IProgress* progress);
    void Record(IDevice* device);
    // Detaches the first device `pick` accepts into *out and records it.
    HRESULT OpenFirst(CAllDevices& all, IDevice** out, const std::function<bool(IDevice*)>& pick);
    // Takes a collection out of `set` and deletes it; unknown: DMError_InvalidArgument.
    HRESULT Destroy(std::set<IDevices*>& set, IDevices* devices);

    std::mutex m_lock;
    std::set<IDevice*> m_devices;
    std::set<IDevices*> m_collections;
    std::set<IDevices*> m_unfiltered;
};

}  // namespace ZRDeviceManager
