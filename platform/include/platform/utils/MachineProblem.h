// Problems of the machine the program runs on (a folder it cannot write, a
// file it ignores) reach the administrator on standard error, besides the
// trace log, which is off by default.
#pragma once

#include <functional>
#include <string>

namespace ZRUtils {

// Writes `line` (what file, what is wrong, what the program does instead)
// with a line end to standard error, once per run however often it is
// reported, its control characters escaped (paths in it may come from
// configuration files). Any thread.
//
// Exported: a library loaded into the program (the user-interface library,
// which carries a copy of this layer of its own) binds to the program's
// one, so a problem both find is said once, and reaches the program's
// listener (the install log) whichever of them found it.
__attribute__((visibility("default"))) void ReportMachineProblem(const std::string& line);

// Hands each line written so far, and each one written from now on, to
// `listener` too, until it is replaced (an empty one ends it). The listener
// is called outside the reporter's lock, on the reporting thread.
void SetMachineProblemListener(std::function<void(const std::string&)> listener);

}  // namespace ZRUtils
