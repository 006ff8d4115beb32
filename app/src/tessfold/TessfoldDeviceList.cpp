// Device finding and the conversion of found devices into list entries.
#include "AppLog.h"
#include "devicemanager/IDeviceFunction.h"
#include "devicemanager/INetworkDevice.h"
#include "platform/ResultCodes.h"
#include "platform/utils/StringHelpers.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"
#include "tessfold/TessfoldMediator.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

namespace ZRTessfold {

namespace {

// True only for a case-insensitive equal model name; the size check runs first, so "ZX-100" and
// "zx-100" match but "ZX-1000" is ruled out before any comparison.
bool ModelMatches(const ZRDeviceManager::IDevice* device, const std::wstring& model)
{
    const std::wstring& name = device->GetModelName();
    return name.size() == model.size() && ZRUtils::CompareNoCase(name, model) == 0;
}

}  // namespace

// Replaces the list of installed USB devices with a fresh one, passing `progress` through to the
// device manager.
void CTessfoldMediator::DoLocalDiscovery(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRTessfold::CTessfoldMediator::DoLocalDiscovery");
    if (!m_deviceManagerOpen) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"DeviceManager not initialised!");
        return;
    }
    if (m_localDevices != nullptr && FAILED(m_deviceManager->DestroyDevices(m_localDevices)))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Error in DestoryDevices()!");
    // Cleared even when the destroy fails, so a failed lookup below leaves null, which the loops
    // in UpdateDevicesToListCtrl test before use.
    m_localDevices = nullptr;
    const HRESULT hr =
        m_deviceManager->GetInstalledDevices(ZRDeviceManager::DeviceKind_USB, &m_localDevices, progress);
    if (FAILED(hr)) ZR_LOG(ZRLogging::LOG_ERROR, L"GetInstalledDevices failed, err =%d", hr);
}

void CTessfoldMediator::DoNetworkDiscovery()
{
    ZR_LOG_SCOPE(L"ZRTessfold::CTessfoldMediator::DoNetworkDiscovery");
    if (!m_deviceManagerOpen) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"DeviceManager not initialised!");
        return;
    }
    if (m_networkDevices != nullptr && FAILED(m_deviceManager->DestroyDevices(m_networkDevices)))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Error in DestroyDevices()!");
    m_networkDevices = nullptr;
    // No progress is passed, so the network search reports nothing to the caller.
    const HRESULT hr = m_deviceManager->FindNetworkDevices(&m_networkDevices, nullptr);
    if (FAILED(hr)) ZR_LOG(ZRLogging::LOG_ERROR, L"FindNetworkDevices failed with error code = %d", hr);
}

// Turns matching devices from both discovery lists into list entries, with one progress step per
// device handled.
void CTessfoldMediator::UpdateDevicesToListCtrl(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRTessfold::CTessfoldMediator::UpdateDevicesToListCtrl");
    // First pass: counts the steps with the same filters as the second pass. For example, 3 online
    // local matches, 1 network match and 2 addresses give work = 6.
    unsigned work = 0;
    for (const std::wstring& model : m_modelList) {
        // Local devices count only while online; network devices count whatever their state.
        for (DWORD i = 0; m_localDevices != nullptr && i < m_localDevices->GetCount(); ++i) {
            const ZRDeviceManager::IDevice* device = m_localDevices->GetDevice(i);
            if (device != nullptr && ModelMatches(device, model) && device->IsOnline()) ++work;
        }
        for (DWORD i = 0; m_networkDevices != nullptr && i < m_networkDevices->GetCount(); ++i) {
            const ZRDeviceManager::IDevice* device = m_networkDevices->GetDevice(i);
            if (device != nullptr && ModelMatches(device, model)) ++work;
        }
    }
    work += static_cast<unsigned>(m_addressList.size());

    // Held only for this update; a success, including S_FALSE for an apartment already set up,
    // must be balanced by the CoUninitialize below.
    const HRESULT com = ZRWinApi::g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) ZR_LOG(ZRLogging::LOG_ERROR, L"Failed in CoInitializeEx ()!");
    {
        // Scoped so that the aggregator is destroyed before COM is uninitialised.
        ZRUtils::CProgressAggregator aggregator(progress, work);
        auto step = [&]() {
            if (!aggregator.Step(0)) ZR_LOG(ZRLogging::LOG_WARNING, L"CProgressAggregator::Step () return false!");
        };
        // All local devices are offered before any network device. When HasSerialNumber already
        // reports a serial, the device offered earlier keeps the entry, and the step is still
        // counted.
        for (const std::wstring& model : m_modelList) {
            for (DWORD i = 0; m_localDevices != nullptr && i < m_localDevices->GetCount(); ++i) {
                ZRDeviceManager::IDevice* device = m_localDevices->GetDevice(i);
                if (device != nullptr && ModelMatches(device, model) && device->IsOnline()) {
                    UpdateNewDevice(device);
                    step();
                }
            }
        }
        for (const std::wstring& model : m_modelList) {
            for (DWORD i = 0; m_networkDevices != nullptr && i < m_networkDevices->GetCount(); ++i) {
                ZRDeviceManager::IDevice* device = m_networkDevices->GetDevice(i);
                if (device != nullptr && ModelMatches(device, model)) {
                    UpdateNewDevice(device);
                    step();
                }
            }
        }
    }
    // Skipped on failure, because only a successful CoInitializeEx may be balanced.
    if (SUCCEEDED(com)) ZRWinApi::g_pComApi->CoUninitialize();
}

// A device whose serial is already listed is ignored; otherwise the new entry's address is its IP
// for a network device, its spooler port for a USB device, and empty for any other type.
void CTessfoldMediator::UpdateNewDevice(ZRDeviceManager::IDevice* device)
{
    if (HasSerialNumber(device->GetSerialNumber())) return;
    // The entry is added before its fields are known; they are filled in only at the end, under
    // m_listLock.
    DeviceEntry* entry = AddNewDeviceToList();
    std::wstring address, hostName;
    switch (device->GetConnectionType()) {
    case ZRDeviceManager::DeviceConnection_Network: {
        ZRDeviceManager::INetworkDevice* network = nullptr;
        if (SUCCEEDED(device->QueryNetworkDevice(&network)) && network != nullptr) {
            address = network->GetIPAddress();
            hostName = network->GetHostName();
        }
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(4), L"Added NET device %s", device->GetSerialNumber().c_str());
        break;
    }
    case ZRDeviceManager::DeviceConnection_USB: {
        std::wstring friendlyName, port;
        // Both steps must succeed; if either fails, the USB entry keeps an empty address.
        if (SUCCEEDED(GetFriendlyName(device, friendlyName)) && GetUSBPortName(friendlyName, port)) address = port;
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(4), L"Added USB device %s", device->GetSerialNumber().c_str());
        break;
    }
    default:
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"Unknown/Unsupported device %s", device->GetSerialNumber().c_str());
        break;
    }
    // All four fields are written under one lock, so a reader holding m_listLock never sees an
    // entry filled halfway.
    std::lock_guard<std::mutex> lock(m_listLock);
    entry->device = device;
    entry->serialNumber = device->GetSerialNumber();
    entry->address = address;
    entry->hostName = hostName;
}

// Takes the name from the device's print function; a device without one yields
// ConfigError_NoFunctionType and leaves `name` untouched.
HRESULT CTessfoldMediator::GetFriendlyName(ZRDeviceManager::IDevice* device, std::wstring& name)
{
    if (device == nullptr) return ZRResult::DeviceModel::DM_E_NOT_INITIALIZED;
    ZRDeviceManager::IDeviceFunction* function = nullptr;
    if (device->HasFunction(ZRDeviceManager::DeviceFunction_Print) &&
        SUCCEEDED(device->GetFunction(ZRDeviceManager::DeviceFunction_Print, &function)) && function != nullptr) {
        name = function->GetFriendlyName();
        return S_OK;
    }
    return ZRResult::DeviceModel::ConfigError_NoFunctionType;
}

// Opens the named printer in the spooler and reads its level-2 record to get the port; returns
// false if the printer cannot be opened or read.
bool CTessfoldMediator::GetUSBPortName(const std::wstring& printerName, std::wstring& port)
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CTessfoldMediator::GetUSBPortName");
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    HANDLE printer = nullptr;
    // Copied because OpenPrinterW takes a writable string.
    std::wstring name = printerName;
    // No handle exists yet on this path, so nothing needs closing.
    if (spooler == nullptr || !spooler->OpenPrinterW(name.data(), &printer, nullptr)) return zrLog.SetReturn(false);
    ZR_LOG(ZRLogging::LogInfo(4), L"OpenPrinter %s successful", printerName.c_str());

    bool resolved = false;
    DWORD needed = 0;
    // The first call only asks for the size of the printer record.
    if (!spooler->GetPrinterW(printer, 2, nullptr, 0, &needed) &&
        ZRWinApi::GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > 0) {
        // Kept pointer-aligned: the record's texts point into the same buffer.
        std::vector<std::uint64_t> buffer((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        BYTE* bytes = reinterpret_cast<BYTE*>(buffer.data());
        if (spooler->GetPrinterW(printer, 2, bytes, needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(bytes);
            // A record without a port still counts as resolved, with an empty port.
            port = info->pPortName != nullptr ? info->pPortName : L"";
            ZR_LOG(ZRLogging::LogInfo(4), L"Resolved port: %s", port.c_str());
            resolved = true;
        }
    }
    // Reached on every path once the printer is open, whether or not the port was read.
    if (!spooler->ClosePrinter(printer)) ZR_LOG(ZRLogging::LOG_ERROR, L"Error in ClosePrinter()!");
    return zrLog.SetReturn(resolved);
}

}  // namespace ZRTessfold
