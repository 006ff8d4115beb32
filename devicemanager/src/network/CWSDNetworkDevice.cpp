/*
 * Builds a printer that the system's WSD stack installed, from the spooler's queues and Function
 * Discovery. GetWSDDevice walks the spooler's printers. It keeps queues that sit on a WSD port,
 * whose PnPData HardwareID belongs to the configured hardware and that have a DeviceInstanceId.
 * For each one it fills in the names and runs Init(node) until the serial number read back
 * matches. Init(node) takes the network GUID from the node's ContainerID, or from the function
 * instance whose friendly name is the printer's. It then reads the serial number, IP address and
 * PnP-X types from the instance with that identity and turns the types into device functions.
 * Install only reports state; Uninstall removes the print queue and resets the scan function.
 */
#include "network/CWSDNetworkDevice.h"

#include <new>

#include "DeviceManagerLog.h"
#include "devicemanager/NetworkUtils.h"
#include "network/FunctionDiscoveryLookup.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "pnp/DeviceTree.h"
#include "spooler/CPrintUtil.h"
#include "spooler/PrinterList.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

// The platform's schema host is a named constant; PnP-X types are matched as
// whole texts, so only this base would change.
#define ZR_PLATFORM_SCHEMA_BASE L"http://schemas.platform.example"
const wchar_t* const CWSDNetworkDevice::PrintDeviceType =
    ZR_PLATFORM_SCHEMA_BASE L"/windows/2006/08/wdp/print/PrintDeviceType";
const wchar_t* const CWSDNetworkDevice::ScanDeviceType =
    ZR_PLATFORM_SCHEMA_BASE L"/windows/2006/08/wdp/scan/ScanDeviceType";

namespace {

// The common walk of the three lookups: `visit`(index, instance, store,
// text of `key`) answers true to stop.
template <typename F>
void ForEachFunctionInstance(const PROPERTYKEY& key, F visit)
{
    // COM is entered as a single-threaded apartment. Only a call that returned a non-negative
    // HRESULT (S_OK or S_FALSE) is balanced by CoUninitialize at the end. A thread already in
    // another apartment mode fails here and is not uninitialised.
    const bool com = ZRWinApi::g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) >= 0;
    std::shared_ptr<ZRWinApi::IFunctionDiscovery> discovery;
    std::shared_ptr<ZRWinApi::IFunctionInstanceCollection> collection;
    DWORD count = 0;
    // When creation fails, count stays 0 and no instance is visited; the uninitialise below still
    // runs on every path.
    if (ZRWinApi::g_pFunctionDiscoveryApi->CreateFunctionDiscovery(discovery) != S_OK || !discovery) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"CoCreateInstance failed for Function discovery");
    } else if (discovery->GetInstanceCollection(kPnpProviderCategory, nullptr, true, collection) == S_OK &&
               collection && collection->GetCount(count) == S_OK) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"FunctionInstanceCollection count = %d", static_cast<int>(count));
        // An instance whose item, store or key property cannot be read is skipped, not treated as
        // fatal. The index handed to visit is the collection index, so skipped instances leave
        // gaps in it.
        for (DWORD i = 0; i < count; ++i) {
            const int n = static_cast<int>(i);
            std::shared_ptr<ZRWinApi::IFunctionInstance> instance;
            std::shared_ptr<ZRWinApi::IFunctionPropertyStore> store;
            std::wstring text;
            if (collection->Item(i, instance) != S_OK || !instance) {
                ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                               L"pFunctionInstanceCollection->Item(i, &pFunctionInstance); failed for i =%d", n);
                continue;
            }
            if (instance->OpenPropertyStore(store) != S_OK || !store) {
                ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Open Store failed for i = %d", n);
                continue;
            }
            if (!ReadTextProperty(*store, key, text)) {
                ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                               L"pPropertyStore->GetValue(PKEY_PNPX_FriendlyName, &propVar); failed for i =%d", n);
                continue;
            }
            // A visit that answers true ends the walk, so each lookup stops at its first accepted
            // instance.
            if (visit(n, *store, text)) break;
        }
    }
    if (com) ZRWinApi::g_pComApi->CoUninitialize();
}

}  // namespace

// The base Reset clears all state. The printer's instance ID, port name and reference count are
// carried across it, so a reset WSD device still names its queue's node and port.
void CWSDNetworkDevice::Reset()
{
    const std::wstring instanceId = m_printerInstanceId, port = m_printerPortName;
    const long refs = m_refCount;
    CNetworkDevice::Reset();
    m_printerInstanceId = instanceId;
    m_printerPortName = port;
    m_refCount = refs;
    // The queue's port and the installed flag are cleared, so IsInstalled answers false until an
    // Init runs again.
    m_portName.clear();
    m_installed = false;
}

bool CWSDNetworkDevice::IsInstalled() const
{
    ZR_LOG_SCOPE_BOOL(L"ZRDeviceManager::CWSDNetworkDevice::IsInstalled");
    ZR_LOG(ZRLogging::LOG_INFO, L"Device is installed? = %d", m_installed ? 1 : 0);
    return zrLog.SetReturn(m_installed);
}

HRESULT CWSDNetworkDevice::Install(ZRUtils::IProgress*)
{
    // Nothing is installed here. A device already made by WSD answers DMError_AlreadyInstalled;
    // any other answers DMError_NotSupported.
    return m_installed ? DMError_AlreadyInstalled : DMError_NotSupported;
}

HRESULT CWSDNetworkDevice::Init(const CDevNode& node, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CWSDNetworkDevice::Init");
    // This is set before any check, so a node whose ID part cannot be read still leaves the device
    // marked installed.
    m_installed = true;
    try {
        std::wstring part;
        if (!node.GetDeviceIdPart(part)) return zrLog.SetResult(DMError_InvalidArgument);
        // The GUID, and the online state it may set, must be known before the types are looked up,
        // because FindDeviceSupportedService matches instances against m_guid. Its result code is
        // not checked.
        GetWSDSerialNumber(node);
        m_supportedTypes = FindDeviceSupportedService();
        // When no instance matches, or the matching one lists no types, the device is taken to be
        // a printer.
        if (m_supportedTypes.empty()) m_supportedTypes.push_back(PrintDeviceType);
        if (!node.GetInstanceId(m_instanceId)) return zrLog.SetResult(DMError_InvalidArgument);
        // CreateServiceFunctions always answers true, so this debug line is always written.
        if (CreateServiceFunctions()) ZR_LOG(ZRLogging::LOG_DEBUG, L"LoadPrinterInfo succeeded");
        ZR_LOG(ZRLogging::LOG_DEBUG, L"LoadScannerInfo succeeded");
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CWSDNetworkDevice::GetWSDSerialNumber(const CDevNode& node)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CWSDNetworkDevice::GetWSDSerialNumber");
    try {
        if (!node.GetDeviceKeyValue(L"ContainerID", m_containerId)) m_containerId.clear();
        ZR_LOG(ZRLogging::LOG_INFO, L"CWSDNetworkDevice::GetWSDSerialNumber m_sContainerID = %s",
               m_containerId.c_str());
        // A container ID is a braced GUID text. Its first and last characters are dropped and the
        // prefix is added: "{ab}" gives "urn:uuid:ab", cut to 260 characters. A value of two
        // characters or fewer falls back to the friendly-name lookup.
        if (m_containerId.size() > 2) {
            m_guid = (L"urn:uuid:" + m_containerId.substr(1, m_containerId.size() - 2)).substr(0, 260);
            ZR_LOG(ZRLogging::LOG_INFO, L"CWSDNetworkDevice::GetWSDSerialNumber m_sGUID = %s", m_guid.c_str());
        } else {
            m_guid = GetDeviceGUID(m_printerName);
            ZR_LOG(ZRLogging::LOG_INFO, L"Device GUID is:  %s ", m_guid.c_str());
        }
        // The first instance whose global identity equals m_guid (case ignored) marks the device
        // online and supplies its serial number and first IP address. A property that cannot be
        // read leaves the earlier value in place.
        ForEachFunctionInstance(PKEY_PNPX_GlobalIdentity, [this](int i, ZRWinApi::IFunctionPropertyStore& store,
                                                                 const std::wstring& identity) {
            if (!EqualsNoCase(identity, m_guid)) {
                ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Did not match the firendly name for m_sGUID i =%d", i);
                return false;
            }
            m_online = true;
            ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Match the GUID for m_sGUID i =%d", i);
            ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Here is the GlobalIdentity szFinal = %s", identity.c_str());
            std::wstring serial;
            if (ReadTextProperty(store, PKEY_PNPX_SerialNumber, serial)) m_serialNumber = serial;
            ZRWinApi::FunctionPropertyValue ip;
            // The address is read directly rather than through ReadTextProperty, so it is not cut
            // to 255 characters.
            if (store.GetValue(PKEY_PNPX_IpAddress, ip) == S_OK && !ip.texts.empty()) m_ipAddress = ip.texts.front();
            ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"Here is the SN = %s", OneLine(m_serialNumber).c_str());
            return true;
        });
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

// Returns the global identity of the first instance whose friendly name equals printerName, case
// ignored. It is empty when no name matches. The walk also stops at the first name match whose
// identity cannot be read, leaving the result empty.
std::wstring CWSDNetworkDevice::GetDeviceGUID(const std::wstring& printerName)
{
    std::wstring guid;
    ForEachFunctionInstance(
        PKEY_Device_FriendlyName, [&](int i, ZRWinApi::IFunctionPropertyStore& store, const std::wstring& name) {
            if (!EqualsNoCase(name, printerName)) {
                ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Did not match the firendly name = %s for i =%d",
                               OneLine(name).c_str(), i);
                return false;
            }
            ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Here is the Friendly name");
            if (ReadTextProperty(store, PKEY_PNPX_GlobalIdentity, guid))
                ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Here is the GUID");
            return true;
        });
    return guid;
}

// Collects the PnP-X types of an instance whose identity matches m_guid, in their listed order. A
// match without types does not stop the walk, so a later instance with the same identity can still
// supply them. Every match sets m_online.
std::vector<std::wstring> CWSDNetworkDevice::FindDeviceSupportedService()
{
    std::vector<std::wstring> types;
    ForEachFunctionInstance(PKEY_PNPX_GlobalIdentity, [&](int, ZRWinApi::IFunctionPropertyStore& store,
                                                          const std::wstring& identity) {
        if (!EqualsNoCase(identity, m_guid)) return false;
        m_online = true;
        ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"****Here is the GlobalIdentity szFinal = %s", identity.c_str());
        ZRWinApi::FunctionPropertyValue value;
        if (store.GetValue(PKEY_PNPX_Types, value) != S_OK || value.texts.empty()) return false;
        for (size_t i = 0; i < value.texts.size(); ++i) {
            ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Going to fill supportedServiceList %d ", static_cast<int>(i + 1));
            ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"supportedServiceList %d = %s", static_cast<int>(i),
                           OneLine(value.texts[i]).c_str());
            types.push_back(value.texts[i]);
        }
        return true;
    });
    return types;
}

bool CWSDNetworkDevice::CreateServiceFunctions()
{
    // Only exact, case-sensitive equality with the two type constants selects a function; other
    // types are ignored. A function that already exists is kept as it is.
    for (const auto& type : m_supportedTypes) {
        DWORD function = 0;
        if (type == PrintDeviceType) function = DeviceFunction_Print;
        if (type == ScanDeviceType) function = DeviceFunction_Scan;
        if (function && !HasFunction(function)) SetFunction(function, m_printerName, m_driverName, m_ipAddress);
    }
    // A REST function is added whatever the types are.
    if (!HasFunction(DeviceFunction_REST)) SetFunction(DeviceFunction_REST, m_printerName, m_driverName, m_ipAddress);
    return true;
}

HRESULT CWSDNetworkDevice::Init(const wchar_t* identifier, ZRUtils::IProgress* progress, bool)
{
    // A null or empty identifier is refused before the serial-number Init runs; the third argument
    // is not read.
    if (!identifier || !*identifier) return DMError_InvalidArgument;
    return Init(std::wstring(identifier), progress);
}

HRESULT CWSDNetworkDevice::Init(const std::wstring& serialNumber, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CWSDNetworkDevice::Init");
    if (serialNumber.empty()) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        // The device is marked installed before the search and stays so even when no queue
        // matches.
        m_installed = true;
        return zrLog.SetResult(GetWSDDevice(serialNumber, progress));
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CWSDNetworkDevice::GetWSDDevice(const std::wstring& serialNumber, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CWSDNetworkDevice::GetWSDDevice");
    std::vector<PrinterListEntry> printers;
    // When there are no printers or the listing fails, the answer is DMError_NotFound and no
    // progress steps are made.
    if (!ListPrinters(printers) || printers.empty()) return zrLog.SetResult(DMError_NotFound);
    CProgressAggregator steps(progress, static_cast<unsigned>(printers.size()));
    HRESULT hr = S_OK;
    for (const auto& printer : printers) {
        std::wstring hardwareId, instanceId;
        // Checks run in order and stop at the first failure. For example, a queue on a WSD port
        // whose HardwareID belongs to other hardware never has its DeviceInstanceId read.
        const bool candidate =
            CPrintUtil::IsWSDPrinter(printer.port) &&
            CPrintUtil::GetPrinterDataValue(printer.name.c_str(), L"PnPData", L"HardwareID", hardwareId) == S_OK &&
            ZRUtils::CPrintUtils::IsThisMydevice(hardwareId) &&
            CPrintUtil::GetPrinterDataValue(printer.name.c_str(), L"PnPData", L"DeviceInstanceId", instanceId) ==
                S_OK;
        if (candidate) {
            const CDevNode node(instanceId);
            std::wstring driver, model;
            // A missing driver or model value leaves that name empty rather than keeping the
            // previous candidate's.
            if (CPrintUtil::GetPrinterDataValue(printer.name.c_str(), L"DsSpooler", L"driverName", driver) != S_OK)
                driver.clear();
            if (CPrintUtil::GetPrinterDataValue(printer.name.c_str(), L"PrinterDriverData", L"Model", model) != S_OK)
                model.clear();
            SetDriverName(driver);
            SetPrinterName(printer.name);
            SetModelName(model);
            SetPortName(printer.port);
            ZR_LOG(ZRLogging::LOG_WARNING, L"*****Firendly Nmae of the device before init = %s",
                   printer.name.c_str());
            // Each candidate overwrites the device's fields, so after a full miss they hold the
            // last candidate's values.
            hr = Init(node, nullptr);
            ZR_LOG(ZRLogging::LOG_INFO, L"m_sSerialNumber = %s", OneLine(m_serialNumber).c_str());
            // The first serial-number match ends the search. It answers S_OK only when that Init
            // itself succeeded.
            if (EqualsNoCase(m_serialNumber, serialNumber)) {
                m_installed = true;
                return zrLog.SetResult(hr == S_OK ? S_OK : DMError_NotFound);
            }
            // Out of memory or a cancel ends the walk; other Init failures just move on to the
            // next queue.
            if (hr == DMError_OutOfMemory || hr == ProgressError_Cancelled) break;
            hr = S_OK;
        }
        // Each listed queue is one step, whether it was a candidate or not.
        if (!steps.Step(0)) {
            hr = ProgressError_Cancelled;
            break;
        }
    }
    return zrLog.SetResult(DMError_NotFound);
}

HRESULT CWSDNetworkDevice::Uninstall(ZRUtils::IProgress* progress, DWORD flags)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CWSDNetworkDevice::Uninstall");
    // A lock of the spooler held past one call's wait is not waited for again.
    const ZRWinApi::CSpoolerOperation operation;
    // A device not marked installed has nothing to remove.
    if (!m_installed) return zrLog.SetResult(DMError_NotPresent);
    CProgressAggregator outer(progress, 1);
    if (progress && !outer.Update(DeviceProgress_UninstallDevice)) return zrLog.SetResult(ProgressError_Cancelled);
    // Only the print and scan functions are removed here; fax and REST functions are left as they
    // are. With neither present, the call succeeds without a progress step.
    unsigned count = (HasFunction(DeviceFunction_Print) ? 1 : 0) + (HasFunction(DeviceFunction_Scan) ? 1 : 0);
    if (count == 0) return zrLog.SetResult(S_OK);
    CProgressAggregator steps(&outer, count);
    bool restart = false;
    using Step = HRESULT (CWSDNetworkDevice::*)(CProgressAggregator&, bool);
    const std::pair<DWORD, Step> services[] = {{DeviceFunction_Print, &CWSDNetworkDevice::UninstallPrint},
                                               {DeviceFunction_Scan, &CWSDNetworkDevice::UninstallScan}};
    for (const auto& [type, uninstall] : services) {
        if (!HasFunction(type)) continue;
        // Any nonzero flags mean forced. A restart request is remembered and the loop goes on; any
        // other failure returns at once, leaving later functions in place.
        const HRESULT hr = (this->*uninstall)(steps, flags != 0);
        if (hr == DMError_RestartRequired)
            restart = true;
        else if (hr != S_OK)
            return zrLog.SetResult(hr);
        if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
    }
    return zrLog.SetResult(restart ? DMError_RestartRequired : S_OK);
}

HRESULT CWSDNetworkDevice::UninstallPrint(CProgressAggregator&, bool force)
{
    // The queue was made through WSD, so its removal goes to UninstallWSDPrint; the progress steps
    // are not used.
    return UninstallWSDPrint(force);
}

HRESULT CWSDNetworkDevice::UninstallScan(CProgressAggregator&, bool)
{
    IDeviceFunction* scan = nullptr;
    // Nothing is removed for scanning; the scan function is only reset.
    if (GetFunction(DeviceFunction_Scan, &scan) == S_OK) scan->Reset();
    return S_OK;
}

}  // namespace ZRDeviceManager
