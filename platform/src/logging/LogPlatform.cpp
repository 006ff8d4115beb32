#include "logging/LogPlatform.h"

#include <chrono>

namespace ZRLogging {

namespace {
thread_local DWORD t_lastErrorStandIn = 0;
}

// Interim until the kernel layer's last error is reachable from here.
DWORD ReadThreadLastError() { return t_lastErrorStandIn; }
void WriteThreadLastError(DWORD error) { t_lastErrorStandIn = error; }

long long MonotonicMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

long LiveStructuredExceptionCount() { return 0; }

}  // namespace ZRLogging

#include <dlfcn.h>
#include <unistd.h>

#include "platform/utils/StringUtils.h"

namespace ZRLogging {

namespace {
std::wstring BaseName(const std::string& path, bool dropExtension)
{
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (dropExtension) {
        auto dot = name.find_last_of('.');
        if (dot != std::string::npos && dot != 0) name.erase(dot);
    }
    return ZRUtils::Utf8ToWide(name);
}

std::string ExecutablePath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}
}  // namespace

std::wstring HoldingFileBaseName()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HoldingFileBaseName), &info) && info.dli_fname && *info.dli_fname) {
        std::string path = info.dli_fname;
        // The main program is reported by the name it was started with.
        if (path.find('/') == std::string::npos) path = ExecutablePath();
        return BaseName(path, true);
    }
    return BaseName(ExecutablePath(), true);
}

std::wstring ProgramFileName() { return BaseName(ExecutablePath(), false); }

}  // namespace ZRLogging
