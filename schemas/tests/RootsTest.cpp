// Every document root of both sets: created on an empty document, given a
// schema location, saved and found again by its member after loading.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <type_traits>

#include "TestXml.h"
#include "schemas/ZRConfigXml/ZRConfigXml.h"
#include "schemas/ZRKovrXml/ZRKovrXml.h"

using namespace ZRSchemasTest;

namespace {

// Chooses the namespace table by document type at compile time; any type other than CZRKovrXml
// gets the configuration set's table.
template <class Document>
const ZRXmlBinding::Binder& BinderOf()
{
    if constexpr (std::is_same_v<Document, ZRKovrXml::CZRKovrXml>)
        return ZRKovrXml::GetBinder();
    else
        return ZRConfigXml::GetBinder();
}

// Checks one root member in four steps. It creates an empty document, appends the root, sets a
// schema location, then saves and reloads. The reloaded member must find an element with the
// expected local name and the prefix's URI, and saving it again must write the pair "URI
// Schema.xsd".
template <class Document, class T>
void CheckRoot(ZRXmlBinding::ElementMember<T> Document::*member, const char* prefix, const char* localName)
{
    // Each root is checked in the same helper, so the trace names the prefix and local name of the
    // one that failed.
    SCOPED_TRACE(std::string(prefix) + ":" + localName);
    Document doc = Document::CreateDocument();
    (doc.*member).append();
    doc.SetSchemaLocation(L"Schema.xsd");

    const Document loaded = Document::LoadFromBinary(Bytes(Save(doc)));
    // ASSERT returns from the helper here, because without the root first() would give a null
    // xmlNode and the next lines would dereference it.
    ASSERT_TRUE((loaded.*member).exists());
    const xmlNode* root = (loaded.*member).first().GetXmlNode();
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), localName);
    ASSERT_NE(root->ns, nullptr);
    // Uri throws std::invalid_argument when the prefix is not in that set's table.
    EXPECT_EQ(reinterpret_cast<const char*>(root->ns->href), Uri(BinderOf<Document>(), prefix));
    // The location must be paired with the root's namespace URI, separated by one space.
    EXPECT_NE(Save(loaded).find(Uri(BinderOf<Document>(), prefix) + " Schema.xsd"), std::string::npos);
}

}  // namespace

// Job and JobList share the jobs namespace, so only their local names tell them apart.
TEST(Roots, KovrSet)
{
    using D = ZRKovrXml::CZRKovrXml;
    CheckRoot(&D::InternalPrintCap, "ipcap", "InternalPrintCap");
    CheckRoot(&D::InternalPrintDyn, "ipdyn", "InternalPrintDyn");
    CheckRoot(&D::Job, "jobs", "Job");
    CheckRoot(&D::JobList, "jobs", "JobList");
    CheckRoot(&D::DiscoveryTree, "kovr", "DiscoveryTree");
    CheckRoot(&D::Manifest, "man", "Manifest");
    CheckRoot(&D::ProductConfigCap, "prdcfgcap2", "ProductConfigCap");
    CheckRoot(&D::ProductConfigDyn, "prdcfgdyn2", "ProductConfigDyn");
    CheckRoot(&D::ProductStatusDyn, "psdyn", "ProductStatusDyn");
}

TEST(Roots, ConfigurationSet)
{
    using D = ZRConfigXml::CZRConfigXml;
    CheckRoot(&D::CalibrationState, "cal", "CalibrationState");
    CheckRoot(&D::ManualSelectedPatterns, "cal", "ManualSelectedPatterns");
    CheckRoot(&D::ManualSupportedPatterns, "cal", "ManualSupportedPatterns");
    CheckRoot(&D::ConsumableConfigCap, "cccap", "ConsumableConfigCap");
    CheckRoot(&D::ConsumableConfigDyn, "ccdyn", "ConsumableConfigDyn");
    CheckRoot(&D::ConsumableSubscriptionConfig, "cs", "ConsumableSubscriptionConfig");
    CheckRoot(&D::ConsumableSubscriptionInfo, "cs", "ConsumableSubscriptionInfo");
    CheckRoot(&D::WebFirmwareUpdateState, "fwu", "WebFirmwareUpdateState");
    CheckRoot(&D::FirmwareUpdateConfig, "fwudyn", "FirmwareUpdateConfig");
    CheckRoot(&D::FirmwareUpdateState, "fwudyn", "FirmwareUpdateState");
    CheckRoot(&D::Adapter, "io", "Adapter");
    CheckRoot(&D::Adapters, "io", "Adapters");
    CheckRoot(&D::Profile, "io", "Profile");
    CheckRoot(&D::Profiles, "io", "Profiles");
    CheckRoot(&D::Protocols, "io", "Protocols");
    CheckRoot(&D::VsaCodes, "io", "VsaCodes");
    CheckRoot(&D::WifiNetworks, "io", "WifiNetworks");
    CheckRoot(&D::MediaHandlingCap, "mhcap", "MediaHandlingCap");
    // Same local name as the line above; only the namespace URI check in CheckRoot tells the two
    // roots apart.
    CheckRoot(&D::MediaHandlingCap2, "mhcap2", "MediaHandlingCap");
    CheckRoot(&D::MediaHandlingDyn, "mhdyn", "MediaHandlingDyn");
    CheckRoot(&D::NetAppsCap, "nacap", "NetAppsCap");
    CheckRoot(&D::NetAppsDyn, "nadyn", "NetAppsDyn");
    CheckRoot(&D::ProductUsageDyn, "pudyn", "ProductUsageDyn");
    CheckRoot(&D::UsageDataCollectionSetting, "qn", "UsageDataCollectionSetting");
    CheckRoot(&D::QuenpostConfigDyn, "qn", "QuenpostConfigDyn");
    CheckRoot(&D::QuenpostConfigCap, "qncap", "QuenpostConfigCap");
    CheckRoot(&D::DiskClaimState, "rdd", "DiskClaimState");
    CheckRoot(&D::DiskDriveCap, "rddcap", "DiskDriveCap");
    CheckRoot(&D::ShopForSuppliesRequest, "ss", "ShopForSuppliesRequest");
}

// Both sets must resolve dd to the same URI, and xs must be the XML Schema namespace.
TEST(Roots, NamespaceUrisUseTheSharedSchemaBase)
{
    // The maker's base address comes from the shared constants at build time.
    EXPECT_EQ(Uri(ZRKovrXml::GetBinder(), "dd"), "http://www.qm.example/schemas/imaging/con/dictionaries/1.0/");
    EXPECT_EQ(Uri(ZRConfigXml::GetBinder(), "dd"), Uri(ZRKovrXml::GetBinder(), "dd"));
    EXPECT_EQ(Uri(ZRConfigXml::GetBinder(), "xs"), "http://www.w3.org/2001/XMLSchema");
}
