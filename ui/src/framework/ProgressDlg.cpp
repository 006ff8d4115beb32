/*
 * Runs a generic progress dialog on its own thread. Show starts a thread that runs the modal loop.
 * Step passes each update to the UI thread through SendCall and waits until it has run. Close
 * waits for the window to appear, shows 100 %, posts OnClose and joins the thread. Each step also
 * advances a CMarqueeCtrl animation frame. Pressing the button or the close box sets
 * m_cancelRequested, and Step reports that back to the worker as false.
 */
#include "ui/framework/ProgressDlg.h"

#include <chrono>
#include <cmath>

#include "platform/utils/StringUtils.h"
#include "ui/framework/FrameworkTemplates.h"
#include "ui/resources/UIResourceIds.h"

namespace ZRMfcUi {

namespace {

// The interval Close uses when polling for the window's state.
constexpr auto kPoll = std::chrono::milliseconds(100);

int Truncate(double percent)
{
    // The negated test sends NaN, as well as zero and negative values, to 0. Examples: 99.9 gives
    // 99 and 250 gives 100.
    if (!(percent > 0.0)) return 0;
    return percent >= 100.0 ? 100 : static_cast<int>(std::trunc(percent));
}

}  // namespace

void CMarqueeCtrl::Attach(IDialogWindowExtras& window)
{
    m_window = &window;
    // Frames are loaded only while the count is zero; Detach resets the count, so the next Attach
    // loads them again.
    if (m_frames == 0) m_frames = window.LoadAnimationFrames(m_controlId, m_bitmapId, m_frameSize, m_maskColour);
    m_index = 0;
}

void CMarqueeCtrl::NextFrame()
{
    if (!m_window || m_frames <= 0) return;
    // With 8 frames the index runs 0 to 7 and then wraps back to 0.
    m_index = (m_index + 1) % m_frames;
    m_window->ShowAnimationFrame(m_controlId, m_index);
}

void CMarqueeCtrl::Detach()
{
    m_window = nullptr;
    m_frames = 0;
    m_index = 0;
}

CProgressDlg::CProgressDlg(std::unique_ptr<IDialogWindow> window, CParentWindow* parent)
    : CZRDialog(0, false), m_window(std::move(window)), m_extras(ExtrasOf(m_window.get())), m_parent(parent)
{
    BindWindow(m_window.get());
}

CProgressDlg::~CProgressDlg()
{
    // Joining here keeps the thread, which uses this object, from outliving it.
    if (m_thread.joinable()) m_thread.join();
}

void CProgressDlg::Show(int buttonMode)
{
    // The thread stays joinable until Close joins it, so a second Show does nothing until then.
    if (m_thread.joinable()) return;
    m_buttonMode = buttonMode;
    m_closed = false;
    m_runEnded = false;
    m_thread = std::thread([this] {
        DoModal();
        m_runEnded = true;
    });
}

int CProgressDlg::DoModal()
{
    const int result = m_window->RunModal(*this, *this, GenericProgressTemplate(), IsRightToLeft());
    m_visible = false;
    m_animation.Detach();
    return result;
}

void CProgressDlg::Close()
{
    if (!m_thread.joinable()) return;
    // The window may still be on its way: wait until it is up (or the run
    // ended without one), then until it shows.
    while (!m_closed && !HasWindow() && !m_runEnded) std::this_thread::sleep_for(kPoll);
    while (!m_closed && HasWindow() && !m_visible) std::this_thread::sleep_for(kPoll);
    // Fills the bar, then pauses one poll interval before the close is posted.
    Step(100.0, nullptr);
    std::this_thread::sleep_for(kPoll);
    // If the run already ended without a window, there is nothing to post and the join returns at
    // once.
    if (HasWindow()) m_window->Post([this] { OnClose(); });
    m_thread.join();
}

bool CProgressDlg::Step(double percent, const std::wstring* text)
{
    const int value = Truncate(percent);
    const bool hasText = text != nullptr;
    const std::wstring copy = hasText ? *text : std::wstring();
    // Capturing copy by reference works because SendCall either runs the call inline or waits for
    // it to finish. With no window the call is dropped and Step still returns.
    SendCall([this, value, hasText, &copy] { OnStep(value, hasText, copy); });
    return !m_cancelRequested;
}

void CProgressDlg::OnStep(int percent, bool hasText, const std::wstring& text)
{
    m_animation.NextFrame();
    m_window->SetProgressPosition(kBar, percent);
    if (hasText) m_window->SetItemText(kStatus, text);
    m_window->SetItemText(kPercentage, ZRUtils::FormatW(L"%d%%", percent));
}

bool CProgressDlg::IsStopped() const
{
    // The dialog counts as stopped when the button is hidden (button mode 0) or greyed after a
    // cancel.
    return !(m_window->IsItemVisible(kButton) && m_window->IsItemEnabled(kButton));
}

bool CProgressDlg::OnInitDialog()
{
    if (m_parent && m_parent->GetHandle() && m_extras) m_extras->CenterWindow();
    m_window->BringWindowToTop();
    if (m_extras) m_animation.Attach(*m_extras);
    m_window->CenterItemText(kPercentage);
    // Mode 1 labels the button Cancel, mode 2 labels it Stop, and any other value hides it.
    if (m_buttonMode == 1)
        SetDlgItemString(ZRTessfoldUI::IDS_CANCEL, kButton);
    else if (m_buttonMode == 2)
        SetDlgItemString(ZRTessfoldUI::IDS_STOP, kButton);
    else
        m_window->ShowItem(kButton, false);
    SetDlgItemString(ZRTessfoldUI::IDS_PROCESSING, kStatus);
    m_visible = true;
    return true;
}

void CProgressDlg::OnCommand(int id)
{
    if (id == kButton) OnCancelPressed();
}

bool CProgressDlg::OnSysCommand(unsigned command)
{
    if ((command & 0xFFF0) == kScClose) {
        OnCancelPressed();
        return true;
    }
    return false;
}

void CProgressDlg::OnCancelPressed()
{
    SetDlgItemString(ZRTessfoldUI::IDS_CANCELLING, kButton);
    FitCancelButton();
    m_window->EnableItem(kButton, false);
    m_cancelRequested = true;
}

void CProgressDlg::FitCancelButton()
{
    PixelRect rect = m_window->GetItemRect(kButton);
    // Estimates 6 pixels per character. A 12-character label wants 72 pixels, so a 60-pixel button
    // grows 12 pixels to the left and keeps its right edge.
    const int wanted = 6 * static_cast<int>(m_window->GetItemText(kButton).size());
    if (wanted > rect.Width()) {
        rect.left = rect.right - wanted;
        m_window->SetItemRect(kButton, rect);
    }
}

void CProgressDlg::OnClose()
{
    // m_closed stops Close's wait loops. The cancel flag is reset after the end, so a later Step
    // returns true.
    m_closed = true;
    m_window->EndModal(kIdCancel);
    m_cancelRequested = false;
}

void CProgressDlg::OnNotification(Notification notification)
{
    if (notification == Notification::Close) OnClose();
}

void CProgressDlg::WakeUIThread()
{
    m_window->Post([this] { DispatchSentMessages(); });
}

}  // namespace ZRMfcUi
