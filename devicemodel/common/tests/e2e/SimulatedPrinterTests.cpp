// The document layer against simulated printers: discovery, product
// information, status, conditional reads, busy writes, two printers at once
// and printer texts that try to leave the cache folder.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "DocumentTestSupport.h"
#include "FleetFixture.h"
#include "devicemodel/common/DataAdaptor.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/ManifestDataAdaptorHelper.h"
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"
#include "devicemodel/common/ProductStatusDynDataAdaptorHelper.h"
#include "devicemodel/common/XmlDocumentSender.h"
#include "io/CIOFactory.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;
namespace fs = std::filesystem;

namespace {

const wchar_t* const kConfig = L"kovr:qmKovrProductConfigDyn";
const wchar_t* const kStatus = L"kovr:qmKovrProductStatusDyn";

// One printer's service road over the real HTTP client, as the
// configuration service wires it.
struct CPrinterRoad {
    // Wires one printer's objects in dependency order: connection, HTTP client, file cache,
    // factory aggregator, document cache, data adaptor. The constructor never stops on a failure.
    // The file cache's Initialize result is kept in initResult for the tests to assert.
    CPrinterRoad(const ZRTest::FleetPrinter& printer, const fs::path& dataFolder, const std::wstring& serial)
        : fileCache(new CTestXmlFileCache(dataFolder))
    {
        connection = ZRIOStack::CIOFactory::CreateNetworkConnection(false);
        connection->AddRef();
        // Builds the "host:port" text from the printer's HTTP port and widens it, because the
        // connection's Initialize takes a wide string.
        const std::wstring address =
            ZRUtils::Utf8ToWide(printer.address + ":" + std::to_string(printer.Port("http")));
        connection->Initialize(address.c_str());
        client = ZRIOStack::CHTTPClientFactory::CreateHTTPClient(connection);
        // fileCache is created in the initializer list, so it is AddRef'd here, alongside the
        // other objects this road keeps.
        fileCache->AddRef();
        initResult = fileCache->Initialize(L"QM Sim 8600", serial, connection, client);
        factories = NewKovrFactories();
        cache = new CXmlDocumentCache(factories, fileCache);
        cache->AddRef();
        adaptor = new CDataAdaptorImpl(cache, client);
        adaptor->AddRef();
    }
    // Releases the six objects in exactly the reverse of the order the constructor wired them,
    // adaptor first and connection last.
    ~CPrinterRoad()
    {
        adaptor->Release();
        cache->Release();
        factories->Release();
        fileCache->Release();
        client->Release();
        connection->Release();
    }
    // Opens a session with the 1500 argument and runs Initialize only if that open succeeded.
    // Whichever call fails first decides the result, so S_OK means both calls succeeded.
    HRESULT Discover()
    {
        HRESULT hr = adaptor->OpenSession(nullptr, 1500);
        if (SUCCEEDED(hr)) hr = adaptor->Initialize(nullptr);
        return hr;
    }
    ZRIOStack::IDeviceConnection* connection = nullptr;
    ZRIOStack::IHTTPClient* client = nullptr;
    // Has no default initializer because the constructor's initializer list always sets it.
    CTestXmlFileCache* fileCache;
    CXmlDocumentFactoryAggregator* factories = nullptr;
    CXmlDocumentCache* cache = nullptr;
    CDataAdaptorImpl* adaptor = nullptr;
    // Stays E_FAIL until the file cache's Initialize runs in the constructor.
    HRESULT initResult = E_FAIL;
};

class SimulatedPrinters : public ::testing::Test {
protected:
    // Writes the fleet description once for the whole suite. The temporary ofstream is destroyed
    // at the end of the statement, so the file is flushed and closed before the fixture reads it.
    // Printer 0 has two paths and an alert, printer 1 has only the config path, and printer 2 has
    // a climbing serial and the pathTraversal knob.
    static void SetUpTestSuite()
    {
        fleetFile = new CTempFolder();
        const std::string file = (fleetFile->path / "fleet.json").string();
        std::ofstream(file) << R"({"firstAddress": ")" + ZRTest::CFleetFixture::UniqueFirstAddress() + R"(",
 "printers": [
  {"serialNumber": "SIMA0001", "model": "QM Sim 8600", "firmwareRevision": "FW_A", "firmwareDownloadId": "0A1B2C3D",
   "statuses": ["inPowerSave", "ready"],
   "alerts": [{"id": "cartridgeLow", "severity": "Warning", "details": {"markerColor": ["Cyan"]}}],
   "paths": {"kovr:qmKovrProductConfigDyn": "/A/ProductConfigDyn.xml", "kovr:qmKovrProductStatusDyn": "/A/ProductStatusDyn.xml"}},
  {"serialNumber": "SIMB0002", "firmwareRevision": "FW_B", "statuses": ["ready"],
   "paths": {"kovr:qmKovrProductConfigDyn": "/B/ProductConfigDyn.xml"}},
  {"serialNumber": "../../../../escape/SIMC", "knobs": {"pathTraversal": true}}
 ]})";
        // A single fleet is started for the suite and shared by every test. Knob changes made
        // through Control act on this same fleet.
        fleet = new ZRTest::CFleetFixture({"--fleet", file});
        fleet->Start();
    }
    static void TearDownTestSuite()
    {
        delete fleet;
        delete fleetFile;
    }
    // Indexes printers in the order of the JSON array: 0 is SIMA0001, 1 is SIMB0002, 2 is the
    // climbing printer. The index is not checked.
    static const ZRTest::FleetPrinter& Printer(int i) { return fleet->Printers()[static_cast<std::size_t>(i)]; }

    static CTempFolder* fleetFile;
    static ZRTest::CFleetFixture* fleet;
    // gtest builds a new fixture for each test, so each test gets its own empty data folder.
    CTempFolder data;
};

CTempFolder* SimulatedPrinters::fleetFile = nullptr;
ZRTest::CFleetFixture* SimulatedPrinters::fleet = nullptr;

}  // namespace

TEST_F(SimulatedPrinters, ReadsIdentityStatusAndAlertsThroughTheAnnouncedPaths)
{
    CPrinterRoad road(Printer(0), data.path, L"SIMA0001");
    ASSERT_EQ(S_OK, road.initResult);
    ASSERT_EQ(S_OK, road.Discover());
    // The cache's URI table must hold the path that printer 0 announced in the fleet file, not a
    // default path.
    EXPECT_EQ(L"/A/ProductConfigDyn.xml", road.cache->ResourceUris().GetURI(kConfig));
    CXmlDocumentCacheEntry entry;
    ASSERT_TRUE(road.cache->GetEntry(kStatus, entry));
    EXPECT_EQ(L"/A/ProductStatusDyn.xml", entry.ResourceURI);

    CProductConfigDynDataAdaptorHelper config(road.cache);
    ProductInformation info;
    ASSERT_EQ(S_OK, config.GetProductInfo(info, nullptr));
    EXPECT_EQ(L"SIMA0001", info.SerialNumber);
    EXPECT_EQ(L"FW_A", info.Revision);
    EXPECT_FALSE(info.MakeAndModel.empty());
    std::vector<std::uint8_t> id;
    ASSERT_EQ(S_OK, config.GetFirmwareDownloadId(id, nullptr));
    // The download id text "0A1B2C3D" is read as byte pairs in order, giving 0x0A, 0x1B, 0x2C,
    // 0x3D.
    EXPECT_EQ((std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D}), id);

    CProductStatusDynDataAdaptorHelper status(road.cache);
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    ASSERT_EQ(S_OK, status.GetStatusAndAlerts(statuses, alerts, nullptr));
    // The statuses arrive in the order the fleet lists them, power save first and ready second.
    ASSERT_EQ(2u, statuses.size());
    EXPECT_EQ(StatusCategory_InPowerSave, statuses[0].StatusCategory);
    EXPECT_EQ(StatusCategory_Ready, statuses[1].StatusCategory);
    ASSERT_EQ(1u, alerts.Alerts.size());
    EXPECT_EQ(3, alerts.Alerts[0].Severity);
    ASSERT_FALSE(alerts.Alerts[0].AlertDetails.empty());
    EXPECT_EQ(0x8u, alerts.Alerts[0].AlertDetails[0].MarkerColor);
    road.adaptor->CloseSession();
}

TEST_F(SimulatedPrinters, ASecondReadWithTheETagTakesTheNotModifiedAnswer)
{
    CPrinterRoad road(Printer(0), data.path, L"SIMA0001");
    ASSERT_EQ(S_OK, road.Discover());
    std::wstring etag;
    CXmlDocumentRef document;
    // The first read starts with an empty ETag and must fill it in. The second read sends that
    // ETag back and expects the not-modified code with the document cleared.
    ASSERT_EQ(S_OK, road.cache->GetDocument(kStatus, etag, &document, nullptr));
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(DM_E_HTTP_NOT_MODIFIED, road.cache->GetDocument(kStatus, etag, &document, nullptr));
    EXPECT_FALSE(document);
    road.adaptor->CloseSession();
}

TEST_F(SimulatedPrinters, ABusyPrinterIsRetriedUntilTheBudgetEnds)
{
    CPrinterRoad road(Printer(1), data.path, L"SIMB0002");
    ASSERT_EQ(S_OK, road.Discover());
    CProductConfigDynDataAdaptorHelper config(road.cache);
    CXmlDocumentRef payload;
    // Builds the auto-off payload for code 3, which is sent directly below and later written
    // through SetAutoOff.
    ASSERT_EQ(S_OK, config.ConstructAutoOffPayload(&payload, 3));

    std::string answer;
    // Makes printer 1 answer busy for the next 1000 requests. Because the sender's busy wait is
    // set to 1200, it runs out of budget and returns the expected failure code.
    ASSERT_EQ(200, fleet->Control("POST", "/printers/1/knobs", R"({"fail503": 1000})", answer));
    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    sender.Initialize(road.client);
    sender.SetTransientBusyWaitTime(1200);
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    EXPECT_EQ(MakeHResult(0x801901F7u),
              sender.PutDocument(payload.get(), L"/B/ProductConfigDyn.xml", etag, location, headers, nullptr));

    ASSERT_EQ(200, fleet->Control("POST", "/printers/1/knobs", R"({"fail503": 2})", answer));
    EXPECT_EQ(S_OK, config.SetAutoOff(road.client, 3, nullptr));  // two 503s, then accepted
    LONG code = 0;
    EXPECT_EQ(S_OK, config.GetAutoOff(code, nullptr));
    EXPECT_EQ(3, code);
    road.adaptor->CloseSession();
}

TEST_F(SimulatedPrinters, TwoPrintersAtOnceSeeOnlyTheirOwnPaths)
{
    struct Seen {
        std::wstring serial;
        std::wstring configPath;
        HRESULT result = E_FAIL;
    };
    // Each thread writes only its own element of seen. Both threads are joined before any element
    // is read.
    Seen seen[2];
    const std::wstring serials[2] = {L"SIMA0001", L"SIMB0002"};
    auto query = [&](int i) {
        CPrinterRoad road(Printer(i), data.path, serials[i]);
        // Runs five rounds and returns early on a failure or a wrong serial. The final values
        // therefore show either the first bad round or the fifth good one.
        for (int round = 0; round < 5; ++round) {
            seen[i].result = road.Discover();
            if (FAILED(seen[i].result)) return;
            CProductConfigDynDataAdaptorHelper config(road.cache);
            ProductInformation info;
            seen[i].result = config.GetProductInfo(info, nullptr);
            seen[i].serial = info.SerialNumber;
            seen[i].configPath = road.cache->ResourceUris().GetURI(kConfig);
            road.adaptor->CloseSession();
            if (seen[i].serial != serials[i] || FAILED(seen[i].result)) return;
        }
    };
    std::thread first(query, 0);
    std::thread second(query, 1);
    first.join();
    second.join();
    EXPECT_EQ(S_OK, seen[0].result);
    EXPECT_EQ(S_OK, seen[1].result);
    EXPECT_EQ(L"SIMA0001", seen[0].serial);
    EXPECT_EQ(L"SIMB0002", seen[1].serial);
    EXPECT_EQ(L"/A/ProductConfigDyn.xml", seen[0].configPath);
    EXPECT_EQ(L"/B/ProductConfigDyn.xml", seen[1].configPath);
}

TEST_F(SimulatedPrinters, ClimbingPathsAndSerialsStayInsideTheCacheFolder)
{
    // The data folder sits next to a folder the printer tries to reach.
    const fs::path dataFolder = data.path / "data";
    fs::create_directory(dataFolder);
    fs::create_directory(data.path / "escape");
    std::ofstream(data.path / "escape" / "keep.txt") << "keep";

    // Both the serial and the printer's announced paths climb with "../" segments, aiming at the
    // sibling escape folder.
    CPrinterRoad road(Printer(2), dataFolder, L"../../../../escape/SIMC");
    ASSERT_EQ(S_OK, road.initResult);
    ASSERT_EQ(S_OK, road.Discover());
    // Session documents at climbing paths are still read from the printer.
    CXmlDocumentRef document;
    // The result is ignored, because only the effects on the file system are checked below.
    road.cache->GetDocument(L"kovr:qmKovrProductConfigCap", &document, nullptr);
    // No entry under the cache root may be a symbolic link.
    for (const auto& entry : fs::recursive_directory_iterator(road.fileCache->CacheRootPath()))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    road.fileCache->PurgeCache();
    road.adaptor->CloseSession();

    // Counts the entries under the test folder whose relative path does not start with "data".
    // Only escape and escape/keep.txt should match, giving 2.
    std::size_t outside = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data.path)) {
        const auto relative = fs::relative(entry.path(), data.path).string();
        if (relative.rfind("data", 0) != 0) ++outside;
    }
    EXPECT_EQ(2u, outside);  // escape/ and escape/keep.txt, untouched
    EXPECT_TRUE(fs::exists(data.path / "escape" / "keep.txt"));
}

TEST_F(SimulatedPrinters, TheIoManifestNamesItsResourcesUnderTheInterfacePath)
{
    CPrinterRoad road(Printer(0), data.path, L"SIMA0001");
    // The manifest factory for the IoMgmt type is registered on the aggregator before discovery
    // runs.
    road.factories->RegisterXsdFactory(NewKovrManifestFactory(L"kovr:qmKovrIoMgmt"));
    ASSERT_EQ(S_OK, road.Discover());
    CManifestInformation info;
    CManifestDataAdaptorHelper helper(road.cache);
    ASSERT_EQ(S_OK, helper.ParseManifest(L"kovr:qmKovrIoMgmt", &info, nullptr));
    road.adaptor->CloseSession();

    EXPECT_EQ(1u, info.GetSchemaNamespaces().size());
    std::vector<ResourceDescription> found;
    ASSERT_EQ(S_OK, info.GetResourceDescription(L"io:IoMgmtResourceType/Adapters", found));
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(L"/IoMgmt/Adapters", found[0].ResourceURI);
    EXPECT_EQ(L"io:Adapters", found[0].ElementName);
    EXPECT_EQ((std::set<LONG>{ResourceVerbs::Get}), found[0].Verbs);
    // The vector is reused, and index 0 is expected to hold the Profiles entry. The test therefore
    // relies on this call refilling the vector rather than appending to it.
    ASSERT_EQ(S_OK, info.GetResourceDescription(L"io:IoMgmtResourceType/Profiles", found));
    EXPECT_EQ(L"/IoMgmt/Profiles", found[0].ResourceURI);
    EXPECT_EQ((std::set<LONG>{ResourceVerbs::Get, ResourceVerbs::Put}), found[0].Verbs);
    EXPECT_EQ((std::list<std::wstring>{L"text/xml"}), found[0].IanaTypes);
}

TEST_F(SimulatedPrinters, AClimbingManifestPathIsReadWithoutLeavingTheCacheFolder)
{
    const fs::path dataFolder = data.path / "data";
    fs::create_directory(dataFolder);
    // A plain serial is used here, so only the paths the printer announces climb.
    CPrinterRoad road(Printer(2), dataFolder, L"SIMC");
    road.factories->RegisterXsdFactory(NewKovrManifestFactory(L"kovr:qmKovrIoMgmt"));
    ASSERT_EQ(S_OK, road.Discover());
    CManifestInformation info;
    CManifestDataAdaptorHelper helper(road.cache);
    const HRESULT hr = helper.ParseManifest(L"kovr:qmKovrIoMgmt", &info, nullptr);
    road.adaptor->CloseSession();
    EXPECT_EQ(S_OK, hr);                          // read from the printer, kept inside the printer's folder
    EXPECT_LE(2u, info.GetResourceMap().size());  // the adapters and the profiles at least
    for (const auto& entry : fs::recursive_directory_iterator(data.path))
        EXPECT_EQ(0u, fs::relative(entry.path(), data.path).string().rfind("data", 0)) << entry.path();
}
