/*
 * Builds the path of a network device's .ini record from a key, under a data folder that is
 * computed once and cached. It also holds overrides for that folder and for the model-name source,
 * and one mutex guards the cached folder and the reader pointer.
 */
#include "network/NetworkRecordFolder.h"

#include <mutex>
#include <string>

#include "platform/utils/PathUtils.h"
#include "platform/utils/SxSConfig.h"
#include "utils/ConfigIni.h"

namespace ZRDeviceManager {

using ZRUtils::CPathUtils;

namespace {

std::mutex s_lock;
std::wstring s_folder;
std::wstring (*s_modelReader)() = nullptr;

// Letters, digits, '-' and '_' pass anywhere, while '.' passes except as the first character, so a
// leading dot is escaped as %2E.
bool IsSafeNameChar(wchar_t c, bool first)
{
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return true;
    if (c == L'-' || c == L'_') return true;
    return c == L'.' && !first;
}

// The UTF-8 bytes of one character (an invalid code point as U+FFFD).
std::string Utf8Of(wchar_t c)
{
    auto code = static_cast<unsigned long>(c);
    // Values beyond U+10FFFF and surrogate units become U+FFFD, so each one is written as the
    // bytes EF BF BD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace

std::wstring GetNetworkDevicesFolder()
{
    std::lock_guard<std::mutex> lock(s_lock);
    // An empty data directory is not cached, so the next call tries again; SetNetworkDevicesFolder
    // with an empty string likewise forces a recompute.
    if (s_folder.empty()) {
        const std::wstring data = CPathUtils::GetZephrenDataDirectory();
        if (!data.empty()) s_folder = CPathUtils::CombinePath(data, L"NetworkDevices");
    }
    return s_folder;
}

std::wstring MakeNetworkRecordPath(const std::wstring& key)
{
    static const wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring name;
    for (size_t i = 0; i < key.size(); ++i) {
        const wchar_t c = key[i];
        if (IsSafeNameChar(c, i == 0)) {
            name += c;
            continue;
        }
        // Every other character is escaped byte by byte in UTF-8 with uppercase hex: a space
        // becomes %20 and é becomes %C3%A9, so "a b" gives a%20b.ini.
        for (unsigned char byte : Utf8Of(c)) {
            name += L'%';
            name += hex[byte >> 4];
            name += hex[byte & 0xF];
        }
    }
    return CPathUtils::CombinePath(GetNetworkDevicesFolder(), name) + L".ini";
}

std::wstring GetConfiguredModelName()
{
    std::wstring (*reader)() = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        reader = s_modelReader;
    }
    // The reader is called after the lock is released, so it may itself use functions that take
    // s_lock without deadlocking on the non-recursive mutex.
    return reader ? reader() : ZRUtils::CSxSConfig::GetModelName();
}

std::wstring GetTcpIpPortMonitorName()
{
    const std::wstring configured = ReadConfigIniValue(L"DeviceInfo", L"TCPIPPortMonitor");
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
