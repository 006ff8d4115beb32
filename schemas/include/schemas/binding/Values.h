// Conversions between XML Schema lexical forms and values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZRXmlBinding {

// An XML Schema dateTime: date, time, optional fraction and zone offset.
struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    double fraction = 0.0;  // 0 <= fraction < 1
    bool hasTimezone = false;
    int timezoneMinutes = 0;  // offset from UTC; "Z" is 0

    bool operator==(const DateTime&) const = default;
};

// False exactly for "false" and "0"; every other text is true.
bool ParseBoolean(const std::wstring& text);

// Integers: the range of the target type is checked; "NaN", "INF" and
// "-INF" are out of range; a decimal or floating-point form is converted
// through a double. Throw OutOfRangeException or StringParseException.
std::int32_t ParseInt(const std::wstring& text);
std::uint32_t ParseUnsignedInt(const std::wstring& text);
std::int64_t ParseLong(const std::wstring& text);
std::uint64_t ParseUnsignedLong(const std::wstring& text);

double ParseDouble(const std::wstring& text);
DateTime ParseDateTime(const std::wstring& text);

std::vector<std::uint8_t> ParseHexBinary(const std::wstring& text);
std::wstring FormatHexBinary(const std::vector<std::uint8_t>& bytes);

}  // namespace ZRXmlBinding
