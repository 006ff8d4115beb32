/*
 * Gives a thread's unused stack pages back to the kernel before a long wait. It finds the thread's
 * stack bounds and drops, with MADV_DONTNEED, the whole pages between the stack's lowest page and
 * the page below the current frame.
 */
#include "winapi/kernel/StackPages.h"

#include <cstdint>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ZRWinApi::Kernel {

void ReleaseStackBelowFrame()
{
    // Only the main thread has a thread id equal to the process id, so its stack is left alone.
    if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) return;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* lowest = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounds the stack's low end up to a page boundary: with 4096-byte pages, 0x10000100 becomes
    // 0x10001000.
    const std::uintptr_t low = (reinterpret_cast<std::uintptr_t>(lowest) + page - 1) & ~(page - 1);
    const std::uintptr_t frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // A frame outside the reported stack means the bounds cannot be trusted, so nothing is
    // released.
    if (frame < low || frame > reinterpret_cast<std::uintptr_t>(lowest) + size) return;
    // The page below this frame stays: the wait's own calls use it.
    const std::uintptr_t high = (frame & ~(page - 1)) - page;
    if (high > low) ::madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
}

}  // namespace ZRWinApi::Kernel
