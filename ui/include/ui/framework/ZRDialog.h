// The toolkit-free base of every dialog of the library: the notifications a
// program thread sends it and the blocking send that carries them to the UI
// thread. The host (the toolkit layer) derives from it, runs the window and
// tells the base when the window comes and goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ZRMfcUi {

// The program's notifications, each a window message registered by name.
enum class Notification {
    DeviceListChanged,     // "commdlg_FindReplace"
    CloseOverallProgress,  // "commdlg_ColorOK"
    UpdateFinished,        // "commdlg_help"
    Close,                 // the window-close message
};

const wchar_t* RegisteredMessageName(Notification notification);

class CZRDialog {
public:
    CZRDialog();
    virtual ~CZRDialog();
    CZRDialog(const CZRDialog&) = delete;
    CZRDialog& operator=(const CZRDialog&) = delete;

    // Runs the dialog modally on the calling (UI) thread; the modal result.
    virtual int DoModal() = 0;
    virtual bool IsWindowVisible() const = 0;
    // The dialog's progress step (searching dialog); true to go on.
    virtual bool StepProgress(double percent, const std::wstring* text);

    bool HasWindow() const;

    // Any thread. Delivers the notification to the UI thread and waits until
    // it has been handled; a direct call on the UI thread. Without a window
    // it is dropped, and a send to a window that is closing returns at once.
    void Send(Notification notification);
    // Like Send(Close), but a close that arrives before the window exists is
    // remembered and carried out as soon as the window is up.
    void SendClose();

    // Host, UI thread: the window now exists (a remembered close is queued).
    void AttachWindow();
    // Host, UI thread: the window is closing; waiting senders return.
    void DetachWindow();
    // Host, UI thread: handles the messages sent since the last call.
    void DispatchSentMessages();

protected:
    // UI thread: handle a notification (Close: the window-close message).
    virtual void OnNotification(Notification notification) = 0;
    // Any thread, called without locks held: have DispatchSentMessages run
    // on the UI thread soon.
    virtual void WakeUIThread() = 0;

private:
    struct Pending {
        Notification notification;
        bool done = false;
    };

    mutable std::mutex m_lock;
    std::condition_variable m_handled;
    std::deque<std::shared_ptr<Pending>> m_queue;
    std::thread::id m_uiThread;
    bool m_hasWindow = false;
    bool m_closeRemembered = false;
};

}  // namespace ZRMfcUi
