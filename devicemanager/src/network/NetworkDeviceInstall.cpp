// Installing a network printer in the system and removing it again: root
// device nodes with their class installers, ports, and the record sections.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <new>
#include <string_view>
#include <vector>

#include "DeviceManagerLog.h"
#include "install/SafeNames.h"
#include "network/CNetworkDevice.h"
#include "platform/utils/EscapeText.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/CDevNodeManager.h"
#include "pnp/CSysfsSetupApi.h"
#include "pnp/DeviceTree.h"
#include "pnp/GuidText.h"
#include "spooler/CPrintUtil.h"
#include "utils/LiveProcess.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

namespace {

// Port names fill a 64-character field of the port monitors' records.
constexpr size_t kPortNameLength = 63;
// Appended to the serial number to name the fax port: serial "ABC" gives the port "ABC_FAX".
constexpr std::wstring_view kFaxSuffix = L"_FAX";
// The record's mark of an install or uninstall not finished yet.
constexpr wchar_t kUnfinished[] = L"Unfinished";
// Install writes this word followed by a blank and its process ID, for example "install 4242".
constexpr wchar_t kUnfinishedInstall[] = L"install";
// These extra install flags are set on each new node before its compatible-driver list is built.
constexpr DWORD kInstallFlagsEx =
    DI_FLAGSEX_USECLASSFORCOMPAT | DI_FLAGSEX_ALLOWEXCLUDEDDRVS | DI_FLAGSEX_ALWAYSWRITEIDS;
// A port the spooler keeps because its records' lock was not had.
constexpr HRESULT kPortKept = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

int Code(DWORD error)
{
    return static_cast<int>(error);
}

// A restart is remembered and counts as success.
// The model as part of the discovery monitor's name, which ends up in
// one-line records: without control characters.
std::wstring MonitorModel(std::wstring model)
{
    // Each character that IsControlCharacter accepts is removed; the others keep their order.
    model.erase(std::remove_if(model.begin(), model.end(), ZRUtils::IsControlCharacter), model.end());
    return model;
}

// Six pairs of hex digits, run together or each separated by ':' or '-'.
bool IsMacAddress(const std::wstring& text)
{
    // Seventeen characters is the separated form (twelve digits and five separators) and twelve is
    // the bare form; any other length fails.
    const bool separated = text.size() == 17;
    if (!separated && text.size() != 12) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // In the separated form, positions 2, 5, 8, 11 and 14 are separators. Each must equal the
        // first one and be ':' or '-', so "aa:bb-cc:dd:ee:ff" fails for mixing them.
        if (separated && i % 3 == 2) {
            if (c != text[2] || (c != L':' && c != L'-')) return false;
        } else if (!std::iswxdigit(c)) {
            return false;
        }
    }
    return true;
}

bool Passed(HRESULT hr, bool& restart)
{
    // `restart` is only ever set here, never cleared, so one restart request in a series is kept
    // for the final answer.
    if (hr == DMError_RestartRequired) restart = true;
    return hr == S_OK || hr == DMError_RestartRequired;
}

// The names of the ports the spooler lists; none when it cannot list them.
std::vector<std::wstring> ListedPorts()
{
    DWORD needed = 0, count = 0;
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    std::vector<std::uint64_t> buffer;
    // The first call passes no buffer to learn the size needed. If it fails with nothing needed,
    // or succeeds because there is nothing to list, the result is no ports.
    if (!spooler->EnumPorts(nullptr, 2, nullptr, 0, &needed, &count) && needed > 0) {
        // The buffer is made of 64-bit words so the PORT_INFO_2W records read from it are aligned
        // for their pointers. One extra word covers a size that is not a multiple of 8: needed 100
        // gives 13 words (104 bytes).
        buffer.resize(needed / sizeof(std::uint64_t) + 1);
        // Any failure of the second call, such as a list that grew in between, yields no ports.
        if (!spooler->EnumPorts(nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count))
            count = 0;
    } else {
        count = 0;
    }
    const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
    std::vector<std::wstring> names;
    // A null port name becomes an empty entry rather than being dropped.
    for (DWORD i = 0; i < count; ++i) names.push_back(ports[i].pPortName ? ports[i].pPortName : L"");
    return names;
}

}  // namespace

std::wstring CNetworkDevice::GetBaseName() const
{
    // A leading "QM" word is dropped (case ignored) and blanks become underscores before SafeName.
    // For example, "qm Laser Jet 5" becomes "Laser_Jet_5". The result goes into the hardware IDs,
    // such as "MF\Laser_Jet_5&WSD&IP_PRINT".
    std::wstring base = m_modelName;
    const size_t blank = base.find(L' ');
    if (blank != std::wstring::npos && EqualsNoCase(base.substr(0, blank), L"QM")) base.erase(0, blank + 1);
    for (auto& c : base)
        if (c == L' ') c = L'_';
    return SafeName(base, 64);
}

HRESULT CNetworkDevice::FinishRollback()
{
    // "install <pid>" (a bare "install" from before the pid was kept): an
    // install that another process still runs is none to roll back.
    std::wstring unfinished;
    // S_FALSE means there is nothing to finish: either the device is not installed or its record
    // holds no Unfinished value.
    if (!IsInstalled() || !m_recordFile.GetString(L"DeviceInfo", kUnfinished, unfinished)) return S_FALSE;
    const std::wstring mark = kUnfinishedInstall;
    // Only "install" or "install " followed by more text counts; "installing" fails both tests and
    // is ignored.
    if (unfinished != mark && unfinished.rfind(mark + L" ", 0) != 0) return S_FALSE;
    // For "install 4242", the text "4242" goes to OtherLiveProcess. When that reports a live other
    // process, its install is left alone.
    if (unfinished != mark && OtherLiveProcess(ZRUtils::WideToUtf8(unfinished.substr(mark.size() + 1))))
        return S_FALSE;
    ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"Finishing the rollback of an earlier install of %s",
                   OneLine(m_serialNumber).c_str());
    // A forced uninstall removes what the cut-short install made, and on success deletes the
    // record file.
    return Uninstall(nullptr, TRUE);
}

HRESULT CNetworkDevice::Install(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::Install");
    // A lock of the spooler held past one call's wait is not waited for again.
    const ZRWinApi::CSpoolerOperation operation;
    // The rollback of an earlier install that could not finish it (the
    // spooler did not answer) is finished first.
    const HRESULT finished = FinishRollback();
    // A rollback that could not be finished stops this install. S_FALSE (nothing to do) and a
    // restart request let it go on.
    if (finished != S_OK && finished != S_FALSE && finished != DMError_RestartRequired)
        return zrLog.SetResult(finished);
    // An installed device is installed again only when m_badDevNode is set, which a failed
    // non-forced Uninstall does before it reinstalls.
    if (IsInstalled() && !m_badDevNode) return zrLog.SetResult(DMError_AlreadyInstalled);
    // The serial number names the port, the node's port value and the record;
    // the fax port's name is the serial number and "_FAX", whole.
    const size_t portName = m_serialNumber.size() + (HasFunction(DeviceFunction_Fax) ? kFaxSuffix.size() : 0);
    if (SafeName(m_serialNumber, kPortNameLength) != m_serialNumber || portName > kPortNameLength) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Serial number is not usable as a port name");
        return zrLog.SetResult(DMError_InvalidArgument);
    }
    // The queues are made through the spooler: one that does not answer fails
    // the install before anything is made.
    if (HasFunction(DeviceFunction_Print) || HasFunction(DeviceFunction_Fax)) {
        // This check happens before the Unfinished mark is written, so a silent spooler leaves no
        // record change behind.
        const DWORD spooler = CPrintUtil::SpoolerState();
        if (spooler != ERROR_SUCCESS) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"The print spooler does not answer, err = %d", Code(spooler));
            return zrLog.SetResult(DMError_Unexpected);
        }
    }
    // Its process, so that a listing by another process leaves it alone meanwhile.
    const std::wstring mark = std::wstring(kUnfinishedInstall) + L" " + std::to_wstring(ThisProcess());
    HRESULT hr = S_OK;
    bool restart = false;
    try {
        // The outer aggregator has one unit, and the installed functions share it as `count`
        // steps.
        CProgressAggregator outer(progress, 1);
        if (progress && !outer.Update(DeviceProgress_InstallDevice)) {
            hr = ProgressError_Cancelled;
        } else if (!SaveDeviceInfo() || !m_recordFile.SetStringText(L"DeviceInfo", kUnfinished, mark.c_str())) {
            // The record says the install is unfinished until it is done: a
            // rollback cut short is finished by the next install or uninstall.
            ZR_LOG(ZRLogging::LOG_ERROR, L"SaveDeviceInfo failed");
            hr = DMError_Unexpected;
        } else {
            using Step = HRESULT (CNetworkDevice::*)(const std::wstring&, CProgressAggregator&);
            // Functions are installed in the order print, scan, fax, then config, each only when
            // present. A restart request counts as passing.
            const std::pair<DWORD, Step> services[] = {{DeviceFunction_Print, &CNetworkDevice::InstallPrint},
                                                       {DeviceFunction_Scan, &CNetworkDevice::InstallScan},
                                                       {DeviceFunction_Fax, &CNetworkDevice::InstallFax},
                                                       {DeviceFunction_REST, &CNetworkDevice::InstallConfig}};
            unsigned count = 0;
            for (const auto& s : services) count += HasFunction(s.first) ? 1 : 0;
            if (count > 0) {
                CProgressAggregator steps(&outer, count);
                const std::wstring base = GetBaseName();
                for (const auto& [type, install] : services) {
                    // Once a step has failed or been cancelled, the remaining functions are
                    // skipped.
                    if (hr != S_OK) break;
                    if (!HasFunction(type)) continue;
                    const HRESULT step = (this->*install)(base, steps);
                    if (!Passed(step, restart))
                        hr = step;
                    else if (!steps.Step(0))
                        hr = ProgressError_Cancelled;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        hr = DMError_OutOfMemory;
    }
    if (hr != S_OK) {
        // Any failure, a cancel included, is rolled back by a forced Uninstall. The Unfinished
        // mark survives only if that rollback fails, so the next Install or Uninstall can finish
        // it.
        const HRESULT rollback = Uninstall(nullptr, TRUE);
        if (rollback != S_OK) ZR_LOG(ZRLogging::LOG_ERROR, L"Uninstall failed with %d", Code(rollback));
        return zrLog.SetResult(hr);
    }
    // Only a complete install drops the Unfinished mark and clears m_badDevNode.
    m_recordFile.DeleteKey(L"DeviceInfo", kUnfinished);
    m_badDevNode = false;
    return zrLog.SetResult(restart ? DMError_RestartRequired : S_OK);
}

HRESULT CNetworkDevice::Uninstall(ZRUtils::IProgress* progress, DWORD flags)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::Uninstall");
    // A lock of the spooler held past one call's wait is not waited for again.
    const ZRWinApi::CSpoolerOperation operation;
    if (!IsInstalled()) return zrLog.SetResult(DMError_NotPresent);
    // Any nonzero flags mean forced. Driver and port failures are then tolerated wherever the
    // helper functions allow it.
    const bool force = flags != 0;
    // The queues go through the spooler: one that does not answer fails the
    // uninstall before anything is removed.
    if (HasFunction(DeviceFunction_Print) || HasFunction(DeviceFunction_Fax)) {
        const DWORD spooler = CPrintUtil::SpoolerState();
        if (spooler != ERROR_SUCCESS) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"The print spooler does not answer, err = %d", Code(spooler));
            return zrLog.SetResult(DMError_Unexpected);
        }
    }
    // The record goes last: one cut short is still listed, and the next
    // uninstall finishes it.
    HRESULT hr = S_OK;
    bool restart = false;
    try {
        CProgressAggregator outer(progress, 1);
        if (progress && !outer.Update(DeviceProgress_UninstallDevice))
            return zrLog.SetResult(ProgressError_Cancelled);
        using Step = HRESULT (CNetworkDevice::*)(CProgressAggregator&, bool);
        // Removal runs fax, print, scan, then REST config, each only when the function is present.
        const std::pair<DWORD, Step> services[] = {{DeviceFunction_Fax, &CNetworkDevice::UninstallFax},
                                                   {DeviceFunction_Print, &CNetworkDevice::UninstallPrint},
                                                   {DeviceFunction_Scan, &CNetworkDevice::UninstallScan},
                                                   {DeviceFunction_REST, &CNetworkDevice::UninstallConfig}};
        unsigned count = 0;
        for (const auto& s : services) count += HasFunction(s.first) ? 1 : 0;
        // With no functions the aggregator still gets one unit, so it is never built with zero
        // steps.
        CProgressAggregator steps(&outer, count ? count : 1);
        for (const auto& [type, uninstall] : services) {
            if (!HasFunction(type)) continue;
            const HRESULT step = (this->*uninstall)(steps, force);
            // The first failing step stops the loop, and later functions keep their nodes and
            // ports.
            if (!Passed(step, restart)) {
                hr = step;
                break;
            }
            if (!steps.Step(0)) {
                hr = ProgressError_Cancelled;
                break;
            }
        }
        if (hr == S_OK) hr = DeleteNamedPorts(force);  // also those no function knows any more
    } catch (const std::bad_alloc&) {
        hr = DMError_OutOfMemory;
    }
    if (hr != S_OK) {
        // A rollback cut short stays recorded for the next attempt to finish.
        if (force) return zrLog.SetResult(hr);
        // A failed normal uninstall marks the node bad so that Install gets past its
        // already-installed check. Functions whose instance IDs are still recorded are skipped
        // there.
        m_badDevNode = true;
        if (Install(nullptr) != S_OK) ZR_LOG(ZRLogging::LOG_WARNING, L"Reinstall failed.");
        return zrLog.SetResult(hr);
    }
    const std::wstring path = m_recordFile.GetFilePath();
    // The record file is deleted last. If that fails, the device stays listed and the call answers
    // DMError_Unexpected.
    if (!ZRUtils::CFileUtils::DeleteFileW(path)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"DeleteFile(%s) failed with %d", path.c_str(), Code(ZRWinApi::GetLastError()));
        return zrLog.SetResult(DMError_Unexpected);
    }
    m_containerId.clear();
    m_badDevNode = false;
    return zrLog.SetResult(restart ? DMError_RestartRequired : S_OK);
}

// ---- services ------------------------------------------------------------------

HRESULT CNetworkDevice::InstallPrint(const std::wstring& baseName, CProgressAggregator& steps)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::InstallPrint");
    // Every print install through this path records WSDInstall as false.
    m_recordFile.SetBool(L"DeviceInfo", L"WSDInstall", false);
    // A recorded node means the print part is already in place; the reinstall after a failed
    // uninstall relies on this to skip it.
    if (!m_printerInstanceId.empty()) return zrLog.SetResult(S_OK);
    const HRESULT hr = InstallService(nullptr, L"Printer", L"MF\\" + baseName + L"&WSD&IP_PRINT", L"PrinterInfo",
                                      &CNetworkDevice::SetPrinterParams, m_printerInstanceId, &steps);
    if (hr != S_OK && hr != DMError_RestartRequired) {
        if (!m_printerInstanceId.empty()) SavePrinterInfo();  // a node left for the rollback to remove
        return zrLog.SetResult(hr);
    }
    // The instance ID is written to the record and then loaded back, so the print function is
    // built from what was stored.
    if (!SavePrinterInfo()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"SavePrinterInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    if (!LoadPrinterInfo()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"LoadPrinterInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    IDeviceFunction* print = nullptr;
    // The container ID is set on the queue named by the function's friendly name; its result is
    // not checked.
    if (GetFunction(DeviceFunction_Print, &print) == S_OK) SetPrinterContainerID(print->GetFriendlyName());
    return zrLog.SetResult(hr);
}

HRESULT CNetworkDevice::InstallFax(const std::wstring& baseName, CProgressAggregator& steps)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::InstallFax");
    // A recorded fax node means the fax part is in place and is skipped.
    if (!m_faxInstanceId.empty()) return zrLog.SetResult(S_OK);
    const HRESULT hr = InstallService(nullptr, L"Printer", L"MF\\" + baseName + L"&WSD&IP_FAX", L"FaxInfo",
                                      &CNetworkDevice::SetFaxParams, m_faxInstanceId, &steps);
    if (hr != S_OK && hr != DMError_RestartRequired) {
        // A node left for the rollback to remove.
        if (!m_faxInstanceId.empty())
            m_recordFile.SetString(L"FaxInfo", L"DeviceInstanceId", OneLine(m_faxInstanceId));
        return zrLog.SetResult(hr);
    }
    // Only the instance ID is saved for fax; the rest is loaded back from the record.
    if (!m_recordFile.SetString(L"FaxInfo", L"DeviceInstanceId", OneLine(m_faxInstanceId))) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"SaveFaxInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    if (!LoadFaxInfo()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"LoadFaxInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    IDeviceFunction* fax = nullptr;
    if (GetFunction(DeviceFunction_Fax, &fax) == S_OK) SetPrinterContainerID(fax->GetFriendlyName());
    return zrLog.SetResult(hr);
}

HRESULT CNetworkDevice::InstallScan(const std::wstring& baseName, CProgressAggregator& steps)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::InstallScan");
    if (!m_scannerInstanceId.empty()) return zrLog.SetResult(S_OK);
    // Scanner nodes get the imaging class GUID, while print and fax nodes are created without a
    // class GUID for the set.
    const HRESULT hr = InstallService(&KnownGuids::ClassImage, L"Scanner", L"MF\\" + baseName + L"&WSD&IP_SCAN",
                                      L"ScannerInfo", &CNetworkDevice::SetScannerParams, m_scannerInstanceId, &steps);
    if (hr != S_OK && hr != DMError_RestartRequired) {
        // A node left for the rollback to remove.
        if (!m_scannerInstanceId.empty())
            m_recordFile.SetString(L"ScannerInfo", L"DeviceInstanceId", OneLine(m_scannerInstanceId));
        return zrLog.SetResult(hr);
    }
    if (!m_recordFile.SetString(L"ScannerInfo", L"DeviceInstanceId", OneLine(m_scannerInstanceId))) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"SaveScannerInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    if (!LoadScannerInfo()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"LoadScannerInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    return zrLog.SetResult(hr);
}

HRESULT CNetworkDevice::InstallConfig(const std::wstring&, CProgressAggregator&)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::InstallConfig");
    std::wstring host, port;
    // When m_ipAddress cannot be split, or the split gives no port, the port number is 8080.
    if (!ZRUtils::SplitHostPort(m_ipAddress, host, port) || port.empty()) port = L"8080";
    m_configPortNumber = port;
    if (!m_recordFile.SetString(L"ConfigInfo", L"PortNumber", OneLine(port))) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"SaveConfigInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    if (!LoadConfigInfo()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"LoadConfigInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    return zrLog.SetResult(S_OK);
}

HRESULT CNetworkDevice::UninstallPrint(CProgressAggregator& steps, bool force)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::UninstallPrint");
    // Queues made through WSD go to UninstallWSDPrint; all others go through UninstallQueue.
    if (m_wsdInstall) return zrLog.SetResult(UninstallWSDPrint(force));
    return zrLog.SetResult(UninstallQueue(zrLog, DeviceFunction_Print, steps, force));
}

HRESULT CNetworkDevice::UninstallFax(CProgressAggregator& steps, bool force)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::UninstallFax");
    return zrLog.SetResult(UninstallQueue(zrLog, DeviceFunction_Fax, steps, force));
}

HRESULT CNetworkDevice::UninstallQueue(ZRLogging::CLogFunction& zrLog, DWORD type, CProgressAggregator& steps,
                                       bool force)
{
    const bool fax = type == DeviceFunction_Fax;
    // The instance ID and port name are bound by reference to the print or fax members, so
    // clearing them here updates the device.
    std::wstring& instanceId = fax ? m_faxInstanceId : m_printerInstanceId;
    std::wstring& portName = fax ? m_faxPortName : m_printerPortName;
    bool restart = false;
    IDeviceFunction* function = nullptr;
    // A function without a driver name is installed again to get back the names its removal needs.
    // That install does work only when no node is recorded, and its failure is only logged.
    if (GetFunction(type, &function) == S_OK && function->GetDriverName().empty()) {
        const HRESULT again = fax ? InstallFax(GetBaseName(), steps) : InstallPrint(GetBaseName(), steps);
        if (again != S_OK && again != DMError_RestartRequired) {
            if (fax) {
                ZR_LOG(ZRLogging::LOG_WARNING,
                       L"Attempt to re-install fax because the driver name is missing failed.");
                ZR_LOG(ZRLogging::LOG_WARNING, L"CNetworkDevice::InstallFax failed with error %d", Code(again));
            } else {
                ZR_LOG(ZRLogging::LOG_WARNING,
                       L"Attempt to re-install print because the driver name is missing failed.");
                ZR_LOG(ZRLogging::LOG_WARNING, L"CNetworkDevice::InstallPrint failed with error %d", Code(again));
            }
        }
        // The function is fetched again after the install attempt.
        GetFunction(type, &function);
    }
    const std::wstring friendlyName = function ? function->GetFriendlyName() : L"";
    const std::wstring driverName = function ? function->GetDriverName() : L"";
    // A failure to delete the queue's jobs is only logged.
    HRESULT hr = CPrintUtil::DeleteAllPrintJobs(friendlyName.c_str());
    if (hr != S_OK)
        ZR_LOG(ZRLogging::LOG_WARNING, L"CPrintUtil::DeleteAllPrintJobs(%s) failed with error %d",
               friendlyName.c_str(), Code(hr));
    if (!instanceId.empty()) {
        const HRESULT removed = UninstallService(instanceId, &steps);
        // A node that is already gone (DMError_NotFound) counts as removed; the ID is cleared only
        // in these three cases.
        if (removed == S_OK || removed == DMError_RestartRequired || removed == DMError_NotFound) {
            restart = restart || removed == DMError_RestartRequired;
            instanceId.clear();
        } else if (removed == ProgressError_Cancelled) {
            return removed;
        } else {
            // A queue's node stays while its queue may: never forgotten, even when forced.
            ZR_LOG(ZRLogging::LOG_ERROR, L"UninstallService(%s) failed", instanceId.c_str());
            return removed;
        }
    }
    // This runs even with an empty driver name; UninstallDriver decides what counts as success.
    hr = UninstallDriver(driverName, force, restart);
    if (hr != S_OK) return hr;
    if (!portName.empty()) {
        // The fax port was created local when the printer was installed through WSD.
        const bool local = fax && m_wsdInstall;
        // A non-WSD fax port name longer than 63 characters is resolved through FaxPortOf. An
        // empty answer means the fax shared the print port, and nothing is deleted.
        const std::wstring port = fax && !local ? FaxPortOf(portName) : portName;
        const HRESULT deleted = port.empty() ? S_OK : DeletePrinterPort(port, local);
        if (deleted != S_OK) {
            if (fax)
                ZR_LOG(ZRLogging::LOG_ERROR, L"DeleteFaxPort failed");
            else
                ZR_LOG(ZRLogging::LOG_ERROR, L"DeletePrinterPort(%s) failed with error %d", portName.c_str(),
                       Code(deleted));
            // Not even a rollback forgets a port kept for want of the lock:
            // the device's record stays, and a later call finishes both.
            if (!force || deleted == kPortKept) hr = DMError_Unexpected;
        }
        // The port name is forgotten even when deletion failed; DeleteNamedPorts later finds the
        // port by its name.
        portName.clear();
    }
    if (function) function->Reset();
    // A restart is reported only when everything else succeeded.
    return hr == S_OK && restart ? DMError_RestartRequired : hr;
}

HRESULT CNetworkDevice::UninstallDriver(const std::wstring& driverName, bool force, bool& restart)
{
    // Not found, restart required and access denied all count as done, with a restart flagged
    // where needed. Any other error fails only a non-forced call.
    const HRESULT hr = CPrintUtil::UninstallPrinterDriver(driverName.c_str());
    switch (hr) {
    case S_OK: return S_OK;
    case DMError_NotFound:
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"CPrintUtil::UninstallPrinterDriver(%s) device not found",
                       driverName.c_str());
        return S_OK;
    case DMError_RestartRequired:
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"CPrintUtil::UninstallPrinterDriver(%s) requires reboot",
                       driverName.c_str());
        restart = true;
        return S_OK;
    case DMError_AccessDenied:
        ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"CPrintUtil::UninstallPrinterDriver(%s) access denied error",
                       driverName.c_str());
        return S_OK;
    default:
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"CPrintUtil::UninstallPrinterDriver(%s) failed with error %d",
                       driverName.c_str(), Code(hr));
        return force ? S_OK : hr;
    }
}

HRESULT CNetworkDevice::UninstallScan(CProgressAggregator& steps, bool force)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::UninstallScan");
    HRESULT hr = S_OK;
    // A node that is already gone counts as removed. A restart request becomes the answer.
    if (!m_scannerInstanceId.empty()) {
        const HRESULT removed = UninstallService(m_scannerInstanceId, &steps);
        if (removed == S_OK || removed == DMError_RestartRequired || removed == DMError_NotFound) {
            m_scannerInstanceId.clear();
            if (removed == DMError_RestartRequired) hr = removed;
        } else if (removed == ProgressError_Cancelled) {
            return zrLog.SetResult(removed);
        } else {
            ZR_LOG(ZRLogging::LOG_ERROR, L"UninstallService(%s) failed", m_scannerInstanceId.c_str());
            // A forced call ignores the failure but keeps the ID, so the node stays recorded.
            if (!force) hr = removed;
        }
    }
    IDeviceFunction* scan = nullptr;
    if (GetFunction(DeviceFunction_Scan, &scan) == S_OK) scan->Reset();
    return zrLog.SetResult(hr);
}

HRESULT CNetworkDevice::UninstallConfig(CProgressAggregator&, bool)
{
    // Only device-side state is cleared; the record's ConfigInfo goes with the record file.
    m_configPortNumber.clear();
    IDeviceFunction* rest = nullptr;
    if (GetFunction(DeviceFunction_REST, &rest) == S_OK) rest->Reset();
    return S_OK;
}

// ---- device nodes --------------------------------------------------------------

HRESULT CNetworkDevice::InstallService(const GUID* classGuid, const wchar_t* className,
                                       const std::wstring& hardwareId, const wchar_t* section, ParamStep step,
                                       std::wstring& instanceId, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::InstallService");
    // Ten progress steps are made: three before the class-installer requests, one after each of
    // the six requests, and one at the end.
    CProgressAggregator steps(progress, 10);
    ZRWinApi::ISetupApi* api = SetupApi();
    HDEVINFO set = api->SetupDiCreateDeviceInfoList(classGuid, nullptr);
    if (set == INVALID_HDEVINFO) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateDeviceInfoList(%s) failed, err=%d", className,
               Code(ZRWinApi::GetLastError()));
        return zrLog.SetResult(DMError_Unexpected);
    }
    // A failed install leaves the record's name of the node as it was: a
    // queue an earlier node stood for (gone with it, its records kept by the
    // spooler's lock) stays known to a later call.
    std::wstring earlier;
    // `named` tells whether the record already held an ID for this section, so a failure can
    // restore it.
    const bool named = m_recordFile.GetString(section, L"DeviceInstanceId", earlier);
    HRESULT hr = S_OK;
    bool created = false, driverList = false, restart = false;
    SP_DEVINFO_DATA element{};
    element.cbSize = sizeof(element);
    // The do/while(false) block lets every failure break out to the shared cleanup below.
    do {
        if (!steps.Step(0)) {
            hr = ProgressError_Cancelled;
            break;
        }
        const GUID none{};
        // DICD_GENERATE_ID has the system pick a unique instance ID under the class name; the
        // one-line model name is the description.
        if (!api->SetupDiCreateDeviceInfoW(set, className, classGuid ? classGuid : &none,
                                           OneLine(m_modelName).c_str(), nullptr, DICD_GENERATE_ID, &element)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"CreateDeviceInfo(%s) failed, err=%d", className,
                   Code(ZRWinApi::GetLastError()));
            hr = DMError_Unexpected;
            break;
        }
        created = true;
        // Hardware IDs form a multi-string: the ID ends with two NULs, and the byte length counts
        // both. A 25-character ID is sent as 27 wchar_t.
        std::wstring ids = hardwareId;
        ids.append(2, L'\0');
        const CONFIGRET cr = api->CM_Set_DevNode_Registry_PropertyW(
            element.DevInst, CM_DRP_HARDWAREID, ids.data(), static_cast<ULONG>(ids.size() * sizeof(wchar_t)), 0);
        if (cr != CR_SUCCESS) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"SetDevNodeRegistryProperty(CM_DRP_HARDWAREID) failed, err=%d", Code(cr));
            hr = DMError_Unexpected;
            break;
        }
        // Recorded before it is stored: a process killed from here on leaves
        // a record that names the node, and the rollback removes it.
        wchar_t id[201] = {};
        // The buffer holds up to 200 characters; the spare element keeps it terminated.
        const CONFIGRET got = api->CM_Get_Device_IDW(element.DevInst, id, 200, 0);
        if (got != CR_SUCCESS) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"GetDeviceID failed, err=%d", Code(got));
            hr = DMError_Unexpected;
            break;
        }
        instanceId = id;
        if (!m_recordFile.SetString(section, L"DeviceInstanceId", OneLine(instanceId))) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Recording the node %s failed", instanceId.c_str());
            hr = DMError_Unexpected;
            break;
        }
        if (!api->SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &element)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"CallClassInstaller(DIF_REGISTERDEVICE) failed, err=%d",
                   Code(ZRWinApi::GetLastError()));
            hr = DMError_Unexpected;
            break;
        }
        if (!steps.Step(0)) {
            hr = ProgressError_Cancelled;
            break;
        }
        // The parameter step (port value, ports or scanner data) runs after registration and
        // before a driver is chosen; its error ends the install.
        if (step && (hr = (this->*step)(set, &element)) != S_OK) break;
        SP_DEVINSTALL_PARAMS_W params{};
        params.cbSize = sizeof(params);
        params.Flags = DI_QUIETINSTALL;
        params.FlagsEx = kInstallFlagsEx;
        if (!api->SetupDiSetDeviceInstallParamsW(set, &element, &params)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"SetDeviceInstallParams failed, err=%d", Code(ZRWinApi::GetLastError()));
            hr = DMError_Unexpected;
            break;
        }
        if (!api->SetupDiBuildDriverInfoList(set, &element, SPDIT_COMPATDRIVER)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"BuildDriverInfoList failed, err=%d", Code(ZRWinApi::GetLastError()));
            hr = DMError_Unexpected;
            break;
        }
        driverList = true;
        if (!steps.Step(0)) {
            hr = ProgressError_Cancelled;
            break;
        }
        // The requests run in this order. DIF_ALLOW_INSTALL answering ERROR_DI_DO_DEFAULT means no
        // objection and is not a failure.
        const std::pair<DI_FUNCTION, const wchar_t*> requests[] = {
            {DIF_SELECTBESTCOMPATDRV, L"DIF_SELECTBESTCOMPATDRV"},
            {DIF_ALLOW_INSTALL, L"DIF_ALLOW_INSTALL"},
            {DIF_INSTALLDEVICEFILES, L"DIF_INSTALLDEVICEFILES"},
            {DIF_REGISTER_COINSTALLERS, L"DIF_REGISTER_COINSTALLERS"},
            {DIF_INSTALLINTERFACES, L"DIF_INSTALLINTERFACES"},
            {DIF_INSTALLDEVICE, L"DIF_INSTALLDEVICE"}};
        for (const auto& [function, name] : requests) {
            if (!api->SetupDiCallClassInstaller(function, set, &element)) {
                const DWORD error = ZRWinApi::GetLastError();
                if (function != DIF_ALLOW_INSTALL || error != ERROR_DI_DO_DEFAULT) {
                    ZR_LOG(ZRLogging::LOG_ERROR, L"CallClassInstaller(%s) failed, err=%d", name, Code(error));
                    hr = DMError_Unexpected;
                    // This break leaves only the request loop; the do/while then ends because its
                    // condition is false.
                    break;
                }
            }
            SP_DEVINSTALL_PARAMS_W now{};
            now.cbSize = sizeof(now);
            // After each request the device's flags are checked for a needed restart; once found,
            // it is kept.
            if (!restart && api->SetupDiGetDeviceInstallParamsW(set, &element, &now) &&
                (now.Flags & (DI_NEEDRESTART | DI_NEEDREBOOT)))
                restart = true;
            if (!steps.Step(0)) {
                hr = ProgressError_Cancelled;
                break;
            }
        }
    } while (false);
    if (driverList && !api->SetupDiDestroyDriverInfoList(set, &element, SPDIT_COMPATDRIVER))
        ZR_LOG(ZRLogging::LOG_ERROR, L"DestroyDriverInfoList failed, err=%d", Code(ZRWinApi::GetLastError()));
    // After a failure on a created node, the node is removed. Only when that removal succeeds is
    // the record's ID put back to its earlier value (or deleted) and the ID forgotten. If removal
    // fails, both stay so a rollback finds the node.
    if (hr != S_OK && created) {
        if (api->SetupDiCallClassInstaller(DIF_REMOVE, set, &element)) {
            if (!instanceId.empty()) {
                if (named)
                    m_recordFile.SetString(section, L"DeviceInstanceId", earlier);
                else
                    m_recordFile.DeleteKey(section, L"DeviceInstanceId");
            }
            instanceId.clear();
        } else
            ZR_LOG(ZRLogging::LOG_ERROR, L"CallClassInstaller(DIF_REMOVE) failed, err=%d",
                   Code(ZRWinApi::GetLastError()));
    }
    if (!api->SetupDiDestroyDeviceInfoList(set))
        ZR_LOG(ZRLogging::LOG_ERROR, L"DestroyDeviceInfoList failed, err=%d", Code(ZRWinApi::GetLastError()));
    if (hr != S_OK) return zrLog.SetResult(hr);
    // This is the tenth step; a cancel here comes after a finished install, whose node stays.
    if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
    return zrLog.SetResult(restart ? DMError_RestartRequired : S_OK);
}

HRESULT CNetworkDevice::UninstallService(const std::wstring& instanceId, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::UninstallService");
    CDevNodeManager manager;
    // CDevNodeManager's result is passed on unchanged; callers treat DMError_NotFound as already
    // removed.
    return zrLog.SetResult(manager.UninstallDevice(CDevNode(instanceId), progress));
}

// ---- parameter steps -------------------------------------------------------------

HRESULT CNetworkDevice::SetQueuePort(HDEVINFO set, PSP_DEVINFO_DATA element, const std::wstring& port)
{
    HKEY key = SetupApi()->SetupDiCreateDevRegKeyW(set, element, DICS_FLAG_GLOBAL, 0, DIREG_DEV);
    if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"CreateDevRegKey failed with error = %d",
                       Code(ZRWinApi::GetLastError()));
        return DMError_Unexpected;
    }
    // The value's size counts its terminating NUL: port "ABC" is 4 wchar_t.
    const LONG error =
        ZRWinApi::g_pRegistryApi->SetValue(key, L"PortName", REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                           static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    // The key is closed before the error check, so it is closed on both paths.
    ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    if (error != ERROR_SUCCESS) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"g_pRegistryApi->SetValue failed with error = %d", Code(error));
        return DMError_Unexpected;
    }
    return S_OK;
}

HRESULT CNetworkDevice::SetPrinterParams(HDEVINFO set, PSP_DEVINFO_DATA element)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::SetPrinterParams");
    // The node names its port before the port is made: the rollback of a
    // process killed in between finds the port through the node.
    const HRESULT named = SetQueuePort(set, element, m_serialNumber);
    if (named != S_OK) return zrLog.SetResult(named);
    // The print port is named by the serial number and is never local.
    return zrLog.SetResult(CreatePrinterPort(m_serialNumber, false));
}

HRESULT CNetworkDevice::SetFaxParams(HDEVINFO set, PSP_DEVINFO_DATA element)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::SetFaxParams");
    // Named by the node first, as the print port.
    const std::wstring faxPort = m_serialNumber + std::wstring(kFaxSuffix);
    const HRESULT named = SetQueuePort(set, element, faxPort);
    if (named != S_OK) return zrLog.SetResult(named);
    // CreatePrinterPort stores the port it made in m_printerPortName. That name moves to
    // m_faxPortName and the print name is restored, whether or not creation succeeded.
    const std::wstring printerPort = m_printerPortName;
    // A device installed through WSD gets a local fax port.
    const HRESULT hr = CreatePrinterPort(faxPort, m_wsdInstall);
    if (hr == S_OK) m_faxPortName = m_printerPortName;
    m_printerPortName = printerPort;
    return zrLog.SetResult(hr);
}

HRESULT CNetworkDevice::SetScannerParams(HDEVINFO set, PSP_DEVINFO_DATA element)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::SetScannerParams");
    ZRWinApi::IRegistryApi* reg = ZRWinApi::g_pRegistryApi;
    HKEY driverKey = SetupApi()->SetupDiCreateDevRegKeyW(set, element, DICS_FLAG_GLOBAL, 0, DIREG_DRV);
    if (driverKey == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateDevRegKey failed with error = %d", Code(ZRWinApi::GetLastError()));
        return zrLog.SetResult(DMError_Unexpected);
    }
    HKEY data = nullptr;
    const LONG created =
        reg->RegCreateKeyExW(driverKey, L"DeviceData", REG_OPTION_NON_VOLATILE, KEY_WRITE, &data, nullptr);
    // The driver key is closed whether or not the subkey was created.
    reg->RegCloseKey(driverKey);
    if (created != ERROR_SUCCESS) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateKey failed with error = %d", Code(created));
        return zrLog.SetResult(DMError_Unexpected);
    }
    const std::wstring ip = OneLine(m_ipAddress), guid = OneLine(m_guid);
    // A printer's text must not add fields to the identifier. The "MAC" value
    // is a field of its own: it keeps the text as the printer gave it.
    const std::wstring mac = IsMacAddress(m_mac) ? m_mac : std::wstring();
    if (mac != m_mac)
        ZR_LOG(ZRLogging::LOG_WARNING, L"Hardware address is no MAC address: left out of the identifier");
    const std::wstring id =
        (L"\\hostname:" + ip + L"\\ipaddr:" + ip + L"\\guid:" + guid + L"\\macaddr:" + mac + L"\\port:1")
            .substr(0, 260);
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"NetworkDeviceID", id}, {L"PortID", ip}, {L"MAC", m_mac}, {L"GUID", guid}, {L"PortNumber", L"1"}};
    HRESULT hr = S_OK;
    // Values are written in order, and the first failure stops the loop, leaving the rest
    // unwritten.
    for (const auto& [name, value] : values) {
        const LONG error = reg->SetValue(data, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        if (error != ERROR_SUCCESS) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"g_pRegistryApi->SetValue(%s, %s) failed with err = %d", name,
                   value.c_str(), Code(error));
            hr = DMError_Unexpected;
            break;
        }
    }
    reg->RegCloseKey(data);
    return zrLog.SetResult(hr);
}

HRESULT CNetworkDevice::SetPrinterContainerID(const std::wstring& printerName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::SetPrinterContainerID");
    // Without a container ID there is nothing to set, and the call succeeds.
    if (m_containerId.empty()) return zrLog.SetResult(S_OK);
    GUID container{};
    // A container ID that TextToGuid cannot parse fails the call.
    if (!TextToGuid(m_containerId, container)) return zrLog.SetResult(DMError_Unexpected);
    return zrLog.SetResult(CPrintUtil::SetPrinterDataValue(container, printerName.c_str()));
}

// ---- ports -------------------------------------------------------------------------

HRESULT CNetworkDevice::CreatePrinterPort(const std::wstring& portName, bool local)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::CreatePrinterPort");
    CPortData data;
    if (!local) data.CreateBuffer();
    data.SetData(portName, m_serialNumber, m_modelName);
    HRESULT hr = data.OpenTransceiveInterface(MonitorModel(m_modelName));
    if (hr != S_OK) return zrLog.SetResult(hr);
    DWORD needed = 0, status = 0;
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    // AddPort is tried first. ERROR_ALREADY_EXISTS reuses the port by reconfiguring it with
    // ConfigPort; any other failing status fails the call.
    if (!spooler->XcvDataW(data.GetHandle(), L"AddPort", data.GetData(), data.GetDataSize(), nullptr, 0, &needed,
                           &status)) {
        status = ZRWinApi::GetLastError();
        ZR_LOG(ZRLogging::LOG_ERROR, L"XcvData \"AddPort\" returned = %d", Code(status));
        hr = DMError_Unexpected;
    } else if (status == ERROR_SUCCESS) {
        // m_printerPortName takes the name the port data reports, which SetFaxParams relies on.
        m_printerPortName = data.GetPortName();
    } else if (status == ERROR_ALREADY_EXISTS) {
        ZR_LOG(ZRLogging::LOG_DEBUG, L"XcvData \"AddPort\" returned ERROR_ALREADY_EXISTS");
        if (spooler->XcvDataW(data.GetHandle(), L"ConfigPort", data.GetData(), data.GetDataSize(), nullptr, 0,
                              &needed, &status) &&
            status == ERROR_SUCCESS) {
            m_printerPortName = data.GetPortName();
        } else {
            ZR_LOG(ZRLogging::LOG_ERROR, L"XcvData \"ConfigPort\" returned = %d", Code(status));
            hr = DMError_Unexpected;
        }
    } else {
        ZR_LOG(ZRLogging::LOG_ERROR, L"XcvData \"AddPort\" returned = %d", Code(status));
        hr = DMError_Unexpected;
    }
    // The transceive handle is closed on every path once it has been opened.
    data.ClosePrinter();
    return zrLog.SetResult(hr);
}

std::wstring CNetworkDevice::FaxPortOf(const std::wstring& recorded) const
{
    // A name of up to 63 characters is taken as the port's own name.
    if (recorded.size() <= kPortNameLength) return recorded;
    // An earlier install recorded a longer fax port name than the maker's
    // monitor holds: its port is the listed one that name begins with, the
    // longest, and never the print port (which a 63-character serial number
    // names alike); without one, the fax shared the print port, which goes
    // with the print queue.
    std::wstring found;
    // Take a 60-character serial S with recorded port S+"_FAX" (64 characters). A listed S+"_FA"
    // is a prefix and is kept. The listed print port S is excluded, so S+"_FA" is returned. An
    // exact match wins at once.
    for (const std::wstring& name : ListedPorts()) {
        if (EqualsNoCase(name, recorded)) return name;
        if (name.size() > found.size() && StartsWithNoCase(recorded, name) &&
            !EqualsNoCase(name, m_printerPortName) && !EqualsNoCase(name, m_serialNumber))
            found = name;
    }
    if (found.empty()) ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Fax port %s shares the print port", recorded.c_str());
    return found;
}

HRESULT CNetworkDevice::DeleteNamedPorts(bool force)
{
    // A queue's port is known through its node: one whose node went with the
    // queue while the records' lock kept the port is found by its name, and
    // keeps the record while it stays, so that a later call finishes the
    // queue's records (the re-install of a function without a driver name
    // gives their names back).
    const std::vector<std::wstring> listed = ListedPorts();
    // Both the serial-number port and its "_FAX" port are checked; the fax port is local when the
    // device was installed through WSD.
    const std::pair<std::wstring, bool> named[] = {{m_serialNumber, false},
                                                   {m_serialNumber + std::wstring(kFaxSuffix), m_wsdInstall}};
    for (const auto& [name, local] : named) {
        const std::wstring& port = name;  // clang 14's lambdas cannot capture a structured binding
        // Only ports the spooler lists are deleted, with names compared case ignored.
        if (std::none_of(listed.begin(), listed.end(), [&](const std::wstring& p) { return EqualsNoCase(p, port); }))
            continue;
        const HRESULT deleted = DeletePrinterPort(port, local);
        // A port kept for want of the lock fails even a forced call; other failures fail only a
        // normal one.
        if (deleted != S_OK && (!force || deleted == kPortKept)) return DMError_Unexpected;
    }
    return S_OK;
}

HRESULT CNetworkDevice::DeletePrinterPort(const std::wstring& portName, bool local)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::DeletePrinterPort");
    // The port's transceive channel is opened as ",XcvPort <name>" with administer rights, the
    // text cut to 260 characters.
    std::wstring name = (L",XcvPort " + portName).substr(0, 260);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE xcv = nullptr;
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    if (!spooler->OpenPrinterW(name.data(), &xcv, &defaults)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"OpenPrinter for %s failed with err = %d", name.c_str(),
               Code(ZRWinApi::GetLastError()));
        return zrLog.SetResult(DMError_Unexpected);
    }
    CPortNameData data;
    // As in CreatePrinterPort, only a non-local port's data gets a buffer.
    if (!local) data.CreateBuffer();
    data.SetPortName(portName);
    DWORD needed = 0, status = 0;
    HRESULT hr = S_OK;
    const BOOL called =
        spooler->XcvDataW(xcv, L"DeletePort", data.GetData(), data.GetDataSize(), nullptr, 0, &needed, &status);
    // ERROR_TIMEOUT becomes kPortKept, so callers keep the record. Failures of the call itself
    // become DMError_Unexpected.
    if (!called || status != ERROR_SUCCESS) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"XcvData failed with dwERr = %d, GetLastError = %d", Code(status),
               Code(ZRWinApi::GetLastError()));
        // A port still in use goes with its last queue.
        hr = called && status == ERROR_BUSY      ? S_OK
             : called && status == ERROR_TIMEOUT ? kPortKept
                                                 : DMError_Unexpected;
    }
    // The channel is closed whatever the deletion's outcome; a failed close is only logged.
    if (!spooler->ClosePrinter(xcv))
        ZR_LOG(ZRLogging::LOG_ERROR, L"ClosePrinter failed with %d", Code(ZRWinApi::GetLastError()));
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceManager
