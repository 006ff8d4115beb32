#include "platform/winapi/ISpoolerApi.h"

#include <algorithm>
#include <chrono>

namespace ZRWinApi {
namespace {

using Clock = std::chrono::steady_clock;

thread_local Clock::time_point t_deadline = Clock::time_point::max();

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
    return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, milliseconds));
}

}  // namespace ZRWinApi
