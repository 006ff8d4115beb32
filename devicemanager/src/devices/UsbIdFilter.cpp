#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>

#include "devices/CUSBDevice.h"
#include "platform/utils/StringUtils.h"
#include "pnp/DeviceTree.h"

namespace ZRDeviceManager {
namespace {

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// [DeviceInfo] USBID of "config.ini" in the product folder (the parent of the
// executable's folder).
std::wstring ReadConfigIniUsbId()
{
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    for (int i = 0; i < 2; ++i) path = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    std::ifstream file(path + "/config.ini");
    std::string line, section;
    while (std::getline(file, line)) {
        line = Trim(line);
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (EqualsNoCase(ZRUtils::Utf8ToWide(section), L"DeviceInfo") &&
            EqualsNoCase(ZRUtils::Utf8ToWide(Trim(line.substr(0, eq))), L"USBID"))
            return ZRUtils::Utf8ToWide(Trim(line.substr(eq + 1)));
    }
    return {};
}

std::mutex g_filterLock;
std::wstring g_filter;
std::wstring (*g_reader)() = &ReadConfigIniUsbId;

}  // namespace

std::wstring GetUsbIdFilter()
{
    // Query threads open devices at the same time: the first storing of the
    // kept value is guarded.
    std::lock_guard<std::mutex> lock(g_filterLock);
    if (g_filter.empty()) g_filter = g_reader();
    return g_filter;
}

void SetUsbIdFilterReader(std::wstring (*reader)())
{
    std::lock_guard<std::mutex> lock(g_filterLock);
    g_reader = reader ? reader : &ReadConfigIniUsbId;
    g_filter.clear();
}

}  // namespace ZRDeviceManager
