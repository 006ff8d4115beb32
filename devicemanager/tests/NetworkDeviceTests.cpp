// Network devices, their record files and the network-device collection.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "FakeDiscovery.h"
#include "devicemanager/NetworkUtils.h"
#include "network/CNetworkDevice.h"
#include "network/CNetworkDevices.h"
#include "platform/winapi/CRegistryApi.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeAdapters.h"
#include "utils/NetworkRecordFolder.h"

namespace ZRDeviceManager::testing {
namespace {

namespace fs = std::filesystem;

// The model that ConfiguredModel returns. Each fixture clears it, and with it empty the discovered
// printers of the first tests pass Init with S_OK.
std::wstring g_model;
std::wstring ConfiguredModel()
{
    return g_model;
}

// A private record folder, a configured model and a private registry.
class NetworkDeviceTest : public ::testing::Test {
protected:
    // The folder is named by process id alone, so each test emptied it before building the
    // registry on it; tests in one process run one after another.
    NetworkDeviceTest()
        : m_root(fs::temp_directory_path() / ("zr-dm-net-" + std::to_string(::getpid()))),
          m_registry(((void)fs::remove_all(m_root), (m_root / "registry").string())),
          m_swap(ZRWinApi::g_pRegistryApi, &m_registry)
    {
        // The registry has only received its path here; the root itself is created in the body.
        fs::create_directories(m_root);
        SetNetworkDevicesFolder((m_root / "NetworkDevices").wstring());
        g_model.clear();
        SetConfiguredModelNameReader(&ConfiguredModel);
    }
    ~NetworkDeviceTest() override
    {
        SetConfiguredModelNameReader(nullptr);
        SetNetworkDevicesFolder(L"");
        fs::remove_all(m_root);
    }

    fs::path Folder() const { return m_root / "NetworkDevices"; }
    void WriteRecord(const std::string& name, const std::string& text)
    {
        fs::create_directories(Folder());
        // Creates the folder on demand and overwrites any earlier record of the same name.
        std::ofstream(Folder() / (name + ".ini")) << text;
    }
    std::string ReadRecord(const std::string& name) const
    {
        std::ifstream file(Folder() / (name + ".ini"));
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Every DeviceInfo key a complete record needs; extra lines land in the same section, and
    // callers append further sections after it. The GUID urn:uuid:1234 is the one read back as
    // container ID {1234}.
    static std::string DeviceInfo(const std::string& serial, const std::string& model, const std::string& extra = "")
    {
        return "[DeviceInfo]\nSerialNumber=" + serial + "\nModelName=" + model +
               "\nGUID=urn:uuid:1234\nMAC=00:11:22:33:44:55\nHostName=printer1\nIPAddress=10.1.2.3\n"
               "OffSubNet=false\nMulticastEnabled=true\nDefaultToSearchByIP=false\n" +
               extra;
    }

    fs::path m_root;
    ZRWinApi::CRegistryApi m_registry;
    ZRWinApi::CScopedApi<ZRWinApi::IRegistryApi> m_swap;
    // No local subnet: every printer counts as off the machine's networks.
    ZRWinApi::CFakeAdapters m_adapters;
    ZRWinApi::CScopedApi<ZRWinApi::IIPHelperApi> m_adaptersSwap{ZRWinApi::g_pIPHelperApi, &m_adapters};
    // Declared last, so every test starts with an empty script and the library installed, and the
    // library is removed before the other members go.
    CFakeDiscovery m_discovery;
};

// Types are collected in ascending numeric order, so the expected vectors follow the order of the
// DeviceFunction constants and not the order of record sections.
std::vector<DWORD> FunctionTypes(const CNetworkDevice& device)
{
    std::vector<DWORD> types;
    for (DWORD t = DeviceFunction_First; t <= DeviceFunction_Last; ++t)
        if (device.HasFunction(t)) types.push_back(t);
    return types;
}

// A printer reports its serial number over the network; the record named
// after it stays in the record folder whatever the text holds.
TEST_F(NetworkDeviceTest, RecordPathsStayInsideTheFolderAndKeepKeysApart)
{
    const std::wstring folder = Folder().wstring();
    EXPECT_EQ(MakeNetworkRecordPath(L"SN-0001_a.b"), folder + L"/SN-0001_a.b.ini");
    // For each hostile key the file sits directly in the folder, no '/' follows the folder part,
    // and the name never starts with a dot.
    for (const wchar_t* key : {L"../../etc/passwd", L"..", L"/abs", L"a\\b", L".hidden", L"x y%"}) {
        const std::wstring path = MakeNetworkRecordPath(key);
        EXPECT_EQ(fs::path(path).parent_path().wstring(), folder) << key;
        EXPECT_EQ(path.find(L"/", folder.size() + 1), std::wstring::npos) << key;
        EXPECT_NE(fs::path(path).filename().wstring().front(), L'.') << key;
    }
    // Two different keys must never share a file: an escaped '/' differs from a literal "%2F", and
    // a space is not mapped to '_'.
    EXPECT_NE(MakeNetworkRecordPath(L"a/b"), MakeNetworkRecordPath(L"a%2Fb"));
    EXPECT_NE(MakeNetworkRecordPath(L"a b"), MakeNetworkRecordPath(L"a_b"));
    // An empty key gives the folder's own path with .ini appended, not a file inside the folder.
    EXPECT_EQ(MakeNetworkRecordPath(L""), folder + L".ini");
}

TEST_F(NetworkDeviceTest, DiscoveredPrinterWithoutRecordTakesItsAnswer)
{
    struct Case {
        const wchar_t* mfg;
        const wchar_t* mdl;
        int services;
        const wchar_t* model;
        std::vector<DWORD> functions;
    };
    // Worked cases: mfg "QM" and mdl "Vennor 400" give "QM Vennor 400"; an mdl already starting
    // with "qm" is kept unchanged; an empty mfg gives mdl alone; an empty mdl gives an empty
    // model. The services masks lead to the function sets listed.
    const Case cases[] = {
        {L"QM", L"Vennor 400", 0, L"QM Vennor 400", {DeviceFunction_REST, DeviceFunction_Print}},
        {L"QM", L"qm Vennor 400", 0x22, L"qm Vennor 400", {DeviceFunction_Fax, DeviceFunction_Scan}},
        {L"", L"Vennor 400", 0x0C, L"Vennor 400", {}},
        {L"QM", L"", 0x11, L"", {DeviceFunction_REST, DeviceFunction_Print}},
    };
    for (const Case& c : cases) {
        CRecord record(L"urn:uuid:AB-CD", L"SN42", c.mdl, L"10.0.0.7", c.services);
        record.Mfg(c.mfg).Host(L"host7").Mac(L"aa:bb").Adapter(2);
        CNetworkDevice device;
        ASSERT_EQ(device.Init(&record, nullptr), S_OK) << c.mdl;
        EXPECT_EQ(device.GetModelName(), c.model);
        EXPECT_EQ(FunctionTypes(device), c.functions) << c.mdl << " " << c.services;
        EXPECT_EQ(device.GetSerialNumber(), L"SN42");
        EXPECT_EQ(device.GetGUID(), L"urn:uuid:AB-CD");
        EXPECT_EQ(device.GetMAC(), L"aa:bb");
        EXPECT_EQ(device.GetHostName(), L"host7");
        // The adapter type set above is read back as wireless.
        EXPECT_EQ(device.GetNetworkType(), NetworkType_Wireless);
        EXPECT_TRUE(device.IsOnline());
        // m_adapters has no local subnet, so a discovered printer is off the subnet.
        EXPECT_TRUE(device.GetOffSubNet());
        EXPECT_FALSE(device.IsInstalled());
        IDeviceFunction* function = nullptr;
        // The address is only checked when the function exists: it is the answer's IP with no
        // port.
        if (device.GetFunction(c.functions.empty() ? 5 : c.functions.front(), &function) == S_OK) {
            EXPECT_EQ(function->GetAddress(), L"10.0.0.7");
        }
    }
    CRecord noId(L"", L"SN42", L"m", L"10.0.0.7");
    CNetworkDevice device;
    // An answer without an id is refused before it is used.
    EXPECT_EQ(device.Init(&noId, nullptr), DMError_InvalidArgument);
}

TEST_F(NetworkDeviceTest, ConfiguredModelFiltersButTheDeviceIsRead)
{
    g_model = L"QM Other";
    CRecord record(L"urn:uuid:1", L"SN1", L"Vennor 400", L"10.0.0.7");
    record.Mfg(L"QM");
    CNetworkDevice device;
    // Filtering is reported only after the fields are read, so the model is still available; the
    // next Init shows the comparison ignores case.
    EXPECT_EQ(device.Init(&record, nullptr), DMError_FilteredOut);
    EXPECT_EQ(device.GetModelName(), L"QM Vennor 400");
    g_model = L"qm vennor 400";
    EXPECT_EQ(device.Init(&record, nullptr), S_OK);
}

TEST_F(NetworkDeviceTest, RecordFileIsReadWithItsRules)
{
    WriteRecord("SN1",
                DeviceInfo("SN1", "QM Sim 8600", "NetworkType=wireless\n") + "[ConfigInfo]\nPortNumber=8080\n");
    CNetworkDevice device;
    ASSERT_EQ(device.Init(L"SN1", nullptr, false), S_OK);
    // A complete record is used without starting the discovery library, so the device is offline
    // but installed.
    EXPECT_EQ(m_discovery.initCalls, 0) << "a complete record needs no search";
    EXPECT_FALSE(device.IsOnline());
    EXPECT_TRUE(device.IsInstalled());
    EXPECT_EQ(device.GetNetworkType(), NetworkType_Wireless);
    EXPECT_EQ(device.GetContainerID(), L"{1234}");
    EXPECT_FALSE(device.GetDefaultToSearchByIP());
    EXPECT_EQ(FunctionTypes(device), std::vector<DWORD>{DeviceFunction_REST});
    IDeviceFunction* rest = nullptr;
    ASSERT_EQ(device.GetFunction(DeviceFunction_REST, &rest), S_OK);
    // The REST function joins the record's IP with PortNumber and takes the model name as its
    // friendly name.
    EXPECT_EQ(rest->GetAddress(), L"10.1.2.3:8080");
    EXPECT_EQ(rest->GetFriendlyName(), L"QM Sim 8600");

    // The answer's address wins over the record's; a port in it wins over PortNumber.
    CRecord record(L"urn:uuid:1234", L"SN1", L"ignored", L"[fd00::5]:9443", 0x3F);
    // The answer carries the record's GUID, so the model stays the record's and the answer's
    // services are ignored.
    ASSERT_EQ(device.Init(&record, nullptr), S_OK);
    EXPECT_EQ(device.GetModelName(), L"QM Sim 8600");
    EXPECT_EQ(FunctionTypes(device), std::vector<DWORD>{DeviceFunction_REST}) << "services of the answer unused";
    ASSERT_EQ(device.GetFunction(DeviceFunction_REST, &rest), S_OK);
    EXPECT_EQ(rest->GetAddress(), L"[fd00::5]:9443");
    EXPECT_TRUE(device.IsOnline());
}

// Service sections whose device nodes are gone still give their functions,
// without names, and mark the device for reinstallation.
TEST_F(NetworkDeviceTest, ServiceSectionsOfVanishedNodesMarkABadNode)
{
    // None of these instance ids exist in the device tree, which the test treats as vanished
    // nodes.
    WriteRecord("SN5", DeviceInfo("SN5", "QM Sim 8600") +
                           "[PrinterInfo]\nDeviceInstanceId=SWD\\PRINTENUM\\GONE1\n"
                           "[FaxInfo]\nDeviceInstanceId=SWD\\PRINTENUM\\GONE2\n"
                           "[ScannerInfo]\nDeviceInstanceId=ROOT\\IMAGE\\0001\n");
    CNetworkDevice device;
    ASSERT_EQ(device.Init(L"SN5", nullptr, false), S_OK);
    EXPECT_EQ(FunctionTypes(device),
              (std::vector<DWORD>{DeviceFunction_Fax, DeviceFunction_Scan, DeviceFunction_Print}));
    EXPECT_TRUE(device.HasBadDevNode());
    for (DWORD type : {DeviceFunction_Fax, DeviceFunction_Scan, DeviceFunction_Print}) {
        IDeviceFunction* function = nullptr;
        ASSERT_EQ(device.GetFunction(type, &function), S_OK);
        EXPECT_EQ(function->GetFriendlyName(), L"");
        EXPECT_EQ(function->GetAddress(), L"10.1.2.3");
    }
    // Read again without the sections: the functions go.
    WriteRecord("SN5", DeviceInfo("SN5", "QM Sim 8600"));
    // Re-initialising the same object from a shorter record drops the functions and the flag, so
    // Init replaces the earlier state instead of merging into it.
    ASSERT_EQ(device.Init(L"SN5", nullptr, false), S_OK);
    EXPECT_TRUE(FunctionTypes(device).empty());
    EXPECT_FALSE(device.HasBadDevNode());
}

TEST_F(NetworkDeviceTest, IncompleteRecordIsNotRead)
{
    std::string text = DeviceInfo("SN2", "QM Sim 8600");
    // Removes the whole MAC line including its newline: the length runs from "MAC=" to the newline
    // plus one.
    text.replace(text.find("MAC="), text.find('\n', text.find("MAC=")) - text.find("MAC=") + 1, "");
    WriteRecord("SN2", text);
    CNetworkDevice device;
    // A record without MAC is reported as not found rather than read in part, and an empty path is
    // rejected.
    EXPECT_EQ(device.InitFromFile((Folder() / "SN2.ini").wstring(), nullptr, nullptr), DMError_NotFound);
    EXPECT_EQ(device.InitFromFile(L"", nullptr, nullptr), DMError_InvalidArgument);
}

// Texts a printer reports reach the record; a line break in one must not
// add keys or sections of the printer's choosing.
TEST_F(NetworkDeviceTest, SavedRecordCarriesNoInjectedKeys)
{
    WriteRecord("SN3", DeviceInfo("SN3", "QM Sim 8600"));
    CNetworkDevice device;
    ASSERT_EQ(device.Init(L"SN3", nullptr, false), S_OK);
    // The device is installed, so the setter writes the record at once; the checks below show the
    // line breaks are dropped rather than escaped.
    ASSERT_EQ(device.SetHostName(L"evil\r\nIPAddress=6.6.6.6\n[PrinterInfo]\nDeviceInstanceId=X"), S_OK);
    const std::string text = ReadRecord("SN3");
    EXPECT_EQ(text.find("\n[PrinterInfo]"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nIPAddress=6"), std::string::npos) << text;
    // The record's own IPAddress line survives unchanged.
    EXPECT_NE(text.find("\nIPAddress=10.1.2.3\n"), std::string::npos) << text;
    EXPECT_EQ(device.GetHostName(), L"evilIPAddress=6.6.6.6[PrinterInfo]DeviceInstanceId=X") << "reloaded";
    EXPECT_EQ(device.GetIPAddress(), L"10.1.2.3");
    // No PrinterInfo section reached the file, so no print function appears on reload.
    EXPECT_FALSE(device.HasFunction(DeviceFunction_Print));
}

TEST_F(NetworkDeviceTest, PersistingSettersWriteOnlyInstalledDevices)
{
    CRecord record(L"urn:uuid:9", L"SN9", L"Sim", L"10.0.0.9");
    CNetworkDevice device;
    ASSERT_EQ(device.Init(&record, nullptr), S_OK);
    // A device built from an answer alone is not installed: the setter succeeds but writes no
    // record.
    EXPECT_EQ(device.SetIPAddress(L"10.0.0.10"), S_OK);
    EXPECT_FALSE(fs::exists(Folder() / "SN9.ini"));
    EXPECT_EQ(device.SetIPAddress(L""), DMError_InvalidArgument);
    EXPECT_EQ(device.SetHostName(nullptr), DMError_InvalidArgument);

    WriteRecord("SN3", DeviceInfo("SN3", "QM Sim 8600"));
    // Re-initialised from record SN3, the same object is now installed and its setters write.
    ASSERT_EQ(device.Init(L"SN3", nullptr, false), S_OK);
    device.SetDefaultToSearchByIP(true);
    ASSERT_EQ(device.InitModelName(L"QM Renamed"), S_OK);
    EXPECT_EQ(device.GetModelName(), L"QM Renamed");
    EXPECT_TRUE(device.GetDefaultToSearchByIP()) << "written along with the model name";
    device.SetMulticastEnabled(false);
    // A fresh object reading the file proves that SetMulticastEnabled and InitModelName reached
    // disk.
    CNetworkDevice reread;
    ASSERT_EQ(reread.Init(L"SN3", nullptr, false), S_OK);
    EXPECT_FALSE(reread.GetMulticastEnabled());
    EXPECT_EQ(reread.GetModelName(), L"QM Renamed");
}

// A relative records folder stands for none, as when there is no data
// folder: it would be the current folder's, where anyone may have put a
// file. No record there is read (neither by a discovered printer, nor by
// serial, nor by the listing) or rewritten, and an install, which needs a
// record, fails before it makes anything.
TEST_F(NetworkDeviceTest, WithoutARecordFolderNoRecordIsReadOrWritten)
{
    // Matches the answer below, so it is not filtered out.
    g_model = L"QM Sim 8600";
    const fs::path start = fs::current_path();
    // From here a relative NetworkDevices resolves to Folder(); every check up to the restore is
    // an EXPECT, so the working folder is always put back.
    fs::current_path(m_root);
    SetNetworkDevicesFolder(L"NetworkDevices");
    EXPECT_EQ(GetNetworkDevicesFolder(), L"");
    EXPECT_EQ(MakeNetworkRecordPath(L"SN1"), L"");
    const std::string planted = DeviceInfo("PLANTED", "QM Sim 8600") + "[ConfigInfo]\nPortNumber=8080\n";
    // WriteRecord uses the absolute Folder(), the same file the relative path would reach.
    WriteRecord("SN1", planted);
    // Its write time is kept to show later that the file is never rewritten.
    const auto written = fs::last_write_time(Folder() / "SN1.ini");

    CRecord answer(L"urn:uuid:1", L"SN1", L"Sim 8600", L"10.0.0.7", 0x10);
    answer.Mfg(L"QM").Host(L"host7");
    CNetworkDevice device;
    EXPECT_EQ(device.Init(&answer, nullptr), S_OK);
    EXPECT_EQ(device.GetSerialNumber(), L"SN1");
    // The host comes from the answer and not from the planted record.
    EXPECT_EQ(device.GetHostName(), L"host7");
    EXPECT_FALSE(device.IsInstalled());
    // The setters succeed but write nothing, since no folder is set.
    EXPECT_EQ(device.SetIPAddress(L"10.0.0.8"), S_OK);
    EXPECT_EQ(device.SetHostName(L"host8"), S_OK);
    EXPECT_EQ(device.InitModelName(L"QM Sim 8600"), S_OK);
    // Install needs a record, so it fails and the device stays uninstalled.
    EXPECT_NE(device.Install(nullptr), S_OK);
    EXPECT_FALSE(device.IsInstalled());

    CNetworkDevice bySerial;
    EXPECT_EQ(bySerial.Init(L"SN1", nullptr, false), DMError_NotFound);
    CNetworkDevices listing;
    EXPECT_EQ(listing.GetInstalledDevices(nullptr), S_OK);
    EXPECT_EQ(listing.GetCount(), 0u);

    EXPECT_EQ(ReadRecord("SN1"), planted);
    EXPECT_EQ(fs::last_write_time(Folder() / "SN1.ini"), written);
    // The planted file is still the only entry in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1) << "nothing else made";
    fs::current_path(start);
}

TEST_F(NetworkDeviceTest, PortWithoutAnswerIsSetUpByHand)
{
    // A port key in the printing section of the private registry; a serial named after the port,
    // with no record, falls back to it.
    HKEY key = nullptr;
    ASSERT_EQ(m_registry.RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                         L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\QM Standard TCP/IP "
                                         L"Port\\Ports\\IP_10.0.0.20",
                                         REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring ip = L"10.0.0.20";
    // The size is in bytes and counts the terminating null.
    ASSERT_EQ(m_registry.SetValue(key, L"IPAddress", REG_SZ, reinterpret_cast<const BYTE*>(ip.c_str()),
                                  static_cast<DWORD>((ip.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    m_registry.RegCloseKey(key);

    CNetworkDevice device;
    // Neither a record nor a port key exists for this name.
    EXPECT_EQ(device.Init(L"IP_10.0.0.99", nullptr, false), DMError_NotFound) << "no record, no port";
    ASSERT_EQ(device.Init(L"IP_10.0.0.20", nullptr, false), S_OK);
    // Exactly one search is made, by the port's IP address.
    EXPECT_EQ(m_discovery.searches, std::vector<std::wstring>{L"address:10.0.0.20"});
    EXPECT_EQ(device.GetSerialNumber(), L"IP_10.0.0.20");
    EXPECT_EQ(device.GetModelName(), L"IP_10.0.0.20");
    EXPECT_EQ(device.GetIPAddress(), L"10.0.0.20");
    EXPECT_EQ(FunctionTypes(device),
              (std::vector<DWORD>{DeviceFunction_REST, DeviceFunction_Fax, DeviceFunction_Print}));
    // With no answer the device keeps the port's name as serial and model, is searched by address,
    // and has rediscovery turned off.
    EXPECT_TRUE(device.GetForceSearchByAddress());
    EXPECT_FALSE(device.GetRediscoveryEnabled());

    // The printer answers: it keeps the port's name as serial number.
    m_discovery.answers.push_back({CRecord(L"urn:uuid:20", L"REAL20", L"QM Sim 8600", L"10.0.0.20", 1)});
    CNetworkDevice found;
    // With an answer, model and GUID come from the printer, and rediscovery is turned on.
    ASSERT_EQ(found.Init(L"IP_10.0.0.20", nullptr, false), S_OK);
    EXPECT_EQ(found.GetSerialNumber(), L"IP_10.0.0.20");
    EXPECT_EQ(found.GetModelName(), L"QM Sim 8600");
    EXPECT_EQ(found.GetGUID(), L"urn:uuid:20");
    EXPECT_TRUE(found.GetRediscoveryEnabled());
    EXPECT_TRUE(found.GetForceSearchByAddress());
}

TEST_F(NetworkDeviceTest, RefreshSearchesByIdOrByAddress)
{
    std::string offSubnet = DeviceInfo("SN1", "QM Sim 8600");
    // 15 is the length of "OffSubNet=false", so the whole entry is replaced.
    offSubnet.replace(offSubnet.find("OffSubNet=false"), 15, "OffSubNet=true");
    WriteRecord("SN1", offSubnet);
    CNetworkDevice device;
    ASSERT_EQ(device.Init(L"SN1", nullptr, false), S_OK);
    // Off the subnet: by address, host name first as the record says.
    EXPECT_EQ(device.Refresh(nullptr), DMError_NothingFound);
    EXPECT_EQ(m_discovery.searches, (std::vector<std::wstring>{L"address:printer1", L"address:10.1.2.3"}));
    EXPECT_FALSE(device.IsOnline());
    EXPECT_EQ(device.GetSerialNumber(), L"SN1") << "reloaded from its record";

    WriteRecord("SN1", DeviceInfo("SN1", "QM Sim 8600"));
    ASSERT_EQ(device.Init(L"SN1", nullptr, false), S_OK);
    m_discovery.searches.clear();
    m_discovery.answers.push_back({CRecord(L"urn:uuid:OTHER", L"SN7", L"x", L"10.1.2.7")});
    // The answer with another GUID is passed over; only the one with the record's GUID sets the
    // address.
    m_discovery.answers.push_back({CRecord(L"urn:uuid:1234", L"SN1", L"x", L"10.1.2.4")});
    EXPECT_EQ(device.Refresh(nullptr), S_OK);
    EXPECT_EQ(m_discovery.searches, std::vector<std::wstring>{L"id:urn:uuid:1234"});
    EXPECT_TRUE(device.IsOnline());
    EXPECT_EQ(device.GetIPAddress(), L"10.1.2.4") << "the answer of its own GUID";
    EXPECT_EQ(device.GetModelName(), L"QM Sim 8600") << "identity from its record";
}

// Records the codes of the reports and answers `goOn`.
class CCodeSink : public ZRUtils::CProgress {
public:
    // Keeps every report code and answers goOn, so a sink with goOn false cancels at the first
    // report.
    bool OnProgress(double, DWORD code, va_list) override
    {
        codes.push_back(code);
        return goOn;
    }
    std::vector<DWORD> codes;
    bool goOn = true;
};

TEST_F(NetworkDeviceTest, RefreshReportsTheSearchProgressAndStopsWhenAsked)
{
    WriteRecord("SN1", DeviceInfo("SN1", "QM Sim 8600"));
    CNetworkDevice device;
    ASSERT_EQ(device.Init(L"SN1", nullptr, false), S_OK);
    m_discovery.answers.push_back({CRecord(L"urn:uuid:1234", L"SN1", L"x", L"10.1.2.4")});
    CCodeSink sink;
    EXPECT_EQ(device.Refresh(&sink), S_OK);
    // The first report is the refresh itself; with one scripted answer Run calls SearchProgress
    // exactly twice, at 50 and at 100.
    ASSERT_GE(sink.codes.size(), 3u);
    EXPECT_EQ(sink.codes.front(), DWORD{DeviceProgress_RefreshDevice});
    EXPECT_EQ(std::count(sink.codes.begin(), sink.codes.end(), 7u), 2) << "the search's two reports";

    CCodeSink stop;
    stop.goOn = false;
    m_discovery.searches.clear();
    // Cancelling at the first report returns ProgressError_Cancelled before any search starts.
    EXPECT_EQ(device.Refresh(&stop), ZRUtils::ProgressError_Cancelled);
    EXPECT_TRUE(m_discovery.searches.empty());
}

// A listing finishes the rollback of an install left unfinished, but not of
// one another process still runs (pid 1 runs; no process has the big pid).
TEST_F(NetworkDeviceTest, AListingRollsBackAnUnfinishedInstallUnlessItsProcessStillRuns)
{
    g_model = L"QM Sim 8600";
    struct Case {
        std::string mark;
        bool listed;
    };
    // Each case rewrites record A and uses a new collection: a mark with no pid, an unused pid or
    // this test's own pid is rolled back, so the record is removed and not listed; pid 1 keeps it
    // listed.
    for (const Case& c : {Case{"install", false}, Case{"install 2147483000", false},
                          Case{"install " + std::to_string(::getpid()), false}, Case{"install 1", true}}) {
        WriteRecord("A", DeviceInfo("A", "QM Sim 8600", "Unfinished=" + c.mark + "\n"));
        CNetworkDevices devices;
        ASSERT_EQ(devices.GetInstalledDevices(nullptr), S_OK) << c.mark;
        EXPECT_EQ(devices.GetCount(), c.listed ? 1u : 0u) << c.mark;
        EXPECT_EQ(fs::exists(Folder() / "A.ini"), c.listed) << c.mark;
    }
}

TEST_F(NetworkDeviceTest, CollectionHoldsRecordsOfTheConfiguredModelAndOneMemberPerGuid)
{
    g_model = L"QM Sim 8600";
    // A has the configured model, B another model and C an incomplete record, so only A is listed.
    WriteRecord("A", DeviceInfo("A", "QM Sim 8600"));
    WriteRecord("B", DeviceInfo("B", "QM Other"));
    WriteRecord("C", "[DeviceInfo]\nSerialNumber=C\n");
    CNetworkDevices devices;
    ASSERT_EQ(devices.GetInstalledDevices(nullptr), S_OK);
    ASSERT_EQ(devices.GetCount(), 1u);
    EXPECT_EQ(devices.GetDevice(0)->GetSerialNumber(), L"A");
    EXPECT_FALSE(devices.GetDevice(0)->IsOnline());

    CNetworkDevices found;
    CRecord first(L"urn:uuid:AAA", L"X1", L"QM Sim 8600", L"10.0.0.1");
    // GUIDs compare without case, so this answer updates the first member's address instead of
    // adding one.
    CRecord again(L"URN:UUID:aaa", L"X1", L"QM Sim 8600", L"10.0.0.2");
    CRecord other(L"urn:uuid:BBB", L"X2", L"QM Other", L"10.0.0.3");
    CNetworkDevice* out = nullptr;
    EXPECT_EQ(found.AddDevice(&first, &out, nullptr, true), S_OK);
    EXPECT_EQ(found.AddDevice(&again, &out, nullptr, true), S_OK);
    EXPECT_EQ(found.GetCount(), 1u);
    EXPECT_EQ(out->GetIPAddress(), L"10.0.0.2");
    // Filtered out with the last argument true, the device is not added; with false it is added
    // and out points at it, yet the result is still DMError_FilteredOut.
    EXPECT_EQ(found.AddDevice(&other, &out, nullptr, true), DMError_FilteredOut);
    EXPECT_EQ(found.GetCount(), 1u);
    EXPECT_EQ(found.AddDevice(&other, &out, nullptr, false), DMError_FilteredOut);
    EXPECT_EQ(found.GetCount(), 2u);
    EXPECT_EQ(out->GetModelName(), L"QM Other");
    // An empty GUID is refused and an unknown one is not found.
    EXPECT_EQ(found.FindDevice(L"", &out), DMError_InvalidArgument);
    EXPECT_EQ(found.FindDevice(L"urn:uuid:CCC", &out), DMError_NotFound);
}

}  // namespace
}  // namespace ZRDeviceManager::testing
