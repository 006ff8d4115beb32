/*
 * Holds a dialog's language and pseudo-string setting, and uses them to load strings, apply the
 * pseudo transform and adjust message box styles.
 */
#include "ui/dialogs/DialogLanguage.h"

#include "ui/framework/DialogStrings.h"
#include "ui/framework/UIHelper.h"

namespace ZRTessfoldUI {

namespace {
constexpr LANGID kEnglish = 1033;
constexpr unsigned kRightToLeftReading = 0x180000;  // right-to-left reading, right aligned
}  // namespace

CDialogLanguage::CDialogLanguage(LANGID langId, bool forcePseudo) : m_langId(langId)
{
    // forcePseudo is applied after the helper's flags are read, so it can turn pseudo strings on
    // but never off.
    ZRUtils::CUIHelper::GetUIFlags(m_testSwitchesOn, m_pseudo, m_langId);
    if (forcePseudo)
        m_pseudo = true;
}

bool CDialogLanguage::RightToLeft() const
{
    return ZRMfcUi::IsRightToLeft(m_langId);
}

std::wstring CDialogLanguage::Load(unsigned id) const
{
    return ZRMfcUi::LoadDialogString(m_langId, id, m_pseudo);
}

std::wstring CDialogLanguage::Pseudo(const std::wstring& text) const
{
    // English text gets the transform with its flag set; every other language gets it unset.
    return m_pseudo ? ZRMfcUi::PseudoTransform(text, m_langId == kEnglish) : text;
}

unsigned CDialogLanguage::MessageStyle(unsigned style) const
{
    // Any style passed in gains the reading-order bits for right-to-left languages.
    return RightToLeft() ? style | kRightToLeftReading : style;
}

}  // namespace ZRTessfoldUI
