// Product configuration and status adaptors and the document sender over a
// scripted printer.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "TestDocuments.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/ProductConfigCapDataAdaptorHelper.h"
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"
#include "devicemodel/common/ProductStatusDynDataAdaptorHelper.h"
#include "devicemodel/common/XmlDocumentSender.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;

namespace {

// Serve wraps the given product information in ProductConfigXml and scripts it as a single 200
// answer at /C.xml, the path registered here.
struct ConfigRoad : CDocumentRoad {
    ConfigRoad() { cache->RegisterResource(L"kovr:qmKovrProductConfigDyn", L"/C.xml", 0, L""); }
    void Serve(const std::string& productInformation)
    {
        client.Script(L"/C.xml", {{200, ProductConfigXml(productInformation), {}}});
    }
};

}  // namespace

TEST(ProductConfigAdaptor, ReadsIdentityAndRevision)
{
    ConfigRoad road;
    // The revision is taken verbatim, while dd:Date supplies the date fields checked below.
    road.Serve(R"(<dd:Version><dd:Revision>FW_2024_11</dd:Revision><dd:Date>2015-06-30</dd:Date></dd:Version>
        <dd:MakeAndModel>Sim Printer</dd:MakeAndModel><dd:SerialNumber>SIM0000001</dd:SerialNumber>
        <dd:PasswordStatus>set</dd:PasswordStatus>
        <dd:RegionInformation><dd:RegionSetupCode>12</dd:RegionSetupCode></dd:RegionInformation>
        <prdcfgdyn:FirmwareDownloadID>0A1B</prdcfgdyn:FirmwareDownloadID>)");
    CProductConfigDynDataAdaptorHelper helper(road.cache);
    ProductInformation info;
    ASSERT_EQ(S_OK, helper.GetProductInfo(info, nullptr));
    EXPECT_EQ(L"FW_2024_11", info.Revision);
    EXPECT_EQ(L"Sim Printer", info.MakeAndModel);
    EXPECT_EQ(L"SIM0000001", info.SerialNumber);
    // An absent ProductNumber yields an empty string, not a failure.
    EXPECT_EQ(L"", info.ProductNumber);
    // PasswordStatus "set" becomes true.
    EXPECT_TRUE(info.PasswordSet);
    EXPECT_EQ(12, info.RegionSetupCode);
    EXPECT_EQ(2015, info.Date.wYear);
    EXPECT_EQ(6, info.Date.wMonth);
    EXPECT_EQ(30, info.Date.wDay);
    EXPECT_EQ(1, info.Date.wDayOfWeek);
    // Only a date is given, so the hour stays zero.
    EXPECT_EQ(0, info.Date.wHour);

    std::vector<std::uint8_t> id;
    ASSERT_EQ(S_OK, helper.GetFirmwareDownloadId(id, nullptr));
    // The identifier is read as hex pairs, two digits per byte: "0A1B" gives {0x0A, 0x1B}.
    EXPECT_EQ((std::vector<std::uint8_t>{0x0A, 0x1B}), id);

    // Region reset info repeats the serial number and setup code from the same document.
    // SuccessfulAttemptsRemaining is 0 when the document does not carry it.
    RegionResetInfo region;
    ASSERT_EQ(S_OK, helper.GetRegionResetInfo(region, nullptr));
    EXPECT_EQ(L"SIM0000001", region.SerialNumber);
    EXPECT_EQ(12, region.RegionSetupCode);
    EXPECT_EQ(0, region.SuccessfulAttemptsRemaining);
}

// Each case reads both product info and the firmware identifier from one document, because their
// failures are independent.
TEST(ProductConfigAdaptor, MissingAndMalformedValuesBecomeCodes)
{
    struct Case {
        const char* productInformation;
        HRESULT info;
        HRESULT id;
    };
    // In the first case the identifier is missing but the info read still succeeds. In the second,
    // three hex digits cannot form whole bytes. In the third, a non-numeric setup code fails the
    // info read and leaves no identifier.
    const Case cases[] = {
        {"<dd:SerialNumber>S</dd:SerialNumber>", S_OK, DM_E_ELEMENT_MISSING},
        // An odd-length identifier and a non-numeric number must not throw.
        {"<prdcfgdyn:FirmwareDownloadID>0A1</prdcfgdyn:FirmwareDownloadID>", S_OK, DM_E_PARSE},
        {"<dd:RegionInformation><dd:RegionSetupCode>twelve</dd:RegionSetupCode></dd:RegionInformation>", DM_E_PARSE,
         DM_E_ELEMENT_MISSING},
    };
    for (const Case& c : cases) {
        ConfigRoad road;
        road.Serve(c.productInformation);
        CProductConfigDynDataAdaptorHelper helper(road.cache);
        ProductInformation info;
        EXPECT_EQ(c.info, helper.GetProductInfo(info, nullptr)) << c.productInformation;
        // A failed info read leaves RegionSetupCode at -1 and the year at 1601, so no partial
        // values are reported.
        if (FAILED(c.info)) {
            EXPECT_EQ(-1, info.RegionSetupCode);
            EXPECT_EQ(1601, info.Date.wYear);
        }
        // id starts non-empty, so the check below shows the output is cleared on success and on
        // failure alike.
        std::vector<std::uint8_t> id{1};
        EXPECT_EQ(c.id, helper.GetFirmwareDownloadId(id, nullptr)) << c.productInformation;
        EXPECT_TRUE(id.empty());
    }

    ConfigRoad road;
    // A product status document served at the config path fails with DM_E_WRONG_ROOT.
    road.client.Script(L"/C.xml", {{200, ProductStatusXml(""), {}}});
    CProductConfigDynDataAdaptorHelper helper(road.cache);
    ProductInformation info;
    EXPECT_EQ(DM_E_WRONG_ROOT, helper.GetProductInfo(info, nullptr));
    RegionResetInfo region;
    region.SerialNumber = L"kept";
    // A failed region read leaves the caller's fields untouched.
    EXPECT_EQ(DM_E_WRONG_ROOT, helper.GetRegionResetInfo(region, nullptr));
    EXPECT_EQ(L"kept", region.SerialNumber);
    // Without a cache, the helper reports DM_E_NOT_INITIALIZED instead of fetching.
    CProductConfigDynDataAdaptorHelper none(nullptr);
    EXPECT_EQ(DM_E_NOT_INITIALIZED, none.GetProductInfo(info, nullptr));
}

TEST(ProductConfigAdaptor, WritesGoToThePathThisPrinterAnnounced)
{
    ConfigRoad road;
    // A path set through ResourceUris replaces the registered /C.xml for writes.
    road.cache->ResourceUris().SetResourceURI(L"kovr:qmKovrProductConfigDyn", L"/Sim/ProductConfigDyn.xml");
    road.client.Script(L"/Sim/ProductConfigDyn.xml", {{204, "", {}}});
    CProductConfigDynDataAdaptorHelper helper(road.cache);
    // 0 and 30 are rejected before anything is sent, which the empty request list confirms.
    EXPECT_EQ(E_INVALIDARG, helper.SetAutoOff(&road.client, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, helper.SetAutoOff(&road.client, 30, nullptr));
    EXPECT_TRUE(road.client.requests.empty());
    EXPECT_EQ(S_OK, helper.SetAutoOff(&road.client, 29, nullptr));
    // 29 sends exactly one request, whose body carries the written form 24hours.
    ASSERT_EQ(1u, road.client.requests.size());
    EXPECT_EQ(1, road.client.requests[0].method);
    EXPECT_NE(std::string::npos, road.client.requests[0].body.find(">24hours<"));
}

TEST(ProductStatusAdaptor, ReadsStatusCategoriesAndAlerts)
{
    CDocumentRoad road;
    road.cache->RegisterResource(L"kovr:qmKovrProductStatusDyn", L"/S.xml", 0, L"");
    road.client.Script(L"/S.xml", {{200,
                                    ProductStatusXml(R"(
      <psdyn:Status><pscat:StatusCategory>inPowerSave</pscat:StatusCategory>
        <psdyn:LocString lang="en">Power Save</psdyn:LocString><locid:StringId>65650</locid:StringId></psdyn:Status>
      <psdyn:Status><pscat:StatusCategory>ready</pscat:StatusCategory></psdyn:Status>
      <psdyn:AlertTable><dd:ModificationNumber>7</dd:ModificationNumber>
        <psdyn:Alert><ad:ProductStatusAlertID>cartridgeLow</ad:ProductStatusAlertID>
          <ad:Severity>Warning</ad:Severity>
          <ad:AlertDetails>
            <ad:AlertDetailsMarkerColor>Black+Yellow</ad:AlertDetailsMarkerColor>
            <ad:AlertDetailsMarkerColor>Plaid</ad:AlertDetailsMarkerColor>
            <ad:AlertDetailsMarkerLocation>left</ad:AlertDetailsMarkerLocation>
            <ad:AlertDetailsMarkerLocation>3</ad:AlertDetailsMarkerLocation>
            <ad:AlertDetailsInputBin>Tray9</ad:AlertDetailsInputBin>
            <ad:AlertDetailsUserAction>pressOK</ad:AlertDetailsUserAction>
          </ad:AlertDetails>
          <dd:ResourceType>kovr:qmKovrConsumableConfigDyn</dd:ResourceType>
        </psdyn:Alert>
      </psdyn:AlertTable>)"),
                                    {}}});
    CProductStatusDynDataAdaptorHelper helper(road.cache);
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    ASSERT_EQ(S_OK, helper.GetStatusAndAlerts(statuses, alerts, nullptr));
    ASSERT_EQ(2u, statuses.size());
    // Statuses keep document order. The category text maps to enum values, and the lang attribute,
    // the localized string and the numeric StringId are copied.
    EXPECT_EQ(StatusCategory_InPowerSave, statuses[0].StatusCategory);
    EXPECT_EQ(L"Power Save", statuses[0].LocString);
    EXPECT_EQ(L"en", statuses[0].Lang);
    EXPECT_EQ(65650, statuses[0].StringId);
    EXPECT_EQ(StatusCategory_Ready, statuses[1].StatusCategory);

    // The modification number comes from the alert table itself.
    EXPECT_EQ(7, alerts.ModificationNumber);
    ASSERT_EQ(1u, alerts.Alerts.size());
    const DeviceAlert& alert = alerts.Alerts[0];
    // Warning maps to severity 3.
    EXPECT_EQ(3, alert.Severity);
    // A known alert name maps to a positive id; an unknown one gives 0, as the next test shows.
    EXPECT_GT(alert.ProductStatusAlertID, 0);
    EXPECT_EQ(L"kovr:qmKovrConsumableConfigDyn", alert.ResourceType);
    ASSERT_EQ(5u, alert.AlertDetails.size());  // the unknown colour adds none
    // Kind 1 is a marker colour. Black+Yellow combines into one value, and Plaid is dropped.
    EXPECT_EQ(1, alert.AlertDetails[0].Kind);
    EXPECT_EQ(0x8000001u, alert.AlertDetails[0].MarkerColor);
    // "left" gives location type 6 with number -1, while the numeric "3" gives type 0 with number
    // 3.
    EXPECT_EQ(6, alert.AlertDetails[1].MarkerLocationType);
    EXPECT_EQ(-1, alert.AlertDetails[1].MarkerLocationNumber);
    EXPECT_EQ(0, alert.AlertDetails[2].MarkerLocationType);
    EXPECT_EQ(3, alert.AlertDetails[2].MarkerLocationNumber);
    // Kind 4 holds the input bin and kind 12 the user action; Tray9 is recorded with bin 0 and
    // pressOK with action 4.
    EXPECT_EQ(4, alert.AlertDetails[3].Kind);
    EXPECT_EQ(0, alert.AlertDetails[3].InputBin);
    EXPECT_EQ(12, alert.AlertDetails[4].Kind);
    EXPECT_EQ(4, alert.AlertDetails[4].UserAction);

    // Acknowledging writes the chosen action and the colour in its written form.
    DeviceAlertAction action{alert, 4};
    // Writing 0x8008 as the colour must serialize as Magenta+Cyan.
    action.Alert.AlertDetails[0].MarkerColor = 0x8008;
    CXmlDocumentRef payload;
    // Action 4 is written back as pressOK, the same mapping used when reading.
    ASSERT_EQ(S_OK, helper.GetAlertActionAcknowledgmentPayload({action}, &payload));
    std::string text;
    payload->Serialize(text);
    EXPECT_NE(std::string::npos, text.find(">Magenta+Cyan<"));
    EXPECT_NE(std::string::npos, text.find(">pressOK<"));
    // An alert whose id is 0 cannot be acknowledged, so the whole payload is rejected.
    action.Alert.ProductStatusAlertID = 0;
    EXPECT_EQ(E_INVALIDARG, helper.GetAlertActionAcknowledgmentPayload({action}, &payload));
}

TEST(ProductStatusAdaptor, AlertMembersReadInAnyOrderFirstOneCounting)
{
    // Members out of schema order, repeated (the first counts), beside an
    // unknown one; repeated details in their document order, grouped by kind.
    CDocumentRoad road;
    road.cache->RegisterResource(L"kovr:qmKovrProductStatusDyn", L"/S.xml", 0, L"");
    road.client.Script(L"/S.xml", {{200,
                                    ProductStatusXml(R"(<psdyn:AlertTable>
        <psdyn:Alert>
          <dd:ResourceType>kovr:qmKovrConsumableConfigDyn</dd:ResourceType>
          <ad:AlertDetails>
            <ad:AlertDetailsUserAction>pressOK</ad:AlertDetailsUserAction>
            <ad:AlertDetailsMarkerColor>Cyan</ad:AlertDetailsMarkerColor>
            <ad:AlertDetailsInputBin>Tray1</ad:AlertDetailsInputBin>
            <ad:AlertDetailsMarkerColor>Black+Yellow</ad:AlertDetailsMarkerColor>
            <ad:AlertDetailsInputBin>Tray2</ad:AlertDetailsInputBin>
            <ad:AlertDetailsUserAction>pressNo</ad:AlertDetailsUserAction>
          </ad:AlertDetails>
          <dd:SequenceNumber>12</dd:SequenceNumber>
          <ad:Unknown>x</ad:Unknown>
          <ad:Severity>Info</ad:Severity>
          <ad:Severity>Error</ad:Severity>
          <ad:ProductStatusAlertID>cartridgeLow</ad:ProductStatusAlertID>
          <ad:AlertDetails><ad:AlertDetailsMarkerColor>Black</ad:AlertDetailsMarkerColor></ad:AlertDetails>
        </psdyn:Alert>
        <psdyn:Alert><ad:AlertPriority>3</ad:AlertPriority><ad:Severity>Warning</ad:Severity>
          <ad:ProductStatusAlertID>noSuchAlert</ad:ProductStatusAlertID></psdyn:Alert>
      </psdyn:AlertTable>)"),
                                    {}}});
    CProductStatusDynDataAdaptorHelper helper(road.cache);
    AlertTable alerts;
    // GetAlerts reads only the alert table, with no status entries required.
    ASSERT_EQ(S_OK, helper.GetAlerts(alerts, nullptr));
    ASSERT_EQ(2u, alerts.Alerts.size());
    const DeviceAlert& first = alerts.Alerts[0];
    EXPECT_GT(first.ProductStatusAlertID, 0);
    EXPECT_EQ(4, first.Severity);
    EXPECT_EQ(12, first.SequenceNumber);
    EXPECT_EQ(L"kovr:qmKovrConsumableConfigDyn", first.ResourceType);
    struct Expected {
        LONG kind;
        std::uint32_t color;
        LONG inputBin;
        LONG userAction;
    };
    // Colours come first, then the one input bin, then the two user actions. Tray2 and the second
    // AlertDetails block's Black add no entries.
    const Expected details[] = {
        {1, MarkerColorToBits(L"Cyan"), 0, 0}, {1, 0x8000001u, 0, 0}, {4, 0, 10, 0}, {12, 0, 0, 4}, {12, 0, 0, 3}};
    ASSERT_EQ(std::size(details), first.AlertDetails.size());
    for (std::size_t i = 0; i < std::size(details); ++i) {
        EXPECT_EQ(details[i].kind, first.AlertDetails[i].Kind) << i;
        EXPECT_EQ(details[i].color, first.AlertDetails[i].MarkerColor) << i;
        EXPECT_EQ(details[i].inputBin, first.AlertDetails[i].InputBin) << i;
        EXPECT_EQ(details[i].userAction, first.AlertDetails[i].UserAction) << i;
    }
    const DeviceAlert& second = alerts.Alerts[1];
    // An unknown alert name becomes id 0, but the alert is still listed with its severity and
    // priority.
    EXPECT_EQ(0, second.ProductStatusAlertID);
    EXPECT_EQ(3, second.Severity);
    EXPECT_EQ(3, second.AlertPriority);
    EXPECT_TRUE(second.AlertDetails.empty());
}

TEST(ProductStatusAdaptor, MalformedNumbersBecomeACode)
{
    CDocumentRoad road;
    road.cache->RegisterResource(L"kovr:qmKovrProductStatusDyn", L"/S.xml", 0, L"");
    road.client.Script(L"/S.xml",
                       {{200,
                         ProductStatusXml(R"(<psdyn:Status><pscat:StatusCategory>ready</pscat:StatusCategory>
        <locid:StringId>lots</locid:StringId></psdyn:Status>)"),
                         {}}});
    CProductStatusDynDataAdaptorHelper helper(road.cache);
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    // A non-numeric StringId fails the whole call, even though the category is valid.
    EXPECT_EQ(DM_E_PARSE, helper.GetStatusAndAlerts(statuses, alerts, nullptr));
}

// Both client and sender live inside the fixture, and SetNoAutoDelete is called on each before
// Initialize hands client to sender. Each test starts with an empty ProductConfigDyn document.
class DocumentSender : public ::testing::Test {
protected:
    void SetUp() override
    {
        client.SetNoAutoDelete(true);
        sender.SetNoAutoDelete(true);
        ASSERT_EQ(S_OK, sender.Initialize(&client));
        factory.Assign(NewKovrXsdFactory(ResourceTypes::ProductConfigDyn.Name()));
        ASSERT_EQ(S_OK, factory->CreateEmptyDocument(&document));
    }
    // The etag is discarded, while location and headers stay in the fixture for the checks.
    HRESULT Put(const std::wstring& uri = L"/P.xml")
    {
        std::wstring etag;
        return sender.PutDocument(document.get(), uri, etag, location, headers, nullptr);
    }
    // clock is declared before swap, whose initializer takes clock's address, so clock is
    // constructed first and the sender's sleeps are counted on it.
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap{ZRWinApi::g_pKernelApi, &clock};
    CFakeHttpClient client;
    CXmlDocumentSender sender;
    ZRUtils::CRef<IXsdFactory> factory;
    CXmlDocumentRef document;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
};

TEST_F(DocumentSender, RetriesWhileBusyThenSucceeds)
{
    // Three busy answers, then 201 with a Location header.
    client.Script(L"/P.xml",
                  {{503, "", {}}, {503, "", {}}, {503, "", {}}, {201, "", {{L"Location", L"/Jobs/JobList/3"}}}});
    EXPECT_EQ(S_OK, Put());
    // Four requests with three sleeps, one before each retry, and the Location value copied out.
    EXPECT_EQ(4u, client.requests.size());
    EXPECT_EQ(L"/Jobs/JobList/3", location);
    EXPECT_EQ(3u, clock.SleepCalls());
}

TEST_F(DocumentSender, GivesUpAfterItsBudget)
{
    client.Script(L"/P.xml", {{503, "", {}}});
    // Once the budget is spent, the last busy status is returned as its HRESULT.
    EXPECT_EQ(HttpStatusResult(503), Put());
    EXPECT_EQ(21u, client.requests.size());  // one, then every 500 ms for 10 s

    client.requests.clear();
    // A zero wait time disables retrying, so only one request is made and a different code is
    // returned.
    sender.SetTransientBusyWaitTime(0);
    EXPECT_EQ(MakeHResult(0x801901F7u), Put());
    EXPECT_EQ(1u, client.requests.size());
}

TEST_F(DocumentSender, OtherAnswersAreNotRetried)
{
    // A conflict answer is returned at once without retrying.
    client.Script(L"/P.xml", {{409, "", {}}});
    EXPECT_EQ(MakeHResult(0x80190199u), Put());
    EXPECT_EQ(1u, client.requests.size());
    // An empty URI and a null document are both rejected before any request, so the count stays at
    // 1.
    EXPECT_EQ(E_INVALIDARG, Put(L""));
    std::wstring etag;
    EXPECT_EQ(E_INVALIDARG, sender.PutDocument(nullptr, L"/P.xml", etag, location, headers, nullptr));
    EXPECT_EQ(1u, client.requests.size());
}

TEST(ProductConfigCapAdaptor, ListsWhatThePrinterOffers)
{
    CDocumentRoad road;
    road.cache->RegisterResource(L"kovr:qmKovrProductConfigCap", L"/Cap.xml", 2, L"");
    road.client.Script(L"/Cap.xml", {{200,
                                      Kovr(R"(<prdcfgcap2:ProductConfigCap xmlns:prdcfgcap2="{prdcfgcap2}"
        xmlns:prdcfgcap="{prdcfgcap}" xmlns:prdcfgdyn="{prdcfgdyn}" xmlns:dd="{dd}"><prdcfgcap2:ProductSettingsCap>
        <prdcfgcap:AutoOffTimeSupport><dd:AutoOffTime>never</dd:AutoOffTime><dd:AutoOffTime>fortnight</dd:AutoOffTime>
          <dd:AutoOffTime>24hours</dd:AutoOffTime></prdcfgcap:AutoOffTimeSupport>
        <prdcfgcap:LanguageSupport><dd:Language>de</dd:Language><dd:Language>en</dd:Language></prdcfgcap:LanguageSupport>
        <prdcfgcap:CountryAndRegionNameSupport><prdcfgdyn:CountryAndRegionName>germany</prdcfgdyn:CountryAndRegionName>
        </prdcfgcap:CountryAndRegionNameSupport></prdcfgcap2:ProductSettingsCap></prdcfgcap2:ProductConfigCap>)"),
                                      {}}});
    CProductConfigCapDataAdaptorHelper helper(road.cache);
    bool supported = false;
    // Auto-off counts as supported when AutoOffTimeSupport is present.
    EXPECT_EQ(S_OK, helper.IsAutoOffSupported(supported, nullptr));
    EXPECT_TRUE(supported);
    std::set<LONG> intervals;
    EXPECT_EQ(S_OK, helper.GetSupportedIntervals(intervals, nullptr));
    // Three names yield two values, so one name adds none; 29 matches the 24hours written in the
    // config test.
    EXPECT_EQ((std::set<LONG>{1, 29}), intervals);
    std::list<std::wstring> languages;
    EXPECT_EQ(S_OK, helper.GetSupportedLanguages(languages, nullptr));
    // A repeated language read replaces the list rather than appending to it.
    EXPECT_EQ(S_OK, helper.GetSupportedLanguages(languages, nullptr));
    EXPECT_EQ((std::list<std::wstring>{L"de", L"en"}), languages);
    std::list<std::wstring> names;
    EXPECT_EQ(S_OK, helper.GetSupportedCountryAndRegionNames(names, nullptr));
    // Country names, unlike languages, are appended on each call, giving germany twice.
    EXPECT_EQ(S_OK, helper.GetSupportedCountryAndRegionNames(names, nullptr));
    EXPECT_EQ((std::list<std::wstring>{L"germany", L"germany"}), names);
    EXPECT_EQ(1u, road.client.CountRequests(L"/Cap.xml"));  // kept for the session
}

TEST(ProductConfigCapAdaptor, WithoutSettingsNothingIsOffered)
{
    CDocumentRoad road;
    road.cache->RegisterResource(L"kovr:qmKovrProductConfigCap", L"/Cap.xml", 2, L"");
    road.client.Script(L"/Cap.xml",
                       {{200, Kovr(R"(<prdcfgcap2:ProductConfigCap xmlns:prdcfgcap2="{prdcfgcap2}"/>)"), {}}});
    CProductConfigCapDataAdaptorHelper helper(road.cache);
    bool supported = true;
    // Without ProductSettingsCap the support check still succeeds, but reports false.
    EXPECT_EQ(S_OK, helper.IsAutoOffSupported(supported, nullptr));
    EXPECT_FALSE(supported);
    std::set<LONG> intervals;
    // Lists fail with DM_E_ELEMENT_MISSING and leave the caller's output unchanged.
    EXPECT_EQ(DM_E_ELEMENT_MISSING, helper.GetSupportedIntervals(intervals, nullptr));
    std::list<std::wstring> languages{L"kept"};
    EXPECT_EQ(DM_E_ELEMENT_MISSING, helper.GetSupportedLanguages(languages, nullptr));
    EXPECT_EQ(1u, languages.size());
}
