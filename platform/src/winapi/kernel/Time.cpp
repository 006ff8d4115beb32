// Tick count, sleeping and the wall clock.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include <sched.h>

#include "platform/winapi/KernelObjects.h"
#include "winapi/kernel/StackPages.h"

namespace ZRWinApi {
namespace {

// Turns broken-down time into SYSTEMTIME: tm counts years from 1900 and months from 0.
// Milliseconds are truncated, so 999999999 ns gives 999.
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

// Sleeps of at least this many milliseconds count as long and give back stack pages first.
constexpr DWORD kLongWaitMs = 1000;

DWORD TickCountOf(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    // Whole milliseconds from seconds and nanoseconds: at 4294968 s this is 4294968000, which the
    // cast wraps to 704.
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
    // Same counter from the coarse clock, which is cheaper to read but advances only at the
    // kernel's tick resolution.
    return TickCountOf(CLOCK_MONOTONIC_COARSE);
}

void Sleep(DWORD milliseconds)
{
    // A zero sleep only gives up the processor to other ready threads.
    if (milliseconds == 0) {
        ::sched_yield();
        return;
    }
    // This also runs before an INFINITE sleep, which never returns.
    if (milliseconds >= kLongWaitMs) Kernel::ReleaseStackBelowFrame();
    if (milliseconds == INFINITE) {
        // An INFINITE sleep never returns and sleeps in 24-hour slices.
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
