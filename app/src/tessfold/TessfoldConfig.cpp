// The configuration file, the firmware-folder files and the device file.
#include <algorithm>
#include <cwchar>

#include "AppLog.h"
#include "devicemanager/INetworkDevice.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringHelpers.h"
#include "platform/winapi/IKernelApi.h"
#include "tessfold/TessfoldMediator.h"

// Each ReadNumberedKeys call below takes keys 1, 2, 3 and so on until a gap. For example, keys 1,
// 2 and 4 yield only the first two values.
ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

using ZRUtils::CPathUtils;

namespace ZRTessfold {

namespace {

// Values of "1", "2", ... up to the first key that is missing or empty.
std::vector<std::wstring> ReadNumberedKeys(const ZRUtils::IIniFile& file, const std::wstring& section)
{
    // The values keep file order, with repeats included; callers that need distinct values remove
    // them themselves.
    std::vector<std::wstring> values;
    for (int n = 1;; ++n) {
        std::wstring value;
        // A key that is present but empty ends the list just as a missing key does.
        if (!file.GetString(section, std::to_wstring(n), value) || value.empty()) break;
        values.push_back(value);
    }
    return values;
}

// On a missing or empty key `value` is left as it was, so a caller's default or an earlier reading
// survives.
bool ReadValue(const ZRUtils::IIniFile& file, const std::wstring& section, const std::wstring& key,
               std::wstring& value)
{
    std::wstring text;
    if (!file.GetString(section, key, text) || text.empty()) return false;
    value = text;
    return true;
}

// Linear search with exact, case-sensitive comparison.
bool Contains(const std::vector<std::wstring>& list, const std::wstring& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

void LogInvalidFirmwareFile(CInstallLog& log)
{
    ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Invalid firmware file specified!");
    log.Log(L"Invalid firmware file specified.\n");
    log.Log(L"Failed to read configuration!\n");
    log.Log(L"Please check the configuration file.\n");
}

// Sizes are compared first, so strings of different lengths never reach CompareNoCase.
bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && ZRUtils::CompareNoCase(a, b) == 0;
}

}  // namespace

// A value without a folder part is taken to sit next to the executable. For example,
// "printers.txt" becomes "<executable folder>/printers.txt"; a value with a folder is used as
// given.
void CTessfoldMediator::ReadDeviceFile(const std::wstring& value)
{
    const std::wstring path = CPathUtils::StripFilename(value).empty()
                                  ? CPathUtils::StripFilename(GetExecutablePath()) + L"/" + value
                                  : value;
    m_deviceFile.RequireSafeFile(true);
    // A path that cannot be set is only logged, and reading still goes on from m_deviceFile.
    if (m_deviceFile.SetFilePath(path)) {
        m_installLog.Log(L"User-specified file path is captured as %s\n", path.c_str());
    } else {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Failed to set user-specified file path to %s", path.c_str());
        m_installLog.Log(L"Failed to set user-specified file path to %s\n", path.c_str());
    }
    // Both lists start empty, so a second call replaces what an earlier one read.
    m_addressList.clear();
    m_hostNameList.clear();
    m_installLog.Log(L"Reading IP addreses from user-specified file\n");
    // 44 asterisks, the length of the header line above, underline it.
    m_installLog.Log(L"%s\n", std::wstring(44, L'*').c_str());
    for (const std::wstring& address : ReadNumberedKeys(m_deviceFile, L"IPAddress")) {
        // A repeated address is skipped, so only its first occurrence is kept and logged.
        if (Contains(m_addressList, address)) continue;
        m_addressList.push_back(address);
        m_installLog.Log(L"%s\n", address.c_str());
    }
    m_installLog.Log(L"Reading hostnames from user-specified file\n");
    // 42 is the length of the hostname header line.
    m_installLog.Log(L"%s\n", std::wstring(42, L'*').c_str());
    for (const std::wstring& host : ReadNumberedKeys(m_deviceFile, L"Hostname")) {
        if (Contains(m_hostNameList, host)) continue;
        // Hostnames join m_addressList as well, so that list holds every text to look up;
        // m_hostNameList records which of them were hostnames.
        m_addressList.push_back(host);
        m_hostNameList.push_back(host);
        m_installLog.Log(L"%s\n", host.c_str());
    }
}

bool CTessfoldMediator::InitFromFile()
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CTessfoldMediator::InitFromFile");
    const std::wstring exePath = GetExecutablePath();
    const std::wstring exeFolder = CPathUtils::StripFilename(exePath);
    m_configFile.RequireSafeFile(true);
    // The configuration file is the executable's path with its extension replaced by ".ini".
    m_configFile.SetFilePath(CPathUtils::StripExtension(exePath) + L".ini");
    m_unusableFile.clear();

    // At least one model name is required; without one the run's configuration is refused.
    m_modelList = ReadNumberedKeys(m_configFile, L"ModelName");
    if (m_modelList.empty()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Missing printer modelname!");
        m_installLog.Log(L"Missing printer modelname! Please check the configuration file\n");
        return zrLog.SetReturn(false);
    }
    // The first listed model is kept as the printer model before the list is sorted and made
    // unique for matching.
    m_modelName = m_modelList.front();
    m_installLog.Log(L"Printer model: %s\n", m_modelName.c_str());
    std::sort(m_modelList.begin(), m_modelList.end());
    m_modelList.erase(std::unique(m_modelList.begin(), m_modelList.end()), m_modelList.end());

    if (ReadValue(m_configFile, L"DeviceInfo", L"TimeOut", m_timeOut)) {
        // A text that is not a number parses as 0. For example, "3" or "abc" becomes "5", "90"
        // becomes "60", and "30" stays as written. The log line shows the parsed value before any
        // adjustment.
        const long minutes = std::wcstol(m_timeOut.c_str(), nullptr, 10);
        m_installLog.Log(L"Timeout: %d\n", static_cast<int>(minutes));
        if (minutes <= 4) {
            m_timeOut = L"5";
            m_installLog.Log(L"Timeout is set too low! Adjusted to 5 mins (min timeout value)\n");
        } else if (minutes > 60) {
            m_timeOut = L"60";
            m_installLog.Log(L"Timeout is set too high! Adjust to 60 mins (max timeout value)\n");
        }
    }
    if (ReadValue(m_configFile, L"DeviceInfo", L"VerifyDownloadID", m_verifyDownloadId))
        m_installLog.Log(L"VerifyDownloadID: %s\n", DownloadIdCheckOn() ? L"true" : L"false");

    std::wstring updateFile;
    // The update file named here is taken relative to the executable's folder.
    if (ReadValue(m_configFile, L"DeviceInfo", L"UpdateFile", updateFile))
        m_updateFile = exeFolder + L"/" + updateFile;

    if (DownloadIdCheckOn()) {
        // With the check on, the folder list is required; each folder supplies a firmware version,
        // its download IDs and possibly its own update file.
        m_folderList = ReadNumberedKeys(m_configFile, L"FolderList");
        if (m_folderList.empty()) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Empty folder list!");
            m_installLog.Log(L"Empty folder list! Please check the configuration file\n");
            return zrLog.SetReturn(false);
        }
        if (!PopulateFirmwareDownloadIDsmapping()) return zrLog.SetReturn(false);
    } else {
        // Without the check every printer gets the configuration's update
        // file; its version, when given, is what verification waits for.
        ReadValue(m_configFile, L"DeviceInfo", L"FirmwareVersion", m_firmwareVersion);
    }

    // m_updateFile at this point is the top-level one, or the last one a folder set; it must exist
    // on disk, otherwise its path is kept in m_unusableFile.
    if (!ZRUtils::CFileUtils::FileExists(m_updateFile)) {
        m_unusableFile = m_updateFile;
        LogInvalidFirmwareFile(m_installLog);
        return zrLog.SetReturn(false);
    }
    // m_addressList is filled by ReadDeviceFile, so in user mode that must have run before this
    // check.
    if (m_userMode && m_addressList.empty()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Invalid user-specified file!\n");
        m_installLog.Log(L"Failed to read user-specified file!\n");
        m_installLog.Log(L"Please check the user-specified file.\n");
        m_installLog.Log(
            L"Remember to enclose the full path that contains space with double quote, for e.g -c "
            L"\"C:\\My Document\\printer.txt\"\n");
        ZRWinApi::g_pKernelApi->Sleep(10);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(true);
}

bool CTessfoldMediator::PopulateFirmwareDownloadIDsmapping()
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CTessfoldMediator::PopulateFirmwareDownloadIDsmapping");
    const std::wstring exePath = GetExecutablePath();
    const std::wstring exeFolder = CPathUtils::StripFilename(exePath);
    // Each folder's file carries the executable's own name with ".ini", for example "<executable
    // folder>/<folder>/<name>.ini".
    const std::wstring iniName = CPathUtils::StripExtension(CPathUtils::GetFileNamePart(exePath)) + L".ini";
    for (const std::wstring& folder : m_folderList) {
        // m_configFile is repointed for every folder and stays on the last folder's file after
        // this returns.
        m_configFile.SetFilePath(exeFolder + L"/" + folder + L"/" + iniName);
        std::wstring updateFile;
        // UpdateFile is optional per folder; when it is absent, m_updateFile keeps the previous
        // folder's file (or the top-level one), and that is what this version maps to.
        if (ReadValue(m_configFile, L"DeviceInfo", L"UpdateFile", updateFile)) {
            m_updateFile = exeFolder + L"/" + folder + L"/" + updateFile;
            if (!ZRUtils::CFileUtils::FileExists(m_updateFile)) {
                m_unusableFile = m_updateFile;
                LogInvalidFirmwareFile(m_installLog);
                return zrLog.SetReturn(false);
            }
        }
        if (!ReadValue(m_configFile, L"DeviceInfo", L"FirmwareVersion", m_firmwareVersion)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Missing firmware version");
            m_installLog.Log(L"Missing firmware version! Please check the configuration file\n");
            return zrLog.SetReturn(false);
        }
        m_installLog.Log(L"Firmware version: %s\n", m_firmwareVersion.c_str());
        // m_downloadIdList is overwritten each round; only the maps below keep every folder's IDs.
        m_downloadIdList = ReadNumberedKeys(m_configFile, L"DownloadID");
        if (m_downloadIdList.empty()) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Missing download ID!");
            m_installLog.Log(L"Missing download ID! Please check the configuration file\n");
            return zrLog.SetReturn(false);
        }
        // emplace leaves an existing key untouched. If two folders name the same version, the
        // first folder's IDs and update file are the ones kept.
        m_downloadIdsByVersion.emplace(m_firmwareVersion, m_downloadIdList);
        m_updateFileByVersion.emplace(m_firmwareVersion, m_updateFile);
    }
    return zrLog.SetReturn(true);
}

void CTessfoldMediator::UpdateUserSpecifiedDevices(ZRUtils::CProgressAggregator* aggregator)
{
    ZR_LOG_SCOPE(L"ZRTessfold::CTessfoldMediator::UpdateUserSpecifiedDevices");
    if (m_addressList.empty()) {
        ZR_LOG(ZRLogging::LOG_WARNING, L"No user-specified device to add!");
        m_installLog.Log(L"No user-specified device to do!\n");
        return;
    }
    // One progress step is reserved for each text in m_addressList.
    ZRUtils::CProgressAggregator progress(aggregator, static_cast<unsigned>(m_addressList.size()));
    if (!m_deviceManagerOpen) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"DeviceManager not initialised!");
        return;
    }
    m_installLog.Log(L"Validating IP addresses and hostnames\n");
    m_installLog.Log(L"%s\n", std::wstring(37, L'*').c_str());
    int notFound = 0;
    for (const std::wstring& text : m_addressList) {
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(m_listLock);
            // A text is already known when it equals an existing entry's host name; the list is
            // read under m_listLock.
            for (const DeviceEntry* entry : m_deviceList) known = known || entry->hostName == text;
        }
        if (known) continue;

        ZRDeviceManager::INetworkDevice* device = nullptr;
        const HRESULT hr = m_deviceManager->FindNetworkDevice(text.c_str(), &device, nullptr, false);
        // An unfound text still gets an entry, so the printer is reported. Its serial is
        // "Unknown0", "Unknown1" and so on, which keeps serials distinct.
        if (FAILED(hr) || device == nullptr) {
            DeviceEntry* entry = AddNewDeviceToList();
            std::lock_guard<std::mutex> lock(m_listLock);
            // The text goes into the field matching where it was read from: hostname or IP
            // address.
            if (Contains(m_hostNameList, text))
                entry->hostName = text;
            else
                entry->address = text;
            m_installLog.Log(L"%s not found\n", text.c_str());
            entry->status = DeviceStatus_NotFound;
            entry->serialNumber = L"Unknown" + std::to_wstring(notFound++);
            ZR_LOG(ZRLogging::LOG_ERROR, L"FindNetworkDevice failed with error code = %d", hr);
        } else {
            bool kept = false;
            // The device is matched against the sorted, unique model list without regard to case,
            // and only the first match is acted on.
            for (const std::wstring& model : m_modelList) {
                if (EqualNoCase(device->GetModelName(), model)) {
                    // A serial number already held means this printer was reached by another
                    // address or name; it is logged and not added again.
                    if (HasSerialNumber(device->GetSerialNumber())) {
                        m_installLog.Log(L"Duplicate %s (%s) found\n", device->GetHostName().c_str(),
                                         device->GetIPAddress().c_str());
                    } else {
                        DeviceEntry* entry = AddNewDeviceToList();
                        std::lock_guard<std::mutex> lock(m_listLock);
                        entry->device = device;
                        entry->serialNumber = device->GetSerialNumber();
                        entry->address = device->GetIPAddress();
                        entry->hostName = device->GetHostName();
                        kept = true;
                        ZR_LOG(ZRLogging::LogInfo(4), L"Added NET device %s", entry->serialNumber.c_str());
                        m_installLog.Log(L"%s found\n", entry->address.c_str());
                    }
                    break;
                }
                // This line is written for each listed model checked before a match, or for every
                // model when none matches.
                m_installLog.Log(L"%s (%s) found but reported as %s\n", device->GetHostName().c_str(),
                                 device->GetIPAddress().c_str(), device->GetModelName().c_str());
            }
            // A device that no entry holds goes back to the device manager
            // now; the entries' devices are closed by Deinit.
            if (!kept) m_deviceManager->CloseDevice(device);
        }
        // A false result from Step is only logged; the loop goes on to the next text.
        if (!progress.Step(0)) ZR_LOG(ZRLogging::LOG_WARNING, L"CProgressAggregator::Step () return false!");
    }
}

}  // namespace ZRTessfold
