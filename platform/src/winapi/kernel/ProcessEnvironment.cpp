// Command line, environment variables and the temporary folder.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "winapi/kernel/CommandLineQuoting.h"

namespace ZRWinApi {
namespace {

// Answers the length without terminator when it fits, else the size needed
// with the terminator (the Windows convention for these queries).
DWORD CopyOrNeeded(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return static_cast<DWORD>(text.size());
}

std::wstring ReadCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::wstring> arguments;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        arguments.push_back(ZRUtils::Utf8ToWide(bytes.substr(start, end - start)));
        start = end + 1;
    }
    return Kernel::JoinCommandLine(arguments);
}

}  // namespace

LPWSTR GetCommandLineW()
{
    // Built once and never destroyed, like the process's own copy on
    // Windows: the trace log writes it into a file header, also from
    // destructors that run while the process exits.
    static std::wstring* const line = new std::wstring(ReadCommandLine());
    return line->data();
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    if (!name || name[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* value = std::getenv(ZRUtils::WideToUtf8(name).c_str());
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return CopyOrNeeded(ZRUtils::Utf8ToWide(value), buffer, size);
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer)
{
    const char* tmp = std::getenv("TMPDIR");
    std::wstring path = ZRUtils::Utf8ToWide(tmp && tmp[0] == '/' ? tmp : "/tmp");
    if (path.back() != L'/') path += L'/';
    SetLastError(ERROR_SUCCESS);
    return CopyOrNeeded(path, buffer, bufferLength);
}

}  // namespace ZRWinApi
