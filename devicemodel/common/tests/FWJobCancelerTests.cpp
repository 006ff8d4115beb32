// The job canceller: every active job of its category is cancelled and must
// read back Canceled; the first failure is the answer.
#include <gtest/gtest.h>

#include "FWJobsTestSupport.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/FWJobCanceler.h"
#include "devicemodel/common/FWJobInfo.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;

namespace {

// The job list path that the canceller reads first; the road registers job:Jobs at this path.
const std::wstring kJobs = L"/Jobs/JobList";

// A 200 answer that carries one Print job at url in the given state, with update u1.
Answer JobAnswer(const std::string& url, const std::string& state)
{
    return {200, JobXml({url, "Print", state, "u1"}), {}};
}

// What one handled job sees: the refresh, the PUT, the read-back (the fake
// answers by URI alone, so the three share one queue).
std::vector<Answer> CancelAnswers(const std::string& url, int putStatus, const std::string& after)
{
    // after is the state the read-back shows. The cases below show that an accepted PUT whose
    // read-back is not Canceled still counts as a failed job.
    return {JobAnswer(url, "Processing"), {putStatus, "", {}}, JobAnswer(url, after)};
}

// Runs one Print-category canceller over the road's cache and scripted client.
HRESULT Cancel(CJobRoad& road, ZRUtils::IProgress* progress = nullptr)
{
    return CancelPrintJobs(road.cache, &road.client, progress);
}

}  // namespace

TEST(FWJobCanceler, AnIdlePrinterIsReadOnce)
{
    // A 204 list, and a list with only a completed print job and a scan job, both leave nothing to
    // cancel, so the list read is the only request.
    for (const Answer& list :
         {Answer{204, "", {}}, Answer{200,
                                      JobListXml({{"/Jobs/JobList/1", "Print", "Completed", "u1"},
                                                  {"/Jobs/JobList/2", "Scan", "Processing", "u2"}}),
                                      {}}}) {
        CJobRoad road;
        road.client.Script(kJobs, {list});
        EXPECT_EQ(S_OK, Cancel(road));
        ASSERT_EQ(1u, road.client.requests.size());
        EXPECT_EQ(kJobs, road.client.requests[0].uri);
    }
}

TEST(FWJobCanceler, TheFirstFailedJobIsTheAnswer)
{
    // Each case gives the PUT status and read-back state for two active print jobs. The expected
    // code is the first failure in list order: a refused PUT gives HttpStatusResult of its status,
    // and an accepted PUT whose read-back is not Canceled gives E_FAIL.
    struct Case {
        const char* name;
        int firstPut;
        const char* firstAfter;
        int secondPut;
        const char* secondAfter;
        HRESULT expected;
    } cases[] = {
        {"both cancelled", 204, "Canceled", 204, "Canceled", S_OK},
        {"first refused, second cancelled", 409, "Processing", 204, "Canceled", HttpStatusResult(409)},
        {"first cancelled, second refused", 204, "Canceled", 403, "Processing", HttpStatusResult(403)},
        {"first finished meanwhile, second refused", 204, "Completed", 409, "Processing", E_FAIL},
        {"first refused, second finished meanwhile", 409, "Processing", 204, "Completed", HttpStatusResult(409)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJobRoad road;
        // Processing and Blocked both count as active, since each job must get exactly one PUT.
        road.client.Script(kJobs, {{200,
                                    JobListXml({{"/Jobs/JobList/1", "Print", "Processing", "u1"},
                                                {"/Jobs/JobList/2", "Print", "Blocked", "u2"}}),
                                    {}}});
        road.client.Script(L"/Jobs/JobList/1", CancelAnswers("/Jobs/JobList/1", c.firstPut, c.firstAfter));
        road.client.Script(L"/Jobs/JobList/2", CancelAnswers("/Jobs/JobList/2", c.secondPut, c.secondAfter));
        EXPECT_EQ(c.expected, Cancel(road));
        // A failure does not stop the jobs after it.
        EXPECT_EQ(1u, road.CountRequests(kPut, L"/Jobs/JobList/1"));
        EXPECT_EQ(1u, road.CountRequests(kPut, L"/Jobs/JobList/2"));
    }
}

TEST(FWJobCanceler, OnlyPausedOrRunningJobsOfTheCategoryAreTouched)
{
    CJobRoad road;
    // Suspended counts as active. The job with no state, the scan job and the suspended copy job
    // are left alone.
    road.client.Script(kJobs, {{200,
                                JobListXml({{"/Jobs/JobList/1", "Print", "Suspended", "u1"},
                                            {"/Jobs/JobList/2", "Print", "", "u2"},
                                            {"/Jobs/JobList/3", "Scan", "Processing", "u3"},
                                            {"/Jobs/JobList/4", "Copy", "Suspended", "u4"}}),
                                {}}});
    road.client.Script(L"/Jobs/JobList/1", CancelAnswers("/Jobs/JobList/1", 204, "Canceled"));
    EXPECT_EQ(S_OK, Cancel(road));
    EXPECT_EQ(1u, road.CountRequests(kPut, L"/Jobs/JobList/1"));
    // Untouched jobs get no request of any kind, not even the refresh GET.
    for (const wchar_t* untouched : {L"/Jobs/JobList/2", L"/Jobs/JobList/3", L"/Jobs/JobList/4"})
        EXPECT_EQ(0u, road.client.CountRequests(untouched)) << untouched;
}

TEST(FWJobCanceler, AStopAtTheEndWinsOverAFailedJob)
{
    // One active print job whose PUT the printer refuses with 409.
    auto script = [](CJobRoad& road) {
        road.client.Script(kJobs, {{200, JobListXml({{"/Jobs/JobList/1", "Print", "Processing", "u1"}}), {}}});
        road.client.Script(L"/Jobs/JobList/1", CancelAnswers("/Jobs/JobList/1", 409, "Processing"));
    };
    int reports = 0;
    {
        CJobRoad road;
        script(road);
        CCountingProgress progress;
        // The first run counts how many progress reports a full cancel makes, so the second run
        // can stop at exactly the last one.
        EXPECT_EQ(HttpStatusResult(409), Cancel(road, &progress));
        reports = progress.reports;
    }
    CJobRoad road;
    script(road);
    CCountingProgress progress(reports);  // only the last report says stop
    // A stop at the final report replaces the 409 with DM_E_CANCELLED, even though the PUT was
    // still sent once.
    EXPECT_EQ(DM_E_CANCELLED, Cancel(road, &progress));
    EXPECT_EQ(1u, road.CountRequests(kPut, L"/Jobs/JobList/1"));

    CJobRoad early;
    script(early);
    // A stop at the first report fails the cancel before any PUT is sent.
    CCountingProgress stopAtOnce(1);
    EXPECT_TRUE(FAILED(Cancel(early, &stopAtOnce)));
    EXPECT_EQ(0u, early.CountRequests(kPut, L"/Jobs/JobList/1"));
}

TEST(FWJobCanceler, AcceptsMissingPartsAndKeepsOneReferenceEach)
{
    auto* canceler = new CFWJobCanceler();
    canceler->AddRef();
    // Initializing with no cache and no client succeeds, but cancelling then reports
    // DM_E_NOT_INITIALIZED.
    EXPECT_EQ(S_OK, canceler->Initialize(nullptr, nullptr, JobCategory_Print));
    EXPECT_EQ(DM_E_NOT_INITIALIZED, canceler->CancelActiveJob(nullptr));

    CJobRoad road;
    const LONG before = road.cache->GetRefCount();
    // A second Initialize with the same cache does not add a second reference, so the count rises
    // by one only.
    EXPECT_EQ(S_OK, canceler->Initialize(road.cache, &road.client, JobCategory_Print));
    EXPECT_EQ(S_OK, canceler->Initialize(road.cache, &road.client, JobCategory_Print));
    EXPECT_EQ(before + 1, road.cache->GetRefCount());
    // Releasing the last reference frees the canceller, and its cache reference is returned with
    // it.
    EXPECT_EQ(0, canceler->Release());
    EXPECT_EQ(before, road.cache->GetRefCount());
}
