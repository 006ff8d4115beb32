// Whether work written down by a process is still under way: the process
// that wrote it runs, so nobody else finishes or undoes it.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

// This process's id, as work written down names it.
DWORD ThisProcess();
// The process of that id runs and is not this one.
bool OtherLiveProcess(DWORD pid);
// The same of an id written as decimal text: only digits, no sign or leading
// zero ("2x" or "02" names no process).
bool OtherLiveProcess(const std::string& pid);

}  // namespace ZRDeviceManager
