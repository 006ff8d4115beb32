/*
 * Loads dialog strings in a chosen language and can turn them into pseudo-localised text for UI
 * testing. Each line is wrapped in braces, US English lines are also padded, and text with more
 * than one line gets an extra pair of outer braces. Also decides reading direction from a language
 * ID.
 */
#include "ui/framework/DialogStrings.h"

#include "platform/utils/StringUtils.h"
#include "ui/resources/UIStringTables.h"

namespace ZRMfcUi {

bool IsRightToLeft(LANGID langId)
{
    // The primary language is the low ten bits of a LANGID; 0x01 is Arabic and 0x0D is Hebrew.
    const unsigned primary = langId & 0x3FF;
    return primary == 0x01 || primary == 0x0D;
}

std::wstring PseudoWrapLine(const std::wstring& line, bool english)
{
    std::wstring padding;
    if (english) {
        // Padding is about a fifth of the line length, rounded. A 10-character line gives
        // (40/10+1)/2 = 2 padding characters on each side. An empty line still gets 1. Every
        // seventh padding character is a space.
        std::size_t count = ((4 * line.size()) / 10 + 1) / 2;
        if (count < 1) count = 1;
        for (std::size_t i = 0; i < count; ++i) padding.push_back(i % 7 == 6 ? L' ' : L'_');
    }
    return L"{" + padding + L" " + line + L" " + padding + L"}";
}

// Example: "ab\r\ncd" becomes "{" + wrap("ab") + "\r\n" + wrap("cd") + "}". An empty line becomes
// "{}". Text with no line break gets no outer braces.
std::wstring PseudoTransform(const std::wstring& text, bool english)
{
    std::wstring out;
    std::size_t previous = 0;
    std::size_t breaks = 0;
    bool closed = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            length = 2;
        else if (text[i] == L'\n')
            length = 1;
        if (length == 0) {
            ++i;
            continue;
        }
        const std::wstring segment = text.substr(previous, i - previous);
        out += segment.empty() ? std::wstring(L"{}") : PseudoWrapLine(segment, english);
        ++breaks;
        // When the text ends in CRLF and has several breaks, the outer closing brace goes before
        // that final CRLF, and the closed flag stops a second one being added at the end.
        if (length == 2 && i + 2 == text.size() && breaks > 1) {
            out += L"}";
            closed = true;
        }
        out += text.substr(i, length);
        i += length;
        previous = i;
    }
    const std::wstring tail = text.substr(previous);
    if (!tail.empty()) out += PseudoWrapLine(tail, english);
    const std::size_t lines = breaks + (tail.empty() ? 0 : 1);
    if (lines > 1) return L"{" + out + (closed ? L"" : L"}");
    return out;
}

bool LoadStringForLanguage(std::wstring& text, unsigned id, LANGID langId)
{
    return ZRTessfoldUI::LoadUIString(langId, id, text);
}

std::wstring LoadDialogString(LANGID langId, unsigned id, bool pseudoStrings)
{
    std::wstring text;
    // An unknown ID gives visible placeholder text that names the ID, never an empty string.
    if (!LoadStringForLanguage(text, id, langId))
        return ZRUtils::FormatW(L"Unknown String ID: %d", static_cast<int>(id));
    // Only language 1033 (US English) gets the padding.
    if (pseudoStrings) return PseudoTransform(text, langId == 1033);
    return text;
}

}  // namespace ZRMfcUi
