// Installing network printers (NetworkInstallScenarios.cpp) on a private
// CUPS server (tests/e2e/cups.sh) with simulated printers: the queues are
// the ones `lpstat -v` lists, and a page printed to a queue must reach the
// printer's port 9100. Beside them, what only a real server shows: one that
// freezes, and printers found with model names beyond ASCII.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "CupsFleetSuite.h"
#include "CupsRequestProxy.h"
#include "NetworkInstallSuite.h"
#include "StoppedLockHolder.h"
#include "network/CNetworkDevices.h"
#include "platform/logging/LogFlags.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/ScopedApi.h"
#include "pnp/ClassInstallers.h"
#include "search/CDeviceDiscovery.h"
#include "spooler/CCupsSpooler.h"
#include "spooler/CPrinterClassInstaller.h"
#include "spooler/CSpoolerJournal.h"

namespace ZRDeviceManager::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The server and two simulated printers start with the first test of a suite
// and stop after its last.
class CCupsBackEnd : public ISpoolerBackEnd {
public:
    std::string Start(const std::filesystem::path& root) override
    {
        if (!m_started) m_suite.Start("2");
        m_started = true;
        if (!m_suite.skip.empty()) return m_suite.skip;
        m_records = root / "cups-records";
        m_spooler = std::make_unique<CCupsSpooler>(m_suite.cups->Socket(), m_records.string(), kCallLimitMs);
        return {};
    }
    void Stop() override
    {
        if (!m_spooler) return;
        m_spooler.reset();
        // Nothing of one test reaches the next, not even a server it froze.
        m_suite.cups->Resume();
        for (const PrinterListEntry& queue : Queues())
            m_suite.cups->Run({"lpadmin", "-x", ZRUtils::WideToUtf8(queue.name)});
    }
    void Finish() override
    {
        m_suite.Stop();
        m_started = false;
    }

    const char* Name() const override { return "Cups"; }

    ZRWinApi::ISpoolerApi* Api() override { return m_spooler.get(); }
    std::string Address(int printer) const override
    {
        return m_suite.fleet->Printers()[static_cast<size_t>(printer)].address;
    }
    // The queues `lpstat -v` lists, a line "device for NAME: URI" each.
    std::vector<PrinterListEntry> Queues() const override
    {
        std::string out;
        m_suite.cups->Run({"lpstat", "-v"}, &out);
        std::vector<PrinterListEntry> queues;
        const std::string lead = "device for ";
        for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
            const size_t name = at + lead.size(), colon = out.find(": ", name), end = out.find('\n', name);
            if (colon >= end) continue;
            queues.push_back({ZRUtils::Utf8ToWide(out.substr(name, colon - name)),
                              ZRUtils::Utf8ToWide(out.substr(colon + 2, end - colon - 2))});
        }
        return queues;
    }
    std::vector<SpoolerPort> Ports() const override { return CSpoolerStore(m_records.string(), false).Load().ports; }
    std::filesystem::path RecordsFolder() const override { return m_records; }
    // The records' store and the journal.
    std::vector<std::string> Locks() const override { return {"spooler.lock", "undo.lock"}; }
    DWORD CallLimitMs() const override { return kCallLimitMs; }
    void ForgetArrivals(int printer) override
    {
        std::string body;
        m_suite.fleet->Control("DELETE", "/printers/" + std::to_string(printer) + "/requests", "", body);
    }
    void ExpectArrival(int printer, size_t bytes) override
    {
        const std::string length = "\"length\": " + std::to_string(bytes);
        std::string body;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        do {
            m_suite.fleet->Control("GET", "/printers/" + std::to_string(printer) + "/uploads", "", body);
            if (body.find(length) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < deadline);
        EXPECT_NE(body.find(length), std::string::npos) << body;
        EXPECT_NE(body.find("\"complete\": true"), std::string::npos) << body;
    }

    CCupsFleetSuite m_suite;
    std::filesystem::path m_records;

private:
    static constexpr DWORD kCallLimitMs = 5000;

    bool m_started = false;
    std::unique_ptr<CCupsSpooler> m_spooler;
};

CCupsBackEnd g_cups;

INSTANTIATE_TEST_SUITE_P(, NetworkInstallTest, ::testing::Values(&g_cups));

// What only a real server shows.
class NetworkInstallCupsTest : public NetworkInstallTest {
protected:
    ZRTest::CCupsFixture& Cups() const { return *g_cups.m_suite.cups; }
    const ZRTest::FleetPrinter& Sim(int i) const { return g_cups.m_suite.fleet->Printers()[static_cast<size_t>(i)]; }
};

INSTANTIATE_TEST_SUITE_P(, NetworkInstallCupsTest, ::testing::Values(&g_cups));

// Lets the print queue's class installer run only after freezing CUPS.
class CFreezingInstaller : public IClassInstaller {
public:
    explicit CFreezingInstaller(const ZRTest::CCupsFixture& cups) : m_cups(cups) {}
    DWORD Install(const DeviceTreeNode& node) override
    {
        m_cups.Pause();
        return PrinterClassInstaller()->Install(node);
    }
    DWORD Remove(const DeviceTreeNode& node) override { return PrinterClassInstaller()->Remove(node); }

private:
    const ZRTest::CCupsFixture& m_cups;
};

TEST_P(NetworkInstallCupsTest, AFrozenServerFailsTheInstallWithinTheLimitAndLeavesNothing)
{
    // Frozen before: the install asks the spooler first and makes nothing.
    Cups().Pause();
    auto device = Printer(kAllServices);
    auto start = Clock::now();
    EXPECT_EQ(device->Install(nullptr), DMError_Unexpected);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5500));  // the spooler's limit here is 5 s
    EXPECT_FALSE(device->IsInstalled());
    Cups().Resume();
    ExpectNothingLeft("frozen before");

    // Frozen as the print queue is made: every spooler call of the install
    // and of its rollback gives up by its limit (1 s here). The rollback that
    // could not reach the server stays recorded; the next use finishes it.
    CCupsSpooler quick(Cups().Socket(), g_cups.m_records.string(), 1000);
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &quick);
    CFreezingInstaller freezing(Cups());
    SetClassInstaller(L"Printer", &freezing);
    device = Printer(kAllServices);
    start = Clock::now();
    EXPECT_EQ(device->Install(nullptr), DMError_Unexpected);
    SetClassInstaller(L"Printer", nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    Cups().Resume();
    auto again = Printer(kAllServices);
    EXPECT_EQ(again->Install(nullptr), S_OK);
    EXPECT_EQ(again->Uninstall(nullptr, 0), S_OK);
    ExpectNothingLeft("frozen as the queue is made");
}

// Stops the server right after the nth queue is added or removed through it,
// or has a stopped process hold the records' lock from the nth removal on (the
// queue goes, its records cannot).
class CStoppingSpooler : public ZRWinApi::CSpoolerApiWrapper {
public:
    CStoppingSpooler(ZRWinApi::ISpoolerApi* target, ZRTest::CCupsFixture& cups, int adds, int deletes,
                     std::string lock = {})
        : CSpoolerApiWrapper(target), m_cups(cups), m_adds(adds), m_deletes(deletes), m_lock(std::move(lock))
    {
    }
    HANDLE AddPrinterW(LPWSTR server, DWORD level, BYTE* info) override
    {
        HANDLE queue = CSpoolerApiWrapper::AddPrinterW(server, level, info);
        if (queue && --m_adds == 0) m_cups.Stop();
        return queue;
    }
    BOOL DeletePrinter(HANDLE queue) override
    {
        if (!m_lock.empty() && m_deletes > 0 && --m_deletes == 0) {
            m_holder = std::make_unique<CStoppedLockHolder>(m_lock);
            EXPECT_TRUE(m_holder->Stopped()) << "the holder should have stopped with the lock held";
        }
        const BOOL deleted = CSpoolerApiWrapper::DeletePrinter(queue);
        if (m_lock.empty() && deleted && --m_deletes == 0) m_cups.Stop();
        return deleted;
    }

private:
    ZRTest::CCupsFixture& m_cups;
    int m_adds, m_deletes;
    std::string m_lock;
    std::unique_ptr<CStoppedLockHolder> m_holder;
};

TEST_P(NetworkInstallCupsTest, AServerStoppedAfterAnyQueueIsAddedOrRemovedLeavesNothingAfterTheNextUse)
{
    struct Case {
        const char* what;
        int adds, deletes;  // the server stops after the nth of them
        bool uninstall;     // else: install
        bool locked;        // instead, the records' lock is held from the nth removal on
    };
    for (const Case& c : {Case{"install, after the print queue", 1, 0, false, false},
                          Case{"install, after the fax queue", 2, 0, false, false},
                          Case{"uninstall, after the fax queue", 0, 1, true, false},
                          Case{"uninstall, after the print queue", 0, 2, true, false},
                          Case{"uninstall, the fax queue's records locked", 0, 1, true, true},
                          Case{"uninstall, the print queue's records locked", 0, 2, true, true}}) {
        SCOPED_TRACE(c.what);
        if (c.uninstall) {
            ASSERT_EQ(Printer(kAllServices)->Install(nullptr), S_OK);
        }
        {
            CStoppingSpooler stopping(Spooler().Api(), Cups(), c.adds, c.deletes,
                                      c.locked ? (Spooler().RecordsFolder() / "spooler.lock").string() : "");
            ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &stopping);
            auto device = Printer(kAllServices);
            EXPECT_NE(c.uninstall ? device->Uninstall(nullptr, 0) : device->Install(nullptr), S_OK);
        }
        if (c.locked)
            EXPECT_GT(Cups().Pid(), 0);
        else
            EXPECT_LE(Cups().Pid(), 0) << "the server should have stopped";
        if (Cups().Pid() <= 0) Cups().Start();
        // The next process: a spooler of its own, and the printer as its record
        // knows it. Its uninstall finishes what was left and removes the rest.
        CCupsSpooler next(Cups().Socket(), g_cups.m_records.string(), 5000);
        ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &next);
        CNetworkDevice again;
        ASSERT_EQ(again.Init(L"SN0001", nullptr, false), S_OK);
        const HRESULT uninstalled = again.Uninstall(nullptr, 0);
        EXPECT_TRUE(uninstalled == S_OK || uninstalled == DMError_RestartRequired) << std::hex << uninstalled;
        ExpectNothingLeft(c.what);
        // Nor anything the records of the spooler name.
        EXPECT_TRUE(CSpoolerStore(g_cups.m_records.string(), false).Load().printers.empty());
        EXPECT_TRUE(CSpoolerJournal(g_cups.m_records.string()).Entries() == std::vector<SpoolerUndo>{});
    }
}

// A removal that outlived the records' lock (the queue gone, its records
// kept), then a listing or a repeat uninstall of another process while the
// holder still holds it: neither can change the records, so neither may drop
// the printer's record either. Once the holder is gone, the next calls leave
// nothing of the gone queue in the records.
TEST_P(NetworkInstallCupsTest, CallsWhileTheLockOutlivingARemovalIsHeldLeaveNoRecordsOfTheGoneQueue)
{
    struct Case {
        const char* what;
        int deletes;   // the lock is held from the nth removal of a queue on
        bool listing;  // else: a repeat uninstall
    };
    const std::string lock = (Spooler().RecordsFolder() / "spooler.lock").string();
    for (const Case& c : {Case{"fax queue, a listing", 1, true}, Case{"fax queue, an uninstall", 1, false},
                          Case{"print queue, a listing", 2, true}, Case{"print queue, an uninstall", 2, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Printer(kAllServices)->Install(nullptr), S_OK);
        {
            CStoppingSpooler stopping(Spooler().Api(), Cups(), 0, c.deletes, lock);
            {
                ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &stopping);
                EXPECT_NE(Printer(kAllServices)->Uninstall(nullptr, 0), S_OK);
            }
            CCupsSpooler held(Cups().Socket(), g_cups.m_records.string(), 2000);
            ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &held);
            if (c.listing) {
                EXPECT_EQ(CNetworkDevices().GetInstalledDevices(nullptr), S_OK);
            } else {
                CNetworkDevice again;
                ASSERT_EQ(again.Init(L"SN0001", nullptr, false), S_OK);
                EXPECT_NE(again.Uninstall(nullptr, 0), S_OK);
            }
        }
        // The holder is gone: a listing, then an uninstall of what is left.
        CCupsSpooler next(Cups().Socket(), g_cups.m_records.string(), 5000);
        ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &next);
        EXPECT_EQ(CNetworkDevices().GetInstalledDevices(nullptr), S_OK);
        CNetworkDevice again;
        if (again.Init(L"SN0001", nullptr, false) == S_OK) {
            const HRESULT uninstalled = again.Uninstall(nullptr, 0);
            EXPECT_TRUE(uninstalled == S_OK || uninstalled == DMError_RestartRequired) << std::hex << uninstalled;
        }
        ExpectNothingLeft(c.what);
        const SpoolerState records = CSpoolerStore(g_cups.m_records.string(), false).Load();
        EXPECT_TRUE(records.printers.empty());
        EXPECT_TRUE(records.drivers.empty());
        EXPECT_TRUE(CSpoolerJournal(g_cups.m_records.string()).Entries() == std::vector<SpoolerUndo>{});
    }
}

// An administrator's queue made by hand in place of the program's (same name
// and device URI, another uuid) is not the printer the program installed: an
// uninstall leaves it, and drops what the program recorded of its own queue.
TEST_P(NetworkInstallCupsTest, AnUninstallLeavesAnAdministratorsQueueMadeInPlaceOfOurs)
{
    auto device = Printer(kAllServices);
    ASSERT_EQ(device->Install(nullptr), S_OK);
    IDeviceFunction* print = nullptr;
    ASSERT_EQ(device->GetFunction(DeviceFunction_Print, &print), S_OK);
    const std::string queue = ZRUtils::WideToUtf8(print->GetFriendlyName());
    ASSERT_EQ(Cups().Run({"lpadmin", "-x", queue}), 0);
    ASSERT_EQ(Cups().Run({"lpadmin", "-p", queue, "-E", "-v", ZRUtils::WideToUtf8(Uri(0)), "-m", "raw"}), 0);
    // A later run uninstalls the printer.
    CNetworkDevice again;
    ASSERT_EQ(again.Init(L"SN0001", nullptr, false), S_OK);
    EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
    const std::vector<PrinterListEntry> left = Spooler().Queues();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ZRUtils::WideToUtf8(left.front().name), queue);
    EXPECT_TRUE(CSpoolerStore(g_cups.m_records.string(), false).Load().printers.empty());
    Cups().Run({"lpadmin", "-x", queue});
    ExpectNothingLeft("the administrator's queue removed by hand");
}

// The trace's warnings go to a file of the test's own while it is in scope
// (a setting of the test's registry).
class CWarningTrace {
public:
    explicit CWarningTrace(std::filesystem::path file) : m_file(std::move(file))
    {
        HKEY key = nullptr;
        if (ZRWinApi::g_pRegistryApi->RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key, nullptr) !=
            ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot set the trace up";
            return;
        }
        const DWORD warnings = ZRLogging::LOG_WARNING;
        const std::wstring name = m_file.wstring();
        ZRWinApi::g_pRegistryApi->SetValue(key, L"LogCategories", REG_DWORD, reinterpret_cast<const BYTE*>(&warnings),
                                           sizeof warnings);
        ZRWinApi::g_pRegistryApi->SetValue(key, L"LogFileName", REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                           static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
        ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    }
    ~CWarningTrace() { ZRWinApi::g_pRegistryApi->RegDeleteKeyW(HKEY_CURRENT_USER, kKey); }
    CWarningTrace(const CWarningTrace&) = delete;
    CWarningTrace& operator=(const CWarningTrace&) = delete;

    std::string Text() const
    {
        std::ifstream file(m_file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        return ZRUtils::WideToUtf8(ZRUtils::Utf16LEToWide(bytes));
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\QM\\ZR\\Logging";
    std::filesystem::path m_file;
};

// An install whose fax queue's addition goes unanswered while an administrator
// replaces the install's print queue by his own of that name and holds a job
// on it: the install's rollback, in the process that made the queue, leaves
// his queue and its job (only what the program recorded of its own queue
// goes), and the trace says why.
TEST_P(NetworkInstallCupsTest, ARollbackLeavesTheJobsOfAnAdministratorsQueueMadeInPlaceOfOurs)
{
    const CWarningTrace trace(m_root / "trace.log");
    const std::string uri = ZRUtils::WideToUtf8(Uri(0)), document = (m_root / "report.txt").string();
    std::ofstream(document) << "quarterly figures\n";
    std::string queue, job;
    {
        // As the fax queue's addition is answered, the print queue is complete,
        // its record the only one.
        const auto replace = [&] {
            const std::vector<SpoolerPrinter> made = CSpoolerStore(g_cups.m_records.string(), false).Load().printers;
            if (made.size() != 1) return;
            queue = ZRUtils::WideToUtf8(made.front().name);
            std::string out;
            if (Cups().Run({"lpadmin", "-x", queue}) == 0 &&
                Cups().Run({"lpadmin", "-p", queue, "-E", "-v", uri, "-m", "raw"}) == 0 &&
                Cups().Run({"lp", "-d", queue, "-H", "hold", document}, &out) == 0 &&
                out.find(queue + "-") != std::string::npos)
                job = std::to_string(std::atoi(out.c_str() + out.find(queue + "-") + queue.size() + 1));
        };
        const std::string socket = Cups().Socket() + ".proxy";
        CCupsRequestProxy proxy(Cups().Socket(), socket, IPP_OP_CUPS_ADD_MODIFY_PRINTER,
                                CCupsRequestProxy::kLoseItsAnswer, replace, IPP_OP_CUPS_ADD_MODIFY_PRINTER);
        CCupsSpooler spooler(socket, g_cups.m_records.string(), Spooler().CallLimitMs());
        ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &spooler);
        EXPECT_NE(Printer(kAllServices)->Install(nullptr), S_OK);
        EXPECT_TRUE(proxy.Seen());
    }
    ASSERT_FALSE(job.empty()) << "the administrator's queue and job should have been made";
    const std::vector<PrinterListEntry> left = Spooler().Queues();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ZRUtils::WideToUtf8(left.front().name), queue);
    std::string jobs;
    Cups().Run({"lpstat", "-o", queue}, &jobs);
    EXPECT_NE(jobs.find(queue + "-" + job + " "), std::string::npos) << jobs;
    const std::string traced = trace.Text();
    EXPECT_NE(traced.find("queue " + queue + " is not the one the program made (another uuid): its jobs"),
              std::string::npos)
        << traced;
    Cups().Run({"cancel", "-a", queue});
    Cups().Run({"lpadmin", "-x", queue});
    ExpectNothingLeft("the administrator's queue removed by hand");
}

TEST_P(NetworkInstallCupsTest, ModelNamesBeyondAsciiKeepTheirTextAndGiveSafeQueueNames)
{
    struct Case {
        const char* model;  // as the printer reports it
        std::wstring text;
        std::string queue;
    };
    const Case cases[] = {
        {"QM Sim \xC3\x9C", L"QM Sim \u00DC", "QM_Sim___2788"},
        {"QM Sim \xCE\xA9", L"QM Sim \u03A9", "QM_Sim___2A73"},
        {"QM Sim \xF0\x9F\x96\xA8", L"QM Sim \U0001F5A8", "QM_Sim___0E2B"},
        {"QM Sim \xE6\x89\x93", L"QM Sim \u6253", "QM_Sim___FC2D"},
        {"QM Sim \xE2\x80\xAE"
         "ABC",
         L"QM Sim \u202E"
         L"ABC",
         "QM_Sim_ABC"},
    };
    // A fleet of its own whose printers report these models.
    const std::filesystem::path fleetFile = m_root / "fleet.json";
    {
        std::ofstream json(fleetFile);
        json << "{\"printers\": [";
        for (size_t i = 0; i < std::size(cases); ++i)
            json << (i ? "," : "") << "{\"model\": \"" << cases[i].model << "\", \"serialNumber\": \"SNTEXT000" << i
                 << "\"}";
        json << "]}";
    }
    // Beside the suite's printers, on the same private network.
    const std::string first = Sim(0).address.substr(0, Sim(0).address.rfind('.')) + ".20";
    ZRTest::CFleetFixture fleet({"--fleet", fleetFile.string(), "--first-address", first, "--wsd-port", "0"});
    fleet.Start();
    static std::wstring s_model;
    SetConfiguredModelNameReader([] { return s_model; });
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.queue + " " + c.model);
        s_model = c.text;
        // Found by address through the directed probe, as the program finds it
        // (on the real clock and network adapters).
        CNetworkDevice device;
        {
            ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> clock(ZRWinApi::g_pKernelApi, m_clockSwap.Previous());
            ZRWinApi::CScopedApi<ZRWinApi::IIPHelperApi> adapters(ZRWinApi::g_pIPHelperApi,
                                                                  m_adaptersSwap.Previous());
            CDeviceDiscovery discovery(nullptr);
            ASSERT_EQ(discovery.SearchByAddress(ZRUtils::Utf8ToWide(fleet.Printers()[i].address).c_str(), &device),
                      S_OK);
        }
        EXPECT_EQ(device.GetModelName(), c.text);
        ASSERT_EQ(device.Install(nullptr), S_OK);
        IDeviceFunction* print = nullptr;
        ASSERT_EQ(device.GetFunction(DeviceFunction_Print, &print), S_OK);
        EXPECT_EQ(ZRUtils::WideToUtf8(print->GetFriendlyName()), c.queue);
        EXPECT_TRUE(HasQueue(Spooler().Queues(), print->GetFriendlyName(),
                             L"socket://" + ZRUtils::Utf8ToWide(fleet.Printers()[i].address) + L":9100"));

        CNetworkDevice again;
        const std::wstring serial = L"SNTEXT000" + std::to_wstring(i);
        ASSERT_EQ(again.Init(serial.c_str(), nullptr, false), S_OK);
        EXPECT_EQ(again.GetModelName(), c.text);  // the record keeps the text
        EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
        ExpectNothingLeft("uninstall", ZRUtils::WideToUtf8(serial));
    }
    SetConfiguredModelNameReader(&InstallModel);
}

}  // namespace
}  // namespace ZRDeviceManager::testing
