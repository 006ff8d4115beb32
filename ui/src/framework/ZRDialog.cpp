#include "ui/framework/ZRDialog.h"

namespace ZRMfcUi {

const wchar_t* RegisteredMessageName(Notification notification)
{
    switch (notification) {
    case Notification::DeviceListChanged:
        return L"commdlg_FindReplace";
    case Notification::CloseOverallProgress:
        return L"commdlg_ColorOK";
    case Notification::UpdateFinished:
        return L"commdlg_help";
    case Notification::Close:
        break;
    }
    return L"";
}

CZRDialog::CZRDialog() = default;
CZRDialog::~CZRDialog() = default;

bool CZRDialog::StepProgress(double, const std::wstring*)
{
    return true;
}

bool CZRDialog::HasWindow() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hasWindow;
}

void CZRDialog::Send(Notification notification)
{
    auto pending = std::make_shared<Pending>();
    pending->notification = notification;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_hasWindow) {
            if (notification == Notification::Close)
                m_closeRemembered = true;
            return;
        }
        if (std::this_thread::get_id() == m_uiThread) {
            guard.unlock();
            OnNotification(notification);
            return;
        }
        m_queue.push_back(pending);
    }
    WakeUIThread();
    std::unique_lock<std::mutex> guard(m_lock);
    m_handled.wait(guard, [&] { return pending->done; });
}

void CZRDialog::SendClose()
{
    Send(Notification::Close);
}

void CZRDialog::AttachWindow()
{
    bool closeNow = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_uiThread = std::this_thread::get_id();
        m_hasWindow = true;
        if (m_closeRemembered) {
            m_closeRemembered = false;
            auto pending = std::make_shared<Pending>();
            pending->notification = Notification::Close;
            m_queue.push_back(pending);
            closeNow = true;
        }
    }
    // Through the queue, so the close runs from the modal loop and not from
    // inside the window's creation.
    if (closeNow)
        WakeUIThread();
}

void CZRDialog::DetachWindow()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hasWindow = false;
    for (auto& pending : m_queue)
        pending->done = true;
    m_queue.clear();
    m_handled.notify_all();
}

void CZRDialog::DispatchSentMessages()
{
    for (;;) {
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_queue.empty() || !m_hasWindow)
                return;
            pending = m_queue.front();
            m_queue.pop_front();
        }
        OnNotification(pending->notification);
        std::lock_guard<std::mutex> guard(m_lock);
        pending->done = true;
        m_handled.notify_all();
    }
}

}  // namespace ZRMfcUi
