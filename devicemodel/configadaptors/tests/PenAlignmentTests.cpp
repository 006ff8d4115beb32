// Pen alignment and pen cleaning on a scripted printer: the calibration wait
// through its states (fake clock), the patterns read and written, the raised
// time-outs, and the cleaning levels.
#include <gtest/gtest.h>

#include "HostileLocations.h"
#include "InternalPrintTestSupport.h"
#include "devicemodel/configadaptors/CleanPens.h"
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"
#include "devicemodel/configadaptors/PenAlignment.h"
#include "io/IOErrors.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;
using namespace ZRDeviceModelTest::InternalPrint;

namespace {

// Path of the calibration session job: the 201 answer scripted for kSession carries it in its
// Location header, SessionJob writes it as the JobUrl, and Job scripts the job reads at it.
const std::wstring kJob = L"/Jobs/JobList/5";
// The calibration state resource; the road answers it with CalibrationRequired until a test
// scripts another state, as the scan test does with ScanRequested.
const std::wstring kState = L"/Calibration/State";
// Where a session is asked for; a 201 answer with a Location header names the session job, and
// this is the last request sent when that Location is refused.
const std::wstring kSession = L"/Calibration/Session";

// Kovr and configuration namespaces: "{cal}" is the calibration schema's.
std::string Cal(std::string text)
{
    // The binder's namespace table is searched for the prefix cal, and each {cal} is replaced by
    // its URI, the search restarting from the front after every replacement; if no entry has that
    // prefix, the text reaches Kovr with {cal} still in it.
    const auto& binder = ZRConfigXml::GetBinder();
    for (std::size_t i = 0; i < binder.namespaceCount; ++i)
        if (std::string(binder.namespaces[i].prefix) == "cal")
            for (std::size_t at = text.find("{cal}"); at != std::string::npos; at = text.find("{cal}"))
                text.replace(at, 5, binder.namespaces[i].uri);
    return Kovr(text);
}

// A session job for job 5 in the given job and calibration states, linked to
// /Calibration/Session/1; an element from an unrelated namespace sits among its children, so
// reading the job has to get past it.
std::string SessionJob(const std::string& jobState, const std::string& calState)
{
    return Cal(
        R"(<?xml version="1.0" encoding="UTF-8"?><jobs:Job xmlns:jobs="{jobs}" xmlns:cal="{cal}" )"
        R"(xmlns:map="{map}" xmlns:dd="{dd}"><jobs:JobUrl>/Jobs/JobList/5</jobs:JobUrl>)"
        R"(<jobs:JobCategory>Print</jobs:JobCategory><jobs:JobState>)" +
        jobState +
        R"(</jobs:JobState><jobs:JobStateUpdate>u1</jobs:JobStateUpdate><jobs:JobSource>x</jobs:JobSource>)"
        R"(<other:Note xmlns:other="urn:other">n</other:Note><cal:CalibrationStateAccess><cal:CalibrationState>)" +
        calState +
        R"(</cal:CalibrationState><map:ResourceLink><dd:ResourceURI>/Calibration/Session/1)"
        R"(</dd:ResourceURI></map:ResourceLink></cal:CalibrationStateAccess></jobs:Job>)");
}

// The body of the calibration state resource, with the state as its only text.
std::string PrinterState(const std::string& state)
{
    return Cal(R"(<?xml version="1.0"?><cal:CalibrationState xmlns:cal="{cal}">)" + state +
               "</cal:CalibrationState>");
}

// A manifest mapping each manual pattern type to one ResourceDescription with its URI; every
// alignment in these tests is initialized with it.
CManifestInformation CalibrationManifest()
{
    CManifestInformation manifest;
    ResourceDescription supported;
    supported.ResourceURI = L"/Calibration/ManualSupportedPatterns";
    manifest.GetResourceMap()[L"cal:CalibrationType/ManualSupportedPatterns"].push_back(supported);
    ResourceDescription selected;
    selected.ResourceURI = L"/Calibration/ManualSelectedPatterns";
    manifest.GetResourceMap()[L"cal:CalibrationType/ManualSelectedPatterns"].push_back(selected);
    return manifest;
}

struct CCalibrationRoad : CPrintRoad {
    CCalibrationRoad()
    {
        factories->RegisterXsdFactory(NewConfigXsdFactory(L"cal:CalibrationType/CalibrationState"));
        factories->RegisterXsdFactory(NewConfigXsdFactory(L"cal:CalibrationType/ManualSupportedPatterns"));
        factories->RegisterXsdFactory(NewConfigXsdFactory(L"cal:CalibrationType/ManualSelectedPatterns"));
        cache->RegisterResource(L"cal:CalibrationType/CalibrationState", kState, 0, L"");
        cache->RegisterResource(L"cal:CalibrationType/CalibrationSession", kSession, 0, L"");
        cache->RegisterResource(L"cal:CalibrationType/ManualSupportedPatterns", L"", 0, L"");
        cache->RegisterResource(L"cal:CalibrationType/ManualSelectedPatterns", L"", 0, L"");
        client.Script(kState, {{200, PrinterState("CalibrationRequired"), {}}});
        client.Script(kSession, {{201, "", {{L"Location", L"http://127.0.0.1:8080/Jobs/JobList/5"}}}});
    }
    // The session job answers these (job state, calibration state) in turn; the last one stays.
    void Job(const std::vector<std::pair<std::string, std::string>>& states)
    {
        std::vector<Answer> answers;
        // Every pair becomes a 200 answer at kJob, in order.
        for (const auto& [job, cal] : states) answers.push_back({200, SessionJob(job, cal), {}});
        client.Script(kJob, answers);
    }
};

// Holds one COM-style reference for a scope: the object is made with new, given a reference at
// once, and released when the holder goes.
template <class T>
struct Owned {
    Owned() : p(new T()) { p->AddRef(); }
    ~Owned() { p->Release(); }
    T* operator->() const { return p; }
    T* p;
};

}  // namespace

TEST(PenAlignment, TheCalibrationWaitFollowsTheSessionsStates)
{
    // One case per way the wait can end; expected is what WaitOnAlignment returns once the session
    // job has passed through the listed states.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> states;  // the first one is the start's
        HRESULT expected;
    } cases[] = {
        {"printed, scan requested", {{"Processing", "Printing"}, {"Processing", "ScanRequested"}}, S_OK},
        {"printed, valid and done", {{"Processing", "Printing"}, {"Completed", "CalibrationValid"}}, S_OK},
        {"scan error after printing",
         {{"Processing", "Printing"}, {"Processing", "ScanError"}},
         CalibrationError_UnexpectedState},
        {"done, still required",
         {{"Processing", "Printing"}, {"Completed", "CalibrationRequired"}},
         CalibrationError_StillRequired},
        {"cancelled", {{"Processing", "Printing"}, {"Canceled", "Printing"}}, JobError_Canceled},
        {"processing error", {{"Processing", "Printing"}, {"ProcessingError", "Printing"}}, JobError_ProcessingError},
        {"never moves", {{"Processing", "Printing"}}, JobError_IdleTimeout},
    };
    // Each case runs on its own fake clock and road, so scripted answers and elapsed time do not
    // carry over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZRWinApi::CFakeClockKernelApi clock;
        // Swaps the global kernel API for the fake clock until the case ends, so the 20000 given
        // to the wait passes without real waiting, which the never-moves case needs.
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
        CCalibrationRoad road;
        // The start reads the new job twice: its job state, then its session.
        auto states = c.states;
        // The first state is doubled so the wait begins at the case's second state. For the
        // cancelled case the answers become Printing, Printing, Canceled: the start takes both
        // Printing reads and the wait's first read is Canceled. With a single state the wait keeps
        // reading that one, which stays, until JobError_IdleTimeout.
        states.insert(states.begin(), states.front());
        road.Job(states);
        Owned<CPenAlignmentSemiAutomatic> alignment;
        ASSERT_EQ(S_OK,
                  alignment->Initialize(nullptr, road.factories, road.cache, &road.client, CalibrationManifest()));
        ASSERT_EQ(S_OK, alignment->StartPenAlignment(nullptr));
        // The absolute Location from the session answer is kept as its path alone, and the session
        // URI comes from the job's ResourceURI.
        EXPECT_EQ(L"/Jobs/JobList/5", alignment->JobUrl());
        EXPECT_EQ(L"/Calibration/Session/1", alignment->SessionUri());
        EXPECT_EQ(c.expected, alignment->WaitOnAlignment(true, 20000, nullptr));
    }
}

// For each refused Location the start fails with HTTPError_BadLocation, records no job URL and
// sends nothing after the session request; a bare path is then accepted.
TEST(PenAlignment, ASessionJobOffThePrinterFailsTheStartAndIsNeverAsked)
{
    for (const std::wstring& location : HostileLocations(kJob)) {
        SCOPED_TRACE(ZRUtils::WideToUtf8(location));
        CCalibrationRoad road;
        // Replaces the road's own 201 answer with one carrying the location under test.
        road.client.Script(kSession, {{201, "", {{L"Location", location}}}});
        road.Job({{"Processing", "Printing"}});
        Owned<CPenAlignmentSemiAutomatic> alignment;
        ASSERT_EQ(S_OK,
                  alignment->Initialize(nullptr, road.factories, road.cache, &road.client, CalibrationManifest()));
        EXPECT_EQ(ZRIOStack::HTTPError_BadLocation, alignment->StartPenAlignment(nullptr));
        EXPECT_EQ(L"", alignment->JobUrl());
        // Checked first because back() on an empty vector is undefined.
        ASSERT_FALSE(road.client.requests.empty());
        EXPECT_EQ(kSession, road.client.requests.back().uri) << "nothing is sent after the start";
    }
    // The path form is this printer's job.
    CCalibrationRoad road;
    road.client.Script(kSession, {{201, "", {{L"Location", kJob}}}});
    road.Job({{"Processing", "Printing"}});
    Owned<CPenAlignmentSemiAutomatic> alignment;
    ASSERT_EQ(S_OK, alignment->Initialize(nullptr, road.factories, road.cache, &road.client, CalibrationManifest()));
    EXPECT_EQ(S_OK, alignment->StartPenAlignment(nullptr));
    EXPECT_EQ(kJob, alignment->JobUrl());
}

// A ScanError reached after Scanning gives CalibrationError_ScanFailed, while the same state after
// Printing gives CalibrationError_UnexpectedState in the first test.
TEST(PenAlignment, AScanErrorAfterScanningIsAFailedScan)
{
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    CCalibrationRoad road;
    road.client.Script(kState, {{200, PrinterState("ScanRequested"), {}}});
    // Job 5 is listed as Processing with state update u1, the same update SessionJob reports.
    road.client.Script(kJobs, {{200, JobListXml({{"/Jobs/JobList/5", "Print", "Processing", "u1"}}), {}}});
    road.client.Script(L"/Calibration/Session/1", {{204, "", {}}});
    road.Job({{"Processing", "ScanRequested"},
              {"Processing", "Scanning"},
              {"Processing", "Scanning"},
              {"Completed", "ScanError"}});
    Owned<CPenAlignmentSemiAutomatic> alignment;
    ASSERT_EQ(S_OK, alignment->Initialize(nullptr, road.factories, road.cache, &road.client, CalibrationManifest()));
    ASSERT_EQ(S_OK, alignment->StartAlignmentScan(nullptr));
    // Exactly one PUT goes to the session, and the loop below checks that it asks for Scanning.
    ASSERT_EQ(1u, road.CountRequests(kPut, L"/Calibration/Session/1"));
    for (const Request& request : road.client.requests) {
        if (request.method == kPut && request.uri == L"/Calibration/Session/1") {
            EXPECT_NE(std::string::npos, request.body.find(">Scanning<")) << request.body;
        }
    }
    EXPECT_EQ(CalibrationError_ScanFailed, alignment->WaitOnAlignment(true, 20000, nullptr));
}

// The wait returns E_FAIL before Initialize and again after it when no start has run, and neither
// attempt sends a request.
TEST(PenAlignment, TheCalibrationWaitNeedsAStateItCanFollow)
{
    CCalibrationRoad road;
    Owned<CPenAlignmentManual> alignment;
    EXPECT_EQ(E_FAIL, alignment->WaitOnAlignment(true, 1000, nullptr));  // no helper
    ASSERT_EQ(S_OK, alignment->Initialize(nullptr, road.factories, road.cache, &road.client, CalibrationManifest()));
    EXPECT_EQ(E_FAIL, alignment->WaitOnAlignment(true, 1000, nullptr));  // state 0 before a start
    EXPECT_EQ(0u, road.client.requests.size());
}

// The session offers pattern 3 with two choices and pattern 27 with one; the patterns are read
// before any start and named from their Ids, and a PUT goes out only once every pattern has a
// choice.
TEST(PenAlignment, ManualPatternsAreReadNamedAndWrittenOnlyWhenChosen)
{
    CCalibrationRoad road;
    road.client.Script(
        L"/Calibration/Session/1/ManualSupportedPatterns",
        {{200,
          Cal(R"(<?xml version="1.0"?><cal:ManualSupportedPatterns xmlns:cal="{cal}">)"
              R"(<cal:SupportedPattern><cal:Identifier><cal:Id>3</cal:Id></cal:Identifier><cal:Choices>)"
              R"(<cal:Choice><cal:Identifier><cal:Id>1</cal:Id></cal:Identifier></cal:Choice>)"
              R"(<cal:Choice><cal:Identifier><cal:Id>2</cal:Id></cal:Identifier></cal:Choice>)"
              R"(</cal:Choices></cal:SupportedPattern>)"
              R"(<cal:SupportedPattern><cal:Identifier><cal:Id>27</cal:Id></cal:Identifier><cal:Choices>)"
              R"(<cal:Choice><cal:Identifier><cal:Id>1</cal:Id></cal:Identifier></cal:Choice>)"
              R"(</cal:Choices></cal:SupportedPattern></cal:ManualSupportedPatterns>)"),
          {}}});
    // Writes to the selected patterns are answered 204.
    road.client.Script(L"/Calibration/Session/1/ManualSelectedPatterns", {{204, "", {}}});
    Owned<CPenAlignmentManual> alignment;
    ASSERT_EQ(S_OK, alignment->Initialize(nullptr, road.factories, road.cache, &road.client, CalibrationManifest()));
    // Before any start the patterns of the first session are read.
    std::vector<CalibrationPattern> patterns;
    ASSERT_EQ(S_OK, alignment->GetAlignmentOptions(patterns, nullptr));
    ASSERT_EQ(2u, patterns.size());
    // Pattern 3 is named C; pattern 27 gets an empty name yet is still returned.
    EXPECT_EQ(L"C", patterns[0].Identifier.EnglishString);
    EXPECT_EQ(L"", patterns[1].Identifier.EnglishString);
    ASSERT_EQ(2u, patterns[0].Choices.size());

    const std::wstring selected = L"/Calibration/Session/1/ManualSelectedPatterns";
    // An unchosen pattern would put Id -1 into a positive integer: refused, nothing sent.
    EXPECT_EQ(E_INVALIDARG, alignment->SetAligmentParameters(patterns, nullptr));
    EXPECT_EQ(0u, road.CountRequests(kPut, selected));
    // Pattern 3 takes its second choice and pattern 27 its only one.
    patterns[0].SelectedChoice = patterns[0].Choices[1];
    patterns[1].SelectedChoice = patterns[1].Choices[0];
    ASSERT_EQ(S_OK, alignment->SetAligmentParameters(patterns, nullptr));
    ASSERT_EQ(1u, road.CountRequests(kPut, selected));
    // The PUT just counted is the last request, so its body is read from back().
    const std::string body = road.client.requests.back().body;
    EXPECT_NE(std::string::npos, body.find(">27</")) << body;
    EXPECT_EQ(std::string::npos, body.find("-1")) << body;
    // No patterns: an empty element.
    ASSERT_EQ(S_OK, alignment->SetAligmentParameters({}, nullptr));
    EXPECT_EQ(std::string::npos, road.client.requests.back().body.find("<SelectedPattern>"))
        << road.client.requests.back().body;
}

// Trace: open rises from 5000 to 10000 and returns to 5000; write rises from 0 to 10000 and stays
// there; read is already 30000 and never changes.
TEST(PenAlignment, TimeoutsAreRaisedToTenSecondsAndPutBack)
{
    CCalibrationRoad road;
    CConnectedClient client;
    client.SetNoAutoDelete(true);
    client.connection.open = 5000;
    client.connection.read = 30000;
    client.connection.write = 0;
    {
        Owned<CPenAlignmentAutomatic> alignment;
        ASSERT_EQ(S_OK, alignment->Initialize(nullptr, road.factories, road.cache, &client, CalibrationManifest()));
        EXPECT_EQ(10000u, client.connection.open);
        EXPECT_EQ(30000u, client.connection.read);
        EXPECT_EQ(10000u, client.connection.write);
    }
    EXPECT_EQ(5000u, client.connection.open);
    EXPECT_EQ(30000u, client.connection.read);
    EXPECT_EQ(10000u, client.connection.write);  // a saved 0 means "not raised"
}

// Pen cleaning offers levels from the job types given to CCleanPens. The highest listed cleaning
// page sets the maximum, a lower level that is not listed is still refused, and without any
// cleaning page every cleaning call is refused.
TEST(CleanPens, LevelsFollowTheListedCleaningPages)
{
    CPrintRoad road;
    road.Accept(L"/Jobs/JobList/12");
    {
        // Level 3 listed but not level 2: the maximum is 3, level 2 is not posted.
        auto* pens = new CCleanPens({JobType_CleaningPage, JobType_CleaningPageLevel3});
        pens->AddRef();
        LONG level = 0;
        EXPECT_EQ(S_OK, pens->GetMaxCleanPensLevel(&level));
        EXPECT_EQ(3, level);
        EXPECT_EQ(E_INVALIDARG, pens->GetMaxCleanPensLevel(nullptr));
        EXPECT_FALSE(pens->IsVerificationPageSupported());
        ASSERT_EQ(S_OK, pens->Initialize(nullptr, road.factories, road.cache, &road.client));
        // Level 2 is refused before anything is posted; 0 is out of range and 4 is above the
        // maximum, while 3 posts a cleaningPageLevel3 job.
        EXPECT_EQ(ConfigError_NotSupported, pens->StartCleanPens(2, nullptr));
        EXPECT_EQ(0u, road.Posts());
        EXPECT_EQ(E_INVALIDARG, pens->StartCleanPens(0, nullptr));
        EXPECT_EQ(ConfigError_NotSupported, pens->StartCleanPens(4, nullptr));
        EXPECT_EQ(S_OK, pens->StartCleanPens(3, nullptr));
        EXPECT_NE(std::string::npos, road.LastPostBody().find(">cleaningPageLevel3<"));
        pens->Release();
    }
    // No cleaning page at all: refused, but the verification page is not checked.
    auto* pens = new CCleanPens({JobType_CleaningVerificationPage});
    pens->AddRef();
    EXPECT_TRUE(pens->IsVerificationPageSupported());
    EXPECT_EQ(ConfigError_NotSupported, pens->Initialize(nullptr, road.factories, road.cache, &road.client));
    EXPECT_EQ(ConfigError_NotSupported, pens->StartCleanPens(1, nullptr));
    EXPECT_EQ(ConfigError_NotSupported, pens->CancelCleanPens(nullptr));
    LONG state = 0;
    EXPECT_EQ(ConfigError_NotSupported, pens->GetJobState(&state));
    EXPECT_EQ(ConfigError_NotSupported, pens->WaitOnCleanPens(true, 1000, nullptr));
    // Only the verification page call reports DM_E_NOT_INITIALIZED instead, since that page is
    // listed and Initialize did not succeed.
    EXPECT_EQ(DM_E_NOT_INITIALIZED, pens->PrintCleanPensVerificationPage(nullptr));
    pens->Release();
}
