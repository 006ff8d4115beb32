/*
 * Drives the main printer-selection window on a fake window and a fake program. It covers the
 * window's texts and layout per language, the check boxes and selection buttons, the update with
 * its summary and quit question, the ways the window closes or hides in the tray, and the
 * device-list merge. The fixture builds a CTessfoldMainDlg over a FakeDialogWindow, and Run
 * executes a script from onShown, ends the modal loop and checks the fake's bookkeeping. The merge
 * is compared row by row with ReferenceList over written and pseudo-random lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "DialogFakeWindow.h"
#include "platform/utils/StringUtils.h"
#include "ui/framework/DialogStrings.h"

namespace ZRTessfoldUI {
namespace {

using namespace Testing;
using namespace ZRTessfold;
using ZRMfcUi::Notification;

// The styles the window's questions are expected to use, compared with what the fake recorded:
// kYesNoExclamation for the quit question, kYesNo for the one asked from the tray.
constexpr unsigned kYesNoExclamation = 0x34;
constexpr unsigned kYesNo = 4;

class MainWindowTest : public ::testing::Test {
protected:
    // Each call replaces dialog and window; window points at the fake the dialog now owns, so it
    // is valid only while dialog lives.
    CTessfoldMainDlg& Make(bool pseudo = false)
    {
        auto owned = std::make_unique<FakeDialogWindow>(queue);
        window = owned.get();
        dialog = std::make_unique<CTessfoldMainDlg>(app, std::move(owned), nullptr, nullptr, pseudo);
        return *dialog;
    }
    // Runs the window with a script; a script that leaves it open ends it with 0.
    int Run(std::function<void(FakeDialogWindow&)> script, bool endAfterScript = true)
    {
        // The closing check is queued with Later, so it runs after whatever the script queued, and
        // EndModal(0) is used only if nothing ended the window.
        window->onShown = [script, endAfterScript](FakeDialogWindow& w) {
            script(w);
            if (endAfterScript)
                w.Later([&w] {
                    if (!w.Ended()) w.EndModal(0);
                });
        };
        const int result = dialog->DoModal();
        // After the loop: no timeout and no window call from another thread.
        EXPECT_FALSE(window->timedOut);
        EXPECT_TRUE(window->unknownIds.empty()) << "a control the template does not have";
        EXPECT_EQ(0, window->offThreadCalls.load());
        return result;
    }

    // Held by pointer so a test can swap locales before Make; the tests reset it first, so only
    // one scope is alive at a time.
    std::unique_ptr<ScopedUserLanguage> language = std::make_unique<ScopedUserLanguage>("en_US");
    FakeUIQueue queue;
    DialogTestApp app;
    FakeDialogWindow* window = nullptr;
    std::unique_ptr<CTessfoldMainDlg> dialog;
};

TEST_F(MainWindowTest, OpensWithItsTextsAndThePrintersByStatus)
{
    // Given as D, A, C, B, they show lowest status first: Ready, Busy, Update failed, Not found.
    app.SetEntries({Entry(L"D", DeviceStatus_NotFound), Entry(L"A", DeviceStatus_Ready),
                    Entry(L"C", DeviceStatus_UpdateFailed), Entry(L"B", DeviceStatus_Busy)});
    Make();
    Run([](FakeDialogWindow& w) {
        EXPECT_EQ(L"QM Pellwright -  QM 4200", w.title);
        EXPECT_EQ(L"Welcome to the QM Pellwright", w.Item(MainId_Heading).text);
        EXPECT_EQ(10, w.Item(MainId_Heading).boldPoints);
        EXPECT_EQ(L"Select the printer you wish to update", w.Item(MainId_SubHeading).text);
        EXPECT_EQ(L"Update selected printers", w.Item(MainId_Update).toolTip);
        EXPECT_EQ(L"Close application", w.Item(MainId_Exit).toolTip);
        EXPECT_TRUE(w.Item(MainId_SelectAll).visible && w.Item(MainId_SelectAll).enabled);
        EXPECT_FALSE(w.Item(MainId_DeselectAll).visible);
        EXPECT_FALSE(w.Item(MainId_Exit).visible);
        EXPECT_FALSE(w.Item(MainId_Update).enabled);
        EXPECT_TRUE(w.Item(MainId_Cancel).enabled);
        EXPECT_EQ(101, w.icon);
        EXPECT_FALSE(w.rightToLeft);
        ASSERT_EQ(5u, w.columns.size());
        EXPECT_EQ(L"     Serial Number", w.columns[0].header);
        // 135 is the serial column's width for fewer than 18 rows, as ReferenceList models it.
        EXPECT_EQ(135, w.columns[0].width);
        EXPECT_EQ(190, w.columns[4].width);
        EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C", L"D"}), w.Column(Column_SerialNumber));
        EXPECT_EQ((std::vector<std::wstring>{L"Ready", L"Busy", L"Update failed", L"Not found"}),
                  w.Column(Column_Status));
        EXPECT_EQ(L"host-A", w.rows[0].cells[Column_HostName]);
    });
    EXPECT_GT(app.copies, 0);  // read as a copy under the program's lock
}

TEST_F(MainWindowTest, WithoutPrintersNothingCanBeSelectedAndCancelClosesWithoutQuestion)
{
    Make();
    const int result = Run([](FakeDialogWindow& w) {
        EXPECT_FALSE(w.Item(MainId_SelectAll).enabled);
        EXPECT_FALSE(w.Item(MainId_Update).enabled);
        w.Press(MainId_Cancel);
    });
    // With nothing updated, Cancel closes at once with 2 and asks nothing.
    EXPECT_EQ(2, result);
    EXPECT_TRUE(window->messageBoxes.empty());
}

TEST_F(MainWindowTest, ButtonsWidenToTheirTexts)
{
    struct Case {
        const char* locale;
        ZRMfcUi::PixelRect deselect;
        ZRMfcUi::PixelRect refresh;
    };
    // Template (pixels here = dialog units): both selection buttons 6..86,
    // Refresh 88..168; 7 pixels per character.
    const Case cases[] = {
        {"en_US", {6, 234, 97, 248}, {99, 234, 179, 248}},    // "Unselect &All" 91; "&Refresh" fits
        {"de_DE", {6, 234, 125, 248}, {127, 234, 225, 248}},  // 119; "Akt&ualisieren" 98 from its new left
    };
    // Worked for en_US: both selection buttons share one rect, the 13 characters of "Unselect
    // &All" at 7 pixels giving 91. Refresh keeps the template's 2-pixel gap, starting at 99, and
    // keeps its 80 because its label fits; in de_DE it widens to 98 for its own label.
    for (const Case& c : cases) {
        language.reset();
        language = std::make_unique<ScopedUserLanguage>(c.locale);
        Make();
        Run([&](FakeDialogWindow& w) {
            for (int id : {MainId_DeselectAll, MainId_SelectAll}) {
                EXPECT_EQ(c.deselect.left, w.Item(id).rect.left) << c.locale;
                EXPECT_EQ(c.deselect.right, w.Item(id).rect.right) << c.locale;
            }
            EXPECT_EQ(c.refresh.left, w.Item(MainId_Refresh).rect.left) << c.locale;
            EXPECT_EQ(c.refresh.right, w.Item(MainId_Refresh).rect.right) << c.locale;
            EXPECT_EQ(c.deselect.top, w.Item(MainId_Refresh).rect.top) << c.locale;
        });
    }
}

TEST_F(MainWindowTest, CheckBoxesSelectAllAndDeselectAll)
{
    // Rows: A, C (Ready), B (Busy without firmware version: grey).
    app.SetEntries(
        {Entry(L"A", DeviceStatus_Ready), Entry(L"B", DeviceStatus_Busy, L""), Entry(L"C", DeviceStatus_Ready)});
    Make();
    Run([&](FakeDialogWindow& w) {
        ASSERT_EQ((std::vector<std::wstring>{L"A", L"C", L"B"}), w.Column(Column_SerialNumber));
        EXPECT_EQ(ZRMfcUi::ListColour::GrayText, w.rows[2].text);

        w.ClickCheck(0);
        EXPECT_TRUE(w.rows[0].checked);
        // Each check click reaches the program through Select with the row's new state.
        EXPECT_TRUE(app.selected.back().selected);
        EXPECT_EQ(L"A", app.selected.back().serialNumber);
        EXPECT_TRUE(w.Item(MainId_Update).enabled);
        EXPECT_TRUE(w.Item(MainId_SelectAll).visible);  // C is not selected yet

        w.ClickCheck(2);  // grey: refused
        EXPECT_FALSE(w.rows[2].checked);
        // The refused click still reaches Select, with selected false.
        EXPECT_FALSE(app.selected.back().selected);

        // After the sort, row 1 is C.
        w.ClickCheck(1);  // every Ready row selected
        EXPECT_FALSE(w.Item(MainId_SelectAll).visible);
        EXPECT_TRUE(w.Item(MainId_DeselectAll).visible);

        w.Press(MainId_DeselectAll);
        EXPECT_FALSE(w.rows[0].checked || w.rows[1].checked || w.rows[2].checked);
        EXPECT_FALSE(w.Item(MainId_Update).enabled);
        EXPECT_TRUE(w.Item(MainId_SelectAll).visible);
        EXPECT_FALSE(w.Item(MainId_DeselectAll).visible);

        // Cleared so the count below covers Select all alone: one Select per row, the grey one
        // with selected false.
        app.selected.clear();
        w.Press(MainId_SelectAll);
        EXPECT_TRUE(w.rows[0].checked && w.rows[1].checked);
        EXPECT_FALSE(w.rows[2].checked);  // the grey row stays clear and unselected
        ASSERT_EQ(3u, app.selected.size());
        EXPECT_FALSE(app.selected[2].selected);
        EXPECT_TRUE(w.Item(MainId_Update).enabled);
        EXPECT_TRUE(w.Item(MainId_DeselectAll).visible);
        EXPECT_FALSE(w.Item(MainId_SelectAll).visible);
    });
}

TEST_F(MainWindowTest, FailedSchedulingShowsTheErrorInsteadOfAnEndlessUpdatingDialog)
{
    app.SetEntries({Entry(L"A", DeviceStatus_Ready)});
    // A non-zero answer from scheduling counts as a failure.
    app.schedulePellwright = [] { return 14; };
    Make();
    Run([&](FakeDialogWindow& w) {
        w.ClickCheck(0);
        w.Press(MainId_Update);
        EXPECT_TRUE(w.children.empty());  // no updating dialog
        EXPECT_EQ(1, app.startUpdates);
        EXPECT_EQ(1, app.cancelUpdates);  // the printers go back to Ready
        ASSERT_EQ(1u, w.messageBoxes.size());
        // 14 has no mapped string, so the text falls back to the code in decimal and hex; the
        // caption is the program's model name.
        EXPECT_EQ(L"14 (0x0000000E) error", w.messageBoxes[0].text);  // the result code's text
        EXPECT_EQ(L"QM 4200", w.messageBoxes[0].caption);
        EXPECT_EQ(ZRMfcUi::kMbIconError, w.messageBoxes[0].style);
        // Back to the selection: the administrator may retry or leave.
        for (int id : {MainId_Cancel, MainId_Update, MainId_Refresh, MainId_List})
            EXPECT_TRUE(w.Item(id).enabled) << id;
        EXPECT_EQ(L"Select the printer you wish to update", w.Item(MainId_SubHeading).text);
    });
}

TEST_F(MainWindowTest, SummaryArrangesTheButtons)
{
    struct Case {
        std::vector<std::int32_t> results;  // status after the update, one per selected printer
        std::int32_t unselected;            // a further printer, not selected
        std::wstring message;
        bool exitShown;
        std::wstring exitText;
        bool cancelShown;
        std::wstring subheading;
        bool selectAllEnabled;
        bool exitAsksQuestion;
    };
    // Three outcomes: every selected update failed, all succeeded with the other printer up to
    // date, and one succeeded with another printer still Ready. Exit appears only after success,
    // reading Exit when no printer is left to update and Done otherwise. Select all stays enabled
    // while some printer can still be updated.
    const Case cases[] = {
        {{DeviceStatus_UpdateFailed, DeviceStatus_UpdateFailed, DeviceStatus_UpdateFailed},
         DeviceStatus_UpToDate,
         L"The update failed on 3 printers. Turn these printers off, then on again, and retry the update.",
         false,
         L"",
         true,
         L"Select the printer you wish to update",
         true,
         true},
        {{DeviceStatus_UpdateSuccessful, DeviceStatus_UpdateSuccessful},
         DeviceStatus_UpToDate,
         L"The selected printers have been successfully updated.",
         true,
         L"E&xit",
         false,
         L"Update completed",
         false,
         false},
        {{DeviceStatus_UpdateSuccessful},
         DeviceStatus_Ready,
         L"The selected printer has been successfully updated.",
         true,
         L"D&one",
         false,
         L"Select the printer you wish to update",
         true,
         false},
    };
    for (const Case& c : cases) {
        std::vector<DeviceEntry> entries;
        // Serials are 0, 1 and on, all Ready, so they head the list in order and row i is printer
        // i; X comes after them by status or by list order.
        for (std::size_t i = 0; i < c.results.size(); ++i)
            entries.push_back(Entry(std::to_wstring(i).c_str(), DeviceStatus_Ready));
        entries.push_back(Entry(L"X", c.unselected));
        app.SetEntries(entries);
        Make();
        const int result = Run([&](FakeDialogWindow& w) {
            for (std::size_t i = 0; i < c.results.size(); ++i) w.ClickCheck(static_cast<int>(i));
            for (std::size_t i = 0; i < c.results.size(); ++i) app.SetStatus(std::to_wstring(i), c.results[i]);
            // The same order the worker uses in the flow test: the statuses first, then the end of
            // the update that brings the summary.
            dialog->Send(Notification::DeviceListChanged);
            dialog->Send(Notification::UpdateFinished);
            ASSERT_EQ(1u, w.messageBoxes.size());
            EXPECT_EQ(c.message, w.messageBoxes[0].text);
            EXPECT_EQ(L"QM 4200", w.messageBoxes[0].caption);
            EXPECT_EQ(0x40u, w.messageBoxes[0].style);
            EXPECT_EQ(c.exitShown, w.Item(MainId_Exit).visible);
            if (c.exitShown) {
                EXPECT_EQ(c.exitText, w.Item(MainId_Exit).text);
            }
            EXPECT_EQ(c.cancelShown, w.Item(MainId_Cancel).visible);
            EXPECT_EQ(c.subheading, w.Item(MainId_SubHeading).text);
            EXPECT_TRUE(w.Item(MainId_SelectAll).visible);
            EXPECT_EQ(c.selectAllEnabled, w.Item(MainId_SelectAll).enabled);
            EXPECT_TRUE(w.Item(MainId_List).enabled);
            // Leaving: the quit question only after a failure.
            w.onMessageBox = [](FakeDialogWindow&, const MessageBoxCall&) { return ZRMfcUi::kIdYes; };
            w.Press(c.exitShown ? MainId_Exit : MainId_Cancel);
        });
        EXPECT_EQ(2, result) << c.message;
        EXPECT_EQ(c.exitAsksQuestion ? 2u : 1u, window->messageBoxes.size()) << c.message;
        // Leaving frees the dialog's rows.
        EXPECT_EQ(0u, dialog->Rows().Count());
    }
}

// The ways out of the window: each case acts once on a window with a Ready
// printer, the program answering whether a printer is being updated.
TEST_F(MainWindowTest, ClosingWays)
{
    enum class Act { Enter, Esc, CloseBox, Refresh, Minimise, MinimiseTwice, TrayDoubleClick, TrayExit, EndSession };
    struct Case {
        const char* name;
        Act act;
        bool updating;  // Shutdown(false) answers false
        int answer;     // to every question
        bool trayRefused;
        int result;  // 0: still open
        bool shown;
        bool tray;
        std::vector<unsigned> styles;  // the questions asked
        std::vector<bool> shutdowns;
    };
    const int kYes = ZRMfcUi::kIdYes, kNo = 7;
    // Reading the table: while updating, Enter and the close box hide the window in the tray
    // without a question, and it stays shown if the tray is refused. Esc asks the quit question
    // without a shutdown check. Leaving from the tray asks a Yes/No first, and a Yes brings a
    // forced Shutdown and the quit question. Refresh ends the window with 2 and one refresh of
    // true is recorded.
    const Case cases[] = {
        // Enter takes the road of the close box: shutdown check, quit question, rows freed.
        {"enter", Act::Enter, false, kYes, false, 2, true, false, {kYesNoExclamation}, {false}},
        {"enter, No", Act::Enter, false, kNo, false, 0, true, false, {kYesNoExclamation}, {false}},
        {"enter while updating", Act::Enter, true, kYes, false, 0, false, true, {}, {false}},
        {"close box while updating", Act::CloseBox, true, kYes, false, 0, false, true, {}, {false}},
        {"close box, tray refused", Act::CloseBox, true, kYes, true, 0, true, false, {}, {false}},
        {"esc", Act::Esc, true, kNo, false, 0, true, false, {kYesNoExclamation}, {}},
        {"refresh", Act::Refresh, false, kYes, false, 2, true, false, {}, {}},
        {"minimise", Act::Minimise, false, kYes, false, 0, false, true, {}, {}},
        {"minimise twice", Act::MinimiseTwice, false, kYes, false, 0, true, true, {}, {}},
        {"tray double-click", Act::TrayDoubleClick, false, kYes, false, 0, true, false, {}, {}},
        {"tray exit, No", Act::TrayExit, true, kNo, false, 0, true, false, {kYesNo}, {false}},
        {"tray exit, Yes",
         Act::TrayExit,
         true,
         kYes,
         false,
         2,
         false,
         true,
         {kYesNo, kYesNoExclamation},
         {false, true}},
        {"end session, No", Act::EndSession, true, kNo, false, 0, true, false, {kYesNo}, {false}},
    };
    for (const Case& c : cases) {
        app.SetEntries({Entry(L"A", DeviceStatus_Ready)});
        app.shutdownCalls.clear();
        app.refreshes.clear();
        // Shutdown agrees when forced or when nothing is updating, so an unforced refusal stands
        // for an update in progress.
        app.shutdown = [&](bool force) { return force || !c.updating; };
        Make();
        window->refuseTrayIcon = c.trayRefused;
        window->onMessageBox = [&](FakeDialogWindow&, const MessageBoxCall&) { return c.answer; };
        bool shown = false, tray = false;
        // Starts true so the check below proves OnQueryEndSession answered false.
        bool endSession = true;
        const int result = Run([&](FakeDialogWindow& w) {
            switch (c.act) {
            case Act::Enter: w.Press(ZRMfcUi::kIdOk); break;
            case Act::Esc: w.Press(ZRMfcUi::kIdCancel); break;
            case Act::CloseBox: EXPECT_TRUE(w.SysCommand(ZRMfcUi::kScClose)); break;
            case Act::Refresh: w.Press(MainId_Refresh); break;
            case Act::Minimise: EXPECT_TRUE(w.SysCommand(ZRMfcUi::kScMinimize)); break;
            case Act::MinimiseTwice:
                w.SysCommand(ZRMfcUi::kScMinimize);
                w.ShowWindow(true);  // shown by other means, icon still there
                // The command with extra low bits is still handled; as the icon is already there,
                // the window stays shown.
                EXPECT_TRUE(w.SysCommand(ZRMfcUi::kScMinimize | 2));
                break;
            case Act::TrayDoubleClick:
                w.SysCommand(ZRMfcUi::kScMinimize);
                w.Handler().OnTrayDoubleClick();
                break;
            case Act::TrayExit:
                w.SysCommand(ZRMfcUi::kScMinimize);
                w.Press(MainId_TrayExit);
                break;
            case Act::EndSession:
                w.SysCommand(ZRMfcUi::kScMinimize);
                endSession = w.Handler().OnQueryEndSession();
                break;
            }
            // Sampled at the end of the script, before Run's closing EndModal.
            shown = w.shown;
            tray = w.trayIcon;
        });
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.shown, shown) << c.name;
        EXPECT_EQ(c.tray, tray) << c.name;
        EXPECT_FALSE(window->trayIcon) << c.name << ": the icon goes with the window";
        std::vector<unsigned> styles;
        for (const auto& box : window->messageBoxes) styles.push_back(box.style);
        EXPECT_EQ(c.styles, styles) << c.name;
        EXPECT_EQ(c.shutdowns, app.shutdownCalls) << c.name;
        if (c.result == 2) {
            EXPECT_EQ(0u, dialog->Rows().Count()) << c.name << ": rows and records freed";
        }
        if (c.act == Act::Refresh) {
            EXPECT_EQ(std::vector<bool>{true}, app.refreshes);
        }
        if (c.act == Act::EndSession) {
            EXPECT_FALSE(endSession);
        }
        if (c.act == Act::TrayExit && c.answer == kNo) {
            EXPECT_EQ(L"QM Pellwright -  QM 4200", window->messageBoxes[0].caption);
        }
    }
}

TEST_F(MainWindowTest, NewPrinterFromAWorkerThreadBringsTheWindowBackFromTheTray)
{
    app.SetEntries({Entry(L"A", DeviceStatus_Ready)});
    Make();
    std::thread worker;
    bool shownAgain = false;
    std::size_t rows = 0;
    Run(
        [&](FakeDialogWindow& w) {
            w.SysCommand(ZRMfcUi::kScMinimize);
            ASSERT_TRUE(w.trayIcon);
            // The Later is queued only after Send returns, so it sees the merged list: a new row
            // shows the window and removes the icon.
            worker = std::thread([&] {
                app.SetEntries({Entry(L"A", DeviceStatus_Ready), Entry(L"B", DeviceStatus_Ready)});
                dialog->Send(Notification::DeviceListChanged);  // waits until handled
                w.Later([&] {
                    shownAgain = w.shown && !w.trayIcon;
                    rows = w.rows.size();
                    w.EndModal(0);
                });
            });
        },
        false);
    worker.join();
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(2u, rows);
}

// The whole update as the program runs it: ShowUI, Update, the worker
// thread's three notifications while the updating dialog is modal, the
// summary and the way out.
TEST(MainWindowFlowTest, UpdateDrivenByWorkerThreadNotifications)
{
    ScopedUserLanguage language("en_US");
    FakeUIQueue queue;
    DialogTestFactory factory(queue);
    DialogTestApp app;
    app.SetEntries({Entry(L"A", DeviceStatus_Ready), Entry(L"B", DeviceStatus_Ready), Entry(L"C", DeviceStatus_Ready),
                    Entry(L"D", DeviceStatus_UpToDate)});
    // The factory is global for the UI; it is cleared again at the end.
    SetDialogFactory(&factory);
    ZRBusinessLogic::IUISide* side = CreateUIInstance(&app);
    ASSERT_NE(nullptr, side);
    auto* ui = dynamic_cast<CTessfoldUI*>(side);

    FakeDialogWindow* main = nullptr;
    std::thread worker;
    std::wstring updatingSubheading;
    std::vector<bool> disabledWhileUpdating;
    bool updatingDialogEnded = false;
    std::vector<MessageBoxCall> boxes;
    std::vector<std::wstring> statusesAtSummary;
    // Pressing Update inside onMainShown runs the updating dialog's modal loop nested in this
    // hook, so the next line runs only once that dialog has ended.
    factory.onMainShown = [&](FakeDialogWindow& w) {
        main = &w;
        w.Press(MainId_SelectAll);
        w.Press(MainId_Update);  // returns when the updating dialog has ended
        updatingDialogEnded = true;
    };
    // When the updating dialog is shown, the main window's controls are sampled, all expected
    // disabled. The worker then starts sending its three notifications from another thread.
    factory.onChildShown = [&](FakeDialogWindow& child) {
        EXPECT_FALSE(child.Item(CTessfoldProgressDlg::kCancelButton).visible);
        updatingSubheading = main->Item(MainId_SubHeading).text;
        for (int id : {MainId_Exit, MainId_Cancel, MainId_Update, MainId_SelectAll, MainId_DeselectAll,
                       MainId_Refresh, MainId_List})
            disabledWhileUpdating.push_back(!main->Item(id).enabled);
        worker = std::thread([&] {
            app.SetStatus(L"A", DeviceStatus_UpdateSuccessful);
            app.SetStatus(L"B", DeviceStatus_UpdateSuccessful);
            app.SetStatus(L"C", DeviceStatus_UpdateFailed);
            ui->NotifyDeviceListChanged();
            ui->NotifyCloseOverallProgress();
            ui->NotifyUpdateFinished();
        });
    };
    // The first box is the summary: the statuses are sampled there and Cancel is queued to run
    // after the box returns. The second box is the quit question, answered Yes, which ends the
    // window.
    factory.onMessageBox = [&](FakeDialogWindow& w, const MessageBoxCall& box) {
        boxes.push_back(box);
        if (boxes.size() == 1) {
            // The summary may come while the updating dialog's end is still
            // queued (sent notifications go first); it ends all the same.
            statusesAtSummary = w.Column(Column_Status);
            w.Later([&w] { w.Press(MainId_Cancel); });
        }
        return ZRMfcUi::kIdYes;
    };

    EXPECT_EQ(1, ShowUI(*side, ShowUI_MainWindow));
    worker.join();
    EXPECT_TRUE(updatingDialogEnded);
    EXPECT_EQ(1, app.startUpdates);
    EXPECT_EQ(L"Updating QM 4200 firmware...", updatingSubheading);
    EXPECT_EQ(std::vector<bool>(7, true), disabledWhileUpdating);
    // After the merge, C, failed, sorts first, the two successes follow, and D, up to date, comes
    // last.
    EXPECT_EQ(
        (std::vector<std::wstring>{L"Update failed", L"Update successful", L"Update successful", L"Up-to-date"}),
        statusesAtSummary);
    ASSERT_EQ(2u, boxes.size());
    // One failure uses the singular sentence, not the plural one worded for 3 printers.
    EXPECT_EQ(L"The update failed on 1 printer. Please turn the printer off, then on, and retry the update.",
              boxes[0].text);
    EXPECT_EQ(kYesNoExclamation, boxes[1].style);  // a printer failed: the quit question
    DestroyUIInstance(side);
    SetDialogFactory(nullptr);
}

TEST_F(MainWindowTest, RightToLeftAndPseudoStrings)
{
    language.reset();
    // Hebrew makes the window right-to-left and adds to its message boxes the same style bits as
    // in the framework test.
    language = std::make_unique<ScopedUserLanguage>("he_IL");
    app.SetEntries({Entry(L"A", DeviceStatus_Ready)});
    Make();
    Run([&](FakeDialogWindow& w) {
        EXPECT_TRUE(w.rightToLeft);
        w.Press(MainId_SelectAll);
        dialog->Send(Notification::UpdateFinished);
        ASSERT_EQ(1u, w.messageBoxes.size());
        EXPECT_EQ(0x180040u, w.messageBoxes[0].style);
    });

    language.reset();
    language = std::make_unique<ScopedUserLanguage>("en_US");
    Make(true);
    // The updating dialog ends itself at once with 1, so Update returns within the script.
    window->onChildShown = [](FakeDialogWindow& child) { child.Later([&child] { child.EndModal(1); }); };
    Run([&](FakeDialogWindow& w) {
        EXPECT_TRUE(dialog->GetPseudoStrings());
        // In pseudo mode each control text goes through PseudoWrapLine with English padding.
        EXPECT_EQ(ZRMfcUi::PseudoWrapLine(L"&Update", true), w.Item(MainId_Update).text);
        w.ClickCheck(0);
        w.Press(MainId_Update);
        // The formatted text is wrapped once more.
        const std::wstring format = ZRMfcUi::PseudoTransform(L"Updating %s firmware...", true);
        EXPECT_EQ(ZRMfcUi::PseudoTransform(ZRUtils::FormatW(format.c_str(), L"QM 4200"), true),
                  w.Item(MainId_SubHeading).text);
    });
}

// The device-list merge as the window's algorithm states it, row by row:
// every row looked at for every entry, a stable sort by status and nothing
// else after each entry, a window shown and the column-0 width set for
// every new row; a header click sorts by its column as the list does.
class ReferenceList {
public:
    struct Row {
        DeviceEntry record;
        bool checked = false;
    };
    // In display order; each row keeps a copy of the entry's data, its serial set once when the
    // row is made.
    std::vector<Row> rows;
    // Recomputed by every Populate, and left false by an empty list.
    bool selectAllEnabled = false;
    bool shown = false;  // the window shown and taken out of the tray
    // 135 below 18 rows, 118 from 18 on; changed only when a row is added.
    int serialWidth = 135;

    // Entry by entry, every row whose serial equals the entry's, case counted, takes its data and
    // check, and the list is sorted again. An entry matching no row appends one. An empty list
    // only clears the flags: no sort and no width change.
    void Populate(const std::vector<DeviceEntry>& entries)
    {
        selectAllEnabled = false;
        shown = false;
        if (entries.empty()) return;
        for (const DeviceEntry& entry : entries) {
            bool matched = false;
            // A row that sorts further down is met again and updated again.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].record.serialNumber != entry.serialNumber) continue;
                matched = true;
                Take(rows[i].record, entry);
                // Matched rows enable Select all for statuses 0, 1 and 4, but new rows only for 0
                // and 1. A printer first seen with a failed update does not enable it; the same
                // printer in a later list does.
                if (entry.status == 0 || entry.status == 1 || entry.status == 4) selectAllEnabled = true;
                SetCheck(rows[i], entry.selected);
                SortBy(Column_Status, false);
            }
            if (!matched) {
                Row row;
                row.record.serialNumber = entry.serialNumber;
                Take(row.record, entry);
                if (entry.status == 0 || entry.status == 1) selectAllEnabled = true;
                rows.push_back(row);
                SetCheck(rows.back(), entry.selected);
                SortBy(Column_Status, false);
                shown = true;
                // Worked: 17 rows keep 135, and the 18th added row narrows the column to 118. As
                // rows are never removed, it stays so.
                serialWidth = rows.size() >= 18 ? 118 : 135;
            }
        }
    }
    // A click on a column's header: ascending, or the other way round when
    // the list was last sorted by that column.
    void HeaderClick(int column)
    {
        // The sort starts as status descending, so the first click on the status header sorts
        // ascending, as does the first click on any other column.
        const bool ascending = column == sortColumn ? !sortAscending : true;
        SortBy(column, ascending);
    }
    // Statuses 5, 8, 9 and 10 are grey: Update successful, Up-to-date, Not applicable and Not
    // found in the text table. So is Busy when the firmware version is empty.
    static bool Grey(const DeviceEntry& record)
    {
        const int status = record.status;
        return status == 5 || status == 8 || status == 9 || status == 10 ||
               (status == 1 && record.firmwareVersion.empty());
    }

private:
    int sortColumn = Column_Status;
    bool sortAscending = false;

    // Everything but serialNumber and selected; the check state goes through SetCheck.
    static void Take(DeviceEntry& record, const DeviceEntry& entry)
    {
        record.firmwareVersion = entry.firmwareVersion;
        record.address = entry.address;
        record.status = entry.status;
        record.hostName = entry.hostName;
        record.value1 = entry.value1;
        record.value2 = entry.value2;
        record.value3 = entry.value3;
    }
    // The list refuses a check-box change on a grey row.
    static void SetCheck(Row& row, bool checked)
    {
        // Grey is judged on the record Take has just updated, so a row turning grey in this merge
        // keeps its previous check.
        if (!Grey(row.record)) row.checked = checked;
    }
    // Stable, by one column; the status column compares in reverse, so
    // descending puts the lowest status first. Texts here are ASCII.
    void SortBy(int column, bool ascending)
    {
        sortColumn = column;
        sortAscending = ascending;
        auto key = [column](const Row& row) {
            const DeviceEntry& r = row.record;
            switch (column) {
            case Column_SerialNumber: return std::make_pair(0, r.serialNumber);
            case Column_HostName: return std::make_pair(0, r.hostName);
            case Column_Address: return std::make_pair(0, r.address);
            case Column_FirmwareVersion: return std::make_pair(0, r.firmwareVersion);
            // Column_Status and any other column fall here.
            default: return std::make_pair(-r.status, std::wstring());
            }
        };
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const Row& a, const Row& b) { return ascending ? key(a) < key(b) : key(b) < key(a); });
    }
};

// Statuses outside 0..10, which the random lists produce, give an empty cell.
std::wstring EnglishStatusText(std::int32_t status)
{
    static const wchar_t* const kTexts[] = {L"Ready",
                                            L"Busy",
                                            L"Updating firmware...",
                                            L"Disconnected",
                                            L"Update failed",
                                            L"Update successful",
                                            L"Sending failed",
                                            L"Sending successful",
                                            L"Up-to-date",
                                            L"Not applicable",
                                            L"Not found"};
    return status >= 0 && status <= 10 ? kTexts[status] : L"";
}

DeviceEntry Printer(const std::wstring& serial, std::int32_t status, const std::wstring& version = L"1.0",
                    bool selected = false, const std::wstring& host = L"")
{
    DeviceEntry entry;
    entry.serialNumber = serial;
    entry.hostName = host.empty() ? L"host-" + serial : host;
    entry.address = L"10.1.0." + std::to_wstring(serial.size());
    entry.firmwareVersion = version;
    entry.status = status;
    entry.selected = selected;
    entry.value1 = status * 3;
    entry.value3 = static_cast<std::int32_t>(serial.size());
    return entry;
}

// Lists of printers in a fixed pseudo-random walk: serials that differ only
// in case, every status and some outside the table, empty versions, selected
// flags, entries missing, repeated or reordered, growing past 18 rows.
std::vector<std::vector<DeviceEntry>> RandomLists(unsigned seed, int lists)
{
    // Seeded, so each seed gives the same lists on every run. Each list has 0 to 23 entries, each
    // with a serial from the eight names or SN0 to SN19, a status from -1 to 11 and an empty
    // version one time in four.
    std::mt19937 random(seed);
    const std::vector<std::wstring> serials = {L"qx1", L"QX1", L"Qx1", L"qx2", L"QX2", L"m7", L"M7", L"zz9"};
    std::vector<std::vector<DeviceEntry>> result;
    for (int list = 0; list < lists; ++list) {
        std::vector<DeviceEntry> entries;
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) {
            const std::size_t pick = random() % (serials.size() + 20);
            const std::wstring serial =
                pick < serials.size() ? serials[pick] : L"SN" + std::to_wstring(pick - serials.size());
            const auto status = static_cast<std::int32_t>(random() % 13) - 1;
            const std::wstring version = random() % 4 == 0 ? L"" : L"FW" + std::to_wstring(random() % 3);
            const std::wstring host = L"h" + std::to_wstring(random() % 5);
            entries.push_back(Printer(serial, status, version, random() % 2 == 0, host));
        }
        result.push_back(entries);
    }
    return result;
}

TEST_F(MainWindowTest, TheMergeShowsWhatTheRowByRowMergeShows)
{
    struct Step {
        std::vector<DeviceEntry> entries;
        int headerClick = -1;  // a column whose header is clicked before the merge
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // P0 to P16 cycle through statuses 0 to 10; eighteen adds a grey Busy printer without version
    // as the 18th row.
    std::vector<DeviceEntry> seventeen;
    for (int i = 0; i < 17; ++i) seventeen.push_back(Printer(L"P" + std::to_wstring(i), i % 11));
    std::vector<DeviceEntry> eighteen = seventeen;
    eighteen.push_back(Printer(L"P17", DeviceStatus_Busy, L""));
    std::vector<Case> cases = {
        {"statuses change, rows move",
         {{{Printer(L"D", 10), Printer(L"A", 0), Printer(L"C", 4), Printer(L"B", 1)}},
          {{Printer(L"A", 2), Printer(L"B", 2)}},
          {{Printer(L"B", 5, L"2.0"), Printer(L"A", 4)}},
          {{}},
          {{Printer(L"C", 0), Printer(L"D", 0), Printer(L"A", 0), Printer(L"B", 0)}}}},
        {"equal statuses keep the order they have",
         {{{Printer(L"A", 0), Printer(L"B", 1), Printer(L"C", 3)}},
          {{Printer(L"A", 2), Printer(L"B", 2)}},
          {{Printer(L"C", 2), Printer(L"A", 2)}},
          {{Printer(L"B", 0), Printer(L"C", 0), Printer(L"A", 0)}},
          {{Printer(L"A", 3), Printer(L"C", 3), Printer(L"B", 3), Printer(L"C", 0)}}}},
        {"a row that becomes Ready goes after the Ready rows",
         {{{Printer(L"A", 1), Printer(L"B", 0)}}, {{Printer(L"A", 0)}}}},
        {"a merge that changes nothing keeps the user's sort",
         {{{Printer(L"b", 0, L"1.0", false, L"h2"), Printer(L"c", 0, L"1.0", false, L"h3"),
            Printer(L"a", 0, L"1.0", false, L"h1")}},
          {{Printer(L"b", 0, L"1.0", false, L"h2")}, Column_HostName},
          {{Printer(L"c", 0, L"1.0", false, L"h3"), Printer(L"a", 0, L"1.0", false, L"h1")}}}},
        {"new serials appear; 17 then 18 rows", {{seventeen}, {seventeen}, {eighteen}, {{Printer(L"P18", 0)}}}},
        {"serials differing only in case are rows of their own",
         {{{Printer(L"ab1", 0, L"1.0", true), Printer(L"AB1", 4)}},
          {{Printer(L"Ab1", 1, L"1.0", true), Printer(L"ab1", 8), Printer(L"AB1", 0, L"1.0", true)}}}},
        {"grey rows keep their check boxes",
         {{{Printer(L"g", 8, L"1.0", true), Printer(L"b", 1, L"", true), Printer(L"r", 0, L"1.0", true)}},
          {{Printer(L"g", 0, L"1.0", true), Printer(L"b", 1, L"1.0", true), Printer(L"r", 5, L"1.0", false)}},
          {{Printer(L"g", 9, L"1.0", false), Printer(L"b", 1, L"", false), Printer(L"r", 0, L"1.0", false)}}}},
        {"a serial twice in one list",
         {{{Printer(L"x", 0, L"1.0", true), Printer(L"x", 8, L"1.0", false), Printer(L"y", 3)}},
          {{Printer(L"x", 4, L"1.0", true), Printer(L"x", 0, L"1.0", false)}}}},
        {"a header click between merges",
         {{{Printer(L"a", 0, L"1.0", false, L"h3"), Printer(L"b", 0, L"1.0", false, L"h1"),
            Printer(L"c", 2, L"1.0", false, L"h2")}},
          {{Printer(L"c", 2, L"1.0", false, L"h2")}, Column_HostName},
          {{}, Column_HostName},
          {{Printer(L"c", 0, L"1.0", false, L"h0")}}}},
    };
    {
        // Each column's header clicked once and again, merges between.
        Case clicks{"a header click on each column, then merges", {}};
        // sss switches between Busy and Ready, so these merges change a status and sort again
        // after each header click.
        const auto printers = [](std::int32_t busy) {
            return std::vector<DeviceEntry>{
                Printer(L"q", 0, L"2.0", false, L"h1"), Printer(L"pp", 1, L"1.0", false, L"h3"),
                Printer(L"r", 0, L"3.0", false, L"h2"), Printer(L"sss", busy, L"1.5", false, L"h0")};
        };
        clicks.steps.push_back({printers(1)});
        for (int column = 0; column < Column_Count; ++column) {
            clicks.steps.push_back({printers(1), column});
            clicks.steps.push_back({printers(0), column});
            clicks.steps.push_back({{Printer(L"q", 0, L"2.0", false, L"h1")}});
            clicks.steps.push_back({printers(1)});
        }
        // An empty list is no merge: it does not sort, and a second click
        // on the same header sorts the other way round.
        clicks.steps.push_back({{}, Column_HostName});
        clicks.steps.push_back({{}, Column_HostName});
        clicks.steps.push_back({printers(1)});
        cases.push_back(clicks);
    }
    // Seed 1 walks with no header clicks; seeds 2 and 3 click a header when pick falls below
    // Column_Count, about half the time.
    for (unsigned seed : {1u, 2u, 3u}) {
        Case walk{"a pseudo-random walk", {}};
        std::mt19937 clicks(seed);
        for (auto& entries : RandomLists(seed, 40)) {
            // Now and then a header click, also twice on one column.
            const int pick = static_cast<int>(clicks() % (2 * Column_Count));
            walk.steps.push_back({entries, seed == 1 || pick >= Column_Count ? -1 : pick});
        }
        cases.push_back(walk);
    }

    for (const Case& c : cases) {
        // Each case starts with no printers and a new dialog.
        app.SetEntries({});
        Make();
        ReferenceList reference;
        Run([&](FakeDialogWindow& w) {
            int step = 0;
            for (const Step& s : c.steps) {
                SCOPED_TRACE(std::string(c.name) + ", list " + std::to_string(step++));
                if (s.headerClick >= 0) {
                    // The click reaches both the window and the model before the merge.
                    w.Handler().OnListHeaderClick(CDeviceListCtrl::kControlId, s.headerClick);
                    reference.HeaderClick(s.headerClick);
                }
                app.SetEntries(s.entries);
                // In the notification area, as while an update runs.
                w.SysCommand(ZRMfcUi::kScMinimize);
                ASSERT_TRUE(w.trayIcon);
                // The merge is called on the UI thread from inside the script.
                dialog->PopulateDeviceList();
                reference.Populate(s.entries);

                ASSERT_EQ(reference.rows.size(), w.rows.size());
                // The dialog's own row records must match the shown rows in number.
                ASSERT_EQ(reference.rows.size(), dialog->Rows().Count());
                for (std::size_t i = 0; i < w.rows.size(); ++i) {
                    const ReferenceList::Row& expected = reference.rows[i];
                    const DeviceEntry& record = expected.record;
                    const ZRMfcUi::ListRowView& shown = w.rows[i];
                    EXPECT_EQ((std::vector<std::wstring>{record.serialNumber, record.hostName, record.address,
                                                         record.firmwareVersion, EnglishStatusText(record.status)}),
                              shown.cells)
                        << "row " << i;
                    EXPECT_EQ(expected.checked, shown.checked) << "row " << i;
                    const bool grey = ReferenceList::Grey(record);
                    EXPECT_EQ(grey ? ZRMfcUi::ListColour::GrayText : ZRMfcUi::ListColour::ListText, shown.text);
                    EXPECT_EQ(grey ? ZRMfcUi::ListColour::ButtonFace : ZRMfcUi::ListColour::White, shown.background);
                    const DeviceItem& item = *dialog->Rows().Row(i).item;
                    EXPECT_EQ(record.serialNumber, item.serialNumber);
                    EXPECT_EQ(record.value1, item.value1);
                    EXPECT_EQ(record.value3, item.value3);
                    // The entry's selected flag never reaches the row's item; it shows only as the
                    // check box.
                    EXPECT_FALSE(item.selected);
                }
                EXPECT_EQ(reference.selectAllEnabled, w.Item(MainId_SelectAll).enabled);
                EXPECT_EQ(reference.serialWidth, w.columns.at(Column_SerialNumber).width);
                EXPECT_EQ(reference.shown, w.shown);
                // A merge that added a row brought the window back; otherwise the icon remains.
                EXPECT_EQ(!reference.shown, w.trayIcon);
                EXPECT_EQ(0, w.unheldRowWrites);
                // Brings the window back for the next step when the merge did not.
                if (w.trayIcon) w.Handler().OnTrayDoubleClick();
            }
        });
    }
}

TEST_F(MainWindowTest, AMergeRedrawsOnlyTheRowsThatChanged)
{
    std::vector<DeviceEntry> entries;
    for (int i = 0; i < 40; ++i) entries.push_back(Printer(L"N" + std::to_wstring(i), DeviceStatus_Ready));
    app.SetEntries(entries);
    Make();
    Run([&](FakeDialogWindow& w) {
        ASSERT_EQ(40u, w.rows.size());
        // rowWrites counts row redraws; the initial fill's count is the baseline.
        const int initial = w.rowWrites;
        dialog->PopulateDeviceList();
        EXPECT_EQ(initial, w.rowWrites);  // nothing changed, nothing redrawn

        // One printer updating moves its row below the Ready ones: one row redrawn.
        app.SetStatus(L"N3", DeviceStatus_Updating);
        dialog->PopulateDeviceList();
        EXPECT_EQ(initial + 1, w.rowWrites);
        EXPECT_EQ(L"N3", w.rows.back().cells[Column_SerialNumber]);
        // The rows below N3 moved up by one without being counted as redrawn.
        EXPECT_EQ(L"N4", w.rows[3].cells[Column_SerialNumber]);

        // A check click redraws its row alone.
        w.ClickCheck(0);
        EXPECT_EQ(initial + 2, w.rowWrites);
        EXPECT_TRUE(w.rows[0].checked);
        EXPECT_EQ(0, w.unheldRowWrites);
        EXPECT_EQ(0, w.listHolds);
    });
}

}  // namespace
}  // namespace ZRTessfoldUI
