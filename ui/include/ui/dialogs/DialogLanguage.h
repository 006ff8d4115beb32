// The language a dialog is built in and how it loads its texts: resolved
// once at construction from the caller's LANGID and the test switches.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRTessfoldUI {

class CDialogLanguage {
public:
    // langId 0: the test switch "LangID" or the user's language; pseudo
    // strings when the switches ask for them or forcePseudo is set.
    CDialogLanguage(LANGID langId, bool forcePseudo);

    LANGID LangId() const { return m_langId; }
    bool PseudoStrings() const { return m_pseudo; }
    bool TestSwitchesOn() const { return m_testSwitchesOn; }
    bool RightToLeft() const;

    // The text in the dialog's language only ("Unknown String ID: <id>"
    // when missing), pseudo transformed in the test mode.
    std::wstring Load(unsigned id) const;
    // A text built at run time, pseudo transformed once more in the test mode.
    std::wstring Pseudo(const std::wstring& text) const;
    // A message-box style, read right to left for Arabic and Hebrew.
    unsigned MessageStyle(unsigned style) const;

private:
    LANGID m_langId = 0;
    bool m_pseudo = false;
    bool m_testSwitchesOn = false;
};

}  // namespace ZRTessfoldUI
