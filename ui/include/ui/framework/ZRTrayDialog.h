// A dialog that can hide behind an icon in the notification area and come
// back: the icon's registration, its mouse events turned into operations,
// the tray menu on a right-click and balloon tips.
#pragma once

#include <memory>
#include <string>

#include "ui/framework/DialogWindowExtras.h"
#include "ui/framework/UIHost.h"
#include "ui/framework/ZRDialog.h"

namespace ZRMfcUi {

// Mouse events of the icon, as the icon reports them.
enum : unsigned {
    Tray_ContextMenu = 0x7B,
    Tray_MouseMove = 0x200,
    Tray_LButtonDown = 0x201,
    Tray_LButtonDblClk = 0x203,
    Tray_RButtonDown = 0x204,
    Tray_RButtonDblClk = 0x206,
};

// The icon's registration: what the notification area is told.
struct TrayIconRecord {
    unsigned size = 956;
    unsigned iconId = 1;
    unsigned flags = 0x1;              // a callback message is set
    unsigned callbackMessage = 0x401;  // WM_USER + 1
    int icon = 0;                      // library icon id, 0: none
    int menu = 0;                      // the tray menu's id
    std::wstring tip;
    std::wstring balloonTitle;  // at most 63 characters
    std::wstring balloonText;   // at most 255 characters
    unsigned timeoutMs = 0;
    unsigned balloonFlags = 0;
};

class CZRTrayDialog : public CZRDialog, protected IDialogHandler {
public:
    static constexpr unsigned kNifIcon = 0x2;
    static constexpr unsigned kNifInfo = 0x10;

    // Template 1000 with the user interface's language (LANGID 0).
    CZRTrayDialog(std::unique_ptr<IDialogWindow> window, CParentWindow* parent, bool pseudoStrings = false);
    ~CZRTrayDialog() override;

    int DoModal() override;
    bool IsWindowVisible() const override { return m_visible; }

    // The icon (library icon id) and the tray menu the owner supplies.
    void SetTrayIcon(int iconId, int menuId);
    void SetDefaultMenuItem(int position) { m_defaultMenuItem = position; }
    void EnableTrayBehaviour(bool enable) { m_trayEnabled = enable; }
    bool AddTrayIcon();
    bool RemoveTrayIcon();
    bool IsTrayIconShown() const { return m_iconShown; }
    const TrayIconRecord& IconRecord() const { return m_record; }

    // The icon's callback message: only icon 1; answers 0.
    long OnTrayNotify(unsigned iconId, unsigned mouseEvent, int x, int y);
    virtual void OnTrayLButtonDown(int x, int y);
    virtual void OnTrayLButtonDblClk(int x, int y);
    virtual void OnTrayContextMenu(int x, int y);
    virtual void OnTrayRButtonDblClk(int x, int y);
    virtual void OnTrayMouseMove(int x, int y);
    // Only while the icon is shown; seconds, balloon-icon flags.
    virtual bool ShowBalloon(const wchar_t* title, const wchar_t* text, unsigned timeoutSeconds, unsigned flags);
    virtual bool ShowBalloon(const std::wstring& title, const std::wstring& text, unsigned timeoutSeconds,
                             unsigned flags);

protected:
    IDialogWindow& Window() { return *m_window; }
    // IDialogHandler: minimising hides the window behind the icon; a
    // double-click on the icon brings it back.
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool OnSysCommand(unsigned command) override;
    void OnTrayDoubleClick() override;
    void OnNotification(Notification notification) override;
    void WakeUIThread() override;
    // The window is gone: so is the icon.
    void OnWindowDestroyed();

private:
    std::unique_ptr<IDialogWindow> m_window;
    IDialogWindowExtras* m_extras;
    [[maybe_unused]] CParentWindow* m_parent;
    TrayIconRecord m_record;
    bool m_trayEnabled = true;
    bool m_iconShown = false;
    int m_defaultMenuItem = -1;
    bool m_visible = false;
};

}  // namespace ZRMfcUi
