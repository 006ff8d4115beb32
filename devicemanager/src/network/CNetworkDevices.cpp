/*
 * Keeps the list of network devices. It adds or refreshes one device from a discovery answer,
 * finds one by GUID, and rebuilds the list of installed devices from the record files and then, on
 * Vista or later, from the spooler's WSD queues of this maker's devices. A new device goes into
 * the raw-pointer list from a std::unique_ptr that is released only after push_back succeeds.
 * During a rebuild, out-of-memory and cancellation stop the scan; any other failure only skips
 * that device.
 */
#include "network/CNetworkDevices.h"

#include <list>
#include <memory>
#include <new>

#include "DeviceManagerLog.h"
#include "devicemanager/NetworkUtils.h"
#include "network/CWSDNetworkDevice.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/SystemVersion.h"
#include "platform/winapi/ISpoolerApi.h"
#include "pnp/DeviceTree.h"
#include "spooler/CPrintUtil.h"
#include "spooler/PrinterList.h"
#include "spooler/SpoolerListing.h"
#include "utils/NetworkRecordFolder.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

// Case-insensitive linear search; the first match wins.
HRESULT CNetworkDevices::FindDevice(const wchar_t* guid, CNetworkDevice** out)
{
    if (!guid || !*guid || !out) return DMError_InvalidArgument;
    for (CNetworkDevice* device : m_devices) {
        if (EqualsNoCase(device->GetGUID(), guid)) {
            *out = device;
            return S_OK;
        }
    }
    return DMError_NotFound;
}

HRESULT CNetworkDevices::AddDevice(ZRDiscovery::IDiscoveredDevice* record, CNetworkDevice** out,
                                   ZRUtils::IProgress* progress, bool rejectFiltered)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevices::AddDevice");
    if (!record || !record->GetId() || !*record->GetId()) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        CNetworkDevice* member = nullptr;
        // A known GUID re-initialises the existing device in place, so pointers to it stay valid.
        // When that Init fails, the device stays in the list.
        if (FindDevice(record->GetId(), &member) == S_OK) {
            const HRESULT hr = member->Init(record, progress);
            if (hr == S_OK || (hr == DMError_FilteredOut && !rejectFiltered)) {
                if (out) *out = member;
                return zrLog.SetResult(S_OK);
            }
            ZR_LOG(ZRLogging::LOG_ERROR, L"CNetworkDevice::Init failed, err=%d", hr);
            return zrLog.SetResult(hr);
        }
        auto device = std::make_unique<CNetworkDevice>();
        const HRESULT hr = device->Init(record, progress);
        // A filtered-out new device is still added unless the caller rejects it, but its
        // DMError_FilteredOut is returned. A filtered-out known device returns S_OK instead.
        if (hr == S_OK || (hr == DMError_FilteredOut && !rejectFiltered)) {
            // Pushed before release so that a std::bad_alloc from push_back still frees the
            // device.
            m_devices.push_back(device.get());
            if (out) *out = device.get();
            device.release();
        }
        return zrLog.SetResult(hr);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CNetworkDevices::ReadRecords(CProgressAggregator& steps)
{
    if (!steps.Update(9)) return ProgressError_Cancelled;
    std::list<std::wstring> files;
    const std::wstring folder = GetNetworkDevicesFolder();
    // Without a records folder, no files are listed and only the WSD queues can add devices.
    if (!folder.empty()) ZRUtils::CFileUtils::ListFilesInFolder(folder, L"*.ini", files);
    if (!steps.Step(0)) return ProgressError_Cancelled;
    if (!files.empty()) {
        CProgressAggregator nested(&steps, static_cast<unsigned>(files.size()));
        for (const std::wstring& file : files) {
            auto device = std::make_unique<CNetworkDevice>();
            // No answer is given, so a record that cannot be read becomes DMError_NotFound.
            HRESULT hr = device->InitFromFile(file, nullptr, &nested);
            // A rollback left unfinished is finished now; the printer is then gone.
            if (hr == S_OK) {
                const HRESULT finished = device->FinishRollback();
                // A rollback that finished, whether or not a restart is needed, means the printer
                // is gone, so its record is skipped. S_FALSE means no rollback was pending, and
                // the device is kept.
                if (finished == S_OK || finished == DMError_RestartRequired) hr = DMError_NotFound;
            }
            if (hr == S_OK) {
                m_devices.push_back(device.get());
                device.release();
            } else if (hr == DMError_OutOfMemory || hr == ProgressError_Cancelled) {
                return hr;
            }
            if (!nested.Step(0)) return ProgressError_Cancelled;
        }
    }
    return steps.Step(0) ? S_OK : ProgressError_Cancelled;
}

HRESULT CNetworkDevices::GetInstalledDevices(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevices::GetInstalledDevices");
    // A frozen spooler costs the listing one time-out, not one per queue;
    // a held lock one wait.
    const CSpoolerListing listing;
    const ZRWinApi::CSpoolerOperation operation;
    try {
        CProgressAggregator steps(progress, 2);
        // The list is emptied first, so a device that is no longer recorded or queued disappears.
        Clear();
        const HRESULT hr = ReadRecords(steps);
        // Added whatever the result so far; its own result is not used.
        if (ZRUtils::IsWindowsVistaOrLater()) GetAllWSDInstalledDevices();
        return zrLog.SetResult(hr);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CNetworkDevices::GetAllWSDInstalledDevices()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevices::GetAllWSDInstalledDevices");
    std::vector<PrinterListEntry> printers;
    if (!ListPrinters(printers) || printers.empty()) return zrLog.SetResult(S_OK);
    CProgressAggregator steps(nullptr, static_cast<unsigned>(printers.size()));
    HRESULT hr = S_OK;
    for (const auto& printer : printers) {
        // Only WSD ports are considered; every other queue is skipped.
        if (!CPrintUtil::IsWSDPrinter(printer.port)) {
            ZR_LOG(ZRLogging::LOG_INFO, L"Its not a WSD Printer, port Name=%s", printer.port.c_str());
            continue;
        }
        ZR_LOG(ZRLogging::LOG_INFO, L"Its a WSD Printer, port Name=%s", printer.port.c_str());
        std::wstring hardwareId, instanceId, driver;
        // A queue is taken only when its PnP data names this maker's hardware ID and a device
        // instance ID. Otherwise it is skipped without a log line.
        if (CPrintUtil::GetPrinterDataValue(printer.name.c_str(), L"PnPData", L"HardwareID", hardwareId) != S_OK ||
            !ZRUtils::CPrintUtils::IsThisMydevice(hardwareId) ||
            CPrintUtil::GetPrinterDataValue(printer.name.c_str(), L"PnPData", L"DeviceInstanceId", instanceId) !=
                S_OK)
            continue;
        const CDevNode node(instanceId);
        // A missing driver name is not an error; the device gets an empty one.
        if (CPrintUtil::GetPrinterDataValue(printer.name.c_str(), L"DsSpooler", L"driverName", driver) != S_OK)
            driver.clear();
        auto device = std::make_unique<CWSDNetworkDevice>();
        device->SetDriverName(driver);
        device->SetPrinterName(printer.name);
        device->SetModelName(GetConfiguredModelName());
        device->SetPortName(printer.port);
        const HRESULT init = device->Init(node, &steps);
        if (init == S_OK) {
            // A queue is dropped when a listed device with the same GUID is a WSD install.
            bool duplicate = false;
            for (CNetworkDevice* member : m_devices)
                duplicate =
                    duplicate || (EqualsNoCase(member->GetGUID(), device->GetGUID()) && member->IsWsdInstall());
            if (!duplicate) {
                m_devices.push_back(device.get());
                device.release();
            }
        } else if (init == DMError_OutOfMemory || init == ProgressError_Cancelled) {
            hr = init;
            break;
        }
        if (!steps.Step(0)) {
            hr = ProgressError_Cancelled;
            break;
        }
    }
    ZR_LOG(ZRLogging::LOG_INFO, L"Total Dveices m_Devices = %d", static_cast<int>(m_devices.size()));
    // Cancellation and out-of-memory are both reported as DMError_NotFound. Devices added before
    // the break stay in the list.
    return zrLog.SetResult(hr == S_OK ? S_OK : DMError_NotFound);
}

}  // namespace ZRDeviceManager
