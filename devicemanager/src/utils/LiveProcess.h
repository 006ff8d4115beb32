// Whether work written down by a process is still under way: the process
// that wrote it runs, so nobody else finishes or undoes it.
#pragma once

#include <string>

namespace ZRDeviceManager {

// The process of that id (decimal text) runs and is not this one.
bool OtherLiveProcess(const std::string& pid);

}  // namespace ZRDeviceManager
