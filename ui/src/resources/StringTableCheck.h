// Consistency of the translated string tables with the English one.
#pragma once

#include <string>
#include <vector>

#include "ui/resources/UIStringTables.h"

namespace ZRTessfoldUI {

// The printf conversions of a text in order ("%d", "%s", "%I64d"...);
// "%%" is no conversion.
std::vector<std::wstring> PrintfSpecifiers(const std::wstring& text);

// The number of "&" mnemonic markers ("&&" is a literal ampersand).
int MnemonicCount(const std::wstring& text);

// One line per problem: an id missing from or extra in a table, or a text
// whose conversions or mnemonics differ from the reference table's.
std::vector<std::string> CheckStringTables(const UIStringTable& reference, const UIStringTable* tables,
                                           std::size_t count);

}  // namespace ZRTessfoldUI
