/*
 * Implements the manager. Each operation builds a device or device set and, on success, records
 * the pointer in one of three mutex-guarded sets before handing it out, so CloseDevice and the two
 * Destroy calls accept only objects this manager produced. Opening by friendly name, or by
 * "MYDUT", enumerates every installed device into a temporary CAllDevices and detaches the first
 * match; the rest are deleted along with the temporary. Opening by identifier builds one device of
 * the requested connection type directly. Network searches run through CDeviceDiscovery, and the
 * two name lookups open a device, read one value and close it again.
 */
#include "CDeviceManager.h"

#include <memory>
#include <new>

#include "CAllDevices.h"
#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "network/CWSDNetworkDevice.h"
#include "platform/winapi/ISpoolerApi.h"
#include "pnp/CDevNodeCache.h"
#include "pnp/DeviceTree.h"
#include "search/CDeviceDiscovery.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

CDeviceManager::~CDeviceManager()
{
    // Devices are deleted only by CloseDevice; collections go with the manager.
    for (IDevices* c : m_collections) delete c;
    for (IDevices* c : m_unfiltered) delete c;
}

void CDeviceManager::Record(IDevice* device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A set holds each pointer once, so a device recorded twice is still taken back only once.
    m_devices.insert(device);
}

HRESULT CDeviceManager::GetInstalledDevices(DWORD kinds, IDevices** out, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::GetInstalledDevices");
    if (!(kinds & DeviceKind_Mask) || !out) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        // Held by unique_ptr until the last step, so an early return or a bad_alloc thrown by the
        // insert below still deletes the set.
        auto devices = std::make_unique<CAllDevices>();
        HRESULT hr = devices->GetInstalledDevices(kinds, progress);
        if (hr != S_OK) return zrLog.SetResult(hr);
        std::lock_guard<std::mutex> lock(m_lock);
        m_collections.insert(devices.get());
        *out = devices.release();
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CDeviceManager::Destroy(std::set<IDevices*>& set, IDevices* devices)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Erased before deletion, so giving back the same pointer twice fails with
        // DMError_InvalidArgument instead of deleting it twice; the delete then runs outside the
        // lock.
        if (!set.erase(devices)) return DMError_InvalidArgument;
    }
    delete devices;
    return S_OK;
}

HRESULT CDeviceManager::DestroyDevices(IDevices* devices)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::DestroyDevices");
    // A set is accepted only by the matching call: one recorded as unfiltered is refused here.
    return zrLog.SetResult(Destroy(m_collections, devices));
}

HRESULT CDeviceManager::DestroyDevices_Unfiltered(IDevices* devices)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::DestroyDevices_Unfiltered");
    return zrLog.SetResult(Destroy(m_unfiltered, devices));
}

HRESULT CDeviceManager::OpenDevice(const wchar_t* friendlyName, DWORD functionType, IDevice** out,
                                   ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::OpenDevice");
    // An empty name is refused, as is a null one.
    if (!friendlyName || !*friendlyName || !out) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        CProgressAggregator steps(progress, 1);
        // A false return from the progress callback means cancel, before any enumeration starts.
        if (!steps.Update(DeviceProgress_OpenDevice)) return zrLog.SetResult(ProgressError_Cancelled);
        CAllDevices all;
        // Every kind is listed without progress, so the enumeration itself is not reported.
        HRESULT hr = all.GetInstalledDevices(DeviceKind_Mask, nullptr);
        if (hr != S_OK) return zrLog.SetResult(hr);
        // Matches a device that has a function of `functionType` whose friendly name equals
        // `friendlyName`, ignoring case. USB devices are tried before network ones.
        return zrLog.SetResult(OpenFirst(all, out, [functionType, friendlyName](IDevice* device) {
            IDeviceFunction* function = nullptr;
            return device->GetFunction(functionType, &function) == S_OK &&
                   EqualsNoCase(function->GetFriendlyName(), friendlyName);
        }));
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CDeviceManager::OpenDevice(const wchar_t* identifier, DWORD connectionType, IDevice** out,
                                   ZRUtils::IProgress* progress, bool onlineOnly)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::OpenDevice");
    if (!identifier || !*identifier || !out) return zrLog.SetResult(DMError_InvalidArgument);
    // Each try below reads records and queues: a held lock is waited for once.
    const ZRWinApi::CSpoolerOperation operation;
    try {
        CProgressAggregator steps(progress, 1);
        if (!steps.Update(DeviceProgress_OpenDevice)) return zrLog.SetResult(ProgressError_Cancelled);
        // The identifier is checked before the connection type, which OpenMYDUT then passes on as
        // the enumeration's kinds mask.
        if (EqualsNoCase(identifier, L"MYDUT")) return zrLog.SetResult(OpenMYDUT(connectionType, out, &steps));
        std::unique_ptr<CDevice> device;
        switch (connectionType) {
        case DeviceConnection_USB: device = std::make_unique<CUSBDevice>(); break;
        case DeviceConnection_Network: device = std::make_unique<CNetworkDevice>(); break;
        // The test-stub connection never opens a device here.
        case DeviceConnection_TestStub: return zrLog.SetResult(DMError_NotFound);
        default: return zrLog.SetResult(DMError_InvalidArgument);
        }
        HRESULT hr = device->Init(identifier, &steps, onlineOnly);
        // The WSD retry happens only for a network device that was not found, and it runs without
        // progress.
        if (hr == DMError_NotFound && connectionType == DeviceConnection_Network) {
            // Perhaps a printer whose queue the WSD stack made.
            device = std::make_unique<CWSDNetworkDevice>();
            hr = device->Init(identifier, nullptr, onlineOnly);
        }
        if (hr != S_OK) return zrLog.SetResult(hr);
        // Released only after Init succeeded, and recorded before the pointer reaches the caller.
        IDevice* opened = device.release()->AsDevice();
        Record(opened);
        *out = opened;
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CDeviceManager::OpenMYDUT(DWORD connectionType, IDevice** out, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::OpenMYDUT");
    CAllDevices all;
    // `connectionType` serves as the `kinds` bits, so it needs a bit of DeviceKind_Mask or the
    // call fails with DMError_InvalidArgument.
    HRESULT hr = all.GetInstalledDevices(connectionType, progress);
    if (hr != S_OK) return zrLog.SetResult(hr);
    return zrLog.SetResult(OpenFirst(all, out, [](IDevice* device) {
        // The first device with any of the REST, fax or scan functions is taken.
        return device->HasFunctionIn({DeviceFunction_REST, DeviceFunction_Fax, DeviceFunction_Scan});
    }));
}

HRESULT CDeviceManager::OpenFirst(CAllDevices& all, IDevice** out, const std::function<bool(IDevice*)>& pick)
{
    // The loop returns right after a Detach, so the index shift that Detach causes never affects a
    // later index.
    for (DWORD i = 0; i < all.GetCount(); ++i) {
        if (!pick(all.GetDevice(i))) continue;
        IDevice* device = nullptr;
        HRESULT hr = all.Detach(i, &device);
        if (hr != S_OK) return hr;
        Record(device);
        *out = device;
        return S_OK;
    }
    // Also the result when `all` is empty.
    return DMError_NotFound;
}

HRESULT CDeviceManager::CloseDevice(IDevice* device)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::CloseDevice");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only recorded devices are accepted, so closing the same pointer twice fails the second
        // time.
        if (!m_devices.erase(device)) return zrLog.SetResult(DMError_InvalidArgument);
    }
    // Deleted after the lock is released; the pointer is already out of the set.
    DeleteDevice(device);
    return zrLog.SetResult(S_OK);
}

HRESULT CDeviceManager::FindNetworkDevice(const wchar_t* idOrAddress, INetworkDevice** out,
                                          IDeviceDiscoveryCallback* callback, bool byIdentifier)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::FindNetworkDevice");
    if (!idOrAddress || !*idOrAddress || !out) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        auto device = std::make_unique<CNetworkDevice>();
        CDeviceDiscovery discovery(callback);
        const HRESULT hr = byIdentifier ? discovery.SearchById(idOrAddress, device.get())
                                        : discovery.SearchByAddress(idOrAddress, device.get());
        if (hr != S_OK) return zrLog.SetResult(hr);
        // Recorded only after a successful search; on failure the unique_ptr deletes the
        // half-filled device.
        Record(device.get());
        *out = device.release();
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    } catch (...) {
        return zrLog.SetResult(DMError_NotInitialized);
    }
}

HRESULT CDeviceManager::FindNetworkDevices(IDevices** out, IDevices** unfilteredOut,
                                           IDeviceDiscoveryCallback* callback)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::FindNetworkDevices");
    if (!out) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        auto devices = std::make_unique<CNetworkDevices>();
        std::unique_ptr<CNetworkDevices> unfiltered;
        // The unfiltered set is made only when the caller asks for it; otherwise it stays null and
        // is never recorded.
        if (unfilteredOut) unfiltered = std::make_unique<CNetworkDevices>();
        CDeviceDiscovery discovery(callback);
        const HRESULT hr = discovery.SearchByType(nullptr, devices.get(), unfiltered.get());
        if (hr != S_OK) return zrLog.SetResult(hr);
        // Both sets are recorded under one lock before either pointer is handed out.
        std::lock_guard<std::mutex> lock(m_lock);
        m_collections.insert(devices.get());
        if (unfiltered) m_unfiltered.insert(unfiltered.get());
        *out = devices.release();
        if (unfilteredOut) *unfilteredOut = unfiltered.release();
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    } catch (...) {
        return zrLog.SetResult(DMError_NotInitialized);
    }
}

HRESULT CDeviceManager::FindNetworkDevices(IDevices** out, IDeviceDiscoveryCallback* callback)
{
    return FindNetworkDevices(out, nullptr, callback);
}

HRESULT CDeviceManager::GetModelNameFromFriendlyName(const wchar_t* friendlyName, DWORD functionType,
                                                     std::wstring& modelName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::GetModelNameFromFriendlyName");
    IDevice* device = nullptr;
    // The model name is copied before the device is closed, and the result of CloseDevice becomes
    // the method's result.
    HRESULT hr = OpenDevice(friendlyName, functionType, &device, nullptr);
    if (hr != S_OK) return zrLog.SetResult(hr);
    modelName = device->GetModelName();
    return zrLog.SetResult(CloseDevice(device));
}

void CDeviceManager::RefreshDevNodeCache(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::RefreshDevNodeCache");
    // When no cache is available, nothing is rebuilt.
    if (auto cache = GetDevNodeCache()) cache->RefreshMap(0, progress, true);
}

HRESULT CDeviceManager::GetFriendlyNameFromSerialNumber(std::wstring serialNumber, DWORD connectionType,
                                                        DWORD functionType, std::wstring& friendlyName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceManager::GetFriendlyNameFromSerialNumber");
    IDevice* device = nullptr;
    // Offline device nodes are included, because `onlineOnly` is false.
    HRESULT hr = OpenDevice(serialNumber.c_str(), connectionType, &device, nullptr, false);
    if (hr != S_OK) return zrLog.SetResult(hr);
    IDeviceFunction* function = nullptr;
    // A device without that function leaves `friendlyName` unchanged and still returns
    // CloseDevice's result.
    if (device->GetFunction(functionType, &function) == S_OK) friendlyName = function->GetFriendlyName();
    return zrLog.SetResult(CloseDevice(device));
}

}  // namespace ZRDeviceManager
