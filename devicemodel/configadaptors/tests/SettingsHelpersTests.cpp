// The settings helpers over a scripted printer: waits on a fake clock, what
// is refused before anything is sent, and the documents' edge cases.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"
#include "devicemodel/configadaptors/IoMgmtDataAdaptorHelper.h"
#include "devicemodel/configadaptors/QuenpostConfigDataAdaptorHelpers.h"
#include "devicemodel/configadaptors/SubscriptionMediaDiskHelpers.h"
#include "devicemodel/configadaptors/UsageDataCollectionSettingDataAdaptorHelper.h"
#include "platform/utils/testing/TestProgress.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

namespace ZRDeviceModel {
namespace {

using namespace ZRDeviceModelTest;

// One printer: a scripted client with a connection, the configuration
// factories, and the resources registered at the given paths.
struct SettingsRoad : TConnectedRoad<> {
    // Registers configuration XSD factories for the seven resource types these tests read, with
    // each test giving the paths.
    explicit SettingsRoad(const ResourcePaths& resources)
        : TConnectedRoad(NewFactories({NewConfigXsdFactory(L"qn:QuenpostResourceType/QuenpostConfigDyn"),
                                       NewConfigXsdFactory(L"io:IoMgmtResourceType/Adapters"),
                                       NewConfigXsdFactory(L"io:IoMgmtResourceType/WifiAdapter"),
                                       NewConfigXsdFactory(L"io:IoMgmtResourceType/WifiNetworks"),
                                       NewConfigXsdFactory(L"kovr:qmKovrMediaHandlingCap"),
                                       NewConfigXsdFactory(L"qn:QuenpostResourceType/UsageDataCollectionSetting"),
                                       NewConfigXsdFactory(L"io:IoMgmtResourceType/ActiveProfile")}),
                         resources)
    {
    }
};

// The resource type of the registration state, mapped to /Cloud/Dyn.xml by the cloud tests.
const wchar_t* const kDyn = L"qn:QuenpostResourceType/QuenpostConfigDyn";

// A QuenpostConfigDyn document whose RegistrationState holds the given text.
std::string CloudState(const std::string& state)
{
    return Config("<qn:QuenpostConfigDyn xmlns:qn=\"{qn}\"><qn:RegistrationState>" + state +
                  "</qn:RegistrationState></qn:QuenpostConfigDyn>");
}

// The printer answers registering to every read, so registration fails after about thirty reads
// and leaves the id as it was; the 5000 ticks left before the count wraps fall inside the wait.
TEST(CloudRegistration, APrinterStuckInRegisteringTimesOutAfterAboutThirtyReads)
{
    ZRWinApi::CFakeClockKernelApi clock(0xFFFFFFFFu - 5000);  // the tick count wraps during the wait
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    SettingsRoad road(ResourcePaths{{kDyn, L"/Cloud/Dyn.xml"}});
    road.client.Script(L"/Cloud/Dyn.xml", {{200, CloudState("registering"), {}}});
    CQuenpostConfigDynDataAdaptorHelper helper(road.cache, &road.client);
    std::wstring id = L"kept";
    EXPECT_EQ(MakeHResult(0x83E8FFF5u), helper.RegisterForCloudServices(id, nullptr));
    const std::size_t reads = road.client.CountRequests(L"/Cloud/Dyn.xml") - 1;  // one PUT
    // 30 to 32 reads are allowed, so the check does not rest on one exact count.
    EXPECT_GE(reads, 30u);
    EXPECT_LE(reads, 32u);
    EXPECT_EQ(L"kept", id);
}

// The PUT is answered 204, then one registering read and one error read end the call with the same
// failure as the time-out.
TEST(CloudRegistration, RegisteringThenErrorEndsAtOnceAndAStopIsHonoured)
{
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    SettingsRoad road(ResourcePaths{{kDyn, L"/Cloud/Dyn.xml"}});
    road.client.Script(L"/Cloud/Dyn.xml",
                       {{204, "", {}}, {200, CloudState("registering"), {}}, {200, CloudState("error"), {}}});
    CQuenpostConfigDynDataAdaptorHelper helper(road.cache, &road.client);
    std::wstring id;
    EXPECT_EQ(MakeHResult(0x83E8FFF5u), helper.RegisterForCloudServices(id, nullptr));
    // At most one sleep: the error state ends the wait at once instead of waiting for the
    // time-out.
    EXPECT_LE(clock.SleepCalls(), 1u);

    ZRUtils::CStopProgress stop;
    // With registering as the last answer, the stop passed in ends the call with its own failure
    // code.
    road.client.Script(L"/Cloud/Dyn.xml", {{204, "", {}}, {200, CloudState("registering"), {}}});
    EXPECT_EQ(MakeHResult(0x83E8FFFEu), helper.RegisterForCloudServices(id, &stop));
}

const wchar_t* const kAdapters = L"io:IoMgmtResourceType/Adapters";
const wchar_t* const kWifiAdapter = L"io:IoMgmtResourceType/WifiAdapter";

// An adapter list with one adapter of type WifiAdapter linked at /IoMgmt/Adapters/Wifi0, its power
// set to the given text.
std::string AdaptersWithPower(const std::string& power)
{
    return Config(R"(<io:Adapters xmlns:io="{io}" xmlns:dd="{dd}" xmlns:map="{map}"><io:Adapter>
      <map:ResourceNode><map:ResourceLink><dd:ResourceURI>/IoMgmt/Adapters/Wifi0</dd:ResourceURI></map:ResourceLink>
      <map:ResourceType><io:IoMgmtResourceType>WifiAdapter</io:IoMgmtResourceType></map:ResourceType></map:ResourceNode>
      <io:HardwareConfig><dd:Power>)" +
                  power + "</dd:Power></io:HardwareConfig></io:Adapter></io:Adapters>");
}

// The list shows the radio off and the adapter resource answers 500, so the scan fails with that
// HRESULT without requesting the networks path.
TEST(WifiNetworks, ARadioThatCannotBeSwitchedOnFailsTheScanWithoutReadingNetworks)
{
    SettingsRoad road(ResourcePaths{{kAdapters, L"/IoMgmt/Adapters"},
                                    {kWifiAdapter, L"/IoMgmt/Adapters/Wifi0"},
                                    {L"io:IoMgmtResourceType/WifiNetworks", L"/IoMgmt/Adapters/Wifi0/WifiNetworks"}});
    road.client.Script(L"/IoMgmt/Adapters", {{200, AdaptersWithPower("off"), {}}});
    road.client.Script(L"/IoMgmt/Adapters/Wifi0", {{500, "", {}}});
    CManifestInformation manifest;
    CIoMgmtDataAdaptorHelper helper(road.cache, &road.client, manifest);
    std::list<WifiNetworkRecord> networks;
    EXPECT_EQ(MakeHResult(0x801901F4u), helper.GetWifiNetworks(networks, L"", nullptr));
    EXPECT_EQ(0u, road.client.CountRequests(L"/IoMgmt/Adapters/Wifi0/WifiNetworks"));
}

// One network whose signal strength 7 lies outside the accepted range and which has no dBm value:
// the strength becomes 0, dBm becomes -200, and the SSID given as 41 is returned as A.
TEST(WifiNetworks, SignalStrengthOutsideItsRangeAndMissingDbm)
{
    SettingsRoad road(ResourcePaths{{kAdapters, L"/IoMgmt/Adapters"},
                                    {kWifiAdapter, L"/IoMgmt/Adapters/Wifi0"},
                                    {L"io:IoMgmtResourceType/WifiNetworks", L"/Nets"}});
    road.client.Script(L"/IoMgmt/Adapters", {{200, AdaptersWithPower("on"), {}}});
    road.client.Script(L"/Nets", {{200,
                                   Config(R"(<io:WifiNetworks xmlns:io="{io}" xmlns:wifi="{wifi}"><io:WifiNetwork>
      <wifi:SSID>41</wifi:SSID><io:SignalInfo><wifi:SignalStrength>7</wifi:SignalStrength></io:SignalInfo>
      <wifi:EncryptionType>none</wifi:EncryptionType></io:WifiNetwork></io:WifiNetworks>)"),
                                   {}}});
    CManifestInformation manifest;
    CIoMgmtDataAdaptorHelper helper(road.cache, &road.client, manifest);
    std::list<WifiNetworkRecord> networks;
    ASSERT_EQ(S_OK, helper.GetWifiNetworks(networks, L"", nullptr));
    ASSERT_EQ(1u, networks.size());
    EXPECT_EQ(L"A", networks.front().SSID);
    EXPECT_EQ(0, networks.front().SignalStrength);
    EXPECT_EQ(-200, networks.front().dBm);
    // An encryption type of none is reported as 1.
    EXPECT_EQ(1, networks.front().EncryptionType);
}

// Each invalid setting is refused with E_INVALIDARG and no request reaches the client, even though
// no resources are registered.
TEST(NetworkConfig, BadSettingsAreRefusedBeforeAnythingIsFetched)
{
    SettingsRoad road(ResourcePaths{});
    CManifestInformation manifest;
    CIoMgmtDataAdaptorHelper helper(road.cache, &road.client, manifest);
    AdapterIPSettings settings;
    settings.ConnectivityPortType = 7;
    EXPECT_EQ(E_INVALIDARG, helper.SetConfigMethod(settings, nullptr));  // no address record
    IPv4AddressRecord manual;
    manual.ConfigMethod = 6;
    manual.IPv4Address = L"192.0.2.9";
    manual.SubnetMask = L"255.255.255.0";
    settings.IPv4.Addresses.push_back(manual);  // no gateway
    EXPECT_EQ(E_INVALIDARG, helper.SetConfigMethod(settings, nullptr));
    WifiProfileRecord profile;
    profile.SSID = L"Net";
    profile.CommunicationMode = 2;
    profile.EncryptionType = 6;
    profile.Key = std::wstring(63, L'x') + L"y";  // 64 characters, not all hex digits
    EXPECT_EQ(E_INVALIDARG, helper.SetActiveWifiProfile(profile, nullptr));
    profile.EncryptionType = 2;
    profile.Key = L"12345678901";  // 11 digits: no WEP form
    EXPECT_EQ(E_INVALIDARG, helper.SetActiveWifiProfile(profile, nullptr));
    EXPECT_TRUE(road.client.requests.empty());
}

TEST(MediaHandling, AccessoriesDecideBothFlags)
{
    // Case one lists adf among the functions: S_OK, ADF true, duplexer false. Case two lists only
    // print and fails with its own HRESULT. Case three has no AccessoriesCap and succeeds. Both
    // flags start true, so every case shows they are written false when not found, even on
    // failure.
    const struct {
        std::string accessories;
        HRESULT result;
        bool adf, duplexer;
    } cases[] = {
        {"<mhcap:AccessoriesCap><mhcap:MediaHandlingDeviceFunctionTypeSupport><dd:MediaHandlingDeviceFunctionType>"
         "print"
         "</dd:MediaHandlingDeviceFunctionType><dd:MediaHandlingDeviceFunctionType>scan</"
         "dd:MediaHandlingDeviceFunctionType>"
         "<dd:MediaHandlingDeviceFunctionType>adf</dd:MediaHandlingDeviceFunctionType>"
         "</mhcap:MediaHandlingDeviceFunctionTypeSupport></mhcap:AccessoriesCap>",
         S_OK, true, false},
        {"<mhcap:AccessoriesCap><mhcap:MediaHandlingDeviceFunctionTypeSupport><dd:MediaHandlingDeviceFunctionType>"
         "print"
         "</dd:MediaHandlingDeviceFunctionType></mhcap:MediaHandlingDeviceFunctionTypeSupport></"
         "mhcap:AccessoriesCap>",
         MakeHResult(0x83E8E8EAu), false, false},
        {"", S_OK, false, false},
    };
    for (const auto& c : cases) {
        // Each case serves its accessories inside a MediaHandlingCap root at /Media.xml.
        SettingsRoad road(ResourcePaths{{L"kovr:qmKovrMediaHandlingCap", L"/Media.xml"}});
        road.client.Script(L"/Media.xml", {{200,
                                            Config(R"(<mhcap2:MediaHandlingCap xmlns:mhcap2="{mhcap2}" )"
                                                   R"(xmlns:mhcap="{mhcap}" xmlns:dd="{dd}">)" +
                                                   c.accessories + "</mhcap2:MediaHandlingCap>"),
                                            {}}});
        CMediaHandlingCapDataAdaptorHelper helper(road.cache);
        bool adf = true, duplexer = true;
        EXPECT_EQ(c.result, helper.IsAdfandDuplexorSupported(adf, duplexer, nullptr)) << c.accessories;
        EXPECT_EQ(c.adf, adf);
        EXPECT_EQ(c.duplexer, duplexer);
    }
}

// Location 3 is sent as DevicePurpose undefined in a single request with no NumberOfEmployees
// element.
TEST(UsageConsent, AnUnknownLocationIsSentAsUndefinedWithoutEmployees)
{
    SettingsRoad road(ResourcePaths{{L"qn:QuenpostResourceType/UsageDataCollectionSetting", L"/Consent.xml"}});
    road.client.Script(L"/Consent.xml", {{204, "", {}}});
    CUsageDataCollectionSettingDataAdaptorHelper helper(road.cache, &road.client);
    EXPECT_EQ(S_OK, helper.SetUserLocation(&road.client, 3, nullptr));
    ASSERT_EQ(1u, road.client.requests.size());
    const std::string& body = road.client.requests.front().body;
    EXPECT_NE(std::string::npos, body.find(">undefined</DevicePurpose>")) << body;
    EXPECT_EQ(std::string::npos, body.find("NumberOfEmployees")) << body;
}

}  // namespace
}  // namespace ZRDeviceModel
