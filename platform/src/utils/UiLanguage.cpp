// User-interface language resolution (see UiLanguage.h).
#include "platform/utils/UiLanguage.h"

#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>

#include "platform/utils/CommandLine.h"
#include "platform/winapi/IKernelApi.h"

namespace ZRUtils {
namespace {

// Returned whenever resolution finds nothing: a LANGID missing from LanguageTable, or a locale
// that no kLocales row matches.
constexpr LANGID kEnglishUS = 0x0409;

// Every LANGID with a translation, mapped to the variant the translation is for.
const std::map<LANGID, LANGID>& LanguageTable()
{
    // Inverted once so lookup is a single find: each row lists the variants sharing one
    // translation, and the map keys every variant to that row's translation LANGID.
    static const std::map<LANGID, LANGID> table =
        [] {
            struct Row {
                LANGID translation;
                std::initializer_list<LANGID> variants;
            };
            const Row rows[] = {
                {0x0401,
                 {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001,
                  0x3401, 0x3801, 0x3C01, 0x4001}},
                {0x0804, {0x0804, 0x1004}},
                {0x0404, {0x0404, 0x0C04, 0x1404, 0x7C04}},
                {0x0405, {0x0405}},
                {0x0406, {0x0406}},
                {0x0413, {0x0413, 0x0813}},
                {0x0409,
                 {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09, 0x3009,
                  0x3409, 0x4009, 0x4409, 0x4809}},
                {0x040B, {0x040B}},
                {0x040C, {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C}},
                {0x0407, {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
                {0x0408, {0x0408}},
                {0x040D, {0x040D}},
                {0x040E, {0x040E}},
                {0x0410, {0x0410, 0x0810}},
                {0x0411, {0x0411}},
                {0x0412, {0x0412}},
                {0x0414, {0x0414, 0x0814}},
                {0x0415, {0x0415}},
                {0x0416, {0x0416, 0x0816}},
                {0x0419, {0x0419}},
                {0x040A, {0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A,
                          0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A,
                          0x440A, 0x480A, 0x4C0A, 0x500A, 0x540A, 0x0403, 0x0003}},  // Catalan shows the Spanish
                                                                                     // translation
                {0x041D, {0x041D, 0x081D}},
                {0x041F, {0x041F}},
            };
            std::map<LANGID, LANGID> built;
            for (const Row& row : rows) {
                // emplace keeps the first insertion, so a variant listed under two rows resolves
                // to the earlier row; each translation is also listed as its own variant, so it
                // maps to itself.
                for (LANGID variant : row.variants) built.emplace(variant, row.translation);
            }
            return built;
        }();  // a function-local static: built once, also when first calls race
    return table;
}

// Locale names (language, territory) -> LANGID; an empty territory is the
// language's default when the territory is not listed.
struct LocaleRow {
    const char* language;
    const char* territory;
    LANGID langId;
};
// Scanned linearly by LangIdFromLocaleName; matching is case-sensitive, so language codes must be
// lowercase and territories uppercase as written here, and an alias such as "iw" needs its own
// row.
constexpr LocaleRow kLocales[] = {
    {"ar", "", 0x0401},   {"ar", "SA", 0x0401}, {"ar", "IQ", 0x0801}, {"ar", "EG", 0x0C01}, {"ar", "LY", 0x1001},
    {"ar", "DZ", 0x1401}, {"ar", "MA", 0x1801}, {"ar", "TN", 0x1C01}, {"ar", "OM", 0x2001}, {"ar", "YE", 0x2401},
    {"ar", "SY", 0x2801}, {"ar", "JO", 0x2C01}, {"ar", "LB", 0x3001}, {"ar", "KW", 0x3401}, {"ar", "AE", 0x3801},
    {"ar", "BH", 0x3C01}, {"ar", "QA", 0x4001}, {"ca", "", 0x0403},   {"cs", "", 0x0405},   {"da", "", 0x0406},
    {"de", "", 0x0407},   {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"el", "", 0x0408},   {"en", "", 0x0409},   {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"en", "JM", 0x2009}, {"en", "BZ", 0x2809},
    {"en", "TT", 0x2C09}, {"en", "ZW", 0x3009}, {"en", "PH", 0x3409}, {"en", "IN", 0x4009}, {"en", "MY", 0x4409},
    {"en", "SG", 0x4809}, {"es", "", 0x0C0A},   {"es", "MX", 0x080A}, {"es", "GT", 0x100A}, {"es", "CR", 0x140A},
    {"es", "PA", 0x180A}, {"es", "DO", 0x1C0A}, {"es", "VE", 0x200A}, {"es", "CO", 0x240A}, {"es", "PE", 0x280A},
    {"es", "AR", 0x2C0A}, {"es", "EC", 0x300A}, {"es", "CL", 0x340A}, {"es", "UY", 0x380A}, {"es", "PY", 0x3C0A},
    {"es", "BO", 0x400A}, {"es", "SV", 0x440A}, {"es", "HN", 0x480A}, {"es", "NI", 0x4C0A}, {"es", "PR", 0x500A},
    {"es", "US", 0x540A}, {"fi", "", 0x040B},   {"fr", "", 0x040C},   {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C}, {"fr", "MC", 0x180C}, {"he", "", 0x040D},   {"iw", "", 0x040D},
    {"hu", "", 0x040E},   {"it", "", 0x0410},   {"it", "CH", 0x0810}, {"ja", "", 0x0411},   {"ko", "", 0x0412},
    {"nb", "", 0x0414},   {"no", "", 0x0414},   {"nn", "", 0x0814},   {"nl", "", 0x0413},   {"nl", "BE", 0x0813},
    {"pl", "", 0x0415},   {"pt", "", 0x0816},   {"pt", "BR", 0x0416}, {"ro", "", 0x0418},   {"ru", "", 0x0419},
    {"sv", "", 0x041D},   {"sv", "FI", 0x081D}, {"tr", "", 0x041F},   {"zh", "", 0x0804},   {"zh", "CN", 0x0804},
    {"zh", "SG", 0x1004}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0C04}, {"zh", "MO", 0x1404},
};

LANGID ResolveThroughTable(LANGID start)
{
    LANGID language = start;
    std::wstring value;
    // A langid command-line option replaces the starting LANGID, parsed as decimal: "1033" becomes
    // 0x0409, which the table maps to itself; text that is not a number parses to 0, has no entry
    // and yields kEnglishUS.
    if (CCommandLine().GetOption(L"langid", value)) {
        language = static_cast<LANGID>(std::wcstol(value.c_str(), nullptr, 10));
    }
    const auto& table = LanguageTable();
    const auto it = table.find(language);
    // A listed variant yields its row's translation, so 0x0C07 gives 0x0407; anything unlisted
    // gives kEnglishUS.
    return it == table.end() ? kEnglishUS : it->second;
}

}  // namespace

LANGID SelectUiLanguage()
{
    return ResolveThroughTable(ZRWinApi::g_pKernelApi->GetUserDefaultUILanguage());
}

LANGID SelectUiLanguage(LANGID start)
{
    // Zero means no preference, so the user's default UI language is the start; either way the
    // command-line option still takes precedence.
    return ResolveThroughTable(start != 0 ? start : ZRWinApi::g_pKernelApi->GetUserDefaultUILanguage());
}

LANGID LangIdFromLocaleName(std::string_view locale)
{
    // language[_territory][.codeset][@modifier]
    const size_t end = locale.find_first_of(".@");
    // Codeset and modifier are dropped first, so "de_AT.UTF-8@euro" becomes "de_AT"; when neither
    // is present npos makes substr keep the whole view.
    locale = locale.substr(0, end);
    // Both "_" and "-" separate the territory, so "pt-BR" and "pt_BR" parse alike; without a
    // separator the territory is empty.
    const size_t underscore = locale.find_first_of("_-");
    const std::string_view language = locale.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : locale.substr(underscore + 1);
    LANGID fallback = 0;
    for (const LocaleRow& row : kLocales) {
        if (language != row.language) continue;
        // An exact match returns at once: "de_AT" gives 0x0C07. For "de_XX" no row matches, so the
        // "de" row with an empty territory, 0x0407, survives as fallback; a language with no row
        // at all returns 0.
        if (territory == row.territory) return row.langId;
        if (*row.territory == '\0') fallback = row.langId;
    }
    return fallback;
}

LANGID GetLocaleUiLanguage()
{
    // Variables are consulted in this order and the first non-empty one decides; later ones are
    // never tried, even when that first one names an unknown locale.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string_view locale(value);
        // For LANGUAGE="fr_CA:en" this keeps "fr_CA", giving 0x0C0C; a value starting with ':'
        // leaves an empty string and falls through to the next variable.
        locale = locale.substr(0, locale.find(':'));  // LANGUAGE is a list; its first entry leads
        if (locale.empty()) continue;
        const LANGID id = LangIdFromLocaleName(locale);
        // A value with no row, such as "C" or "POSIX", yields 0 from LangIdFromLocaleName and is
        // reported as kEnglishUS.
        return id != 0 ? id : kEnglishUS;
    }
    return kEnglishUS;
}

}  // namespace ZRUtils
