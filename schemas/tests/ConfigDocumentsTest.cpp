// The configuration set, one test group per family: consumables;
// calibration, product usage and media handling; network applications,
// cloud service and firmware update; I/O management, Wi-Fi and disk drive.
#include <gtest/gtest.h>

#include "TestXml.h"
#include "schemas/ZRConfigXml/ZRConfigXml.h"

using namespace ZRSchemasTest;
using ZRConfigXml::CZRConfigXml;

namespace {

// Shared by every test in this file: it passes the raw XML through Expand with the ZRConfigXml
// binder and parses the resulting bytes. The documents below write each namespace URI as a
// {prefix} placeholder for that step.
CZRConfigXml Load(const std::string& text)
{
    return CZRConfigXml::LoadFromBinary(Bytes(Expand(ZRConfigXml::GetBinder(), text)));
}

}  // namespace

TEST(ConsumablesDocuments, ConsumableStateAndActionAcknowledgement)
{
    // The parsed document goes through RoundTrip before any check, so every value asserted below
    // has to survive both loading and saving. It holds two ConsumableInfo entries: one fully
    // filled and one with only a label code.
    const CZRConfigXml doc =
        RoundTrip(Load(R"(<ccdyn:ConsumableConfigDyn xmlns:ccdyn="{ccdyn}" xmlns:dd="{dd}" xmlns:dd2="{dd2}">
      <ccdyn:ProductConsumableInfo>
        <dd:NumOfUserReplaceableConsumables>4</dd:NumOfUserReplaceableConsumables>
        <dd:AntiTheftMode>disabled</dd:AntiTheftMode>
      </ccdyn:ProductConsumableInfo>
      <ccdyn:ConsumableInfo>
        <dd:Capacity measurementSource="system"><dd:MaxCapacity>11</dd:MaxCapacity><dd:Unit>milliliters</dd:Unit></dd:Capacity>
        <dd2:ConsumableID>A1B2C3</dd2:ConsumableID>
        <dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>
        <dd:ConsumableLifeState>
          <dd:ConsumableState>low</dd:ConsumableState><dd:Brand>QM</dd:Brand><dd:IsSubscription>false</dd:IsSubscription>
        </dd:ConsumableLifeState>
        <dd:ConsumablePercentageLevelRemaining>40</dd:ConsumablePercentageLevelRemaining>
        <dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum>
      </ccdyn:ConsumableInfo>
      <ccdyn:ConsumableInfo><dd:ConsumableLabelCode>K</dd:ConsumableLabelCode></ccdyn:ConsumableInfo>
    </ccdyn:ConsumableConfigDyn>)"));
    auto root = doc.ConsumableConfigDyn.first();
    EXPECT_EQ(root.ProductConsumableInfo.first().NumOfUserReplaceableConsumables.first().GetIntValue(), 4);
    // GetEnumIndex returns a position, not the text. This expectation therefore pins "disabled" to
    // index 1 of the AntiTheftMode enumeration, and reordering that enumeration would change the
    // result.
    EXPECT_EQ(root.ProductConsumableInfo.first().AntiTheftMode.first().GetEnumIndex(), 1);
    // ASSERT rather than EXPECT, because at(1) below needs a second entry to exist.
    ASSERT_EQ(root.ConsumableInfo.count(), 2);

    auto cyan = root.ConsumableInfo.first();
    auto capacity = cyan.Capacity.first();
    // measurementSource is an attribute of Capacity and is read with get(), while MaxCapacity and
    // Unit are child elements reached through first().
    EXPECT_EQ(capacity.measurementSource.get(), L"system");
    // MaxCapacity is read as a long and the percentage below as a double. The typed getters each
    // parse the element's text, so "40" comes back as 40.0.
    EXPECT_EQ(capacity.MaxCapacity.first().GetLongValue(), 11);
    EXPECT_EQ(capacity.Unit.first().GetValue(), L"milliliters");
    EXPECT_EQ(cyan.ConsumableID.first().GetValue(), L"A1B2C3");
    auto life = cyan.ConsumableLifeState.first();
    EXPECT_EQ(life.ConsumableState.first().GetValue(), L"low");
    // Brand is compared by its enumeration position: "QM" must sit at index 2.
    EXPECT_EQ(life.Brand.first().GetEnumIndex(), 2);
    EXPECT_FALSE(life.IsSubscription.first().GetBooleanValue());
    EXPECT_DOUBLE_EQ(cyan.ConsumablePercentageLevelRemaining.first().GetDoubleValue(), 40.0);

    // The second cartridge reports no life state: descending raises E_POINTER.
    auto black = root.ConsumableInfo.at(1);
    // exists() can be asked of an absent child without error. Only descending into it with first()
    // raises.
    EXPECT_FALSE(black.ConsumableLifeState.exists());
    EXPECT_EQ(ComErrorOf([&] { black.ConsumableLifeState.first().ConsumableState.first(); }), E_POINTER);

    // A document built from nothing: each append() creates the element at that level and returns
    // it, so one chained expression produces the whole path from root to ConsumableInfo.
    CZRConfigXml ack = CZRConfigXml::CreateDocument();
    auto info = ack.ConsumableConfigDyn.append().ConsumableInfo.append();
    info.ConsumableLabelCode.append().SetValue(L"C");
    auto actions = info.ConsumableStateAvailableActions.append();
    actions.ConsumableState.append().SetValue(L"low");
    actions.SelectedAction.append().SetValue(L"acknowledge");
    // Only the document read back after RoundTrip is checked. The label code must keep its text,
    // and "acknowledge" must come back at enum index 0.
    auto sent = RoundTrip(ack).ConsumableConfigDyn.first().ConsumableInfo.first();
    EXPECT_EQ(sent.ConsumableLabelCode.first().GetValue(), L"C");
    EXPECT_EQ(sent.ConsumableStateAvailableActions.first().SelectedAction.first().GetEnumIndex(), 0);
}

TEST(ConsumablesDocuments, CapabilitiesSubscriptionAndShopRequest)
{
    const CZRConfigXml cap = RoundTrip(Load(R"(<cccap:ConsumableConfigCap xmlns:cccap="{cccap}" xmlns:dd="{dd}">
      <cccap:ProductConsumableInfoCap><cccap:AntiTheftModeSupport><dd:AntiTheftMode>enabled</dd:AntiTheftMode></cccap:AntiTheftModeSupport></cccap:ProductConsumableInfoCap>
    </cccap:ConsumableConfigCap>)"));
    auto antiTheft = cap.ConsumableConfigCap.first().ProductConsumableInfoCap.first().AntiTheftModeSupport.first();
    // No access attribute is present here. exists() reports false, and get() throws
    // InvalidOperationException instead of returning an empty value.
    EXPECT_FALSE(antiTheft.access.exists());
    EXPECT_THROW(antiTheft.access.get(), ZRXmlBinding::InvalidOperationException);

    const CZRConfigXml info = RoundTrip(Load(R"(<cs:ConsumableSubscriptionInfo xmlns:cs="{cs}">
      <cs:Status>connectNowWarning</cs:Status>
      <cs:DeviceLastConnectionData><cs:SequenceNumber>5</cs:SequenceNumber></cs:DeviceLastConnectionData>
      <cs:OutOfPagesExtensionAvailable>true</cs:OutOfPagesExtensionAvailable>
    </cs:ConsumableSubscriptionInfo>)"));
    auto subscription = info.ConsumableSubscriptionInfo.first();
    // "connectNowWarning" must map to index 2 of the Status enumeration.
    EXPECT_EQ(subscription.Status.first().GetEnumIndex(), 2);
    // GetValue returns the raw text "5", whatever type the schema gives SequenceNumber.
    EXPECT_EQ(subscription.DeviceLastConnectionData.first().SequenceNumber.first().GetValue(), L"5");
    EXPECT_TRUE(subscription.OutOfPagesExtensionAvailable.first().GetBooleanValue());

    const CZRConfigXml shop = RoundTrip(Load(
        R"(<ss:ShopForSuppliesRequest xmlns:ss="{ss}"><ss:Referrer type="software">Tessfold</ss:Referrer></ss:ShopForSuppliesRequest>)"));
    // Referrer carries both an attribute (type) and text content, and both are read from the same
    // element object.
    auto referrer = shop.ShopForSuppliesRequest.first().Referrer.first();
    EXPECT_EQ(referrer.type.get(), L"software");
    EXPECT_EQ(referrer.GetValue(), L"Tessfold");
}

TEST(CalibrationUsageMediaDocuments, CalibrationCommandAndPatterns)
{
    CZRConfigXml command = CZRConfigXml::CreateDocument();
    // The calibration command is a bare root element whose text is an enumeration value;
    // "ScanRequested" must come back as index 2.
    command.CalibrationState.append().SetValue(L"ScanRequested");
    EXPECT_EQ(RoundTrip(command).CalibrationState.first().GetEnumIndex(), 2);

    // One Identifier mixes three namespaces (Id from cal, StringId from locid, EnglishString from
    // psdyn), yet all three are reached as members of Identifier. The second pattern has no
    // Choices.
    const CZRConfigXml supported =
        RoundTrip(Load(R"(<cal:ManualSupportedPatterns xmlns:cal="{cal}" xmlns:locid="{locid}" xmlns:psdyn="{psdyn}">
      <cal:SupportedPattern>
        <cal:Identifier><cal:Id>1</cal:Id><locid:StringId>400</locid:StringId><psdyn:EnglishString>Pattern A</psdyn:EnglishString></cal:Identifier>
        <cal:Choices>
          <cal:Choice><cal:Identifier><cal:Id>11</cal:Id></cal:Identifier></cal:Choice>
          <cal:Choice><cal:Identifier><cal:Id>12</cal:Id></cal:Identifier></cal:Choice>
        </cal:Choices>
      </cal:SupportedPattern>
      <cal:SupportedPattern><cal:Identifier><cal:Id>2</cal:Id></cal:Identifier></cal:SupportedPattern>
    </cal:ManualSupportedPatterns>)"));
    auto patterns = supported.ManualSupportedPatterns.first();
    auto first = patterns.SupportedPattern.first();
    EXPECT_EQ(first.Identifier.first().EnglishString.first().GetValue(), L"Pattern A");
    std::vector<std::uint64_t> choices;
    // The all() iterator is driven with atEnd, next and current. Ids are collected in document
    // order, so comparing with {11, 12} also checks the ordering.
    for (auto it = first.Choices.first().Choice.all(); !it.atEnd(); it.next())
        choices.push_back(it.current().Identifier.first().Id.first().GetIntegerValue());
    EXPECT_EQ(choices, (std::vector<std::uint64_t>{11, 12}));
    auto second = patterns.SupportedPattern.at(1);
    EXPECT_FALSE(second.Choices.exists());
    // Descending through the absent Choices raises E_POINTER even when the last call is all()
    // rather than first().
    EXPECT_EQ(ComErrorOf([&] { second.Choices.first().Choice.all(); }), E_POINTER);

    CZRConfigXml selected = CZRConfigXml::CreateDocument();
    auto pattern = selected.ManualSelectedPatterns.append().SelectedPattern.append();
    // Ids are written with SetIntegerValue. The checks below read 1 back as the text "1" and 12
    // through GetIntValue, so the integer setter and both getters must agree on the text form.
    pattern.Identifier.append().Id.append().SetIntegerValue(1);
    pattern.Choice.append().Identifier.append().Id.append().SetIntegerValue(12);
    auto sent = RoundTrip(selected).ManualSelectedPatterns.first().SelectedPattern.first();
    EXPECT_EQ(sent.Identifier.first().Id.first().GetValue(), L"1");
    EXPECT_EQ(sent.Choice.first().Identifier.first().Id.first().GetIntValue(), 12);
}

TEST(CalibrationUsageMediaDocuments, ProductUsage)
{
    const CZRConfigXml doc =
        RoundTrip(Load(R"(<pudyn:ProductUsageDyn xmlns:pudyn="{pudyn}" xmlns:dd="{dd}" xmlns:dd2="{dd2}">
      <pudyn:PrinterSubunit><pudyn:SubscriptionImpressions PEID="5082">1234</pudyn:SubscriptionImpressions></pudyn:PrinterSubunit>
      <pudyn:ConsumableSubunit>
        <pudyn:Consumable>
          <dd:MarkerColor>Cyan</dd:MarkerColor><dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum>
          <dd2:CumulativeConsumableCount PEID="1">3</dd2:CumulativeConsumableCount>
          <dd2:CumulativeMarkingAgentUsed PEID="2"><dd:ValueFloat>12.5</dd:ValueFloat><dd:Unit>milliliters</dd:Unit></dd2:CumulativeMarkingAgentUsed>
        </pudyn:Consumable>
      </pudyn:ConsumableSubunit>
    </pudyn:ProductUsageDyn>)"));
    auto usage = doc.ProductUsageDyn.first();
    auto impressions = usage.PrinterSubunit.first().SubscriptionImpressions.first();
    // GetIntegerValue yields an unsigned value, hence 1234u. PEID is an attribute on the same
    // element and is read as text.
    EXPECT_EQ(impressions.GetIntegerValue(), 1234u);
    EXPECT_EQ(impressions.PEID.get(), L"5082");
    auto consumable = usage.ConsumableSubunit.first().Consumable.first();
    // "Cyan" is compared by its position, index 7 of the MarkerColor enumeration.
    EXPECT_EQ(consumable.MarkerColor.first().GetEnumIndex(), 7);
    EXPECT_EQ(consumable.CumulativeConsumableCount.first().GetIntValue(), 3);
    // ValueFloat sits one level down, inside CumulativeMarkingAgentUsed, next to its Unit.
    EXPECT_DOUBLE_EQ(consumable.CumulativeMarkingAgentUsed.first().ValueFloat.first().GetDoubleValue(), 12.5);

    // Loaded without namespaces and without RoundTrip. An empty ConsumableSubunit yields an
    // iterator that is already at its end, so a loop over Consumable runs zero times.
    const CZRConfigXml empty = Load(R"(<ProductUsageDyn><ConsumableSubunit/></ProductUsageDyn>)");
    EXPECT_TRUE(empty.ProductUsageDyn.first().ConsumableSubunit.first().Consumable.all().atEnd());
}

TEST(CalibrationUsageMediaDocuments, MediaHandlingRootOfEitherNamespace)
{
    // The same document is loaded twice: once with the default namespace from mhcap and once from
    // mhcap2. The children keep the mhcap prefix in both cases.
    for (const char* prefix : {"mhcap", "mhcap2"}) {
        SCOPED_TRACE(prefix);
        const CZRConfigXml doc = RoundTrip(
            Load(std::string("<MediaHandlingCap xmlns=\"{") + prefix + R"(}" xmlns:mhcap="{mhcap}" xmlns:dd="{dd}">
          <mhcap:AccessoriesCap><mhcap:MediaHandlingDeviceFunctionTypeSupport>
            <dd:MediaHandlingDeviceFunctionType>autoDuplexor</dd:MediaHandlingDeviceFunctionType>
            <dd:MediaHandlingDeviceFunctionType>adf</dd:MediaHandlingDeviceFunctionType>
          </mhcap:MediaHandlingDeviceFunctionTypeSupport></mhcap:AccessoriesCap>
        </MediaHandlingCap>)"));
        // Both root accessors must report the root in either case, so reading through
        // MediaHandlingCap2 below works whichever namespace the root came with.
        ASSERT_TRUE(doc.MediaHandlingCap.exists());
        ASSERT_TRUE(doc.MediaHandlingCap2.exists());
        auto support =
            doc.MediaHandlingCap2.first().AccessoriesCap.first().MediaHandlingDeviceFunctionTypeSupport.first();
        EXPECT_EQ(support.MediaHandlingDeviceFunctionType.count(), 2);
        // Two repeated elements are kept separately: count is 2, and the first, "autoDuplexor", is
        // index 1.
        EXPECT_EQ(support.MediaHandlingDeviceFunctionType.first().GetEnumIndex(), 1);
        EXPECT_TRUE(doc.MediaHandlingCap.first().AccessoriesCap.exists());
    }
}

TEST(NetworkCloudFirmwareDocuments, ProxySettings)
{
    CZRConfigXml doc = CZRConfigXml::CreateDocument();
    auto proxy = doc.NetAppsDyn.append().ProxyConfig.append();
    proxy.ResourceURI.append().SetValue(L"http://proxy.example:8080/");
    // Port is written with SetUnsignedIntValue and read back with GetUnsignedIntValue as 8080u.
    proxy.Port.append().SetUnsignedIntValue(8080);
    proxy.UserName.append().SetValue(L"admin");
    // The password has leading and trailing spaces, &, <, > and a non-ASCII letter. Exact equality
    // after RoundTrip requires escaping on save and no trimming or recoding on load.
    proxy.Password.append().SetValue(L" p&ss<w\u00f6rd> ");
    auto read = RoundTrip(doc).NetAppsDyn.first().ProxyConfig.first();
    EXPECT_EQ(read.Port.first().GetUnsignedIntValue(), 8080u);
    EXPECT_EQ(read.Password.first().GetValue(), L" p&ss<w\u00f6rd> ");
    EXPECT_EQ(read.UserName.first().GetValue(), L"admin");

    // Loaded with no namespace and no Port element. exists() is how an optional element is tested
    // before reading it.
    const CZRConfigXml noPort =
        Load(R"(<NetAppsDyn><ProxyConfig><ResourceURI>x</ResourceURI></ProxyConfig></NetAppsDyn>)");
    EXPECT_FALSE(noPort.NetAppsDyn.first().ProxyConfig.first().Port.exists());
}

TEST(NetworkCloudFirmwareDocuments, FirmwareUpdateBothGenerations)
{
    // Status, Type and Error are enumerations checked by index; ProgressPercentage is read as an
    // int.
    const CZRConfigXml state = RoundTrip(Load(R"(<fwudyn:FirmwareUpdateState xmlns:fwudyn="{fwudyn}">
      <fwudyn:Status>downloadPreparation</fwudyn:Status><fwudyn:Type>recommended</fwudyn:Type>
      <fwudyn:Error>ServerBusy</fwudyn:Error><fwudyn:ProgressPercentage>15</fwudyn:ProgressPercentage>
    </fwudyn:FirmwareUpdateState>)"));
    auto dyn = state.FirmwareUpdateState.first();
    EXPECT_EQ(dyn.Status.first().GetEnumIndex(), 5);
    EXPECT_EQ(dyn.Type.first().GetEnumIndex(), 2);
    EXPECT_EQ(dyn.Error.first().GetEnumIndex(), 9);
    EXPECT_EQ(dyn.ProgressPercentage.first().GetIntValue(), 15);

    // Only AutomaticUpdate and UpdateAction are appended. Status is still absent after RoundTrip,
    // so nothing the caller did not append gets written.
    CZRConfigXml web = CZRConfigXml::CreateDocument();
    auto webState = web.WebFirmwareUpdateState.append();
    webState.AutomaticUpdate.append().SetValue(L"enabled");
    webState.UpdateAction.append().SetValue(L"check");
    auto sent = RoundTrip(web).WebFirmwareUpdateState.first();
    EXPECT_EQ(sent.UpdateAction.first().GetEnumIndex(), 1);
    EXPECT_FALSE(sent.Status.exists());

    CZRConfigXml config = CZRConfigXml::CreateDocument();
    // FirmwareUpdateConfig is a third root in this family; "disabled" must be index 1 of
    // AutomaticCheck.
    config.FirmwareUpdateConfig.append().AutomaticCheck.append().SetValue(L"disabled");
    EXPECT_EQ(RoundTrip(config).FirmwareUpdateConfig.first().AutomaticCheck.first().GetEnumIndex(), 1);
}

TEST(NetworkCloudFirmwareDocuments, CloudRegistrationAndUsageConsent)
{
    const CZRConfigXml dyn = RoundTrip(Load(R"(<qn:QuenpostConfigDyn xmlns:qn="{qn}">
      <qn:AllowedServices><qn:OptIn>enabled</qn:OptIn></qn:AllowedServices>
      <qn:RegistrationState>registered</qn:RegistrationState><qn:XMPPConnectionState>connected</qn:XMPPConnectionState>
      <qn:PrinterID>ab12cd34</qn:PrinterID>
    </qn:QuenpostConfigDyn>)"));
    auto cloud = dyn.QuenpostConfigDyn.first();
    // "enabled" is index 0 of OptIn, while "registered" is index 2 of RegistrationState.
    EXPECT_EQ(cloud.AllowedServices.first().OptIn.first().GetEnumIndex(), 0);
    EXPECT_EQ(cloud.RegistrationState.first().GetEnumIndex(), 2);
    EXPECT_EQ(cloud.PrinterID.first().GetValue(), L"ab12cd34");
    // BeaconState does not appear in the input, so its accessor must report it absent.
    EXPECT_FALSE(cloud.BeaconState.exists());

    CZRConfigXml consent = CZRConfigXml::CreateDocument();
    auto setting = consent.UsageDataCollectionSetting.append();
    setting.UserConsent.append().SetValue(L"optedIn");
    setting.UserConsentSource.append().SetValue(L"software");
    setting.CollectedBy.append().SetValue(L"software");
    auto location = setting.UserLocation.append();
    location.DevicePurpose.append().SetValue(L"business");
    auto employees = location.NumberOfEmployees.append();
    // The employee range is written as integers 10 and 49; Max is read back as the unsigned 49u.
    employees.Min.append().SetIntegerValue(10);
    employees.Max.append().SetIntegerValue(49);
    auto sent = RoundTrip(consent).UsageDataCollectionSetting.first();
    EXPECT_EQ(sent.UserConsent.first().GetEnumIndex(), 1);
    EXPECT_EQ(sent.UserLocation.first().NumberOfEmployees.first().Max.first().GetIntegerValue(), 49u);
}

TEST(IoWifiDiskDocuments, AdaptersAndNetworks)
{
    // The three adapters differ on purpose. The first has a ResourceNode and a full
    // HardwareConfig, the second gives IsConnected as "0", and the third has only a port type.
    const CZRConfigXml adapters = RoundTrip(Load(R"(<io:Adapters xmlns:io="{io}" xmlns:dd="{dd}" xmlns:map="{map}">
      <io:Adapter><map:ResourceNode><map:ResourceLink><dd:ResourceURI>/IoMgmt/Adapters/Eth0</dd:ResourceURI></map:ResourceLink></map:ResourceNode>
        <io:HardwareConfig><dd:Power>on</dd:Power><dd:DeviceConnectivityPortType>ethernet</dd:DeviceConnectivityPortType>
          <dd:MacAddress>0021A1B2C3D4</dd:MacAddress><dd:IsConnected>true</dd:IsConnected></io:HardwareConfig></io:Adapter>
      <io:Adapter><io:HardwareConfig><dd:Power>off</dd:Power><dd:DeviceConnectivityPortType>wifiEmbedded</dd:DeviceConnectivityPortType><dd:IsConnected>0</dd:IsConnected></io:HardwareConfig></io:Adapter>
      <io:Adapter><io:HardwareConfig><dd:DeviceConnectivityPortType>wifiAccessory</dd:DeviceConnectivityPortType></io:HardwareConfig></io:Adapter>
    </io:Adapters>)"));
    auto list = adapters.Adapters.first();
    EXPECT_EQ(list.Adapter.count(), 3);
    std::vector<std::wstring> ports;
    // Collects each adapter's port type in document order, so the vector comparison checks count,
    // content and order together.
    for (auto it = list.Adapter.all(); !it.atEnd(); it.next())
        ports.push_back(it.current().HardwareConfig.first().DeviceConnectivityPortType.first().GetValue());
    EXPECT_EQ(ports, (std::vector<std::wstring>{L"ethernet", L"wifiEmbedded", L"wifiAccessory"}));
    auto eth = list.Adapter.first();
    EXPECT_EQ(eth.ResourceNode.first().ResourceLink.first().ResourceURI.first().GetValue(), L"/IoMgmt/Adapters/Eth0");
    EXPECT_TRUE(eth.HardwareConfig.first().IsConnected.first().GetBooleanValue());
    // IsConnected written as "0" reads false through GetBooleanValue, just as "true" reads true
    // for the first adapter.
    EXPECT_FALSE(list.Adapter.at(1).HardwareConfig.first().IsConnected.first().GetBooleanValue());

    const CZRConfigXml networks = RoundTrip(Load(R"(<io:WifiNetworks xmlns:io="{io}" xmlns:wifi="{wifi}">
      <io:WifiNetwork><wifi:SSID>4F6666696365</wifi:SSID><wifi:CommunicationMode>infrastructure</wifi:CommunicationMode>
        <wifi:Channel>6</wifi:Channel><io:SignalInfo><wifi:SignalStrength>4</wifi:SignalStrength><wifi:dBm>-61</wifi:dBm></io:SignalInfo>
        <wifi:EncryptionType>WPA_PSK</wifi:EncryptionType></io:WifiNetwork>
      <io:WifiNetwork><wifi:SSID>486F6D65</wifi:SSID></io:WifiNetwork>
    </io:WifiNetworks>)"));
    auto office = networks.WifiNetworks.first().WifiNetwork.first();
    // SSID is stored as hexadecimal text. GetBinaryValue turns it into bytes, which the test
    // compares with "Office".
    const std::vector<std::uint8_t> ssid = office.SSID.first().GetBinaryValue();
    EXPECT_EQ(std::string(ssid.begin(), ssid.end()), "Office");
    EXPECT_EQ(office.SignalInfo.first().dBm.first().GetIntValue(), -61);
    // "WPA_PSK" is index 5 here in EncryptionType; in the profile test the same text is index 4 of
    // AuthenticationMode, because each element has its own enumeration.
    EXPECT_EQ(office.EncryptionType.first().GetEnumIndex(), 5);
    auto home = networks.WifiNetworks.first().WifiNetwork.at(1);
    EXPECT_FALSE(home.SignalInfo.exists());
    // The second network has no SignalInfo, so descending into it raises E_POINTER.
    EXPECT_EQ(ComErrorOf([&] { home.SignalInfo.first().SignalStrength.first(); }), E_POINTER);
}

TEST(IoWifiDiskDocuments, WifiProfileAndProtocols)
{
    CZRConfigXml doc = CZRConfigXml::CreateDocument();
    auto wifi = doc.Profile.append().AdapterProfile.append().WifiProfile.append();
    // SetBinaryValue takes raw bytes, not hexadecimal text.
    wifi.SSID.append().SetBinaryValue({'O', 'f', 'f', 'i', 'c', 'e'});
    wifi.CommunicationMode.append().SetValue(L"infrastructure");
    wifi.EncryptionType.append().SetValue(L"WPA2");
    wifi.AuthenticationMode.append().SetValue(L"WPA_PSK");
    auto wpa = wifi.KeyInfo.append().WpaPassPhraseInfo.append();
    wpa.RsnEncryption.append().SetValue(L"AESOrTKIP");
    wpa.RsnAuthorization.append().SetValue(L"autoWPA");
    wpa.PassPhrase.append().SetBinaryValue({'s', 'e', 'c', 'r', 'e', 't'});
    const std::string xml = Save(doc);
    // Checked on the saved text rather than after a reload: the bytes must appear as upper-case
    // hexadecimal digits directly between an element's > and <.
    EXPECT_NE(xml.find(">4F6666696365<"), std::string::npos) << xml;
    auto sent = RoundTrip(doc).Profile.first().AdapterProfile.first().WifiProfile.first();
    EXPECT_EQ(sent.AuthenticationMode.first().GetEnumIndex(), 4);
    // Reading a binary element with GetValue returns its hexadecimal text, not the original
    // characters.
    EXPECT_EQ(sent.KeyInfo.first().WpaPassPhraseInfo.first().PassPhrase.first().GetValue(), L"736563726574");

    const CZRConfigXml protocols = RoundTrip(Load(R"(<io:Protocols xmlns:io="{io}" xmlns:dd="{dd}">
      <io:Protocol><dd:IPv4>enabled</dd:IPv4><dd:DNSServerIPAddress>192.0.2.53</dd:DNSServerIPAddress>
        <io:Addresses><io:IPv4Addresses><io:IPv4Address><dd:IPv4Address>192.0.2.10</dd:IPv4Address>
          <dd:SubnetMask>255.255.255.0</dd:SubnetMask><dd:ConfigMethod>DHCPv4</dd:ConfigMethod></io:IPv4Address></io:IPv4Addresses></io:Addresses>
      </io:Protocol>
    </io:Protocols>)"));
    auto protocol = protocols.Protocols.first().Protocol.first();
    EXPECT_EQ(protocol.DNSServerIPAddress.first().GetValue(), L"192.0.2.53");
    auto address = protocol.Addresses.first().IPv4Addresses.first().IPv4Address.first();
    EXPECT_EQ(address.IPv4Address.first().GetValue(), L"192.0.2.10");
    // "DHCPv4" must be index 3 of ConfigMethod.
    EXPECT_EQ(address.ConfigMethod.first().GetEnumIndex(), 3);
    // Only IPv4Addresses is given, so the IPv6 list must be absent.
    EXPECT_FALSE(protocol.Addresses.first().IPv6Addresses.exists());
}

TEST(IoWifiDiskDocuments, DiskDrive)
{
    const CZRConfigXml cap = RoundTrip(Load(R"(<rddcap:DiskDriveCap xmlns:rddcap="{rddcap}">
      <rddcap:DiskClaimState><rddcap:DeviceId typeof="string" length="64" elementXPath="DeviceId"/></rddcap:DiskClaimState>
    </rddcap:DiskDriveCap>)"));
    auto deviceId = cap.DiskDriveCap.first().DiskClaimState.first().DeviceId.first();
    // length is a typed attribute: get() returns the integer 64, not the text.
    EXPECT_EQ(deviceId.length.get(), 64);

    CZRConfigXml claim = CZRConfigXml::CreateDocument();
    auto state = claim.DiskClaimState.append();
    // Called after DiskClaimState is appended, because a root must exist first. It is called
    // before DeviceId is added, so the children need not be in place yet.
    claim.SetSchemaLocation(L"DiskDrive.xsd");
    state.DeviceId.append().SetValue(L"USB-1234");
    state.ClaimStatus.append().SetValue(L"true");
    auto sent = RoundTrip(claim).DiskClaimState.first();
    EXPECT_EQ(sent.DeviceId.first().GetValue(), L"USB-1234");
    // ClaimStatus was set as the text "true" and must read back as a true boolean.
    EXPECT_TRUE(sent.ClaimStatus.first().GetBooleanValue());
    EXPECT_FALSE(sent.ScanToNC.exists());
}
