// The small dialog shown while the program works: searching for printers
// (progress bar, Cancel) or updating them (marquee, no way to close it by
// hand). The program closes it when its work is done.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "ui/dialogs/DialogWindow.h"
#include "ui/framework/UIHost.h"
#include "ui/resources/UIResourceIds.h"

namespace ZRTessfoldUI {

class CTessfoldProgressDlg : public ZRMfcUi::CZRDialog, private ZRMfcUi::IDialogHandler {
public:
    static constexpr int kStatusText = 1008;
    static constexpr int kProgressBar = 1009;
    static constexpr int kCancelButton = ZRMfcUi::kIdCancel;

    CTessfoldProgressDlg(std::unique_ptr<ZRMfcUi::IDialogWindow> window, ZRMfcUi::CParentWindow* parent,
                         bool searching, LANGID langId);
    ~CTessfoldProgressDlg() override;

    int DoModal() override;
    // Any thread.
    bool IsWindowVisible() const override;
    // Any thread: the bar follows percent, the status text the given text;
    // the controls change on the UI thread. False once Cancel was pressed.
    bool StepProgress(double percent, const std::wstring* text) override;

    // UI thread: the status line says `text`.
    void ShowStatus(const std::wstring& text) { m_window->SetItemText(kStatusText, text); }

    // UI thread: ends the modal run with result from the message loop; asked
    // before the window is up, it ends as soon as it is.
    void PostEnd(int result);

    bool IsSearching() const { return m_searching; }

private:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool OnSysCommand(unsigned command) override;
    void OnNotification(ZRMfcUi::Notification notification) override;
    void WakeUIThread() override;

    void InitDialogTexts();
    void OnCancel();
    void OnClose();
    bool CancelRequested() const { return m_searching && m_cancelled; }

    std::unique_ptr<ZRMfcUi::IDialogWindow> m_window;
    [[maybe_unused]] ZRMfcUi::CParentWindow* m_parent;
    const unsigned m_captionId = IDS_PRODUCT_NAME;
    const unsigned m_statusId;
    const unsigned m_buttonId = IDS_CANCEL_UPDATE;
    const bool m_searching;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_visible{false};
    int m_pendingEnd = 0;
};

}  // namespace ZRTessfoldUI
