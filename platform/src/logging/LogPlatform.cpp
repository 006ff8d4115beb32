/*
 * Provides the trace log's operating-system services: last-error value, clocks, tick count,
 * sleeps, ids, executable and library names, command line, file version, application-data folder,
 * environment expansion, local time and the debugger output. Each kernel call goes through
 * ZRWinApi::g_pKernelApi when that facade is installed, and through the direct ZRWinApi function
 * otherwise. The shell folder has no direct fallback. Debugger output goes through one atomic
 * function pointer that starts at standard error.
 */
#include "logging/LogPlatform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/utils/Exceptions.h"
#include "platform/utils/FileVersion.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IShellApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRLogging {

DWORD ReadThreadLastError()
{
    return ZRWinApi::GetLastError();
}
void WriteThreadLastError(DWORD error)
{
    ZRWinApi::SetLastError(error);
}

// Taken from steady_clock, so it never goes back when the wall clock is set; its zero point is
// arbitrary, and only differences mean anything.
long long MonotonicMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

long LiveStructuredExceptionCount()
{
    return ZRUtils::GetLiveExceptionCount();
}

DWORD LogTickCount()
{
    if (ZRWinApi::g_pKernelApi) return ZRWinApi::g_pKernelApi->GetCoarseTickCount();
    return ZRWinApi::GetCoarseTickCount();
}

void LogSleep(DWORD milliseconds)
{
    if (ZRWinApi::g_pKernelApi) return ZRWinApi::g_pKernelApi->Sleep(milliseconds);
    ZRWinApi::Sleep(milliseconds);
}

DWORD LogThreadId()
{
    if (ZRWinApi::g_pKernelApi) return ZRWinApi::g_pKernelApi->GetCurrentThreadId();
    return ZRWinApi::GetCurrentThreadId();
}

DWORD LogProcessId()
{
    if (ZRWinApi::g_pKernelApi) return ZRWinApi::g_pKernelApi->GetCurrentProcessId();
    return ZRWinApi::GetCurrentProcessId();
}

namespace {
// Cuts at the last '/' and, when asked, at the last '.' of the name: "/opt/x/app.bin" gives "app".
// A leading dot, as in ".rc", is kept whole, so a hidden file's name never becomes empty.
std::wstring BaseName(const std::wstring& path, bool dropExtension)
{
    auto slash = path.find_last_of(L'/');
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    if (dropExtension) {
        auto dot = name.find_last_of(L'.');
        if (dot != std::wstring::npos && dot != 0) name.erase(dot);
    }
    return name;
}
}  // namespace

std::wstring ExecutableFullPath()
{
    wchar_t buffer[4096];
    DWORD n = ZRWinApi::g_pKernelApi ? ZRWinApi::g_pKernelApi->GetModuleFileNameW(nullptr, buffer, 4096)
                                     : ZRWinApi::GetModuleFileNameW(nullptr, buffer, 4096);
    // A zero count is a failure, and a count reaching the buffer size may be truncated; both
    // answer empty rather than a cut path.
    if (n == 0 || n >= 4096) return std::wstring();
    return std::wstring(buffer, n);
}

std::wstring HoldingFileBaseName()
{
    // The object that holds this function: the executable or a shared library.
    Dl_info info{};
    // A name without '/' is not a usable path, so the executable's name is used instead; the same
    // happens when dladdr fails.
    if (dladdr(reinterpret_cast<void*>(&HoldingFileBaseName), &info) && info.dli_fname && *info.dli_fname) {
        std::wstring path = ZRUtils::Utf8ToWide(info.dli_fname);
        if (path.find(L'/') != std::wstring::npos) return BaseName(path, true);
    }
    return BaseName(ExecutableFullPath(), true);
}

std::wstring ProgramFileName()
{
    return BaseName(ExecutableFullPath(), false);
}

std::wstring ProcessCommandLine()
{
    LPWSTR line = ZRWinApi::g_pKernelApi ? ZRWinApi::g_pKernelApi->GetCommandLineW() : ZRWinApi::GetCommandLineW();
    return line ? std::wstring(line) : std::wstring();
}

std::wstring ExecutableFileVersion()
{
    ZRUtils::CFileVersionInfo info(ExecutableFullPath());
    const wchar_t* version = info.GetFileVersion();
    return version ? std::wstring(version) : std::wstring();
}

std::wstring CommonAppDataFolder()
{
    if (!ZRWinApi::g_pShellApi) return std::wstring();
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(ZRWinApi::g_pShellApi->SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                                       SHGFP_TYPE_CURRENT, buffer)))
        return std::wstring();
    return buffer;
}

namespace {
bool ReadEnvironment(const std::wstring& name, std::wstring& value)
{
    wchar_t buffer[1024];
    DWORD n = ZRWinApi::g_pKernelApi ? ZRWinApi::g_pKernelApi->GetEnvironmentVariableW(name.c_str(), buffer, 1024)
                                     : ZRWinApi::GetEnvironmentVariableW(name.c_str(), buffer, 1024);
    // A missing variable and one whose value needs 1024 characters or more both count as unknown.
    if (n == 0 || n >= 1024) return false;
    value.assign(buffer, n);
    return true;
}
}  // namespace

// Builds the result in a copy, so a refusal leaves text untouched. A '%' with no later '%', or one
// directly followed by another '%', is copied as a plain character.
bool ExpandEnvironment(std::wstring& text, std::size_t limit)
{
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L'%') {
            auto end = text.find(L'%', i + 1);
            if (end != std::wstring::npos && end > i + 1) {
                std::wstring name = text.substr(i + 1, end - i - 1);
                std::wstring value;
                if (ReadEnvironment(name, value)) {
                    out += value;
                    i = end + 1;
                    continue;
                }
                // An unknown name stays as written, and so does its closing '%'.
                out += text.substr(i, end - i);
                // The loop resumes on the closing '%', which may then open the next reference:
                // with A unknown and B set, "%A%B%" keeps "%A" and expands B.
                i = end;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    // The limit counts the whole result; a result of exactly limit characters is refused too.
    if (out.size() >= limit) return false;
    text = std::move(out);
    return true;
}

bool LocalNow(std::tm& out)
{
    SYSTEMTIME now{};
    if (ZRWinApi::g_pKernelApi)
        ZRWinApi::g_pKernelApi->GetLocalTime(&now);
    else
        ZRWinApi::GetLocalTime(&now);
    // A zero or out-of-range month, or a year before 1900, would give a negative or invalid tm
    // field, so the conversion answers false instead.
    if (now.wYear < 1900 || now.wMonth < 1 || now.wMonth > 12) return false;
    out = std::tm{};
    out.tm_year = now.wYear - 1900;
    out.tm_mon = now.wMonth - 1;
    out.tm_mday = now.wDay;
    out.tm_wday = now.wDayOfWeek;
    out.tm_hour = now.wHour;
    out.tm_min = now.wMinute;
    out.tm_sec = now.wSecond;
    return true;
}

namespace {
void StandardErrorSink(const std::wstring& text)
{
    std::string bytes = ZRUtils::WideToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}
// Atomic, so a test can swap the sink while other threads write; a null sink silences the output.
std::atomic<DebugOutputSink> g_debugSink{&StandardErrorSink};
}  // namespace

void DebugOutput(const std::wstring& text)
{
    if (DebugOutputSink sink = g_debugSink.load()) sink(text);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    // Answers the previous sink so a caller can put it back.
    return g_debugSink.exchange(sink);
}

}  // namespace ZRLogging
