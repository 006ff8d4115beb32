// Configuration files choose folders, addresses and firmware, also for a
// program run as root: only files that no other local user can have written
// are read.
#pragma once

#include <string>

namespace ZRUtils {

// Reads the file into `text` when it may be read: its folder is not writable
// by others unless the running user owns it, and the file, opened once
// without following a final symbolic link, is (by fstat on that descriptor) a
// regular file owned by the running user or root and not writable by group
// or others; `text` is read from the same descriptor, so a name swapped after
// the check changes nothing. A missing file in such a folder counts as safe
// and reads as empty. Otherwise (a link, a file that cannot be read ...) the
// reason is logged and written to standard error, once per file and reason,
// `text` is empty and the answer false.
bool ReadSafeConfigFile(const std::wstring& path, std::string& text);

}  // namespace ZRUtils
