/*
 * Tests conversion between wide text and UTF-8, UTF-16LE and code page 1252, and the MSVC-style
 * printf formatting of FormatW and FormatA. Each test compares exact bytes or characters, so
 * changes to encoding, error replacement or specifier handling show up here.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/utils/StringUtils.h"

using namespace ZRUtils;

TEST(TextConversion, Utf8RoundTripsEveryPlane)
{
    // Covers UTF-8 sequences of one, two, three and four bytes.
    const std::wstring text = L"A\u00e9\u20ac\U0001F600z";
    const std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(Utf8ToWide(utf8), text);
}

TEST(TextConversion, MalformedUtf8BecomesReplacementAndKeepsTheRest)
{
    // Per the table, a truncated, overlong or surrogate sequence becomes a single U+FFFD, and
    // decoding resumes with the next byte.
    struct Case {
        std::string input;
        std::wstring expected;
    } cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},          // truncated sequence
        {"\xC0\xAF", L"\uFFFD"},      // overlong "/" — must not decode to '/'
        {"\xED\xA0\x80", L"\uFFFD"},  // surrogate
        {"\xE2\x82"
         "x",
         L"\uFFFDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.input), c.expected) << c.input;
    }
}

TEST(TextConversion, LengthFormsDropTrailingNul)
{
    const char text[] = "abc";
    // The length 4 counts the trailing NUL, which is dropped; -1 reads up to the NUL.
    EXPECT_EQ(Utf8ToWide(text, 4), L"abc");
    EXPECT_EQ(Utf8ToWide(text, -1), L"abc");
    EXPECT_EQ(Utf8ToWide(text, 2), L"ab");
    EXPECT_EQ(WideToUtf8(L"xyz", -1), "xyz");
    // A null pointer with -1 gives an empty string.
    EXPECT_EQ(WideToUtf8(nullptr, -1), "");
}

TEST(TextConversion, Utf16LeUsesSurrogatePairs)
{
    // U+1F600 becomes the pair D83D DE00, each unit written low byte first.
    const std::string bytes = WideToUtf16LE(L"A\U0001F600");
    EXPECT_EQ(bytes, std::string("A\0\x3D\xD8\x00\xDE", 6));
    EXPECT_EQ(Utf16LEToWide(bytes), L"A\U0001F600");
    // A lone high surrogate decodes to U+FFFD.
    EXPECT_EQ(Utf16LEToWide(std::string("\x3D\xD8", 2)), L"\uFFFD");  // lone surrogate
}

TEST(TextConversion, CodePage1252)
{
    // A character outside 1252 becomes '?', e.g. U+4E2D.
    EXPECT_EQ(WideToCp1252(L"\u20ac\u00e9\u0152x\u4e2d"), "\x80\xE9\x8Cx?");
    EXPECT_EQ(Cp1252ToWide("\x80\xE9\x9F"), L"\u20ac\u00e9\u0178");
}

TEST(MsvcFormat, WideFormatReadsMsvcSpecifiers)
{
    // In the wide form, %s takes a wide string and %S a narrow one, as in MSVC. %hs is always
    // narrow, and %ls and %ws are always wide.
    EXPECT_EQ(FormatW(L"%s|%S|%hs|%ls|%ws", L"wide", "narrow", "hn", L"lw", L"ww"), L"wide|narrow|hn|lw|ww");
    EXPECT_EQ(FormatW(L"%c%C", L'\u00e9', 'n'), L"\u00e9n");
    EXPECT_EQ(
        FormatW(L"%I64d %I64u %I64X", std::int64_t{-5000000000}, std::uint64_t{1} << 40, std::uint64_t{0xABCDEF0123}),
        L"-5000000000 1099511627776 ABCDEF0123");
    EXPECT_EQ(
        FormatW(L"%ld %lu %08X %-4d| %5.1f %%", std::int32_t{-7}, std::uint32_t{4000000000u}, 0x83E8F4FFu, 3, 2.25),
        L"-7 4000000000 83E8F4FF 3   |   2.2 %");
    EXPECT_EQ(FormatW(L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abcdef"), L"[   ab][ab   ][ab]");
    EXPECT_EQ(FormatW(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
}

TEST(MsvcFormat, NarrowFormatReadsMsvcSpecifiers)
{
    // In the narrow form, %S takes wide text and writes UTF-8, so é becomes C3 A9.
    EXPECT_EQ(FormatA("%s|%S|%hs|%ls", "narrow", L"w\u00e9", "hn", L"lw"), "narrow|w\xC3\xA9|hn|lw");
    // '*' reads the width from the next argument: 4 gives "   7", and with '-' width 3 gives "1
    // ".
    EXPECT_EQ(FormatA("%*d|%-*d|", 4, 7, 3, 1), "   7|1  |");
}

TEST(MsvcFormat, PointerIsUpperCaseHexOfPointerWidth)
{
    // %p is zero-padded to two hex digits per pointer byte, in upper case.
    const auto p = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xBEEF));
    const std::string text = FormatA("%p", p);
    EXPECT_EQ(text.size(), sizeof(void*) * 2);
    EXPECT_EQ(text.substr(text.size() - 4), "BEEF");
    EXPECT_EQ(text.find_first_not_of('0'), text.size() - 4);
}

TEST(MsvcFormat, TruncatedSpecificationStopsCleanly)
{
    // A specification cut off at the end writes nothing, an unknown %q is copied unchanged, and %n
    // writes no text even with a null pointer.
    EXPECT_EQ(FormatW(L"abc %"), L"abc ");
    EXPECT_EQ(FormatW(L"rate %I64"), L"rate ");
    EXPECT_EQ(FormatW(L"odd %q!"), L"odd %q!");
    EXPECT_EQ(FormatA("x%n", static_cast<int*>(nullptr)), "x");
}
