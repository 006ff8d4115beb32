// The Kovr set on small documents of the kind the printers serve and the
// kind Tessfold writes: read, navigate, build, save and load again.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include "TestXml.h"
#include "schemas/ZRKovrXml/ZRKovrXml.h"

using namespace ZRSchemasTest;
using ZRKovrXml::CZRKovrXml;

namespace {

// Fills the {prefix} placeholders of the text from the Kovr binder before parsing, so documents
// name namespaces without spelling out their URIs. The manifest check shows {map} becomes the URI
// that Uri returns for map.
CZRKovrXml Load(const std::string& text)
{
    return CZRKovrXml::LoadFromBinary(Bytes(Expand(ZRKovrXml::GetBinder(), text)));
}

// Two SupportedTree entries, of which only the second has PrivacySupported, plus one SupportedIfc
// and no SupportedFeature; DiscoveryTree checks each of these.
const char* kDiscoveryTree = R"(<?xml version="1.0" encoding="UTF-8"?>
<kovr:DiscoveryTree xmlns:kovr="{kovr}" xmlns:dd="{dd}">
  <dd:Version><dd:Revision>2.1</dd:Revision><dd:Date>2011-03-01</dd:Date></dd:Version>
  <kovr:SupportedTree>
    <dd:ResourceURI>/Kovr/ProductConfigDyn.xml</dd:ResourceURI>
    <dd:ResourceType>kovr:qmKovrProductConfigDyn</dd:ResourceType>
    <dd:Revision>1.0</dd:Revision>
  </kovr:SupportedTree>
  <kovr:SupportedTree>
    <dd:ResourceURI>/Kovr/ProductStatusDyn.xml</dd:ResourceURI>
    <dd:ResourceType>kovr:qmKovrProductStatusDyn</dd:ResourceType>
    <dd:Revision>1.0</dd:Revision>
    <kovr:PrivacySupported><kovr:Privacy>anonymous</kovr:Privacy></kovr:PrivacySupported>
  </kovr:SupportedTree>
  <kovr:SupportedIfc>
    <kovr:ManifestURI>/Kovr/ConsumableManifest.xml</kovr:ManifestURI>
    <dd:ResourceType>kovr:qmKovrConsumable</dd:ResourceType>
    <dd:Revision>1.1</dd:Revision>
  </kovr:SupportedIfc>
</kovr:DiscoveryTree>)";

// One status with two localized strings, and one alert with two marker colors. Black+Yellow, the
// literal next to BlackYellow, has to survive reading and writing.
const char* kProductStatus = R"(<?xml version="1.0" encoding="UTF-8"?>
<psdyn:ProductStatusDyn xmlns:psdyn="{psdyn}" xmlns:dd="{dd}" xmlns:ad="{ad}" xmlns:pscat="{pscat}" xmlns:locid="{locid}">
  <dd:Version><dd:Revision>REV.119</dd:Revision><dd:Date>2010-08-31</dd:Date></dd:Version>
  <psdyn:Status>
    <pscat:StatusCategory>inPowerSave</pscat:StatusCategory>
    <psdyn:LocString lang="en">Power Save</psdyn:LocString>
    <psdyn:LocString lang="de">Energiesparmodus</psdyn:LocString>
    <locid:StringId>65650</locid:StringId>
  </psdyn:Status>
  <psdyn:AlertTable>
    <dd:ModificationNumber>7</dd:ModificationNumber>
    <psdyn:Alert>
      <ad:ProductStatusAlertID>cartridgeLow</ad:ProductStatusAlertID>
      <locid:StringId>65537</locid:StringId>
      <dd:SequenceNumber>12</dd:SequenceNumber>
      <ad:Severity>Warning</ad:Severity>
      <ad:AlertPriority>40</ad:AlertPriority>
      <ad:AlertDetails>
        <ad:AlertDetailsMarkerColor>Cyan</ad:AlertDetailsMarkerColor>
        <ad:AlertDetailsMarkerColor>Black+Yellow</ad:AlertDetailsMarkerColor>
        <ad:AlertDetailsMarkerLocation>left</ad:AlertDetailsMarkerLocation>
        <ad:AlertDetailsUserAction>pressOK</ad:AlertDetailsUserAction>
      </ad:AlertDetails>
      <dd:ResourceURI>/Kovr/ConsumableConfigDyn.xml</dd:ResourceURI>
      <dd:ResourceType>kovr:qmKovrConsumableConfigDyn</dd:ResourceType>
    </psdyn:Alert>
  </psdyn:AlertTable>
</psdyn:ProductStatusDyn>)";

}  // namespace

TEST(KovrDocuments, DiscoveryTree)
{
    // The checks run on the document that RoundTrip returns, so every value below must come out
    // the same after that pass.
    const CZRKovrXml doc = RoundTrip(Load(kDiscoveryTree));
    auto tree = doc.DiscoveryTree.first();
    EXPECT_EQ(tree.Version.first().Revision.first().GetValue(), L"2.1");

    std::vector<std::wstring> uris;
    // Iterates the SupportedTree elements in document order until atEnd.
    for (auto it = tree.SupportedTree.all(); !it.atEnd(); it.next())
        uris.push_back(it.current().ResourceURI.first().GetValue());
    EXPECT_EQ(uris, (std::vector<std::wstring>{L"/Kovr/ProductConfigDyn.xml", L"/Kovr/ProductStatusDyn.xml"}));

    // at is 0-based: index 1 is the second SupportedTree, the one that carries privacy.
    auto status = tree.SupportedTree.at(1);
    EXPECT_EQ(status.ResourceType.first().GetValue(), L"kovr:qmKovrProductStatusDyn");
    EXPECT_EQ(status.PrivacySupported.first().Privacy.first().GetValue(), L"anonymous");
    // Absence is tested with exists() instead of reading first(); here it is checked on the first
    // tree.
    EXPECT_FALSE(tree.SupportedTree.first().PrivacySupported.exists());

    auto ifc = tree.SupportedIfc.first();
    EXPECT_EQ(ifc.ManifestURI.first().GetValue(), L"/Kovr/ConsumableManifest.xml");
    EXPECT_EQ(ifc.Revision.first().GetValue(), L"1.1");
    // An element that never occurs gives a count of 0.
    EXPECT_EQ(tree.SupportedFeature.count(), 0);
}

TEST(KovrDocuments, ManifestWithResourceMap)
{
    const CZRKovrXml doc = RoundTrip(Load(R"(<man:Manifest xmlns:man="{man}" xmlns:map="{map}" xmlns:dd="{dd}">
      <dd:Version><dd:Revision>1.0</dd:Revision><dd:Date>2010-01-01</dd:Date></dd:Version>
      <man:InterfaceNamespaces>
        <man:InterfaceNamespace>{dd}</man:InterfaceNamespace>
        <man:InterfaceNamespace>{map}</man:InterfaceNamespace>
      </man:InterfaceNamespaces>
      <map:ResourceMap>
        <map:ResourceLink><dd:ResourceURI>/Kovr/Consumables</dd:ResourceURI><map:Base>Root</map:Base></map:ResourceLink>
        <map:ResourceNode>
          <map:ResourceLink><dd:ResourceURI>/ConsumableConfigDyn.xml</dd:ResourceURI></map:ResourceLink>
          <map:ResourceType><dd:ResourceType>kovr:qmKovrConsumableConfigDyn</dd:ResourceType></map:ResourceType>
          <map:Methods><map:Method><map:Verb>Get</map:Verb></map:Method><map:Method><map:Verb>Put</map:Verb></map:Method></map:Methods>
          <map:IanaTypes><map:IanaType>text/xml</map:IanaType></map:IanaTypes>
          <map:XmlElement><map:ElementName>ConsumableConfigDyn</map:ElementName></map:XmlElement>
        </map:ResourceNode>
      </map:ResourceMap>
    </man:Manifest>)"));
    auto manifest = doc.Manifest.first();
    // GetNode on a present element is non-null.
    ASSERT_TRUE(manifest.GetNode());
    EXPECT_EQ(manifest.InterfaceNamespaces.first().InterfaceNamespace.count(), 2);
    // The {map} placeholder was expanded to this URI, so the namespace text read back equals it,
    // widened byte by byte for the wide comparison.
    const std::string mapUri = Uri(ZRKovrXml::GetBinder(), "map");
    EXPECT_EQ(manifest.InterfaceNamespaces.first().InterfaceNamespace.at(1).GetValue(),
              std::wstring(mapUri.begin(), mapUri.end()));

    auto map = manifest.ResourceMap.first();
    // Root reads as index 0 of the two map:Base literals.
    EXPECT_EQ(map.ResourceLink.first().Base.first().GetEnumIndex(), 0);
    auto node = map.ResourceNode.first();
    EXPECT_EQ(node.ResourceLink.first().ResourceURI.first().GetValue(), L"/ConsumableConfigDyn.xml");
    EXPECT_EQ(node.Methods.first().Method.count(), 2);
    // Index 1 is the second Method, Put; the first is Get.
    EXPECT_EQ(node.Methods.first().Method.at(1).Verb.first().GetValue(), L"Put");
    EXPECT_EQ(node.IanaTypes.first().IanaType.first().GetValue(), L"text/xml");
    EXPECT_EQ(node.XmlElement.first().ElementName.first().GetValue(), L"ConsumableConfigDyn");
    // The node has no nested ResourceMap of its own.
    EXPECT_FALSE(node.ResourceMap.exists());

    // The resource type's content is undeclared: reached through the node.
    const xmlNode* type = xmlFirstElementChild(node.ResourceType.first().GetXmlNode());
    // ASSERT stops the check before a null child is dereferenced.
    ASSERT_NE(type, nullptr);
    // libxml stores the local name without its dd prefix.
    EXPECT_STREQ(reinterpret_cast<const char*>(type->name), "ResourceType");
}

TEST(KovrDocuments, ProductConfigDynReadsIdentity)
{
    const CZRKovrXml doc = RoundTrip(Load(
        R"(<prdcfgdyn2:ProductConfigDyn xmlns:prdcfgdyn2="{prdcfgdyn2}" xmlns:prdcfgdyn="{prdcfgdyn}" xmlns:dd="{dd}">
      <prdcfgdyn:ProductInformation>
        <dd:Version><dd:Revision>FW.1234Q</dd:Revision><dd:Date>2012-05-30</dd:Date></dd:Version>
        <dd:MakeAndModel>QM Tessera 4620</dd:MakeAndModel>
        <dd:UUID>5e1d0a4d-c900-4e08-abcd-02005e1b2c3d</dd:UUID>
        <dd:SerialNumber>QS23F4G0K905XT</dd:SerialNumber>
        <dd:ProductNumber>QT152K</dd:ProductNumber>
        <dd:PasswordStatus>notSet</dd:PasswordStatus>
        <dd:RegionInformation><dd:SuccessfulAttemptsRemaining>3</dd:SuccessfulAttemptsRemaining><dd:RegionSetupCode>-1</dd:RegionSetupCode></dd:RegionInformation>
        <dd:FirmwareDownloadID>0a1B2c3D</dd:FirmwareDownloadID>
      </prdcfgdyn:ProductInformation>
      <prdcfgdyn2:ProductSettings><dd:AutoOffTime>2hours</dd:AutoOffTime><dd:Fax>Yes</dd:Fax></prdcfgdyn2:ProductSettings>
    </prdcfgdyn2:ProductConfigDyn>)"));
    auto info = doc.ProductConfigDyn.first().ProductInformation.first();
    EXPECT_EQ(info.Version.first().Revision.first().GetValue(), L"FW.1234Q");
    EXPECT_EQ(info.SerialNumber.first().GetValue(), L"QS23F4G0K905XT");
    // notSet gives enum index 1 of the two PasswordStatus literals.
    EXPECT_EQ(info.PasswordStatus.first().GetEnumIndex(), 1);
    // SuccessfulAttemptsRemaining is read through the unsigned accessor, and RegionSetupCode
    // through the signed one, which keeps the -1.
    EXPECT_EQ(info.RegionInformation.first().SuccessfulAttemptsRemaining.first().GetIntegerValue(), 3u);
    EXPECT_EQ(info.RegionInformation.first().RegionSetupCode.first().GetIntValue(), -1);
    EXPECT_FALSE(info.RegionInformation.first().FailedAttemptsRemaining.exists());
    // The mixed-case hex text decodes to four bytes, two digits per byte.
    EXPECT_EQ(info.FirmwareDownloadID.first().GetBinaryValue(), (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D}));
    auto settings = doc.ProductConfigDyn.first().ProductSettings.first();
    // 2hours is at 0-based index 6 of the 29 AutoOffTime literals.
    EXPECT_EQ(settings.AutoOffTime.first().GetEnumIndex(), 6);
    // Fax is read as text rather than as an index.
    EXPECT_EQ(settings.Fax.first().GetValue(), L"Yes");
}

// The root is in the older prdcfgdyn namespace, yet it is reached through the same
// ProductConfigDyn member that the prdcfgdyn2 root uses. This document is only loaded, not
// round-tripped.
TEST(KovrDocuments, OlderNamespaceRootBindsToNewerMember)
{
    const CZRKovrXml doc = Load(R"(<prdcfgdyn:ProductConfigDyn xmlns:prdcfgdyn="{prdcfgdyn}" xmlns:dd="{dd}">
      <prdcfgdyn:ProductInformation><dd:SerialNumber>SN1</dd:SerialNumber></prdcfgdyn:ProductInformation>
    </prdcfgdyn:ProductConfigDyn>)");
    ASSERT_TRUE(doc.ProductConfigDyn.exists());
    EXPECT_EQ(doc.ProductConfigDyn.first().ProductInformation.first().SerialNumber.first().GetValue(), L"SN1");
}

// Builds a document from empty, saves and reloads it, then checks the saved text for the root
// namespace, the schema location and the order of the children.
TEST(KovrDocuments, BuildProductSettingsPayload)
{
    CZRKovrXml doc = CZRKovrXml::CreateDocument();
    // append creates the root element, and each append below adds a child under its parent.
    auto root = doc.ProductConfigDyn.append();
    doc.SetSchemaLocation(L"ProductConfigDyn.xsd");
    auto settings = root.ProductSettings.append();
    settings.TimeStamp.append().SetValue(L"2024-03-05T10:20:30");
    settings.ProductLanguage.append().DeviceLanguage.append().SetValue(L"de");
    // 0-based index 2 of the AutoOffTime list is 5_minutes, the third literal pinned in
    // EnumerationsTest.
    settings.AutoOffTime.append().SetValue(ZRKovrXml::dd::CAutoOffTimeType::GetEnumerationValues().at(2));

    const CZRKovrXml again = RoundTrip(doc);
    auto read = again.ProductConfigDyn.first().ProductSettings.first();
    // The minute field comes from the 20 in 10:20:30.
    EXPECT_EQ(read.TimeStamp.first().GetDateTimeValue().minute, 20);
    EXPECT_EQ(read.ProductLanguage.first().DeviceLanguage.first().GetValue(), L"de");
    EXPECT_EQ(read.AutoOffTime.first().GetValue(), L"5_minutes");

    const std::string xml = Save(again);
    const std::string root2009 = Uri(ZRKovrXml::GetBinder(), "prdcfgdyn2");
    // The saved root carries the prdcfgdyn2 URI as its default namespace, with no prefix.
    EXPECT_NE(xml.find("<ProductConfigDyn xmlns=\"" + root2009 + "\""), std::string::npos) << xml;
    // The schema location pairs that URI with the file name given to SetSchemaLocation.
    EXPECT_NE(xml.find("xsi:schemaLocation=\"" + root2009 + " ProductConfigDyn.xsd\""), std::string::npos);
    // Written in the order of the calls.
    EXPECT_LT(xml.find("TimeStamp"), xml.find("ProductLanguage"));
    EXPECT_LT(xml.find("ProductLanguage"), xml.find("AutoOffTime"));
}

TEST(KovrDocuments, ProductStatusAndAlertAcknowledgement)
{
    const CZRKovrXml doc = RoundTrip(Load(kProductStatus));
    auto status = doc.ProductStatusDyn.first();
    auto first = status.Status.first();
    // The index is 0-based, so inPowerSave at index 70 is position 71, the same position pinned in
    // EnumerationsTest.
    EXPECT_EQ(first.StatusCategory.first().GetEnumIndex() + 1, 71);
    EXPECT_EQ(first.LocString.count(), 2);
    // lang is an attribute, read with get(); the second LocString is the German one.
    EXPECT_EQ(first.LocString.at(1).lang.get(), L"de");
    EXPECT_EQ(first.LocString.at(1).GetValue(), L"Energiesparmodus");
    EXPECT_EQ(first.StringId.first().GetIntegerValue(), 65650u);
    // No EnglishString was written, so exists() is false.
    EXPECT_FALSE(first.EnglishString.exists());

    auto table = status.AlertTable.first();
    EXPECT_EQ(table.ModificationNumber.first().GetIntValue(), 7);
    auto alert = table.Alert.first();
    EXPECT_EQ(alert.ProductStatusAlertID.first().GetValue(), L"cartridgeLow");
    // SequenceNumber is read through the unsigned int accessor.
    EXPECT_EQ(alert.SequenceNumber.first().GetUnsignedIntValue(), 12u);
    // Warning is index 2 of the four ad:Severity literals.
    EXPECT_EQ(alert.Severity.first().GetEnumIndex(), 2);
    auto details = alert.AlertDetails.first();
    std::vector<int> colors;
    for (auto it = details.AlertDetailsMarkerColor.all(); !it.atEnd(); it.next())
        colors.push_back(it.current().GetEnumIndex());
    // Cyan is index 7 and Black+Yellow is index 3; the list keeps document order.
    EXPECT_EQ(colors, (std::vector<int>{7, 3}));
    EXPECT_EQ(details.AlertDetailsUserAction.first().GetValue(), L"pressOK");

    // The acknowledgement: one alert with its identifier and details.
    CZRKovrXml ack = CZRKovrXml::CreateDocument();
    // One chained call appends ProductStatusDyn and then its AlertTable.
    auto ackTable = ack.ProductStatusDyn.append().AlertTable.append();
    auto ackAlert = ackTable.Alert.append();
    // Copies the alert's identifier text read from the status document.
    ackAlert.ProductStatusAlertID.append().SetValue(alert.ProductStatusAlertID.first().GetValue());
    auto ackDetails = ackAlert.AlertDetails.append();
    for (auto it = details.AlertDetailsMarkerColor.all(); !it.atEnd(); it.next())
        ackDetails.AlertDetailsMarkerColor.append().SetValue(it.current().GetValue());
    ackDetails.AlertDetailsUserAction.append().SetValue(L"pressOK");

    const CZRKovrXml sent = RoundTrip(ack);
    auto sentAlert = sent.ProductStatusDyn.first().AlertTable.first().Alert.first();
    EXPECT_EQ(sentAlert.ProductStatusAlertID.first().GetValue(), L"cartridgeLow");
    // The second copied color comes back as Black+Yellow, not the similar BlackYellow.
    EXPECT_EQ(sentAlert.AlertDetails.first().AlertDetailsMarkerColor.at(1).GetValue(), L"Black+Yellow");
    // Only one user action was appended, so exactly one comes back.
    EXPECT_EQ(sentAlert.AlertDetails.first().AlertDetailsUserAction.count(), 1);
}

TEST(KovrDocuments, JobsAndInternalPrint)
{
    const CZRKovrXml list = RoundTrip(Load(R"(<jobs:JobList xmlns:jobs="{jobs}" xmlns:dd="{dd}">
      <jobs:Job><jobs:JobUrl>/Jobs/JobList/2</jobs:JobUrl><jobs:JobCategory>FwUpgrade</jobs:JobCategory>
        <jobs:JobState>Processing</jobs:JobState><jobs:JobStateUpdate>42-1</jobs:JobStateUpdate>
        <jobs:JobPercentageComplete>35</jobs:JobPercentageComplete></jobs:Job>
    </jobs:JobList>)"));
    auto job = list.JobList.first().Job.first();
    // FwUpgrade is index 6 of the nine JobCategory literals.
    EXPECT_EQ(job.JobCategory.first().GetEnumIndex(), 6);
    // Processing is the first JobState literal, index 0.
    EXPECT_EQ(job.JobState.first().GetEnumIndex(), 0);
    EXPECT_EQ(job.JobStateUpdate.first().GetValue(), L"42-1");
    EXPECT_DOUBLE_EQ(job.JobPercentageComplete.first().GetDoubleValue(), 35.0);

    CZRKovrXml cancel = CZRKovrXml::CreateDocument();
    // Job serves as the document root here; the cancel command carries the job URL and the new
    // state.
    auto command = cancel.Job.append();
    command.JobUrl.append().SetValue(job.JobUrl.first().GetValue());
    command.JobState.append().SetValue(L"Canceled");
    auto sent = RoundTrip(cancel).Job.first();
    EXPECT_EQ(sent.JobUrl.first().GetValue(), L"/Jobs/JobList/2");
    // Canceled is index 4, the fifth JobState literal.
    EXPECT_EQ(sent.JobState.first().GetEnumIndex(), 4);

    const CZRKovrXml cap =
        RoundTrip(Load(R"(<ipcap:InternalPrintCap xmlns:ipcap="{ipcap}" xmlns:ipdyn="{ipdyn}" xmlns:dd="{dd}">
      <dd:Version><dd:Revision>1</dd:Revision></dd:Version>
      <ipcap:JobUrl access="readOnly">/Kovr/InternalPrint/Job</ipcap:JobUrl>
      <ipcap:JobTypesSupport><ipdyn:JobType>calibrationPage</ipdyn:JobType><ipdyn:JobType>cleaningPage</ipdyn:JobType></ipcap:JobTypesSupport>
      <ipcap:DeviceManagedJobTypes><ipdyn:JobType>cleaningPageLevel2</ipdyn:JobType></ipcap:DeviceManagedJobTypes>
    </ipcap:InternalPrintCap>)"));
    auto printCap = cap.InternalPrintCap.first();
    // access is an attribute of JobUrl; JobTypesSupport carries none, so its access does not
    // exist.
    EXPECT_EQ(printCap.JobUrl.first().access.get(), L"readOnly");
    EXPECT_EQ(printCap.JobUrl.first().GetValue(), L"/Kovr/InternalPrint/Job");
    EXPECT_EQ(printCap.JobTypesSupport.first().JobType.count(), 2);
    EXPECT_FALSE(printCap.JobTypesSupport.first().access.exists());
    // cleaningPageLevel2 is index 2 of the ipdyn JobType list.
    EXPECT_EQ(printCap.DeviceManagedJobTypes.first().JobType.first().GetEnumIndex(), 2);

    CZRKovrXml print = CZRKovrXml::CreateDocument();
    print.InternalPrintDyn.append().JobType.append().SetValue(L"cleaningPage");
    // cleaningPage is index 1, the literal after calibrationPage.
    EXPECT_EQ(RoundTrip(print).InternalPrintDyn.first().JobType.first().GetEnumIndex(), 1);
}

TEST(KovrDocuments, ProductConfigCapabilities)
{
    const CZRKovrXml doc = RoundTrip(Load(
        R"(<prdcfgcap2:ProductConfigCap xmlns:prdcfgcap2="{prdcfgcap2}" xmlns:prdcfgcap="{prdcfgcap}" xmlns:prdcfgdyn="{prdcfgdyn}" xmlns:dd="{dd}">
      <prdcfgcap2:ProductSettingsCap>
        <prdcfgcap:AutoOffTimeSupport access="readWrite"><dd:AutoOffTime>never</dd:AutoOffTime><dd:AutoOffTime>8hours</dd:AutoOffTime></prdcfgcap:AutoOffTimeSupport>
        <prdcfgcap:LanguageSupport><dd:Language>en</dd:Language><dd:Language>fr</dd:Language></prdcfgcap:LanguageSupport>
        <prdcfgcap:CountryAndRegionNameSupport><prdcfgdyn:CountryAndRegionName PEID="3">france</prdcfgdyn:CountryAndRegionName></prdcfgcap:CountryAndRegionNameSupport>
      </prdcfgcap2:ProductSettingsCap>
    </prdcfgcap2:ProductConfigCap>)"));
    auto settings = doc.ProductConfigCap.first().ProductSettingsCap.first();
    auto autoOff = settings.AutoOffTimeSupport.first();
    EXPECT_EQ(autoOff.access.get(), L"readWrite");
    // 8hours is index 12 of the AutoOffTime list, where the first entry, never, is index 0.
    EXPECT_EQ(autoOff.AutoOffTime.at(1).GetEnumIndex(), 12);
    EXPECT_EQ(settings.LanguageSupport.first().Language.count(), 2);
    auto country = settings.CountryAndRegionNameSupport.first().CountryAndRegionName.first();
    // PEID is read back as the attribute's text, 3.
    EXPECT_EQ(country.PEID.get(), L"3");
    EXPECT_EQ(country.GetValue(), L"france");
}
