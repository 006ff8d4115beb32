// Path composition and well-known folders. Paths are wide strings with the
// Linux separator "/"; a backslash in an input is a separator too where a
// path is turned into native form (ToBackslashes). No operation throws.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRUtils {

class CPathUtils {
public:
    static constexpr wchar_t Separator = L'/';

    // Folder without one final "/", "/", name without one leading "/"; when
    // one part is empty, the other. With `trailingSeparator`, a "/" is added
    // when the result does not end with one.
    static std::wstring CombinePath(const std::wstring& folder, const std::wstring& name,
                                    bool trailingSeparator = false);
    // The text after the last "/", else the whole path.
    static std::wstring GetFileNamePart(const std::wstring& path);
    // The path without the extension of its last component ("/a.b/c" stays).
    static std::wstring StripExtension(const std::wstring& path);
    // The parent folder: the text before the last "/"; "/" for "/name"; empty
    // for an empty path or a bare name.
    static std::wstring StripFilename(const std::wstring& path);
    // The path in native form: every "/" and "\" becomes the separator, so a
    // URI path or a relative Windows-style path names the same places.
    static std::wstring ToBackslashes(const std::wstring& path);
    // The folder that holds the module's file (null: the executable),
    // without a final "/"; empty when the module's path cannot be had.
    static std::wstring GetPathOfExecutable(HMODULE module = nullptr);
    // The installation's data folder (CSxSConfig::GetDataFolder), created
    // when missing.
    static std::wstring GetZephrenDataDirectory();
    // The document file cache's folder (CSxSConfig::GetCacheFolder), created
    // when missing; "" (logged, and told once on standard error) when it
    // cannot be had or is not absolute.
    static std::wstring GetZephrenCacheDirectory();
    // Creates every missing folder of the path, parents first. 0 when the
    // folder exists afterwards; 0x8004FFFF for an empty path; E_FAIL when a
    // folder cannot be created. The security attributes are accepted for the
    // callers' sake; folders get the process's default mode (umask).
    static HRESULT CreatePathHierarchy(const std::wstring& path, LPSECURITY_ATTRIBUTES attributes = nullptr);
    static bool DirectoryExists(const std::wstring& path);
};

// CreatePathHierarchy's answer for an empty path (no parent part).
constexpr HRESULT PathError_NoPath = MakeHResult(0x8004FFFFu);

}  // namespace ZRUtils
