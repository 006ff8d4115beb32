#include "WxDialogWindow.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <algorithm>
// The generic message dialog builds on the declarations of <wx/msgdlg.h>.
#include <wx/generic/msgdlgg.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "WxImages.h"
#include "ui/dialogs/ColumnFit.h"
#include "ui/framework/UIHelper.h"
#include "ui/resources/UIResourceIds.h"
#include "ui/resources/UIStringTables.h"

namespace ZRTessfoldUI::WxHost {

using ZRMfcUi::ControlKind;
using ZRMfcUi::PixelRect;

namespace {

IWindowEvents* g_windowEvents = nullptr;

constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbIconMask = 0xF0;
constexpr unsigned kMbRtlReading = 0x100000;
constexpr int kTrayExitCommand = 3304;

wxColour SystemColour(ZRMfcUi::ListColour colour)
{
    switch (colour) {
    case ZRMfcUi::ListColour::ListText: return wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    case ZRMfcUi::ListColour::GrayText: return wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    case ZRMfcUi::ListColour::ListBackground: return wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    case ZRMfcUi::ListColour::ButtonFace: return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    case ZRMfcUi::ListColour::White: break;
    }
    return *wxWHITE;
}

// The widths are the dialog's, made for a smaller font than the desktop's:
// a column (past the check boxes') widens to show its texts whole. The width
// a cell's or a header's text asks for (0: none).
int NeededColumnWidth(const wxListCtrl& list, int column, const std::wstring& cell)
{
    return column > 0 && !cell.empty() ? list.GetTextExtent(wxString(cell)).x + 16 : 0;
}

// The icon 101 as the window and tray icon.
wxIcon LibraryIcon(unsigned id)
{
    wxIcon icon;
    const wxBitmap bitmap = LoadLibraryBitmap(id);
    if (bitmap.IsOk()) icon.CopyFromBitmap(bitmap);
    return icon;
}

// A message box laid out right to left: the direction is set once the
// dialog's window exists, before its controls are arranged.
class CMessageBox : public wxGenericMessageDialog {
public:
    CMessageBox(wxWindow* owner, const wxString& text, const wxString& caption, long style, bool rightToLeft)
        : wxGenericMessageDialog(owner, text, caption, style), m_rightToLeft(rightToLeft)
    {
    }

protected:
    void AddMessageDialogCheckBox(wxSizer*) override
    {
        if (m_rightToLeft) SetLayoutDirection(wxLayout_RightToLeft);
    }

private:
    bool m_rightToLeft;
};

// The modal loops running, innermost last (null: a message box). GTK ends
// the innermost loop whatever dialog asks, so a dialog that is not
// innermost ends once the loops inside it have.
std::vector<CWxDialogWindow*> g_modalStack;

}  // namespace

void SubscribeWindowEvents(IWindowEvents* events)
{
    g_windowEvents = events;
}

// The notification-area icon: a double-click and the menu's Exit reach the
// dialog's handler.
class CWxDialogWindow::CTrayIcon : public wxTaskBarIcon {
public:
    CTrayIcon(CWxDialogWindow& window, std::wstring exitText) : m_window(window), m_exitText(std::move(exitText))
    {
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) {
            if (m_window.m_handler) m_window.m_handler->OnTrayDoubleClick();
        });
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
            if (m_window.m_handler) m_window.m_handler->OnCommand(event.GetId());
        });
    }

    // The menu at the pointer, its first item the default when asked.
    void ShowMenu(int defaultItem)
    {
        wxMenu menu;
        menu.Append(kTrayExitCommand, wxString(m_exitText));
        (void)defaultItem;  // a wx menu has no default item to mark
        PopupMenu(&menu);
    }

protected:
    wxMenu* CreatePopupMenu() override
    {
        auto* menu = new wxMenu();
        menu->Append(kTrayExitCommand, wxString(m_exitText));
        return menu;
    }

private:
    CWxDialogWindow& m_window;
    std::wstring m_exitText;
};

CWxDialogWindow::CWxDialogWindow(CWxDialogWindow* owner) : m_owner(owner) {}

CWxDialogWindow::~CWxDialogWindow()
{
    Teardown();
}

void CWxDialogWindow::Teardown()
{
    m_marquees.clear();
    m_tray.reset();
    m_frames.clear();
    if (const LifeToken token = m_token.exchange(0)) EndLife(token);
    if (m_dialog) {
        wxDialog* dialog = m_dialog;
        m_dialog = nullptr;
        m_items.clear();
        delete dialog;
    }
}

int CWxDialogWindow::RunModal(ZRMfcUi::CZRDialog& dialog, ZRMfcUi::IDialogHandler& handler,
                              const ZRMfcUi::DialogTemplate& dialogTemplate, bool rightToLeft)
{
    // A dialog run from another thread (the generic progress dialog's own)
    // gets no window: its steps and close then pass by without effect.
    if (!OnToolkitThread() || !EnsureStarted()) return -1;
    m_handler = &handler;
    m_rightToLeft = rightToLeft;
    m_endRequested = false;
    m_templateId = dialogTemplate.id;

    long style = wxBORDER_DEFAULT;
    if (dialogTemplate.caption) style |= wxCAPTION;
    if (dialogTemplate.systemMenu) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (!dialogTemplate.caption) style = wxBORDER_SIMPLE;
    if (dialogTemplate.toolWindow) style |= wxFRAME_TOOL_WINDOW;
    wxWindow* owner = m_owner ? m_owner->m_dialog : nullptr;
    m_dialog = new wxDialog(owner, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style);
    m_token = BeginLife();
    m_dialog->SetFont(wxFont(wxFontInfo(dialogTemplate.fontPoints).Family(wxFONTFAMILY_SWISS)));
    if (dialogTemplate.whiteBackground) m_dialog->SetBackgroundColour(*wxWHITE);
    const wxSize size = m_dialog->ConvertDialogToPixels(wxSize(dialogTemplate.cx, dialogTemplate.cy));
    m_dialog->SetClientSize(size);
    m_clientWidth = size.GetWidth();
    CreateItems(dialogTemplate);

    m_dialog->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        if (m_handler) m_handler->OnCommand(event.GetId());
    });
    m_dialog->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // The window is destroyed by RunModal only: the close box is the
        // close system command.
        if (event.CanVeto()) event.Veto();
        OnCloseBox();
    });
    m_dialog->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) { OnCharHook(event); });
    auto endSession = [this](wxCloseEvent& event) {
        if (m_handler && !m_handler->OnQueryEndSession() && event.CanVeto()) event.Veto();
    };
    wxTheApp->Bind(wxEVT_QUERY_END_SESSION, endSession);

    dialog.AttachWindow();
    handler.OnInitDialog();
    if (m_endRequested) {
        const int result = m_endResult;
        m_dialog->CallAfter([this, result] { m_dialog->EndModal(result); });
    }
    if (g_windowEvents) g_windowEvents->WindowShown(*this);
    m_inModal = true;
    g_modalStack.push_back(this);
    const int result = m_dialog->ShowModal();
    g_modalStack.pop_back();
    m_inModal = false;
    EndPendingOuterLoop();
    if (g_windowEvents) g_windowEvents->WindowClosing(*this);
    wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, endSession);
    dialog.DetachWindow();
    Teardown();
    m_handler = nullptr;
    return result;
}

void CWxDialogWindow::CreateItems(const ZRMfcUi::DialogTemplate& dialogTemplate)
{
    for (const ZRMfcUi::DialogItemTemplate& item : dialogTemplate.items) {
        const wxPoint origin = m_dialog->ConvertDialogToPixels(wxPoint(item.x, item.y));
        const wxSize extent = m_dialog->ConvertDialogToPixels(wxSize(item.cx, item.cy));
        PixelRect rect;
        rect.left = origin.x;
        rect.top = origin.y;
        rect.right = origin.x + extent.GetWidth();
        rect.bottom = origin.y + extent.GetHeight();
        // Controls without id are never addressed: keep them under ids of
        // their own below zero.
        const int key = item.id >= 0 ? item.id : -1 - static_cast<int>(m_items.size());
        if (item.kind == ControlKind::StaticIcon) {
            // An icon is shown at its real size.
            const wxBitmap bitmap = LoadLibraryBitmap(static_cast<unsigned>(item.iconId));
            if (bitmap.IsOk()) {
                rect.right = rect.left + bitmap.GetWidth();
                rect.bottom = rect.top + bitmap.GetHeight();
            }
        } else if (item.kind == ControlKind::EtchedLine) {
            rect.bottom = rect.top + 2;
        }
        m_rects[key] = rect;
        m_templates[key] = item;
        m_texts[key] = item.text;
        wxWindow* control = CreateItem(item, false);
        m_items[key] = control;
        Place(key);
        if (!item.visible) control->Hide();
    }
}

wxWindow* CWxDialogWindow::CreateItem(const ZRMfcUi::DialogItemTemplate& item, bool centered)
{
    const int id = item.id >= 0 ? item.id : wxID_ANY;
    const wxString text(item.text);
    switch (item.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new wxButton(m_dialog, id, text);
        if (item.kind == ControlKind::DefaultPushButton) button->SetDefault();
        return button;
    }
    case ControlKind::StaticIcon: {
        const wxBitmap bitmap = LoadLibraryBitmap(static_cast<unsigned>(item.iconId));
        return new wxStaticBitmap(m_dialog, id, bitmap.IsOk() ? bitmap : wxNullBitmap);
    }
    case ControlKind::EtchedLine: return new wxStaticLine(m_dialog, id);
    case ControlKind::ListView: {
        auto* list = new wxListCtrl(m_dialog, id, wxDefaultPosition, wxDefaultSize,
                                    wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
        list->EnableCheckBoxes(true);
        const int listId = item.id;
        list->Bind(wxEVT_LIST_ITEM_CHECKED,
                   [this, listId](wxListEvent& event) { OnListCheck(listId, event.GetIndex()); });
        list->Bind(wxEVT_LIST_ITEM_UNCHECKED,
                   [this, listId](wxListEvent& event) { OnListCheck(listId, event.GetIndex()); });
        list->Bind(wxEVT_LIST_COL_CLICK, [this, listId](wxListEvent& event) {
            if (m_handler) m_handler->OnListHeaderClick(listId, event.GetColumn());
        });
        return list;
    }
    case ControlKind::ProgressBar:
        return new wxGauge(m_dialog, id, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    case ControlKind::Static: break;
    }
    long style = wxST_NO_AUTORESIZE;
    if (centered)
        style |= wxALIGN_CENTRE_HORIZONTAL;
    else if (m_rightToLeft)
        style |= wxALIGN_RIGHT;
    return new wxStaticText(m_dialog, id, text, wxDefaultPosition, wxDefaultSize, style);
}

// Right-to-left dialogs are mirrored: a control's left edge is measured
// from the right side of the client area.
void CWxDialogWindow::Place(int id)
{
    auto it = m_items.find(id);
    if (it == m_items.end()) return;
    const PixelRect& rect = m_rects[id];
    const int x = m_rightToLeft ? m_clientWidth - rect.right : rect.left;
    it->second->SetSize(x, rect.top, rect.Width(), rect.bottom - rect.top);
    if (auto* label = dynamic_cast<wxStaticText*>(it->second)) {
        label->SetLabel(wxString(m_texts[id]));
        label->Wrap(rect.Width());
    }
}

wxWindow* CWxDialogWindow::GetItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

std::vector<int> CWxDialogWindow::ItemIds() const
{
    std::vector<int> ids;
    for (const auto& entry : m_items)
        if (entry.first >= 0) ids.push_back(entry.first);
    return ids;
}

void CWxDialogWindow::OnListCheck(int id, long row)
{
    if (m_silent || !m_handler) return;
    auto* list = dynamic_cast<wxListCtrl*>(GetItem(id));
    const std::vector<ZRMfcUi::ListRowView>& rows = m_rows[id];
    if (!list || row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
    // The list has already toggled the box; the dialog decides, from the
    // state it drew, what the row becomes and draws it again.
    m_silent = true;
    list->CheckItem(row, rows[static_cast<std::size_t>(row)].checked);
    m_silent = false;
    m_handler->OnListCheckClick(id, static_cast<int>(row));
}

void CWxDialogWindow::OnCloseBox()
{
    if (m_handler && !m_handler->OnSysCommand(ZRMfcUi::kScClose)) m_handler->OnCommand(ZRMfcUi::kIdCancel);
}

void CWxDialogWindow::OnCharHook(wxEvent& base)
{
    auto& event = static_cast<wxKeyEvent&>(base);
    if (!m_handler) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        m_handler->OnCommand(ZRMfcUi::kIdCancel);
        return;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        // Enter on a focused button presses that button.
        if (dynamic_cast<wxButton*>(wxWindow::FindFocus()) != nullptr) {
            event.Skip();
            return;
        }
        m_handler->OnCommand(ZRMfcUi::kIdOk);
        return;
    }
    event.Skip();
}

void CWxDialogWindow::EndModal(int result)
{
    if (m_dialog && m_inModal && m_dialog->IsModal() && !g_modalStack.empty() && g_modalStack.back() == this) {
        m_dialog->EndModal(result);
        return;
    }
    m_endRequested = true;
    m_endResult = result;
}

void CWxDialogWindow::EndPendingOuterLoop()
{
    if (g_modalStack.empty() || !g_modalStack.back()) return;
    CWxDialogWindow* outer = g_modalStack.back();
    if (outer->m_endRequested && outer->m_dialog) {
        const int result = outer->m_endResult;
        wxDialog* dialog = outer->m_dialog;
        dialog->CallAfter([dialog, result] {
            if (dialog->IsModal()) dialog->EndModal(result);
        });
    }
}

void CWxDialogWindow::Post(std::function<void()> fn)
{
    // Any thread: a stale token is simply no longer alive on the UI thread.
    const LifeToken token = m_token.load();
    if (token) PostToUIThread(token, std::move(fn));
}

std::unique_ptr<ZRMfcUi::IDialogWindow> CWxDialogWindow::CreateChildWindow()
{
    return std::make_unique<CWxDialogWindow>(this);
}

void CWxDialogWindow::SetTitle(const std::wstring& text)
{
    if (m_dialog) m_dialog->SetTitle(wxString(text));
}

std::wstring CWxDialogWindow::GetTitle() const
{
    return m_dialog ? m_dialog->GetTitle().ToStdWstring() : std::wstring();
}

void CWxDialogWindow::SetItemText(int id, const std::wstring& text)
{
    wxWindow* control = GetItem(id);
    if (!control) return;
    m_texts[id] = text;
    if (auto* label = dynamic_cast<wxStaticText*>(control)) {
        label->SetLabel(wxString(text));
        label->Wrap(m_rects[id].Width());
    } else {
        control->SetLabel(wxString(text));
    }
}

std::wstring CWxDialogWindow::GetItemText(int id) const
{
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::wstring() : it->second;
}

void CWxDialogWindow::EnableItem(int id, bool enable)
{
    if (wxWindow* control = GetItem(id)) control->Enable(enable);
}

void CWxDialogWindow::ShowItem(int id, bool show)
{
    if (wxWindow* control = GetItem(id)) control->Show(show);
}

bool CWxDialogWindow::IsItemEnabled(int id) const
{
    wxWindow* control = GetItem(id);
    return control && control->IsThisEnabled();
}

bool CWxDialogWindow::IsItemVisible(int id) const
{
    wxWindow* control = GetItem(id);
    return control && control->IsShown();
}

PixelRect CWxDialogWindow::GetItemRect(int id) const
{
    auto it = m_rects.find(id);
    return it == m_rects.end() ? PixelRect() : it->second;
}

void CWxDialogWindow::SetItemRect(int id, const PixelRect& rect)
{
    if (!GetItem(id)) return;
    m_rects[id] = rect;
    Place(id);
}

void CWxDialogWindow::SetItemBoldFont(int id, int points)
{
    if (wxWindow* control = GetItem(id)) {
        control->SetFont(wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS).Bold()));
        Place(id);
    }
}

void CWxDialogWindow::CenterItemText(int id)
{
    wxWindow* control = GetItem(id);
    if (!dynamic_cast<wxStaticText*>(control)) return;
    // A label's alignment is fixed when it is made: make it again, centred.
    const bool shown = control->IsShown();
    const wxFont font = control->GetFont();
    control->Destroy();
    wxWindow* label = CreateItem(m_templates[id], true);
    label->SetFont(font);
    m_items[id] = label;
    Place(id);
    label->Show(shown);
}

void CWxDialogWindow::AddToolTip(int id, const std::wstring& text)
{
    if (wxWindow* control = GetItem(id)) control->SetToolTip(wxString(text));
}

void CWxDialogWindow::SetIcon(int iconId)
{
    if (!m_dialog) return;
    const wxIcon icon = LibraryIcon(static_cast<unsigned>(iconId));
    if (icon.IsOk()) m_dialog->SetIcon(icon);
}

void CWxDialogWindow::BringWindowToTop()
{
    if (!m_dialog) return;
    // Before the modal run the run itself shows the window.
    if (m_inModal) m_dialog->Show();
    m_dialog->Raise();
    m_dialog->CentreOnParent();
}

void CWxDialogWindow::FlashUntilForeground()
{
    if (!m_dialog) return;
    m_dialog->CallAfter([this] {
        // Only a window on the screen can ask for attention: GTK refuses a
        // window that is not shown yet or is being destroyed. The request
        // lasts until the window is active, with no time limit: wx ends a
        // timed one from a timer that the window's destruction leaves
        // running, which then works on the freed window (a crash seconds
        // after a dialog closed while another program's window had focus).
        if (m_dialog && !m_dialog->IsBeingDeleted() && m_dialog->IsShown() && !m_dialog->IsActive())
            m_dialog->RequestUserAttention(wxUSER_ATTENTION_ERROR);
    });
}

void CWxDialogWindow::ShowWindow(bool show)
{
    if (!m_dialog) return;
    if (show && !m_inModal) return;  // the modal run shows it
    m_dialog->Show(show);
}

bool CWxDialogWindow::IsWindowVisible() const
{
    return m_dialog && m_dialog->IsShown();
}

void CWxDialogWindow::RemoveSystemMenu()
{
    if (!m_dialog) return;
    m_dialog->SetWindowStyleFlag(m_dialog->GetWindowStyleFlag() & ~(wxSYSTEM_MENU | wxCLOSE_BOX));
    m_dialog->EnableCloseButton(false);
}

void CWxDialogWindow::ShowWaitCursor()
{
    if (!m_dialog) return;
    wxBeginBusyCursor();
    m_dialog->CallAfter([] { wxEndBusyCursor(); });
}

int CWxDialogWindow::MessageBox(const std::wstring& text, const std::wstring& caption, unsigned style)
{
    if (!EnsureStarted()) return 0;
    long wxStyle = (style & 0xF) == kMbYesNo ? wxYES_NO : wxOK;
    switch (style & kMbIconMask) {
    case 0x10: wxStyle |= wxICON_ERROR; break;
    case 0x20: wxStyle |= wxICON_QUESTION; break;
    case 0x30: wxStyle |= wxICON_WARNING; break;
    case 0x40: wxStyle |= wxICON_INFORMATION; break;
    default: break;
    }
    CMessageBox box(m_dialog, wxString(text), wxString(caption), wxStyle, (style & kMbRtlReading) != 0);
    if (g_windowEvents) g_windowEvents->MessageBoxShown(box, text, caption);
    g_modalStack.push_back(nullptr);
    const int answer = box.ShowModal();
    g_modalStack.pop_back();
    if (g_windowEvents) g_windowEvents->MessageBoxClosed(box);
    EndPendingOuterLoop();
    switch (answer) {
    case wxID_YES: return ZRMfcUi::kIdYes;
    case wxID_NO: return 7;
    case wxID_CANCEL: return ZRMfcUi::kIdCancel;
    default: return ZRMfcUi::kIdOk;
    }
}

void CWxDialogWindow::SetProgressPosition(int id, int position)
{
    if (auto* gauge = dynamic_cast<wxGauge*>(GetItem(id)))
        gauge->SetValue(position < 0 ? 0 : position > 100 ? 100 : position);
}

void CWxDialogWindow::SetMarquee(int id, bool on, int intervalMs)
{
    auto* gauge = dynamic_cast<wxGauge*>(GetItem(id));
    if (!gauge) return;
    m_marquees.erase(id);
    if (!on) return;
    auto timer = std::make_unique<wxTimer>();
    timer->Bind(wxEVT_TIMER, [gauge](wxTimerEvent&) { gauge->Pulse(); });
    timer->Start(intervalMs > 0 ? intervalMs : 75);
    m_marquees[id] = std::move(timer);
}

void CWxDialogWindow::InitList(int id, const std::vector<ZRMfcUi::ListColumn>& columns)
{
    auto* list = dynamic_cast<wxListCtrl*>(GetItem(id));
    if (!list) return;
    list->ClearAll();
    ListFit& fit = m_listFits[id];
    fit = ListFit{};
    for (const ZRMfcUi::ListColumn& column : columns) {
        const int index = list->AppendColumn(wxString(column.header), wxLIST_FORMAT_LEFT, column.width);
        fit.made.push_back(column.width);
        fit.headers.push_back(NeededColumnWidth(*list, index, column.header));
        if (column.cutLast) fit.cutLast = index;
    }
    fit.texts = fit.headers;
    m_rows[id].clear();
}

void CWxDialogWindow::SetListColumnWidth(int id, int column, int width)
{
    auto* list = dynamic_cast<wxListCtrl*>(GetItem(id));
    if (!list) return;
    list->SetColumnWidth(column, width);
    std::vector<int>& made = m_listFits[id].made;
    if (column >= 0 && static_cast<std::size_t>(column) < made.size()) made[static_cast<std::size_t>(column)] = width;
}

namespace {

// Shows a row's cells, check box and colours where they differ from
// `before` (null: all of them), and raises `needed` (per column) to the
// widths the texts it set ask for.
void ShowRow(wxListCtrl& list, long row, const ZRMfcUi::ListRowView& view, const ZRMfcUi::ListRowView* before,
             std::vector<int>& needed)
{
    static const std::wstring kEmpty;
    auto cellOf = [](const ZRMfcUi::ListRowView& source, int column) -> const std::wstring& {
        const auto index = static_cast<std::size_t>(column);
        return index < source.cells.size() ? source.cells[index] : kEmpty;
    };
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        const std::wstring& cell = cellOf(view, column);
        if (before && cellOf(*before, column) == cell) continue;
        list.SetItem(row, column, wxString(cell));
        int& width = needed[static_cast<std::size_t>(column)];
        width = std::max(width, NeededColumnWidth(list, column, cell));
    }
    if (list.IsItemChecked(row) != view.checked) list.CheckItem(row, view.checked);
    if (!before || before->text != view.text) list.SetItemTextColour(row, SystemColour(view.text));
    if (!before || before->background != view.background)
        list.SetItemBackgroundColour(row, SystemColour(view.background));
}

}  // namespace

void CWxDialogWindow::SetListRows(int id, const std::vector<ZRMfcUi::ListRowView>& rows)
{
    auto* list = dynamic_cast<wxListCtrl*>(GetItem(id));
    if (!list) return;
    m_silent = true;
    list->Freeze();
    if (static_cast<std::size_t>(list->GetItemCount()) != rows.size()) {
        list->DeleteAllItems();
        for (std::size_t i = 0; i < rows.size(); ++i) list->InsertItem(static_cast<long>(i), wxString());
    }
    std::vector<int> needed(static_cast<std::size_t>(list->GetColumnCount()), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) ShowRow(*list, static_cast<long>(i), rows[i], nullptr, needed);
    // Every row is new: the longest texts are these rows' (or the headers).
    ListFit& fit = m_listFits[id];
    fit.texts = fit.headers;
    FitListColumns(id, *list, needed);
    list->Thaw();
    m_silent = false;
    m_rows[id] = rows;
}

void CWxDialogWindow::FitListColumns(int id, wxListCtrl& list, const std::vector<int>& needed)
{
    const auto columns = static_cast<std::size_t>(std::max(list.GetColumnCount(), 0));
    if (columns < 2) return;
    ListFit& fit = m_listFits[id];
    for (std::size_t column = fit.made.size(); column < columns; ++column)
        fit.made.push_back(list.GetColumnWidth(static_cast<int>(column)));
    fit.texts.resize(columns, 0);
    for (std::size_t column = 0; column < columns && column < needed.size(); ++column)
        fit.texts[column] = std::max(fit.texts[column], needed[column]);
    // The check boxes' column is the dialog's own: the others share what it
    // leaves of the list's width, from the widths the dialog made them with,
    // so rows shown one by one or all at once end alike.
    const std::vector<int> fitted = ZRMfcUi::FitColumnWidths(
        std::vector<int>(fit.made.begin() + 1, fit.made.begin() + static_cast<std::ptrdiff_t>(columns)),
        std::vector<int>(fit.texts.begin() + 1, fit.texts.begin() + static_cast<std::ptrdiff_t>(columns)),
        list.GetClientSize().GetWidth() - list.GetColumnWidth(0), fit.cutLast > 0 ? fit.cutLast - 1 : -1);
    for (std::size_t column = 1; column < columns; ++column) {
        const int width = fitted[column - 1];
        if (width != list.GetColumnWidth(static_cast<int>(column)))
            list.SetColumnWidth(static_cast<int>(column), width);
    }
}

void CWxDialogWindow::ShowListRow(int id, wxListCtrl& list, long row, const ZRMfcUi::ListRowView& view,
                                  const ZRMfcUi::ListRowView* before)
{
    std::vector<int> needed(static_cast<std::size_t>(list.GetColumnCount()), 0);
    ShowRow(list, row, view, before, needed);
    const std::vector<int>& texts = m_listFits[id].texts;
    for (std::size_t column = 0; column < needed.size(); ++column) {
        if (needed[column] > (column < texts.size() ? texts[column] : 0)) return FitListColumns(id, list, needed);
    }
}

void CWxDialogWindow::InsertListRow(int id, std::size_t row, const ZRMfcUi::ListRowView& view)
{
    auto* list = dynamic_cast<wxListCtrl*>(GetItem(id));
    std::vector<ZRMfcUi::ListRowView>& shown = m_rows[id];
    if (!list || row > shown.size()) return;
    m_silent = true;
    const long index = list->InsertItem(static_cast<long>(row), wxString());
    ShowListRow(id, *list, index, view, nullptr);
    m_silent = false;
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(row), view);
}

void CWxDialogWindow::DeleteListRow(int id, std::size_t row)
{
    auto* list = dynamic_cast<wxListCtrl*>(GetItem(id));
    std::vector<ZRMfcUi::ListRowView>& shown = m_rows[id];
    if (!list || row >= shown.size()) return;
    list->DeleteItem(static_cast<long>(row));
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(row));
}

void CWxDialogWindow::SetListRow(int id, std::size_t row, const ZRMfcUi::ListRowView& view)
{
    auto* list = dynamic_cast<wxListCtrl*>(GetItem(id));
    std::vector<ZRMfcUi::ListRowView>& shown = m_rows[id];
    if (!list || row >= shown.size()) return;
    m_silent = true;
    ShowListRow(id, *list, static_cast<long>(row), view, &shown[row]);
    m_silent = false;
    shown[row] = view;
}

// Nothing to hold: the list repaints only the rows a change touched, and not
// before the UI thread is idle again, after the merge. A freeze would repaint
// every visible row when it ends, check boxes included, which the theme draws
// slowly; with a thousand printers that is most of the program's time.
void CWxDialogWindow::BeginListUpdate(int) {}

void CWxDialogWindow::EndListUpdate(int) {}

bool CWxDialogWindow::AddTrayIcon(int iconId, int)
{
    if (m_tray || !m_dialog || !wxTaskBarIcon::IsAvailable()) return false;
    // The tray menu's one item, Exit, in the user interface's language.
    bool switchesOn = false;
    bool pseudo = false;
    LANGID langId = 0;
    ZRUtils::CUIHelper::GetUIFlags(switchesOn, pseudo, langId);
    std::wstring exitText;
    LoadUIString(langId, ZRTessfoldUI::IDS_EXIT, exitText);
    std::wstring plain;
    for (wchar_t c : exitText)
        if (c != L'&') plain.push_back(c);
    auto tray = std::make_unique<CTrayIcon>(*this, plain);
    const wxIcon icon = LibraryIcon(static_cast<unsigned>(iconId));
    if (!tray->SetIcon(icon.IsOk() ? wxBitmapBundle(icon) : wxBitmapBundle(wxBitmap(16, 16)))) return false;
    m_tray = std::move(tray);
    return true;
}

bool CWxDialogWindow::RemoveTrayIcon()
{
    if (!m_tray) return false;
    m_tray->RemoveIcon();
    m_tray.reset();
    return true;
}

bool CWxDialogWindow::SetItemSystemIcon(int id, ZRMfcUi::SystemIcon icon)
{
    auto* picture = dynamic_cast<wxStaticBitmap*>(GetItem(id));
    if (!picture) return false;
    wxArtID art;
    switch (icon) {
    case ZRMfcUi::SystemIcon::Error: art = wxART_ERROR; break;
    case ZRMfcUi::SystemIcon::Information: art = wxART_INFORMATION; break;
    case ZRMfcUi::SystemIcon::Warning: art = wxART_WARNING; break;
    case ZRMfcUi::SystemIcon::Question: art = wxART_QUESTION; break;
    case ZRMfcUi::SystemIcon::None: return false;
    }
    const wxBitmap bitmap = wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX, wxSize(32, 32));
    if (!bitmap.IsOk()) return false;
    picture->SetBitmap(bitmap);
    return true;
}

int CWxDialogWindow::GetItemIdealWidth(int id) const
{
    wxWindow* control = GetItem(id);
    return control ? control->GetBestSize().GetWidth() : 0;
}

int CWxDialogWindow::GetEdgeWidth() const
{
    const int edge = wxSystemSettings::GetMetric(wxSYS_EDGE_X, m_dialog);
    return edge > 0 ? edge : 2;
}

int CWxDialogWindow::LoadAnimationFrames(int id, unsigned bitmapId, int frameSize, unsigned maskColour)
{
    std::vector<wxBitmap>& frames = m_frames[id];
    if (!frames.empty() || frameSize <= 0) return static_cast<int>(frames.size());
    const wxBitmap strip = LoadLibraryBitmap(bitmapId);
    if (!strip.IsOk()) return 0;
    wxImage image = strip.ConvertToImage();
    image.SetMaskColour(maskColour & 0xFF, (maskColour >> 8) & 0xFF, (maskColour >> 16) & 0xFF);
    for (int x = 0; x + frameSize <= image.GetWidth(); x += frameSize)
        frames.emplace_back(image.GetSubImage(wxRect(x, 0, frameSize, std::min(frameSize, image.GetHeight()))));
    return static_cast<int>(frames.size());
}

void CWxDialogWindow::ShowAnimationFrame(int id, int index)
{
    auto* picture = dynamic_cast<wxStaticBitmap*>(GetItem(id));
    auto it = m_frames.find(id);
    if (!picture || it == m_frames.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.size()) return;
    picture->SetBitmap(it->second[static_cast<std::size_t>(index)]);
}

void CWxDialogWindow::PopupTrayMenu(int defaultItem, int, int)
{
    if (m_tray) m_tray->ShowMenu(defaultItem);
}

// wx shows balloon tips on the icon only on Windows; the GTK notification
// area has none, so the balloon is reported as not shown.
bool CWxDialogWindow::ShowTrayBalloon(const std::wstring&, const std::wstring&, unsigned, unsigned)
{
    return false;
}

void CWxDialogWindow::CenterWindow()
{
    if (m_dialog) m_dialog->CentreOnParent();
}

}  // namespace ZRTessfoldUI::WxHost
