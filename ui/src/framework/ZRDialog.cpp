/*
 * Base for the dialogs. It loads strings in the dialog's language, with an optional pseudo form.
 * It maps result codes to message text and answers ping and shutdown window messages. It also lets
 * other threads run calls on the window's thread. Deliver queues a Pending under m_lock, and the
 * subclass's WakeUIThread makes the window thread call DispatchSentMessages, which runs the call
 * and marks it done while the sender waits on m_handled. AttachWindow and DetachWindow mark the
 * window's lifetime; a close sent before the window exists is remembered and replayed when it
 * attaches.
 */
#include "ui/framework/ZRDialog.h"

#include <unistd.h>

#include <cwctype>

#include "platform/ResultCodes.h"
#include "platform/utils/StringUtils.h"
#include "platform/utils/SxSConfig.h"
#include "ui/dialogs/DialogWindow.h"
#include "ui/framework/DialogStrings.h"
#include "ui/framework/UIHelper.h"
#include "ui/resources/UIResourceIds.h"

namespace ZRMfcUi {

namespace {

// Registered by the first dialog built; dialogs are built on one thread.
std::atomic<unsigned> g_shutdownMessage{0};
std::atomic<unsigned> g_pingMessage{0};

// Guards g_nextAtom, which every dialog's first ping draws from.
std::mutex g_atomLock;

// Right-to-left reading and right alignment of a message box.
constexpr unsigned kMbRtlReading = 0x100000;
constexpr unsigned kMbRight = 0x80000;
// The next number OnPing hands out; each number is taken once.
unsigned g_nextAtom = 0xC000;

}  // namespace

// Names match without regard to case, and numbers are given out from 0xC000 in the order names are
// first seen. The first name gets 0xC000 and the second 0xC001, and asking again for either name
// in any case returns the same number. Once 16384 names are held, any new name gets 0.
unsigned RegisterWindowMessageName(const std::wstring& name)
{
    static std::mutex lock;
    static std::map<std::wstring, unsigned> numbers;
    std::wstring key;
    for (wchar_t c : name) key.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    std::lock_guard<std::mutex> guard(lock);
    auto it = numbers.find(key);
    if (it != numbers.end()) return it->second;
    const unsigned number = 0xC000 + static_cast<unsigned>(numbers.size());
    if (number > 0xFFFF) return 0;
    numbers.emplace(key, number);
    return number;
}

std::wstring FormatSystemMessage(HRESULT code, LANGID)
{
    // Linux keeps no message table for these codes: the system text is the
    // code itself, as Windows gives it for a code it does not know.
    std::wstring text =
        ZRUtils::FormatW(L"%u (0x%08X) error", static_cast<unsigned>(code), static_cast<unsigned>(code));
    // The text is cut at its first line break and then kept to at most 50 characters.
    const std::size_t end = text.find_first_of(L"\r\n");
    if (end != std::wstring::npos) text.resize(end);
    if (text.size() > 50) text.resize(50);
    return text;
}

namespace {

void RegisterDialogMessages()
{
    // Each message number is registered only while it is still zero.
    if (g_shutdownMessage.load() == 0)
        g_shutdownMessage = ZRUtils::CShutdownHelper::GetWmShutdownMessage(ZRUtils::CSxSConfig::GetModelName());
    if (g_pingMessage.load() == 0) g_pingMessage = RegisterWindowMessageName(L"WM_ZRDIALOG_PING");
}

std::map<HRESULT, unsigned> DefaultResultCodes()
{
    // Maps result codes to string IDs; code 0 maps to the success text.
    return {
        {ZRResult::Error_Cancelled, ZRTessfoldUI::IDS_JOB_CANCELLED},
        {ZRResult::Error_CancelledOnDevice, ZRTessfoldUI::IDS_JOB_CANCELLED_ON_DEVICE},
        {ZRResult::Error_DeviceBusy, ZRTessfoldUI::IDS_DEVICE_BUSY},
        {ZRResult::Error_NetworkDeviceUnreachable, ZRTessfoldUI::IDS_NETWORK_DEVICE_UNREACHABLE},
        {ZRResult::Error_USBDeviceUnreachable, ZRTessfoldUI::IDS_USB_DEVICE_UNREACHABLE},
        {ZRResult::Error_JobNotFound, ZRTessfoldUI::IDS_JOB_NOT_FOUND},
        {0, ZRTessfoldUI::IDS_OPERATION_SUCCEEDED},
        {ZRResult::Error_NoNetworkDevices, ZRTessfoldUI::IDS_NO_NETWORK_DEVICES},
    };
}

}  // namespace

CZRDialog::CZRDialog() : m_resultCodes(DefaultResultCodes())
{
    RegisterDialogMessages();
}

CZRDialog::CZRDialog(LANGID langId, bool forcePseudo) : m_resultCodes(DefaultResultCodes()), m_langId(langId)
{
    // This may replace m_langId: a zero language is filled from the registry or by
    // SelectUiLanguage.
    ZRUtils::CUIHelper::GetUIFlags(m_testSwitchesOn, m_pseudoStrings, m_langId);
    // Forcing pseudo strings overrides whatever the registry says.
    if (forcePseudo) m_pseudoStrings = true;
    RegisterDialogMessages();
}

CZRDialog::~CZRDialog()
{
    m_resultCodes.clear();
}

unsigned CZRDialog::ShutdownMessage()
{
    return g_shutdownMessage;
}

unsigned CZRDialog::PingMessage()
{
    return g_pingMessage;
}

bool CZRDialog::IsRightToLeft() const
{
    return ZRMfcUi::IsRightToLeft(m_langId);
}

std::wstring CZRDialog::LoadDialogString(unsigned id) const
{
    return ZRMfcUi::LoadDialogString(m_langId, id, m_pseudoStrings);
}

void CZRDialog::SetDlgItemString(unsigned stringId, int controlId)
{
    const std::wstring text = LoadDialogString(stringId);
    if (m_dialogWindow) m_dialogWindow->SetItemText(controlId, text);
}

// A known code loads its string, passed through format when one is given; any other code gets the
// system text. If the text is still empty, the IDS_ERROR_WITH_CODE string is used as a format for
// the code. Returns whether any text resulted.
bool CZRDialog::ResolveErrorMessage(HRESULT code, std::wstring& text,
                                    const std::function<std::wstring(const std::wstring&)>& format)
{
    text.clear();
    auto it = m_resultCodes.find(code);
    if (it == m_resultCodes.end()) {
        text = FormatSystemMessage(code, m_langId);
    } else {
        // The loaded text is a format only when arguments were given.
        text = LoadDialogString(it->second);
        if (format) text = format(text);
    }
    if (text.empty())
        text = ZRUtils::FormatW(LoadDialogString(ZRTessfoldUI::IDS_ERROR_WITH_CODE).c_str(),
                                static_cast<unsigned>(code));
    return !text.empty();
}

bool CZRDialog::StepProgress(double, const std::wstring*)
{
    // By default progress is ignored, and the caller is always told to continue.
    return true;
}

int CZRDialog::ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style)
{
    // Right-to-left languages get right-to-left reading and right-aligned text in the box.
    if (IsRightToLeft()) style |= kMbRtlReading | kMbRight;
    // Without a bound window no box is shown and 0 is returned.
    return m_dialogWindow ? m_dialogWindow->MessageBox(text, caption, style) : 0;
}

CZRDialog::PingAnswer CZRDialog::OnPing(unsigned answerMessage)
{
    if (m_atom == 0) {
        // A process-wide number standing for the atom of the empty name.
        std::lock_guard<std::mutex> guard(g_atomLock);
        m_atom = g_nextAtom++;
    }
    // Packs the atom into the high 16 bits and the language into the low 16. For example, atom
    // 0xC000 with language 1033 (0x0409) gives 0xC0000409.
    return PingAnswer{answerMessage, (m_atom << 16) | m_langId};
}

long CZRDialog::OnShutdownMessage()
{
    // Returns 0 while shutdown is refused. Otherwise it ends the dialog with 101 and answers with
    // the process ID.
    if (!m_acceptsShutdown) return 0;
    if (m_dialogWindow) m_dialogWindow->EndModal(101);
    return static_cast<long>(getpid());
}

bool CZRDialog::HasWindow() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hasWindow;
}

// Returns false at once when there is no window, and remembers a close if asked to. On the window
// thread it runs the call inline. On any other thread it queues the call, wakes the window thread
// and blocks until the call has run or been dropped.
bool CZRDialog::Deliver(const std::shared_ptr<Pending>& pending, bool rememberClose)
{
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_hasWindow) {
            if (rememberClose) m_closeRemembered = true;
            return false;
        }
        // Running inline here keeps the window thread from waiting on a queue only it can empty.
        if (std::this_thread::get_id() == m_uiThread) {
            guard.unlock();
            pending->call();
            return true;
        }
        m_queue.push_back(pending);
    }
    // The wake is issued after the lock is released; DispatchSentMessages takes the same lock.
    WakeUIThread();
    std::unique_lock<std::mutex> guard(m_lock);
    m_handled.wait(guard, [&] { return pending->done; });
    // False when DetachWindow dropped the call without running it.
    return pending->ran;
}

void CZRDialog::Send(Notification notification)
{
    auto pending = std::make_shared<Pending>();
    pending->call = [this, notification] { OnNotification(notification); };
    // A plain notification is not remembered when there is no window.
    Deliver(pending, false);
}

void CZRDialog::SendClose()
{
    auto pending = std::make_shared<Pending>();
    pending->call = [this] { OnNotification(Notification::Close); };
    // A close sent before the window exists is kept and replayed by AttachWindow.
    Deliver(pending, true);
}

bool CZRDialog::SendCall(const std::function<void()>& fn)
{
    auto pending = std::make_shared<Pending>();
    pending->call = fn;
    return Deliver(pending, false);
}

void CZRDialog::AttachWindow()
{
    bool closeNow = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Records the window thread, so Deliver can tell when it is called from that thread.
        m_uiThread = std::this_thread::get_id();
        m_hasWindow = true;
        if (m_closeRemembered) {
            m_closeRemembered = false;
            auto pending = std::make_shared<Pending>();
            pending->call = [this] { OnNotification(Notification::Close); };
            m_queue.push_back(pending);
            closeNow = true;
        }
    }
    // Through the queue, so the close runs from the modal loop and not from
    // inside the window's creation.
    if (closeNow) WakeUIThread();
}

void CZRDialog::DetachWindow()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hasWindow = false;
    // Calls that are still queued are marked done but not run, so their senders wake and get
    // false.
    for (auto& pending : m_queue) pending->done = true;
    m_queue.clear();
    m_handled.notify_all();
}

void CZRDialog::DispatchSentMessages()
{
    for (;;) {
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Stops once the window is gone; DetachWindow takes care of whatever is still queued.
            if (m_queue.empty() || !m_hasWindow) return;
            pending = m_queue.front();
            m_queue.pop_front();
        }
        // The call runs without the lock held, so it can use methods such as HasWindow that take
        // the lock.
        pending->call();
        std::lock_guard<std::mutex> guard(m_lock);
        pending->ran = true;
        pending->done = true;
        m_handled.notify_all();
    }
}

}  // namespace ZRMfcUi
