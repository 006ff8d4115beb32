/*
 * Checks the generated per-language string tables and the checker that compares them with the 1033
 * table. LoadUIString finds a text by language and id and fails for an unknown one;
 * GetUIStringTables lists every table, FindUIStringTable picks one, and CheckStringTables reports,
 * per language, ids missing or unknown and texts whose & mnemonics or printf conversions differ.
 * The tests also check shipped texts, the tray menu's Exit item and the helpers that pick out
 * specifiers and mnemonics.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "resources/StringTableCheck.h"
#include "ui/resources/UIResourceData.h"

namespace ZRTessfoldUI {
namespace {

TEST(UIStringTablesTest, TextsAsShipped)
{
    std::wstring text;
    ASSERT_TRUE(LoadUIString(1033, 2005, text));
    EXPECT_EQ(L"     Serial Number", text);
    ASSERT_TRUE(LoadUIString(1033, 2019, text));
    EXPECT_EQ(
        L"The update is incomplete. To ensure that your printers are up to date, be sure to run the QM "
        L"Pellwright later.\n\nAre you sure you want to quit?",
        text);
    ASSERT_TRUE(LoadUIString(1033, 3101, text));
    EXPECT_EQ(L"Update is still in progress and will be aborted.  Do you really want to exit?", text);
    // An id with no entry gives false.
    EXPECT_FALSE(LoadUIString(1033, 9999, text));
    // Text beyond ASCII survives generation.
    ASSERT_TRUE(LoadUIString(1031, 3201, text));
    EXPECT_EQ(L"Ung\u00FCltige Konfigurationsdatei", text);
    // So does a language with no table.
    EXPECT_FALSE(LoadUIString(1, 2005, text));
}

TEST(UIStringTablesTest, EveryTableMatchesEnglish)
{
    std::size_t count = 0;
    const UIStringTable* tables = GetUIStringTables(&count);
    const UIStringTable* english = FindUIStringTable(1033);
    ASSERT_NE(nullptr, english);
    // The reference holds 67 entries.
    EXPECT_EQ(67u, english->count);
    for (std::size_t t = 0; t < count; ++t) {
        // Ids must strictly increase within each table, so a duplicate id fails too.
        for (std::size_t i = 1; i < tables[t].count; ++i)
            ASSERT_LT(tables[t].entries[i - 1].id, tables[t].entries[i].id) << tables[t].langId;
    }
    // Each problem is its own failure, so one run reports them all.
    const auto problems = CheckStringTables(*english, tables, count);
    for (const auto& problem : problems) ADD_FAILURE() << problem;
}

TEST(UIStringTablesTest, EveryLanguageOfTheLibraryHasATable)
{
    const LANGID languages[] = {1025, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038,
                                1040, 1041, 1042, 1043, 1044, 1045, 1046, 1049, 1053, 1055, 2052};
    std::size_t count = 0;
    GetUIStringTables(&count);
    // One table per listed language, 23 in all, and no more.
    EXPECT_EQ(std::size(languages), count);
    for (LANGID lang : languages) {
        std::wstring serial, title;
        ASSERT_TRUE(LoadUIString(lang, 2005, serial)) << lang;
        ASSERT_TRUE(LoadUIString(lang, 2015, title)) << lang;
        // The serial-number column leaves room for the check box; the title
        // prefix is followed directly by the version text.
        EXPECT_EQ(L"     ", serial.substr(0, 5)) << lang;
        // The sixth character must not be a space, so the prefix is exactly five spaces.
        EXPECT_NE(L' ', serial[5]) << lang;
        EXPECT_EQ(L" - ", title.substr(title.size() - 3)) << lang;
    }
}

TEST(UIStringTablesTest, TrayMenuExitIsTheExitButtonWithoutMnemonic)
{
    std::size_t count = 0;
    const UIStringTable* tables = GetUIStringTables(&count);
    for (std::size_t t = 0; t < count; ++t) {
        const LANGID lang = tables[t].langId;
        std::wstring button, item;
        ASSERT_TRUE(LoadUIString(lang, 2004, button)) << lang;
        ASSERT_TRUE(LoadMenuItemText(kTrayMenuId, kTrayMenuExitCommand, lang, item)) << lang;
        // "E&xit" -> "Exit"; East Asian buttons carry the key as "(&X)".
        const std::size_t suffix = button.find(L"(&");
        if (suffix != std::wstring::npos)
            button.erase(suffix);
        else
            button.erase(button.find(L'&'), 1);
        EXPECT_EQ(button, item) << lang;
    }
    std::wstring text;
    // A wrong command, a wrong menu and a language with no table each give false.
    EXPECT_FALSE(LoadMenuItemText(kTrayMenuId, 2004, 1033, text));
    EXPECT_FALSE(LoadMenuItemText(3302, kTrayMenuExitCommand, 1033, text));
    EXPECT_FALSE(LoadMenuItemText(kTrayMenuId, kTrayMenuExitCommand, 1027, text));
}

TEST(UIStringTablesTest, SpecifiersAndMnemonics)
{
    using Specs = std::vector<std::wstring>;
    EXPECT_EQ((Specs{L"%d"}), PrintfSpecifiers(L"failed on %d printers"));
    // "%%" is a literal percent and not reported; flags, width and the I64 size prefix stay part
    // of their specifier.
    EXPECT_EQ((Specs{L"%x", L"%I64d", L"%-5s"}), PrintfSpecifiers(L"(%x) 100%% %I64d %-5s"));
    EXPECT_EQ(1, MnemonicCount(L"E&xit"));
    // "&&" is an escaped ampersand and does not count as a mnemonic.
    EXPECT_EQ(0, MnemonicCount(L"Fish && Chips"));
    EXPECT_EQ(1, MnemonicCount(L"&A && B"));
}

TEST(UIStringTablesTest, CheckerReportsEveryKindOfDifference)
{
    const UIStringEntry english[] = {{1, L"E&xit"}, {2, L"%d printers"}, {3, L"Ready"}};
    const UIStringEntry other[] = {{1, L"Beenden"}, {2, L"%s Drucker"}, {4, L"Bereit"}};
    const UIStringTable reference{1033, english, 3};
    const UIStringTable tables[] = {reference, {1031, other, 3}};
    // The reference checked against itself gives nothing, so all four problems concern 1031, in id
    // order: id 1 loses its mnemonic, id 2 has %s for %d, id 3 is absent and id 4 exists only in
    // 1031.
    const auto problems = CheckStringTables(reference, tables, 2);
    ASSERT_EQ(4u, problems.size());
    EXPECT_EQ("1031: id 1 has other & mnemonics: Beenden", problems[0]);
    EXPECT_EQ("1031: id 2 has other printf conversions: %s Drucker", problems[1]);
    EXPECT_EQ("1031: id 3 missing", problems[2]);
    EXPECT_EQ("1031: id 4 unknown", problems[3]);
}

}  // namespace
}  // namespace ZRTessfoldUI
