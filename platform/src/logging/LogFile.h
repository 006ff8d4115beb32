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
    // file, or the Win32 form of the open failure, with why in `cause` (a
    // link, a FIFO or another user's file in its place is refused).
    DWORD Open(const std::wstring& path, Mode mode, std::string* cause = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    // Size of the file in bytes (the append position).
    DWORD Size() const;
    // Appends the text as UTF-16LE; answers the bytes written.
    DWORD Write(std::wstring_view text);
    // The errno of the last write since the open that failed (ENOSPC for
    // one that moved nothing), or 0.
    int WriteError() const { return m_writeError; }
    void Close();

private:
    int m_fd = -1;
    int m_writeError = 0;
};

// Creates a new empty file "<folder>/<first three characters of prefix><4 hex
// digits>.tmp" and answers its path, or empty on failure.
std::wstring CreateTempLogFile(const std::wstring& folder, const std::wstring& prefix);
// The absolute, symlink-free path of an existing file, or the path unchanged.
std::wstring FullPathOf(const std::wstring& path);
// Size of a file in bytes; false when its attributes cannot be read.
bool FileSizeOf(const std::wstring& path, long long& size);
// The file a configured LogFileName names: an absolute path as it is, any
// other below the common application-data folder (its folders made there);
// empty (no file) when there is no such folder, or for a name that would
// leave it ("..", said in `refusal`).
std::wstring LogFileTarget(const std::wstring& configuredPath, std::string* refusal = nullptr);

}  // namespace ZRLogging
