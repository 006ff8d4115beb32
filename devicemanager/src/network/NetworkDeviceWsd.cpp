// A network printer whose queue the system's WSD stack makes: the Function
// Discovery notification sink, the wait for the queue, and its removal.
#include "DeviceManagerLog.h"
#include "devicemanager/NetworkUtils.h"
#include "install/SafeNames.h"
#include "network/CNetworkDevice.h"
#include "network/FunctionDiscoveryLookup.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/DeviceTree.h"
#include "pnp/GuidText.h"
#include "spooler/CPrintUtil.h"
#include "spooler/PrinterList.h"

// Each slot i of m_events gets the event named kEventNames[i], and DoWsdInstall signals
// m_events[outcome], so these names must follow the order of the Event_* outcome values, with at
// least one name per slot.
ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

namespace {

constexpr const wchar_t* kEventNames[] = {L"FDOperationSuccess", L"FDOperationTimedOut", L"FDOperationCancelled",
                                          L"FDUnknownErrorEvent"};
// DoWsdInstall sleeps kWaitPause milliseconds after each not-ready pass but the last. Passes 1 to
// 299 sleep and pass 300 times out, so a queue that never appears costs about 299 seconds plus the
// polling.
constexpr int kMaxWaitPasses = 300;
constexpr DWORD kWaitPause = 1000;

}  // namespace

CNetworkDevice::CNetworkDevice()
{
    for (size_t i = 0; i < m_events.size(); ++i) {
        // These are auto-reset events (the second argument is FALSE), so each SetEvent releases
        // one waiter. If the named event already exists, CreateEventW opens it and ignores the
        // initial state, so the reset is needed to leave every valid event unsignalled either way.
        m_events[i].Reset(ZRWinApi::g_pKernelApi->CreateEventW(nullptr, FALSE, TRUE, kEventNames[i]));
        if (m_events[i].IsValid()) ZRWinApi::g_pKernelApi->ResetEvent(m_events[i].Get());
    }
}

CNetworkDevice::~CNetworkDevice() = default;

HRESULT CNetworkDevice::QueryInterface(const GUID& iid, void** out)
{
    if (!out) return E_INVALIDARG;
    // IUnknown and the notification interface resolve to the same pointer, and the reference is
    // added before the pointer is handed out.
    if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IFunctionDiscoveryNotification)) {
        AddRef();
        *out = static_cast<ZRWinApi::IFunctionDiscoveryNotification*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The whole install runs inside this callback, so a QUA_ADD does not return until the queue is
// ready or the wait times out or is cancelled. S_OK is returned whatever the outcome, and waiters
// learn the result only through the named events.
HRESULT CNetworkDevice::OnUpdate(DWORD action, ULONGLONG, ZRWinApi::IFunctionInstance* instance)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::OnUpdate");
    switch (action) {
    case ZRWinApi::QUA_ADD:
        ZR_LOG(ZRLogging::LOG_INFO, L"QUA_ADD");
        // Only the install's outcome is signalled: a success set beforehand
        // would wake a waiter with success even when the install then fails.
        if (DoWsdInstall(instance))
            ZR_LOG(ZRLogging::LOG_INFO, L"Install completed");
        else
            ZR_LOG(ZRLogging::LOG_ERROR, L"Install failed");
        break;
    case ZRWinApi::QUA_REMOVE: ZR_LOG(ZRLogging::LOG_INFO, L"QUA_REMOVE"); break;
    case ZRWinApi::QUA_CHANGE: ZR_LOG(ZRLogging::LOG_INFO, L"QUA_CHANGE"); break;
    default: break;
    }
    return zrLog.SetResult(S_OK);
}

HRESULT CNetworkDevice::OnError(HRESULT hr, ULONGLONG, const wchar_t*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::OnError");
    ZR_LOG(ZRLogging::LOG_ERROR, L"****** FD ERROR: 0x%08x\n", static_cast<unsigned>(hr));
    return zrLog.SetResult(S_OK);
}

HRESULT CNetworkDevice::OnEvent(DWORD eventId, ULONGLONG, const wchar_t*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::OnEvent");
    ZR_LOG(ZRLogging::LOG_INFO, L"IFunctionDiscovery Event: %d", static_cast<int>(eventId));
    if (eventId == ZRWinApi::FD_EVENTID_SEARCHCOMPLETE)
        ZR_LOG(ZRLogging::LOG_INFO, L"Got the FD_EVENTID_SEARCHCOMPLETE event.");
    return zrLog.SetResult(S_OK);
}

// The queue counts as ready once the printer named m_wsdPrinterName has a non-empty
// DeviceInstanceId under PnPData. That ID is then kept in m_printerInstanceId, which is left
// unchanged when the answer is false.
bool CNetworkDevice::IsWsdPrinterReady()
{
    ZR_LOG_SCOPE_BOOL(L"ZRDeviceManager::CNetworkDevice::IsWsdPrinterReady");
    std::wstring id;
    if (CPrintUtil::GetPrinterDataValue(m_wsdPrinterName.c_str(), L"PnPData", L"DeviceInstanceId", id) != S_OK ||
        id.empty())
        return zrLog.SetReturn(false);
    m_printerInstanceId = id;
    ZR_LOG(ZRLogging::LOG_INFO, L"DeviceInstanceID is %s", OneLine(id).c_str());
    return zrLog.SetReturn(true);
}

bool CNetworkDevice::DoWsdInstall(ZRWinApi::IFunctionInstance* instance)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDeviceManager::CNetworkDevice::DoWsdInstall");
    m_wsdInstall = true;
    // This stays Event_Unknown on every early break out of the do/while(false) block, so a failed
    // association or property read signals the unknown-error event.
    int outcome = Event_Unknown;
    do {
        std::shared_ptr<ZRWinApi::IPnpxAssociation> association;
        if (!instance || instance->QueryAssociation(association) != S_OK || !association) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"FD failed to query association service.");
            break;
        }
        // Association has to come before the wait, because the loop below only polls for the queue
        // and does nothing to create it.
        if (association->Associate(nullptr) != S_OK) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"FD failed to associate the device.");
            break;
        }
        std::shared_ptr<ZRWinApi::IFunctionPropertyStore> store;
        if (instance->OpenPropertyStore(store) != S_OK || !store) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"FD failed to open the property store.");
            break;
        }
        // The friendly name doubles as the printer name that IsWsdPrinterReady looks up.
        if (!ReadTextProperty(*store, PKEY_Device_FriendlyName, m_wsdPrinterName)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"FD failed to get PKEY_Device_FriendlyName from the property store.");
            break;
        }
        const std::wstring name = OneLine(m_wsdPrinterName);
        bool timedOut = false, cancelled = false;
        // If the queue is ready at the first check, the body never runs, no progress update is
        // made and the outcome is success. Otherwise progress is asked on every not-ready pass,
        // including the one that times out, and a false answer cancels.
        for (int pass = 1; !IsWsdPrinterReady(); ++pass) {
            if (pass < kMaxWaitPasses) {
                ZR_LOG(ZRLogging::LOG_INFO, L"Waiting for %s to be ready", name.c_str());
                ZRWinApi::g_pKernelApi->Sleep(kWaitPause);
            } else {
                ZR_LOG(ZRLogging::LOG_INFO, L"Timed-out Waiting for %s to be ready", name.c_str());
                timedOut = true;
            }
            if (m_installProgress && !m_installProgress->Update(0)) cancelled = true;
            if (timedOut || cancelled) break;
        }
        // Cancellation wins over a time-out when both happen on the last pass.
        outcome = cancelled ? Event_Cancelled : timedOut ? Event_TimedOut : Event_Success;
    } while (false);
    if (m_events[outcome].IsValid()) ZRWinApi::g_pKernelApi->SetEvent(m_events[outcome].Get());
    return zrLog.SetReturn(outcome == Event_Success);
}

// Purges the print function's jobs and then deletes the device's Function Discovery association.
// Only if that fails does it delete the matching WSD queue and its PrinterMigration key. The
// driver is uninstalled only after a successful deletion, and with force the caller always gets
// S_OK.
HRESULT CNetworkDevice::UninstallWSDPrint(bool force)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::UninstallWSDPrint");
    HRESULT hr = DMError_Unexpected;
    IDeviceFunction* print = nullptr;
    // print stays null when the device has no print function, and then the job purge, driver
    // removal and Reset are all skipped.
    GetFunction(DeviceFunction_Print, &print);
    if (print) {
        const HRESULT purged = CPrintUtil::DeleteAllPrintJobs(print->GetFriendlyName().c_str());
        if (purged != S_OK)
            ZR_LOG(ZRLogging::LOG_WARNING, L"CPrintUtil::DeleteAllPrintJobs(%s) failed with error %d",
                   print->GetFriendlyName().c_str(), static_cast<int>(purged));
    }

    ZR_LOG(ZRLogging::LOG_INFO, L"FD - Deleting the device instance from the Association database");
    bool deleted = false;
    std::shared_ptr<ZRWinApi::IFunctionDiscovery> discovery;
    std::shared_ptr<ZRWinApi::IFunctionInstanceCollection> collection;
    DWORD count = 0;
    // Failing to create the discovery object or to read the collection leaves deleted false, which
    // sends control to the queue-deletion fallback.
    if (ZRWinApi::g_pFunctionDiscoveryApi->CreateFunctionDiscovery(discovery) != S_OK || !discovery) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"FD - Failed to CoCreate an FD instance");
    } else if (discovery->GetInstanceCollection(kPnpProviderCategory, nullptr, true, collection) != S_OK ||
               !collection || collection->GetCount(count) != S_OK) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"FD - Failed to get InstanceCollection");
    } else {
        bool matched = false;
        // The search ends at the first instance whose PKEY_PNPX_GlobalIdentity equals m_guid
        // ignoring case, even if its association cannot be queried or deleted. Instances that
        // cannot be read are skipped.
        for (DWORD i = 0; i < count && !matched; ++i) {
            const int n = static_cast<int>(i);
            std::shared_ptr<ZRWinApi::IFunctionInstance> instance;
            std::shared_ptr<ZRWinApi::IFunctionPropertyStore> store;
            std::wstring identity;
            if (collection->Item(i, instance) != S_OK || !instance) {
                ZR_LOG(ZRLogging::LOG_INFO,
                       L"FD - pFunctionInstanceCollection->Item(i, &pFunctionInstance); failed for i =%d", n);
                continue;
            }
            if (instance->OpenPropertyStore(store) != S_OK || !store) {
                ZR_LOG(ZRLogging::LOG_INFO, L"FD - Open Store failed for i = %d", n);
                continue;
            }
            if (!ReadTextProperty(*store, PKEY_PNPX_GlobalIdentity, identity)) {
                ZR_LOG(ZRLogging::LOG_INFO,
                       L"FD - pPropertyStore->GetValue(PKEY_PNPX_FriendlyName, &propVar); failed for i =%d", n);
                continue;
            }
            if (!EqualsNoCase(identity, m_guid)) continue;
            matched = true;
            std::shared_ptr<ZRWinApi::IPnpxAssociation> association;
            if (instance->QueryAssociation(association) != S_OK || !association) {
                ZR_LOG(ZRLogging::LOG_INFO, L"FD - pFunctionInstance->QueryService(); failed for i =%d", n);
            } else if (association->Delete(nullptr) == S_OK) {
                ZR_LOG(ZRLogging::LOG_INFO, L"FD - Succeeded deleting device");
                deleted = true;
                hr = S_OK;
            } else {
                ZR_LOG(ZRLogging::LOG_ERROR, L"FD - Failed to delete device");
            }
        }
        if (!matched) ZR_LOG(ZRLogging::LOG_ERROR, L"FD - Failed to the IFunctionInstance of the device to delete.");
    }

    if (!deleted) {
        // Without the association service the queue itself goes.
        hr = DMError_NotFound;
        // Only the first WSD-port printer whose HardwareID passes IsThisMydevice is handled, and
        // the loop breaks after it whatever happened. hr becomes S_OK only when DeletePrinter
        // succeeds, and stays DMError_NotFound when no printer matches.
        std::vector<PrinterListEntry> printers;
        ListPrinters(printers);
        for (const auto& printer : printers) {
            if (!CPrintUtil::IsWSDPrinter(printer.port)) {
                ZR_LOG(ZRLogging::LOG_INFO, L"Its not a WSD Printer, port Name=%s", printer.port.c_str());
                continue;
            }
            ZR_LOG(ZRLogging::LOG_INFO, L"Its a WSD Printer, port Name=%s", printer.port.c_str());
            std::wstring hardwareId;
            if (CPrintUtil::GetPrinterDataValue(printer.name.c_str(), L"PnPData", L"HardwareID", hardwareId) !=
                    S_OK ||
                !ZRUtils::CPrintUtils::IsThisMydevice(hardwareId))
                continue;
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
            HANDLE queue = nullptr;
            // OpenPrinterW takes a non-const name, so a modifiable copy is passed.
            std::wstring name = printer.name;
            if (!ZRWinApi::g_pSpoolerApi->OpenPrinterW(name.data(), &queue, &defaults)) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"CNetworkDevice::UninstallWSDPrint() - Failed to OpenPrinter() - %08X",
                       static_cast<unsigned>(ZRWinApi::GetLastError()));
            } else {
                if (ZRWinApi::g_pSpoolerApi->DeletePrinter(queue))
                    hr = S_OK;
                else
                    ZR_LOG(ZRLogging::LOG_ERROR,
                           L"CNetworkDevice::UninstallWSDPrint() - Failed to DeletePrinter() - %08X",
                           static_cast<unsigned>(ZRWinApi::GetLastError()));
                ZRWinApi::g_pSpoolerApi->ClosePrinter(queue);
            }
            break;
        }
        // The serial number names a registry key: only a safe name is used.
        HKEY migration = nullptr;
        // The deletion result is not checked, so this key never changes hr.
        if (!m_serialNumber.empty() && SafeName(m_serialNumber, 255) == m_serialNumber &&
            ZRWinApi::g_pRegistryApi->RegOpenKeyExW(
                HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterMigration",
                KEY_ALL_ACCESS, &migration) == ERROR_SUCCESS) {
            ZRWinApi::g_pRegistryApi->RegDeleteKeyW(migration, m_serialNumber.c_str());
            ZRWinApi::g_pRegistryApi->RegCloseKey(migration);
        }
    }

    bool restart = false;
    // Driver removal may replace hr with its own result, and it sets restart.
    if (hr == S_OK && print) hr = UninstallDriver(print->GetDriverName(), force, restart);
    if (print) print->Reset();
    // With force every failure above is hidden. Otherwise a successful uninstall that set restart
    // is reported as DMError_RestartRequired.
    if (force) return zrLog.SetResult(S_OK);
    return zrLog.SetResult(hr == S_OK && restart ? DMError_RestartRequired : hr);
}

}  // namespace ZRDeviceManager
