// The web firmware-update helper over a scripted printer on a fake clock:
// the update check, the download session and its wait with the progress
// rule, the no-progress time-out, cancelling, the fallback read, the install
// wait, the state read and the writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "FirmwareUpdateTestSupport.h"
#include "HostileLocations.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/configadaptors/WebFirmwareUpdateStateDataAdaptorHelper.h"
#include "io/IOErrors.h"
#include "platform/utils/StringUtils.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;
using Helper = CWebFirmwareUpdateStateDataAdaptorHelper;

constexpr HRESULT kTimedOut = MakeHResult(0x83E8FFF5u);
constexpr HRESULT kUnreadable = MakeHResult(0x83E8FFF8u);
constexpr int GET = ZRIOStack::HTTP_GET;
constexpr int PUT = ZRIOStack::HTTP_PUT;
constexpr int POST = ZRIOStack::HTTP_POST;

// True when part occurs anywhere in text.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each scripted answer list is consumed in order and its last answer repeats. So "never answers"
// keeps reading checking until the two-minute limit ends the wait.
TEST(WebFirmwareUpdateCheck, PollsUntilTheAnswerResettingFirstWhenNotIdle)
{
    struct Case {
        const char* name;
        std::vector<Answer> states;
        HRESULT result;
        LONG status;
        bool reset;
        DWORD waited;
    } cases[] = {
        {"idle printer: no reset",
         {Web("idle"), Web("checking"), Web("checking"), Web({"available", -1, "recommended"})},
         S_OK,
         Helper::Available,
         false,
         8000},
        {"answer on the first poll", {Web("idle"), Web("notAvailable")}, S_OK, Helper::NotAvailable, false, 0},
        {"busy printer is reset first",
         {Web("installFailed"), Web("idle"), Web("checkFailed")},
         S_OK,
         Helper::CheckFailed,
         true,
         0},
        {"reset that does not take", {Web("downloadFailed"), Web("checking")}, E_FAIL, Helper::Checking, true, 0},
        {"never answers", {Web("idle"), Web("checking")}, kTimedOut, Helper::Checking, false, 120000},
        {"unreadable state", {{404, "", {}}}, E_FAIL, 0, false, 0},
    };
    // Each case gets a fresh road, so the action bodies and the clock start clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFirmwareRoad road;
        road.client.Script(kWebState, c.states);
        FWUpdateStateInfo state;
        // A type set beforehand shows whether a read overwrites it (9 becomes 3 for
        // "recommended").
        state.Type = 9;
        Helper helper(road.cache, &road.client);
        const HRESULT hr = helper.CheckWebFWUpdateAvailability(state, nullptr);
        EXPECT_EQ(c.result, hr);
        EXPECT_EQ(c.status, state.Status);
        const std::vector<std::string> actions = road.Bodies(kWebAction);
        // The check request is posted whenever the printer reached idle. A successful result and a
        // time-out both mean it did, while E_FAIL means no check request was posted.
        const bool checked = SUCCEEDED(c.result) || c.result == kTimedOut;
        // One action body per request: an optional reset first, then an optional check.
        ASSERT_EQ((c.reset ? 1u : 0u) + (checked ? 1u : 0u), actions.size());
        if (c.reset) {
            EXPECT_TRUE(Contains(actions.front(), ">reset</"));
        }
        if (checked) {
            EXPECT_TRUE(Contains(actions.back(), ">check</"));
        }
        // The road's clock reads 1000 before any wait, since the no-wait cases expect 0. Polls are
        // 4 s apart starting right after the check, so the answer on the third poll gives 8000.
        EXPECT_EQ(c.waited, road.clock.GetTickCount() - 1000);
        if (c.status == Helper::Available) {
            EXPECT_EQ(3, state.Type);
        }
    }
}

// The progress range is cut into 68 steps.
TEST(WebFirmwareUpdateCheck, StepsAProgressOf68AndStopsWhenTold)
{
    CFirmwareRoad road;
    road.client.Script(kWebState, {Web("idle"), Web("checking")});
    Helper helper(road.cache, &road.client);
    FWUpdateStateInfo state;
    CRecordingProgress progress;
    ASSERT_EQ(kTimedOut, helper.CheckWebFWUpdateAvailability(state, &progress));
    // Steps after the read and the check request, then around each of 31 polls.
    const double step = 100.0 / 68;
    double highest = 0;
    for (double p : progress.reports)
        if (p < 100) highest = std::max(highest, p);
    EXPECT_LE(63 * step - 1e-9, highest);
    EXPECT_GT(64 * step, highest);
    // 32 reads of the state: the first and 31 polls 4 s apart.
    EXPECT_EQ(32u, road.Count(GET, kWebState));

    CFirmwareRoad stopped;
    stopped.client.Script(kWebState, {Web("idle"), Web("checking")});
    Helper second(stopped.cache, &stopped.client);
    // A progress stopping at 5 % ends the check with DM_E_CANCELLED after only a few of the 4 s
    // polls, fewer than ten state reads.
    CRecordingProgress stop(5.0);
    EXPECT_EQ(DM_E_CANCELLED, second.CheckWebFWUpdateAvailability(state, &stop));
    EXPECT_GT(10u, stopped.Count(GET, kWebState));
}

// The Location header of the 201 answer becomes the session. An absolute URL is cut down to its
// path, and a path is kept as it is.
TEST(WebFirmwareUpdateDownload, SessionIsOpenedByPostAndKeptAsItsPath)
{
    CFirmwareRoad road;
    road.client.Script(kWebSession, {{201, "", {{L"Location", L"http://127.0.0.1:8080/FW/Web/Session/7"}}}});
    Helper helper(road.cache, &road.client);
    std::wstring session;
    ASSERT_EQ(S_OK, helper.StartWebFWDownload(session, nullptr));
    EXPECT_EQ(L"/FW/Web/Session/7", session);
    EXPECT_EQ(1u, road.Count(POST, kWebSession));

    // The path form is this printer's session.
    road.client.Script(kWebSession, {{201, "", {{L"Location", L"/FW/Web/Session/8"}}}});
    ASSERT_EQ(S_OK, helper.StartWebFWDownload(session, nullptr));
    EXPECT_EQ(L"/FW/Web/Session/8", session);

    CFirmwareRoad refused;
    refused.client.Script(kWebSession, {{409, "", {}}});
    Helper other(refused.cache, &refused.client);
    // A refusing status is passed through HttpStatusResult. Without a connection, the start fails
    // with E_UNEXPECTED before any request.
    EXPECT_EQ(HttpStatusResult(409), other.StartWebFWDownload(session, nullptr));
    refused.client.withConnection = false;
    EXPECT_EQ(E_UNEXPECTED, other.StartWebFWDownload(session, nullptr));
}

// HostileLocations gives Location values that point off the printer. Each one must fail with
// HTTPError_BadLocation and clear the session, and the POST must stay the only request sent.
TEST(WebFirmwareUpdateDownload, ASessionOffThePrinterFailsTheStartAndIsNeverAsked)
{
    for (const std::wstring& location : HostileLocations(L"/FW/Web/Session/7")) {
        SCOPED_TRACE(ZRUtils::WideToUtf8(location));
        CFirmwareRoad road;
        road.client.Script(kWebSession, {{201, "", {{L"Location", location}}}});
        Helper helper(road.cache, &road.client);
        std::wstring session = L"before";
        EXPECT_EQ(ZRIOStack::HTTPError_BadLocation, helper.StartWebFWDownload(session, nullptr));
        EXPECT_EQ(L"", session);
        ASSERT_EQ(1u, road.client.requests.size());
        EXPECT_EQ(kWebSession, road.client.requests.back().uri);
    }
}

// The wait over a session whose reads come from `answers`; the state
// resource answers `state`.
struct Wait {
    // The state resource defaults to a 404, so the state is unreadable unless a case supplies it.
    explicit Wait(std::vector<Answer> answers, std::vector<Answer> state = {{404, "", {}}})
    {
        road.client.Script(L"/FW/Web/Session/1", std::move(answers));
        road.client.Script(kWebState, std::move(state));
    }
    HRESULT Run(ZRUtils::IProgress* progress = nullptr)
    {
        Helper helper(road.cache, &road.client);
        // record receives the state the wait ends on.
        return helper.WaitForWebFWDownload(L"/FW/Web/Session/1", record, progress);
    }
    CFirmwareRoad road;
    FWUpdateStateInfo record;
};

// The first read reports 5 %. After that, a rise of at least five points or any fall adds one
// step: 3 to 9, 12 to 8 and 8 to 40 do, while 0 to 3 and 9 to 12 do not.
TEST(WebFirmwareUpdateDownload, StepsPerRiseOfFivePercentAndPerFall)
{
    Wait wait({Downloading(0), Downloading(3), Downloading(9), Downloading(12), Downloading(8), Downloading(40),
               Web("installReady")});
    CRecordingProgress progress;
    ASSERT_EQ(S_OK, wait.Run(&progress));
    EXPECT_EQ(Helper::InstallReady, wait.record.Status);
    // 5 % for the first read, then 3 -> 9, 12 -> 8 and 8 -> 40 each one step
    // (and the rest of the range when the wait ends).
    std::vector<double> steps;
    // Keeps only the distinct multiples of five above zero, which are the step reports, dropping
    // the in-between ones.
    for (double p : progress.reports)
        if (p > 0 && std::fmod(p, 5.0) == 0 && (steps.empty() || steps.back() != p)) steps.push_back(p);
    EXPECT_EQ((std::vector<double>{5, 10, 15, 20, 100}), steps);
    EXPECT_EQ(7u, wait.road.Count(GET, L"/FW/Web/Session/1"));
    // The session answered on every read, so the state resource is never consulted.
    EXPECT_EQ(0u, wait.road.Count(GET, kWebState));
    EXPECT_EQ(5u * 4000, wait.road.clock.GetTickCount() - 1000);
}

// The percentage stays at 40 for good, so the two-minute no-progress limit ends the wait at 120000
// ms. The state resource is then read once, and its downloading answer does not extend the wait.
TEST(WebFirmwareUpdateDownload, NoProgressForTwoMinutesTimesOutWhateverTheStateResourceSays)
{
    Wait wait({Downloading(40)}, {Downloading(40)});
    EXPECT_EQ(kTimedOut, wait.Run());
    EXPECT_EQ(120000u, wait.road.clock.GetTickCount() - 1000);
    // The record holds the state resource's answer.
    EXPECT_EQ(1u, wait.road.Count(GET, kWebState));
    EXPECT_EQ(Helper::Downloading, wait.record.Status);

    // Slow progress restarts the timer.
    std::vector<Answer> slow;
    // Each 10 % level repeats 25 times, about 24 polls or 96 s at 4 s apart. That stays under the
    // two-minute limit, so each rise restarts the timer and the wait reaches installReady.
    for (int percent = 0; percent <= 100; percent += 10)
        for (int repeat = 0; repeat < 25; ++repeat) slow.push_back(Downloading(percent));
    slow.push_back(Web("installReady"));
    Wait patient(slow);
    EXPECT_EQ(S_OK, patient.Run());
}

TEST(WebFirmwareUpdateDownload, CancelKeepsItsCodeEvenWhenTheStateCannotBeRead)
{
    Wait wait({Downloading(0), Downloading(10), Downloading(20), Downloading(30)});
    // The reports are 5, 10 and 15. The third, at 15, passes the stop threshold of 12, so only
    // three session reads happen. The default 404 state answer does not replace DM_E_CANCELLED.
    CRecordingProgress stop(12.0);  // the third step of the wait, at 20 %
    EXPECT_EQ(DM_E_CANCELLED, wait.Run(&stop));
    EXPECT_EQ(3u, wait.road.Count(GET, L"/FW/Web/Session/1"));
}

// A session answering idle or cancelling ends as cancelled without a state read. A session lost
// after reading is settled by one state read: installReady succeeds, idle cancels, and an
// unreadable state gives kUnreadable. A session unreadable from the first read fails with E_FAIL.
// A download failure is a successful read with its status recorded.
TEST(WebFirmwareUpdateDownload, AnAbandonedOrLostSessionEndsByTheStateResource)
{
    struct Case {
        const char* name;
        std::vector<Answer> session, state;
        HRESULT result;
        LONG status;
        std::size_t stateReads;
    } cases[] = {
        {"idle at the first read", {Web("idle")}, {Web("installReady")}, DM_E_CANCELLED, Helper::Idle, 0},
        {"cancelling later",
         {Downloading(0), Web("cancelling")},
         {Web("idle")},
         DM_E_CANCELLED,
         Helper::Cancelling,
         0},
        {"session gone, state goes on",
         {Downloading(0), Downloading(50), {404, "", {}}},
         {Web("installReady")},
         S_OK,
         Helper::InstallReady,
         1},
        {"session gone, state idle", {Downloading(0), {404, "", {}}}, {Web("idle")}, DM_E_CANCELLED, Helper::Idle, 1},
        {"session gone, state unreadable", {Downloading(0), {404, "", {}}}, {{404, "", {}}}, kUnreadable, 0, 1},
        {"session unreadable from the start", {{404, "", {}}}, {Web("installReady")}, E_FAIL, 0, 0},
        {"download failed",
         {Downloading(0), Web({"downloadFailed", -1, "", "NetworkError"})},
         {},
         S_OK,
         Helper::DownloadFailed,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with no state answers gets the unreadable 404.
        Wait wait(c.session, c.state.empty() ? std::vector<Answer>{{404, "", {}}} : c.state);
        EXPECT_EQ(c.result, wait.Run());
        EXPECT_EQ(c.status, wait.record.Status);
        EXPECT_EQ(c.stateReads, wait.road.Count(GET, kWebState));
    }
}

// The timeout and the 4 s interval bound the polls. A zero timeout reads nothing. A 500 answer
// between states is polled past. installFailed counts as an outcome. With 10000 ms, reads at 0,
// 4000 and 8000 leave no time for a fourth.
TEST(WebFirmwareUpdateInstall, PollsUntilAnOutcomeWithinTheTimeOut)
{
    struct Case {
        DWORD timeout;
        std::vector<Answer> states;
        HRESULT result;
        std::size_t reads;
        LONG status;
    } cases[] = {
        {0, {Web("installSuccess")}, kTimedOut, 0, 0},
        {60000, {Web("installReady"), {500, "", {}}, Web("installSuccess")}, S_OK, 3, Helper::InstallSuccess},
        {60000, {Web("installFailed")}, S_OK, 1, Helper::InstallFailed},
        {10000, {Web("installReady")}, kTimedOut, 3, Helper::InstallReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        CFirmwareRoad road;
        road.client.Script(kWebState, c.states);
        Helper helper(road.cache, &road.client);
        FWUpdateStateInfo state;
        EXPECT_EQ(c.result, helper.WaitForFWUpdateInstallState(state, c.timeout, 4000, nullptr));
        EXPECT_EQ(c.reads, road.Count(GET, kWebState));
        EXPECT_EQ(c.status, state.Status);
    }
}

// Web fields are, in order: status, percentage, type, last error text and the automatic-update
// switch. Here "mandatory" maps to type 1 and "InvalidBlob" to last error 3.
TEST(WebFirmwareUpdateState, ReadsThePrinterAnswer)
{
    struct Case {
        const char* name;
        Answer answer;
        HRESULT result;
        LONG status, type, percent, lastError;
        bool automatic;
    } cases[] = {
        {"available", Web({"available", -1, "mandatory", "", "enabled"}), S_OK, Helper::Available, 1, 0, 0, true},
        {"downloading", Downloading(42), S_OK, Helper::Downloading, 0, 42, 0, false},
        {"failed with its error", Web({"installFailed", -1, "", "InvalidBlob"}), S_OK, Helper::InstallFailed, 0, 0, 3,
         false},
        // The required switch makes an unknown status a successful read.
        {"unknown status with the switch", Web({"sleeping", -1, "", "", "enabled"}), S_OK, 0, 0, 0, 0, true},
        {"unknown status without it", Web({"sleeping", -1, "", "", ""}), E_INVALIDARG, 0, 0, 0, 0, false},
        {"unknown type", Web({"available", -1, "urgent", "", ""}), E_INVALIDARG, Helper::Available, 0, 0, 0, false},
        {"neither", Web({"", -1, "", "", ""}), DM_E_ELEMENT_MISSING, 0, 0, 0, 0, false},
        {"other root", KovrState("idle"), DM_E_WRONG_ROOT, 0, 0, 0, 0, false},
        {"percentage not a number",
         {200,
          Config(R"(<fwu:WebFirmwareUpdateState xmlns:fwu="{fwu}"><fwu:AutomaticUpdate>enabled</fwu:AutomaticUpdate>)"
                 "<fwu:Status>downloading</fwu:Status><fwu:ProgressPercentage>lots</fwu:ProgressPercentage>"
                 "</fwu:WebFirmwareUpdateState>"),
          {}},
         DM_E_PARSE,
         Helper::Downloading,
         0,
         0,
         0,
         false},
    };
    // A field read before a parse failure keeps its value, so "lots" gives DM_E_PARSE with the
    // status already set to downloading.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFirmwareRoad road;
        road.client.Script(kWebState, {c.answer});
        Helper helper(road.cache, &road.client);
        FWUpdateStateInfo state;
        EXPECT_EQ(c.result, helper.GetCurrentWebFWUpdateStateSettings(Helper::StateType, state, nullptr));
        EXPECT_EQ(c.status, state.Status);
        EXPECT_EQ(c.type, state.Type);
        EXPECT_EQ(c.percent, state.ProgressPercentage);
        EXPECT_EQ(c.lastError, helper.GetLastUpdateError());
        EXPECT_EQ(c.automatic, state.AutomaticUpdate);
    }
}

// Each automatic-update write is a body sent to kWebState, enabled then disabled, and the second
// body carries no UpdateAction. The connection is left with a 5000 ms read and a 6000 ms write
// timeout.
TEST(WebFirmwareUpdateWrites, AutomaticUpdatesAndResetGoToTheAnnouncedPathsUnderTheCallersTimeOuts)
{
    CFirmwareRoad road;
    road.client.Script(kWebState, {Web("idle")});
    Helper helper(road.cache, &road.client);
    ASSERT_EQ(S_OK, helper.SetAutoWebFWUpdates(true, nullptr));
    ASSERT_EQ(S_OK, helper.SetAutoWebFWUpdates(false, nullptr));
    const std::vector<std::string> bodies = road.Bodies(kWebState);
    ASSERT_EQ(2u, bodies.size());
    EXPECT_TRUE(Contains(bodies[0], "AutomaticUpdate>enabled</"));
    EXPECT_TRUE(Contains(bodies[1], "AutomaticUpdate>disabled</"));
    EXPECT_FALSE(Contains(bodies[1], "UpdateAction"));
    EXPECT_EQ(5000u, road.client.connection.read);
    EXPECT_EQ(6000u, road.client.connection.write);

    FWUpdateStateInfo state;
    EXPECT_EQ(S_OK, helper.ResetWebFWUpdateStatus(state, nullptr));
    EXPECT_EQ(1u, road.Count(PUT, kWebAction));

    // A reset refused with 500 surfaces as HttpStatusResult(500).
    road.client.Script(kWebAction, {{500, "", {}}});
    EXPECT_EQ(HttpStatusResult(500), helper.ResetWebFWUpdateStatus(state, nullptr));

    // Without a client, the state write and the check report DM_E_NOT_INITIALIZED, while the reset
    // fails with E_UNEXPECTED.
    Helper unconnected(road.cache, nullptr);
    EXPECT_EQ(DM_E_NOT_INITIALIZED, unconnected.SetAutoWebFWUpdates(true, nullptr));
    EXPECT_EQ(DM_E_NOT_INITIALIZED, unconnected.CheckWebFWUpdateAvailability(state, nullptr));
    EXPECT_EQ(E_UNEXPECTED, unconnected.ResetWebFWUpdateStatus(state, nullptr));
}

// Runs a whole update in a child process and checks that every traced scope belongs to the helper.
TEST(WebFirmwareUpdateTraceDeathTest, EveryOperationTracesTheHelpersOwnName)
{
    const std::string trace = TraceOf([] {
        CFirmwareRoad road;
        // installFailed forces a reset, idle allows the check, notAvailable answers it, and
        // installSuccess ends the install wait.
        road.client.Script(kWebState,
                           {Web("installFailed"), Web("idle"), Web("notAvailable"), Web("installSuccess")});
        road.client.Script(kWebSession, {{201, "", {{L"Location", L"/FW/Web/Session/3"}}}});
        road.client.Script(L"/FW/Web/Session/3", {Downloading(50), Web("installReady")});
        Helper helper(road.cache, &road.client);
        FWUpdateStateInfo state;
        std::wstring session;
        // Any failing step exits with 1, so the trace is only checked after a run in which every
        // operation succeeded.
        if (helper.CheckWebFWUpdateAvailability(state, nullptr) != S_OK ||
            helper.StartWebFWDownload(session, nullptr) != S_OK ||
            helper.WaitForWebFWDownload(session, state, nullptr) != S_OK ||
            helper.WaitForFWUpdateInstallState(state, 60000, 4000, nullptr) != S_OK ||
            helper.SetAutoWebFWUpdates(true, nullptr) != S_OK)
            std::exit(1);
    });
    // Each name listed is a scope expected in the trace, including the private payload builders
    // and PutXmlDocument reached through the public calls.
    ExpectScopes(trace, "CWebFirmwareUpdateStateDataAdaptorHelper",
                 {"CWebFirmwareUpdateStateDataAdaptorHelper", "~CWebFirmwareUpdateStateDataAdaptorHelper",
                  "CheckWebFWUpdateAvailability", "ResetWebFWUpdateStatus", "GetCurrentWebFWUpdateStateSettings",
                  "StartWebFWDownload", "CreateWebFWDownloadSession", "WaitForWebFWDownload",
                  "WaitForFWUpdateInstallState", "SetAutoWebFWUpdates", "ConstructAutoWebFWUpdatePayload",
                  "ConstructWebFWUpdateActionPayload", "PutXmlDocument"});
}

}  // namespace
}  // namespace ZRDeviceModel
