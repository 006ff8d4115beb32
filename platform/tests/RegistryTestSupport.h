// Test support of the registry store and the INI files: a fresh folder per
// test, removed afterwards, and whole-file helpers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ZRTestSupport {

// Owns a new uniquely named folder under the system temp folder and removes it with all its
// contents on destruction.
class CTempFolder {
public:
    CTempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer then holds the created
        // folder's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessfold-test-XXXXXX").string();
        // If creation fails, m_path stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    // Copying is deleted so that exactly one object removes the folder.
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    ~CTempFolder()
    {
        // The error_code overload keeps the destructor from throwing.
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // Reads the whole file; a file that cannot be opened gives an empty string.
    text << in.rdbuf();
    return text.str();
}

inline void WriteFileText(const std::string& path, const std::string& text)
{
    // Binary mode avoids newline translation and trunc drops the old content. The temporary stream
    // is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace ZRTestSupport
