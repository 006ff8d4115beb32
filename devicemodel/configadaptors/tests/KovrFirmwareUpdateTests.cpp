// The Kovr firmware-update helper over a scripted printer on a fake clock:
// the update check with its reset, the state read, and bringing the
// automatic-check and automatic-update switches to the wanted values.
#include <gtest/gtest.h>

#include "FirmwareUpdateTestSupport.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/configadaptors/WebFWUpdateKovrDataAdaptorHelper.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;
using Helper = CWebFWUpdateKovrDataAdaptorHelper;

// The result the update check is expected to return when the printer is still checking when the
// polling time runs out.
constexpr HRESULT kTimedOut = MakeHResult(0x83E8FFF5u);
// Method codes that CFirmwareRoad::Count compares against the recorded requests.
constexpr int GET = ZRIOStack::HTTP_GET;
constexpr int PUT = ZRIOStack::HTTP_PUT;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(KovrFirmwareUpdateCheck, ResetsAPreparingPrinterAndPollsUntilAnswerOrTimeOut)
{
    struct Case {
        const char* name;
        std::vector<Answer> states;
        HRESULT result;
        LONG status;
        std::vector<std::string> actions;
        DWORD waited;
    } cases[] = {
        {"preparing printer is reset, then checks",
         {KovrState("downloadPreparation"), KovrState("idle"), KovrState("checking"),
          KovrState("available", "<fwudyn:Type>optional</fwudyn:Type>")},
         S_OK,
         Helper::Available,
         {"reset", "check"},
         4000},
        {"stays checking",
         {KovrState("idle"), KovrState("checking")},
         kTimedOut,
         Helper::Checking,
         {"check"},
         120000},
        {"not available", {KovrState("idle"), KovrState("notAvailable")}, S_OK, Helper::NotAvailable, {"check"}, 0},
        {"reset refused by the printer's state",
         {KovrState("installReady"), KovrState("installReady")},
         E_FAIL,
         Helper::InstallReady,
         {"reset"},
         0},
    };
    // State answers are given in order. A printer in downloadPreparation is sent a reset before
    // the check. One in installReady is sent a reset, stays installReady and fails with E_FAIL
    // without a check. Polling ends at the first answer other than checking: available after 4000
    // ms and notAvailable at once. A printer that keeps checking makes the call return kTimedOut
    // after 120000 ms on the fake clock.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFirmwareRoad road;
        road.client.Script(kKovrState, c.states);
        Helper helper(road.cache, &road.client);
        FWUpdateStateInfo state;
        EXPECT_EQ(c.result, helper.CheckWebFWUpdateKovrAvailability(state, nullptr));
        EXPECT_EQ(c.status, state.Status);
        // Each action body names its action and is built with the FirmwareUpdateState element
        // name.
        const std::vector<std::string> bodies = road.Bodies(kKovrAction);
        ASSERT_EQ(c.actions.size(), bodies.size());
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            EXPECT_TRUE(Contains(bodies[i], "UpdateAction>" + c.actions[i] + "</")) << bodies[i];
            EXPECT_TRUE(Contains(bodies[i], "FirmwareUpdateState")) << bodies[i];
        }
        // The fake clock starts at 1000, so this difference is the time the helper spent waiting.
        EXPECT_EQ(c.waited, road.clock.GetTickCount() - 1000);
        if (c.status == Helper::Available) {
            // The optional update type is expected as 2.
            EXPECT_EQ(2, state.Type);
        }
    }
}

TEST(KovrFirmwareUpdateState, AnUnknownTypeOrErrorFailsTheReadAfterFillingTheRecord)
{
    struct Case {
        const char* name;
        Answer answer;
        HRESULT result;
        LONG status, type, percent, lastError;
    } cases[] = {
        {"preparing", KovrState("downloadPreparation", "<fwudyn:ProgressPercentage>15</fwudyn:ProgressPercentage>"),
         S_OK, Helper::DownloadPreparation, 0, 15, 0},
        {"unknown type", KovrState("available", "<fwudyn:Type>urgent</fwudyn:Type>"), E_INVALIDARG, Helper::Available,
         0, 0, 0},
        {"failed with its error", KovrState("installFailed", "<fwudyn:Error>ServerBusy</fwudyn:Error>"), S_OK,
         Helper::InstallFailed, 0, 0, 10},
        {"unknown error", KovrState("checkFailed", "<fwudyn:Error>Gremlins</fwudyn:Error>"), E_INVALIDARG,
         Helper::CheckFailed, 0, 0, 0},
        {"unknown status", KovrState("sleeping"), E_INVALIDARG, 0, 0, 0, 0},
        {"web document", Web("idle"), DM_E_WRONG_ROOT, 0, 0, 0, 0},
    };
    // The status is filled even when the type or error cannot be mapped. The call then fails with
    // E_INVALIDARG and leaves that field 0. The known error ServerBusy becomes the helper's last
    // update error, 10. An unknown status leaves the record at 0. A web state document is refused
    // as the wrong root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFirmwareRoad road;
        road.client.Script(kKovrState, {c.answer});
        Helper helper(road.cache, &road.client);
        FWUpdateStateInfo state;
        EXPECT_EQ(c.result, helper.GetCurrentWebFWUpdateKovrStateSettings(Helper::StateType, state, nullptr));
        EXPECT_EQ(c.status, state.Status);
        EXPECT_EQ(c.type, state.Type);
        EXPECT_EQ(c.percent, state.ProgressPercentage);
        EXPECT_EQ(c.lastError, helper.GetLastUpdateError());
    }
}

TEST(KovrFirmwareUpdateSwitches, WritesBothSwitchesOnlyWhenOneDiffers)
{
    const std::string check = "<fwudyn:AutomaticCheck>enabled</fwudyn:AutomaticCheck>";
    const std::string update = "<fwudyn:AutomaticUpdate>disabled</fwudyn:AutomaticUpdate>";
    struct Case {
        const char* name;
        std::string config;
        FWUpdateConfigSwitches wanted;
        HRESULT result;
        bool written;
    } cases[] = {
        {"already as wanted", check + update, {true, false}, S_OK, false},
        {"one switch differs", check + update, {true, true}, S_OK, true},
        // A switch the printer lacks counts as disabled.
        {"only the update switch, the other wanted off", update, {false, false}, S_OK, false},
        {"only the update switch, the other wanted on", update, {true, false}, S_OK, true},
        {"neither switch",
         "<fwudyn:Downgradable>enabled</fwudyn:Downgradable>",
         {true, true},
         DM_E_ELEMENT_MISSING,
         false},
        {"unknown literal",
         "<fwudyn:AutomaticCheck>sometimes</fwudyn:AutomaticCheck>",
         {false, false},
         E_INVALIDARG,
         false},
    };
    // The config is read once per case. It is written only when a wanted switch differs from the
    // printer's, and the write then carries both switches, AutomaticCheck before AutomaticUpdate.
    // A config with neither switch, or with a literal the helper does not know, fails without a
    // write.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFirmwareRoad road;
        road.client.Script(kKovrConfig, {KovrConfig(c.config), {204, "", {}}});
        Helper helper(road.cache, &road.client);
        EXPECT_EQ(c.result, helper.CheckAndUpdateWebFWUpdateKovrAvailability(c.wanted, nullptr));
        EXPECT_EQ(1u, road.Count(GET, kKovrConfig));
        const std::vector<std::string> bodies = road.Bodies(kKovrConfig);
        ASSERT_EQ(c.written ? 1u : 0u, bodies.size());
        if (c.written) {
            const std::string& body = bodies.front();
            const std::string wantCheck = c.wanted.AutomaticCheck ? "enabled" : "disabled";
            const std::string wantUpdate = c.wanted.AutomaticUpdate ? "enabled" : "disabled";
            const std::size_t checkAt = body.find("AutomaticCheck>" + wantCheck + "</");
            const std::size_t updateAt = body.find("AutomaticUpdate>" + wantUpdate + "</");
            ASSERT_NE(std::string::npos, checkAt) << body;
            ASSERT_NE(std::string::npos, updateAt) << body;
            EXPECT_LT(checkAt, updateAt);
        }
    }

    // The read keeps what the document does not say; a failed write is returned.
    CFirmwareRoad road;
    road.client.Script(kKovrConfig, {KovrConfig(update)});
    Helper helper(road.cache, &road.client);
    // Both switches are preset to true, so the AutomaticCheck the document lacks stays true, while
    // AutomaticUpdate is read as disabled.
    FWUpdateConfigSwitches read{true, true};
    EXPECT_EQ(S_OK, helper.GetCurrentWebFWUpdateConfigSettings(Helper::ConfigType, read, nullptr));
    EXPECT_TRUE(read.AutomaticCheck);
    EXPECT_FALSE(read.AutomaticUpdate);
    road.client.Script(kKovrConfig, {KovrConfig(update), {409, "", {}}});
    // A 409 answer to the write comes back as its HTTP status result after exactly one PUT.
    EXPECT_EQ(HttpStatusResult(409), helper.CheckAndUpdateWebFWUpdateKovrAvailability({true, true}, nullptr));
    EXPECT_EQ(1u, road.Count(PUT, kKovrConfig));

    Helper unconnected(road.cache, nullptr);
    // Without a client the helper returns DM_E_NOT_INITIALIZED.
    EXPECT_EQ(DM_E_NOT_INITIALIZED, unconnected.CheckAndUpdateWebFWUpdateKovrAvailability({}, nullptr));
}

TEST(KovrFirmwareUpdateTraceDeathTest, EveryOperationTracesTheHelpersOwnName)
{
    // Runs in a child process that writes every trace record to stderr. It exits with 1 if either
    // operation fails, so the exit-code check also covers both operations succeeding.
    const std::string trace = TraceOf([] {
        CFirmwareRoad road;
        road.client.Script(kKovrState,
                           {KovrState("downloadPreparation"), KovrState("idle"), KovrState("notAvailable")});
        road.client.Script(kKovrConfig,
                           {KovrConfig("<fwudyn:AutomaticCheck>enabled</fwudyn:AutomaticCheck>"), {204, "", {}}});
        Helper helper(road.cache, &road.client);
        FWUpdateStateInfo state;
        if (helper.CheckWebFWUpdateKovrAvailability(state, nullptr) != S_OK ||
            helper.CheckAndUpdateWebFWUpdateKovrAvailability({false, true}, nullptr) != S_OK)
            std::exit(1);
    });
    // Each listed operation, constructor and destructor included, must appear under the helper's
    // own class name, and no scope may appear under HelperBase.
    ExpectScopes(
        trace, "CWebFWUpdateKovrDataAdaptorHelper",
        {"CWebFWUpdateKovrDataAdaptorHelper", "~CWebFWUpdateKovrDataAdaptorHelper",
         "CheckWebFWUpdateKovrAvailability", "ResetWebFWUpdateKovrStatus", "GetCurrentWebFWUpdateKovrStateSettings",
         "CheckAndUpdateWebFWUpdateKovrAvailability", "GetCurrentWebFWUpdateConfigSettings",
         "ConstructWebFWUpdateKovrActionPayload", "ConstructFWUpdateConfigKovrPayload", "PutXmlDocument"});
}

}  // namespace
}  // namespace ZRDeviceModel
