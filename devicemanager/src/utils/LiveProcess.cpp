#include "utils/LiveProcess.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ZRDeviceManager {

bool OtherLiveProcess(const std::string& pid)
{
    const long id = std::atol(pid.c_str());
    if (id <= 0 || id == ::getpid()) return false;
    // Another user's process runs too, though we may not signal it.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace ZRDeviceManager
