// Small files read whole through the kernel facade.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace ZRUtils {

// The first `maxBytes` bytes of the file at `path` (all of it by default;
// links followed, as any open by path does). False, with the last error,
// when it cannot be opened (a folder is refused) or read.
bool ReadFileText(const std::wstring& path, std::string& content,
                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace ZRUtils
