/*
 * Runs the main window. It lists the program's printers with check boxes, passes each selection to
 * the program, starts the update, shows its progress and summary, and hides in or returns from the
 * notification area. m_list holds the rows and calls OnDeviceCheckChanged when a box changes.
 * Program notifications arrive through OnNotification; they repopulate the list, close the
 * progress dialog or show the summary. Every way of closing goes through m_closeRules with the
 * rows and m_lastSummary. m_visible tracks whether the window is shown.
 */
#include "ui/dialogs/TessfoldMainDlg.h"

#include "platform/utils/StringUtils.h"
#include "ui/dialogs/UILogModule.h"
#include "ui/framework/DialogStrings.h"
#include "ui/resources/UIResourceIds.h"

ZR_LOG_SOURCE_FILE(ZRTessfoldUI::UILogModule)

namespace ZRTessfoldUI {

using ZRMfcUi::Notification;

namespace {
constexpr int kCharWidth = 7;  // pixels per character of a button text
constexpr int kHeadingPoints = 10;
constexpr int kCancelResult = 2;
constexpr LANGID kEnglish = 1033;
}  // namespace

CTessfoldMainDlg::CTessfoldMainDlg(ZRTessfold::ITessfoldEXESide& app, std::unique_ptr<ZRMfcUi::IDialogWindow> window,
                                   ZRMfcUi::CParentWindow* parent, ZRBusinessLogic::IUIFeatures* features,
                                   bool pseudoStrings)
    : CZRTrayDialog(std::move(window), parent, pseudoStrings),
      m_app(app),
      m_window(&Window()),
      m_parent(parent),
      m_features(features),
      m_list(*m_window, [this](unsigned id) { return LoadDialogString(id); }),
      m_closeRules(app, *this, GetLanguage())
{
    // Until this callback is set, a check click changes the row without telling the program.
    m_list.onCheckChanged = [this](DeviceItem& item) { OnDeviceCheckChanged(item); };
}

CTessfoldMainDlg::~CTessfoldMainDlg() = default;

int CTessfoldMainDlg::DoModal()
{
    // The base removes the icon with the window.
    const int result = CZRTrayDialog::DoModal();
    // Once the modal loop has returned, the window is no longer shown.
    m_visible = false;
    return result;
}

bool CTessfoldMainDlg::IsWindowVisible() const
{
    return m_visible;
}

std::wstring CTessfoldMainDlg::ModelName()
{
    const std::wstring* model = m_app.GetModelName();
    return model ? *model : std::wstring();
}

bool CTessfoldMainDlg::OnInitDialog()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnInitDialog");
    m_visible = true;
    CZRTrayDialog::OnInitDialog();
    BringWindowToTop();
    m_window->SetTitle(ZRUtils::FormatW(L"%s %s", LoadDialogString(IDS_CAPTION_PREFIX).c_str(), ModelName().c_str()));
    // Texts are set before LayoutButtons because the layout measures the buttons' text lengths.
    InitControlTexts();
    LayoutButtons();
    InitToolTips();
    InitDeviceListControl();
    PopulateDeviceList();
    m_window->SetIcon(MainId_Icon);
    SetTrayIcon(MainId_Icon, MainId_TrayMenu);
    m_window->EnableItem(MainId_Cancel, true);
    // Update stays disabled until a row is checked.
    m_window->EnableItem(MainId_Update, false);
    return true;
}

void CTessfoldMainDlg::BringWindowToTop()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::BringWindowToTop");
    m_window->BringWindowToTop();
    m_visible = true;
}

void CTessfoldMainDlg::InitControlTexts()
{
    static const struct {
        int control;
        unsigned text;
    } kTexts[] = {
        {MainId_Heading, IDS_WELCOME},
        {MainId_SubHeading, IDS_SELECT_PRINTER},
        {MainId_SelectAll, IDS_SELECT_ALL},
        {MainId_DeselectAll, IDS_DESELECT_ALL},
        {MainId_Cancel, IDS_CANCEL_UPDATE},
        {MainId_Update, IDS_UPDATE},
        {MainId_Exit, IDS_EXIT},
        {MainId_Refresh, IDS_REFRESH},
    };
    m_window->SetItemBoldFont(MainId_Heading, kHeadingPoints);
    for (const auto& entry : kTexts) SetDlgItemString(entry.text, entry.control);
}

void CTessfoldMainDlg::LayoutButtons()
{
    // Deselect All and Select All share a place; Refresh sits to their right.
    ZRMfcUi::PixelRect deselect = m_window->GetItemRect(MainId_DeselectAll);
    ZRMfcUi::PixelRect refresh = m_window->GetItemRect(MainId_Refresh);
    // Example: "Unselect &All" has 13 characters, which gives 91. If the button is 80 pixels wide,
    // d is 11, so both select buttons widen by 11 and Refresh shifts right by 11.
    const int d = kCharWidth * static_cast<int>(m_window->GetItemText(MainId_DeselectAll).size()) - deselect.Width();
    if (d > 0) {
        deselect.right += d;
        m_window->SetItemRect(MainId_DeselectAll, deselect);
        m_window->SetItemRect(MainId_SelectAll, deselect);
        refresh.left += d;
        refresh.right += d;
        m_window->SetItemRect(MainId_Refresh, refresh);
    }
    // Refresh is measured after any shift, so e compares its own text with its current width.
    const int e = kCharWidth * static_cast<int>(m_window->GetItemText(MainId_Refresh).size()) - refresh.Width();
    if (e > 0) {
        refresh.right += e;
        m_window->SetItemRect(MainId_Refresh, refresh);
    }
}

void CTessfoldMainDlg::InitToolTips()
{
    static const struct {
        int control;
        unsigned text;
    } kTips[] = {
        {MainId_SelectAll, IDS_SELECT_ALL_TIP}, {MainId_DeselectAll, IDS_DESELECT_ALL_TIP},
        {MainId_Refresh, IDS_REFRESH_TIP},      {MainId_Update, IDS_UPDATE_TIP},
        {MainId_Cancel, IDS_CANCEL_UPDATE_TIP}, {MainId_Exit, IDS_EXIT_TIP},
    };
    for (const auto& tip : kTips) m_window->AddToolTip(tip.control, LoadDialogString(tip.text));
}

void CTessfoldMainDlg::InitDeviceListControl()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::InitDeviceListControl");
    m_list.InitColumns();
}

void CTessfoldMainDlg::PopulateDeviceList()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::PopulateDeviceList");
    // Select All stays disabled unless the populate result allows it.
    m_window->EnableItem(MainId_SelectAll, false);
    const PopulateResult result = m_list.Populate(m_app);
    if (result.selectAllEnabled) m_window->EnableItem(MainId_SelectAll, true);
    // A printer that appeared brings the window back from the tray.
    if (result.rowsAdded > 0) ShowAndLeaveTray();
}

// Selection

void CTessfoldMainDlg::OnDeviceCheckChanged(DeviceItem& item)
{
    UpdateSelectionButtons();
    // The buttons are updated before the program is told of the selection.
    m_app.Select(item);
}

void CTessfoldMainDlg::UpdateSelectionButtons()
{
    m_window->EnableItem(MainId_Cancel, true);
    m_window->EnableItem(MainId_Update, IsAnyEntrySelected());
    const bool all = IsAllEntrySelected();
    m_window->ShowItem(MainId_SelectAll, !all);
    m_window->ShowItem(MainId_DeselectAll, all);
}

void CTessfoldMainDlg::OnButtonSelectAll()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnButtonSelectAll");
    SelectAllRows(true);
}

void CTessfoldMainDlg::OnButtonDeselectAll()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnButtonDeselectAll");
    SelectAllRows(false);
}

void CTessfoldMainDlg::SelectAllRows(bool select)
{
    // Grey rows end unselected; the list refuses their check boxes.
    CDeviceRows& rows = m_list.Rows();
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        DeviceItem* item = rows.Row(i).item.get();
        if (!item) continue;
        item->selected = select && IsSelectable(*item);
        m_list.SetCheck(i, select);
        // The program is told about every row with an item, whether selected or not.
        m_app.Select(*item);
    }
    // One Refresh after the loop redraws all rows at once.
    m_list.Refresh();
    m_window->ShowItem(MainId_SelectAll, !select);
    m_window->ShowItem(MainId_DeselectAll, select);
    m_window->EnableItem(MainId_Cancel, true);
    m_window->EnableItem(MainId_Update, IsAnyEntrySelected());
}

bool CTessfoldMainDlg::IsAllEntrySelected() const
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::IsAllEntrySelected");
    return m_list.Rows().IsAllEntrySelected();
}

bool CTessfoldMainDlg::IsAnyEntrySelected() const
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::IsAnyEntrySelected");
    return m_list.Rows().IsAnyEntrySelected();
}

// Update

void CTessfoldMainDlg::OnButtonUpdate()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnButtonUpdate");
    // Every control, including the list, stays disabled while the update runs.
    for (int id : {MainId_Exit, MainId_Cancel, MainId_Update, MainId_SelectAll, MainId_DeselectAll, MainId_Refresh,
                   MainId_List})
        m_window->EnableItem(id, false);
    const std::wstring model = ModelName();
    if (!model.empty()) {
        const std::wstring format = LoadDialogString(IDS_UPDATING_MODEL);
        std::wstring text = ZRUtils::FormatW(format.c_str(), model.c_str());
        // With pseudo strings on, the formatted text gets the same transform as other strings,
        // with English marked.
        if (GetPseudoStrings()) text = ZRMfcUi::PseudoTransform(text, GetLanguage() == kEnglish);
        m_window->SetItemText(MainId_SubHeading, text);
    }
    m_app.StartUpdate();
    const int scheduled = m_app.SchedulePellwright();
    // A nonzero result means scheduling failed and is passed on as an HRESULT.
    if (scheduled != 0) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Error in SchedulePellwright()!");
        // No update runs, so nothing would ever close the updating dialog.
        RecoverFromFailedSchedule(scheduled);
        return;
    }
    ShowUpdateProgress();
}

void CTessfoldMainDlg::RecoverFromFailedSchedule(int code)
{
    // The selected printers go back to Ready (the list follows through the
    // program's list-changed notification), the error is shown and the
    // window returns to the selection state.
    m_app.CancelUpdate();
    PopulateDeviceList();
    std::wstring text;
    GetErrorMessage(static_cast<HRESULT>(code), text);
    ShowMessageBox(text, ModelName(), ZRMfcUi::kMbIconError);
    SetDlgItemString(IDS_SELECT_PRINTER, MainId_SubHeading);
    for (int id : {MainId_Cancel, MainId_SelectAll, MainId_DeselectAll, MainId_Refresh, MainId_List})
        m_window->EnableItem(id, true);
    const bool all = IsAllEntrySelected();
    m_window->ShowItem(MainId_SelectAll, !all);
    m_window->ShowItem(MainId_DeselectAll, all);
    m_window->EnableItem(MainId_Update, IsAnyEntrySelected());
}

void CTessfoldMainDlg::ShowUpdateProgress()
{
    // A fresh progress dialog replaces any previous one and runs modally; it ends through PostEnd
    // in CloseOverallProgressBar.
    m_updateProgress =
        std::make_unique<CTessfoldProgressDlg>(m_window->CreateChildWindow(), m_parent, false, m_app.GetLangId());
    m_updateProgress->DoModal();
}

bool CTessfoldMainDlg::StepProgress(double, const std::wstring* text)
{
    // This always returns true. Nothing is posted without text or a window.
    if (text == nullptr || !HasWindow()) return true;
    // The task holds its own copy of the text, and checks m_updateProgress again when it runs.
    m_window->Post([this, copy = *text] {
        if (m_updateProgress) m_updateProgress->ShowStatus(copy);
    });
    return true;
}

void CTessfoldMainDlg::CloseOverallProgressBar()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::CloseOverallProgressBar");
    if (m_updateProgress) m_updateProgress->PostEnd(1);
}

long CTessfoldMainDlg::OnTessfoldMediatorUpdate()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnTessfoldMediatorUpdate");
    PopulateDeviceList();
    return 0;
}

void CTessfoldMainDlg::ShowButton(int id, ButtonState state)
{
    // Unchanged leaves both visibility and the enabled state as they were.
    switch (state) {
    case ButtonState::Unchanged: return;
    case ButtonState::Hidden: m_window->ShowItem(id, false); return;
    case ButtonState::ShownEnabled:
    case ButtonState::ShownDisabled:
        m_window->ShowItem(id, true);
        m_window->EnableItem(id, state == ButtonState::ShownEnabled);
        return;
    }
}

void CTessfoldMainDlg::OnTessfoldMediatorEnableDeviceList()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnTessfoldMediatorEnableDeviceList");
    // Each selected printer is handed back to the program; the buttons, which
    // depend on every row, follow the final selection once.
    bool told = false;
    // told becomes true only if at least one row was reported, so the buttons are recomputed only
    // when some selection was handed back.
    const UpdateCounts counts = CountUpdateResults(m_list.Rows(), [this, &told](DeviceItem& item) {
        told = true;
        m_app.Select(item);
    });
    if (told) UpdateSelectionButtons();
    // The counts are kept for the close rules, which decide later how to close.
    m_lastSummary = counts;
    const UpdateSummary summary = SummarizeUpdate(counts);

    const std::wstring text = FormatSummaryText(LoadDialogString(summary.messageId), summary, counts);
    ShowMessageBox(text, ModelName(), SummaryMessageStyle(GetLanguage()));

    // An exitTextId of 0 hides Exit; any other id relabels it and shows it enabled.
    if (summary.exitTextId == 0) {
        m_window->ShowItem(MainId_Exit, false);
    } else {
        SetDlgItemString(summary.exitTextId, MainId_Exit);
        ShowButton(MainId_Exit, ButtonState::ShownEnabled);
    }
    ShowButton(MainId_Cancel, summary.cancel);
    // The Update button is touched only when the summary says so.
    if (summary.setsUpdate) m_window->EnableItem(MainId_Update, summary.updateEnabled);
    SetDlgItemString(summary.subheadingId, MainId_SubHeading);
    ShowButton(MainId_SelectAll, summary.selectAll);
    m_window->EnableItem(MainId_DeselectAll, summary.deselectAllEnabled);
    // Refresh stays disabled after an update.
    m_window->EnableItem(MainId_List, true);
}

// Closing

void CTessfoldMainDlg::OnButtonRefresh()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnButtonRefresh");
    // The program is flagged for a refresh before the rows are freed and the modal loop ends with
    // result 2.
    m_app.SetRefresh(true);
    m_list.DeleteAllItems();
    m_window->EndModal(kCancelResult);
}

void CTessfoldMainDlg::OnButtonClose()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnButtonClose");
    // The wait cursor shows while the close rules run.
    m_window->ShowWaitCursor();
    m_closeRules.OnButtonCancel(m_list.Rows(), m_lastSummary);
}

void CTessfoldMainDlg::OnButtonCancel()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnButtonCancel");
    m_window->ShowWaitCursor();
    m_closeRules.OnButtonCancel(m_list.Rows(), m_lastSummary);
}

void CTessfoldMainDlg::OnCancel()
{
    // Escape and the Close notification go to the close rules without a wait cursor.
    m_closeRules.OnCancel(m_list.Rows(), m_lastSummary);
}

void CTessfoldMainDlg::OnTrayMenuExit()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnTrayMenuExit");
    m_window->ShowWaitCursor();
    m_closeRules.OnTrayMenuExit(m_list.Rows(), m_lastSummary, m_window->GetTitle());
}

bool CTessfoldMainDlg::OnQueryEndSession()
{
    ZR_LOG_SCOPE(L"ZRTessfoldUI::CTessfoldMainDlg::OnQueryEndSession");
    return m_closeRules.OnQueryEndSession(m_window->GetTitle());
}

// Window messages

void CTessfoldMainDlg::OnCommand(int id)
{
    switch (id) {
    case MainId_TrayExit: OnTrayMenuExit(); break;
    case MainId_Exit: OnButtonClose(); break;
    case MainId_SelectAll: OnButtonSelectAll(); break;
    case MainId_DeselectAll: OnButtonDeselectAll(); break;
    case MainId_Cancel: OnButtonCancel(); break;
    case MainId_Update: OnButtonUpdate(); break;
    case MainId_Refresh: OnButtonRefresh(); break;
    // Enter takes the road of the close box: the shutdown check, the quit
    // question, and the rows freed.
    case ZRMfcUi::kIdOk: OnButtonCancel(); break;
    case ZRMfcUi::kIdCancel: OnCancel(); break;
    default: break;
    }
}

bool CTessfoldMainDlg::OnSysCommand(unsigned command)
{
    // The low four bits of a system command are cleared before comparing, as the system uses them
    // internally.
    const unsigned masked = command & 0xFFF0;
    if (masked == ZRMfcUi::kScClose) {
        OnButtonCancel();
        return true;
    }
    if (masked == ZRMfcUi::kScMinimize) {
        // The window hides into the tray only when the icon is not already there.
        if (!IsTrayIconShown()) HideInTray();
        return true;
    }
    return false;
}

void CTessfoldMainDlg::OnListCheckClick(int listId, int row)
{
    // Negative row numbers are ignored.
    if (listId == MainId_List && row >= 0) m_list.OnCheckClick(static_cast<std::size_t>(row));
}

void CTessfoldMainDlg::OnListHeaderClick(int listId, int column)
{
    if (listId == MainId_List) m_list.OnHeaderClick(column);
}

void CTessfoldMainDlg::OnTrayLButtonDblClk(int, int)
{
    // The window is shown only when the icon was actually removed.
    if (RemoveTrayIcon()) ShowMainWindow(true);
}

void CTessfoldMainDlg::OnNotification(Notification notification)
{
    switch (notification) {
    case Notification::DeviceListChanged: OnTessfoldMediatorUpdate(); break;
    case Notification::CloseOverallProgress: CloseOverallProgressBar(); break;
    case Notification::UpdateFinished: OnTessfoldMediatorEnableDeviceList(); break;
    case Notification::Close: OnCancel(); break;
    }
}

// Close actions and the notification area

bool CTessfoldMainDlg::AskYesNo(const std::wstring& text, const std::wstring& caption, unsigned style)
{
    // Only Yes counts as true; any other result, including closing the box, is false.
    return m_window->MessageBox(text, caption, style) == ZRMfcUi::kIdYes;
}

void CTessfoldMainDlg::ShowMainWindow(bool show)
{
    m_window->ShowWindow(show);
    m_visible = show;
}

void CTessfoldMainDlg::ShowAndLeaveTray()
{
    ShowMainWindow(true);
    RemoveTrayIcon();
}

void CTessfoldMainDlg::HideInTray()
{
    // The window hides only once the tray icon exists, so there is always a way to bring it back.
    if (AddTrayIcon()) ShowMainWindow(false);
}

void CTessfoldMainDlg::CloseWindow()
{
    m_list.DeleteAllItems();
    // The rows are freed before the modal loop ends with result 2.
    m_window->EndModal(kCancelResult);
}

void CTessfoldMainDlg::LogError(const char* line)
{
    // %S formats the narrow line inside the wide format string.
    ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"%S", line);
}

}  // namespace ZRTessfoldUI
