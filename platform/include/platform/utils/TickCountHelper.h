// A deadline timer on the system tick count (the kernel facade's
// GetTickCount), safe across the 32-bit wrap of the counter. A timer belongs
// to the thread that uses it.
#pragma once

#include "platform/WinTypes.h"

namespace ZRUtils {

class CTickCountHelper {
public:
    // Starts the period now; INFINITE never elapses.
    explicit CTickCountHelper(DWORD periodMs);
    virtual ~CTickCountHelper() = default;

    // Restarts from the current tick count with a new period.
    void Reset(DWORD periodMs);
    // True once the tick count has reached start + period.
    bool IsPeriodElapsed() const;
    // Milliseconds left: 0 when elapsed, INFINITE for an endless timer,
    // otherwise deadline - now, plus 1 when the deadline did not wrap.
    DWORD GetTimeLeft() const;

private:
    bool IsElapsedAt(DWORD count) const;

    DWORD m_start = 0;
    DWORD m_deadline = 0;    // start + period, modulo 2^32
    bool m_wrapped = false;  // the deadline lies after the counter's wrap
    bool m_infinite = false;
};

}  // namespace ZRUtils
