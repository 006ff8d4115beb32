// The toolkit-free base of every dialog of the library: its language and
// result-code messages, the program notifications a thread sends it and the
// blocking send that carries them to the UI thread. The window itself is the
// host's (ui/dialogs/DialogWindow.h); the base tells the notifications when
// the window comes and goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WinTypes.h"
#include "platform/utils/StringUtils.h"

namespace ZRMfcUi {

class IDialogWindow;

// The program's notifications, each a window message registered by name.
enum class Notification {
    DeviceListChanged,     // "commdlg_FindReplace"
    CloseOverallProgress,  // "commdlg_ColorOK"
    UpdateFinished,        // "commdlg_help"
    Close,                 // the window-close message
};

class CZRDialog {
public:
    // A dialog whose language is resolved from the caller's LANGID (0: the
    // test switch "LangID" or the user's) and the test switches; pseudo
    // strings when the switches ask for them or forcePseudo is set.
    CZRDialog(LANGID langId, bool forcePseudo);
    // A dialog that keeps its language elsewhere (English for the base's
    // own texts).
    CZRDialog();
    virtual ~CZRDialog();
    CZRDialog(const CZRDialog&) = delete;
    CZRDialog& operator=(const CZRDialog&) = delete;

    // Runs the dialog modally on the calling (UI) thread; the modal result.
    virtual int DoModal() = 0;
    virtual bool IsWindowVisible() const = 0;
    // The dialog's progress step (searching dialog); true to go on.
    virtual bool StepProgress(double percent, const std::wstring* text);

    // The text of a result code: its mapped string (a printf format for the
    // arguments that follow), else the system's text for it, else string
    // 507 with the code; true when the text is not empty.
    bool GetErrorMessage(HRESULT code, std::wstring& text) { return ResolveErrorMessage(code, text, nullptr); }
    template <class First, class... Rest>
    bool GetErrorMessage(HRESULT code, std::wstring& text, First first, Rest... rest)
    {
        return ResolveErrorMessage(
            code, text, [&](const std::wstring& format) { return ZRUtils::FormatW(format.c_str(), first, rest...); });
    }
    // A message box owned by the dialog's window; read right to left for
    // Arabic and Hebrew. 0 without a window.
    virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style);
    // The text of a string id in the dialog's language.
    std::wstring LoadDialogString(unsigned id) const;
    // Loads a string into a control of the bound window.
    void SetDlgItemString(unsigned stringId, int controlId);

    LANGID GetLanguage() const { return m_langId; }
    bool IsRightToLeft() const;
    bool GetPseudoStrings() const { return m_pseudoStrings; }
    bool GetTestSwitchesOn() const { return m_testSwitchesOn; }
    // Result code -> string id; its owner may add or replace entries.
    std::map<HRESULT, unsigned>& ResultCodeMap() { return m_resultCodes; }

    // The registered messages by which another program reaches an open
    // dialog: the shutdown request and the ping. Registered by the first
    // dialog built in the process.
    static unsigned ShutdownMessage();
    static unsigned PingMessage();
    // The ping: the answer the dialog posts to the asking window (message
    // number answerMessage, lParam = (atom << 16) | language).
    struct PingAnswer {
        unsigned message;
        unsigned lParam;
    };
    virtual PingAnswer OnPing(unsigned answerMessage);
    // The shutdown request: the process id when the dialog accepts such
    // requests (it then ends with 101); 0 and the dialog stays open.
    virtual long OnShutdownMessage();

    bool HasWindow() const;

    // Any thread. Delivers the notification to the UI thread and waits until
    // it has been handled; a direct call on the UI thread. Without a window
    // it is dropped, and a send to a window that is closing returns at once.
    void Send(Notification notification);
    // Like Send(Close), but a close that arrives before the window exists is
    // remembered and carried out as soon as the window is up.
    void SendClose();
    // Any thread: runs fn on the UI thread the same way and waits; false when
    // it was dropped.
    bool SendCall(const std::function<void()>& fn);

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
    // The window the base's helpers use (owned by the derived dialog).
    void BindWindow(IDialogWindow* window) { m_dialogWindow = window; }
    IDialogWindow* BoundWindow() const { return m_dialogWindow; }
    // format: applied to a mapped string (null: the string as it is).
    bool ResolveErrorMessage(HRESULT code, std::wstring& text,
                             const std::function<std::wstring(const std::wstring&)>& format);
    // Shutdown requests end this dialog (no dialog of the program does so).
    void AcceptShutdownRequests(bool accept) { m_acceptsShutdown = accept; }

private:
    struct Pending {
        std::function<void()> call;
        bool done = false;
        bool ran = false;
    };
    bool Deliver(const std::shared_ptr<Pending>& pending, bool rememberClose);

    std::map<HRESULT, unsigned> m_resultCodes;
    bool m_pseudoStrings = false;
    LANGID m_langId = 1033;
    bool m_testSwitchesOn = false;
    unsigned m_atom = 0;
    bool m_acceptsShutdown = false;
    IDialogWindow* m_dialogWindow = nullptr;

    mutable std::mutex m_lock;
    std::condition_variable m_handled;
    std::deque<std::shared_ptr<Pending>> m_queue;
    std::thread::id m_uiThread;
    bool m_hasWindow = false;
    bool m_closeRemembered = false;
};

// The system's text for a code, up to its first line break; "%u (0x%08X)
// error" when the system has none.
std::wstring FormatSystemMessage(HRESULT code, LANGID langId);

// A process-wide window-message number for a name: the same for every caller
// in the process (0xC000 and up, names compared without regard to case).
unsigned RegisterWindowMessageName(const std::wstring& name);

}  // namespace ZRMfcUi

namespace ZRUtils {

class CShutdownHelper {
public:
    // Registers "WM_QM_SHUTDOWN_MESSAGE_" + the model name with every blank
    // as "_"; the message number.
    static unsigned GetWmShutdownMessage(const std::wstring& modelName);
};

}  // namespace ZRUtils
