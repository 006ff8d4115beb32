// The profile functions over INI files (see ProfileFile.h).
#include "utils/ProfileFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/registry/LockedFile.h"

namespace ZRUtils {
namespace {

using ZRWinApi::Files::CFileWriteLock;
using ZRWinApi::Files::CUniqueFd;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Both ends are cut on a view, so only one string is built; an all-blank input gives an empty
// string.
std::wstring Trim(std::wstring_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return std::wstring(s);
}

// One line of an INI file as the profile functions see it.
struct IniLine {
    // Other covers blank lines and ';' comments; every other non-section line is an Entry, even
    // one without '='.
    enum class Kind { Other, Section, Entry } kind = Kind::Other;
    std::wstring name;
    std::wstring value;
};

// The raw UTF-8 line is decoded and trimmed first. A section name is the trimmed text between '['
// and the first ']', and anything after the ']' is ignored, so "[ Main ] x" gives "Main"; without
// a ']' the name runs to the line's end.
IniLine ParseLine(const std::string& raw)
{
    IniLine line;
    const std::wstring text = Trim(Utf8ToWide(raw));
    if (text.empty() || text.front() == L';') return line;
    if (text.front() == L'[') {
        const size_t close = text.find(L']');
        line.kind = IniLine::Kind::Section;
        line.name =
            Trim(std::wstring_view(text).substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
        return line;
    }
    line.kind = IniLine::Kind::Entry;
    const size_t equals = text.find(L'=');
    line.name = Trim(std::wstring_view(text).substr(0, equals));
    // With no '=' the whole line is the name and the value stays empty.
    if (equals != std::wstring::npos) {
        line.value = Trim(std::wstring_view(text).substr(equals + 1));
        // Quotes go only when the same quote opens and closes: "'a'" gives a, "'a" keeps its
        // quote, and "\"\"" gives an empty value.
        if (line.value.size() >= 2 && (line.value.front() == L'"' || line.value.front() == L'\'') &&
            line.value.back() == line.value.front()) {
            line.value = line.value.substr(1, line.value.size() - 2);
        }
    }
    return line;
}

// A leading UTF-8 byte order mark is dropped, lines split at LF and one trailing CR removed. A
// final LF adds no empty line, since the loop stops once pos reaches the size: "a\r\nb\n" gives
// {"a", "b"}, and empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        pos = end + 1;
    }
    return lines;
}

// Where a section and one of its keys are in the lines.
struct Location {
    std::optional<size_t> section;
    std::optional<size_t> key;
    size_t lastContent = 0;  // last non-blank line of the section
};

// Only the first section with a matching name is searched: the scan stops at the next header after
// it. lastContent starts at the header, so a key added to an empty section goes right after it;
// comment lines are non-blank and count as content.
Location Find(const std::vector<std::string>& lines, const std::wstring& section, const std::wstring& key)
{
    Location where;
    for (size_t i = 0; i < lines.size(); ++i) {
        const IniLine line = ParseLine(lines[i]);
        if (line.kind == IniLine::Kind::Section) {
            if (where.section) break;
            if (EqualsNoCase(line.name, section)) where.section = where.lastContent = i;
        } else if (where.section) {
            if (!Trim(Utf8ToWide(lines[i])).empty()) where.lastContent = i;
            if (!where.key && line.kind == IniLine::Kind::Entry && EqualsNoCase(line.name, key)) where.key = i;
        }
    }
    return where;
}

NoCaseWString NoCase(const std::wstring& name)
{
    return NoCaseWString(name.begin(), name.end());
}

// The count returned excludes the NUL: "abcdef" into size 4 gives "abc" and 3. A null buffer or
// zero size copies nothing and gives 0.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    const size_t count = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = L'\0';
    return static_cast<DWORD>(count);
}

// Null has no break, so a null value (a delete) passes.
bool HasLineBreak(LPCWSTR text)
{
    return text && std::wstring_view(text).find_first_of(L"\r\n") != std::wstring_view::npos;
}

DWORD ReadFileText(const std::string& path, std::string& text)
{
    CUniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid()) return ZRWinApi::Win32ErrorFromErrno(errno);
    return ZRWinApi::Files::ReadWholeFile(file.Get(), text);
}

// Empty only when the key is missing; a key with an empty value gives an empty string, not the
// default.
std::optional<std::wstring> ValueOf(std::string_view text, const std::wstring& section, const std::wstring& key)
{
    const std::vector<std::string> lines = SplitLines(text);
    const Location where = Find(lines, section, key);
    if (!where.key) return std::nullopt;
    return ParseLine(lines[*where.key]).value;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName)
{
    // On bad arguments the buffer is left untouched.
    if (!section || !key || !fileName || !buffer) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only trailing spaces are dropped from the default, not tabs.
    std::wstring fallback = defaultValue ? defaultValue : L"";
    while (!fallback.empty() && fallback.back() == L' ') fallback.pop_back();

    std::string text;
    // An unreadable file still fills the buffer with the default; the read error stays as the last
    // error.
    if (const DWORD error = ReadFileText(WideToUtf8(fileName), text); error != ERROR_SUCCESS) {
        ZRWinApi::SetLastError(error);
        return CopyOut(fallback, buffer, size);
    }
    const std::optional<std::wstring> value = ValueOf(text, section, key);
    // The last error tells a found key from a defaulted one.
    ZRWinApi::SetLastError(value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyOut(value ? *value : fallback, buffer, size);
}

CProfileIndex::CProfileIndex(std::string_view text)
{
    // Entries before the first section, or in a later section whose name was already seen, are
    // skipped; try_emplace keeps each name's first key, as Find does.
    std::map<NoCaseWString, std::wstring>* keys = nullptr;  // none before the first section, none in a repeated one
    for (const std::string& raw : SplitLines(text)) {
        IniLine line = ParseLine(raw);
        if (line.kind == IniLine::Kind::Section) {
            const auto [at, added] = m_sections.try_emplace(NoCase(line.name));
            keys = added ? &at->second : nullptr;
        } else if (line.kind == IniLine::Kind::Entry && keys) {
            keys->try_emplace(NoCase(line.name), std::move(line.value));
        }
    }
}

// A missing section and a missing key both give an empty string, the same as a key whose value is
// empty.
std::wstring CProfileIndex::Value(const std::wstring& section, const std::wstring& key) const
{
    const auto keys = m_sections.find(NoCase(section));
    if (keys == m_sections.end()) return std::wstring();
    const auto value = keys->second.find(NoCase(key));
    return value == keys->second.end() ? std::wstring() : value->second;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName)
{
    if (!section || !key || !fileName || !buffer) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Read whole, then cut the UTF-8 bytes like the wide form cuts characters.
    std::wstring wide(1024, L'\0');
    for (;;) {
        const DWORD count =
            GetPrivateProfileStringW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(),
                                     defaultValue ? Utf8ToWide(defaultValue).c_str() : L"", wide.data(),
                                     static_cast<DWORD>(wide.size()), Utf8ToWide(fileName).c_str());
        // A result that fills the buffer up to its last slot may have been cut, so the buffer
        // doubles and the read runs again. A 1023-character value in 1024 gives 1023, and 1024 is
        // not below 1024, so it is read again into 2048.
        if (count + 1 < wide.size()) {
            wide.resize(count);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    const std::string narrow = WideToUtf8(wide);
    // The whole value is read even when size is 0; the cut at 464 counts bytes, not characters.
    if (size == 0) return 0;
    const size_t count = std::min<size_t>(narrow.size(), size - 1);
    std::copy_n(narrow.begin(), count, buffer);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    if (!section || !key || !fileName || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Checked without the lock so that deleting from a missing file does not create it; the check
    // is made again under the lock at 495, as the file may change in between.
    if (!value) {  // nothing to delete: leave a missing file missing
        std::string current;
        ReadFileText(WideToUtf8(fileName), current);
        if (!Find(SplitLines(current), section, key).key) {
            ZRWinApi::SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    CFileWriteLock lock(WideToUtf8(fileName), 0666);
    std::string text;
    if (DWORD error = lock.Read(text); error != ERROR_SUCCESS) {
        ZRWinApi::SetLastError(error);
        return FALSE;
    }
    // The file keeps one line ending: CRLF if any line has one, else LF. Every line is written
    // back with it, so mixed endings become uniform.
    const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines = SplitLines(text);
    const Location where = Find(lines, section, key);
    // The key is trimmed but the value is written as given.
    const std::string entry = WideToUtf8(Trim(key)) + "=" + (value ? WideToUtf8(value) : std::string());

    if (!value) {
        if (!where.key) {
            ZRWinApi::SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*where.key));
    } else if (where.key) {
        // The key keeps the spelling it was first written with.
        const std::string& old = lines[*where.key];
        const size_t equals = old.find('=');
        const std::wstring name = Trim(Utf8ToWide(equals == std::string::npos ? old : old.substr(0, equals)));
        lines[*where.key] = WideToUtf8(name) + "=" + WideToUtf8(value);
    } else if (where.section) {
        // Inserting after the last non-blank line keeps blank lines between sections: with a
        // header at 0, entries at 1 and 2, a blank line at 3 and the next header at 4, the entry
        // goes in at 3.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(where.lastContent + 1), entry);
    } else {
        // A new section is set off by a blank line unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back("[" + WideToUtf8(Trim(section)) + "]");
        lines.push_back(entry);
    }
    std::string out;
    // Each line, the last included, is followed by the newline, so the file always ends with one.
    for (const auto& line : lines) out += line + newline;
    if (DWORD error = lock.Replace(out, nullptr); error != ERROR_SUCCESS) {
        ZRWinApi::SetLastError(error);
        return FALSE;
    }
    ZRWinApi::SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (!section || !key || !fileName) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The converted value is held in a named string so its pointer stays valid, and a null value
    // is passed on as null so the wide form deletes the key.
    const std::wstring wideValue = value ? Utf8ToWide(value) : std::wstring();
    return WritePrivateProfileStringW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(),
                                      value ? wideValue.c_str() : nullptr, Utf8ToWide(fileName).c_str());
}

}  // namespace ZRUtils
