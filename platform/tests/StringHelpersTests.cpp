/*
 * Tests the ZRUtils string helpers: URL encoding, case-insensitive comparison, replacement, hex
 * and ASCII checks, GUID text, and splitting and checking host, port and address text. Most tests
 * are tables that pass each input through one helper and compare every output. Where a helper
 * writes through out-parameters, the test presets them to a sentinel ("-" or 7). The failing rows
 * then show that a rejected input leaves them untouched. Failures print the input's length, since
 * wide strings do not stream into the message.
 */
#include <gtest/gtest.h>

#include "platform/utils/StringHelpers.h"

using namespace ZRUtils;

// Per the table, reserved characters and '~' become upper-case %XX, and letters, digits and
// -_.!*'() pass through. A code point up to U+00FF is one byte, and anything higher is written as
// its UTF-8 bytes, e.g. U+20AC gives E2 82 AC.
TEST(StringHelpersTests, UrlEncodeKeepsUnreservedAndEncodesUtf8BeyondLatin1)
{
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"a b/c", L"a%20b%2Fc"},
        {L"Az09-_.!*'()", L"Az09-_.!*'()"},
        {L"~:?&=", L"%7E%3A%3F%26%3D"},
        {L"\u00E9", L"%E9"},        // Latin-1 keeps its one byte
        {L"\u20AC", L"%E2%82%AC"},  // not %AC, the low byte
        {L"\u4E2D", L"%E4%B8%AD"},
        {L"x\U0001F600", L"x%F0%9F%98%80"},  // beyond the BMP
        {L"", L""},
    };
    // The empty row shows that empty input encodes to an empty result.
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out);
}

TEST(StringHelpersTests, ComparisonReplacementAndEncoding)
{
    EXPECT_TRUE(EqualsNoCase(L"Vid_1234", L"vID_1234"));
    EXPECT_FALSE(EqualsNoCase(L"abc", L"abcd"));
    EXPECT_EQ(CompareNoCase(L"ABC", L"abc"), 0);
    EXPECT_LT(CompareNoCase(L"ab", L"ABC"), 0);
    EXPECT_GT(CompareNoCase(L"abd", L"ABC"), 0);
    EXPECT_TRUE(EndsWith(L"file.ini", L".ini"));
    EXPECT_FALSE(EndsWith(L"file.INI", L".ini"));
    EXPECT_FALSE(StartsWith(L"ab", L"abc"));
    EXPECT_TRUE(StartsWith(L"abc", L"ab"));

    // Matches are found left to right and replaced text is not searched again: "aaa" matches "aa"
    // at 0, leaving "b" + "a" = "ba".
    EXPECT_EQ(ReplaceAll(L"aaa", L"aa", L"b"), L"ba");
    EXPECT_EQ(ReplaceAll(L"a.b.c", L".", L"::"), L"a::b::c");
    // An empty pattern leaves the text as it is rather than inserting at every position.
    EXPECT_EQ(ReplaceAll(L"abc", L"", L"x"), L"abc");
    EXPECT_EQ(ReplaceAll(L"", L"a", L"x"), L"");

    // Each character contributes its low byte only, so U+0141 gives 41, the same as 'A'.
    EXPECT_EQ(HexEncode(L"A\u00FF\u0141"), L"41FF41");
    EXPECT_TRUE(IsAscii(L"plain text"));
    EXPECT_FALSE(IsAscii(L"caf\u00E9"));
    // An empty string counts as neither ASCII nor hex, and a "0x" prefix is not hex.
    EXPECT_FALSE(IsAscii(L""));
    EXPECT_TRUE(IsHexString(L"0aF9"));
    EXPECT_FALSE(IsHexString(L"0x1"));
    EXPECT_FALSE(IsHexString(L""));
}

TEST(StringHelpersTests, GuidTextRoundTrip)
{
    std::wstring text;
    ASSERT_TRUE(GetUsbPrintInterfaceGuidString(text));
    EXPECT_EQ(text, L"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}");
    GUID guid{};
    // Lower-case hex is accepted, although GetUsbPrintInterfaceGuidString writes upper case.
    ASSERT_TRUE(StringToGuid(L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", guid));
    EXPECT_EQ(guid.Data1, 0x28D78FADu);
    EXPECT_EQ(guid.Data2, 0x5A12);
    EXPECT_EQ(guid.Data4[7], 0xC2);
    EXPECT_FALSE(StringToGuid(L"", guid));
    // A GUID with a group missing is rejected.
    EXPECT_FALSE(StringToGuid(L"{28D78FAD-5A12-11D1-AE5B}", guid));
}

// Brackets are stripped from an IPv6 host, and a bare IPv6 literal is the host with no port. An
// unclosed bracket fails, and so does a single name without a dot.
TEST(StringHelpersTests, SplitHostPort)
{
    const struct {
        std::wstring in;
        bool ok;
        std::wstring host, port;
    } cases[] = {
        {L"[fe80::1]:8080", true, L"fe80::1", L"8080"},
        {L"[fe80::1]", true, L"fe80::1", L""},
        {L"10.0.0.5:631", true, L"10.0.0.5", L"631"},
        {L"printer.example", true, L"printer.example", L""},
        {L"fe80::1", true, L"fe80::1", L""},
        {L"[fe80::1", false, L"-", L"-"},
        {L"printer", false, L"-", L"-"},
    };
    for (const auto& c : cases) {
        std::wstring host = L"-", port = L"-";
        EXPECT_EQ(SplitHostPort(c.in, host, port), c.ok) << c.in.size();
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// Only ASCII digits up to 65535 are accepted, and leading zeros are allowed. A sign, a space, a
// letter, U+0660 or too many digits all fail.
TEST(StringHelpersTests, ParsePortNumber)
{
    const struct {
        std::wstring in;
        bool ok;
        unsigned short port;
    } cases[] = {
        {L"0", true, 0},      {L"80", true, 80}, {L"00080", true, 80},  {L"65535", true, 65535},
        {L"65536", false, 7}, {L"", false, 7},   {L"123456", false, 7}, {L"+80", false, 7},
        {L" 80", false, 7},   {L"8o", false, 7}, {L"99999", false, 7},  {L"\x0660", false, 7},
    };
    for (const auto& c : cases) {
        unsigned short port = 7;
        EXPECT_EQ(ParsePortNumber(c.in, port), c.ok) << c.in.size();
        EXPECT_EQ(port, c.port) << c.in.size();
    }
}

TEST(StringHelpersTests, AddressLiterals)
{
    // A numeric zone index and a prefix length are accepted, but a named zone, a second "::", nine
    // groups or an incomplete embedded IPv4 are not.
    for (const wchar_t* yes : {L"::1", L"fe80::1%12", L"::ffff:10.0.0.5", L"2001:db8::/32", L"1:2:3:4:5:6:7:8"})
        EXPECT_TRUE(IsIPv6Literal(yes)) << std::wstring(yes).size();
    for (const wchar_t* no :
         {L"", L"1:2", L"fe80::1%eth0", L"1::2::3", L"fe80::g", L"1:2:3:4:5:6:7:8:9", L"::ffff:10.0.0"})
        EXPECT_FALSE(IsIPv6Literal(no)) << std::wstring(no).size();

    // An IPv4 literal may carry ":port" up to 65535. An octet above 255, trailing text, a missing
    // octet or another separator is rejected.
    for (const wchar_t* yes : {L"10.0.0.5", L"10.0.0.5:80", L"255.255.255.255:65535"})
        EXPECT_TRUE(IsIPv4Literal(yes));
    for (const wchar_t* no : {L"10.0.0.256", L"10.0.0.5:70000", L"10.0.0.5x", L"10.0.0", L"10.0.0.5;80", L"host"})
        EXPECT_FALSE(IsIPv4Literal(no));
}
