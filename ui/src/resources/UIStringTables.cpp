/*
 * Looks up UI strings by language and id: FindUIStringTable scans the tables from
 * GetUIStringTables for a matching language, and LoadUIString binary-searches that table's
 * entries.
 */
#include "ui/resources/UIStringTables.h"

#include <algorithm>

namespace ZRTessfoldUI {

const UIStringTable* FindUIStringTable(LANGID langId)
{
    std::size_t count = 0;
    const UIStringTable* tables = GetUIStringTables(&count);
    for (std::size_t i = 0; i < count; ++i) {
        if (tables[i].langId == langId) return &tables[i];
    }
    return nullptr;
}

bool LoadUIString(LANGID langId, unsigned id, std::wstring& text)
{
    const UIStringTable* table = FindUIStringTable(langId);
    if (!table) return false;
    const UIStringEntry* end = table->entries + table->count;
    // lower_bound needs the entries sorted by ascending id; it finds the first entry whose id is
    // not less than the key, and that entry must then match exactly.
    const UIStringEntry* it = std::lower_bound(
        table->entries, end, id, [](const UIStringEntry& entry, unsigned key) { return entry.id < key; });
    if (it == end || it->id != id) return false;
    text = it->text;
    return true;
}

}  // namespace ZRTessfoldUI
