// Installing network printers against a private CUPS server
// (tests/e2e/cups.sh) and simulated printers: the queues CUPS lists, a page
// that reaches the printer's port 9100, the removal of everything made, a
// reused queue that follows its printer, a rollback that leaves CUPS clean,
// serial numbers around the port names' limit, a server that freezes, and
// printers found with model names beyond ASCII.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "search/CDeviceDiscovery.h"
#include "spooler/CCupsSpooler.h"
#include "spooler/CPrinterClassInstaller.h"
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

    std::unique_ptr<CNetworkDevice> Printer(int sim, int services, std::wstring serial = {})
    {
        if (serial.empty()) serial = ZRUtils::Utf8ToWide(Sim(sim).serial);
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
    // Nothing of an install is left: no queue in CUPS, no port record, no
    // root node and no record file.
    void ExpectNothingLeft(const std::string& serial) const
    {
        EXPECT_EQ(Count(DeviceLines(), "device for "), 0u) << DeviceLines();
        EXPECT_TRUE(CSpoolerStore((m_root / "cups-records").string(), false).Load().ports.empty());
        CDeviceTree::Instance().Reset((m_root / "no-usb").string());
        CDeviceTree::Instance().Rescan();
        for (DWORD handle : CDeviceTree::Instance().GetHandles()) {
            auto node = CDeviceTree::Instance().GetNode(handle);
            EXPECT_FALSE(node && node->root) << ZRUtils::WideToUtf8(node->instanceId);
        }
        EXPECT_FALSE(std::filesystem::exists(RecordPath(serial)));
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

TEST_F(NetworkInstallCupsTest, SerialNumbersAroundThePortNameLimit)
{
    // Port names hold 63 characters; the fax port's is the serial number and
    // "_FAX", so with a fax a serial number may have 59.
    constexpr int kPrintFax = 0x01 | 0x20 | 0x10, kPrint = 0x01 | 0x10;
    struct Case {
        size_t length;
        int services;
        HRESULT install;
    };
    const Case cases[] = {{58, kPrintFax, S_OK},
                          {59, kPrintFax, S_OK},
                          {60, kPrintFax, DMError_InvalidArgument},
                          {61, kPrintFax, DMError_InvalidArgument},
                          {62, kPrintFax, DMError_InvalidArgument},
                          {63, kPrintFax, DMError_InvalidArgument},
                          {63, kPrint, S_OK},
                          {64, kPrint, DMError_InvalidArgument}};
    for (const Case& c : cases) {
        std::string serial = "SNLIMIT";
        while (serial.size() < c.length) serial += static_cast<char>('0' + serial.size() % 10);
        SCOPED_TRACE(std::to_string(c.length) + (c.services & 0x20 ? " with fax" : " without fax"));
        auto device = Printer(0, c.services, ZRUtils::Utf8ToWide(serial));
        ASSERT_EQ(device->Install(nullptr), c.install);
        if (c.install == S_OK) {
            const bool fax = (c.services & 0x20) != 0;
            EXPECT_EQ(Count(DeviceLines(), "device for "), fax ? 2u : 1u) << DeviceLines();
            EXPECT_EQ(device->GetPrinterPortName(), ZRUtils::Utf8ToWide(serial));
            if (fax) {
                EXPECT_EQ(device->GetFaxPortName(), ZRUtils::Utf8ToWide(serial + "_FAX"));
            }
            // Uninstalled from its record, as a later run does.
            CNetworkDevice again;
            ASSERT_EQ(again.Init(ZRUtils::Utf8ToWide(serial).c_str(), nullptr, false), S_OK);
            EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
        }
        ExpectNothingLeft(serial);
    }
}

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

TEST_F(NetworkInstallCupsTest, AFrozenServerFailsTheInstallWithinTheLimitAndLeavesNothing)
{
    const std::string serial = Sim(0).serial;
    // Frozen before: the install asks the spooler first and makes nothing.
    s_suite.cups->Pause();
    auto device = Printer(0, kAllServices);
    auto start = Clock::now();
    EXPECT_EQ(device->Install(nullptr), DMError_Unexpected);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5500));  // the spooler's limit here is 5 s
    EXPECT_FALSE(device->IsInstalled());
    s_suite.cups->Resume();
    ExpectNothingLeft(serial);

    // Frozen as the print queue is made: every spooler call of the install
    // and of its rollback gives up by its limit (1 s here).
    CCupsSpooler quick(s_suite.cups->Socket(), (m_root / "cups-records").string(), 1000);
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &quick);
    CFreezingInstaller freezing(*s_suite.cups);
    SetClassInstaller(L"Printer", &freezing);
    device = Printer(0, kAllServices);
    start = Clock::now();
    EXPECT_EQ(device->Install(nullptr), DMError_Unexpected);
    SetClassInstaller(L"Printer", nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    s_suite.cups->Resume();
    ExpectNothingLeft(serial);
}

TEST_F(NetworkInstallCupsTest, ModelNamesBeyondAsciiKeepTheirTextAndGiveSafeQueueNames)
{
    struct Case {
        const char* model;  // as the printer reports it
        std::wstring text;
        std::string queue;
    };
    const Case cases[] = {
        {"QM Sim \xC3\x9C", L"QM Sim \u00DC", "QM_Sim__"},
        {"QM Sim \xCE\xA9", L"QM Sim \u03A9", "QM_Sim__"},
        {"QM Sim \xF0\x9F\x96\xA8", L"QM Sim \U0001F5A8", "QM_Sim__"},
        {"QM Sim \xE6\x89\x93", L"QM Sim \u6253", "QM_Sim__"},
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
        EXPECT_NE(DeviceLines().find("device for " + c.queue + ": socket://" + fleet.Printers()[i].address),
                  std::string::npos)
            << DeviceLines();

        CNetworkDevice again;
        const std::wstring serial = L"SNTEXT000" + std::to_wstring(i);
        ASSERT_EQ(again.Init(serial.c_str(), nullptr, false), S_OK);
        EXPECT_EQ(again.GetModelName(), c.text);  // the record keeps the text
        EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
        ExpectNothingLeft(ZRUtils::WideToUtf8(serial));
    }
    SetConfiguredModelNameReader(&InstallModel);
}

}  // namespace
}  // namespace ZRDeviceManager::testing
