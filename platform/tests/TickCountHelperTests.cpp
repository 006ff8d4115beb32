// CTickCountHelper on a fake clock whose tick count the test sets.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

using ZRUtils::CTickCountHelper;
using ZRWinApi::CFakeClockKernelApi;
using ZRWinApi::CScopedApi;
using ZRWinApi::IKernelApi;

namespace {

class TickCountHelperTest : public ::testing::Test {
protected:
    CFakeClockKernelApi m_clock;
    // Installed for each test, so CTickCountHelper reads the tick count the test sets.
    CScopedApi<IKernelApi> m_swap{ZRWinApi::g_pKernelApi, &m_clock};
};

}  // namespace

TEST_F(TickCountHelperTest, ZeroPeriodIsElapsedAtOnce)
{
    m_clock.SetTicks(12345);
    CTickCountHelper timer(0);
    EXPECT_TRUE(timer.IsPeriodElapsed());
    EXPECT_EQ(timer.GetTimeLeft(), 0u);
}

TEST_F(TickCountHelperTest, InfinitePeriodNeverElapses)
{
    CTickCountHelper timer(INFINITE);
    for (int i = 0; i < 3; ++i) {
        // Three steps of 0x7FFFFFFF wrap the 32-bit counter, and an INFINITE period still neither
        // elapses nor counts down.
        m_clock.Advance(0x7FFFFFFF);
        EXPECT_FALSE(timer.IsPeriodElapsed());
        EXPECT_EQ(timer.GetTimeLeft(), INFINITE);
    }
}

TEST_F(TickCountHelperTest, TimeLeftCountsOneExtraWhileTheDeadlineDidNotWrap)
{
    m_clock.SetTicks(0);
    CTickCountHelper timer(1000);
    // When the deadline does not wrap, the time left is deadline - now + 1. From 0 with 1000, that
    // is 1001 at 0 and 2 at 999; at 1000 the period has elapsed.
    EXPECT_EQ(timer.GetTimeLeft(), 1001u);
    m_clock.SetTicks(999);
    EXPECT_FALSE(timer.IsPeriodElapsed());
    EXPECT_EQ(timer.GetTimeLeft(), 2u);
    m_clock.SetTicks(1000);
    EXPECT_TRUE(timer.IsPeriodElapsed());
    EXPECT_EQ(timer.GetTimeLeft(), 0u);
}

TEST_F(TickCountHelperTest, DeadlineAfterTheWrapIsReachedOnlyAfterIt)
{
    // Started 1000 ms before the counter wraps, with 5000 ms to go.
    m_clock.SetTicks(0xFFFFFFFFu - 999);
    // The deadline is 2^32 - 1000 + 5000, which wraps to 4000. The time left is 5000 at the start,
    // 4001 one tick before the wrap, and 4000 at 0.
    CTickCountHelper timer(5000);
    struct {
        DWORD ticks;
        bool elapsed;
        DWORD left;
    } steps[] = {
        {0xFFFFFFFFu - 999, false, 5000},  // wrapped deadline: no extra millisecond
        {0xFFFFFFFFu, false, 4001},       {0, false, 4000}, {3999, false, 1}, {4000, true, 0}, {60000, true, 0},
    };
    for (const auto& step : steps) {
        m_clock.SetTicks(step.ticks);
        EXPECT_EQ(timer.IsPeriodElapsed(), step.elapsed) << step.ticks;
        EXPECT_EQ(timer.GetTimeLeft(), step.left) << step.ticks;
    }
}

TEST_F(TickCountHelperTest, TimerTestedOnlyAfterTheCounterWrappedPastItsDeadlineIsElapsed)
{
    m_clock.SetTicks(0xFFFFFFFFu - 1999);
    // The deadline is 0xFFFFFFFF - 999. By tick 5 the counter has passed it and wrapped.
    CTickCountHelper timer(1000);  // deadline 1000 ms before the wrap
    m_clock.SetTicks(5);           // first looked at after the wrap
    EXPECT_TRUE(timer.IsPeriodElapsed());
    EXPECT_EQ(timer.GetTimeLeft(), 0u);
}

TEST_F(TickCountHelperTest, ResetStartsANewPeriodFromNow)
{
    m_clock.SetTicks(100);
    CTickCountHelper timer(50);
    m_clock.SetTicks(200);
    EXPECT_TRUE(timer.IsPeriodElapsed());
    // Reset at 200 gives the deadline 250, and the time left is 250 - 200 + 1 = 51.
    timer.Reset(50);
    EXPECT_FALSE(timer.IsPeriodElapsed());
    EXPECT_EQ(timer.GetTimeLeft(), 51u);
}

TEST_F(TickCountHelperTest, ThirtySecondPollUntilAFiveMinuteDeadlineRunsInstantly)
{
    const auto wallStart = std::chrono::steady_clock::now();
    CTickCountHelper deadline(5 * 60 * 1000);
    int polls = 0;
    do {
        // Each fake sleep advances the clock by 30000 without real waiting. The tenth lands
        // exactly on the 300000 deadline, which counts as elapsed.
        ZRWinApi::g_pKernelApi->Sleep(30000);
        ++polls;
    } while (!deadline.IsPeriodElapsed());
    EXPECT_EQ(polls, 10);
    EXPECT_EQ(m_clock.SleepCalls(), 10u);

    // A timed wait that would expire advances the clock instead of waiting.
    HANDLE event = ZRWinApi::g_pKernelApi->CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD before = ZRWinApi::g_pKernelApi->GetTickCount();
    // The manual-reset event is unsignaled, so the wait times out and the fake clock moves on by
    // the full 30000.
    EXPECT_EQ(ZRWinApi::g_pKernelApi->WaitForSingleObject(event, 30000), WAIT_TIMEOUT);
    EXPECT_EQ(ZRWinApi::g_pKernelApi->GetTickCount() - before, 30000u);
    ZRWinApi::g_pKernelApi->SetEvent(event);
    // Once the event is set, the same wait returns WAIT_OBJECT_0.
    EXPECT_EQ(ZRWinApi::g_pKernelApi->WaitForSingleObject(event, 30000), WAIT_OBJECT_0);
    ZRWinApi::g_pKernelApi->CloseHandle(event);
    // The whole test runs within 2 s of real time, which shows that no real sleeping happened.
    EXPECT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(2));
}
