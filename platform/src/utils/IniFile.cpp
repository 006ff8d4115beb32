// CIniFile over the profile functions (see IniFile.h).
#include "platform/utils/IniFile.h"

#include <climits>
#include <cwchar>
#include <vector>

#include "platform/utils/ConfigFileSafety.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"
#include "utils/ProfileFile.h"

namespace ZRUtils {
namespace {

// Starting buffer size in characters; each GetString loop grows the buffer by this much.
constexpr DWORD kReadChunk = 512;

// atol of the text's start: blanks, a sign, decimal digits; clamped to 32 bits.
std::int32_t LeadingNumber(const std::wstring& text)
{
    // wcstoll parses only the leading part: "12abc" gives 12, "abc" gives 0, and "5000000000" is
    // clamped to INT32_MAX.
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Compares n characters pairwise with eq. At the first pair that differs it returns -1 or 1
// according to lt, and it returns 0 when all pairs are equal.
int NoCaseCharTraits::compare(const wchar_t* a, const wchar_t* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (!eq(a[i], b[i])) return lt(a[i], b[i]) ? -1 : 1;
    }
    return 0;
}

const wchar_t* NoCaseCharTraits::find(const wchar_t* s, size_t n, wchar_t c)
{
    for (size_t i = 0; i < n; ++i) {
        if (eq(s[i], c)) return s + i;
    }
    return nullptr;
}

bool CIniFile::SetFilePath(const std::wstring& path)
{
    // An empty path is refused and the previous path is kept.
    if (path.empty()) return false;
    m_filePath = path;
    return true;
}

std::wstring CIniFile::GetFilePath() const
{
    return m_filePath;
}

bool CIniFile::GetBool(const std::wstring& section, const std::wstring& key, bool& value) const
{
    std::wstring text;
    if (!GetString(section, key, text)) return false;
    // Any text other than "true", in any case, reads as false but still counts as found. A missing
    // key leaves value unchanged.
    value = EqualsNoCase(text, L"true");
    return true;
}

bool CIniFile::GetYesNo(const std::wstring& section, const std::wstring& key, bool& value) const
{
    std::wstring text;
    if (!GetString(section, key, text)) return false;
    value = EqualsNoCase(text, L"Yes");
    return true;
}

bool CIniFile::GetInt(const std::wstring& section, const std::wstring& key, std::int32_t& value) const
{
    std::wstring text;
    if (!GetString(section, key, text)) return false;
    const std::int32_t number = LeadingNumber(text);
    // Zero from any text but "0" means no number was there, as with "abc", so the call fails and
    // value is left unchanged.
    if (number == 0 && text != L"0") return false;
    value = number;
    return true;
}

bool CIniFile::ReadSafely(const std::wstring& section, const std::wstring& key, std::wstring& value) const
{
    std::shared_ptr<const CProfileIndex> index;
    {
        // The lock guards the cached path, stamp and index together. A changed file path resets
        // the stamp, so the new file is read afresh.
        std::lock_guard<std::mutex> guard(m_safeLock);
        if (m_safePath != m_filePath) {
            m_safePath = m_filePath;
            m_safeStamp = ConfigFileStamp{};
        }
        const ConfigFileStamp known = m_safeStamp;
        std::string text;
        ReadSafeConfigFileIfChanged(m_filePath, m_required, m_safeStamp, text);
        // The index is rebuilt from text when there is none yet, when the stamp seen before the
        // call was not settled, or when the call changed the stamp. Otherwise the cached index is
        // reused.
        if (!m_safeIndex || !known.settled || !(known == m_safeStamp))
            m_safeIndex = std::make_shared<const CProfileIndex>(text);
        // A shared copy lets the lookup run after the lock is released, even if another thread
        // replaces m_safeIndex meanwhile.
        index = m_safeIndex;
    }
    value = index->Value(section, key);
    // An empty value counts as not found.
    return !value.empty();
}

bool CIniFile::GetString(const std::wstring& section, const std::wstring& key, std::wstring& value) const
{
    if (m_requireSafe) return ReadSafely(section, key, value);
    // Grown until the value fits with room to spare: a count of size - 1
    // may mean the value was cut.
    std::vector<wchar_t> buffer(kReadChunk);
    DWORD count = 0;
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        count = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer.data(), size, m_filePath.c_str());
        // For example, a 600-character value returns 511 from a 512 buffer, so the buffer grows to
        // 1024 and the next call returns 600. An empty value and a missing key both give count 0
        // and false.
        if (count < size - 1) break;
        buffer.resize(buffer.size() + kReadChunk);
    }
    value.assign(buffer.data(), count);
    return count != 0;
}

bool CIniFile::GetStringA(const std::string& section, const std::string& key, std::string& value) const
{
    if (m_requireSafe) {
        std::wstring wide;
        // In safe mode the narrow names go through the wide reader, and the value comes back as
        // UTF-8.
        const bool found = ReadSafely(Utf8ToWide(section), Utf8ToWide(key), wide);
        value = WideToUtf8(wide);
        return found;
    }
    // The path goes to the narrow form as UTF-8, the file system's encoding.
    const std::string path = WideToUtf8(m_filePath);
    std::vector<char> buffer(kReadChunk);
    DWORD count = 0;
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        count = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(), size, path.c_str());
        if (count < size - 1) break;
        buffer.resize(buffer.size() + kReadChunk);
    }
    value.assign(buffer.data(), count);
    return count != 0;
}

bool CIniFile::GetStringCopy(const std::wstring& section, const std::wstring& key, NoCaseWString& value) const
{
    std::wstring text;
    const bool found = GetString(section, key, text);
    // value is assigned even when nothing is found; it then becomes empty.
    value.assign(text.begin(), text.end());
    return found;
}

bool CIniFile::WriteString(const std::wstring& section, const std::wstring& key, const wchar_t* text)
{
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), text, m_filePath.c_str()) > 0;
}

bool CIniFile::SetYesNo(const std::wstring& section, const std::wstring& key, int value)
{
    // Only 1 writes Yes; every other number, including 2 and -1, writes No.
    return WriteString(section, key, value == 1 ? L"Yes" : L"No");
}

bool CIniFile::SetBool(const std::wstring& section, const std::wstring& key, bool value)
{
    return WriteString(section, key, value ? L"true" : L"false");
}

bool CIniFile::SetInt(const std::wstring& section, const std::wstring& key, std::int32_t value)
{
    // 32 characters hold any signed 32-bit decimal along with its terminator.
    wchar_t text[32];
    if (std::swprintf(text, 32, L"%d", value) < 0) return false;
    return WriteString(section, key, text);
}

bool CIniFile::SetString(const std::wstring& section, const std::wstring& key, const NoCaseWString& value)
{
    return WriteString(section, key, value.c_str());
}

bool CIniFile::SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    return WriteString(section, key, value.c_str());
}

bool CIniFile::SetStringA(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string path = WideToUtf8(m_filePath);
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()) > 0;
}

bool CIniFile::SetStringText(const std::wstring& section, const std::wstring& key, const wchar_t* text)
{
    return WriteString(section, key, text);
}

bool CIniFile::DeleteKey(const std::wstring& section, const std::wstring& key)
{
    // A null text asks the profile write to delete the key instead of storing a value.
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), nullptr, m_filePath.c_str()) > 0;
}

}  // namespace ZRUtils
