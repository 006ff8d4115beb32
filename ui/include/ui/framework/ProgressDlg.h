// The framework's general progress window: a caption-less tool window with a
// bar, a percentage, a status line, an animated icon and a Cancel or Stop
// button. It runs modally on a thread of its own, so the thread that reports
// progress never waits for the user; each step is handed to the window's
// thread, which does all drawing.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "ui/framework/DialogWindowExtras.h"
#include "ui/framework/UIHost.h"
#include "ui/framework/ZRDialog.h"

namespace ZRMfcUi {

// The animated icon: a library bitmap cut into square frames, one shown at a
// time.
class CMarqueeCtrl {
public:
    CMarqueeCtrl(int controlId, unsigned bitmapId, int frameSize, unsigned maskColour)
        : m_controlId(controlId), m_bitmapId(bitmapId), m_frameSize(frameSize), m_maskColour(maskColour)
    {
    }
    // When the control's window exists: cuts the bitmap into its frames.
    void Attach(IDialogWindowExtras& window);
    // The next frame, in turn.
    void NextFrame();
    // The window is gone: its frames with it.
    void Detach();
    int FrameCount() const { return m_frames; }
    int CurrentFrame() const { return m_index; }

private:
    int m_controlId;
    unsigned m_bitmapId;
    int m_frameSize;
    unsigned m_maskColour;
    IDialogWindowExtras* m_window = nullptr;
    int m_frames = 0;
    int m_index = 0;
};

class CProgressDlg : public CZRDialog, public IProgressWindow, private IDialogHandler {
public:
    static constexpr int kStatus = 15007;
    static constexpr int kPercentage = 15010;
    static constexpr int kBar = 15001;
    static constexpr int kButton = 15009;
    static constexpr int kAnimation = 15008;

    CProgressDlg(std::unique_ptr<IDialogWindow> window, CParentWindow* parent);
    ~CProgressDlg() override;

    // IProgressWindow: Show starts the dialog's thread; Close waits for the
    // window, finishes the bar, closes the window and joins the thread.
    void Show(int buttonMode) override;
    void Close() override;
    bool HasWindow() const override { return CZRDialog::HasWindow(); }
    // Any thread: hands the step to the window; false once a cancel was asked.
    bool Step(double percent, const std::wstring* text) override;

    int DoModal() override;
    bool IsWindowVisible() const override { return m_visible; }
    bool StepProgress(double percent, const std::wstring* text) override { return Step(percent, text); }
    // UI thread: the button is gone or disabled.
    bool IsStopped() const;
    bool CancelRequested() const { return m_cancelRequested; }
    bool Closed() const { return m_closed; }
    const CMarqueeCtrl& Animation() const { return m_animation; }

private:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool OnSysCommand(unsigned command) override;
    void OnNotification(Notification notification) override;
    void WakeUIThread() override;
    void OnCancelPressed();
    void FitCancelButton();
    void OnStep(int percent, bool hasText, const std::wstring& text);
    void OnClose();

    std::unique_ptr<IDialogWindow> m_window;
    IDialogWindowExtras* m_extras;
    CParentWindow* m_parent;
    CMarqueeCtrl m_animation{kAnimation, 501, 22, 0xFFFFFF};
    std::thread m_thread;
    int m_buttonMode = 1;
    // Written on the dialog's thread, read on the owner's.
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_visible{false};
    std::atomic<bool> m_runEnded{false};
};

}  // namespace ZRMfcUi
