/*
 * Checks that CBase64<wchar_t> encodes text as UTF-8 with standard "=" padding and a CRLF after
 * every 76 output characters, including at the end. It also checks that Encode returns a buffer
 * kept by the encoder, that GetSize counts the terminator, and how null input is answered.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crypt/Base64.h"

namespace {

// A null result becomes "<null>", so a failed encode shows up in the comparison instead of
// reaching the wstring constructor.
std::wstring Encode(const std::wstring& text)
{
    ZRCrypt::CBase64<wchar_t> encoder;
    const wchar_t* out = encoder.Encode(text.size(), text.c_str());
    return out ? std::wstring(out) : L"<null>";
}

}  // namespace

TEST(Base64Tests, PaddingAndLineBreaks)
{
    // 57 input bytes encode to exactly 76 characters (57 / 3 × 4), one full line.
    const std::wstring line76 = L"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0";
    const std::wstring chars57 = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234";
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"", L""},
        {L"M", L"TQ=="},
        {L"Ma", L"TWE="},
        {L"Man", L"TWFu"},
        {L"Aladdin:open sesame", L"QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {chars57, line76 + L"\r\n"},
        {chars57 + L"M", line76 + L"\r\nTQ=="},
        {chars57 + chars57, line76 + L"\r\n" + line76 + L"\r\n"},
        {L"\u00E9", L"6Q=="},             // Latin-1: one byte
        {L"\u20AC", L"4oKs"},             // beyond Latin-1: UTF-8, not the low byte 0xAC
        {L"a\u00E9\u20AC", L"YcOp4oKs"},  // the whole text as UTF-8 then
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.in.size();
}

TEST(Base64Tests, OutputIsOwnedAndSized)
{
    ZRCrypt::CBase64<wchar_t> encoder;
    const wchar_t* first = encoder.Encode(2, L"Ma");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(encoder.GetSize(), 5u);  // four characters and the zero
    // A null input with a nonzero length gives null. With length zero, a null input gives an empty
    // string.
    EXPECT_EQ(encoder.Encode(1, nullptr), nullptr);
    ASSERT_NE(encoder.Encode(0, nullptr), nullptr);
    EXPECT_STREQ(encoder.Encode(0, nullptr), L"");
}
