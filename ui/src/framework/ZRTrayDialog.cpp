/*
 * A main-window dialog that can hide in the tray. When the tray is enabled, minimising adds a tray
 * icon and hides the window, and double-clicking the icon removes it and shows the window again.
 * m_record holds the icon, menu and balloon fields, and m_iconShown records whether the icon is
 * currently added, so adding or removing it twice does nothing. Tray notifications are routed by
 * mouse event to handlers that subclasses can override. When the modal run ends, the icon is
 * removed.
 */
#include "ui/framework/ZRTrayDialog.h"

#include "ui/dialogs/DialogTemplate.h"

namespace ZRMfcUi {

CZRTrayDialog::CZRTrayDialog(std::unique_ptr<IDialogWindow> window, CParentWindow* parent, bool pseudoStrings)
    : CZRDialog(0, pseudoStrings), m_window(std::move(window)), m_extras(ExtrasOf(m_window.get())), m_parent(parent)
{
    BindWindow(m_window.get());
}

CZRTrayDialog::~CZRTrayDialog() = default;

int CZRTrayDialog::DoModal()
{
    const int result = m_window->RunModal(*this, *this, MainWindowTemplate(), IsRightToLeft());
    // Runs after the modal loop so a shown tray icon is not left behind.
    OnWindowDestroyed();
    return result;
}

void CZRTrayDialog::OnWindowDestroyed()
{
    m_visible = false;
    if (m_iconShown) RemoveTrayIcon();
}

void CZRTrayDialog::SetTrayIcon(int iconId, int menuId)
{
    // Only records the icon; it takes effect at the next AddTrayIcon, not on an icon already
    // shown.
    m_record.flags |= kNifIcon;
    m_record.icon = iconId;
    m_record.menu = menuId;
}

bool CZRTrayDialog::AddTrayIcon()
{
    // m_iconShown is set only when the add succeeds.
    if (m_iconShown) return false;
    const bool added = m_window->AddTrayIcon(m_record.icon, m_record.menu);
    if (added) m_iconShown = true;
    return added;
}

bool CZRTrayDialog::RemoveTrayIcon()
{
    if (!m_iconShown) return false;
    const bool removed = m_window->RemoveTrayIcon();
    if (removed) m_iconShown = false;
    return removed;
}

long CZRTrayDialog::OnTrayNotify(unsigned iconId, unsigned mouseEvent, int x, int y)
{
    // Notifications for any other icon ID are ignored; the answer is always 0.
    if (iconId != m_record.iconId) return 0;
    switch (mouseEvent) {
    case Tray_ContextMenu:
    // Both a context-menu event and a right button press open the tray menu.
    case Tray_RButtonDown: OnTrayContextMenu(x, y); break;
    case Tray_MouseMove: OnTrayMouseMove(x, y); break;
    case Tray_LButtonDown: OnTrayLButtonDown(x, y); break;
    case Tray_LButtonDblClk: OnTrayLButtonDblClk(x, y); break;
    case Tray_RButtonDblClk: OnTrayRButtonDblClk(x, y); break;
    default: break;
    }
    return 0;
}

void CZRTrayDialog::OnTrayLButtonDown(int, int) {}
void CZRTrayDialog::OnTrayRButtonDblClk(int, int) {}
void CZRTrayDialog::OnTrayMouseMove(int, int) {}

void CZRTrayDialog::OnTrayLButtonDblClk(int, int)
{
    // The window is shown only when the tray is enabled and the icon was actually removed.
    if (m_trayEnabled && RemoveTrayIcon()) m_window->ShowWindow(true);
}

void CZRTrayDialog::OnTrayContextMenu(int x, int y)
{
    if (!m_extras) return;
    m_window->BringWindowToTop();
    m_extras->PopupTrayMenu(m_defaultMenuItem, x, y);
}

bool CZRTrayDialog::ShowBalloon(const wchar_t* title, const wchar_t* text, unsigned timeoutSeconds, unsigned flags)
{
    if (!m_iconShown) return false;
    m_record.size = 936;
    m_record.flags |= kNifInfo;
    // A null title or text becomes empty. The title is kept to 63 characters and the text to 255,
    // so a 300-character text keeps its first 255.
    m_record.balloonTitle = std::wstring(title ? title : L"").substr(0, 63);
    m_record.balloonText = std::wstring(text ? text : L"").substr(0, 255);
    // Seconds become milliseconds; for example, 10 becomes 10000.
    m_record.timeoutMs = timeoutSeconds * 1000;
    m_record.balloonFlags = flags;
    const bool shown =
        m_extras && m_extras->ShowTrayBalloon(m_record.balloonTitle, m_record.balloonText, m_record.timeoutMs, flags);
    // The flags are cleared only after a balloon is shown, while the text is cleared either way.
    if (shown) m_record.balloonFlags = 0;
    m_record.balloonText.clear();
    return shown;
}

bool CZRTrayDialog::ShowBalloon(const std::wstring& title, const std::wstring& text, unsigned timeoutSeconds,
                                unsigned flags)
{
    return ShowBalloon(title.c_str(), text.c_str(), timeoutSeconds, flags);
}

bool CZRTrayDialog::OnInitDialog()
{
    m_window->BringWindowToTop();
    m_window->FlashUntilForeground();
    m_visible = true;
    return true;
}

void CZRTrayDialog::OnCommand(int id)
{
    if (id == kIdOk || id == kIdCancel) m_window->EndModal(id);
}

bool CZRTrayDialog::OnSysCommand(unsigned command)
{
    // Only a minimise with the tray enabled is handled here. It is consumed even if the icon
    // cannot be added, and the window hides only when the add succeeds.
    if ((command & 0xFFF0) != kScMinimize || !m_trayEnabled) return false;
    if (AddTrayIcon()) {
        m_window->ShowWindow(false);
        m_visible = false;
    }
    return true;
}

void CZRTrayDialog::OnTrayDoubleClick()
{
    // Passes its own icon ID, so the call gets past OnTrayNotify's ID check.
    OnTrayNotify(m_record.iconId, Tray_LButtonDblClk, 0, 0);
}

void CZRTrayDialog::OnNotification(Notification notification)
{
    // A close sent from another thread takes the cancel path and ends the modal run with
    // kIdCancel.
    if (notification == Notification::Close) OnCommand(kIdCancel);
}

void CZRTrayDialog::WakeUIThread()
{
    m_window->Post([this] { DispatchSentMessages(); });
}

}  // namespace ZRMfcUi
