/*
 * Tests SelectUiLanguage, which reduces a language to one of the translations. The language comes
 * from a -langid option on the command line, or else from the user's UI language or the language
 * passed in. The fixture's fake kernel supplies both the user language and the command line. Other
 * tests check how locale names and the LANGUAGE, LC_ALL, LC_MESSAGES and LANG variables give the
 * user's language. CLocaleEnvironment sets those variables for a scope and restores them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "platform/utils/UiLanguage.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

using ZRUtils::SelectUiLanguage;

namespace {

// The user's language and the command line as a test sets them.
class CLanguageKernel : public ZRWinApi::CKernelApiWrapper {
public:
    LANGID GetUserDefaultUILanguage() override { return userLanguage; }
    // The pointer lives inside commandLine and stays valid until the string is reassigned.
    LPWSTR GetCommandLineW() override { return commandLine.data(); }
    LANGID userLanguage = 0x0409;
    std::wstring commandLine = L"Tessfold";
};

class UiLanguageTests : public ::testing::Test {
protected:
    CLanguageKernel m_kernel;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> m_swap{ZRWinApi::g_pKernelApi, &m_kernel};
};

// Sets the locale variables for a scope and puts the old values back.
class CLocaleEnvironment {
public:
    // nullptr unsets a variable, while any string, even an empty one, sets it.
    CLocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
    {
        const char* values[] = {language, lcAll, lcMessages, lang};
        for (int i = 0; i < 4; ++i) {
            const char* old = std::getenv(kNames[i]);
            // An absent variable is saved as nullopt, so the destructor unsets it rather than
            // setting it to "".
            m_saved[i] = old ? std::optional<std::string>(old) : std::nullopt;
            Set(kNames[i], values[i]);
        }
    }
    ~CLocaleEnvironment()
    {
        for (int i = 0; i < 4; ++i) Set(kNames[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
    }

private:
    static void Set(const char* name, const char* value)
    {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> m_saved[4];
};

}  // namespace

TEST_F(UiLanguageTests, CommandLineWinsAndVariantsReduceToTheirTranslation)
{
    struct Case {
        LANGID user;
        const wchar_t* commandLine;
        LANGID expected;
    };
    // The option name ignores case and takes a decimal value. A value that is not a number, or no
    // value at all, counts as 0 and ends in English 1033, not in the user's language.
    const Case cases[] = {
        {0x0C07, L"Tessfold", 0x0407},                // German (Austria)
        {0x0411, L"Tessfold -langid 1036", 0x040C},   // the option wins over Japanese
        {0x0407, L"Tessfold -LangId 3082", 1034},     // Spanish, modern sort
        {0x0407, L"Tessfold -langid 1027", 0x040A},   // Catalan shows Spanish
        {0x0418, L"Tessfold", 1033},                  // Romanian has no translation
        {0x0407, L"Tessfold -langid German", 1033},   // not a number
        {0x0407, L"Tessfold -silent -langid", 1033},  // no value: 0
        {0x0407, L"Tessfold /langid 1036", 0x0407},   // "/" is no option on Linux
        {0x0804, L"Tessfold -c x.ini", 0x0804},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.user << " "
                                        << std::string(c.commandLine, c.commandLine + wcslen(c.commandLine)));
        m_kernel.userLanguage = c.user;
        m_kernel.commandLine = c.commandLine;
        EXPECT_EQ(c.expected, SelectUiLanguage());
        // Passing 0 behaves like passing no argument.
        EXPECT_EQ(c.expected, SelectUiLanguage(0));
    }
}

TEST_F(UiLanguageTests, LibraryFormStartsFromItsOwnLanguage)
{
    m_kernel.userLanguage = 0x0411;
    // A given language replaces the user's language and is reduced the same way, e.g. 0x0C04 gives
    // 0x0404. A -langid option still wins over it.
    EXPECT_EQ(0x0416, SelectUiLanguage(0x0416));
    EXPECT_EQ(0x0404, SelectUiLanguage(0x0C04));
    m_kernel.commandLine = L"Tessfold -langid 1031";
    EXPECT_EQ(0x0407, SelectUiLanguage(0x0416));
}

TEST_F(UiLanguageTests, EveryLanguageEndsInOneOfTheTwentyThreeTranslations)
{
    const std::set<LANGID> translations = {1025, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038,
                                           1040, 1041, 1042, 1043, 1044, 1045, 1046, 1049, 1053, 1055, 2052};
    std::set<LANGID> seen;
    int translated = 0;
    // The counter is unsigned, so it can reach 0x10000 and stop; a LANGID counter would wrap and
    // loop forever.
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        const LANGID result = SelectUiLanguage(static_cast<LANGID>(id));
        seen.insert(result);
        // Counts the ids that reach a translation other than English 1033.
        if (result != 1033) ++translated;
    }
    EXPECT_EQ(translations, seen);
    EXPECT_EQ(93 - 16, translated);  // the table's entries but the 16 English variants
}

TEST(UiLanguageLocaleTests, LocaleNamesAndVariablesGiveTheUsersLanguage)
{
    struct NameCase {
        const char* locale;
        LANGID expected;
    };
    const NameCase names[] = {
        {"de_DE.UTF-8", 0x0407},
        {"de_AT", 0x0C07},
        {"pt_BR", 0x0416},
        {"pt_PT.UTF-8", 0x0816},
        {"es_ES", 0x0C0A},
        {"zh_TW.Big5", 0x0404},
        {"fr", 0x040C},
        {"de_BE@euro", 0x0407},
        {"C", 0},
        {"sr_RS", 0},
    };
    // A language_COUNTRY pair maps to its own id, dropping any codeset or @modifier. A bare
    // language maps to its primary id, while "C" and pairs without an entry give 0.
    for (const auto& c : names) EXPECT_EQ(c.expected, ZRUtils::LangIdFromLocaleName(c.locale)) << c.locale;

    {
        // An empty LC_ALL is skipped, and LC_MESSAGES comes before LANG: nb_NO gives 0x0414.
        CLocaleEnvironment env(nullptr, "", "nb_NO.UTF-8", "de_DE.UTF-8");
        EXPECT_EQ(0x0414, ZRUtils::GetLocaleUiLanguage());
    }
    {
        // The first entry of LANGUAGE's colon-separated list beats LC_ALL. With no fake installed,
        // the facade's GetUserDefaultUILanguage gives the same answer.
        CLocaleEnvironment env("fr_CA:en_US", "de_DE.UTF-8", nullptr, nullptr);
        EXPECT_EQ(0x0C0C, ZRUtils::GetLocaleUiLanguage());
        EXPECT_EQ(0x0C0C, ZRWinApi::g_pKernelApi->GetUserDefaultUILanguage());
    }
    {
        CLocaleEnvironment env(nullptr, nullptr, nullptr, "C.UTF-8");
        // "C.UTF-8", like having no variables set, falls back to 0x0409.
        EXPECT_EQ(0x0409, ZRUtils::GetLocaleUiLanguage());
    }
    {
        CLocaleEnvironment env(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(0x0409, ZRUtils::GetLocaleUiLanguage());
    }
}
