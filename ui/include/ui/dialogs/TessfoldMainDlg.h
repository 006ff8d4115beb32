// The window the administrator works in: the printer list, selection, the
// update with its progress dialog and summary, hiding in the notification
// area while an update runs, and the guarded ways out.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "app/TessfoldBoundary.h"
#include "ui/dialogs/DeviceListCtrl.h"
#include "ui/dialogs/DialogWindow.h"
#include "ui/dialogs/TessfoldProgressDlg.h"
#include "ui/framework/ZRTrayDialog.h"
#include "ui/tessfold/CloseRules.h"
#include "ui/tessfold/UpdateSummary.h"

namespace ZRTessfoldUI {

// Control, icon and menu ids of the main window.
enum MainWindowId {
    MainId_Exit = 1017,
    MainId_SelectAll = 1002,
    MainId_DeselectAll = 1014,
    MainId_Cancel = 1001,
    MainId_Update = 1005,
    MainId_Refresh = 1083,
    MainId_List = 1003,
    MainId_Heading = 1079,
    MainId_SubHeading = 1080,
    MainId_TrayExit = 3304,
    MainId_TrayMenu = 3303,
    MainId_Icon = 101,
};

class CTessfoldMainDlg : public ZRMfcUi::CZRTrayDialog, private ICloseActions {
public:
    // Built with LANGID 0: the language comes from the test switches or the
    // user; pseudoStrings forces the pseudo-string test mode.
    CTessfoldMainDlg(ZRTessfold::ITessfoldEXESide& app, std::unique_ptr<ZRMfcUi::IDialogWindow> window,
                     ZRMfcUi::CParentWindow* parent, ZRBusinessLogic::IUIFeatures* features, bool pseudoStrings);
    ~CTessfoldMainDlg() override;

    int DoModal() override;
    // Any thread.
    bool IsWindowVisible() const override;
    // Any thread: a text (the program's word on a stop) goes to the status
    // line of the updating dialog in front; there is no bar of its own.
    bool StepProgress(double percent, const std::wstring* text) override;

    const CDeviceRows& Rows() const { return m_list.Rows(); }
    const CDeviceListCtrl& List() const { return m_list; }
    const std::optional<UpdateCounts>& LastSummary() const { return m_lastSummary; }

    // UI thread: the operations of the window.
    void BringWindowToTop();
    void InitDeviceListControl();
    void PopulateDeviceList();
    void OnDeviceCheckChanged(DeviceItem& item);
    void OnButtonSelectAll();
    void OnButtonDeselectAll();
    bool IsAllEntrySelected() const;
    bool IsAnyEntrySelected() const;
    void OnButtonUpdate();
    void ShowUpdateProgress();
    void OnButtonRefresh();
    void OnButtonClose();
    void OnButtonCancel();
    void OnCancel();
    void OnTrayMenuExit();
    bool OnQueryEndSession() override;
    long OnTessfoldMediatorUpdate();
    void OnTessfoldMediatorEnableDeviceList();
    void CloseOverallProgressBar();

private:
    // IDialogHandler
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool OnSysCommand(unsigned command) override;
    void OnListCheckClick(int listId, int row) override;
    void OnListHeaderClick(int listId, int column) override;
    // CZRTrayDialog
    void OnTrayLButtonDblClk(int x, int y) override;
    // CZRDialog
    void OnNotification(ZRMfcUi::Notification notification) override;
    // ICloseActions
    bool AskYesNo(const std::wstring& text, const std::wstring& caption, unsigned style) override;
    void ShowAndLeaveTray() override;
    void HideInTray() override;
    void CloseWindow() override;
    void LogError(const char* line) override;

    void InitControlTexts();
    void LayoutButtons();
    void InitToolTips();
    void SelectAllRows(bool select);
    // Cancel, Update, Select All and Deselect All after the selection changed.
    void UpdateSelectionButtons();
    void ShowButton(int id, ButtonState state);
    void ShowMainWindow(bool show);
    void RecoverFromFailedSchedule(int code);
    std::wstring ModelName();

    ZRTessfold::ITessfoldEXESide& m_app;
    ZRMfcUi::IDialogWindow* m_window;  // the base's
    ZRMfcUi::CParentWindow* m_parent;
    [[maybe_unused]] ZRBusinessLogic::IUIFeatures* m_features;
    CDeviceListCtrl m_list;
    CCloseRules m_closeRules;
    std::unique_ptr<CTessfoldProgressDlg> m_updateProgress;
    std::optional<UpdateCounts> m_lastSummary;
    std::atomic<bool> m_visible{false};
};

}  // namespace ZRTessfoldUI
