// What a dialog's toolkit-free logic asks of its window, and what the window
// reports back. The wx host implements IDialogWindow over real controls; unit
// tests use a fake. Controls are addressed by their template ids.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs/DialogTemplate.h"
#include "ui/framework/ZRDialog.h"

namespace ZRMfcUi {

// Commands and system commands the hosts report.
constexpr int kIdOk = 1;      // Enter
constexpr int kIdCancel = 2;  // Esc, and the Cancel button of some templates
constexpr unsigned kScMinimize = 0xF020;
constexpr unsigned kScClose = 0xF060;

// Message-box answers and styles.
constexpr int kIdYes = 6;
constexpr unsigned kMbIconError = 0x10;

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
};

// The colours a list row asks for; the host maps them to the system's.
enum class ListColour { ListText, GrayText, ListBackground, White, ButtonFace };

struct ListColumn {
    std::wstring header;
    int width = 0;  // pixels
    // When the list is too narrow for every text, this column's text is cut
    // after the others' (the one an administrator reads the list for).
    bool cutLast = false;
};

// One row as the list shows it.
struct ListRowView {
    std::vector<std::wstring> cells;
    bool checked = false;
    ListColour text = ListColour::ListText;
    ListColour background = ListColour::White;
};

// UI thread: what the window reports to the dialog's logic.
class IDialogHandler {
public:
    virtual ~IDialogHandler() = default;
    // The window and its controls exist; true: the host gives the focus.
    virtual bool OnInitDialog() = 0;
    // A button, the tray menu, Enter (kIdOk) or Esc (kIdCancel).
    virtual void OnCommand(int id) = 0;
    // The system menu and the caption buttons (kScClose: the close box);
    // false leaves the command to the host's default handling.
    virtual bool OnSysCommand(unsigned command) = 0;
    // The session ends (log-off, shut-down); false refuses.
    virtual bool OnQueryEndSession() { return true; }
    // A click on the check box of a row (or its keyboard toggle), before
    // anything changed; the logic updates the rows it handed to SetListRows.
    virtual void OnListCheckClick(int /*listId*/, int /*row*/) {}
    virtual void OnListHeaderClick(int /*listId*/, int /*column*/) {}
    // A double-click on the notification-area icon.
    virtual void OnTrayDoubleClick() {}
};

class IDialogWindow {
public:
    virtual ~IDialogWindow() = default;

    // UI thread: builds the window from the template (mirrored when asked),
    // calls dialog.AttachWindow() and handler.OnInitDialog(), and runs the
    // modal loop until EndModal; then dialog.DetachWindow() and the window is
    // destroyed. The result of EndModal.
    virtual int RunModal(CZRDialog& dialog, IDialogHandler& handler, const DialogTemplate& dialogTemplate,
                         bool rightToLeft) = 0;
    // UI thread: ends the modal run once the current handler has returned.
    virtual void EndModal(int result) = 0;
    // Any thread: runs fn on the UI thread from the message loop (nested
    // loops included) while the window exists; dropped once it is gone.
    virtual void Post(std::function<void()> fn) = 0;
    // A window for a dialog run from this one (owned by this window).
    virtual std::unique_ptr<IDialogWindow> CreateChildWindow() = 0;

    // The rest: UI thread, while the window exists.
    virtual void SetTitle(const std::wstring& text) = 0;
    virtual std::wstring GetTitle() const = 0;
    virtual void SetItemText(int id, const std::wstring& text) = 0;
    virtual std::wstring GetItemText(int id) const = 0;
    virtual void EnableItem(int id, bool enable) = 0;
    virtual void ShowItem(int id, bool show) = 0;
    virtual bool IsItemEnabled(int id) const = 0;
    virtual bool IsItemVisible(int id) const = 0;
    virtual PixelRect GetItemRect(int id) const = 0;
    virtual void SetItemRect(int id, const PixelRect& rect) = 0;
    // A bold face of the given size in points for a text control.
    virtual void SetItemBoldFont(int id, int points) = 0;
    virtual void CenterItemText(int id) = 0;
    virtual void AddToolTip(int id, const std::wstring& text) = 0;
    virtual void SetIcon(int iconId) = 0;
    // Shows the window normally, raises and activates it, centres it on its
    // owner (or the screen).
    virtual void BringWindowToTop() = 0;
    // Draws the user's attention until the window is in the foreground.
    virtual void FlashUntilForeground() = 0;
    virtual void ShowWindow(bool show) = 0;
    virtual bool IsWindowVisible() const = 0;
    // Takes the system menu and the close box away.
    virtual void RemoveSystemMenu() = 0;
    // The busy cursor until the current handler has returned.
    virtual void ShowWaitCursor() = 0;
    virtual int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned style) = 0;

    // Progress bars: a position 0..100, or a moving marquee.
    virtual void SetProgressPosition(int id, int position) = 0;
    virtual void SetMarquee(int id, bool on, int intervalMs) = 0;

    // Report-view list with check boxes, single selection, full-row select.
    virtual void InitList(int id, const std::vector<ListColumn>& columns) = 0;
    virtual void SetListColumnWidth(int id, int column, int width) = 0;
    // Replaces every row of the list.
    virtual void SetListRows(int id, const std::vector<ListRowView>& rows) = 0;
    // One row: put in before `row` (or at the end), taken out, or shown anew
    // (the host may leave what did not change alone).
    virtual void InsertListRow(int id, std::size_t row, const ListRowView& view) = 0;
    virtual void DeleteListRow(int id, std::size_t row) = 0;
    virtual void SetListRow(int id, std::size_t row, const ListRowView& view) = 0;
    // The list is not redrawn from Begin to the matching End (pairs nest).
    virtual void BeginListUpdate(int id) = 0;
    virtual void EndListUpdate(int id) = 0;

    // Notification area: the icon with the tray menu (whose items arrive as
    // commands); false when the system refused.
    virtual bool AddTrayIcon(int iconId, int menuId) = 0;
    virtual bool RemoveTrayIcon() = 0;
};

}  // namespace ZRMfcUi
