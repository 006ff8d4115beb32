// Internal print jobs: the start payload, the idle check, the job URL from
// the Location answer, the new job's state, the 503 budget, the raised
// connection time-outs and the front-panel page list.
#include <gtest/gtest.h>

#include "HostileLocations.h"
#include "InternalPrintTestSupport.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/InternalPrintBase.h"
#include "devicemodel/common/InternalPrintDataAdaptorHelpers.h"
#include "io/IOErrors.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;
using namespace ZRDeviceModelTest::InternalPrint;

TEST(InternalPrint, StartPostsThePageTypeAndFollowsTheJobAtTheLocationPath)
{
    // Absolute URLs lose scheme and authority; a bare path is taken as it is.
    for (const std::wstring location :
         {L"http://127.0.0.1:8080/Jobs/JobList/12", L"HTTPS://127.0.0.1/Jobs/JobList/12", L"/Jobs/JobList/12"}) {
        SCOPED_TRACE(location);
        CPrintRoad road;
        road.Accept(location);
        CInternalPrintBase job({JobType_DiagnosticsPage});
        ASSERT_EQ(S_OK, job.Initialize(nullptr, road.factories, road.cache, &road.client));
        ASSERT_EQ(S_OK, job.StartInternalPrint(JobType_DiagnosticsPage, nullptr));
        // Whatever form the Location took, the job URL kept is the path alone.
        EXPECT_EQ(L"/Jobs/JobList/12", job.JobUrl());
        ASSERT_EQ(1u, road.Posts());
        const std::string body = road.LastPostBody();
        EXPECT_NE(std::string::npos, body.find("InternalPrintDyn")) << body;
        EXPECT_NE(std::string::npos, body.find(">diagnosticsPage</")) << body;
        // The POST body names InternalPrintDyn and the page type but carries no Version element.
        EXPECT_EQ(std::string::npos, body.find("Version")) << body;
        LONG state = 0;
        EXPECT_EQ(S_OK, job.GetJobState(state));
        EXPECT_EQ(JobState_Processing, state);

        // A second start on the same object reuses the open session.
        EXPECT_EQ(S_OK, job.StartInternalPrint(JobType_ConfigurationPage, nullptr));
        // The second start ends by reading the same job URL, and a second POST is counted.
        EXPECT_NE(std::string::npos, road.client.requests.back().uri.find(L"/Jobs/JobList/12"));
        EXPECT_EQ(2u, road.Posts());
    }
}

TEST(InternalPrint, AJobLocationOffThePrinterFailsTheStartAndIsNeverAsked)
{
    // Each hostile Location must fail the start with HTTPError_BadLocation and leave the job URL
    // empty.
    for (const std::wstring& location : HostileLocations(L"/Jobs/JobList/12")) {
        SCOPED_TRACE(ZRUtils::WideToUtf8(location));
        CPrintRoad road;
        road.Accept(location);
        CInternalPrintBase job({});
        ASSERT_EQ(S_OK, job.Initialize(nullptr, road.factories, road.cache, &road.client));
        EXPECT_EQ(ZRIOStack::HTTPError_BadLocation, job.StartInternalPrint(JobType_DiagnosticsPage, nullptr));
        EXPECT_EQ(L"", job.JobUrl());
        ASSERT_FALSE(road.client.requests.empty());
        EXPECT_EQ(kPrintDyn, road.client.requests.back().uri) << "nothing is sent after the start";
    }
}

TEST(InternalPrint, ABusyPrinterIsRefusedWithoutAPost)
{
    CPrintRoad road;
    // One active print job in the list makes the start fail with PrintError_PrinterBusy before any
    // POST.
    road.client.Script(kJobs, {{200, JobListXml({{"/Jobs/JobList/3", "Print", "Processing", "u3"}}), {}}});
    road.Accept(L"/Jobs/JobList/12");
    CInternalPrintBase job({});
    ASSERT_EQ(S_OK, job.Initialize(nullptr, road.factories, road.cache, &road.client));
    EXPECT_EQ(PrintError_PrinterBusy, job.StartInternalPrint(JobType_DiagnosticsPage, nullptr));
    EXPECT_EQ(0u, road.Posts());
    // A scan job does not make the printer busy for printing.
    road.client.Script(kJobs, {{200, JobListXml({{"/Jobs/JobList/3", "Scan", "Processing", "u4"}}), {}}});
    EXPECT_EQ(S_OK, job.StartInternalPrint(JobType_DiagnosticsPage, nullptr));
}

TEST(InternalPrint, TheNewJobsStateDecidesTheStart)
{
    const struct {
        std::string state;
        HRESULT expected;
    } cases[] = {
        {"Processing", S_OK},
        {"Completed", S_OK},
        {"ProcessingError", JobError_ProcessingError},
        {"Canceled", JobError_Canceled},
        {"", E_FAIL},  // no JobState: unknown
    };
    // Only the state read back from the new job decides the start: Processing and Completed
    // succeed, ProcessingError and Canceled map to their job errors, and a missing state fails
    // with E_FAIL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        CPrintRoad road;
        road.Accept(L"/Jobs/JobList/12", c.state);
        CInternalPrintBase job({});
        ASSERT_EQ(S_OK, job.Initialize(nullptr, road.factories, road.cache, &road.client));
        EXPECT_EQ(c.expected, job.StartInternalPrint(JobType_CleaningPage, nullptr));
    }
}

TEST(InternalPrint, BadCallsAndPageTypesAreRefused)
{
    CPrintRoad road;
    CInternalPrintBase uninitialised({});
    // Without Initialize, start and state report DM_E_NOT_INITIALIZED and GetJobState zeroes its
    // output. The wait fails with E_FAIL, and cancelling succeeds without doing anything.
    EXPECT_EQ(DM_E_NOT_INITIALIZED, uninitialised.StartInternalPrint(JobType_DiagnosticsPage, nullptr));
    LONG state = 7;
    EXPECT_EQ(DM_E_NOT_INITIALIZED, uninitialised.GetJobState(state));
    EXPECT_EQ(0, state);
    EXPECT_EQ(E_FAIL, uninitialised.WaitOnInternalPrint(true, 1000, nullptr));
    EXPECT_EQ(S_OK, uninitialised.CancelInternalPrint(nullptr));

    CInternalPrintBase job({});
    ASSERT_EQ(S_OK, job.Initialize(nullptr, road.factories, road.cache, &road.client));
    // 0, -1 and 54 are refused with E_INVALIDARG, and none of them is posted.
    for (int type : {0, -1, 54}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(E_INVALIDARG, job.StartInternalPrint(type, nullptr));
    }
    EXPECT_EQ(0u, road.Posts());
    // The last one of the 53 page types is still a page type.
    road.Accept(L"/Jobs/JobList/12");
    EXPECT_EQ(S_OK, job.StartInternalPrint(53, nullptr));
    // Page type 53 is posted as webAccessReport.
    EXPECT_NE(std::string::npos, road.LastPostBody().find(">webAccessReport</"));
}

TEST(InternalPrint, APrinterBusyForTheWholeBudgetGivesTheTransientBusyCode)
{
    // The fake clock replaces the kernel API for this scope, so retry sleeps advance fake time and
    // no real time passes.
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    CPrintRoad road;
    // Every POST is answered 503, so the start uses up its whole busy budget.
    road.client.Script(kPrintDyn, {{503, "", {}}});
    CInternalPrintBase job({});
    ASSERT_EQ(S_OK, job.Initialize(nullptr, road.factories, road.cache, &road.client));
    EXPECT_EQ(PrintError_TransientBusy, job.StartInternalPrint(JobType_DiagnosticsPage, nullptr));
    const std::size_t defaultBudgetPosts = road.Posts();
    // 20000 ms of retries at 500 ms steps gives at least 40 POSTs.
    EXPECT_GE(defaultBudgetPosts, 20000u / 500u);  // 20 s of retries every 500 ms

    // A 5000 ms budget is a quarter of the default, so it must use fewer than half of the
    // default's POSTs.
    job.SetTransientBusyWaitTime(5000);
    EXPECT_EQ(PrintError_TransientBusy, job.StartInternalPrint(JobType_DiagnosticsPage, nullptr));
    EXPECT_LT(road.Posts() - defaultBudgetPosts, defaultBudgetPosts / 2);
}

TEST(InternalPrint, WaitFollowsTheJobAndCancelWritesCanceled)
{
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    CPrintRoad road;
    road.Accept(L"/Jobs/JobList/12");
    CInternalPrintBase job({});
    ASSERT_EQ(S_OK, job.Initialize(nullptr, road.factories, road.cache, &road.client));
    ASSERT_EQ(S_OK, job.StartInternalPrint(JobType_DiagnosticsPage, nullptr));
    // Never completes: the wait ends at its time-out without real time passing.
    EXPECT_EQ(JobError_IdleTimeout, job.WaitOnInternalPrint(true, 60000, nullptr));
    // The fake clock moved forward by at least the full 60000 ms time-out.
    EXPECT_GE(clock.GetTickCount(), 60000u);

    // Two answers for the job: the refresh read shows Processing, and the PUT gets 204.
    road.client.Script(L"/Jobs/JobList/12",
                       {{200, JobXml({"/Jobs/JobList/12", "Print", "Processing", "u1"}), {}}, {204, "", {}}});
    EXPECT_EQ(S_OK, job.CancelInternalPrint(nullptr));
    ASSERT_EQ(1u, road.CountRequests(kPut, L"/Jobs/JobList/12"));
    // The PUT body carries the state Canceled.
    EXPECT_NE(std::string::npos, road.client.requests.back().body.find(">Canceled</"));
}

TEST(InternalPrint, ConnectionTimeoutsAreRaisedForTheJobAndPutBack)
{
    CPrintRoad road;
    CConnectedClient client;
    client.SetNoAutoDelete(true);
    CTimeoutConnection& connection = client.connection;
    // Open starts below the 20000 ms floor, read starts above it, and write starts at 0.
    connection.open = 5000;
    connection.read = 30000;
    connection.write = 0;
    {
        CInternalPrintBase job({});
        ASSERT_EQ(S_OK, job.Initialize(nullptr, road.factories, road.cache, &client));
        // While the job lives, each time-out is at least 20000 ms: open goes from 5000 to 20000,
        // read stays at 30000, and write goes from 0 to 20000.
        EXPECT_EQ(20000u, connection.open);
        EXPECT_EQ(30000u, connection.read);
        EXPECT_EQ(20000u, connection.write);
    }
    // Destroying the job puts open back to 5000; read was never raised, so it stays at 30000.
    EXPECT_EQ(5000u, connection.open);
    EXPECT_EQ(30000u, connection.read);
    // A saved 0 means "not raised": the floor stays.
    EXPECT_EQ(20000u, connection.write);
}

TEST(InternalPrint, FrontPanelPagesAreAddedFromTheCapabilities)
{
    CPrintRoad road;
    // The capabilities list configurationPage, an unknown name and wirelessNetworkPage as
    // device-managed types.
    road.client.Script(kPrintCap, {{200,
                                    PrintCapXml("<ipcap:DeviceManagedJobTypes><ipdyn:JobType>configurationPage</"
                                                "ipdyn:JobType><ipdyn:JobType>noSuchPage</ipdyn:JobType>"
                                                "<ipdyn:JobType>wirelessNetworkPage</ipdyn:JobType>"
                                                "</ipcap:DeviceManagedJobTypes>"),
                                    {}}});
    // The set starts with a cleaning page, which must still be there afterwards, because pages are
    // added to the set and do not replace it.
    SupportedPageSet pages{JobType_CleaningPage};
    {
        CInternalPrintCapDataAdaptorHelper helper(road.cache);
        ASSERT_EQ(S_OK, helper.GetSupportedFrontPanelPages(pages, nullptr));
    }
    // The unknown noSuchPage is skipped, and the call still succeeds.
    EXPECT_EQ((SupportedPageSet{JobType_CleaningPage, JobType_ConfigurationPage, JobType_WirelessNetworkPage}),
              pages);

    CPrintRoad bare;
    // Capabilities without DeviceManagedJobTypes still succeed and leave the set unchanged.
    bare.client.Script(kPrintCap, {{200, PrintCapXml(""), {}}});
    SupportedPageSet unchanged{JobType_DiagnosticsPage};
    CInternalPrintCapDataAdaptorHelper helper(bare.cache);
    EXPECT_EQ(S_OK, helper.GetSupportedFrontPanelPages(unchanged, nullptr));
    EXPECT_EQ(SupportedPageSet{JobType_DiagnosticsPage}, unchanged);
    // A helper built without a cache reports DM_E_NOT_INITIALIZED.
    EXPECT_EQ(DM_E_NOT_INITIALIZED,
              CInternalPrintCapDataAdaptorHelper(nullptr).GetSupportedFrontPanelPages(unchanged, nullptr));
}

TEST(InternalPrint, CapabilityPagesMapToTheirCodes)
{
    CPrintRoad road;
    CInternalPrintDynDataAdaptorHelper helper(road.factories);
    CXmlDocumentRef document;
    // Builds the print command for a rib smear cleaning page, then maps its JobType element back;
    // the round trip must give the same code.
    ASSERT_EQ(S_OK, helper.GetInternalPrintCmd(&document, JobType_RibSmearCleaningPage));
    const auto kovr = IXmlDocument::GetDocument<ZRKovrXml::CZRKovrXml>(document.get());
    int code = 0;
    EXPECT_EQ(S_OK, helper.MapCapabilitiesPage(kovr.InternalPrintDyn.first().JobType.first(), code));
    EXPECT_EQ(JobType_RibSmearCleaningPage, code);
}
