/*
 * Holds process-wide settings for network device records: the records folder and an optional
 * replacement for the model name reader. Both sit in file-scope statics guarded by s_lock.
 * GetNetworkDevicesFolder computes the folder lazily, and MakeNetworkRecordPath turns a key into a
 * file name inside it. The Set functions let callers replace the folder and the model reader at
 * any time.
 */
#include "utils/NetworkRecordFolder.h"

#include <mutex>
#include <string>

#include "install/SafeNames.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/utils/SxSConfig.h"
#include "utils/ConfigIni.h"

namespace ZRDeviceManager {

using ZRUtils::CPathUtils;

namespace {

// Guards s_folder and s_modelReader.
std::mutex s_lock;
std::wstring s_folder;
std::wstring (*s_modelReader)() = nullptr;

}  // namespace

std::wstring GetNetworkDevicesFolder()
{
    std::lock_guard<std::mutex> lock(s_lock);
    // When there is no data folder, s_folder stays empty and the lookup is tried again on the next
    // call.
    if (s_folder.empty()) {
        const std::wstring data = CPathUtils::GetZephrenDataDirectory();
        if (!data.empty()) s_folder = CPathUtils::CombinePath(data, L"NetworkDevices");
    }
    // A relative folder would be wherever the program was started, where
    // anyone may have put a file: no records then, as without a data folder.
    // The data folder's maker has said why there is none.
    if (s_folder.empty() || s_folder.front() != CPathUtils::Separator) return std::wstring();
    return s_folder;
}

std::wstring MakeNetworkRecordPath(const std::wstring& key)
{
    static const wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring name;
    for (size_t i = 0; i < key.size(); ++i) {
        const wchar_t c = key[i];
        // Every other character is written as one "%XX" per UTF-8 byte. For example, "a/b" becomes
        // "a%2Fb", so no key can reach a separator or leave the folder.
        if (IsSafeNameChar(c, i == 0)) {
            name += c;
            continue;
        }
        for (unsigned char byte : ZRUtils::WideToUtf8(std::wstring_view(&c, 1))) {
            name += L'%';
            name += hex[byte >> 4];
            name += hex[byte & 0xF];
        }
    }
    // The name is built before the folder is looked up, but with no folder it is discarded and ""
    // is returned.
    const std::wstring folder = GetNetworkDevicesFolder();
    if (folder.empty()) return std::wstring();
    return CPathUtils::CombinePath(folder, name) + L".ini";
}

std::wstring GetConfiguredModelName()
{
    // The reader is copied under the lock and then called outside it, so a slow reader does not
    // hold up the folder functions.
    std::wstring (*reader)() = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        reader = s_modelReader;
    }
    return reader ? reader() : ZRUtils::CSxSConfig::GetModelName();
}

std::wstring GetTcpIpPortMonitorName()
{
    const std::wstring configured = ReadConfigIniValue(L"DeviceInfo", L"TCPIPPortMonitor");
    // When config.ini has no TCPIPPortMonitor value, this fixed name is used.
    return configured.empty() ? L"QM Standard TCP/IP Port" : configured;
}

void SetNetworkDevicesFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> lock(s_lock);
    s_folder = folder;
}

void SetConfiguredModelNameReader(std::wstring (*reader)())
{
    std::lock_guard<std::mutex> lock(s_lock);
    s_modelReader = reader;
}

}  // namespace ZRDeviceManager
