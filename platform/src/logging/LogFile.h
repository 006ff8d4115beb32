// The trace log's file: opened for one line and closed again, without
// sharing. The kernel layer's files do not enforce sharing modes, so the log
// takes an exclusive flock on the open file: a second writer (this process or
// another) sees ERROR_SHARING_VIOLATION, as a writer on Windows would.
#pragma once

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace ZRLogging {

class CLogFile {
public:
    enum class Mode { OpenAlways, CreateAlways };

    CLogFile() = default;
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;
    ~CLogFile() { Close(); }

    // ERROR_SUCCESS, ERROR_SHARING_VIOLATION when another writer holds the
    // file, or the Win32 form of the open failure.
    DWORD Open(const std::wstring& path, Mode mode);
    bool IsOpen() const { return m_fd >= 0; }
    // Size of the file in bytes (the append position).
    DWORD Size() const;
    // Appends the text as UTF-16LE; answers the bytes written.
    DWORD Write(std::wstring_view text);
    void Close();

private:
    int m_fd = -1;
};

// Creates a new empty file "<folder>/<first three characters of prefix><4 hex
// digits>.tmp" and answers its path, or empty on failure.
std::wstring CreateTempLogFile(const std::wstring& folder, const std::wstring& prefix);
// The absolute, symlink-free path of an existing file, or the path unchanged.
std::wstring FullPathOf(const std::wstring& path);
// Size of a file in bytes; false when its attributes cannot be read.
bool FileSizeOf(const std::wstring& path, long long& size);
// The file a configured LogFileName names: an absolute path as it is, any
// other below the common application-data folder; empty (no file) when
// there is no such folder.
std::wstring LogFileTarget(const std::wstring& configuredPath);

}  // namespace ZRLogging
