#pragma once

#include <string>
#include <vector>

namespace ZRWinApi::Kernel {

// Joins arguments into one command line that the usual Windows splitting
// rules (CommandLineToArgvW) give back unchanged: an argument that is empty
// or holds a blank, tab or quote is quoted; quotes are escaped with a
// backslash and the backslashes in front of a quote (or of the closing
// quote) are doubled.
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace ZRWinApi::Kernel
