// The profile functions of Windows over UTF-8 INI files, for CIniFile.
//
// Reading: section and key names match without regard to case; blanks
// around names and values are dropped; a value enclosed in a pair of equal
// quotes (' or ") loses them; lines starting with ';' are comments; the first
// matching section and key win. A missing key gives the default (trailing
// blanks dropped). The result is copied into the buffer of `size`
// characters, cut to size - 1 characters when longer; the count copied
// (without NUL) is answered.
//
// Writing: a value replaces the key's value in place; a missing key is added
// at the end of its section, a missing section at the end of the file (the
// file is created when missing); a null value deletes the key. Other lines,
// comments and line endings stay as they are. The file is replaced
// atomically under a write lock, re-read under the lock, so two processes that
// write at once both keep their change. A section, key or value that holds a
// line break is refused (ERROR_INVALID_PARAMETER): it would add lines that
// were never written as such.
//
// The narrow forms take UTF-8. Failures are left in the thread's last error.
// Only the forms with a section and a key are provided.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/utils/IniFile.h"

namespace ZRUtils {

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// The values of a file's text as GetPrivateProfileStringW finds them, made in
// one pass so that reading many keys does not go through the text again.
class CProfileIndex {
public:
    explicit CProfileIndex(std::string_view text);
    // Empty when the key is missing.
    std::wstring Value(const std::wstring& section, const std::wstring& key) const;

private:
    // By section and key name, without regard to case: the first section of
    // a name and the first key of a name in it.
    std::map<NoCaseWString, std::map<NoCaseWString, std::wstring>> m_sections;
};

}  // namespace ZRUtils
