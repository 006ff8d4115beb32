// A kernel facade for tests whose clock moves only when the code under test
// sleeps or times out: Sleep(n) advances the tick count by n at once, and a
// wait with a time-out that would expire advances it by the time-out and
// answers WAIT_TIMEOUT. A 30-second poll loop thus runs instantly, and the
// tick count can start just before its 32-bit wrap.
//
//     ZRWinApi::CFakeClockKernelApi clock(0xFFFFFFFFu - 1000);
//     ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
//
// Everything else goes to the facade that was installed when it was built.
#pragma once

#include <atomic>

#include "platform/winapi/KernelApiWrapper.h"

namespace ZRWinApi {

class CFakeClockKernelApi : public CKernelApiWrapper {
public:
    explicit CFakeClockKernelApi(DWORD startTicks = 0, IKernelApi* target = g_pKernelApi)
        : CKernelApiWrapper(target), m_ticks(startTicks)
    {
    }

    DWORD GetTickCount() override { return m_ticks.load(); }

    void Sleep(DWORD milliseconds) override
    {
        m_sleepCalls.fetch_add(1);
        if (milliseconds != INFINITE) Advance(milliseconds);
    }

    DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) override
    {
        return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
    }

    DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) override
    {
        // Endless waits are real: only a finite time-out is skipped.
        if (milliseconds == INFINITE) return Target()->WaitForMultipleObjects(count, handles, waitAll, INFINITE);
        const DWORD result = Target()->WaitForMultipleObjects(count, handles, waitAll, 0);
        if (result == WAIT_TIMEOUT) Advance(milliseconds);
        return result;
    }

    // Test controls.
    void SetTicks(DWORD ticks) { m_ticks.store(ticks); }
    // Wraps like the real counter. Virtual so that a clock per thread can
    // take the advances of the thread that sleeps or times out.
    virtual void Advance(DWORD milliseconds) { m_ticks.fetch_add(milliseconds); }
    unsigned SleepCalls() const { return m_sleepCalls.load(); }

private:
    std::atomic<DWORD> m_ticks;
    std::atomic<unsigned> m_sleepCalls{0};
};

}  // namespace ZRWinApi
