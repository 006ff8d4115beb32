/*
 * Unit tests of the text-to-value parsers: booleans, the four integer widths, doubles, dateTime
 * and hexBinary. Each case checks either the parsed value or the kind of exception. Text that
 * parses as a number but does not fit the target gives OutOfRangeException. Text that is not a
 * number at all gives StringParseException.
 */
#include "schemas/binding/Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "schemas/binding/Exceptions.h"

using namespace ZRXmlBinding;

// Only the exact texts "false" and "0" read as false. Everything else reads as true rather than
// throwing, including other cases of the word, the empty text and a padded "0".
TEST(Values, BooleanIsFalseOnlyForFalseAndZero)
{
    EXPECT_FALSE(ParseBoolean(L"false"));
    EXPECT_FALSE(ParseBoolean(L"0"));
    for (const wchar_t* text : {L"true", L"1", L"False", L"FALSE", L"no", L"", L" 0", L"0 "})
        EXPECT_TRUE(ParseBoolean(text)) << "'" << text << "'";
}

// The result a case expects: a value, OutOfRangeException or StringParseException.
enum class Outcome { Value, Range, Parse };

struct IntCase {
    const wchar_t* text;
    Outcome outcome;
    // Checked only when the outcome is Value.
    std::int64_t value;
};

TEST(Values, IntReadsIntegerDecimalAndFloatForms)
{
    const IntCase cases[] = {
        {L"42", Outcome::Value, 42},
        {L" -7 ", Outcome::Value, -7},
        {L"+5", Outcome::Value, 5},
        {L"2147483647", Outcome::Value, 2147483647},
        {L"-2147483648", Outcome::Value, -2147483648LL},
        {L"2147483648", Outcome::Range, 0},
        {L"-2147483649", Outcome::Range, 0},
        {L"99999999999999999999999", Outcome::Range, 0},
        {L"12.7", Outcome::Value, 12},
        {L"-12.7", Outcome::Value, -12},
        {L"1e3", Outcome::Value, 1000},
        {L".5", Outcome::Value, 0},
        {L"3e10", Outcome::Range, 0},
        {L"1e400", Outcome::Range, 0},
        {L"-1e400", Outcome::Range, 0},
        {L"1e-400", Outcome::Value, 0},
        {L"NaN", Outcome::Range, 0},
        {L"INF", Outcome::Range, 0},
        {L"-INF", Outcome::Range, 0},
        {L"", Outcome::Parse, 0},
        {L"abc", Outcome::Parse, 0},
        {L"12abc", Outcome::Parse, 0},
        {L"1 2", Outcome::Parse, 0},
        {L"0x10", Outcome::Parse, 0},
        {L"inf", Outcome::Parse, 0},
    };
    for (const IntCase& c : cases) {
        // Prints the text of a failing case inside quotes, so leading and trailing spaces stay
        // visible.
        SCOPED_TRACE(testing::Message() << "'" << c.text << "'");
        switch (c.outcome) {
        case Outcome::Value: EXPECT_EQ(ParseInt(c.text), c.value); break;
        case Outcome::Range: EXPECT_THROW(ParseInt(c.text), OutOfRangeException); break;
        case Outcome::Parse: EXPECT_THROW(ParseInt(c.text), StringParseException); break;
        }
    }
}

TEST(Values, EachIntegerWidthChecksItsOwnRange)
{
    EXPECT_EQ(ParseUnsignedInt(L"4294967295"), 4294967295u);
    EXPECT_THROW(ParseUnsignedInt(L"4294967296"), OutOfRangeException);
    // A negative number for an unsigned type is a range error, not a parse error.
    EXPECT_THROW(ParseUnsignedInt(L"-1"), OutOfRangeException);
    EXPECT_EQ(ParseLong(L"-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(ParseLong(L"9223372036854775808"), OutOfRangeException);
    // The exponent form is still checked against the 64-bit limit: 9.3e18 is above the int64
    // maximum.
    EXPECT_THROW(ParseLong(L"9.3e18"), OutOfRangeException);
    EXPECT_EQ(ParseUnsignedLong(L"18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_THROW(ParseUnsignedLong(L"18446744073709551616"), OutOfRangeException);
    EXPECT_THROW(ParseUnsignedLong(L"-INF"), OutOfRangeException);
}

// The message names both the target type, unsignedInt, and the source type, string.
TEST(Values, ConversionErrorsNameTheTargetType)
{
    try {
        ParseUnsignedInt(L"NaN");
        FAIL() << "no exception";
    } catch (const ConversionException& e) {
        EXPECT_NE(e.message().find(L"unsignedInt"), std::wstring::npos);
        EXPECT_NE(e.message().find(L"string"), std::wstring::npos);
    }
}

TEST(Values, Double)
{
    EXPECT_DOUBLE_EQ(ParseDouble(L"1.5E2"), 150.0);
    EXPECT_DOUBLE_EQ(ParseDouble(L" -0.25 "), -0.25);
    EXPECT_TRUE(std::isinf(ParseDouble(L"INF")));
    EXPECT_LT(ParseDouble(L"-INF"), 0);
    EXPECT_TRUE(std::isnan(ParseDouble(L"NaN")));
    EXPECT_THROW(ParseDouble(L"1e400"), OutOfRangeException);
    // -0.00001e400 is -1e395, beyond the double range, so a small mantissa does not save it;
    // 1e-400 underflows to 0 instead.
    EXPECT_THROW(ParseDouble(L"-0.00001e400"), OutOfRangeException);
    EXPECT_DOUBLE_EQ(ParseDouble(L"1e-400"), 0.0);
    EXPECT_THROW(ParseDouble(L"inf"), StringParseException);
    EXPECT_THROW(ParseDouble(L"1,5"), StringParseException);
}

TEST(Values, DateTimeWithFractionAndZone)
{
    DateTime expected;
    expected.year = 2024;
    expected.month = 2;
    expected.day = 29;
    expected.hour = 23;
    expected.minute = 5;
    expected.second = 9;
    // The fields left unset keep their defaults, so the parse must give no fraction and no
    // timezone. 2024 is a leap year, which makes February 29 valid.
    EXPECT_EQ(ParseDateTime(L"2024-02-29T23:05:09"), expected);

    const DateTime zoned = ParseDateTime(L"2011-07-01T08:30:00.25-05:30");
    EXPECT_DOUBLE_EQ(zoned.fraction, 0.25);
    EXPECT_TRUE(zoned.hasTimezone);
    // -05:30 becomes -(5*60+30) = -330 minutes.
    EXPECT_EQ(zoned.timezoneMinutes, -330);
    EXPECT_TRUE(ParseDateTime(L"2011-07-01T08:30:00Z").hasTimezone);

    // In order, these fail on: a non-leap February 29, month 13, a date with no time, a one-digit
    // hour, a zone beyond the allowed offset, minute 60, a dot with no digits and trailing text.
    for (const wchar_t* bad :
         {L"2023-02-29T00:00:00", L"2011-13-01T00:00:00", L"2011-07-01", L"2011-07-01T8:30:00",
          L"2011-07-01T08:30:00+15:00", L"2011-07-01T08:60:00", L"2011-07-01T08:30:00.", L"2011-07-01T08:30:00 junk"})
        EXPECT_THROW(ParseDateTime(bad), StringParseException) << "'" << bad << "'";
}

// Formatting writes uppercase; parsing takes either case. An odd length or a non-hex character
// fails, and empty text gives no bytes.
TEST(Values, HexBinaryRoundTrip)
{
    const std::vector<std::uint8_t> bytes = {0x00, 0xAB, 0x7f, 0xFF};
    EXPECT_EQ(FormatHexBinary(bytes), L"00AB7FFF");
    EXPECT_EQ(ParseHexBinary(L"00ab7FfF"), bytes);
    EXPECT_TRUE(ParseHexBinary(L"").empty());
    EXPECT_THROW(ParseHexBinary(L"ABC"), StringParseException);
    EXPECT_THROW(ParseHexBinary(L"0G"), StringParseException);
}
