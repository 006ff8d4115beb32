/*
 * Drives the UI library's exported create and destroy functions and its CTessfoldUI side against
 * the fake dialog factory and fake app from FakeUIHost.h. Show, Step and Execute pack their
 * trailing arguments into a va_list, since the IUISide methods take one. The fixture installs the
 * factory before CreateUIInstance and clears it after DestroyUIInstance, because creation returns
 * null when no factory is set. The tests cover dispatch by type, the no-display case, which dialog
 * is current for closes and notifications, delivery of notifications from many threads onto the
 * thread running ShowUI, and where progress steps go.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "FakeUIHost.h"

extern "C" ZRBusinessLogic::IUISide* CreateUIInstance(ZRBusinessLogic::IEXESide* exeSide);
extern "C" void DestroyUIInstance(ZRBusinessLogic::IUISide* uiSide);

namespace ZRTessfoldUI {
namespace {

using namespace Testing;
using ZRMfcUi::Notification;

// The va_list lives in this frame, so it must be ended here after ShowUI has read it; a test
// writes the type's extra arguments inline after the type.
int Show(ZRBusinessLogic::IUISide& ui, int type, ...)
{
    va_list args;
    va_start(args, type);
    const int result = ui.ShowUI(nullptr, type, args);
    va_end(args);
    return result;
}

// When hasText is nonzero the tests pass one wide string after it; with zero nothing follows.
bool Step(ZRBusinessLogic::IUISide& ui, double percent, int hasText, ...)
{
    va_list args;
    va_start(args, hasText);
    const bool result = ui.StepProgress(percent, hasText, args);
    va_end(args);
    return result;
}

int Execute(ZRBusinessLogic::IUISide& ui, int command, ...)
{
    va_list args;
    va_start(args, command);
    const int result = ui.ExecuteCommand(command, args);
    va_end(args);
    return result;
}

class TessfoldUITest : public ::testing::Test {
protected:
    // Order matters: the factory must be set before creation, and the dynamic_cast checks that the
    // side really is a CTessfoldUI so tests can call its notification methods directly.
    void SetUp() override
    {
        SetDialogFactory(&factory);
        side = CreateUIInstance(&app);
        ASSERT_NE(nullptr, side);
        tessfold = dynamic_cast<CTessfoldUI*>(side);
        ASSERT_NE(nullptr, tessfold);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the side is destroyed while its factory is still
        // installed.
        DestroyUIInstance(side);
        SetDialogFactory(nullptr);
    }

    FakeDialogFactory factory;
    FakeApp app;
    ZRBusinessLogic::IUISide* side = nullptr;
    CTessfoldUI* tessfold = nullptr;
};

TEST_F(TessfoldUITest, ShowUIDispatchesByType)
{
    // Types 5 and -1 and command 3 all give 87 and never show the main window.
    EXPECT_EQ(87, Show(*side, 5));
    EXPECT_EQ(87, Show(*side, -1));
    EXPECT_EQ(87, Execute(*side, 3, 1));
    EXPECT_EQ(0, factory.mainShown);

    EXPECT_EQ(1, Show(*side, ShowUI_Error, kInvalidConfigurationFile));
    EXPECT_EQ((std::vector<HRESULT>{kInvalidConfigurationFile}), factory.errors);

    // The main window's own result (2, cancel) is not passed on.
    factory.onMainShown = [](FakeDialog& dialog) { dialog.End(2); };
    // ShowUI reports 1 although the dialog ended with 2.
    EXPECT_EQ(1, Show(*side, ShowUI_MainWindow));
    EXPECT_FALSE(factory.lastPseudo);
    // The pseudo variant reads two further arguments (here 1031 and 0) and reaches the factory
    // with its pseudo flag set.
    EXPECT_EQ(1, Show(*side, ShowUI_MainWindowPseudo, 1031, 0));
    EXPECT_TRUE(factory.lastPseudo);
    EXPECT_EQ(2, factory.mainShown);

    factory.failMain = true;
    // A main window the factory fails to make still yields 1.
    EXPECT_EQ(1, Show(*side, ShowUI_MainWindow));

    EXPECT_TRUE(side->GetName().empty());
    EXPECT_NE(nullptr, side->GetParentWindow());
}

TEST_F(TessfoldUITest, SearchingRunsOnlyWhenInitialisationIsQueued)
{
    int shown = 0;
    factory.onSearchingShown = [&](FakeDialog& dialog) {
        ++shown;
        dialog.End(2);
    };
    app.scheduleInitialize = [] { return 14; };
    // A nonzero result from scheduling initialisation (14 here) skips the searching dialog and
    // gives 1; with 0 the dialog runs and its own end code, 2, is passed on, unlike the main
    // window's.
    EXPECT_EQ(1, Show(*side, ShowUI_Searching));
    EXPECT_EQ(0, shown);

    app.scheduleInitialize = [] { return 0; };
    EXPECT_EQ(2, Show(*side, ShowUI_Searching));
    EXPECT_EQ(1, shown);
    EXPECT_EQ(1031, factory.searchingLang);
}

TEST_F(TessfoldUITest, WithoutADisplayNoWindowIsMadeAndNothingScheduled)
{
    factory.display = false;
    int scheduled = 0;
    app.scheduleInitialize = [&] { return ++scheduled, 0; };
    // The trailing 0, 0 feed the types that read arguments; every type returns ShowUI_NoDisplay
    // before anything is scheduled or created.
    for (int type : {ShowUI_Searching, ShowUI_MainWindow, ShowUI_MainWindowPseudo, ShowUI_Error}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ZRBusinessLogic::ShowUI_NoDisplay, Show(*side, type, 0, 0));
    }
    EXPECT_EQ(0, scheduled);
    EXPECT_EQ(0, factory.mainShown);
    EXPECT_TRUE(factory.errors.empty());
    // The check for unknown types still gives 87 without a display.
    EXPECT_EQ(87, Show(*side, 5));
}

TEST_F(TessfoldUITest, CloseBeforeTheSearchingWindowExistsStillClosesIt)
{
    // The program's command thread fails at once and asks to close the
    // dialog while ShowUI has not yet shown it.
    app.scheduleInitialize = [&] {
        // The close is made and its thread joined before ShowUI shows the dialog; the test still
        // expects the dialog to appear and ShowUI to return 1 instead of waiting for ever.
        std::thread([&] { tessfold->CloseCurrentDialog(); }).join();
        return 0;
    };
    FakeDialog* shown = nullptr;
    factory.onSearchingShown = [&](FakeDialog& dialog) { shown = &dialog; };
    EXPECT_EQ(1, Show(*side, ShowUI_Searching));
    ASSERT_NE(nullptr, shown);
}

TEST_F(TessfoldUITest, NotificationsFromManyThreadsReachTheCurrentDialogOnTheUIThread)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::thread driver;
    factory.onMainShown = [&](FakeDialog&) {
        // The driver starts only once the main window is shown, so every notification is sent
        // while that dialog is current; it is joined after ShowUI returns.
        driver = std::thread([&] {
            std::vector<std::thread> senders;
            for (int t = 0; t < kThreads; ++t) {
                senders.emplace_back([&, t] {
                    for (int i = 0; i < kEach; ++i) {
                        // Odd senders send DeviceListChanged, even ones UpdateFinished: with 4
                        // threads of 50 each, 100 of each kind.
                        if (t % 2)
                            tessfold->NotifyDeviceListChanged();
                        else
                            tessfold->NotifyUpdateFinished();
                    }
                });
            }
            for (auto& sender : senders) sender.join();
            // Sent after every sender has joined, so these two are the last notifications handled.
            tessfold->NotifyCloseOverallProgress();
            tessfold->CloseCurrentDialog();
        });
    };
    std::vector<Notification> handled;
    std::vector<std::thread::id> handledOn;
    factory.onEnded = [&](FakeDialog& dialog) {
        handled = dialog.handled;
        handledOn = dialog.handledOn;
    };
    EXPECT_EQ(1, Show(*side, ShowUI_MainWindow));
    driver.join();

    // 4 × 50 = 200 notifications plus the final two make 202: none lost or merged.
    ASSERT_EQ(static_cast<std::size_t>(kThreads * kEach + 2), handled.size());
    EXPECT_EQ(kThreads * kEach / 2, std::count(handled.begin(), handled.end(), Notification::DeviceListChanged));
    EXPECT_EQ(Notification::CloseOverallProgress, handled[handled.size() - 2]);
    EXPECT_EQ(Notification::Close, handled.back());
    // Each one was handled on the thread that called ShowUI, the test's own.
    for (const auto& id : handledOn) EXPECT_EQ(std::this_thread::get_id(), id);

    // No dialog is current any more: notifications are dropped.
    handled.clear();
    tessfold->NotifyDeviceListChanged();
    tessfold->CloseCurrentDialog();
    EXPECT_TRUE(handled.empty());
}

TEST_F(TessfoldUITest, ErrorDialogDoesNotBecomeCurrent)
{
    // A close sent from inside the error dialog goes to the dialog that was
    // current before it: the main window.
    factory.onMainShown = [&](FakeDialog&) {
        // The error dialog is shown from inside the main window and is not made current, so the
        // close that follows reaches the main window.
        Show(*side, ShowUI_Error, E_FAIL);
        tessfold->CloseCurrentDialog();
    };
    std::vector<Notification> handled;
    factory.onEnded = [&](FakeDialog& dialog) { handled = dialog.handled; };
    EXPECT_EQ(1, Show(*side, ShowUI_MainWindow));
    EXPECT_EQ((std::vector<Notification>{Notification::Close}), handled);
    EXPECT_EQ((std::vector<HRESULT>{E_FAIL}), factory.errors);
}

TEST_F(TessfoldUITest, StepProgressGoesToStartupThenToTheVisibleCurrentDialog)
{
    // Before startup begins, a step with no dialog to receive it still returns true.
    EXPECT_TRUE(Step(*side, 10.0, 0));

    // BeginStartup shows the startup dialog with 1; steps reach it until EndStartup.
    EXPECT_EQ(0, side->BeginStartup());
    ASSERT_NE(nullptr, factory.startup);
    EXPECT_EQ(1, factory.startup->shownWith);
    EXPECT_TRUE(Step(*side, 20.0, 1, L"first"));
    EXPECT_EQ(1, factory.startup->steps);
    EXPECT_EQ(0, side->EndStartup());

    std::vector<std::wstring> steps;
    factory.onSearchingShown = [&](FakeDialog&) {
        // The steps come from another thread while the searching dialog is current; the final
        // close is what lets ShowUI return.
        std::thread([&] {
            Step(*side, 30.0, 1, L"Searching for printers...");
            Step(*side, 40.0, 0);
            tessfold->CloseCurrentDialog();
        }).detach();
    };
    factory.onEnded = [&](FakeDialog& dialog) { steps = dialog.steps; };
    EXPECT_EQ(1, Show(*side, ShowUI_Searching));
    EXPECT_EQ((std::vector<std::wstring>{L"Searching for printers...", L"<none>"}), steps);
}

TEST(ZRDialogTest, SenderWaitingOnAClosingWindowReturns)
{
    FakeDialog dialog;
    // The fake ends the dialog when it is first woken, so the sender's notification meets a window
    // that is closing.
    dialog.endOnFirstWake = true;
    std::thread sender;
    dialog.onShown = [&](FakeDialog& shown) {
        sender = std::thread([&] { shown.Send(Notification::DeviceListChanged); });
    };
    dialog.DoModal();
    sender.join();
    // The join returning shows the sender was released, and the notification was never handled.
    EXPECT_TRUE(dialog.handled.empty());
    EXPECT_FALSE(dialog.HasWindow());
    // Without a window every send returns at once.
    dialog.Send(Notification::UpdateFinished);
    EXPECT_TRUE(dialog.handled.empty());
}

TEST(BoundaryExportsTest, RefuseForeignSidesAndObjects)
{
    FakeDialogFactory factory;
    SetDialogFactory(&factory);
    struct OtherSide : ZRBusinessLogic::IEXESide {
        const std::wstring& GetUIName() const override { return name; }
        const std::wstring& GetAppArgument() const override { return name; }
        std::wstring name;
    } other;
    // A side of another type is refused, as is null.
    EXPECT_EQ(nullptr, CreateUIInstance(&other));
    EXPECT_EQ(nullptr, CreateUIInstance(nullptr));

    DestroyUIInstance(nullptr);  // nothing happens
    SetDialogFactory(nullptr);
    FakeApp app;
    // With no factory set, even the fake app gets no instance.
    EXPECT_EQ(nullptr, CreateUIInstance(&app));  // no host loaded
}

}  // namespace
}  // namespace ZRTessfoldUI
