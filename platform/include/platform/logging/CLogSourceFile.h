// The static per-source-file tag of the trace log. Its name is the key of the
// per-source-file settings (registry subkey under the module's key).
#pragma once

#include <cstddef>

namespace ZRLogging {

class CLogSourceFile {
public:
    static constexpr std::size_t MaxName = 128;

    // `path` is the source file's path (normally __FILE__). The folder part is
    // dropped (text after the last '/' or '\\') and ASCII A-Z lower-cased; the
    // extension stays. Constant-initialised, so it is usable from any static
    // initialiser regardless of order. Names longer than MaxName-1 are cut.
    constexpr explicit CLogSourceFile(const char* path) : m_name{}
    {
        const char* start = path;
        for (const char* p = path; p && *p; ++p) {
            // A separator in the first position does not start a name.
            if ((*p == '/' || *p == '\\') && p != path) start = p + 1;
        }
        std::size_t n = 0;
        for (const char* p = start; p && *p && n + 1 < MaxName; ++p) {
            char c = *p;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            m_name[n++] = static_cast<wchar_t>(static_cast<unsigned char>(c));
        }
        m_name[n] = L'\0';
    }
    CLogSourceFile(const CLogSourceFile&) = delete;
    CLogSourceFile& operator=(const CLogSourceFile&) = delete;
    virtual ~CLogSourceFile() = default;

    const wchar_t* GetFileName() const { return m_name; }

private:
    wchar_t m_name[MaxName];
};

}  // namespace ZRLogging
