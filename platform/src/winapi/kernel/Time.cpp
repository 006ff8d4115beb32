// Tick count, sleeping and the wall clock.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {
namespace {

void FillSystemTime(const std::tm& parts, long nanoseconds, LPSYSTEMTIME time)
{
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    // A leap second (60) is shown as the last second of the minute.
    time->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    time->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

// A long wait gives back the stack pages below the caller's frame: a
// thread that waits keeps the pages of the calls it is in, not those its
// deepest call once touched (they read as zero when touched again). The
// main thread's stack is left alone.
void ReleaseStackBelowFrame()
{
    if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) return;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* lowest = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t low = (reinterpret_cast<std::uintptr_t>(lowest) + page - 1) & ~(page - 1);
    const std::uintptr_t frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (frame < low || frame > reinterpret_cast<std::uintptr_t>(lowest) + size) return;
    // The page below this frame stays: the sleep's own calls use it.
    const std::uintptr_t high = (frame & ~(page - 1)) - page;
    if (high > low) ::madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
}

constexpr DWORD kLongWaitMs = 1000;

DWORD TickCountOf(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);  // wraps at 2^32 like the Windows counter
}

}  // namespace

DWORD GetTickCount()
{
    return TickCountOf(CLOCK_MONOTONIC);
}

DWORD GetCoarseTickCount()
{
    return TickCountOf(CLOCK_MONOTONIC_COARSE);
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        ::sched_yield();
        return;
    }
    if (milliseconds >= kLongWaitMs) ReleaseStackBelowFrame();
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void GetLocalTime(LPSYSTEMTIME time)
{
    if (!time) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    FillSystemTime(parts, now.tv_nsec, time);
}

void GetSystemTime(LPSYSTEMTIME time)
{
    if (!time) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    ::gmtime_r(&now.tv_sec, &parts);
    FillSystemTime(parts, now.tv_nsec, time);
}

}  // namespace ZRWinApi
