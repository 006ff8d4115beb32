// Configuration files choose folders, addresses and firmware, also for a
// program run as root: only files that no other local user can have written
// are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZRUtils {

// The files read this way hold a few lines, and each key read checks the file
// again: a larger one is refused unread.
inline constexpr std::size_t kConfigFileMaxBytes = 1024 * 1024;

// Reads the file into `text` when it may be read: its folder is not writable
// by others unless the running user owns it, and the file, opened once
// without following a final symbolic link, is (by fstat on that descriptor) a
// regular file owned by the running user or root, not writable by group or
// others and at most kConfigFileMaxBytes long; `text` is read from the same
// descriptor, so a name swapped after the check changes nothing.
// A missing file (or folder) reads as empty: silently with the answer true
// when the file is optional, as a refusal when it is `required`. Every
// refusal (a link, a file that cannot be read, a required file that is
// missing ...) is logged and written to standard error, once per file and
// reason; `text` is then empty and the answer false.
bool ReadSafeConfigFile(const std::wstring& path, std::string& text, bool required = false);

// Which content of a file was read: the same file, size and modification
// time, and a modification well before the read, so that a later change
// cannot keep that time.
struct ConfigFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool settled = false;
    bool operator==(const ConfigFileStamp&) const = default;
};

// As ReadSafeConfigFile (every check made again), but a file whose stamp
// equals a settled `stamp` is not read again: then the answer is true,
// `text` empty and `stamp` as it was, so a settled stamp that comes back
// unchanged tells that the text read with it still holds. Otherwise `stamp`
// becomes the stamp of the new `text` (a blank stamp when nothing was read).
bool ReadSafeConfigFileIfChanged(const std::wstring& path, bool required, ConfigFileStamp& stamp, std::string& text);

}  // namespace ZRUtils
