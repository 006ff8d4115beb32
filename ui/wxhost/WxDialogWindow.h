// A dialog window on wxWidgets: the template's controls placed in dialog
// units (mirrored for right-to-left languages), the handler told of every
// command, and the operations the dialog logic asks of its window.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WxRuntime.h"
#include "ui/framework/DialogWindowExtras.h"

#include <wx/bitmap.h>

class wxDialog;
class wxWindow;
class wxListCtrl;
class wxTimer;
class wxTaskBarIcon;
class wxEvent;

namespace ZRTessfoldUI::WxHost {

class CWxDialogWindow;

// What the windows tell a watcher as they come and go (the test automation
// subscribes). Called on the UI thread, around each modal loop.
class IWindowEvents {
public:
    virtual void WindowShown(CWxDialogWindow& window) = 0;
    virtual void WindowClosing(CWxDialogWindow& window) = 0;
    virtual void MessageBoxShown(wxDialog& box, const std::wstring& text, const std::wstring& caption) = 0;
    virtual void MessageBoxClosed(wxDialog& box) = 0;

protected:
    ~IWindowEvents() = default;
};

// The one watcher of every window (null: none). Set while the library loads,
// before any window exists.
void SubscribeWindowEvents(IWindowEvents* events);

class CWxDialogWindow : public ZRMfcUi::IDialogWindow, public ZRMfcUi::IDialogWindowExtras {
public:
    // owner: the window whose dialog owns this one's (null: none).
    explicit CWxDialogWindow(CWxDialogWindow* owner = nullptr);
    ~CWxDialogWindow() override;

    int RunModal(ZRMfcUi::CZRDialog& dialog, ZRMfcUi::IDialogHandler& handler,
                 const ZRMfcUi::DialogTemplate& dialogTemplate, bool rightToLeft) override;
    void EndModal(int result) override;
    void Post(std::function<void()> fn) override;
    std::unique_ptr<ZRMfcUi::IDialogWindow> CreateChildWindow() override;

    void SetTitle(const std::wstring& text) override;
    std::wstring GetTitle() const override;
    void SetItemText(int id, const std::wstring& text) override;
    std::wstring GetItemText(int id) const override;
    void EnableItem(int id, bool enable) override;
    void ShowItem(int id, bool show) override;
    bool IsItemEnabled(int id) const override;
    bool IsItemVisible(int id) const override;
    ZRMfcUi::PixelRect GetItemRect(int id) const override;
    void SetItemRect(int id, const ZRMfcUi::PixelRect& rect) override;
    void SetItemBoldFont(int id, int points) override;
    void CenterItemText(int id) override;
    void AddToolTip(int id, const std::wstring& text) override;
    void SetIcon(int iconId) override;
    void BringWindowToTop() override;
    void FlashUntilForeground() override;
    void ShowWindow(bool show) override;
    bool IsWindowVisible() const override;
    void RemoveSystemMenu() override;
    void ShowWaitCursor() override;
    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned style) override;
    void SetProgressPosition(int id, int position) override;
    void SetMarquee(int id, bool on, int intervalMs) override;
    void InitList(int id, const std::vector<ZRMfcUi::ListColumn>& columns) override;
    void SetListColumnWidth(int id, int column, int width) override;
    void SetListRows(int id, const std::vector<ZRMfcUi::ListRowView>& rows) override;
    void InsertListRow(int id, std::size_t row, const ZRMfcUi::ListRowView& view) override;
    void DeleteListRow(int id, std::size_t row) override;
    void SetListRow(int id, std::size_t row, const ZRMfcUi::ListRowView& view) override;
    void BeginListUpdate(int id) override;
    void EndListUpdate(int id) override;
    bool AddTrayIcon(int iconId, int menuId) override;
    bool RemoveTrayIcon() override;

    bool SetItemSystemIcon(int id, ZRMfcUi::SystemIcon icon) override;
    int GetItemIdealWidth(int id) const override;
    int GetEdgeWidth() const override;
    int LoadAnimationFrames(int id, unsigned bitmapId, int frameSize, unsigned maskColour) override;
    void ShowAnimationFrame(int id, int index) override;
    void CenterWindow() override;
    void PopupTrayMenu(int defaultItem, int x, int y) override;
    bool ShowTrayBalloon(const std::wstring& title, const std::wstring& text, unsigned timeoutMs,
                         unsigned flags) override;

    // For the test automation: the running dialog and its controls.
    wxDialog* GetDialog() const { return m_dialog; }
    wxWindow* GetItem(int id) const;
    int GetTemplateId() const { return m_templateId; }
    bool IsMirrored() const { return m_rightToLeft; }
    std::vector<int> ItemIds() const;

private:
    class CTrayIcon;
    void CreateItems(const ZRMfcUi::DialogTemplate& dialogTemplate);
    wxWindow* CreateItem(const ZRMfcUi::DialogItemTemplate& item, bool centered);
    void Place(int id);
    void OnListCheck(int id, long row);
    // Shows a row's cells, check box and colours where they differ from
    // `before` (null: all of them), widening the columns a text needs.
    void ShowListRow(int id, wxListCtrl& list, long row, const ZRMfcUi::ListRowView& view,
                     const ZRMfcUi::ListRowView* before);
    // Raises the widths the columns' longest texts need to `needed` (per
    // column) and fits the columns past the check boxes' into the list's
    // width (ZRMfcUi::FitColumnWidths).
    void FitListColumns(int id, wxListCtrl& list, const std::vector<int>& needed);
    void OnCloseBox();
    void OnCharHook(wxEvent& event);
    void Teardown();
    // After a loop ended: ends the loop around it when it was asked to end.
    static void EndPendingOuterLoop();

    CWxDialogWindow* m_owner;
    wxDialog* m_dialog = nullptr;
    ZRMfcUi::IDialogHandler* m_handler = nullptr;
    std::atomic<LifeToken> m_token{0};
    int m_templateId = 0;
    bool m_rightToLeft = false;
    bool m_inModal = false;
    bool m_endRequested = false;
    int m_endResult = 0;
    bool m_silent = false;  // list changes made by the window itself
    int m_clientWidth = 0;
    std::map<int, wxWindow*> m_items;
    std::map<int, ZRMfcUi::PixelRect> m_rects;  // unmirrored client coordinates
    std::map<int, std::wstring> m_texts;
    std::map<int, ZRMfcUi::DialogItemTemplate> m_templates;
    std::map<int, std::vector<ZRMfcUi::ListRowView>> m_rows;
    // A list's columns: the widths the dialog made them with, the widths
    // their headers and their longest texts shown need, the column cut last.
    struct ListFit {
        std::vector<int> made;
        std::vector<int> headers;
        std::vector<int> texts;
        int cutLast = -1;
    };
    std::map<int, ListFit> m_listFits;
    std::map<int, std::unique_ptr<wxTimer>> m_marquees;
    std::unique_ptr<CTrayIcon> m_tray;
    std::map<int, std::vector<wxBitmap>> m_frames;
};

}  // namespace ZRTessfoldUI::WxHost
