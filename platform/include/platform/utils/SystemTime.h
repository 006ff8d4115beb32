// A SYSTEMTIME value (year, month, day of week, day, hour, minute, second,
// milliseconds), zero by default, built from file times: 100-nanosecond
// intervals since 1601-01-01 00:00:00 UTC.
#pragma once

#include "platform/WinTypes.h"

namespace ZRUtils {

// The calendar form of a file time. False for a value above 0x7FFFFFFFFFFFFFFF
// (the output is then untouched).
bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime);

class SystemTimeWrapper : public SYSTEMTIME {
public:
    SystemTimeWrapper();
    SystemTimeWrapper(const SystemTimeWrapper& other);
    // A failed conversion logs an error record and leaves the value zero.
    explicit SystemTimeWrapper(const FILETIME& fileTime);
    explicit SystemTimeWrapper(long long fileTime);
    SystemTimeWrapper& operator=(const SystemTimeWrapper& other);

    static SystemTimeWrapper FromFileTime(const FILETIME& fileTime);
    // 1601-01-01 00:00:00.000, a Monday (day of week 1).
    void SetZeroTime();
};

}  // namespace ZRUtils
