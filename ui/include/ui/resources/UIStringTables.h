// The library's string tables, one per language, generated at build time
// from ui/resources/strings/<LANGID>.txt.
#pragma once

#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

namespace ZRTessfoldUI {

struct UIStringEntry {
    unsigned id;
    const wchar_t* text;
};

// Entries sorted by id.
struct UIStringTable {
    LANGID langId;
    const UIStringEntry* entries;
    std::size_t count;
};

const UIStringTable* GetUIStringTables(std::size_t* count);

// The table of one language; null when the library has none for it.
const UIStringTable* FindUIStringTable(LANGID langId);

// The text of an id in a language; false when the language or id is missing.
bool LoadUIString(LANGID langId, unsigned id, std::wstring& text);

}  // namespace ZRTessfoldUI
