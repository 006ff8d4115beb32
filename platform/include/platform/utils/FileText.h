// Small files read and written whole through the kernel facade.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "platform/winapi/UniqueFd.h"

namespace ZRUtils {

// The first `maxBytes` bytes of the file at `path` (all of it by default;
// links followed, as any open by path does). False, with the last error,
// when it cannot be opened (a folder is refused) or read.
bool ReadFileText(const std::wstring& path, std::string& content,
                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// The folder at `path` (links followed), made first with every missing
// parent (mode 0700); invalid, with the last error, when that fails.
ZRWinApi::CUniqueFd OpenFolderCreating(const std::wstring& path);

// Replaces the file `name` in `folder` with `content`: written to a
// temporary file beside it (mode 0600), synced, and renamed over it, so a
// reader, also after a power loss, sees the old file or the new one whole
// (the folder is synced too: the new one stays). Two writers of one name must
// not run at once. False, with the last error, when it failed (the
// temporary file is gone then).
bool ReplaceFileAt(int folder, const std::string& name, const std::string& content);

}  // namespace ZRUtils
