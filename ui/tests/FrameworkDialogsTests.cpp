// The framework's own dialogs and helpers on the fake window: result-code
// messages, right-to-left message boxes, the registered messages, the
// message dialog and the generic progress dialog on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DialogFakeWindow.h"
#include "ui/framework/ProgressDlg.h"
#include "ui/framework/ZRGenericError.h"
#include "ui/framework/ZRTrayDialog.h"
#include "ui/tessfold/InitializationError.h"

namespace ZRTessfoldUI {
namespace {

using namespace Testing;
using ZRMfcUi::CZRDialog;

// The fake window with what the framework's dialogs ask beyond it.
class FakeFrameworkWindow : public FakeDialogWindow, public ZRMfcUi::IDialogWindowExtras {
public:
    using FakeDialogWindow::FakeDialogWindow;
    // Controls without an entry report an ideal width of 10.
    std::map<int, int> idealWidths;
    std::map<int, ZRMfcUi::SystemIcon> icons;
    // What LoadAnimationFrames reports; the expectations inside it pin the bitmap, frame size and
    // mask the progress dialog asks for.
    int frames = 6;
    std::vector<int> shownFrames;

    bool SetItemSystemIcon(int id, ZRMfcUi::SystemIcon icon) override
    {
        icons[id] = icon;
        return true;
    }
    int GetItemIdealWidth(int id) const override
    {
        auto it = idealWidths.find(id);
        return it == idealWidths.end() ? 10 : it->second;
    }
    int GetEdgeWidth() const override { return 2; }
    int LoadAnimationFrames(int, unsigned bitmapId, int frameSize, unsigned mask) override
    {
        EXPECT_EQ(501u, bitmapId);
        EXPECT_EQ(22, frameSize);
        EXPECT_EQ(0xFFFFFFu, mask);
        return frames;
    }
    void ShowAnimationFrame(int, int index) override { shownFrames.push_back(index); }
    void CenterWindow() override {}
    std::vector<std::pair<int, int>> menus;  // default item, x
    // What ShowTrayBalloon answers.
    bool balloons = true;
    std::vector<std::wstring> balloonTitles;
    void PopupTrayMenu(int defaultItem, int x, int) override { menus.emplace_back(defaultItem, x); }
    bool ShowTrayBalloon(const std::wstring& title, const std::wstring&, unsigned, unsigned) override
    {
        balloonTitles.push_back(title);
        return balloons;
    }
};

// A dialog that only carries the base's language and messages.
class PlainDialog : public CZRDialog {
public:
    // With no window given, BindWindow receives null; such dialogs are used here only for strings,
    // error texts and the registered messages.
    PlainDialog(LANGID langId, std::unique_ptr<ZRMfcUi::IDialogWindow> window = nullptr)
        : CZRDialog(langId, false), m_window(std::move(window))
    {
        BindWindow(m_window.get());
    }
    // Stubs: this dialog is never run modally in these tests.
    int DoModal() override { return 0; }
    bool IsWindowVisible() const override { return false; }

protected:
    void OnNotification(ZRMfcUi::Notification) override {}
    void WakeUIThread() override {}

private:
    std::unique_ptr<ZRMfcUi::IDialogWindow> m_window;
};

// Every test runs under the en_US user language with a fake UI queue for the fake windows.
class FrameworkDialogsTest : public ::testing::Test {
protected:
    ScopedUserLanguage english{"en_US"};
    FakeUIQueue queue;
};

TEST_F(FrameworkDialogsTest, ErrorMessagesComeFromTheMapTheSystemOrString507)
{
    PlainDialog dialog(1033);
    std::wstring text;
    // A code the dialog already maps gives its string in the dialog's language.
    EXPECT_TRUE(dialog.GetErrorMessage(MakeHResult(0x83E8FFFCu), text));
    EXPECT_EQ(L"Device is busy.", text);
    // Code 0 gets the system's text for success.
    EXPECT_TRUE(dialog.GetErrorMessage(0, text));
    EXPECT_EQ(L"The operation completed successfully.", text);
    // The system has no text for it: the code itself.
    EXPECT_TRUE(dialog.GetErrorMessage(MakeHResult(0x80004005u), text));
    // Worked: 0x80004005 is 2147500037 in decimal, so the text shows the code in both forms.
    EXPECT_EQ(L"2147500037 (0x80004005) error", text);
    // A mapped string is a format only when arguments are given.
    dialog.ResultCodeMap()[MakeHResult(0x83E8FF00u)] = 512;
    EXPECT_TRUE(dialog.GetErrorMessage(MakeHResult(0x83E8FF00u), text, L"printer"));
    EXPECT_EQ(L"The printer is busy.", text);
    // Without arguments the %s is left as it stands.
    EXPECT_TRUE(dialog.GetErrorMessage(MakeHResult(0x83E8FF00u), text));
    EXPECT_EQ(L"The %s is busy.", text);
    // An empty mapped text falls back to string 507 with the code.
    dialog.ResultCodeMap()[MakeHResult(0x83E8FF01u)] = 99999;
    EXPECT_TRUE(dialog.GetErrorMessage(MakeHResult(0x83E8FF01u), text));
    // The expected text is what LoadDialogString returns for an ID that has no string, and
    // GetErrorMessage still answers true.
    EXPECT_EQ(L"Unknown String ID: 99999", text);

    PlainDialog german(1031);
    EXPECT_TRUE(german.GetErrorMessage(MakeHResult(0x83E8FFFCu), text));
    // Only checks that German gives some other, non-empty text, without pinning the translation.
    EXPECT_NE(L"Device is busy.", text);
    EXPECT_FALSE(text.empty());
}

TEST_F(FrameworkDialogsTest, MessageBoxesReadRightToLeftForArabicAndHebrewOnly)
{
    // Each pair is a language ID and the style the fake must receive for a call passing 0x40. The
    // Arabic and Hebrew IDs add bits, while the others pass 0x40 unchanged.
    for (const auto& [langId, style] : std::vector<std::pair<LANGID, unsigned>>{
             {1025, 0x180040u}, {1037, 0x180040u}, {1031, 0x40u}, {1033, 0x40u}}) {
        auto window = std::make_unique<FakeDialogWindow>(queue);
        FakeDialogWindow* fake = window.get();
        PlainDialog dialog(langId, std::move(window));
        // The fake window answers OK when no script is set.
        EXPECT_EQ(ZRMfcUi::kIdOk, dialog.ShowMessageBox(L"text", L"caption", 0x40));
        ASSERT_EQ(1u, fake->messageBoxes.size());
        EXPECT_EQ(style, fake->messageBoxes[0].style) << langId;
    }
}

TEST_F(FrameworkDialogsTest, RegisteredMessagesPingAndShutdown)
{
    // Registered names compare without regard to case, different names get different IDs, and the
    // IDs are at least 0xC000.
    EXPECT_EQ(ZRMfcUi::RegisterWindowMessageName(L"commdlg_help"),
              ZRMfcUi::RegisterWindowMessageName(L"COMMDLG_HELP"));
    EXPECT_NE(ZRMfcUi::RegisterWindowMessageName(L"commdlg_help"),
              ZRMfcUi::RegisterWindowMessageName(L"commdlg_ColorOK"));
    EXPECT_GE(ZRMfcUi::RegisterWindowMessageName(L"commdlg_help"), 0xC000u);
    // GetWmShutdownMessage turns the spaces of its argument into underscores behind a fixed prefix
    // before registering the name.
    EXPECT_EQ(ZRUtils::CShutdownHelper::GetWmShutdownMessage(L"A B C"),
              ZRMfcUi::RegisterWindowMessageName(L"WM_QM_SHUTDOWN_MESSAGE_A_B_C"));

    PlainDialog dialog(1031);
    EXPECT_NE(0u, CZRDialog::PingMessage());
    EXPECT_EQ(ZRMfcUi::RegisterWindowMessageName(L"WM_ZRDIALOG_PING"), CZRDialog::PingMessage());
    EXPECT_NE(0u, CZRDialog::ShutdownMessage());
    // The answer echoes the message and packs the dialog's language into the low 16 bits of lParam
    // and an atom into the high 16; a second ping gives the same lParam.
    const CZRDialog::PingAnswer first = dialog.OnPing(0xC321);
    EXPECT_EQ(0xC321u, first.message);
    EXPECT_EQ(1031u, first.lParam & 0xFFFF);
    EXPECT_NE(0u, first.lParam >> 16) << "an atom is kept";
    EXPECT_EQ(first.lParam, dialog.OnPing(0xC321).lParam);
    // No dialog here accepts a shutdown request: it answers 0 and stays.
    EXPECT_EQ(0, dialog.OnShutdownMessage());
}

TEST_F(FrameworkDialogsTest, InitializationErrorShowsOneOkButtonAndAnswersOne)
{
    auto window = std::make_unique<FakeFrameworkWindow>(queue);
    FakeFrameworkWindow* fake = window.get();
    // Of the three buttons only 15013 is shown, labelled OK. The queued press on hidden 15011 must
    // not end the dialog, so the result 1 comes from 15013.
    fake->onShown = [](FakeDialogWindow& w) {
        EXPECT_EQ(L"QM Pellwright", w.title);
        EXPECT_EQ(L"Invalid configuration file", w.Item(15014).text);
        EXPECT_FALSE(w.Item(15011).visible);
        EXPECT_FALSE(w.Item(15012).visible);
        EXPECT_TRUE(w.Item(15013).visible);
        EXPECT_EQ(L"OK", w.Item(15013).text);
        w.Later([&w] { w.Press(15011); });  // hidden: nothing happens
        w.Later([&w] { w.Press(15013); });
    };
    ZRMfcUi::CZRGenericError dialog(std::move(window));
    EXPECT_EQ(1, ShowInitializationError(dialog, kInvalidConfigurationFile));
    EXPECT_EQ(ZRMfcUi::SystemIcon::Error, fake->icons.at(15015));
}

TEST_F(FrameworkDialogsTest, MessageDialogButtonsGrowLeftIconlessTextAndCallbacks)
{
    auto window = std::make_unique<FakeFrameworkWindow>(queue);
    FakeFrameworkWindow* fake = window.get();
    fake->idealWidths[15013] = 100;  // 104 with the edges: 43 more than 61
    // Static so the captureless lambdas, the script and the button callback, can reach it.
    static std::atomic<int> called{0};
    fake->onShown = [](FakeDialogWindow& w) {
        EXPECT_FALSE(w.Item(15012).visible);
        // Worked: 15013 is 100 plus two edges of 2, so 104 wide, 43 more than the template's 61.
        // It grows leftward keeping its right edge at 294, left 190. 15011, ideal 10, keeps width
        // 61 and moves left by the same 43, from 91 to 48.
        EXPECT_EQ(162, w.Item(15012).rect.left) << "a button without label stays";
        EXPECT_EQ(233 + 61 - 104, w.Item(15013).rect.left);
        EXPECT_EQ(233 + 61, w.Item(15013).rect.right);
        EXPECT_EQ(91 - 43, w.Item(15011).rect.left);
        EXPECT_EQ(91 + 61 - 43, w.Item(15011).rect.right);
        EXPECT_FALSE(w.Item(15015).visible);
        EXPECT_EQ(7, w.Item(15014).rect.left) << "the text starts where the icon was";
        EXPECT_EQ(L"A longer label text", w.Item(15014).text);
        w.Later([&w] { w.Press(15011); });
        w.Later([&w] {
            EXPECT_EQ(7, called.load());
            EXPECT_FALSE(w.Ended()) << "a callback leaves the dialog open";
            w.Press(ZRMfcUi::kIdCancel);
        });
    };
    ZRMfcUi::CZRGenericError dialog(std::move(window));
    // Kind 0 hides the icon control and sets no system icon.
    dialog.SetIconKind(0);
    dialog.SetMessageText(L"A longer label text");
    // Slot 0 shows as control 15011 and slot 2 as 15013, as the presses show. Slot 0 calls the
    // callback with 7 and leaves the dialog open, while slot 1 has no label and keeps its place.
    dialog.SetButton(
        0, 513, 1, [](std::intptr_t argument) { return called = static_cast<int>(argument), 0; }, 7);
    dialog.SetButton(2, 519, 5);
    EXPECT_EQ(ZRMfcUi::kIdCancel, dialog.DoModal());
    EXPECT_TRUE(fake->icons.empty());
}

TEST_F(FrameworkDialogsTest, ProgressDialogRunsOnItsOwnThreadStepsCancelsAndCloses)
{
    auto window = std::make_unique<FakeFrameworkWindow>(queue);
    FakeFrameworkWindow* fake = window.get();
    std::atomic<bool> pressed{false};
    ZRMfcUi::CProgressDlg dialog(std::move(window), nullptr);
    EXPECT_TRUE(dialog.Step(10, nullptr)) << "before Show: nothing to draw, not stopped";
    dialog.Close();  // without Show: returns at once

    dialog.Show(1);
    // Show starts the dialog's own thread and returns before the window is up, so the test polls
    // up to 500 times 10 ms.
    for (int i = 0; i < 500 && !dialog.IsWindowVisible(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(dialog.IsWindowVisible());
    const std::wstring text = L"Reading printers";
    // 37.6 is truncated, not rounded: the bar and the percent text show 37.
    EXPECT_TRUE(dialog.Step(37.6, &text));
    // The step was drawn on the dialog's thread before Step returned.
    EXPECT_EQ(37, fake->Item(15001).position);
    EXPECT_EQ(L"37%", fake->Item(15010).text);
    EXPECT_EQ(text, fake->Item(15007).text);
    EXPECT_EQ(L"Cancel", fake->Item(15009).text);
    EXPECT_TRUE(dialog.Step(50, nullptr));
    EXPECT_EQ(text, fake->Item(15007).text) << "no text: the status line stays";
    // The two steps after Show drew frames 1 and 2; the step before Show drew none.
    EXPECT_EQ((std::vector<int>{1, 2}), fake->shownFrames);

    // Post runs the press on the dialog's own thread; the test then polls pressed for up to five
    // seconds before stepping again.
    fake->Post([&] {
        fake->Press(15009);
        pressed = true;
    });
    for (int i = 0; i < 500 && !pressed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(dialog.Step(60, nullptr)) << "cancelled";
    EXPECT_EQ(L"Cancelling...", fake->Item(15009).text);
    EXPECT_FALSE(fake->Item(15009).enabled);
    // Widened to the left to 6 pixels a character ("Cancelling..." has 13).
    EXPECT_EQ(214 + 50 - 6 * 13, fake->Item(15009).rect.left);

    // Worked from the check above: 6 times 13 is 78, so the button's left moved from 214 to 186
    // while its right stays at 264. After Close the dialog reports itself closed with no window
    // and no cancel request, and the bar was set to 100.
    dialog.Close();
    EXPECT_TRUE(dialog.Closed());
    EXPECT_FALSE(dialog.CancelRequested()) << "closing clears the request";
    EXPECT_FALSE(dialog.HasWindow());
    EXPECT_EQ(100, fake->Item(15001).position);
}

TEST_F(FrameworkDialogsTest, ProgressDialogButtonModes)
{
    // Mode 1 labels the button Cancel and mode 2 Stop, while mode 3 hides it with its label left
    // as &Cancel. Every mode starts with the status text Processing ...
    for (const auto& [mode, label, visible] : std::vector<std::tuple<int, std::wstring, bool>>{
             {1, L"Cancel", true}, {2, L"Stop", true}, {3, L"&Cancel", false}}) {
        auto window = std::make_unique<FakeFrameworkWindow>(queue);
        FakeFrameworkWindow* fake = window.get();
        ZRMfcUi::CProgressDlg dialog(std::move(window), nullptr);
        dialog.Show(mode);
        // Close right after Show: the checks only need what Show set up.
        dialog.Close();
        EXPECT_EQ(label, fake->Item(15009).text) << mode;
        EXPECT_EQ(visible, fake->Item(15009).visible) << mode;
        EXPECT_EQ(L"Processing ...", fake->Item(15007).text);
    }
}

TEST_F(FrameworkDialogsTest, TrayDialogHidesBehindItsIconAndComesBack)
{
    auto window = std::make_unique<FakeFrameworkWindow>(queue);
    FakeFrameworkWindow* fake = window.get();
    ZRMfcUi::CZRTrayDialog dialog(std::move(window), nullptr);
    // Icon 101 and menu 3303; the menu ID reaches the fake as trayMenu when the icon is added.
    dialog.SetTrayIcon(101, 3303);
    dialog.SetDefaultMenuItem(0);
    fake->onShown = [&](FakeDialogWindow& w) {
        // Minimising is handled by hiding the window behind the tray icon.
        EXPECT_TRUE(w.SysCommand(ZRMfcUi::kScMinimize));
        EXPECT_TRUE(fake->trayIcon);
        EXPECT_EQ(3303, fake->trayMenu);
        EXPECT_FALSE(w.shown);
        EXPECT_FALSE(dialog.AddTrayIcon()) << "already shown";
        // A right-click on another icon is not ours; on ours it shows the menu.
        EXPECT_EQ(0, dialog.OnTrayNotify(2, ZRMfcUi::Tray_RButtonDown, 5, 6));
        EXPECT_TRUE(fake->menus.empty());
        // Icon 1 is this dialog's: the menu opens at the click's x with the default item set
        // above.
        dialog.OnTrayNotify(1, ZRMfcUi::Tray_RButtonDown, 5, 6);
        ASSERT_EQ(1u, fake->menus.size());
        EXPECT_EQ(std::make_pair(0, 5), fake->menus[0]);
        // A balloon while the icon is shown: title cut to 63 characters.
        EXPECT_TRUE(dialog.ShowBalloon(std::wstring(80, L't'), L"text", 3, 1));
        EXPECT_EQ(63u, fake->balloonTitles.at(0).size());
        // The 3 passed to ShowBalloon is kept in the record as a 3000 ms timeout.
        EXPECT_EQ(3000u, dialog.IconRecord().timeoutMs);
        EXPECT_EQ(0u, dialog.IconRecord().balloonFlags) << "reset once shown";
        EXPECT_TRUE(dialog.IconRecord().balloonText.empty());
        // A double-click brings the window back and removes the icon.
        w.Handler().OnTrayDoubleClick();
        EXPECT_TRUE(w.shown);
        EXPECT_FALSE(fake->trayIcon);
        EXPECT_FALSE(dialog.ShowBalloon(L"t", L"x", 1, 1)) << "no icon, no balloon";
        // A second double-click on a window already shown changes nothing.
        w.Handler().OnTrayDoubleClick();
        EXPECT_TRUE(w.shown);
        // Hidden again, then the window ends: the icon goes with it.
        w.SysCommand(ZRMfcUi::kScMinimize);
        EXPECT_TRUE(fake->trayIcon);
        w.Press(ZRMfcUi::kIdCancel);
    };
    EXPECT_EQ(ZRMfcUi::kIdCancel, dialog.DoModal());
    EXPECT_FALSE(fake->trayIcon);
    EXPECT_FALSE(dialog.IsTrayIconShown());
}

TEST_F(FrameworkDialogsTest, TrayDialogStaysVisibleWhenTheIconCannotBeAdded)
{
    auto window = std::make_unique<FakeFrameworkWindow>(queue);
    // Set before the dialog takes the window, while the unique_ptr still holds it.
    window->refuseTrayIcon = true;
    window->onShown = [](FakeDialogWindow& w) {
        // With the icon refused, minimising leaves the window shown; hiding it would leave neither
        // window nor icon.
        w.SysCommand(ZRMfcUi::kScMinimize);
        EXPECT_TRUE(w.shown);
        w.Press(ZRMfcUi::kIdCancel);
    };
    ZRMfcUi::CZRTrayDialog dialog(std::move(window), nullptr);
    dialog.SetTrayIcon(101, 3303);
    dialog.DoModal();
    EXPECT_FALSE(dialog.IsTrayIconShown());
}

}  // namespace
}  // namespace ZRTessfoldUI
