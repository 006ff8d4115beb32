/*
 * Tells whether a process id, given as a number or as decimal text, names a running process other
 * than this one, using the kernel facade.
 */
#include "utils/LiveProcess.h"

#include "platform/winapi/IKernelApi.h"

namespace ZRDeviceManager {

DWORD ThisProcess()
{
    return ZRWinApi::g_pKernelApi->GetCurrentProcessId();
}

bool OtherLiveProcess(DWORD pid)
{
    return pid != 0 && pid != ThisProcess() && ZRWinApi::g_pKernelApi->ProcessRuns(pid);
}

bool OtherLiveProcess(const std::string& pid)
{
    // At most 10 digits, so the 64-bit sum cannot overflow; the 0x7FFFFFFF check then rejects, for
    // example, "4294967296".
    if (pid.empty() || pid.size() > 10 || pid[0] == '0') return false;
    unsigned long long id = 0;
    for (char c : pid) {
        if (c < '0' || c > '9') return false;
        id = id * 10 + static_cast<unsigned>(c - '0');
    }
    return id <= 0x7FFFFFFF && OtherLiveProcess(static_cast<DWORD>(id));
}

}  // namespace ZRDeviceManager
