/*
 * Checks the pseudo-localisation wrapper and the per-language string loader. PseudoTransform runs
 * over a table of inputs with exact expected results, and LoadDialogString is tried with a known
 * ID, an unknown ID and a language lacking the string. IsRightToLeft is checked with several
 * language IDs.
 */
#include <gtest/gtest.h>

#include "ui/framework/DialogStrings.h"

namespace ZRMfcUi {
namespace {

TEST(DialogStringsTest, PseudoTransformWrapsLinesAndText)
{
    struct Case {
        std::wstring text;
        bool english;
        std::wstring expected;
    };
    // English adds underscores inside the braces by length: one a side at 5 characters, two at 10,
    // and a six-and-three run at 50. A lone \r does not split a line.
    const Case cases[] = {
        {L"", true, L""},
        {L"Ready", false, L"{ Ready }"},
        {L"Ready", true, L"{_ Ready _}"},
        {L"0123456789", true, L"{__ 0123456789 __}"},
        {std::wstring(50, L'x'), true, L"{______ ___ " + std::wstring(50, L'x') + L" ______ ___}"},
        {L"a\nb", false, L"{{ a }\n{ b }}"},
        {L"a\n\nb", false, L"{{ a }\n{}\n{ b }}"},
        {L"a\n", false, L"{ a }\n"},
        {L"\n", false, L"{}\n"},
        {L"a\r\nb\r\n", false, L"{{ a }\r\n{ b }}\r\n"},  // a closing CRLF: the brace goes before it
        {L"a\r\n", false, L"{ a }\r\n"},
        {L"a\rb", false, L"{ a\rb }"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, PseudoTransform(c.text, c.english)) << c.text.size();
}

TEST(DialogStringsTest, LoadsInTheDialogsLanguageOnly)
{
    EXPECT_EQ(L"Ready", LoadDialogString(1033, 2200, false));
    EXPECT_EQ(L"{_ Ready _}", LoadDialogString(1033, 2200, true));
    EXPECT_EQ(L"{ Bereit }", LoadDialogString(1031, 2200, true));
    EXPECT_EQ(L"Unknown String ID: 4242", LoadDialogString(1033, 4242, true));
    EXPECT_EQ(L"Unknown String ID: 2200", LoadDialogString(0x0436, 2200, false));  // no English fall-back

    EXPECT_TRUE(IsRightToLeft(1025));
    EXPECT_TRUE(IsRightToLeft(1037));
    EXPECT_TRUE(IsRightToLeft(0x0801));  // another Arabic variant
    EXPECT_FALSE(IsRightToLeft(1033));
}

}  // namespace
}  // namespace ZRMfcUi
