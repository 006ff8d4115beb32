/*
 * Checks that CCommandLine takes words starting with '-' as options. An option's value is the next
 * word unless that word starts with '-', and names match in any case. A repeated option replaces
 * the value but keeps the first spelling, while '/' and a lone '-' are plain words. The tests also
 * cover SplitCommandLine's quote and backslash rules, and that default construction reads the
 * command line through g_pKernelApi.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/utils/CommandLine.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

using ZRUtils::CCommandLine;

// Comparing whole maps checks the stored spelling of each name exactly, not only the lookup.
TEST(CommandLineTests, OptionsAndValuesFromTheArguments)
{
    using Options = std::map<std::wstring, std::wstring>;
    struct Case {
        const wchar_t* line;
        Options options;  // names as stored
    };
    const Case cases[] = {
        {L"Tessfold -langid 1031 -silent", {{L"langid", L"1031"}, {L"silent", L""}}},
        {L"Tessfold -c /home/me/printers.ini extra", {{L"c", L"/home/me/printers.ini"}}},
        {L"Tessfold /LangId 1033", {}},  // "/" starts a plain argument on Linux
        {L"Tessfold -LangId 1033 -langid 1036", {{L"LangId", L"1036"}}},
        {L"Tessfold -c", {{L"c", L""}}},
        {L"Tessfold - -app x", {{L"app", L"x"}}},
        {L"Tessfold plain -uiDll \"/opt/my dir/TessfoldUI.so\"", {{L"uiDll", L"/opt/my dir/TessfoldUI.so"}}},
        {L"Tessfold -c -silent", {{L"c", L""}, {L"silent", L""}}},
        {L"Tessfold", {}},
    };
    for (const auto& c : cases) {
        // Narrows each wchar_t to a char, which is enough for these ASCII lines.
        SCOPED_TRACE(testing::Message() << std::string(c.line, c.line + wcslen(c.line)));
        const CCommandLine line(c.line);
        EXPECT_EQ(c.options, Options(line.GetOptions().begin(), line.GetOptions().end()));
    }
}

TEST(CommandLineTests, OptionNamesMatchInAnyCase)
{
    const CCommandLine line(L"Tessfold -LangId 1033 -Silent");
    std::wstring value = L"unchanged";
    EXPECT_TRUE(line.GetOption(L"LANGID", value));
    EXPECT_EQ(L"1033", value);
    EXPECT_TRUE(line.GetOption(L"silent", value));
    EXPECT_EQ(L"", value);
    EXPECT_TRUE(line.HasOption(L"langid"));
    EXPECT_FALSE(line.HasOption(L"lang"));
    EXPECT_FALSE(line.GetOption(L"langidx", value));
}

TEST(CommandLineTests, ProgramNameFirstArgumentAndArgumentsText)
{
    const CCommandLine line(L"\"/opt/c app/Tessfold\" -c  /tmp/devices.ini");
    EXPECT_EQ(L"/opt/c app/Tessfold", line.GetProgramName());
    EXPECT_EQ(L"-c", line.GetFirstArgument());
    // The two spaces survive, so the arguments text is the raw remainder after the program name
    // rather than rejoined words.
    EXPECT_EQ(L"-c  /tmp/devices.ini", line.GetArgumentsText());

    const CCommandLine bare(L"/usr/bin/Tessfold");
    EXPECT_EQ(L"/usr/bin/Tessfold", bare.GetProgramName());
    EXPECT_EQ(L"", bare.GetFirstArgument());
    EXPECT_EQ(L"", bare.GetArgumentsText());
}

TEST(CommandLineTests, SplittingFollowsTheQuotingRules)
{
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> arguments;
    };
    // Backslashes not before a quote stay literal. An even run of backslashes before a quote is
    // halved and the quote toggles quoting, while \" gives a literal quote. Inside quotes, "" also
    // gives one quote, as in "e""f" → e"f.
    const Case cases[] = {
        {L"prog a\tb  c", {L"prog", L"a", L"b", L"c"}},
        {L"\"C:\\a b\\prog\" x", {L"C:\\a b\\prog", L"x"}},
        {L"prog \"a b\" \"\"", {L"prog", L"a b", L""}},
        {L"prog a\\\\b \\\"q\\\" \"x\\\\\"", {L"prog", L"a\\\\b", L"\"q\"", L"x\\"}},
        {L"prog a\"b c\"d \"e\"\"f\"", {L"prog", L"ab cd", L"e\"f"}},
        {L"prog \"unterminated arg", {L"prog", L"unterminated arg"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.arguments, ZRUtils::SplitCommandLine(c.line));
    }
}

TEST(CommandLineTests, DefaultConstructionReadsTheKernelFacade)
{
    class CFakeKernel : public ZRWinApi::CKernelApiWrapper {
    public:
        using CKernelApiWrapper::CKernelApiWrapper;
        LPWSTR GetCommandLineW() override { return text; }
        // Kept as a member array so the LPWSTR returned by GetCommandLineW stays valid as long as
        // the fake does.
        wchar_t text[64] = L"Tessfold -c /srv/devices.ini";
    };
    CFakeKernel fake(ZRWinApi::g_pKernelApi);
    // The fake is put in place of g_pKernelApi for the rest of the test, so CCommandLine() reads
    // its text.
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &fake);
    std::wstring value;
    // "C" finds the option written as "-c".
    EXPECT_TRUE(CCommandLine().GetOption(L"C", value));
    EXPECT_EQ(L"/srv/devices.ini", value);
}
