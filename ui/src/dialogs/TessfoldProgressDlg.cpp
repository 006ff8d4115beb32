/*
 * Runs a modal progress dialog for either a search or an update, while other code drives it
 * through StepProgress and PostEnd. Control changes are posted to the window and never made
 * directly from the caller. m_visible is true from OnInitDialog until RunModal returns. A PostEnd
 * that arrives before the window is up is stored in m_pendingEnd, and OnInitDialog posts it once
 * the window exists. In update mode the cancel button and system menu are removed and the bar
 * becomes a marquee; in search mode Cancel sets m_cancelled and greys the button.
 */
#include "ui/dialogs/TessfoldProgressDlg.h"

#include <cmath>

#include "ui/dialogs/UILogModule.h"
#include "ui/resources/UIResourceIds.h"

ZR_LOG_SOURCE_FILE(ZRTessfoldUI::UILogModule)

namespace ZRTessfoldUI {

using ZRMfcUi::Notification;

CTessfoldProgressDlg::CTessfoldProgressDlg(std::unique_ptr<ZRMfcUi::IDialogWindow> window,
                                           ZRMfcUi::CParentWindow* parent, bool searching, LANGID langId)
    : CZRDialog(langId, false),
      m_window(std::move(window)),
      m_parent(parent),
      m_statusId(searching ? IDS_SEARCHING : IDS_UPDATING),
      m_searching(searching)
{
    BindWindow(m_window.get());
}

CTessfoldProgressDlg::~CTessfoldProgressDlg() = default;

int CTessfoldProgressDlg::DoModal()
{
    const int result = m_window->RunModal(*this, *this, ZRMfcUi::ProgressDialogTemplate(), IsRightToLeft());
    // Cleared once the modal loop returns, so later StepProgress calls post nothing and PostEnd
    // stores its result instead of posting to a window that is gone.
    m_visible = false;
    return result;
}

bool CTessfoldProgressDlg::IsWindowVisible() const
{
    return m_visible;
}

bool CTessfoldProgressDlg::OnInitDialog()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldProgressDlg::OnInitDialog");
    m_window->BringWindowToTop();
    InitDialogTexts();
    m_window->FlashUntilForeground();
    // Starts as a plain bar; only update mode switches it to a marquee below.
    m_window->SetMarquee(kProgressBar, false, 0);
    if (!m_searching) {
        // Nothing may stop an update half way: no Cancel, no close box.
        m_window->ShowItem(kCancelButton, false);
        m_window->RemoveSystemMenu();
        m_window->CenterItemText(kStatusText);
        ZRMfcUi::PixelRect bar = m_window->GetItemRect(kProgressBar);
        // The bar's right edge is moved to line up with the status text's right edge, now that the
        // cancel button is hidden.
        bar.right = m_window->GetItemRect(kStatusText).right;
        m_window->SetItemRect(kProgressBar, bar);
        m_window->SetMarquee(kProgressBar, true, 75);
    }
    m_visible = true;
    // Zero means nothing is pending. The end is posted rather than done here, so EndModal runs
    // from the modal loop after initialisation has finished.
    if (m_pendingEnd != 0) {
        const int result = m_pendingEnd;
        m_pendingEnd = 0;
        m_window->Post([this, result] { m_window->EndModal(result); });
    }
    return true;
}

void CTessfoldProgressDlg::InitDialogTexts()
{
    m_window->SetTitle(LoadDialogString(m_captionId));
    SetDlgItemString(m_statusId, kStatusText);
    SetDlgItemString(m_buttonId, kCancelButton);
}

bool CTessfoldProgressDlg::StepProgress(double percent, const std::wstring* text)
{
    if (!m_visible) return true;
    // The bar's range is 0 to 100; a value outside it (or not a number)
    // must not reach the integer conversion.
    int position = 0;
    // Examples: 42.7 gives 42, 150 gives 100, and -5 gives 0. NaN fails both tests and also gives
    // 0.
    if (percent >= 100.0)
        position = 100;
    else if (percent > 0.0)
        position = static_cast<int>(std::trunc(percent));
    const bool hasText = text != nullptr;
    // The text is copied so the posted call never reads through the caller's pointer after this
    // method returns.
    std::wstring copy = hasText ? *text : std::wstring();
    m_window->Post([this, position, hasText, copy = std::move(copy)] {
        m_window->SetProgressPosition(kProgressBar, position);
        if (hasText) m_window->SetItemText(kStatusText, copy);
    });
    // A false return tells the caller to stop its work.
    return !CancelRequested();
}

void CTessfoldProgressDlg::PostEnd(int result)
{
    // Before the window is shown, or after it is gone, the result is kept for OnInitDialog to
    // apply.
    if (!HasWindow() || !m_visible) {
        m_pendingEnd = result;
        return;
    }
    m_window->Post([this, result] { m_window->EndModal(result); });
}

void CTessfoldProgressDlg::OnCommand(int id)
{
    // Enter is not a way out: the program ends this dialog itself.
    if (id == kCancelButton) OnCancel();
}

bool CTessfoldProgressDlg::OnSysCommand(unsigned command)
{
    // The low four bits of a system command value are reserved, so they are masked off before the
    // comparison.
    if ((command & 0xFFF0) == ZRMfcUi::kScClose) {
        OnCancel();
        return true;
    }
    return false;
}

void CTessfoldProgressDlg::OnCancel()
{
    // The search stops at its next step; the program closes the dialog.
    if (m_searching && !m_cancelled) {
        m_cancelled = true;
        m_window->EnableItem(kCancelButton, false);
    }
}

void CTessfoldProgressDlg::OnClose()
{
    // Ends with 2 if a cancel was requested, otherwise 1. The end is posted, so it runs from the
    // modal loop.
    const int result = CancelRequested() ? 2 : 1;
    m_window->Post([this, result] { m_window->EndModal(result); });
}

void CTessfoldProgressDlg::OnNotification(Notification notification)
{
    if (notification == Notification::Close) OnClose();
}

void CTessfoldProgressDlg::WakeUIThread()
{
    // Makes the window thread run the calls queued by CZRDialog::Deliver.
    m_window->Post([this] { DispatchSentMessages(); });
}

}  // namespace ZRTessfoldUI
