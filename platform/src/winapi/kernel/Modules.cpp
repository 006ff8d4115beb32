// Module loading over the dynamic linker.
#include <climits>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {
namespace {

// Copies `text` with Windows' truncation rule: when it does not fit, the
// buffer gets size-1 characters and a terminator, the answer is `size` and
// the last error ERROR_INSUFFICIENT_BUFFER.
DWORD CopyTruncated(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() >= size) {
        text.copy(buffer, size - 1);
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

std::string ExecutablePath()
{
    // On the heap: every printer's worker asks, and a page of stack that
    // each of a thousand threads touches once stays resident with it.
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    path.resize(static_cast<size_t>(length));
    return path;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    if (!fileName || fileName[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // GUI toolkits do not unload cleanly, so loaded libraries stay mapped.
    void* module = ::dlopen(ZRUtils::WideToUtf8(fileName).c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return module;
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module || ::dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (!module || !procName) {
        SetLastError(!module ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ::dlerror();
    void* symbol = ::dlsym(module, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    std::string path;
    if (module) {
        link_map* map = nullptr;
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = map->l_name ? map->l_name : "";
    }
    // The main program's link map has an empty name.
    if (path.empty()) path = ExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return CopyTruncated(ZRUtils::Utf8ToWide(path), fileName, size);
}

}  // namespace ZRWinApi
