/*
 * Gives version strings only for the running program's own files. The constructor fills a map with
 * lowercase keys when the path is the executable or the module holding this code, and each getter
 * looks up a fixed key through GetStringValue. For any other path the map stays empty and every
 * getter returns nullptr.
 */
#include "platform/utils/FileVersion.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cwctype>

#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"

#ifndef ZR_PROJECT_VERSION
#error "ZR_PROJECT_VERSION comes from the build (platform/CMakeLists.txt)"
#endif

namespace ZRUtils {

namespace {

std::wstring Lower(const wchar_t* text)
{
    std::wstring result(text);
    for (wchar_t& c : result) c = static_cast<wchar_t>(std::towlower(c));
    return result;
}

// Matching device and inode identifies the file itself, so another name, a hard link or a symbolic
// link to it still matches.
bool SameFile(const struct stat& a, const char* path)
{
    struct stat b;
    return path != nullptr && ::stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The module (executable or shared library) this code is linked into.
const char* OwnModulePath()
{
    Dl_info info{};
    // dladdr on the address of a static in this module names the object file that holds it; the
    // result is null when dladdr fails.
    static const int anchor = 0;
    return ::dladdr(&anchor, &info) != 0 ? info.dli_fname : nullptr;
}

}  // namespace

CFileVersionInfo::CFileVersionInfo(const std::wstring& path)
{
    struct stat file;
    const std::string native = WideToUtf8(path);
    if (path.empty() || ::stat(native.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return;
    if (!SameFile(file, "/proc/self/exe") && !SameFile(file, OwnModulePath())) return;
    const std::wstring version = Utf8ToWide(ZR_PROJECT_VERSION);
    m_strings[L"companyname"] = L"QM";
    m_strings[L"productname"] = L"Tessfold";
    m_strings[L"filedescription"] = CPathUtils::GetFileNamePart(path);
    m_strings[L"fileversion"] = version;
    m_strings[L"productversion"] = version;
}

const wchar_t* CFileVersionInfo::GetStringValue(const wchar_t* name)
{
    if (name == nullptr || m_strings.empty()) return nullptr;
    // Keys are stored in lowercase, so lowering the name makes the lookup case-insensitive. The
    // returned pointer points into the map's own string.
    const auto it = m_strings.find(Lower(name));
    return it == m_strings.end() ? nullptr : it->second.c_str();
}

const wchar_t* CFileVersionInfo::GetCompanyName()
{
    return GetStringValue(L"CompanyName");
}
const wchar_t* CFileVersionInfo::GetFileDescription()
{
    return GetStringValue(L"FileDescription");
}
const wchar_t* CFileVersionInfo::GetFileVersion()
{
    return GetStringValue(L"FileVersion");
}
const wchar_t* CFileVersionInfo::GetProductName()
{
    return GetStringValue(L"ProductName");
}
const wchar_t* CFileVersionInfo::GetProductVersion()
{
    return GetStringValue(L"ProductVersion");
}

}  // namespace ZRUtils
