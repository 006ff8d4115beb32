#include "platform/winapi/ExitCuts.h"

#include <sys/socket.h>

#include <atomic>
#include <cstdlib>

#include "winapi/kernel/PrinterSoftReset.h"

namespace ZRWinApi {

namespace {

constexpr int kSlots = 65536;

// The kind of each listed descriptor by its number (0: not listed); plain
// atomics, so the signal handlers may read them.
std::atomic<unsigned char> s_kinds[kSlots];
// One past the highest number ever listed: bounds the walk.
std::atomic<int> s_end{0};
std::atomic<bool> s_atExitSet{false};

void CutAtExit()
{
    CutListedChannels();
}

void CutListed(bool printerChannels)
{
    const int end = s_end.load(std::memory_order_acquire);
    for (int fd = 0; fd < end; ++fd) {
        switch (static_cast<ExitCutKind>(s_kinds[fd].load(std::memory_order_acquire))) {
        case ExitCutKind::Socket: {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            break;
        }
        case ExitCutKind::PrinterChannel:
            if (printerChannels) Kernel::PrinterSoftReset(fd);
            break;
        default: break;
        }
    }
}

}  // namespace

void ListForExitCut(int fd, ExitCutKind kind)
{
    if (fd < 0 || fd >= kSlots) return;
    // An exit() with a transfer still open (an exception that ended the run)
    // cuts it too.
    if (!s_atExitSet.exchange(true)) std::atexit(&CutAtExit);
    s_kinds[fd].store(static_cast<unsigned char>(kind), std::memory_order_release);
    int end = s_end.load(std::memory_order_relaxed);
    while (end <= fd && !s_end.compare_exchange_weak(end, fd + 1, std::memory_order_release)) {
    }
}

void UnlistForExitCut(int fd)
{
    if (fd < 0 || fd >= kSlots) return;
    s_kinds[fd].store(0, std::memory_order_release);
}

void CutListedChannels()
{
    CutListed(true);
}

void CutListedSockets()
{
    CutListed(false);
}

int CountListedForExitCut()
{
    int count = 0;
    const int end = s_end.load(std::memory_order_acquire);
    for (int fd = 0; fd < end; ++fd)
        if (s_kinds[fd].load(std::memory_order_acquire) != 0) ++count;
    return count;
}

}  // namespace ZRWinApi
