/*
 * Tests SystemTimeWrapper. It turns FILETIME counts of 100 ns since 1601-01-01 into SYSTEMTIME
 * fields, either from a 64-bit value or from a FILETIME's two halves. The tests also cover its
 * all-zero default state, the 1601 start set by SetZeroTime, copying and self-assignment.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/utils/SystemTime.h"

using ZRUtils::SystemTimeWrapper;

namespace {

// Flattening the fields into a vector lets one comparison print every mismatching field.
std::vector<int> Fields(const SYSTEMTIME& t)
{
    return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace

TEST(SystemTimeTests, FileTimesBecomeCalendarTimes)
{
    const struct {
        long long fileTime;
        std::vector<int> fields;  // year, month, day of week, day, h, m, s, ms
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000LL, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {125963012967890000LL, {2000, 2, 2, 29, 12, 34, 56, 789}},
        {2650467743999990000LL, {9999, 12, 5, 31, 23, 59, 59, 999}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fields(SystemTimeWrapper(c.fileTime)), c.fields) << c.fileTime;
        // A FILETIME holds the low 32 bits first, then the high 32.
        FILETIME ft{static_cast<DWORD>(c.fileTime & 0xFFFFFFFF), static_cast<DWORD>(c.fileTime >> 32)};
        EXPECT_EQ(Fields(SystemTimeWrapper::FromFileTime(ft)), c.fields) << c.fileTime;
    }
    // Out of range: zero value (and an error record).
    EXPECT_EQ(Fields(SystemTimeWrapper(FILETIME{0, 0x80000000u})), std::vector<int>(8, 0));
}

TEST(SystemTimeTests, ZeroTimeDefaultCopyAndAssignment)
{
    // Default construction is all zero, unlike SetZeroTime, which gives Monday 1601-01-01.
    SystemTimeWrapper zero;
    EXPECT_EQ(Fields(zero), std::vector<int>(8, 0));
    SystemTimeWrapper start;
    start.SetZeroTime();
    EXPECT_EQ(Fields(start), (std::vector<int>{1601, 1, 1, 1, 0, 0, 0, 0}));

    SystemTimeWrapper copy(start);
    EXPECT_EQ(Fields(copy), Fields(start));
    zero = start;
    // Self-assignment must leave the value intact.
    zero = zero;
    EXPECT_EQ(Fields(zero), Fields(start));
}
