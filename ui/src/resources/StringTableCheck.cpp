/*
 * Checks translated string tables against a reference table. For each reference id, a table must
 * have that id, the same printf conversions in the same order, and the same number of & mnemonic
 * markers, and it must have no id the reference lacks. PrintfSpecifiers and MnemonicCount reduce a
 * text to the parts that must match. CheckStringTables builds an id-to-text map for the reference
 * and for each table, compares them and collects one narrow problem line per mismatch.
 */
#include "resources/StringTableCheck.h"

#include <cwctype>
#include <map>

namespace ZRTessfoldUI {

std::vector<std::wstring> PrintfSpecifiers(const std::wstring& text)
{
    std::vector<std::wstring> result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') continue;
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == L'%') {
            // "%%" is skipped as a pair so its second % does not start a conversion.
            i = j;
            continue;
        }
        // Flags, width, precision and size prefixes up to the conversion letter.
        while (j < text.size() && std::wcschr(L"-+ #0123456789.*hlLIqjzt", text[j]) != nullptr) ++j;
        // Takes the conversion letter too, so "%5.2f" gives "%5.2f" and "%I64d" gives "%I64d"; a
        // lone "%" at the very end gives just "%".
        if (j < text.size()) ++j;
        result.push_back(text.substr(i, j - i));
        // Resumes after the conversion, since the loop's ++i moves on to j.
        i = j - 1;
    }
    return result;
}

int MnemonicCount(const std::wstring& text)
{
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') continue;
        // An ampersand pair is a literal and both characters are skipped, so "A&&B&C" counts 1.
        if (i + 1 < text.size() && text[i + 1] == L'&') {
            ++i;
            continue;
        }
        ++count;
    }
    return count;
}

namespace {

std::string Narrow(const std::wstring& text)
{
    std::string result;
    // Characters outside ASCII become '?' so the text can go into a narrow problem line.
    for (wchar_t ch : text) result.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    return result;
}

}  // namespace

std::vector<std::string> CheckStringTables(const UIStringTable& reference, const UIStringTable* tables,
                                           std::size_t count)
{
    std::vector<std::string> problems;
    std::map<unsigned, std::wstring> expected;
    // A duplicated id keeps the text of its last entry, as in the per-table map below.
    for (std::size_t i = 0; i < reference.count; ++i) expected[reference.entries[i].id] = reference.entries[i].text;
    for (std::size_t t = 0; t < count; ++t) {
        const UIStringTable& table = tables[t];
        const std::string lang = std::to_string(table.langId);
        std::map<unsigned, std::wstring> actual;
        for (std::size_t i = 0; i < table.count; ++i) actual[table.entries[i].id] = table.entries[i].text;
        // Walks the reference ids in ascending order, so each table's problems come sorted by id.
        for (const auto& [id, text] : expected) {
            auto it = actual.find(id);
            if (it == actual.end()) {
                problems.push_back(lang + ": id " + std::to_string(id) + " missing");
                continue;
            }
            if (PrintfSpecifiers(it->second) != PrintfSpecifiers(text))
                problems.push_back(lang + ": id " + std::to_string(id) +
                                   " has other printf conversions: " + Narrow(it->second));
            if (MnemonicCount(it->second) != MnemonicCount(text))
                problems.push_back(lang + ": id " + std::to_string(id) +
                                   " has other & mnemonics: " + Narrow(it->second));
        }
        // A second pass reports ids the table has but the reference lacks.
        for (const auto& entry : actual) {
            if (!expected.count(entry.first))
                problems.push_back(lang + ": id " + std::to_string(entry.first) + " unknown");
        }
    }
    return problems;
}

}  // namespace ZRTessfoldUI
