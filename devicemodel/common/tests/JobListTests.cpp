// The job list: reading it, locking the active jobs, single job reads,
// waiting for a job state and cancelling a job.
#include <gtest/gtest.h>

#include <fstream>

#include "FWJobsTestSupport.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/FWJobsDataAdaptorHelper.h"
#include "devicemodel/common/FWJobsHelper.h"
#include "io/CIOStub.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;

namespace {

const std::wstring kJobs = L"/Jobs/JobList";
const std::wstring kJob7 = L"/Jobs/JobList/7";

// A 200 job list answer; a non-empty etag is sent as the ETag header.
Answer ListAnswer(const std::vector<JobSpec>& jobs, const std::wstring& etag = L"")
{
    Answer answer{200, JobListXml(jobs), {}};
    if (!etag.empty()) answer.headers[L"ETag"] = etag;
    return answer;
}

// A job answer per state text; "" answers 204, "404" answers 404.
std::vector<Answer> JobAnswers(const std::vector<std::string>& states)
{
    std::vector<Answer> answers;
    for (const std::string& state : states) {
        if (state.empty())
            answers.push_back({204, "", {}});
        else if (state == "404")
            answers.push_back({404, "", {}});
        else
            answers.push_back({200, JobXml({"/Jobs/JobList/7", "Print", state, "u1"}), {}});
    }
    return answers;
}

}  // namespace

TEST(JobList, ReadsJobsInOrderAndAsksAgainWithTheLastJobsUpdate)
{
    CJobRoad road;
    // Three reads of the list: a full list with the ETag "u5" in quotes, then 304, then 204.
    road.client.Script(kJobs, {ListAnswer({{"/Jobs/JobList/2", "Print", "Processing", "u2"},
                                           {"/Jobs/JobList/1", "Scan", "Completed", "u5"}},
                                          L"\"u5\""),
                               {304, "", {}},
                               {204, "", {}}});
    CFWJobsHelper jobs(road.cache, &road.client, JobCategory_Print, false);
    ASSERT_EQ(S_OK, jobs.RefreshData(nullptr));
    // The list keeps both jobs in document order, including the scan job. Filtering by category
    // happens only when active jobs are locked.
    ASSERT_EQ(2u, jobs.JobList().size());
    const FWJobInfo& first = jobs.JobList()[0];
    EXPECT_EQ(L"/Jobs/JobList/2", first.JobUrl);
    EXPECT_EQ(JobState_Processing, first.JobState);
    EXPECT_EQ(JobCategory_Print, first.JobCategory);
    EXPECT_EQ(L"u2", first.JobStateUpdate);
    EXPECT_EQ(JobState_Completed, jobs.JobList()[1].JobState);
    EXPECT_EQ(JobCategory_Scan, jobs.JobList()[1].JobCategory);
    // The first read sends no conditional header.
    EXPECT_EQ(L"", road.client.requests[0].extraHeaders);
    // Locks before the 304 and 204 reads, so the loop can check that the locked job survives both
    // of them.
    jobs.LockActiveJobs();

    // Not modified, then no content: both succeed and change nothing.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(S_OK, jobs.RefreshData(nullptr));
        // Later reads are conditional on u5, with the quotes removed.
        EXPECT_EQ(L"If-None-Match: u5\r\n", road.client.requests.back().extraHeaders);
        EXPECT_EQ(2u, jobs.JobList().size());
        FWJobInfo locked;
        // Position 1 still holds the active print job locked earlier.
        EXPECT_TRUE(jobs.GetActiveJob(1, locked));
        EXPECT_EQ(L"/Jobs/JobList/2", locked.JobUrl);
    }
}

TEST(JobList, ABadJobStopsTheReadAndKeepsTheJobsBeforeIt)
{
    const JobSpec good{"/Jobs/JobList/1", "Print", "Processing", "u1"};
    struct Case {
        const char* name;
        std::string body;
        HRESULT expected;
        std::size_t kept;
    } cases[] = {
        {"unknown state", JobListXml({good, {"/Jobs/JobList/2", "Print", "Sleeping", "u2"}, good}), E_INVALIDARG, 1},
        {"unknown category", JobListXml({good, {"/Jobs/JobList/2", "Fold", "Processing", "u2"}}), E_INVALIDARG, 1},
        {"children optional", JobListXml({good, {"/Jobs/JobList/2", "", "", ""}}), S_OK, 2},
        {"empty list", JobListXml({}), S_OK, 0},
        {"not a job list", Kovr(R"(<psdyn:ProductStatusDyn xmlns:psdyn="{psdyn}"/>)"), DM_E_WRONG_ROOT, 3},
        {"broken text", "<jobs:JobList", DM_E_PARSE, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJobRoad road;
        // Each case first reads three good jobs, so a kept count of 3 means the old list was left
        // in place.
        road.client.Script(kJobs, {ListAnswer({good, good, good}), {200, c.body, {}}});
        CFWJobsHelper jobs(road.cache, &road.client, JobCategory_Print, false);
        ASSERT_EQ(S_OK, jobs.RefreshData(nullptr));
        EXPECT_EQ(c.expected, jobs.RefreshData(nullptr));
        EXPECT_EQ(c.kept, jobs.JobList().size());
    }
}

TEST(JobList, LockedJobsAreTheActiveJobsOfTheCategoryInUrlOrder)
{
    CJobRoad road;
    road.client.Script(kJobs, {ListAnswer({{"/Jobs/JobList/9", "Print", "Processing", "u1"},
                                           {"/Jobs/JobList/10", "Print", "Suspended", "u2"},
                                           {"/Jobs/JobList/11", "Print", "Completed", "u3"},
                                           {"/Jobs/JobList/12", "Scan", "Processing", "u4"},
                                           {"/Jobs/JobList/13", "Print", "", "u5"},
                                           {"/Jobs/JobList/14", "Print", "Canceled", "u6"}}),
                               ListAnswer({{"/Jobs/JobList/10", "Print", "Completed", "u7"},
                                           {"/Jobs/JobList/12", "Scan", "Processing", "u4"}})});
    CFWJobsHelper jobs(road.cache, &road.client, JobCategory_Print, false);
    FWJobInfo job;
    job.JobUrl = L"untouched";
    // Before any read there is no active job, so the lookup fails without touching its output and
    // the category counts as idle.
    EXPECT_FALSE(jobs.GetActiveJob(1, job));
    EXPECT_EQ(L"untouched", job.JobUrl);
    EXPECT_TRUE(jobs.IsJobCategoryIdle());

    ASSERT_EQ(S_OK, jobs.RefreshData(nullptr));
    EXPECT_FALSE(jobs.IsJobCategoryIdle());
    // Locking takes the Processing, Suspended and state-less print jobs. The Completed and
    // Canceled jobs and the scan job are left out.
    jobs.LockActiveJobs();
    std::vector<std::wstring> order;
    // Positions count from 1 and end at the first miss. The order is plain text order, so
    // "/Jobs/JobList/10" and "/Jobs/JobList/13" sort before "/Jobs/JobList/9".
    for (int n = 1; jobs.GetActiveJob(n, job); ++n) order.push_back(job.JobUrl);
    EXPECT_EQ((std::vector<std::wstring>{L"/Jobs/JobList/10", L"/Jobs/JobList/13", L"/Jobs/JobList/9"}), order);
    // Position 0 is never a valid position.
    EXPECT_FALSE(jobs.GetActiveJob(0, job));

    // Listed jobs take their new record; a job that left keeps its old one.
    ASSERT_EQ(S_OK, jobs.RefreshData(nullptr));
    // After the second read no print job is active, so the category is idle, yet the lock still
    // returns all three jobs.
    EXPECT_TRUE(jobs.IsJobCategoryIdle());
    ASSERT_TRUE(jobs.GetActiveJob(1, job));
    // Job 10 is listed again and has taken its new Completed record.
    EXPECT_EQ(JobState_Completed, job.JobState);
    ASSERT_TRUE(jobs.GetActiveJob(3, job));
    // Job 9 has left the list and keeps its Processing record.
    EXPECT_EQ(L"/Jobs/JobList/9", job.JobUrl);
    EXPECT_EQ(JobState_Processing, job.JobState);
}

TEST(JobList, ASingleJobIsReadFromItsOwnUrl)
{
    CJobRoad road;
    // Four reads of job 7: a job, no content, a job list, and not found.
    road.client.Script(kJob7, {{200, JobXml({"/Jobs/JobList/7", "Print", "Suspended", "u3"}), {}},
                               {204, "", {}},
                               {200, JobListXml({{"/Jobs/JobList/7", "Print", "Processing", "u3"}}), {}},
                               {404, "", {}}});
    CFWJobsHelper jobs(road.cache, &road.client, JobCategory_Print, false);
    FWJobInfo job;
    ASSERT_EQ(S_OK, jobs.GetJob(kJob7, job));
    EXPECT_EQ(kJob7, job.JobUrl);
    EXPECT_EQ(JobState_Suspended, job.JobState);
    EXPECT_EQ(L"u3", job.JobStateUpdate);

    EXPECT_EQ(S_OK, jobs.GetJob(kJob7, job)) << "no content";
    // No content still succeeds, but it resets the output to an empty URL and an unknown state.
    EXPECT_EQ(L"", job.JobUrl);
    EXPECT_EQ(JobState_Unknown, job.JobState);
    EXPECT_EQ(E_ACCESSDENIED, jobs.GetJob(kJob7, job)) << "a job list where a job belongs";
    EXPECT_TRUE(FAILED(jobs.GetJob(kJob7, job))) << "not found";

    // A null document gives E_INVALIDARG, and a document of another type gives E_ACCESSDENIED.
    EXPECT_EQ(E_INVALIDARG, jobs.GetJob(static_cast<IXmlDocument*>(nullptr), job));
    CXmlDocumentRef other;
    ASSERT_EQ(S_OK, road.cache->CreateEmptyDocument(L"kovr:qmKovrProductStatusDyn", &other));
    EXPECT_EQ(E_ACCESSDENIED, jobs.GetJob(other.get(), job));
}

TEST(JobList, WaitsForTheJobStateAtHalfSecondPolls)
{
    struct Case {
        const char* name;
        std::vector<std::string> states;  // successive reads of the job
        bool idle;
        DWORD maxTime;
        HRESULT expected;
        std::size_t reads;
    } cases[] = {
        {"completes after two polls", {"Processing", "Processing", "Completed"}, true, 5000, S_OK, 3},
        {"never completes", {"Processing"}, true, 1000, JobError_IdleTimeout, 3},
        {"leaves Completed", {"Completed", "Processing"}, false, 5000, S_OK, 2},
        {"no time to leave Completed", {"Completed"}, false, 0, JobError_ActiveTimeout, 1},
        {"first read settles it", {"Blocked"}, false, 0, S_OK, 1},
        {"no content is not Completed", {""}, false, 5000, S_OK, 1},
        {"cancelled on the printer", {"Processing", "Canceled"}, true, 5000, JobError_Canceled, 2},
        {"printer error", {"ProcessingError"}, true, 5000, JobError_ProcessingError, 1},
        {"job gone", {"Processing", "404"}, true, 5000, E_FAIL, 2},
    };
    // With idle set, the wait lasts until the job is Completed; Canceled, ProcessingError or a
    // failed read end it with an error. Without idle, any read that is not Completed ends it, and
    // no content counts as not Completed. The last scripted answer repeats, so "never completes"
    // with a 1000 ms limit reads at 0, 500 and 1000 ms: three reads.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start is 700 ms before the 32-bit tick count wraps, so after 1000 ms the tick reads
        // 299. That span must still count as 1000 ms elapsed for the read count to match.
        ZRWinApi::CFakeClockKernelApi clock(0xFFFFFFFFu - 700);  // the tick count wraps during the wait
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
        CJobRoad road;
        road.client.Script(kJob7, JobAnswers(c.states));
        CFWJobsHelper jobs(road.cache, &road.client, JobCategory_Print, false);
        const HRESULT hr = jobs.WaitUntilJobState(kJob7, c.idle, c.maxTime, nullptr);
        if (c.expected == E_FAIL)
            EXPECT_TRUE(FAILED(hr));
        else
            EXPECT_EQ(c.expected, hr);
        EXPECT_EQ(c.reads, road.client.CountRequests(kJob7));
        // Every read except the first comes after one half-second sleep.
        EXPECT_EQ(c.reads - 1, clock.SleepCalls());
    }
}

TEST(JobList, AStopFromTheCallerEndsTheWait)
{
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    // A stop at the first report comes before any read; a stop at the second comes after one read.
    for (int stopAt : {1, 2}) {
        CJobRoad road;
        road.client.Script(kJob7, JobAnswers({"Processing"}));
        CFWJobsHelper jobs(road.cache, &road.client, JobCategory_Print, false);
        CCountingProgress progress(stopAt);
        EXPECT_EQ(DM_E_CANCELLED, jobs.WaitUntilJobState(kJob7, true, 60000, &progress));
        EXPECT_EQ(static_cast<std::size_t>(stopAt - 1), road.client.CountRequests(kJob7));
    }
}

TEST(JobList, CancelWritesCanceledOnlyToAJobThatIsStillActive)
{
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    {
        // The wait saw the job complete: nothing to send.
        CJobRoad road;
        road.client.Script(kJob7, JobAnswers({"Processing", "Completed"}));
        CFWJobsHelper jobs(road.cache, &road.client, JobCategory_Print, false);
        ASSERT_EQ(S_OK, jobs.WaitUntilJobState(kJob7, true, 5000, nullptr));
        EXPECT_EQ(S_OK, jobs.CancelJob(kJob7, true, nullptr));
        EXPECT_EQ(0u, road.CountRequests(kPut, kJob7));
    }
    struct Case {
        const char* name;
        bool refresh;
        std::vector<std::string> states;
        int putStatus;
        HRESULT expected;
        std::size_t puts;
    } cases[] = {
        {"refreshed and active", true, {"Processing"}, 204, S_OK, 1},
        {"refreshed and finished", true, {"Completed"}, 204, S_OK, 0},
        {"refreshed and already cancelled", true, {"Canceled"}, 204, S_OK, 0},
        {"refresh fails", true, {"404"}, 204, E_FAIL, 0},
        {"not refreshed", false, {"Completed"}, 204, S_OK, 1},
        {"printer refuses", true, {"Suspended"}, 409, HttpStatusResult(409), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJobRoad road;
        // The fake answers by URI alone: the PUT takes the answer after the refresh.
        std::vector<Answer> answers{Answer{c.putStatus, "", {}}};
        // With refresh on, the read's answer is queued ahead of the PUT's answer.
        if (c.refresh) answers.insert(answers.begin(), JobAnswers(c.states).front());
        road.client.Script(kJob7, answers);
        CFWJobsHelper jobs(road.cache, &road.client, JobCategory_Print, c.refresh);
        const HRESULT hr = jobs.CancelJob(kJob7, true, nullptr);
        if (c.expected == E_FAIL)
            EXPECT_TRUE(FAILED(hr));
        else
            EXPECT_EQ(c.expected, hr);
        EXPECT_EQ(c.puts, road.CountRequests(kPut, kJob7));
    }
}

// Over the test-stub connection and the real HTTP client: what goes on the wire.
class JobListOverStub : public ::testing::Test {
protected:
    // Members are built in declaration order, so data.path exists before the road is built over
    // the stub's connection.
    JobListOverStub()
        : stub(ZRTest::CreateIOStub()), road(dynamic_cast<ZRIOStack::IDeviceConnection*>(stub), data.path, L"SN0001")
    {
        // The stub reads its responses from the second temp folder.
        stub->SetResponseFilePath(responses.path.wstring().c_str());
    }
    // Queues a whole HTTP response for a method and URI.
    void Respond(int method, const std::wstring& uri, const std::string& response)
    {
        // Each response goes into its own numbered file, and its name is appended to the queue for
        // that method and URI, so repeated answers to one URI are served in turn.
        const std::string name = "answer" + std::to_string(++m_files) + ".txt";
        std::ofstream(responses.path / name, std::ios::binary) << response;
        (*stub->GetOptions()->uriMaps[method])[uri].push_back(ZRUtils::Utf8ToWide(name));
    }
    // The raw text of the last request the stub received.
    std::string LastRequest() const { return reinterpret_cast<const char*>(stub->GetRequest()); }

    CTempFolder data;
    CTempFolder responses;
    ZRTest::IStubOptions* stub;
    CConnectionJobRoad road;

private:
    int m_files = 0;
};

TEST_F(JobListOverStub, AnEmptyJobListAnswersNoContent)
{
    ASSERT_EQ(S_OK, road.initResult);
    const std::string body = JobListXml({{"/Jobs/JobList/7", "Print", "Processing", "u4"}});
    // The first GET answers 200 with ETag "u4", and the second answers 204.
    Respond(kGet, kJobs,
            "HTTP/1.1 200 OK\r\nETag: \"u4\"\r\nContent-Type: text/xml\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    Respond(kGet, kJobs, "HTTP/1.1 204 No Content\r\n\r\n");
    CFWJobsHelper jobs(road.cache, road.client, JobCategory_Print, false);
    ASSERT_EQ(S_OK, jobs.RefreshData(nullptr));
    // The request line must come at the very start of the request text.
    EXPECT_EQ(0u, LastRequest().find("GET /Jobs/JobList HTTP/1.1\r\n"));
    ASSERT_EQ(1u, jobs.JobList().size());
    EXPECT_EQ(S_OK, jobs.RefreshData(nullptr));
    // The second read is conditional on u4, with the quotes removed.
    EXPECT_NE(std::string::npos, LastRequest().find("\r\nIf-None-Match: u4\r\n"));
    // The 204 keeps the one job from the first read.
    EXPECT_EQ(1u, jobs.JobList().size());
}

TEST_F(JobListOverStub, TheCancelIsAPutOfTheJobWithStateCanceled)
{
    ASSERT_EQ(S_OK, road.initResult);
    Respond(kPut, kJob7, "HTTP/1.1 204 No Content\r\n\r\n");
    CFWJobsHelper jobs(road.cache, road.client, JobCategory_Print, false);
    ASSERT_EQ(S_OK, jobs.CancelJob(kJob7, true, nullptr));
    // The cancel goes out as a PUT to the job's own URL.
    EXPECT_EQ(0u, LastRequest().find("PUT /Jobs/JobList/7 HTTP/1.1\r\n"));

    // The body reads back as the job with the state Canceled.
    const std::string body = reinterpret_cast<const char*>(stub->GetContent());
    CXmlDocumentRef sent;
    // Parses the sent body back as a single job document.
    ASSERT_EQ(S_OK, road.factories->DeserializeFromText(L"job:Job", body, &sent)) << body;
    // A reader built without a cache can still decode a document it is given.
    CFWJobsDataAdaptorHelper reader(nullptr);
    FWJobInfo job;
    ASSERT_EQ(S_OK, reader.GetJob(sent.get(), job));
    EXPECT_EQ(kJob7, job.JobUrl);
    EXPECT_EQ(JobState_Canceled, job.JobState);
    // Only the URL and the state are sent, so the category reads back as unknown; the URL comes
    // before the state in the body.
    EXPECT_EQ(JobCategory_Unknown, job.JobCategory);
    EXPECT_LT(body.find("JobUrl"), body.find("JobState"));
}
