// How a dialog loads its texts: in its own language only, wrapped in braces
// in the pseudo-string test mode, and which languages lay out right to left.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRMfcUi {

// Arabic and Hebrew (primary language 0x01 and 0x0D).
bool IsRightToLeft(LANGID langId);

// "{" padding " " line " " padding "}"; the padding (English only) grows
// with the line so translated texts' extra length shows in test runs.
std::wstring PseudoWrapLine(const std::wstring& line, bool english);
// Each line wrapped; a text of several lines is wrapped once more.
std::wstring PseudoTransform(const std::wstring& text, bool english);

// The text of a string id in exactly that language; false when the language
// has no such string (no fall-back to another language).
bool LoadStringForLanguage(std::wstring& text, unsigned id, LANGID langId);

// The text of a string id in exactly that language (no fall-back), pseudo
// transformed when asked; "Unknown String ID: <id>" when it is missing.
std::wstring LoadDialogString(LANGID langId, unsigned id, bool pseudoStrings);

}  // namespace ZRMfcUi
