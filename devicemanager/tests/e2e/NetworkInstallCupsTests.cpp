// Installing network printers against a private CUPS server
// (tests/e2e/cups.sh) and simulated printers: the queues CUPS lists, a page
// that reaches the printer's port 9100, the removal of everything made, a
// reused queue that follows its printer, and a rollback that leaves CUPS
// clean.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "CupsFleetSuite.h"
#include "FakeDiscovery.h"
#include "FixtureUnavailable.h"
#include "InstallFixture.h"
#include "network/CNetworkDevice.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/ClassInstallers.h"
#include "spooler/CCupsSpooler.h"
#include "spooler/PrinterList.h"

namespace ZRDeviceManager::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAllServices = 0x01 | 0x02 | 0x10 | 0x20;  // print, scan, Kovr, fax

class NetworkInstallCupsTest : public InstallTest {
protected:
    static void SetUpTestSuite() { s_suite.Start("2"); }
    static void TearDownTestSuite() { s_suite.Stop(); }
    void SetUp() override
    {
        if (!s_suite.skip.empty()) ZR_FIXTURE_UNAVAILABLE() << s_suite.skip;
        m_cupsSpooler =
            std::make_unique<CCupsSpooler>(s_suite.cups->Socket(), (m_root / "cups-records").string(), 5000);
        m_cupsSwap = std::make_unique<ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi>>(ZRWinApi::g_pSpoolerApi,
                                                                                   m_cupsSpooler.get());
    }
    void TearDown() override
    {
        m_cupsSwap.reset();
        m_cupsSpooler.reset();
        if (s_suite.cups) {
            // Nothing of one test reaches the next.
            std::string out;
            s_suite.cups->Run({"lpstat", "-v"}, &out);
            for (size_t at = out.find("device for "); at != std::string::npos; at = out.find("device for ", at + 1))
                s_suite.cups->Run({"lpadmin", "-x", out.substr(at + 11, out.find(':', at) - at - 11)});
        }
    }

    const ZRTest::FleetPrinter& Sim(int i) const { return s_suite.fleet->Printers()[static_cast<size_t>(i)]; }
    std::string Uri(int i) const { return "socket://" + Sim(i).address + ":9100"; }

    std::unique_ptr<CNetworkDevice> Printer(int sim, int services)
    {
        const std::wstring serial = ZRUtils::Utf8ToWide(Sim(sim).serial);
        CRecord record(L"urn:uuid:3f2a0c1e-0000-4000-8000-00000000000" + std::to_wstring(sim), serial, L"Vennor 400",
                       ZRUtils::Utf8ToWide(Sim(sim).address), services);
        record.Mfg(L"QM").Host(L"printer").Mac(L"00:11:22:33:44:5" + std::to_wstring(sim)).Adapter(1);
        auto device = std::make_unique<CNetworkDevice>();
        EXPECT_EQ(device->Init(&record, nullptr), S_OK);
        return device;
    }

    // `lpstat -v` of the private server.
    std::string DeviceLines() const
    {
        std::string out;
        s_suite.cups->Run({"lpstat", "-v"}, &out);
        return out;
    }
    size_t Count(const std::string& text, const std::string& what) const
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // Prints `bytes` to the queue through the spooler and waits (bounded)
    // until the simulated printer has taken a whole file of that length.
    void PrintAndExpectArrival(const std::wstring& queueName, int sim, size_t bytes)
    {
        std::string body;
        s_suite.fleet->Control("DELETE", "/printers/" + std::to_string(sim) + "/requests", "", body);
        HANDLE queue = nullptr;
        std::wstring name = queueName;
        ASSERT_TRUE(SpoolerApi()->OpenPrinterW(name.data(), &queue, nullptr)) << ZRWinApi::GetLastError();
        DOC_INFO_1W doc{const_cast<LPWSTR>(L"Installed printer page"), nullptr, nullptr};
        ASSERT_NE(SpoolerApi()->StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u)
            << ZRWinApi::GetLastError();
        const std::string page(bytes, 'P');
        DWORD written = 0;
        EXPECT_TRUE(SpoolerApi()->StartPagePrinter(queue));
        EXPECT_TRUE(SpoolerApi()->WritePrinter(queue, page.data(), static_cast<DWORD>(page.size()), &written));
        EXPECT_TRUE(SpoolerApi()->EndPagePrinter(queue));
        EXPECT_TRUE(SpoolerApi()->EndDocPrinter(queue)) << ZRWinApi::GetLastError();
        SpoolerApi()->ClosePrinter(queue);
        const std::string length = "\"length\": " + std::to_string(bytes);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (body.find(length) == std::string::npos && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            s_suite.fleet->Control("GET", "/printers/" + std::to_string(sim) + "/uploads", "", body);
        }
        EXPECT_NE(body.find(length), std::string::npos) << body;
        EXPECT_NE(body.find("\"complete\": true"), std::string::npos) << body;
    }

    static inline CCupsFleetSuite s_suite;
    std::unique_ptr<CCupsSpooler> m_cupsSpooler;
    std::unique_ptr<ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi>> m_cupsSwap;
};

TEST_F(NetworkInstallCupsTest, InstalledPrinterGetsCupsQueuesThatPrintAndUninstallRemovesThem)
{
    auto device = Printer(0, kAllServices);
    ASSERT_EQ(device->Install(nullptr), S_OK);
    IDeviceFunction* print = nullptr;
    IDeviceFunction* fax = nullptr;
    ASSERT_EQ(device->GetFunction(DeviceFunction_Print, &print), S_OK);
    ASSERT_EQ(device->GetFunction(DeviceFunction_Fax, &fax), S_OK);
    const std::string lines = DeviceLines();
    for (IDeviceFunction* function : {print, fax})
        EXPECT_NE(lines.find("device for " + ZRUtils::WideToUtf8(function->GetFriendlyName()) + ": " + Uri(0)),
                  std::string::npos)
            << lines;
    EXPECT_EQ(Count(lines, "device for "), 2u) << lines;
    EXPECT_FALSE(device->GetScannerInstanceId().empty());
    EXPECT_EQ(device->GetConfigPortNumber(), L"8080");

    PrintAndExpectArrival(print->GetFriendlyName(), 0, 4321);

    // Read back from its record: installed, and not installed twice.
    CNetworkDevice again;
    ASSERT_EQ(again.Init(ZRUtils::Utf8ToWide(Sim(0).serial).c_str(), nullptr, false), S_OK);
    EXPECT_EQ(again.Install(nullptr), DMError_AlreadyInstalled);
    EXPECT_EQ(Count(DeviceLines(), "device for "), 2u);

    EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
    EXPECT_EQ(Count(DeviceLines(), "device for "), 0u) << DeviceLines();
    std::vector<PrinterListEntry> queues;
    ListPrinters(queues);
    EXPECT_TRUE(queues.empty());
    EXPECT_FALSE(std::filesystem::exists(RecordPath(Sim(0).serial)));
    EXPECT_FALSE(again.IsInstalled());
}

TEST_F(NetworkInstallCupsTest, ServicesDecideTheQueues)
{
    struct Case {
        const char* what;
        int services;
        size_t queues;
        bool scanner;
    };
    const Case cases[] = {
        {"print and Kovr", 0x01 | 0x10, 1, false},
        {"fax only", 0x20, 1, false},
        {"scan and Kovr", 0x02 | 0x10, 0, true},
        {"Kovr only", 0x10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = Printer(1, c.services);
        ASSERT_EQ(device->Install(nullptr), S_OK);
        const std::string lines = DeviceLines();
        EXPECT_EQ(Count(lines, "device for "), c.queues) << lines;
        EXPECT_EQ(Count(lines, ": " + Uri(1)), c.queues) << lines;
        EXPECT_EQ(device->GetScannerInstanceId().empty(), !c.scanner);
        const std::string record = ReadFile(RecordPath(Sim(1).serial));
        EXPECT_EQ(record.find("[ConfigInfo]") != std::string::npos, (c.services & 0x10) != 0) << record;
        EXPECT_EQ(record.find("[PrinterInfo]") != std::string::npos, (c.services & 0x01) != 0) << record;
        ASSERT_EQ(device->Uninstall(nullptr, 0), S_OK);
        EXPECT_EQ(Count(DeviceLines(), "device for "), 0u);
    }
}

TEST_F(NetworkInstallCupsTest, QueueLeftWithTheNodesIdFollowsTheNewPrinter)
{
    // A queue whose removal failed, for the first printer, names the node ID
    // the next print node gets.
    PRINTER_INFO_2W info{};
    std::wstring name = L"Left_Behind", port = ZRUtils::Utf8ToWide(Uri(0)), driver = L"QM Vennor 400";
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    HANDLE left = SpoolerApi()->AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    ASSERT_NE(left, nullptr) << ZRWinApi::GetLastError();
    const std::wstring id = L"ROOT\\PRINTER\\0000";
    ASSERT_EQ(SpoolerApi()->SetPrinterDataExW(left, L"PnPData", L"DeviceInstanceId", REG_SZ,
                                              reinterpret_cast<const BYTE*>(id.c_str()),
                                              static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    SpoolerApi()->ClosePrinter(left);

    auto device = Printer(1, 0x01);
    ASSERT_EQ(device->Install(nullptr), S_OK);
    ASSERT_EQ(device->GetPrinterInstanceId(), id);
    const std::string lines = DeviceLines();
    EXPECT_EQ(Count(lines, "device for "), 1u) << lines;
    EXPECT_NE(lines.find("device for Left_Behind: " + Uri(1)), std::string::npos) << lines;
    PrintAndExpectArrival(name, 1, 2345);
    EXPECT_EQ(device->Uninstall(nullptr, 0), S_OK);
    EXPECT_EQ(Count(DeviceLines(), "device for "), 0u);
}

// Refuses every scanner node.
class CRefusingInstaller : public IClassInstaller {
public:
    DWORD Install(const DeviceTreeNode&) override { return ERROR_NOT_SUPPORTED; }
    DWORD Remove(const DeviceTreeNode&) override { return ERROR_SUCCESS; }
};

TEST_F(NetworkInstallCupsTest, FailedInstallLeavesNoQueueInCups)
{
    // The print queue exists in CUPS when the scanner fails.
    CRefusingInstaller refusing;
    SetClassInstaller(L"Image", &refusing);
    auto device = Printer(0, kAllServices);
    EXPECT_EQ(device->Install(nullptr), DMError_Unexpected);
    SetClassInstaller(L"Image", nullptr);
    EXPECT_EQ(Count(DeviceLines(), "device for "), 0u) << DeviceLines();
    EXPECT_FALSE(std::filesystem::exists(RecordPath(Sim(0).serial)));
    EXPECT_FALSE(device->IsInstalled());
}

}  // namespace
}  // namespace ZRDeviceManager::testing
