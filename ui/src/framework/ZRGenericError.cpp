/*
 * Shows an error or message box with up to three configurable buttons. The text comes from a
 * string ID or a literal, and an optional system icon can be shown. SetButton is called before
 * DoModal. OnInitDialog then lays the dialog out: with no icon it hides the icon slot and moves
 * the text over, and it labels and widens each button. A button press either calls that button's
 * callback, leaving the dialog open, or ends the dialog with that button's result.
 */
#include "ui/framework/ZRGenericError.h"

#include "ui/framework/FrameworkTemplates.h"

namespace ZRMfcUi {

CZRGenericError::CZRGenericError(std::unique_ptr<IDialogWindow> window)
    : CZRDialog(0, false), m_window(std::move(window)), m_extras(ExtrasOf(m_window.get()))
{
    BindWindow(m_window.get());
}

CZRGenericError::~CZRGenericError() = default;

void CZRGenericError::SetButton(int index, unsigned labelId, int result, Callback callback, std::intptr_t argument)
{
    // Indexes outside 0 to 2 are ignored.
    if (index < 0 || index > 2) return;
    m_labelIds[index] = labelId;
    m_results[index] = result;
    m_callbacks[index] = callback;
    m_arguments[index] = argument;
}

int CZRGenericError::DoModal()
{
    const int result = m_window->RunModal(*this, *this, GenericErrorTemplate(), IsRightToLeft());
    m_visible = false;
    return result;
}

bool CZRGenericError::IsWindowVisible() const
{
    return m_visible;
}

bool CZRGenericError::OnInitDialog()
{
    m_window->BringWindowToTop();
    m_window->FlashUntilForeground();
    if (m_captionId != 0) m_window->SetTitle(LoadDialogString(m_captionId));
    if (m_messageId != 0)
        SetDlgItemString(m_messageId, kText);
    else
        m_window->SetItemText(kText, m_messageText);

    // m_iconKind 0 to 4 picks none, error, information, warning or question; any other value shows
    // the error icon.
    static const SystemIcon kIcons[] = {SystemIcon::None, SystemIcon::Error, SystemIcon::Information,
                                        SystemIcon::Warning, SystemIcon::Question};
    const SystemIcon icon = m_iconKind >= 0 && m_iconKind <= 4 ? kIcons[m_iconKind] : SystemIcon::Error;
    // The icon slot is hidden when no icon was asked for, when there are no extras, or when
    // setting the icon fails.
    if (icon == SystemIcon::None || !m_extras || !m_extras->SetItemSystemIcon(kIcon, icon)) {
        // No icon: the text starts where the icon would be.
        m_window->ShowItem(kIcon, false);
        PixelRect text = m_window->GetItemRect(kText);
        text.left = m_window->GetItemRect(kIcon).left;
        m_window->SetItemRect(kText, text);
    }
    FitButtons();
    m_visible = true;
    return true;
}

void CZRGenericError::FitButtons()
{
    // Buttons keep their right edges and grow to the left. For example, a 61-pixel button that
    // wants 80 pixels grows 19 pixels leftward, and each earlier labelled button moves 19 pixels
    // left too.
    for (int i = 0; i < 3; ++i) {
        const bool labelled = m_labelIds[i] != 0;
        if (labelled) {
            SetDlgItemString(m_labelIds[i], kButtons[i]);
            PixelRect rect = m_window->GetItemRect(kButtons[i]);
            const int wanted =
                m_extras ? m_extras->GetItemIdealWidth(kButtons[i]) + 2 * m_extras->GetEdgeWidth() : rect.Width();
            const int growth = wanted - rect.Width();
            if (growth > 0) {
                // Widened to the left; the labelled buttons before it move
                // left by as much.
                rect.left -= growth;
                m_window->SetItemRect(kButtons[i], rect);
                for (int j = 0; j < i; ++j) {
                    if (m_labelIds[j] == 0) continue;
                    PixelRect earlier = m_window->GetItemRect(kButtons[j]);
                    earlier.left -= growth;
                    earlier.right -= growth;
                    m_window->SetItemRect(kButtons[j], earlier);
                }
            }
        }
        // A button with no label is hidden.
        m_window->ShowItem(kButtons[i], labelled);
    }
}

void CZRGenericError::OnCommand(int id)
{
    for (int i = 0; i < 3; ++i) {
        if (id != kButtons[i]) continue;
        if (m_labelIds[i] == 0) return;  // a hidden button cannot be pressed
        // The callback receives the argument stored by SetButton, and the dialog stays open.
        if (m_callbacks[i]) {
            m_callbacks[i](m_arguments[i]);
            return;
        }
        m_window->EndModal(m_results[i]);
        return;
    }
    // Enter and Esc: the dialog's OK and cancel commands.
    if (id == kIdOk || id == kIdCancel) m_window->EndModal(id);
}

bool CZRGenericError::OnSysCommand(unsigned)
{
    return false;  // the close box is the cancel command
}

void CZRGenericError::OnNotification(Notification notification)
{
    // A close sent from another thread ends the dialog as a cancel.
    if (notification == Notification::Close) m_window->EndModal(kIdCancel);
}

void CZRGenericError::WakeUIThread()
{
    m_window->Post([this] { DispatchSentMessages(); });
}

}  // namespace ZRMfcUi
