// Configuration files choose folders, addresses and firmware, also for a
// program run as root: only files that no other local user can have written
// are read.
#pragma once

#include <string>

namespace ZRUtils {

// True when the file may be read: it is a regular file owned by the running
// user or root and not writable by group or others, and its folder is not
// writable by others unless the running user owns it. A missing file in
// such a folder counts as safe (reading it finds nothing). Otherwise the
// reason is logged, once per file and reason, and the answer is false.
bool IsSafeConfigFile(const std::wstring& path);

}  // namespace ZRUtils
