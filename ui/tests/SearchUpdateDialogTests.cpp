/*
 * Tests the progress dialog that the program shows while searching for printers and while updating
 * firmware, using fake windows driven by a fake UI queue. SearchingDialogTest installs a dialog
 * factory, creates a UI instance and shows the searching dialog. A worker thread, started from the
 * app's initialize hook, steps the progress and closes the dialog, while callbacks on the fake
 * window record control state on the UI thread. ProgressDialogTest wraps a fake window directly to
 * check layout, ignored close requests, an end asked before the window exists, and clamping of
 * step percentages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "DialogFakeWindow.h"

namespace ZRTessfoldUI {
namespace {

using namespace Testing;
using ZRMfcUi::kIdCancel;
using ZRMfcUi::kIdOk;
using ZRMfcUi::kScClose;

// Short names for the dialog's control ids, passed to FakeDialogWindow::Item to read each
// control's state.
constexpr int kStatus = CTessfoldProgressDlg::kStatusText;
constexpr int kBar = CTessfoldProgressDlg::kProgressBar;
constexpr int kCancel = CTessfoldProgressDlg::kCancelButton;

// The searching dialog as the program runs it: ShowUI type 3, with the
// program's command thread stepping and closing it.
class SearchingDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory must be installed before CreateUIInstance so the instance's dialogs get fake
        // windows; TearDown removes it again.
        SetDialogFactory(&factory);
        side = CreateUIInstance(&app);
        ASSERT_NE(nullptr, side);
        // The concrete type is needed only for CloseCurrentDialog, which the tests call from
        // worker threads.
        ui = dynamic_cast<CTessfoldUI*>(side);
    }
    void TearDown() override
    {
        // Worker lambdas use side and ui, so the thread is joined before the instance is
        // destroyed.
        if (worker.joinable()) worker.join();
        DestroyUIInstance(side);
        SetDialogFactory(nullptr);
    }

    ScopedUserLanguage language{"en_US"};
    FakeUIQueue queue;
    DialogTestFactory factory{queue};
    DialogTestApp app;
    ZRBusinessLogic::IUISide* side = nullptr;
    CTessfoldUI* ui = nullptr;
    std::thread worker;
};

// Defaults differ from every expected value (position -1, marquee true, offThread -1), so a
// snapshot that was never taken fails the checks instead of passing by accident.
struct SeenOnUIThread {
    std::wstring title;
    std::wstring status;
    std::wstring button;
    int position = -1;
    bool cancelVisible = false;
    bool cancelEnabled = false;
    bool marquee = true;
    int offThread = -1;
};

TEST_F(SearchingDialogTest, CommandThreadStepsAndClosesIt)
{
    // The shown promise hands the window from the UI thread to the worker, and the seen promise
    // reports that the later snapshot has been taken.
    std::promise<FakeDialogWindow*> shown;
    std::promise<void> seen;
    SeenOnUIThread before, after;
    std::vector<bool> answers;
    factory.onSearchingShown = [&](FakeDialogWindow& w) {
        before = {w.title,
                  w.Item(kStatus).text,
                  w.Item(kCancel).text,
                  w.Item(kBar).position,
                  w.Item(kCancel).visible,
                  w.Item(kCancel).enabled,
                  w.Item(kBar).marquee,
                  0};
        shown.set_value(&w);
    };
    app.scheduleInitialize = [&] {
        // The worker blocks on the window future, so no step runs before the dialog is on screen.
        worker = std::thread([&, window = shown.get_future()]() mutable {
            FakeDialogWindow* w = window.get();
            // Both steps should answer true, meaning not cancelled; 42.9 carries new status text,
            // while 57.1 carries none and should show as 57.
            answers.push_back(StepUI(*side, 42.9, 1, L"Querying 10.0.0.7"));
            answers.push_back(StepUI(*side, 57.1, 0));
            // Seen from the loop once the steps' own updates have run.
            w->Later([&, w] {
                // offThreadCalls counts control changes made off the UI thread; it is expected to
                // stay 0.
                after = {w->title,
                         w->Item(kStatus).text,
                         w->Item(kCancel).text,
                         w->Item(kBar).position,
                         w->Item(kCancel).visible,
                         w->Item(kCancel).enabled,
                         w->Item(kBar).marquee,
                         w->offThreadCalls.load()};
                seen.set_value();
            });
            // Closing before the snapshot runs could end the modal loop first, and the queued
            // check would then never set seen.
            seen.get_future().wait();
            ui->CloseCurrentDialog();
        });
        return 0;
    };

    // ShowUI returns 1 when the program closes the dialog; the cancel test expects 2.
    EXPECT_EQ(1, ShowUI(*side, ShowUI_Searching));
    worker.join();

    EXPECT_EQ(L"QM Pellwright", before.title);
    EXPECT_EQ(L"Searching for printers...", before.status);
    EXPECT_EQ(L"&Cancel", before.button);
    EXPECT_TRUE(before.cancelVisible && before.cancelEnabled);
    EXPECT_FALSE(before.marquee);
    EXPECT_EQ((std::vector<bool>{true, true}), answers);
    EXPECT_EQ(57, after.position);                  // truncated, not rounded
    EXPECT_EQ(L"Querying 10.0.0.7", after.status);  // a step without text kept it
    EXPECT_EQ(0, after.offThread);                  // the controls changed on the UI thread only
}

TEST_F(SearchingDialogTest, CancelOnlyDisablesTheButtonUntilTheProgramCloses)
{
    // The Cancel button and the close box do the same.
    for (bool closeBox : {false, true}) {
        std::promise<void> cancelled;
        bool stillOpen = false;
        std::vector<bool> answers;
        factory.onSearchingShown = [&](FakeDialogWindow& w) {
            if (closeBox)
                EXPECT_TRUE(w.SysCommand(kScClose));
            else
                w.Press(kCancel);
            // Cancelling must leave the dialog open with Cancel still shown but disabled, so the
            // program can finish its steps.
            stillOpen = !w.Ended() && !w.Item(kCancel).enabled && w.Item(kCancel).visible;
            cancelled.set_value();
        };
        app.scheduleInitialize = [&] {
            worker = std::thread([&] {
                // Steps run only after the cancel, so both should answer false.
                cancelled.get_future().wait();
                answers.push_back(StepUI(*side, 14.3, 0));
                answers.push_back(StepUI(*side, 28.6, 0));
                ui->CloseCurrentDialog();
            });
            return 0;
        };
        EXPECT_EQ(2, ShowUI(*side, ShowUI_Searching)) << closeBox;
        worker.join();
        EXPECT_TRUE(stillOpen) << closeBox;
        EXPECT_EQ((std::vector<bool>{false, false}), answers) << closeBox;
    }
}

TEST_F(SearchingDialogTest, CloseBeforeTheWindowIsUpStillEndsIt)
{
    // A configuration error makes the program close the dialog at once.
    app.scheduleInitialize = [&] {
        // The close arrives during initialization, before any window exists; it must be kept so
        // ShowUI returns 1 instead of waiting forever.
        ui->CloseCurrentDialog();
        return 0;
    };
    EXPECT_EQ(1, ShowUI(*side, ShowUI_Searching));
}

class ProgressDialogTest : public ::testing::Test {
protected:
    CTessfoldProgressDlg& Make(bool searching)
    {
        auto owned = std::make_unique<FakeDialogWindow>(queue);
        window = owned.get();
        // The dialog owns the window, and the fixture's raw pointer stays valid only while dialog
        // lives.
        dialog = std::make_unique<CTessfoldProgressDlg>(std::move(owned), nullptr, searching, 1033);
        return *dialog;
    }

    ScopedUserLanguage language{"en_US"};
    FakeUIQueue queue;
    FakeDialogWindow* window = nullptr;
    std::unique_ptr<CTessfoldProgressDlg> dialog;
};

TEST_F(ProgressDialogTest, UpdatingModeCannotBeClosedByHand)
{
    CTessfoldProgressDlg& progress = Make(false);
    window->onShown = [&](FakeDialogWindow& w) {
        EXPECT_EQ(L"Updating printer firmware...", w.Item(kStatus).text);
        EXPECT_FALSE(w.Item(kCancel).visible);
        EXPECT_FALSE(w.systemMenu);
        EXPECT_TRUE(w.Item(kStatus).centered);
        // The bar reaches the right edge of the status text.
        EXPECT_EQ(16, w.Item(kBar).rect.left);
        EXPECT_EQ(297, w.Item(kBar).rect.right);
        EXPECT_EQ(72, w.Item(kBar).rect.bottom);
        EXPECT_TRUE(w.Item(kBar).marquee);
        EXPECT_EQ(75, w.Item(kBar).marqueeInterval);
        // In updating mode Esc, Enter and the close box must all be ignored, which the later check
        // confirms with Ended still false.
        w.Press(kIdCancel);  // Esc
        w.Press(kIdOk);      // Enter
        EXPECT_TRUE(w.SysCommand(kScClose));
        w.Later([&] {
            EXPECT_FALSE(w.Ended());
            EXPECT_TRUE(progress.StepProgress(30, nullptr));  // nothing to cancel
            progress.PostEnd(1);
        });
    };
    EXPECT_EQ(1, progress.DoModal());
    // The fake window reports no timeout, so the loop ended through PostEnd.
    EXPECT_FALSE(window->timedOut);
}

TEST_F(ProgressDialogTest, EndAskedBeforeTheWindowIsUpEndsItOnceUp)
{
    CTessfoldProgressDlg& progress = Make(false);
    // The end is requested before DoModal; the dialog must remember it and end as soon as the
    // window is up, returning the posted 1.
    progress.PostEnd(1);
    EXPECT_EQ(1, progress.DoModal());
    EXPECT_FALSE(window->timedOut);
}

TEST_F(ProgressDialogTest, StepsStayInTheBarsRange)
{
    CTessfoldProgressDlg& progress = Make(true);
    const struct {
        double percent;
        int position;
    } cases[] = {{-5, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {150, 100}, {1e300, 100}, {99.99, 99}};
    std::vector<int> positions;
    window->onShown = [&](FakeDialogWindow& w) {
        for (const auto& c : cases) {
            progress.StepProgress(c.percent, nullptr);
            // Each read is queued right after its step, so it sees that step's position.
            w.Later([&] { positions.push_back(w.Item(kBar).position); });
        }
        // The end is queued after all reads, so every position is recorded before DoModal returns.
        w.Later([&] { w.EndModal(1); });
    };
    EXPECT_EQ(1, progress.DoModal());
    ASSERT_EQ(std::size(cases), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(cases[i].position, positions[i]) << cases[i].percent;
    // A step after the window closed finds nothing and goes on.
    const std::wstring text = L"late";
    // After the window has closed, a step still answers true, and the bar keeps its last position
    // of 99.
    EXPECT_TRUE(progress.StepProgress(80, &text));
    EXPECT_EQ(99, window->Item(kBar).position);
}

}  // namespace
}  // namespace ZRTessfoldUI
