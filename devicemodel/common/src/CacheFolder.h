// Cache-folder operations that never leave their folder: every path below a
// trusted start folder is walked one plain component at a time with
// O_NOFOLLOW, so neither "../" nor a symbolic link can redirect a read, a
// write or a delete. The cache keeps its own folder open once made, and the
// file operations start there. The file calls go through the kernel facade.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/winapi/UniqueFd.h"

namespace ZRDeviceModel::CacheFolder {

// One path component from any text: letters, digits, "-", "_" and "." stay,
// every other byte of the UTF-8 form becomes %XX; "." and ".." are encoded.
std::string EncodeComponent(const std::wstring& text);
// The components of a resource URI ("/" or "\" separated, one leading
// separator allowed); false when any is empty, "." or "..".
bool SplitUri(const std::wstring& uri, std::vector<std::string>& parts);

// Creates start/levels... (0700, owner checked at the per-user level) and
// leaves the last level open in `folder`.
HRESULT CreateLevels(const std::wstring& start, const std::vector<std::string>& levels, std::size_t userLevel,
                     ZRWinApi::CUniqueFd& folder);
// Where a failed read or write stopped, for the caller's trace; `error` is
// the last error of that step.
struct Failure {
    enum Step { None, Folders, Open, Transfer } step = None;
    DWORD error = 0;
};

// The file operations take `path` below the open `folder`.
// 0 with the bytes and the modification time; DM_E_NOT_IN_CACHE when
// missing or not a regular file; E_ACCESSDENIED when unreadable.
HRESULT ReadFile(int folder, const std::vector<std::string>& path, std::string& content, std::time_t& modified,
                 Failure& failure);
// Writes through a temporary file and a rename; creates missing folders.
HRESULT WriteFile(int folder, const std::vector<std::string>& path, const std::string& content, Failure& failure);
// Deletes one regular file or link (not followed).
HRESULT DeleteFile(int folder, const std::vector<std::string>& path);
// Deletes everything below `folder`, keeping it.
HRESULT DeleteTree(int folder);

}  // namespace ZRDeviceModel::CacheFolder
