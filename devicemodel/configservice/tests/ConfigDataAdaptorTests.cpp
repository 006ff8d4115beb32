// The configuration data adaptor over a scripted printer: what it registers
// at initialisation, how interface manifests are read once per session and
// where their paths go, and the operations forwarded to the document layer.
#include <gtest/gtest.h>

#include "ConfigDataAdaptor.h"
#include "ConfigXmlDocumentFactoryAggregator.h"
#include "DocumentTestSupport.h"
#include "platform/utils/Progress.h"
#include "platform/utils/testing/TestProgress.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;

// The client notes the connection's read time-out at each request.
class CTimeoutClient : public CConnectedClient {
public:
    // Records the connection's read time-out under the request's URI before the request goes out,
    // so a test can see the value in force for each path. A later request to the same path
    // overwrites the entry.
    HRESULT Navigate(ZRIOStack::IHTTPNavigateParams* params, ZRUtils::IProgress* progress) override
    {
        timeoutAtRequest[params->GetURI()] = connection.read;
        return CConnectedClient::Navigate(params, progress);
    }
    std::map<std::wstring, ULONG> timeoutAtRequest;
};

using ZRUtils::CStopProgress;

// This is the path at which every road's client serves the discovery tree.
const wchar_t* const kTree = L"/DevMgmt/DiscoveryTree.xml";

// Builds one SupportedIfc entry that announces an interface manifest of the given type at the
// given path, with revision 1.
std::string Ifc(const std::string& type, const std::string& path)
{
    return "<kovr:SupportedIfc><kovr:ManifestURI>" + path + "</kovr:ManifestURI><dd:ResourceType>" + type +
           "</dd:ResourceType><dd:Revision>1</dd:Revision></kovr:SupportedIfc>";
}

// Builds a discovery tree that always announces the product-configuration document at
// /Sim/Config.xml and the product-status document at /Sim/Status.xml, followed by any extra
// entries the test passes in.
std::string Tree(const std::string& interfaces)
{
    return Kovr(R"(<?xml version="1.0" encoding="UTF-8"?>
<kovr:DiscoveryTree xmlns:kovr="{kovr}" xmlns:dd="{dd}">
  <kovr:SupportedTree>
    <dd:ResourceURI>/Sim/Config.xml</dd:ResourceURI>
    <dd:ResourceType>kovr:qmKovrProductConfigDyn</dd:ResourceType><dd:Revision>1</dd:Revision>
  </kovr:SupportedTree>
  <kovr:SupportedTree>
    <dd:ResourceURI>/Sim/Status.xml</dd:ResourceURI>
    <dd:ResourceType>kovr:qmKovrProductStatusDyn</dd:ResourceType><dd:Revision>1</dd:Revision>
  </kovr:SupportedTree>)" +
                interfaces + "</kovr:DiscoveryTree>");
}

// A manifest whose resource map lists the given nodes (qualified type, value, path, verb).
struct NodeSpec {
    std::string type, value, path, verb;
};
// With no nodes the resource-map element is left out altogether, which is how a test builds a
// manifest without a map. Each node declares its type's prefix on the type element, and it gets a
// Methods block only when a verb is given.
std::string Manifest(const std::vector<NodeSpec>& nodes)
{
    std::string map = "<map:ResourceMap>";
    for (const auto& node : nodes) {
        map += "<map:ResourceNode><map:ResourceLink><dd:ResourceURI>" + node.path +
               "</dd:ResourceURI></map:ResourceLink><map:ResourceType><" + node.type +
               " xmlns:" + node.type.substr(0, node.type.find(':')) + "=\"http://www.qm.example/test\">" +
               node.value + "</" + node.type + "></map:ResourceType>";
        if (!node.verb.empty())
            map += "<map:Methods><map:Method><map:Verb>" + node.verb + "</map:Verb></map:Method></map:Methods>";
        map += "</map:ResourceNode>";
    }
    if (nodes.empty())
        map.clear();
    else
        map += "</map:ResourceMap>";
    return Kovr(R"(<man:Manifest xmlns:man="{man}" xmlns:map="{map}" xmlns:dd="{dd}">
  <dd:Version><dd:Revision>1</dd:Revision><dd:Date>2011-03-01</dd:Date></dd:Version>
  <man:InterfaceNamespaces><man:InterfaceNamespace>urn:x</man:InterfaceNamespace></man:InterfaceNamespaces>)" +
                map + "</man:Manifest>");
}

// The configuration service's factories; one reference for the caller.
CConfigXmlDocumentFactoryAggregator* NewConfigFactories()
{
    // The AddRef is the reference handed to the caller, and Initialize's result is not checked
    // here.
    auto* factories = new CConfigXmlDocumentFactoryAggregator();
    factories->AddRef();
    factories->Initialize();
    return factories;
}

// One printer: scripted client, file cache, the service's factories, cache, adaptor.
struct AdaptorRoad : TConnectedRoad<CTimeoutClient> {
    // The tree is scripted with status 200 before the adaptor exists. The adaptor is then built
    // over this road's cache and client with one reference, which the destructor releases.
    explicit AdaptorRoad(const std::string& interfaces = "") : TConnectedRoad(NewConfigFactories())
    {
        client.Script(kTree, {{200, Tree(interfaces), {}}});
        adaptor = new CConfigDataAdaptor(cache, &client);
        adaptor->AddRef();
    }
    ~AdaptorRoad() { adaptor->Release(); }
    // Uri reads the cache's resource-URI table, while CachedUri reads the cache entry itself. The
    // tests check both, because the two can differ.
    std::wstring Uri(const wchar_t* key) { return cache->ResourceUris().GetURI(key); }
    std::wstring CachedUri(const wchar_t* key)
    {
        CXmlDocumentCacheEntry entry;
        // A missing entry reads as <not registered>, so a test can tell an absent entry from one
        // registered with an empty path.
        return cache->GetEntry(key, entry) ? entry.ResourceURI : L"<not registered>";
    }

    CConfigDataAdaptor* adaptor = nullptr;
};

// Initialize is expected to register default paths for documents the tree may not name, with an
// empty path for job:Job. It should keep the tree's own path for the product configuration and
// register no disk-drive key while no disk manifest is announced.
TEST(ConfigDataAdaptor, InitializeRegistersWhatTheTreeMayLeaveOut)
{
    AdaptorRoad road;
    ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));
    EXPECT_EQ(L"/Jobs/JobList", road.CachedUri(L"job:Jobs"));
    EXPECT_EQ(L"", road.CachedUri(L"job:Job"));
    EXPECT_EQ(L"/DevMgmt/InternalPrintCap.xml", road.CachedUri(L"ipcap:InternalPrintCap"));
    EXPECT_EQ(L"/Sim/Config.xml", road.CachedUri(L"kovr:qmKovrProductConfigDyn"));  // the announced path stays
    EXPECT_EQ(L"<not registered>", road.CachedUri(L"rdd:DiskDriveResourceType/DiskClaimState"));

    // Without an announced disk drive nothing is read.
    DiskDriveConfig config;
    config.Supported = true;
    // With no disk drive announced, the call succeeds, clears Supported and sends nothing, so the
    // one recorded request is the tree's.
    EXPECT_EQ(S_OK, road.adaptor->GetDiskDriveConfig(config, nullptr));
    EXPECT_FALSE(config.Supported);
    EXPECT_EQ(1u, road.client.requests.size());

    // Announcing a disk manifest makes Initialize register its keys with empty paths. The manifest
    // itself is not scripted, so the read fails and Supported keeps the caller's true.
    AdaptorRoad withDisk(Ifc("kovr:qmKovrDiskDriveManifest", "/Disk/Manifest.xml"));
    ASSERT_EQ(S_OK, withDisk.adaptor->Initialize(nullptr));
    EXPECT_EQ(L"", withDisk.CachedUri(L"rdd:DiskDriveResourceType/DiskClaimState"));
    EXPECT_EQ(L"", withDisk.CachedUri(L"rdd:DiskDriveResourceType/DiskDriveCap"));
    EXPECT_TRUE(FAILED(withDisk.adaptor->GetDiskDriveConfig(config, nullptr)));  // the manifest is not served
    EXPECT_TRUE(config.Supported);
}

// The status read, the product-configuration read and the auto-off write are all expected at the
// paths the tree announced under /Sim.
TEST(ConfigDataAdaptor, StatusAndProductConfigurationGoToTheAnnouncedPaths)
{
    AdaptorRoad road;
    ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));
    road.client.Script(L"/Sim/Status.xml",
                       {{200,
                         Kovr(R"(<psdyn:ProductStatusDyn xmlns:psdyn="{psdyn}" xmlns:pscat="{pscat}">
          <psdyn:Status><pscat:StatusCategory>ready</pscat:StatusCategory></psdyn:Status></psdyn:ProductStatusDyn>)"),
                         {}}});
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    // The one Status element is expected to come back as one entry with the ready category.
    ASSERT_EQ(S_OK, road.adaptor->GetStatusAndAlerts(statuses, alerts, nullptr));
    ASSERT_EQ(1u, statuses.size());
    EXPECT_EQ(StatusCategory_Ready, statuses[0].StatusCategory);

    road.client.Script(L"/Sim/Config.xml", {{200,
                                             Kovr(R"(<prdcfgdyn2:ProductConfigDyn xmlns:prdcfgdyn2="{prdcfgdyn2}"
          xmlns:prdcfgdyn="{prdcfgdyn}" xmlns:dd="{dd}"><prdcfgdyn:ProductInformation>
          <dd:SerialNumber>SIM42</dd:SerialNumber>
          <dd:RegionInformation><dd:SuccessfulAttemptsRemaining>3</dd:SuccessfulAttemptsRemaining>
            <dd:FailedAttemptsRemaining>5</dd:FailedAttemptsRemaining><dd:RegionSetupCode>7</dd:RegionSetupCode>
          </dd:RegionInformation></prdcfgdyn:ProductInformation></prdcfgdyn2:ProductConfigDyn>)"),
                                             {}}});
    RegionResetInfo region;
    region.SupplyIdentifiers = {L"stale"};
    // The stale supply identifier must be cleared. The serial number, setup code 7 and the
    // remaining attempts 3 and 5 come from the ProductInformation block.
    road.adaptor->GetRegionResetInfo(region, nullptr);
    EXPECT_EQ(L"SIM42", region.SerialNumber);
    EXPECT_EQ(7, region.RegionSetupCode);
    EXPECT_EQ(3, region.SuccessfulAttemptsRemaining);
    EXPECT_EQ(5, region.FailedAttemptsRemaining);
    EXPECT_TRUE(region.SupplyIdentifiers.empty());

    // SetAutoOff(1) is expected to send its request to the announced configuration path with a
    // body containing never.
    EXPECT_EQ(S_OK, road.adaptor->SetAutoOff(1, nullptr));
    EXPECT_EQ(L"/Sim/Config.xml", road.client.requests.back().uri);
    EXPECT_NE(std::string::npos, road.client.requests.back().body.find("never"));
}

std::string SupportedTree(const std::string& type, const std::string& path)
{
    return "<kovr:SupportedTree><dd:ResourceURI>" + path + "</dd:ResourceURI><dd:ResourceType>" + type +
           "</dd:ResourceType><dd:Revision>1</dd:Revision></kovr:SupportedTree>";
}

TEST(ConfigDataAdaptor, ConsumablesFeedTheRegionRecordAndTheCountsCatchEveryException)
{
    // The tree announces the consumable and usage documents, so the region record can draw on
    // supplies and on the page count.
    AdaptorRoad road(SupportedTree("kovr:qmKovrConsumableConfigDyn", "/Sim/Supplies.xml") +
                     SupportedTree("kovr:qmKovrProductUsageDyn", "/Sim/Usage.xml"));
    ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));
    road.client.Script(L"/Sim/Config.xml", {{200,
                                             Kovr(R"(<prdcfgdyn2:ProductConfigDyn xmlns:prdcfgdyn2="{prdcfgdyn2}"
          xmlns:prdcfgdyn="{prdcfgdyn}" xmlns:dd="{dd}"><prdcfgdyn:ProductInformation>
          <dd:SerialNumber>SIM42</dd:SerialNumber></prdcfgdyn:ProductInformation></prdcfgdyn2:ProductConfigDyn>)"),
                                             {}}});
    // Lists three supply entries: an ink cartridge of family TIJ2, a printhead with no family or
    // identifiers, and an ink of family tij2 in lower case.
    const std::string supplies = R"(<c:ConsumableConfigDyn xmlns:c="{ccdyn}" xmlns:dd="{dd}" xmlns:dd2="{dd2}">
          <c:ConsumableInfo><dd:ConsumableFamilyName>TIJ2</dd:ConsumableFamilyName><dd2:ConsumableID>ID-1</dd2:ConsumableID>
            <dd:ConsumableLabelCode>K</dd:ConsumableLabelCode><dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum>
            <dd:SerialNumber>SN-1</dd:SerialNumber></c:ConsumableInfo>
          <c:ConsumableInfo><dd:ConsumableLabelCode>K</dd:ConsumableLabelCode>
            <dd:ConsumableTypeEnum>printhead</dd:ConsumableTypeEnum></c:ConsumableInfo>
          <c:ConsumableInfo><dd:ConsumableFamilyName>tij2</dd:ConsumableFamilyName><dd2:ConsumableID>ID-2</dd2:ConsumableID>
            <dd:ConsumableLabelCode>C</dd:ConsumableLabelCode><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>
            <dd:SerialNumber>SN-2</dd:SerialNumber></c:ConsumableInfo></c:ConsumableConfigDyn>)";
    road.client.Script(L"/Sim/Supplies.xml", {{200, Config(supplies), {}}});
    road.client.Script(L"/Sim/Usage.xml",
                       {{200,
                         Config(R"(<u:ProductUsageDyn xmlns:u="{pudyn}" xmlns:dd="{dd}"><u:PrinterSubunit>
          <dd:TotalImpressions PEID="5000">4321</dd:TotalImpressions></u:PrinterSubunit></u:ProductUsageDyn>)"),
                         {}}});
    RegionResetInfo region;
    // The test expects Tij2 to be set, the first entry identified by its ConsumableID and the
    // third by its SerialNumber, and the printhead left out. It also expects two colour codes in
    // supply order and the page count 4321 taken from TotalImpressions.
    EXPECT_EQ(S_OK, road.adaptor->GetRegionResetInfo(region, nullptr));
    EXPECT_TRUE(region.Tij2);
    EXPECT_EQ((std::vector<std::wstring>{L"ID-1", L"SN-2"}), region.SupplyIdentifiers);
    EXPECT_EQ((std::vector<LONG>{7, 2}), region.SupplyColors);
    EXPECT_EQ(4321, region.PageCount);

    // Without ProductConsumableInfo the dictionary throws: a code, not an exception.
    LONG count = 5;
    // The count is reset to 0 even though the call fails.
    EXPECT_EQ(E_ACCESSDENIED, road.adaptor->GetInkSupplyCount(count, nullptr));
    EXPECT_EQ(0, count);
    // A count that is not a number makes GetPenCount return the same E_ACCESSDENIED and 0.
    road.client.Script(L"/Sim/Supplies.xml",
                       {{200,
                         Config(R"(<c:ConsumableConfigDyn xmlns:c="{ccdyn}" xmlns:dd="{dd}"><c:ProductConsumableInfo>
          <dd:NumOfUserReplaceableConsumables>lots</dd:NumOfUserReplaceableConsumables></c:ProductConsumableInfo>
          </c:ConsumableConfigDyn>)"),
                         {}}});
    EXPECT_EQ(E_ACCESSDENIED, road.adaptor->GetPenCount(count, nullptr));
    EXPECT_EQ(0, count);
}

TEST(ConfigDataAdaptor, SupportedInternalPrintPagesFromTheCapabilities)
{
    AdaptorRoad road;
    ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));
    std::set<int> pages;
    // Before the capability document is scripted the read fails. Once it is served, the two listed
    // job types are expected to come back as 2 and 10.
    EXPECT_TRUE(FAILED(road.adaptor->GetSupportedInternalPrintPages(pages, nullptr)));  // not served
    road.client.Script(L"/DevMgmt/InternalPrintCap.xml",
                       {{200,
                         Kovr(R"(<ipcap:InternalPrintCap xmlns:ipcap="{ipcap}" xmlns:ipdyn="{ipdyn}">
          <ipcap:JobTypesSupport><ipdyn:JobType>configurationPage</ipdyn:JobType>
          <ipdyn:JobType>cleaningPage</ipdyn:JobType></ipcap:JobTypesSupport></ipcap:InternalPrintCap>)"),
                         {}}});
    EXPECT_EQ(S_OK, road.adaptor->GetSupportedInternalPrintPages(pages, nullptr));
    EXPECT_EQ((std::set<int>{2, 10}), pages);
}

TEST(ConfigDataAdaptor, ManifestAbsentForGoodIsNotAskedForAgain)
{
    // The IoMgmt manifest has no resource map and the Q manifest answers 500, so the test can tell
    // a lasting absence from a passing failure.
    AdaptorRoad road(Ifc("kovr:qmKovrIoMgmt", "/IoMgmt/Manifest.xml") + Ifc("kovr:qmQuenpostManifest", "/Q.xml"));
    road.client.Script(L"/IoMgmt/Manifest.xml", {{200, Manifest({}), {}}});  // no resource map
    road.client.Script(L"/Q.xml", {{500, "", {}}});                          // transient
    ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));
    bool supported = false;
    // Both calls report the interface unavailable, yet the manifest is fetched only once, because
    // an absent map is remembered.
    EXPECT_EQ(DM_E_INTERFACE_UNAVAILABLE, road.adaptor->IsWifiSupported(supported, nullptr));
    EXPECT_EQ(DM_E_INTERFACE_UNAVAILABLE, road.adaptor->IsWifiSupported(supported, nullptr));
    EXPECT_EQ(1u, road.client.CountRequests(L"/IoMgmt/Manifest.xml"));
    EXPECT_FALSE(supported);

    // A failure that may pass is tried again on the next call.
    std::wstring consent;
    // The 500 is not remembered, so the second call fetches /Q.xml again.
    EXPECT_TRUE(FAILED(road.adaptor->UserConsentState(consent, nullptr)));
    road.adaptor->UserConsentState(consent, nullptr);
    EXPECT_LT(1u, road.client.CountRequests(L"/Q.xml"));

    // A printer whose tree names no calibration manifest.
    CManifestInformation calibration;
    EXPECT_EQ(DM_E_INTERFACE_UNAVAILABLE, road.adaptor->GetCalibrationManifest(calibration, nullptr));
}

// Paths learned from one printer's manifests must land only in that printer's cache and URI table.
TEST(ConfigDataAdaptor, ManifestPathsGoToThisPrinterOnly)
{
    AdaptorRoad road(Ifc("kovr:qmTovnCalibrationManifest", "/Cal/Manifest.xml") +
                     Ifc("kovr:qmKovrIoMgmt", "/IoMgmt/Manifest.xml"));
    road.client.Script(L"/Cal/Manifest.xml",
                       {{200,
                         Manifest({{"cal:CalibrationType", "CalibrationSession", "/Cal/SessionGet", "Get"},
                                   {"cal:CalibrationType", "CalibrationSession", "/Cal/SessionPost", "Post"},
                                   {"cal:CalibrationType", "CalibrationState", "/Cal/State", ""}}),
                         {}}});
    road.client.Script(L"/IoMgmt/Manifest.xml",
                       {{200, Manifest({{"io:IoMgmtResourceType", "Adapters", "/IoMgmt/Adapters", ""}}), {}}});
    ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));

    CManifestInformation calibration;
    // Three nodes are listed, and the map is expected to hold two entries, with the session path
    // taken from the Post node.
    ASSERT_EQ(S_OK, road.adaptor->GetCalibrationManifest(calibration, nullptr));
    EXPECT_EQ(2u, calibration.GetResourceMap().size());
    EXPECT_EQ(L"/Cal/SessionPost", road.Uri(L"cal:CalibrationType/CalibrationSession"));
    EXPECT_EQ(L"/Cal/SessionPost", road.CachedUri(L"cal:CalibrationType/CalibrationSession"));
    EXPECT_EQ(L"/Cal/State", road.CachedUri(L"cal:CalibrationType/CalibrationState"));
    // A calibration key that the manifest does not list stays unregistered.
    EXPECT_EQ(L"<not registered>", road.CachedUri(L"cal:CalibrationType/ManualSupportedPatterns"));

    bool supported = false;
    // After the Wi-Fi query, the IoMgmt manifest's Adapters path is expected in both the cache
    // entry and the URI table.
    road.adaptor->IsWifiSupported(supported, nullptr);
    EXPECT_EQ(L"/IoMgmt/Adapters", road.CachedUri(L"io:IoMgmtResourceType/Adapters"));
    EXPECT_EQ(L"/IoMgmt/Adapters", road.Uri(L"io:IoMgmtResourceType/Adapters"));

    // A second road with no manifests keeps an empty IoMgmt path and the default calibration path,
    // so nothing carried over from the first.
    AdaptorRoad other;
    EXPECT_EQ(L"", other.Uri(L"io:IoMgmtResourceType/Adapters"));
    EXPECT_EQ(L"/Calibration/Session", other.Uri(L"cal:CalibrationType/CalibrationSession"));
}

TEST(ConfigDataAdaptor, ManifestReadGetsMoreTimeAndWifiSearchLess)
{
    struct Case {
        ULONG before, duringRead, after;
    } cases[] = {{0, 30000, 30000}, {60000, 60000, 60000}, {5000, 30000, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        AdaptorRoad road(Ifc("kovr:qmKovrIoMgmt", "/IoMgmt/Manifest.xml"));
        road.client.Script(L"/IoMgmt/Manifest.xml",
                           {{200, Manifest({{"io:IoMgmtResourceType", "Adapters", "/A", ""}}), {}}});
        ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));
        road.client.connection.read = c.before;
        // ParseManifest is called directly, so the time-out is observed around that one read.
        ASSERT_EQ(S_OK, road.adaptor->ParseManifest(CConfigDataAdaptor::Manifest::IoMgmt, nullptr));
        EXPECT_EQ(c.duringRead, road.client.timeoutAtRequest[L"/IoMgmt/Manifest.xml"]);
        EXPECT_EQ(c.after, road.client.connection.read);
    }

    AdaptorRoad road(Ifc("kovr:qmKovrIoMgmt", "/IoMgmt/Manifest.xml"));
    road.client.Script(L"/IoMgmt/Manifest.xml", {{200, Manifest({{"io:IoMgmtResourceType", "A", "/A", ""}}), {}}});
    ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));
    // A Wi-Fi search is expected to read the manifest at 30000 and put the earlier 20000 back
    // afterwards.
    road.client.connection.read = 20000;
    std::list<WifiNetworkRecord> networks;
    road.adaptor->GetWifiNetworks(networks, L"", nullptr);
    EXPECT_EQ(30000u, road.client.timeoutAtRequest[L"/IoMgmt/Manifest.xml"]);
    EXPECT_EQ(20000u, road.client.connection.read);
}

TEST(ConfigDataAdaptor, StopBetweenManifestAndOperationCancels)
{
    AdaptorRoad road(Ifc("kovr:qmKovrDiskDriveManifest", "/Disk/Manifest.xml"));
    road.client.Script(L"/Disk/Manifest.xml",
                       {{200, Manifest({{"rdd:DiskDriveResourceType", "DiskClaimState", "/Disk/Claim", ""}}), {}}});
    ASSERT_EQ(S_OK, road.adaptor->Initialize(nullptr));
    // A progress that asks to stop still lets the manifest be read, so the claim path becomes
    // known, but the call cancels before the claim document is requested.
    CStopProgress stop;
    DiskDriveData data;
    EXPECT_EQ(DM_E_CANCELLED, road.adaptor->GetDiskDriveData(data, &stop));
    // No request reached the claim path, yet its URI is registered from the manifest.
    EXPECT_EQ(0u, road.client.CountRequests(L"/Disk/Claim"));
    EXPECT_EQ(L"/Disk/Claim", road.Uri(L"rdd:DiskDriveResourceType/DiskClaimState"));
}

}  // namespace
}  // namespace ZRDeviceModel
