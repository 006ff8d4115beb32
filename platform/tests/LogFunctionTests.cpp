// Scope tracer: entry, exit and result lines, typed results, parameters,
// pending text, indentation, duration, name parsing and the last error.
#include <cerrno>
#include <functional>
#include <regex>

#include "LogTestSupport.h"
#include "platform/utils/Exceptions.h"
#include "platform/winapi/KernelObjects.h"

using namespace ZRLogging;
using namespace ZRLogTest;

namespace {

constinit CLogSourceFile s_functionFile("tests/LogFunctionTests.cpp");

// Every test in this fixture starts from category mask 0x34000FFF; the ParametersAndPendingText
// cases show that this mask lets entry lines, "(IP) " parameter tags and error tags through.
class LogFunctionTest : public LogFixture {
protected:
    void SetUp() override { registry.SetDword(kRoot, L"LogCategories", 0x34000FFF); }
};

// ParseFunctionName drops namespaces and template argument lists, including nested ones. The class
// name is the last component before the function, and the short name is class::function. A name
// with no class gives an empty class name, a leading "::" is ignored, and empty input gives two
// empty strings.
TEST(LogParseFunctionName, ClassAndShortName)
{
    struct Case {
        const wchar_t* qualified;
        const wchar_t* className;
        const wchar_t* shortName;
    };
    const Case cases[] = {
        {L"ZRUtils::CPathUtils::GetPathOfExecutable", L"CPathUtils", L"CPathUtils::GetPathOfExecutable"},
        {L"ZRDeviceModel::CDeviceT<ZRX::IFoo, 3>::Open", L"CDeviceT", L"CDeviceT::Open"},
        {L"A::B<C<D>, E>::F<int>", L"B", L"B::F"},
        {L"WinMain", L"", L"WinMain"},
        {L"::Global::Run", L"Global", L"Global::Run"},
        {L"CFoo::Bar", L"CFoo", L"CFoo::Bar"},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        std::wstring className, shortName;
        ParseFunctionName(c.qualified, className, shortName);
        EXPECT_EQ(className, c.className) << ZRUtils::WideToUtf8(c.qualified);
        EXPECT_EQ(shortName, c.shortName) << ZRUtils::WideToUtf8(c.qualified);
    }
    // A 300-character name with no separator is cut to a 255-character short name.
    std::wstring className, shortName;
    ParseFunctionName(std::wstring(300, L'x').c_str(), className, shortName);
    EXPECT_EQ(shortName.size(), 255u);
}

// The tag keeps only the part after the last slash or backslash, whichever kind it is, and
// lower-cases it.
TEST(LogSourceFileTag, FolderDroppedAndLowerCased)
{
    const CLogSourceFile tag("src\\Device/Manager\\CUsbDevice.CPP");
    EXPECT_STREQ(tag.GetFileName(), L"cusbdevice.cpp");
    const CLogSourceFile bare("Plain.h");
    EXPECT_STREQ(bare.GetFileName(), L"plain.h");
}

// A failing code at exit adds a "(**)" line after the exit line. Only its prefix is compared,
// because the message text after it comes from the system.
TEST_F(LogFunctionTest, FailingResultIsFollowedByItsErrorText)
{
    {
        CLogFunction scope(&Module(), &s_functionFile, L"ZRTest::CFoo::Bar", 10);
        // m_hr is written directly here instead of through SetResult, and the destructor still
        // picks it up.
        scope.m_hr = static_cast<HRESULT>(0x83E8FAF7u);
    }
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], L"(->) CFoo::Bar");
    EXPECT_EQ(lines[1], L"(<-) CFoo::Bar");
    EXPECT_EQ(lines[2].rfind(L"(**) [Err: 0x83E8FAF7] ", 0), 0u);
}

TEST_F(LogFunctionTest, ErrorTextIsWrittenWhateverTheCategoriesHold)
{
    registry.SetDword(kRoot, L"LogCategories", 0xFFF);  // no 0x20000000: the error line has no tag
    {
        CLogFunction scope(&Module(), &s_functionFile, L"ZRTest::CFoo::Bar", 10);
        // With the tag bit off, the error text is still the last line, only without the "(**) "
        // prefix.
        scope.SetResult(E_ACCESSDENIED);
    }
    EXPECT_EQ(Lines().back(), L"[Err: 0x80070005] Access is denied.");
}

// SetReturn writes a "Return:" line through the given formatter and also sets the scope's code.
// false becomes 1 and the int 87 becomes 0x57, and each is reported as error text at exit. true
// leaves no error line.
TEST_F(LogFunctionTest, TypedResultsWriteReturnLineAndSetTheCode)
{
    struct Case {
        std::function<void(CLogModule&)> run;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {[](CLogModule& m) {
             CLogFunctionT<bool> scope(&LogBoolReturn, &m, &s_functionFile, L"ZRTest::CFoo::Ok", 1);
             scope.SetReturn(false);
         },
         {L"(->) CFoo::Ok", L"Return: FALSE", L"(<-) CFoo::Ok", L"(**) [Err: 0x00000001] Incorrect function."}},
        {[](CLogModule& m) {
             CLogFunctionT<bool> scope(&LogBoolReturn, &m, &s_functionFile, L"ZRTest::CFoo::Ok", 1);
             scope.SetReturn(true);
         },
         {L"(->) CFoo::Ok", L"Return: TRUE", L"(<-) CFoo::Ok"}},
        {[](CLogModule& m) {
             CLogFunctionT<int> scope(&LogIntReturn, &m, &s_functionFile, L"ZRTest::CFoo::Count", 1);
             scope.SetReturn(87);
         },
         {L"(->) CFoo::Count", L"Return: 87", L"(<-) CFoo::Count",
          L"(**) [Err: 0x00000057] The parameter is incorrect."}},
    };
    for (const auto& c : cases) {
        ::unlink(temp.File("trace.log").c_str());
        // Each case starts from an empty log file and a fresh module, so Lines() holds only that
        // case's output.
        module.reset();
        c.run(Module());
        EXPECT_EQ(Lines(), c.lines);
    }
}

// Comparing the masks, 0x400 switches entry lines and 0x4000000 switches parameters. When both are
// off, the display name and parameters are held and joined to the next record instead of being
// dropped.
TEST_F(LogFunctionTest, ParametersAndPendingText)
{
    struct Case {
        DWORD categories;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {0x34000FFF, {L"(->) (IP) CFoo::Bar, n=5 s=abc", L"(##) oops", L"(<-) CFoo::Bar"}},
        // entries off, parameters on: the entry line is tagged "(IP) " only
        {0x34000BFF, {L"(IP) CFoo::Bar, n=5 s=abc", L"(##) oops", L"(<-) CFoo::Bar"}},
        // both off: the first record written carries the pending display name
        {0x30000BFF, {L"(##) CFoo::Bar, oops", L"(<-) CFoo::Bar"}},
    };
    for (const auto& c : cases) {
        ::unlink(temp.File("trace.log").c_str());
        module.reset();
        registry.SetDword(kRoot, L"LogCategories", c.categories);
        {
            // The parameters, formatted with %d and a narrow %S string, follow the name after ",
            // ".
            CLogFunction scope(&Module(), &s_functionFile, L"ZRTest::CFoo::Bar", 1, L"n=%d s=%S", 5, "abc");
            // LOG_ERROR records carry the "(##) " tag.
            scope.LogFormattedString(LOG_ERROR, 2, L"%s", L"oops");
        }
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(LogFunctionTest, IncompleteTextJoinsTheNextCompleteRecord)
{
    {
        CLogFunction scope(&Module(), &s_functionFile, L"ZRTest::CFoo::Bar", 1);
        // Passing false leaves the text pending, and the next complete record is written after it
        // on the same line.
        scope.LogSimpleString(LOG_ERROR, 2, L"part one, ", false);
        scope.LogSimpleString(LOG_ERROR, 3, L"part two");
    }
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"(->) CFoo::Bar", L"(##) part one, part two", L"(<-) CFoo::Bar"}));
}

TEST_F(LogFunctionTest, NestedScopesAreIndentedByTwo)
{
    // LogOptions 0x200000 turns on indentation. Each open scope adds two spaces after the tag, and
    // a record sits one level deeper than its scope's entry line.
    registry.SetDword(kRoot, L"LogOptions", 0x200000);
    {
        CLogFunction outer(&Module(), &s_functionFile, L"ZRTest::CFoo::Outer", 1);
        {
            CLogFunction inner(&Module(), &s_functionFile, L"ZRTest::CFoo::Inner", 2);
            inner.LogFormattedString(LOG_WARNING, 3, L"deep");
        }
    }
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"(->) CFoo::Outer", L"(->)   CFoo::Inner", L"(WN)     deep",
                                                  L"(<-)   CFoo::Inner", L"(<-) CFoo::Outer"}));
}

TEST_F(LogFunctionTest, DurationEndsTheExitLine)
{
    // LogOptions 0x400000 appends the elapsed microseconds and a trailing space to the exit line.
    registry.SetDword(kRoot, L"LogOptions", 0x400000);
    {
        CLogFunction scope(&Module(), &s_functionFile, L"ZRTest::CFoo::Bar", 1);
    }
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[1], std::wregex(LR"(\(<-\) CFoo::Bar \(Dur: \d+ us\) )")))
        << ZRUtils::WideToUtf8(lines[1]);
}

TEST_F(LogFunctionTest, ExitWhileAnExceptionIsAliveIsMarked)
{
    {
        CLogFunction scope(&Module(), &s_functionFile, L"ZRTest::CFoo::Bar", 1);
        EXCEPTION_RECORD record{};
        record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
        // While this exception object exists, the inner scope's exit line carries the
        // pending-exception marker. Locals die in reverse order, so `alive` is gone before `scope`
        // exits and the outer exit line stays plain.
        ZRUtils::CWin32Exception alive(record);
        CLogFunction inner(&Module(), &s_functionFile, L"ZRTest::CFoo::Inner", 2);
    }
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], L"(<-) CFoo::Inner   *** UNHANDLED EXCEPTION PENDING ***");
    EXPECT_EQ(lines[3], L"(<-) CFoo::Bar");
}

// Entry with parameters, both record kinds, exit and the error text must leave the Win32 last
// error and errno unchanged. The five lines are entry, two records, exit and error text.
TEST_F(LogFunctionTest, TracingKeepsLastErrorAndErrno)
{
    ZRWinApi::SetLastError(1234);
    errno = EAGAIN;
    {
        CLogFunction scope(&Module(), &s_functionFile, L"ZRTest::CFoo::Bar", 1, L"%d", 1);
        scope.LogFormattedString(LOG_ERROR, 2, L"x");
        scope.LogSimpleString(LOG_ERROR, 3, L"y");
        EXPECT_EQ(ZRWinApi::GetLastError(), 1234u);
        scope.m_hr = E_FAIL;
    }
    EXPECT_EQ(ZRWinApi::GetLastError(), 1234u);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(Lines().size(), 5u);
}

// With a null module and a null source file nothing is written, yet the display name is still
// parsed and SetReturn passes its argument back.
TEST(LogFunctionWithoutModule, WritesNothingAndStillWorks)
{
    CLogFunctionT<int> scope(&LogIntReturn, nullptr, nullptr, L"ZRTest::CFoo::Bar", 1, L"%d", 3);
    scope.LogFormattedString(LOG_ERROR, 2, L"x");
    EXPECT_STREQ(scope.GetDisplayName(), L"CFoo::Bar");
    EXPECT_EQ(scope.SetReturn(4), 4);
}

}  // namespace
