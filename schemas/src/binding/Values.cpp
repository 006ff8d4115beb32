/*
 * Converts schema text to values and back: integers, doubles, dateTime and hexBinary. Each parser
 * trims XML space, checks the lexical form by hand, then converts. Text of the wrong form throws
 * StringParseException, and well-formed text beyond the type throws OutOfRangeException; both
 * quote the untrimmed text. Integers also accept a float form, truncated toward zero. Double
 * overflow is told from underflow by the decimal magnitude of the text.
 */
#include "schemas/binding/Values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "schemas/binding/Exceptions.h"

namespace ZRXmlBinding {
namespace {

bool IsXmlSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}
bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Numeric and date types collapse whitespace: leading and trailing space
// does not count.
std::wstring_view Trim(const std::wstring& text)
{
    std::wstring_view view(text);
    while (!view.empty() && IsXmlSpace(view.front())) view.remove_prefix(1);
    while (!view.empty() && IsXmlSpace(view.back())) view.remove_suffix(1);
    return view;
}

[[noreturn]] void ThrowParse(const std::wstring& text, const wchar_t* type)
{
    throw StringParseException(L"Cannot convert string '" + text + L"' to " + type + L".");
}

[[noreturn]] void ThrowRange(const std::wstring& text, const wchar_t* type)
{
    throw OutOfRangeException(L"Value '" + text + L"' is out of range for conversion from string to " +
                              std::wstring(type) + L".");
}

// [+-]digits
bool IsIntegerForm(std::wstring_view s)
{
    // A lone sign has no digits and fails, so "+" and "-" are not integers.
    std::size_t i = (!s.empty() && (s[0] == L'+' || s[0] == L'-')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) return false;
    }
    return true;
}

// [+-](digits[.digits]|.digits)([eE][+-]digits)
bool IsFloatForm(std::wstring_view s)
{
    // Digits before and after the point count together, so "1." and ".5" pass but "." fails; an
    // exponent marker needs at least one digit after it, so "1e" fails.
    std::size_t i = (!s.empty() && (s[0] == L'+' || s[0] == L'-')) ? 1 : 0;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == L'.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
        ++i;
        if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == s.size();
}

// The power of ten of the number's leading digit, plus one: positive for
// numbers of magnitude 1 or more. Only called on a valid float form.
long long DecimalMagnitude(std::string_view s)
{
    // Counts integer digits from the first non-zero one, and each zero after the point that comes
    // before any non-zero digit as minus one, then adds the exponent: "123.4" gives 3, "0.05"
    // gives -1, "1e400" gives 401, "0.5e-400" gives -400.
    long long magnitude = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    std::size_t i = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            afterPoint = true;
        } else if (s[i] >= '0' && s[i] <= '9') {
            if (!afterPoint && (seenNonZero || s[i] != '0'))
                ++magnitude;
            else if (afterPoint && !seenNonZero && s[i] == '0')
                --magnitude;
            seenNonZero = seenNonZero || s[i] != '0';
        }
    }
    long long exponent = 0;
    if (i < s.size()) {
        const auto result =
            std::from_chars(s.data() + i + 1 + (s[i + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
        // An exponent too long for long long is clamped to plus or minus 2^40, far past any
        // double's range, so its sign still decides.
        if (result.ec == std::errc::result_out_of_range) exponent = s[i + 1] == '-' ? -(1LL << 40) : (1LL << 40);
    }
    return magnitude + exponent;
}

// Only called on text that passed one of the form checks: all ASCII.
// from_chars leaves the value alone when it is out of range; the magnitude
// tells an overflow from an underflow (which reads as zero).
double ToDouble(std::wstring_view s, bool& overflow)
{
    std::string narrow;
    for (wchar_t c : s) {
        // Only a leading '+' is dropped, because from_chars rejects it; a '+' after the exponent
        // marker stays, and both from_chars and DecimalMagnitude read it.
        if (c != L'+' || !narrow.empty()) narrow.push_back(static_cast<char>(c));
    }
    double value = 0;
    const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // Only a positive magnitude counts as overflow: "1e400" overflows, while "1e-400" is an
    // underflow and reads as 0.
    overflow = result.ec == std::errc::result_out_of_range && DecimalMagnitude(narrow) > 0;
    if (result.ec == std::errc::result_out_of_range && !overflow) value = 0;
    return value;
}

template <class Int>
Int ParseInteger(const std::wstring& text, const wchar_t* type)
{
    const std::wstring_view s = Trim(text);
    // These spellings are special values in another type, so for an integer they are range errors,
    // not parse errors.
    if (s == L"NaN" || s == L"INF" || s == L"-INF") ThrowRange(text, type);
    if (IsIntegerForm(s)) {
        const bool negative = s[0] == L'-';
        std::size_t i = (s[0] == L'+' || s[0] == L'-') ? 1 : 0;
        // Magnitude up to 2^64, enough for every target type.
        unsigned __int128 magnitude = 0;
        for (; i < s.size(); ++i) {
            magnitude = magnitude * 10 + static_cast<unsigned>(s[i] - L'0');
            // Stopping once past 2^64 keeps the 128-bit arithmetic from overflowing on long digit
            // runs; values between the type's bounds and 2^64 are caught by the check below.
            if (magnitude > (static_cast<unsigned __int128>(1) << 64)) ThrowRange(text, type);
        }
        const __int128 value = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
        if (value < static_cast<__int128>(std::numeric_limits<Int>::min()) ||
            value > static_cast<__int128>(std::numeric_limits<Int>::max()))
            ThrowRange(text, type);
        return static_cast<Int>(value);
    }
    if (IsFloatForm(s)) {
        bool overflow = false;
        // Truncation is toward zero: "1.5e2" gives 150, and "-0.9" gives -0, which passes an
        // unsigned type's low bound of 0 and returns 0.
        const double value = std::trunc(ToDouble(s, overflow));
        // Bounds are exact powers of two: [min, 2^digits).
        const double low = static_cast<double>(std::numeric_limits<Int>::min());
        // For int32 this is 2^31 and for uint64 it is 2^64; an exclusive power-of-two bound avoids
        // comparing against a maximum such as 2^63-1 that a double cannot hold.
        const double high = std::ldexp(1.0, std::numeric_limits<Int>::digits);
        if (overflow || !(value >= low && value < high)) ThrowRange(text, type);
        return static_cast<Int>(value);
    }
    ThrowParse(text, type);
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads exactly count digits at pos.
bool ReadFixed(std::wstring_view s, std::size_t& pos, std::size_t count, int& value)
{
    // Fails without moving pos when fewer than count characters remain or one of them is not a
    // digit; value may then hold part of the digits.
    if (pos + count > s.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsDigit(s[pos + i])) return false;
        value = value * 10 + (s[pos + i] - L'0');
    }
    pos += count;
    return true;
}

bool Expect(std::wstring_view s, std::size_t& pos, wchar_t c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool ParseDateTimeForm(std::wstring_view s, DateTime& dt)
{
    std::size_t pos = 0;
    const bool negativeYear = Expect(s, pos, L'-');
    const std::size_t yearStart = pos;
    long long year = 0;
    while (pos < s.size() && IsDigit(s[pos]) && pos - yearStart < 9) year = year * 10 + (s[pos++] - L'0');
    const std::size_t yearDigits = pos - yearStart;
    // The year must have four to nine digits, no leading zero past four, and must not be zero:
    // "0001" and "-12345" pass, "00001" and "0000" fail. A tenth digit is left unread, so the '-'
    // check below fails.
    if (yearDigits < 4 || (yearDigits > 4 && s[yearStart] == L'0') || year == 0) return false;
    dt.year = static_cast<int>(negativeYear ? -year : year);
    if (!Expect(s, pos, L'-') || !ReadFixed(s, pos, 2, dt.month) || !Expect(s, pos, L'-') ||
        !ReadFixed(s, pos, 2, dt.day) || !Expect(s, pos, L'T') || !ReadFixed(s, pos, 2, dt.hour) ||
        !Expect(s, pos, L':') || !ReadFixed(s, pos, 2, dt.minute) || !Expect(s, pos, L':') ||
        !ReadFixed(s, pos, 2, dt.second))
        return false;
    if (Expect(s, pos, L'.')) {
        // The fraction is summed as a double: ".25" adds 0.2, then 0.05.
        double scale = 0.1;
        std::size_t digits = 0;
        while (pos < s.size() && IsDigit(s[pos])) {
            dt.fraction += (s[pos++] - L'0') * scale;
            scale /= 10;
            ++digits;
        }
        if (digits == 0) return false;
    }
    if (Expect(s, pos, L'Z')) {
        dt.hasTimezone = true;
    } else if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-')) {
        const int sign = s[pos++] == L'-' ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!ReadFixed(s, pos, 2, hours) || !Expect(s, pos, L':') || !ReadFixed(s, pos, 2, minutes)) return false;
        // Offsets run from -14:00 to +14:00, so "+14:30" and "+05:60" fail.
        if (hours > 14 || minutes > 59 || (hours == 14 && minutes != 0)) return false;
        dt.hasTimezone = true;
        dt.timezoneMinutes = sign * (hours * 60 + minutes);
    }
    if (pos != s.size()) return false;
    // Day limits follow the month and leap year: February 29 fails in a year divisible by 100 but
    // not by 400.
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > DaysInMonth(dt.year, dt.month)) return false;
    // Seconds stop at 59, so a leap second "60" is rejected.
    if (dt.minute > 59 || dt.second > 59) return false;
    // 24:00:00 is the end of the day.
    if (dt.hour > 24 || (dt.hour == 24 && (dt.minute != 0 || dt.second != 0 || dt.fraction != 0))) return false;
    return true;
}

}  // namespace

bool ParseBoolean(const std::wstring& text)
{
    // Only the exact texts "false" and "0" read as false; nothing is trimmed, so every other text,
    // empty included, reads as true.
    return !(text == L"false" || text == L"0");
}

std::int32_t ParseInt(const std::wstring& text)
{
    return ParseInteger<std::int32_t>(text, L"int");
}
std::uint32_t ParseUnsignedInt(const std::wstring& text)
{
    return ParseInteger<std::uint32_t>(text, L"unsignedInt");
}
std::int64_t ParseLong(const std::wstring& text)
{
    return ParseInteger<std::int64_t>(text, L"long");
}
std::uint64_t ParseUnsignedLong(const std::wstring& text)
{
    return ParseInteger<std::uint64_t>(text, L"unsignedLong");
}

double ParseDouble(const std::wstring& text)
{
    const std::wstring_view s = Trim(text);
    // Only these exact spellings are special; "+NaN" or "inf" fall through to the form check and
    // fail.
    if (s == L"INF" || s == L"+INF") return std::numeric_limits<double>::infinity();
    if (s == L"-INF") return -std::numeric_limits<double>::infinity();
    if (s == L"NaN") return std::numeric_limits<double>::quiet_NaN();
    if (!IsFloatForm(s)) ThrowParse(text, L"double");
    bool overflow = false;
    const double value = ToDouble(s, overflow);
    if (overflow) ThrowRange(text, L"double");
    return value;
}

DateTime ParseDateTime(const std::wstring& text)
{
    DateTime dt;
    if (!ParseDateTimeForm(Trim(text), dt)) ThrowParse(text, L"dateTime");
    return dt;
}

std::vector<std::uint8_t> ParseHexBinary(const std::wstring& text)
{
    const std::wstring_view s = Trim(text);
    // An odd count cannot pair into bytes; empty text yields no bytes.
    if (s.size() % 2 != 0) ThrowParse(text, L"hexBinary");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int high = HexDigit(s[i]);
        const int low = HexDigit(s[i + 1]);
        if (high < 0 || low < 0) ThrowParse(text, L"hexBinary");
        // Upper and lower case digits both read: "aF" gives 175.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::wstring FormatHexBinary(const std::vector<std::uint8_t>& bytes)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // Output is upper case with two digits per byte, high nibble first: byte 175 gives "AF".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

}  // namespace ZRXmlBinding
