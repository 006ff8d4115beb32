/*
 * Tests the close rules with a fake application and a FakeActions recorder. They check which
 * statuses and last-update counts raise the quit question, how Cancel asks and then closes or
 * hides in the tray, and how tray Exit and session end ask before forcing a shutdown. FakeActions
 * answers AskYesNo from a scripted list and records each text, caption and style, so the tests
 * check both the decisions and the dialog contents.
 */
#include <gtest/gtest.h>

#include "FakeUIHost.h"
#include "ui/tessfold/CloseRules.h"

namespace ZRTessfoldUI {
namespace {

using namespace ZRTessfold;

struct FakeActions : ICloseActions {
    std::vector<bool> answers;  // consumed in order
    std::vector<std::wstring> asked;
    std::vector<std::wstring> captions;
    std::vector<unsigned> styles;
    std::vector<std::string> log;
    int closed = 0, hidden = 0, shown = 0;

    bool AskYesNo(const std::wstring& text, const std::wstring& caption, unsigned style) override
    {
        asked.push_back(text);
        captions.push_back(caption);
        styles.push_back(style);
        // at() throws when the code asks more questions than the test scripted answers for, so an
        // extra question fails the test.
        const bool answer = answers.at(asked.size() - 1);
        return answer;
    }
    void ShowAndLeaveTray() override { ++shown; }
    void HideInTray() override { ++hidden; }
    void CloseWindow() override { ++closed; }
    void LogError(const char* line) override { log.emplace_back(line); }
};

const std::wstring kQuit =
    L"The update is incomplete. To ensure that your printers are up to date, be sure to run the QM Pellwright "
    L"later.\n\nAre you sure you want to quit?";
const std::wstring kAbort = L"Update is still in progress and will be aborted.  Do you really want to exit?";

// Builds rows holding one device with the given status, going through Populate.
CDeviceRows RowsWith(std::int32_t status)
{
    DeviceEntry entry;
    entry.serialNumber = L"S1";
    entry.firmwareVersion = L"1.0";
    entry.status = status;
    CDeviceRows rows;
    rows.Populate({entry});
    return rows;
}

TEST(CloseRulesTest, QuitQuestionOnlyWhilePrintersAreLeft)
{
    struct Case {
        std::int32_t status;
        std::optional<UpdateCounts> summary;
        bool asks;
    };
    const Case cases[] = {
        {DeviceStatus_Ready, std::nullopt, true},
        {DeviceStatus_Busy, std::nullopt, true},
        {DeviceStatus_UpdateFailed, UpdateCounts{1, 1, 1}, true},
        {DeviceStatus_Ready, UpdateCounts{0, 1, 2}, false},  // an update without failures ran
        {DeviceStatus_Ready, UpdateCounts{0, 0, 1}, true},
        {DeviceStatus_UpToDate, std::nullopt, false},
        {DeviceStatus_Disconnected, std::nullopt, false},
    };
    // Streams the status so a failing case can be identified.
    for (const Case& c : cases) EXPECT_EQ(c.asks, NeedsQuitQuestion(RowsWith(c.status), c.summary)) << c.status;
}

TEST(CloseRulesTest, CancelAsksTheQuitQuestionAndClosesOnYes)
{
    Testing::FakeApp app;
    FakeActions actions;
    CCloseRules rules(app, actions, 1033);
    const CDeviceRows rows = RowsWith(DeviceStatus_Ready);
    // The first Cancel answers No and stays open; the second answers Yes and closes.
    actions.answers = {false, true};
    rules.OnButtonCancel(rows, std::nullopt);
    EXPECT_EQ(0, actions.closed);
    rules.OnButtonCancel(rows, std::nullopt);
    EXPECT_EQ(1, actions.closed);
    EXPECT_EQ(kQuit, actions.asked[0]);
    // The caption is the IDS_CAPTION_PREFIX string followed by the model name from GetModelName.
    EXPECT_EQ(L"QM Pellwright - QM 4200", actions.captions[0]);
    EXPECT_EQ(0x34u, actions.styles[0]);
    // Right to left for Arabic and Hebrew.
    for (LANGID rtl : {LANGID(1025), LANGID(1037)}) {
        FakeActions rtlActions;
        rtlActions.answers = {false};
        CCloseRules(app, rtlActions, rtl).OnCancel(rows, std::nullopt);
        // The right-to-left bits are added to the same base style.
        EXPECT_EQ((std::vector<unsigned>{0x180034u}), rtlActions.styles);
    }

    // A printer being updated: hidden in the tray, nothing asked.
    app.shutdown = [](bool) { return false; };
    // With the unforced shutdown refused, Cancel hides the window and asks nothing, so asked stays
    // at two.
    rules.OnButtonCancel(rows, std::nullopt);
    EXPECT_EQ(1, actions.hidden);
    EXPECT_EQ(2u, actions.asked.size());
    // Each of the three Cancel calls tried only an unforced shutdown; OnCancel itself never calls
    // Shutdown.
    EXPECT_EQ((std::vector<bool>{false, false, false}), app.shutdownCalls);
}

TEST(CloseRulesTest, TrayExitAndSessionEndAskBeforeAborting)
{
    Testing::FakeApp app;
    FakeActions actions;
    CCloseRules rules(app, actions, 1033);
    // Up-to-date rows raise no quit question, so a successful forced shutdown closes the window at
    // once.
    const CDeviceRows rows = RowsWith(DeviceStatus_UpToDate);
    // The unforced shutdown fails and the forced one succeeds, so every handler reaches the abort
    // question.
    app.shutdown = [](bool force) { return force; };

    // Answers in order: tray Exit Yes, tray Exit No, session end Yes, session end No.
    actions.answers = {true, false, true, false};
    rules.OnTrayMenuExit(rows, std::nullopt, L"Title");  // Yes: forced shutdown, closes
    EXPECT_EQ(1, actions.closed);
    rules.OnTrayMenuExit(rows, std::nullopt, L"Title");  // No: back from the tray
    EXPECT_EQ(1, actions.shown);
    // Yes lets the session end; No keeps it going and shows the window from the tray.
    EXPECT_TRUE(rules.OnQueryEndSession(L"Title"));
    EXPECT_FALSE(rules.OnQueryEndSession(L"Title"));
    EXPECT_EQ(2, actions.shown);
    EXPECT_EQ(kAbort, actions.asked[0]);
    EXPECT_EQ(L"Title", actions.captions[0]);
    EXPECT_EQ(4u, actions.styles[0]);
    // The forced shutdown succeeded every time, so nothing was logged.
    EXPECT_TRUE(actions.log.empty());

    // The forced shutdown refused: the session still ends, the fault is logged.
    app.shutdown = [](bool) { return false; };
    // One more scripted Yes, for the next session-end question.
    actions.answers.push_back(true);
    EXPECT_TRUE(rules.OnQueryEndSession(L"Title"));
    EXPECT_EQ((std::vector<std::string>{"Not safe to perform Shutdown()!"}), actions.log);
}

}  // namespace
}  // namespace ZRTessfoldUI
