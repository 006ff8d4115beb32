// Printer-supplied texts (model name, serial number, resource path) through
// every rule that turns them into names of files and folders: the per-printer
// cache folder levels, the cache's resource paths, the network-device record
// file and the safe names of queues and ports. Fields are separated by NUL
// bytes. Each name must stay one plain component inside its folder, pass the
// check its user applies, and (where the rule promises it) keep distinct
// texts apart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CacheFolder.h"
#include "install/SafeNames.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"
#include "utils/NetworkRecordFolder.h"

namespace {

const wchar_t* const kFolder = L"/var/lib/zr-fuzz/NetworkDevices";

void Check(bool condition)
{
    if (!condition) std::abort();
}

bool IsComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The bytes a "%XX"-escaped name stands for; false for a malformed escape or
// a character outside letters, digits, "-", "_", "." and "%".
bool Unescape(const std::string& name, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '%') {
            if (i + 2 >= name.size()) return false;
            const std::string hex = name.substr(i + 1, 2);
            if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
            bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
            i += 2;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == '.') {
            bytes += c;
        } else {
            return false;
        }
    }
    return true;
}

void CheckCacheLevel(const std::wstring& text)
{
    using namespace ZRDeviceModel;
    const std::string level = CacheFolder::EncodeComponent(text);
    Check(IsComponent(level));
    std::string bytes;
    Check(Unescape(level, bytes));
    // Distinct model names and serials keep distinct folders (an empty text
    // is refused before it is named).
    if (!text.empty()) Check(bytes == ZRUtils::WideToUtf8(text));
}

void CheckResourcePath(const std::wstring& uri)
{
    std::vector<std::string> parts;
    if (!ZRDeviceModel::CacheFolder::SplitUri(uri, parts)) return;
    Check(!parts.empty());
    for (const std::string& part : parts) Check(IsComponent(part));
}

void CheckRecordPath(const std::wstring& key)
{
    // An empty key names the folder's own ".ini" by design; callers refuse it.
    if (key.empty()) return;
    const std::wstring path = ZRDeviceManager::MakeNetworkRecordPath(key);
    const std::wstring folder = std::wstring(kFolder) + L"/";
    Check(path.compare(0, folder.size(), folder) == 0);
    const std::string name = ZRUtils::WideToUtf8(path.substr(folder.size()));
    Check(IsComponent(name) && name.front() != '.');
    Check(name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0);
    std::string bytes;
    Check(Unescape(name.substr(0, name.size() - 4), bytes));
    Check(bytes == ZRUtils::WideToUtf8(key));
}

void CheckSafeName(const std::wstring& text)
{
    for (const size_t limit : {size_t{8}, size_t{64}}) {
        const std::wstring name = ZRDeviceManager::SafeName(text, limit);
        Check(name.size() <= limit);
        for (size_t i = 0; i < name.size(); ++i) Check(ZRDeviceManager::IsSafeNameChar(name[i], i == 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool folderSet = [] {
        ZRDeviceManager::SetNetworkDevicesFolder(kFolder);
        return true;
    }();
    (void)folderSet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::wstring> fields;
    for (size_t start = 0;;) {
        const size_t end = bytes.find('\0', start);
        fields.push_back(ZRUtils::Utf8ToWide(bytes.substr(start, end == std::string::npos ? end : end - start)));
        if (end == std::string::npos || fields.size() == 3) break;
        start = end + 1;
    }
    fields.resize(3);
    const std::wstring& model = fields[0];
    const std::wstring& serial = fields[1];
    CheckCacheLevel(model);
    CheckCacheLevel(serial);
    CheckResourcePath(fields[2]);
    CheckRecordPath(serial);
    CheckSafeName(model);
    CheckSafeName(serial);
    return 0;
}
