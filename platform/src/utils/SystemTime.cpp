/*
 * Converts FILETIME tick counts (100 ns units since 1601-01-01) into SYSTEMTIME fields with
 * integer arithmetic only. SystemTimeWrapper derives from SYSTEMTIME; its constructors from a
 * FILETIME or a raw 64-bit count use that conversion, and when it fails they log an error and
 * leave every field zero.
 */
#include "platform/utils/SystemTime.h"

#include <cstring>

#include "platform/logging/Log.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {

namespace {

constexpr long long TicksPerMillisecond = 10000;
constexpr long long MillisecondsPerDay = 86400000;
// Days from 0000-03-01 (proleptic Gregorian) to 1601-01-01.
constexpr long long DaysTo1601 = 584694;

FILETIME ToFileTime(long long value)
{
    FILETIME fileTime;
    fileTime.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(value) & 0xFFFFFFFFu);
    fileTime.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(value) >> 32);
    return fileTime;
}

void Zero(SYSTEMTIME& time)
{
    std::memset(&time, 0, sizeof(time));
}

}  // namespace

bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime)
{
    const unsigned long long ticks =
        (static_cast<unsigned long long>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    // Counts above the signed 64-bit maximum are refused, so a negative count given to the long
    // long constructor (-1 becomes 0xFFFF…) yields a logged error and a zero time.
    if (ticks > 0x7FFFFFFFFFFFFFFFull) return false;
    const long long milliseconds = static_cast<long long>(ticks) / TicksPerMillisecond;
    // Ticks are non-negative here, so days and rest are never negative and plain division floors.
    const long long days = milliseconds / MillisecondsPerDay;
    long long rest = milliseconds % MillisecondsPerDay;

    // Civil date from a day count (eras of 400 years starting on 1 March).
    const long long z = days + DaysTo1601;
    // Years start on 1 March, so a leap day is the last day of its year. For day 0, z is 584694:
    // era 4, dayOfEra 306, yearOfEra 0, mp 10, day 1, month 1, and year 1600 + 1 = 1601.
    const long long era = z / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    systemTime.wYear = static_cast<WORD>(year);
    systemTime.wMonth = static_cast<WORD>(month);
    systemTime.wDay = static_cast<WORD>(day);
    // 0 is Sunday; day 0 gives 1.
    systemTime.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    // The milliseconds within the day are split into hours, minutes, seconds and milliseconds.
    systemTime.wHour = static_cast<WORD>(rest / 3600000);
    rest %= 3600000;
    systemTime.wMinute = static_cast<WORD>(rest / 60000);
    rest %= 60000;
    systemTime.wSecond = static_cast<WORD>(rest / 1000);
    systemTime.wMilliseconds = static_cast<WORD>(rest % 1000);
    return true;
}

SystemTimeWrapper::SystemTimeWrapper() : SYSTEMTIME{} {}

SystemTimeWrapper::SystemTimeWrapper(const SystemTimeWrapper& other) : SYSTEMTIME(other) {}

SystemTimeWrapper::SystemTimeWrapper(const FILETIME& fileTime) : SYSTEMTIME{}
{
    if (!FileTimeToSystemTime(fileTime, *this)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                       L"SystemTimeWrapper::SystemTimeWrapper(const FILETIME&): Failed conversion from FILETIME to "
                       L"SYSTEMTIME.");
        Zero(*this);
    }
}

SystemTimeWrapper::SystemTimeWrapper(long long fileTime) : SYSTEMTIME{}
{
    if (!FileTimeToSystemTime(ToFileTime(fileTime), *this)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                       L"SystemTimeWrapper::SystemTimeWrapper(long long): Failed conversion from FILETIME to "
                       L"SYSTEMTIME.");
        Zero(*this);
    }
}

SystemTimeWrapper& SystemTimeWrapper::operator=(const SystemTimeWrapper& other)
{
    // Copies only the SYSTEMTIME base fields.
    if (this != &other) static_cast<SYSTEMTIME&>(*this) = other;
    return *this;
}

SystemTimeWrapper SystemTimeWrapper::FromFileTime(const FILETIME& fileTime)
{
    return SystemTimeWrapper(fileTime);
}

void SystemTimeWrapper::SetZeroTime()
{
    *this = SystemTimeWrapper(0LL);
}

}  // namespace ZRUtils
