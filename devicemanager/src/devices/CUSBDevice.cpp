/*
 * Represents one USB device node together with its child nodes. Init(node) decides whether a node
 * qualifies, stores it and calls Refresh; Init(identifier) first finds the node by serial number
 * or spooler port and then goes through Init(node). Refresh reads the container id, walks the node
 * and its children, marks bad nodes and lets ScanDevNode turn each node's setup class into at most
 * one function slot, then picks the model name. Uninstall removes the node, its container's nodes
 * and the printer drivers of its print and fax functions.
 */
#include "devices/CUSBDevice.h"

#include <new>

#include "DeviceManagerLog.h"
#include "platform/winapi/ISpoolerApi.h"
#include "pnp/CDevNodeManager.h"
#include "pnp/DeviceTree.h"
#include "pnp/GuidText.h"
#include "spooler/CPrintUtil.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

bool CUSBDevice::IsInstalled() const
{
    return m_node.HasDeviceId();
}
bool CUSBDevice::IsOnline() const
{
    return m_node.IsOnline();
}

HRESULT CUSBDevice::QueryNetworkDevice(INetworkDevice** out)
{
    // A USB device exposes no network interface; a null out is reported as DMError_InvalidArgument
    // instead.
    return out ? DMError_NoInterface : DMError_InvalidArgument;
}

HRESULT CUSBDevice::QueryUSBDevice(IUSBDevice** out)
{
    if (!out) return DMError_InvalidArgument;
    *out = this;
    return S_OK;
}

HRESULT CUSBDevice::Init(const CDevNode& node, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CUSBDevice::Init");
    try {
        std::wstring idPart;
        if (!node.GetDeviceIdPart(idPart)) return zrLog.SetResult(DMError_InvalidArgument);
        // A USB device node, not one interface of a composite device.
        if (!StartsWithNoCase(idPart, L"USB\\VID_")) return zrLog.SetResult(DMError_InvalidArgument);
        const std::wstring upper = ToUpper(idPart);
        // Searching from 8, the length of "USB\VID_", looks for the product part only after the
        // vendor prefix.
        const size_t pid = upper.find(L"&PID_", 8);
        // An "&MI_" after the product part marks one interface of a composite device:
        // "USB\VID_1234&PID_5678" passes, while "USB\VID_1234&PID_5678&MI_00" is rejected.
        if (pid == std::wstring::npos || upper.find(L"&MI_", pid) != std::wstring::npos)
            return zrLog.SetResult(DMError_InvalidArgument);
        const std::wstring filter = GetUsbIdFilter();
        // A configured filter that the id does not contain, ignoring case, gives the distinct
        // DMError_FilteredOut; an empty filter lets every node through.
        if (!filter.empty() && !ContainsNoCase(idPart, filter)) return zrLog.SetResult(DMError_FilteredOut);
        std::vector<std::wstring> compatible;
        node.GetRegistryPropertyMultiString(CM_DRP_COMPATIBLEIDS, compatible);
        for (const auto& id : compatible)
            if (ContainsNoCase(id, L"USB\\Class_09") || ContainsNoCase(id, L"USB\\HubClass"))
                return zrLog.SetResult(DMError_InvalidArgument);
        // The instance-id part is kept as the serial number, the value Init(identifier) matches
        // against.
        if (!node.GetInstanceIdPart(m_serialNumber) || !node.GetInstanceId(m_instanceId))
            return zrLog.SetResult(DMError_InvalidArgument);
        m_node = node;
        return zrLog.SetResult(Refresh(progress));
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CUSBDevice::Init(const wchar_t* identifier, ZRUtils::IProgress* progress, bool onlineOnly)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CUSBDevice::Init");
    if (!identifier || !*identifier) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        // Three steps: listing the USB nodes, searching them, and initialising from the match.
        CProgressAggregator steps(progress, 3);
        const std::wstring id = identifier;
        std::wstring targetSerial = id, targetId = id;
        HRESULT hr = S_OK;
        CDevNodeManager manager;
        // A spooler port name (compared with case): find the print-queue node.
        if (id.size() == 6 && id.compare(0, 3, L"USB") == 0) {
            std::vector<CDevNode> printers;
            hr = manager.GetDevices(nullptr, L"USBPRINT", printers, nullptr);
            if (hr != S_OK) return zrLog.SetResult(hr);
            // DMError_NotFound is set only when print-queue nodes exist; with none, hr stays S_OK
            // and the identifier itself is searched as a serial number below.
            if (!printers.empty()) hr = DMError_NotFound;
            for (const auto& printer : printers) {
                if (onlineOnly && !printer.IsOnline()) continue;
                std::wstring port;
                if (!printer.GetPortName(port) || !EqualsNoCase(port, id)) continue;
                CDevNode intf, device;
                std::wstring serial, deviceId;
                // From the print-queue node up to its interface parent, then to the device parent,
                // whose serial and instance id become the search targets.
                if (printer.GetParent(intf) && intf.GetParent(device) && device.GetInstanceIdPart(serial) &&
                    device.GetInstanceId(deviceId)) {
                    targetSerial = serial;
                    targetId = deviceId;
                    hr = S_OK;
                    break;
                }
            }
        }
        if (hr != S_OK) return zrLog.SetResult(hr);
        std::vector<CDevNode> nodes;
        hr = manager.GetDevices(nullptr, L"USB", nodes, &steps);
        if (hr != S_OK) return zrLog.SetResult(hr);
        if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        const CDevNode* match = nullptr;
        {
            CProgressAggregator nested(&steps, static_cast<unsigned>(nodes.empty() ? 1 : nodes.size()));
            for (const auto& node : nodes) {
                if (!nested.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
                if (onlineOnly && !node.IsOnline()) continue;
                std::wstring part, full;
                // A match needs the instance-id part to equal the target serial, ignoring case,
                // and a non-empty full instance id ending with the target id; for a serial lookup
                // both targets are the identifier itself.
                if (node.GetInstanceIdPart(part) && EqualsNoCase(part, targetSerial) && node.GetInstanceId(full) &&
                    !full.empty() && EndsWithNoCase(full, targetId)) {
                    match = &node;
                    break;
                }
            }
        }
        if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        if (!match) return zrLog.SetResult(DMError_NotFound);
        // Init(node) still applies all of its checks, so a node found here can still be rejected,
        // for example as a hub or by the id filter.
        hr = Init(*match, &steps);
        if (hr == S_OK && !steps.Step(0)) hr = ProgressError_Cancelled;
        return zrLog.SetResult(hr);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CUSBDevice::Refresh(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CUSBDevice::Refresh");
    CProgressAggregator steps(progress, 2);
    // On cancellation the container id is still re-read before returning, so it does not keep a
    // value from an earlier refresh.
    const bool stopped = !steps.Update(DeviceProgress_RefreshDevice);
    m_containerId.clear();
    m_node.GetDeviceKeyValue(L"ContainerID", m_containerId);
    if (stopped) return zrLog.SetResult(ProgressError_Cancelled);

    // The list starts with the device node itself, so that node is checked and scanned along with
    // its children.
    std::vector<CDevNode> nodes{m_node};
    CDevNodeManager manager;
    HRESULT hr = manager.GetDeviceChildren(m_node, nodes, nullptr);
    if (hr != S_OK) return zrLog.SetResult(hr);
    if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);

    ReleaseFunctions();
    m_badDevNode = m_driverMissing = false;
    m_badNodeIds.clear();
    {
        CProgressAggregator nested(&steps, static_cast<unsigned>(nodes.size()));
        for (const auto& node : nodes) {
            std::wstring id, desc;
            node.GetInstanceId(id);
            DWORD flags = 0;
            // Unreadable config flags, or any value other than the two accepted ones, mark the
            // node bad and record its instance id.
            if (!node.GetRegistryPropertyDword(CM_DRP_CONFIGFLAGS, flags) || (flags != 0 && flags != 0x20000)) {
                m_badDevNode = true;
                m_badNodeIds.push_back(id);
            } else if (!node.GetDriverKeyValue(L"DriverDesc", desc) || desc.empty()) {
                m_badDevNode = m_driverMissing = true;
                m_badNodeIds.push_back(id);
            }
            ScanDevNode(node);
            if (!nested.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        }
    }
    if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);

    // A printer's ModelName taken by ScanDevNode wins; otherwise the first non-empty driver name
    // in the fixed type order 1, 2, 7, 6, 3, 4, 5, 8 is used.
    if (!m_modelNameOverride.empty()) {
        m_modelName = m_modelNameOverride;
    } else {
        for (DWORD type : {1u, 2u, 7u, 6u, 3u, 4u, 5u, 8u})
            if (HasFunction(type) && !m_functions[type]->GetDriverName().empty()) {
                m_modelName = m_functions[type]->GetDriverName();
                break;
            }
    }
    return zrLog.SetResult(S_OK);
}

void CUSBDevice::ScanDevNode(const CDevNode& node)
{
    GUID setupClass{};
    if (!node.GetSetupClass(setupClass)) return;
    std::wstring driver, id;
    node.GetDriverKeyValue(L"DriverDesc", driver);
    node.GetInstanceId(id);
    auto parameter = [&node](const wchar_t* name) {
        DWORD value = 0;
        return node.GetDeviceParameter(name, value) ? value : 0u;
    };
    auto parentPrintPath = [&node]() {
        CDevNode parent;
        std::wstring path;
        // The address of print functions is the USB print interface path of the parent node; it is
        // empty when there is no parent or no such path.
        if (node.GetParent(parent)) parent.GetDevicePath(KnownGuids::InterfaceUsbPrint, path);
        return path;
    };
    auto imagePath = [this, &node]() {
        std::wstring path;
        // A missing image interface path marks the device as having a bad node, while the function
        // is still added with an empty address.
        if (!node.GetDevicePath(KnownGuids::InterfaceImage, path)) m_badDevNode = true;
        return path;
    };
    // Gives, for example, "REST(name)" from the driver key's CreateFileName, or an empty name when
    // that value is missing.
    auto createName = [&node](const wchar_t* kind) {
        std::wstring file;
        return node.GetDriverKeyValue(L"CreateFileName", file) ? std::wstring(kind) + L"(" + file + L")"
                                                               : std::wstring();
    };

    // Printer-class nodes fill the fax or print slot; each node adds at most one function, and the
    // first branch below that applies returns.
    if (SameGuid(setupClass, KnownGuids::ClassPrinter) &&
        !(HasFunction(DeviceFunction_Print) && HasFunction(DeviceFunction_Fax))) {
        DWORD fax = 0;
        const bool hasFax = node.GetDeviceParameter(L"Fax", fax);
        DWORD type = 0;
        // Fax=1 picks the fax slot, while a missing or zero Fax picks print; Fax=1 with the fax
        // slot already taken gives type 0 and no function, even when the print slot is free.
        if (hasFax && fax == 1 && !HasFunction(DeviceFunction_Fax))
            type = DeviceFunction_Fax;
        else if ((!hasFax || fax == 0) && !HasFunction(DeviceFunction_Print))
            type = DeviceFunction_Print;
        if (type == 0) return;
        std::wstring printer;
        CPrintUtil::FindPrinterName(id.c_str(), printer);
        AddFunction(type, printer, driver, parentPrintPath());
        // The first print node's ModelName becomes the model name override; an override already
        // filled is not replaced.
        if (type == DeviceFunction_Print && m_modelNameOverride.empty())
            node.GetDriverKeyValue(L"ModelName", m_modelNameOverride);
        return;
    }
    if (SameGuid(setupClass, KnownGuids::ClassImage) && !HasFunction(DeviceFunction_Scan)) {
        std::wstring friendly;
        node.GetDriverKeyValue(L"FriendlyName", friendly);
        AddFunction(DeviceFunction_Scan, friendly, driver, imagePath());
        return;
    }
    const bool usbClass = SameGuid(setupClass, KnownGuids::ClassUSB);
    // REST is tested before REST_WinUSB, so a node with both parameters fills the REST slot unless
    // that slot is already taken.
    if (usbClass && parameter(L"REST") == 1 && !HasFunction(DeviceFunction_REST)) {
        AddFunction(DeviceFunction_REST, createName(L"REST"), driver, imagePath());
        return;
    }
    if (usbClass && parameter(L"REST_WinUSB") == 1 && !HasFunction(DeviceFunction_RESTWinUSB)) {
        AddFunction(DeviceFunction_RESTWinUSB, createName(L"REST_WinUSB"), driver, imagePath());
        return;
    }
    if (SameGuid(setupClass, KnownGuids::ClassUSBDevice) && !HasFunction(DeviceFunction_WinUSB)) {
        std::wstring path;
        // The three WinUSB interface classes are tried in turn; if none yields a path the device
        // is marked bad but the function is still added, with the driver description as both
        // names.
        if (!node.GetDevicePath(KnownGuids::InterfaceWinUsb1, path) &&
            !node.GetDevicePath(KnownGuids::InterfaceWinUsb2, path) &&
            !node.GetDevicePath(KnownGuids::InterfaceWinUsb3, path))
            m_badDevNode = true;
        AddFunction(DeviceFunction_WinUSB, driver, driver, path);
        return;
    }
    if (usbClass && parameter(L"FaxStub") == 1 && !HasFunction(DeviceFunction_Fax)) {
        AddFunction(DeviceFunction_Fax, L"FaxStub", driver, parentPrintPath());
        return;
    }
    if (SameGuid(setupClass, KnownGuids::ClassDiskDrive) && !HasFunction(DeviceFunction_Storage)) {
        std::wstring friendly, drive;
        node.GetRegistryPropertyString(CM_DRP_FRIENDLYNAME, friendly);
        node.GetDriveLetter(drive);
        AddFunction(DeviceFunction_Storage, friendly, driver, drive);
    }
}

HRESULT CUSBDevice::Install(ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CUSBDevice::Install");
    // Nothing is installed here: an installed device reports DMError_AlreadyInstalled and any
    // other device reports DMError_NotSupported.
    return zrLog.SetResult(IsInstalled() ? DMError_AlreadyInstalled : DMError_NotSupported);
}

HRESULT CUSBDevice::Uninstall(ZRUtils::IProgress* progress, DWORD)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CUSBDevice::Uninstall");
    // A lock of the spooler held past one call's wait is not waited for again.
    const ZRWinApi::CSpoolerOperation operation;
    if (!IsInstalled()) return zrLog.SetResult(DMError_NotPresent);
    CProgressAggregator steps(progress, 1);
    if (!steps.Update(DeviceProgress_UninstallDevice)) return zrLog.SetResult(ProgressError_Cancelled);
    auto deleteJobs = [&zrLog](const IDeviceFunction* function) {
        HRESULT hr = CPrintUtil::DeleteAllPrintJobs(function->GetFriendlyName().c_str());
        if (hr != S_OK)
            ZR_LOG(ZRLogging::LOG_WARNING, L"CPrintUtil::DeleteAllPrintJobs(%s) failed with error %d",
                   function->GetFriendlyName().c_str(), static_cast<int>(hr));
    };
    bool restart = false;
    // Print jobs are deleted before the node is removed; a failure there is only logged.
    if (HasFunction(DeviceFunction_Print)) deleteJobs(m_functions[DeviceFunction_Print]);

    std::wstring container;
    m_node.GetDeviceKeyValue(L"ContainerID", container);
    CDevNodeManager manager;
    HRESULT hr = manager.UninstallDevice(m_node, &steps);
    if (!container.empty()) hr = manager.UninstallDeviceContainerNodes(container, nullptr);
    // A needed restart is remembered and the printer drivers are still removed; any other failure
    // ends the call.
    if (hr == DMError_RestartRequired) {
        ZR_LOG(ZRLogging::LOG_WARNING, L"Deleting devnode for %s requires reboot", m_serialNumber.c_str());
        restart = true;
    } else if (hr != S_OK) {
        return zrLog.SetResult(hr);
    }

    // A print-driver failure other than a restart request is logged and does not change the
    // result.
    if (HasFunction(DeviceFunction_Print)) {
        const std::wstring& driver = m_functions[DeviceFunction_Print]->GetDriverName();
        hr = CPrintUtil::UninstallPrinterDriver(driver.c_str());
        if (hr == DMError_RestartRequired) {
            ZR_LOG(ZRLogging::LOG_WARNING, L"CPrintUtil::UninstallPrinterDriver(%s) requires reboot", driver.c_str());
            restart = true;
        } else if (hr != S_OK) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"CPrintUtil::UninstallPrinterDriver(%s) failed with error %d",
                   driver.c_str(), static_cast<int>(hr));
        }
    }
    if (HasFunction(DeviceFunction_Fax)) {
        deleteJobs(m_functions[DeviceFunction_Fax]);
        const std::wstring& driver = m_functions[DeviceFunction_Fax]->GetDriverName();
        hr = CPrintUtil::UninstallPrinterDriver(driver.c_str());
        if (hr == DMError_RestartRequired) return zrLog.SetResult(DMError_RestartRequired);
        if (hr != S_OK)
            ZR_LOG(ZRLogging::LOG_ERROR, L"CPrintUtil::UninstallPrinterDriver(%s) failed with error %d",
                   driver.c_str(), static_cast<int>(hr));
    }
    return zrLog.SetResult(restart ? DMError_RestartRequired : S_OK);
}

}  // namespace ZRDeviceManager
