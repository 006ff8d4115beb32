// The operation scope of the spooler facade: a lock found held shortens the
// later lock waits of its own operation only, on its own thread, and is
// forgotten when the outermost scope ends (a reused thread's next start, or
// the thread's next operation, waits as ever).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/winapi/ISpoolerApi.h"

namespace {

using ZRWinApi::CSpoolerOperation;
using Clock = std::chrono::steady_clock;

TEST(SpoolerOperationTest, AHeldLockShortensTheLockWaitsOfItsOwnOperationOnly)
{
    const auto later = Clock::now() + std::chrono::hours(1);
    CSpoolerOperation::LockHeld();  // outside an operation: nothing to remember
    EXPECT_EQ(CSpoolerOperation::LockDeadline(later), later);
    {
        const CSpoolerOperation operation;
        EXPECT_EQ(CSpoolerOperation::LockDeadline(later), later);
        {
            const CSpoolerOperation inner;
            CSpoolerOperation::LockHeld();
        }
        // What the inner scope found holds for the outer one.
        const auto shortened = CSpoolerOperation::LockDeadline(later);
        EXPECT_LE(shortened, Clock::now());
        std::thread([&] {
            const CSpoolerOperation another;
            EXPECT_EQ(CSpoolerOperation::LockDeadline(later), later);
        }).join();
    }
    EXPECT_EQ(CSpoolerOperation::LockDeadline(later), later);
    const CSpoolerOperation next;
    EXPECT_EQ(CSpoolerOperation::LockDeadline(later), later);
}

}  // namespace
