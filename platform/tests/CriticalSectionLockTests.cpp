// CCriticalSectionLock.
#include <gtest/gtest.h>

#include <thread>

#include "platform/utils/CriticalSectionLock.h"
#include "platform/winapi/IKernelApi.h"

// Tries from a new thread and joins it before returning, so the answer shows whether some other
// thread holds the section at that moment.
TEST(CriticalSectionLockTest, HoldsTheSectionForItsScope)
{
    CRITICAL_SECTION section;
    ZRWinApi::g_pKernelApi->InitializeCriticalSection(&section);
    auto otherCanEnter = [&section] {
        bool entered = false;
        std::thread([&] {
            entered = ZRWinApi::g_pKernelApi->TryEnterCriticalSection(&section) != FALSE;
            // Leaves at once after a successful try, so a probe never keeps the section held into
            // the next check.
            if (entered) ZRWinApi::g_pKernelApi->LeaveCriticalSection(&section);
        }).join();
        return entered;
    };
    {
        ZRUtils::CCriticalSectionLock lock(&section);
        EXPECT_FALSE(otherCanEnter());
    }
    EXPECT_TRUE(otherCanEnter());
    ZRWinApi::g_pKernelApi->DeleteCriticalSection(&section);
}
