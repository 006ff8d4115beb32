/*
 * Keeps per-thread limits on spooler calls. CSpoolerCallLimit scopes nest deadlines that only ever
 * tighten, and each scope puts the outer deadline back when it ends; Bound clips a wait to the
 * time that is left. CSpoolerOperation scopes count the thread's nested operations. Once LockHeld
 * has marked a lock as taken, LockDeadline returns "now" in place of any later deadline, until the
 * outermost operation ends.
 */
#include "platform/winapi/ISpoolerApi.h"

#include <algorithm>
#include <chrono>

namespace ZRWinApi {
namespace {

using Clock = std::chrono::steady_clock;

thread_local Clock::time_point t_deadline = Clock::time_point::max();
// Set and put back by scopes only: a reused thread's next start finds none.
thread_local int t_operations = 0;
thread_local bool t_lockHeld = false;

}  // namespace

CSpoolerCallLimit::CSpoolerCallLimit(DWORD milliseconds) : m_outer(t_deadline)
{
    t_deadline = std::min(t_deadline, Clock::now() + std::chrono::milliseconds(milliseconds));
}

CSpoolerCallLimit::~CSpoolerCallLimit()
{
    t_deadline = m_outer;
}

DWORD CSpoolerCallLimit::Bound(DWORD milliseconds)
{
    if (t_deadline == Clock::time_point::max()) return milliseconds;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t_deadline - Clock::now()).count();
    // The remainder is rounded up, so 0.2 ms left gives 1 rather than 0. With 250 ms left and 1000
    // asked, the result is 250; a deadline that has passed gives 0.
    return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, milliseconds));
}

CSpoolerOperation::CSpoolerOperation()
{
    ++t_operations;
}

CSpoolerOperation::~CSpoolerOperation()
{
    if (--t_operations == 0) t_lockHeld = false;
}

Clock::time_point CSpoolerOperation::LockDeadline(Clock::time_point deadline)
{
    return t_lockHeld ? std::min(deadline, Clock::now()) : deadline;
}

void CSpoolerOperation::LockHeld()
{
    if (t_operations > 0) t_lockHeld = true;
}

}  // namespace ZRWinApi
