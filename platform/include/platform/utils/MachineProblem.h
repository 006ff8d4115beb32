// Problems of the machine the program runs on (a folder it cannot write, a
// file it ignores) reach the administrator on standard error, besides the
// trace log, which is off by default.
#pragma once

#include <string>

namespace ZRUtils {

// Writes `line` (what file, what is wrong, what the program does instead)
// with a line end to standard error, once per run however often it is
// reported. Any thread.
void ReportMachineProblem(const std::string& line);

}  // namespace ZRUtils
