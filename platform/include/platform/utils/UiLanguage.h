// The language of the user interface: one of the 23 languages it is
// translated into, as a LANGID.
//
// The start language (the user's default user-interface language from the
// kernel facade, or the user-interface library's own choice) is replaced by
// the command-line option "langid" (a decimal number) when present, then
// reduced through a fixed table from any regional variant to the variant the
// translation exists for; a language without translation gives English
// (United States, 1033). Safe on any thread.
#pragma once

#include <string_view>

#include "platform/WinTypes.h"

namespace ZRUtils {

// The program's form: starts from the user's default user-interface language.
LANGID SelectUiLanguage();
// The user-interface library's form: starts from `start`; 0 means the
// user's default user-interface language.
LANGID SelectUiLanguage(LANGID start);

// The user's user-interface language on Linux, from the first of LANGUAGE
// (its first entry), LC_ALL, LC_MESSAGES and LANG that is set: "de_DE.UTF-8"
// gives 0x0407. "C", "POSIX", nothing set or an unknown language give 0x0409.
LANGID GetLocaleUiLanguage();
// The LANGID of a locale name such as "de_AT", "pt_BR.UTF-8", "zh_TW" or
// "fr"; 0 when the language is not known.
LANGID LangIdFromLocaleName(std::string_view locale);

}  // namespace ZRUtils
