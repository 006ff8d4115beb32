// Job list, job waits and the job canceller against a simulated printer.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "FWJobsTestSupport.h"
#include "FleetFixture.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/FWJobCanceler.h"
#include "devicemodel/common/FWJobsHelper.h"
#include "io/CIOFactory.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;

namespace {

// The caller owns the one reference taken here. The result of Initialize is not checked, so a bad
// address shows up only in later requests.
ZRIOStack::IDeviceConnection* Connect(const ZRTest::FleetPrinter& printer)
{
    auto* connection = ZRIOStack::CIOFactory::CreateNetworkConnection(false);
    connection->AddRef();
    const std::string address = printer.address + ":" + std::to_string(printer.Port("http"));
    connection->Initialize(ZRUtils::Utf8ToWide(address).c_str());
    return connection;
}

// The job road of one printer over the network.
struct CJobPrinterRoad : CConnectionJobRoad {
    // The connection, the data folder and the printer's serial are handed to the base road.
    CJobPrinterRoad(const ZRTest::FleetPrinter& printer, const std::filesystem::path& dataFolder)
        : CConnectionJobRoad(Connect(printer), dataFolder, ZRUtils::Utf8ToWide(printer.serial))
    {
    }
    HRESULT CancelActiveJob() { return CancelPrintJobs(cache, client); }
    // The printer's jobs in list order, read through the job list.
    std::vector<FWJobInfo> Jobs()
    {
        // A failed refresh gives an empty list, so a read failure looks the same as a printer with
        // no jobs.
        CFWJobsHelper jobs(cache, client, JobCategory_Print, false);
        if (FAILED(jobs.RefreshData(nullptr))) return {};
        return jobs.JobList();
    }
};

// The two simulated printers start once for the whole suite, and each test resets the jobs it uses
// through SetJobs.
class SimulatedPrinterJobs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fleet = new ZRTest::CFleetFixture(
            {"--printers", "2", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()});
        fleet->Start();
    }
    static void TearDownTestSuite() { delete fleet; }

    // Replaces a printer's jobs and forgets what it received.
    static void SetJobs(const std::string& jobs, int printer = 0)
    {
        const std::string key = "/printers/" + std::to_string(printer);
        std::string answer;
        // Clearing refuseJobCancel stops a refusal set by an earlier test from carrying over.
        // Deleting the records makes every count start at zero.
        ASSERT_EQ(200, fleet->Control("POST", key + "/state", R"({"jobs": )" + jobs + "}", answer)) << answer;
        ASSERT_EQ(200, fleet->Control("POST", key + "/knobs", R"({"refuseJobCancel": null})", answer)) << answer;
        ASSERT_EQ(200, fleet->Control("DELETE", key + "/requests", "", answer));
    }
    // How many documents were written to `path`.
    static std::size_t Writes(const std::string& path) { return Records("puts", path); }
    // How many requests for `path` the printer answered since its records were last forgotten.
    static std::size_t Requests(const std::string& path) { return Records("requests", path); }
    // Records always reads printer 0, whichever printer a test set up. It counts exact "path"
    // fields; the closing quote in the needle keeps "/Jobs/1" from matching "/Jobs/10".
    static std::size_t Records(const std::string& kind, const std::string& path)
    {
        std::string records;
        fleet->Control("GET", "/printers/0/" + kind, "", records);
        std::size_t n = 0;
        const std::string needle = "\"path\": \"" + path + "\"";
        // The next search starts one past the last match, so each occurrence is counted once and
        // the loop ends.
        for (std::size_t at = records.find(needle); at != std::string::npos; at = records.find(needle, at + 1)) ++n;
        return n;
    }

    static ZRTest::CFleetFixture* fleet;
    CTempFolder data;
};

ZRTest::CFleetFixture* SimulatedPrinterJobs::fleet = nullptr;

}  // namespace

// Only the processing and suspended print jobs are cancelled. The scan job reads back as
// processing, the job with a null state reads back as unknown, and the completed job stays
// completed. Exactly two writes are recorded across all five job URLs.
TEST_F(SimulatedPrinterJobs, CancelsThePrintJobsThatCanBeCancelled)
{
    SetJobs(R"([{"state": "Processing"}, {"state": "Suspended"}, {"category": "Scan"},
                {"state": null}, {"state": "Completed"}])");
    CJobPrinterRoad road(fleet->Printers()[0], data.path);
    ASSERT_EQ(S_OK, road.initResult);
    const auto before = road.Jobs();
    ASSERT_EQ(5u, before.size());
    ASSERT_EQ(S_OK, road.CancelActiveJob());

    std::vector<LONG> states;
    for (const FWJobInfo& job : road.Jobs()) states.push_back(job.JobState);
    EXPECT_EQ((std::vector<LONG>{JobState_Canceled, JobState_Canceled, JobState_Processing, JobState_Unknown,
                                 JobState_Completed}),
              states);
    std::size_t writes = 0;
    for (const FWJobInfo& job : before) writes += Writes(ZRUtils::WideToUtf8(job.JobUrl));
    EXPECT_EQ(2u, writes);
}

TEST_F(SimulatedPrinterJobs, AnEmptyJobListIsNothingToCancel)
{
    SetJobs("[]");
    CJobPrinterRoad road(fleet->Printers()[0], data.path);
    EXPECT_TRUE(road.Jobs().empty());
    EXPECT_EQ(S_OK, road.CancelActiveJob());
    std::string puts;
    fleet->Control("GET", "/printers/0/puts", "", puts);
    // No "path" field in the puts record means no document was written to the printer at all.
    EXPECT_EQ(std::string::npos, puts.find("\"path\""));
}

TEST_F(SimulatedPrinterJobs, ARefusedCancelIsReportedAfterTheOtherJobsAreCancelled)
{
    SetJobs(R"([{}, {}, {}])");
    CJobPrinterRoad road(fleet->Printers()[0], data.path);
    const auto before = road.Jobs();
    ASSERT_EQ(3u, before.size());
    // The job handled first (lowest URL) is refused; the two after it are cancelled.
    std::wstring refused = before[0].JobUrl;
    // std::min compares the wide strings lexicographically, which matches the order in which the
    // canceller handles the jobs.
    for (const FWJobInfo& job : before) refused = std::min(refused, job.JobUrl);
    std::string answer;
    ASSERT_EQ(200, fleet->Control("POST", "/printers/0/knobs",
                                  R"({"refuseJobCancel": [")" + ZRUtils::WideToUtf8(refused) + R"("]})", answer));
    // The refused job's HTTP 409 is returned only after the other jobs have been cancelled.
    EXPECT_EQ(HttpStatusResult(409), road.CancelActiveJob());
    for (const FWJobInfo& job : road.Jobs())
        EXPECT_EQ(job.JobUrl == refused ? JobState_Processing : JobState_Canceled, job.JobState) << job.JobUrl;
}

// The wait's progress sink: once the printer has answered a read of the job (the waiter saw
// it running), the held job is released and completes.
class CReleaseWhenSeen : public ZRUtils::CProgress {
public:
    CReleaseWhenSeen(std::function<std::size_t()> reads, std::function<bool()> release)
        : m_reads(std::move(reads)), m_release(std::move(release))
    {
    }
    // Each progress call polls the read count. Release is attempted only after at least one read,
    // and if it fails, released stays false so the next call tries again.
    bool OnProgress(double, DWORD, va_list) override
    {
        if (!released && m_reads() > 0) released = m_release();
        return true;
    }
    bool released = false;

private:
    std::function<std::size_t()> m_reads;
    std::function<bool()> m_release;
};

TEST_F(SimulatedPrinterJobs, WaitsUntilAJobCompletes)
{
    // Held: the job runs until the test releases it.
    SetJobs(R"([{}])");
    CJobPrinterRoad road(fleet->Printers()[0], data.path);
    const auto before = road.Jobs();
    ASSERT_EQ(1u, before.size());
    const std::wstring url = before[0].JobUrl;
    const std::string path = ZRUtils::WideToUtf8(url);
    CFWJobsHelper jobs(road.cache, road.client, JobCategory_Print, true);
    // With a timeout of 0, asking to wait for the job not being done returns S_OK at once, because
    // the held job is running.
    EXPECT_EQ(S_OK, jobs.WaitUntilJobState(url, false, 0, nullptr)) << "running at first";

    std::string answer;
    // The records are cleared here so that Requests counts only the reads made during the wait.
    ASSERT_EQ(200, fleet->Control("DELETE", "/printers/0/requests", "", answer));
    CReleaseWhenSeen release([&] { return Requests(path); },
                             [&] {
                                 // The job id is the part of the URL after the last slash; posting
                                 // zero seconds to it ends the hold.
                                 const std::string job = "/printers/0/jobs/" + path.substr(path.rfind('/') + 1);
                                 return 200 == fleet->Control("POST", job, R"({"seconds": 0})", answer);
                             });
    EXPECT_EQ(S_OK, jobs.WaitUntilJobState(url, true, 60000, &release));
    EXPECT_TRUE(release.released) << answer;
    EXPECT_EQ(JobState_Completed, jobs.CurrentJob().JobState);
    // At least two reads are expected: one that saw the job running and one that saw it completed.
    EXPECT_LE(2u, Requests(path)) << "read running, then completed";
    EXPECT_EQ(S_OK, jobs.CancelJob(url, true, nullptr));
    EXPECT_EQ(0u, Writes(ZRUtils::WideToUtf8(url))) << "a completed job is not cancelled";
}

// Each thread has its own temp folder, road and array slot, so the two cancellations share no
// state. The copy job and the scan job read back as processing.
TEST_F(SimulatedPrinterJobs, TwoPrintersCancelAtOnceEachItsOwnJobs)
{
    SetJobs(R"([{}, {}, {"category": "Copy"}])", 0);
    SetJobs(R"([{"state": "Blocked"}, {"category": "Scan"}])", 1);
    HRESULT results[2] = {E_FAIL, E_FAIL};
    std::vector<LONG> states[2];
    auto cancel = [&](int i) {
        CTempFolder folder;
        CJobPrinterRoad road(fleet->Printers()[static_cast<std::size_t>(i)], folder.path);
        results[i] = road.CancelActiveJob();
        for (const FWJobInfo& job : road.Jobs()) states[i].push_back(job.JobState);
    };
    std::thread first(cancel, 0);
    std::thread second(cancel, 1);
    first.join();
    second.join();
    EXPECT_EQ(S_OK, results[0]);
    EXPECT_EQ(S_OK, results[1]);
    EXPECT_EQ((std::vector<LONG>{JobState_Canceled, JobState_Canceled, JobState_Processing}), states[0]);
    EXPECT_EQ((std::vector<LONG>{JobState_Canceled, JobState_Processing}), states[1]);
}
