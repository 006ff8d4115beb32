// Small text files shared between processes (the registry hives, INI files):
// readers take no lock because a writer never changes a file in place; it
// writes a temporary file beside it and renames it over the old one. Writers
// serialise on an exclusive flock of the file itself and re-read it under
// that lock before applying their change, so two processes that write at
// once both keep their change.
//
// Results are Win32 error codes (errno translated by Win32ErrorFromErrno).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"
#include "platform/winapi/UniqueFd.h"

namespace ZRWinApi::Files {

using ZRWinApi::CUniqueFd;

// What tells one version of a file from another. Writers always create a new
// file, so a reader that keeps the descriptor of the version it read (its
// inode cannot be reused meanwhile) recognises a replacement by the inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file / of the file a path names; false when it
// cannot be had.
bool IdentityOf(int fd, FileIdentity& identity);
bool IdentityOfPath(const std::string& path, FileIdentity& identity);
// Reads the whole file from offset 0; a file that holds more than `limit`
// bytes is read no further and gives ERROR_INSUFFICIENT_BUFFER.
DWORD ReadWholeFile(int fd, std::string& content, size_t limit = SIZE_MAX);
// Creates the folder and its missing parents with the given mode.
DWORD CreateFolders(const std::string& folder, mode_t mode);

// Holds the write lock of one file for its lifetime.
class CFileWriteLock {
public:
    // Opens `path` (created empty with `createMode` when missing) and waits
    // for its exclusive lock. Check Error() before anything else.
    CFileWriteLock(std::string path, mode_t createMode);

    DWORD Error() const { return m_error; }
    // The current content of the locked file.
    DWORD Read(std::string& content) const;
    // Replaces the file with `content`, keeping its permissions; on success
    // `newFile` (may be null) gets a read descriptor of the new version.
    DWORD Replace(const std::string& content, CUniqueFd* newFile);

private:
    std::string m_path;
    CUniqueFd m_fd;
    DWORD m_error = ERROR_SUCCESS;
};

}  // namespace ZRWinApi::Files
