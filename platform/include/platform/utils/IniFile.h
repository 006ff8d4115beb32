// One INI file read and written through the profile functions.
//
// Getters answer whether the key was found: a key with an empty value counts
// as not found. Setters answer whether the write succeeded; a write creates
// the file, the section and the key as needed. Section and key names match
// without regard to case. Not synchronised: one thread uses an object at a
// time (the file itself may be shared between processes).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/utils/ConfigFileSafety.h"

namespace ZRUtils {

// Character traits that compare ASCII letters without regard to case.
struct NoCaseCharTraits : std::char_traits<wchar_t> {
    static bool eq(wchar_t a, wchar_t b) { return Fold(a) == Fold(b); }
    static bool lt(wchar_t a, wchar_t b) { return Fold(a) < Fold(b); }
    static int compare(const wchar_t* a, const wchar_t* b, size_t n);
    static const wchar_t* find(const wchar_t* s, size_t n, wchar_t c);
    static wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 0x20) : c; }
};
// A wide string that compares without regard to case.
using NoCaseWString = std::basic_string<wchar_t, NoCaseCharTraits>;

class CProfileIndex;

class IIniFile {
public:
    virtual ~IIniFile() = default;

    // False for an empty path, which leaves the old path.
    virtual bool SetFilePath(const std::wstring& path) = 0;
    virtual std::wstring GetFilePath() const = 0;
    // value = the text equals "true" without regard to case.
    virtual bool GetBool(const std::wstring& section, const std::wstring& key, bool& value) const = 0;
    // value = the decimal number the text starts with; not found when that is
    // 0 and the text is not exactly "0".
    virtual bool GetInt(const std::wstring& section, const std::wstring& key, std::int32_t& value) const = 0;
    // UTF-8 section, key and value.
    virtual bool GetStringA(const std::string& section, const std::string& key, std::string& value) const = 0;
    virtual bool GetStringCopy(const std::wstring& section, const std::wstring& key, NoCaseWString& value) const = 0;
    virtual bool GetString(const std::wstring& section, const std::wstring& key, std::wstring& value) const = 0;
    // "Yes" when the value is 1, else "No".
    virtual bool SetYesNo(const std::wstring& section, const std::wstring& key, int value) = 0;
    // "true" or "false".
    virtual bool SetBool(const std::wstring& section, const std::wstring& key, bool value) = 0;
    virtual bool SetInt(const std::wstring& section, const std::wstring& key, std::int32_t value) = 0;
    virtual bool SetString(const std::wstring& section, const std::wstring& key, const NoCaseWString& value) = 0;
    virtual bool SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value) = 0;
    virtual bool SetStringA(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual bool SetStringText(const std::wstring& section, const std::wstring& key, const wchar_t* text) = 0;
    virtual bool DeleteKey(const std::wstring& section, const std::wstring& key) = 0;
};

class CIniFile : public IIniFile {
public:
    CIniFile() = default;
    ~CIniFile() override = default;

    bool SetFilePath(const std::wstring& path) override;
    std::wstring GetFilePath() const override;
    bool GetBool(const std::wstring& section, const std::wstring& key, bool& value) const override;
    bool GetInt(const std::wstring& section, const std::wstring& key, std::int32_t& value) const override;
    bool GetStringA(const std::string& section, const std::string& key, std::string& value) const override;
    bool GetStringCopy(const std::wstring& section, const std::wstring& key, NoCaseWString& value) const override;
    bool GetString(const std::wstring& section, const std::wstring& key, std::wstring& value) const override;
    bool SetYesNo(const std::wstring& section, const std::wstring& key, int value) override;
    bool SetBool(const std::wstring& section, const std::wstring& key, bool value) override;
    bool SetInt(const std::wstring& section, const std::wstring& key, std::int32_t value) override;
    bool SetString(const std::wstring& section, const std::wstring& key, const NoCaseWString& value) override;
    bool SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override;
    bool SetStringA(const std::string& section, const std::string& key, const std::string& value) override;
    bool SetStringText(const std::wstring& section, const std::wstring& key, const wchar_t* text) override;
    bool DeleteKey(const std::wstring& section, const std::wstring& key) override;

    // Writes `text` under the key (WritePrivateProfileStringW).
    virtual bool WriteString(const std::wstring& section, const std::wstring& key, const wchar_t* text);
    // value = the text equals "Yes" without regard to case.
    virtual bool GetYesNo(const std::wstring& section, const std::wstring& key, bool& value) const;
    // A configuration file: each read goes through ReadSafeConfigFileIfChanged
    // (ConfigFileSafety.h), which tells why a file it refuses reads as empty,
    // a missing one too when the file is `required`. A file that did not
    // change is not read again.
    void RequireSafeFile(bool required = false)
    {
        m_requireSafe = true;
        m_required = required;
    }

private:
    bool ReadSafely(const std::wstring& section, const std::wstring& key, std::wstring& value) const;

    std::wstring m_filePath;
    bool m_requireSafe = false;
    bool m_required = false;
    // The safe file's keys as last read. Locked: a shared configuration file
    // is read by several threads.
    mutable std::mutex m_safeLock;
    mutable std::wstring m_safePath;
    mutable ConfigFileStamp m_safeStamp;
    mutable std::shared_ptr<const CProfileIndex> m_safeIndex;
};

}  // namespace ZRUtils
