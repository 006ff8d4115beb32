// Manifests and resource maps read from a scripted printer.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/ManifestDataAdaptorHelper.h"
#include "devicemodel/common/XmlWildcardElements.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;

namespace {

// Resource type under which both the manifest factory and the cache entry are registered;
// ParseManifest looks it up by this exact key, and any other key gives DM_E_TYPE_NOT_REGISTERED.
const wchar_t* const kManifestType = L"kovr:qmKovrIoMgmt";

// The required Version and InterfaceNamespaces always come first, and afterNamespaces follows
// them. beforeVersion lands right after the root start tag, so a case can put a member ahead of
// the required ones. The io prefix is bound to the first interface namespace, which is why io:
// names later resolve to it.
std::string ManifestXml(const std::string& afterNamespaces, const std::string& beforeVersion = "")
{
    return Kovr(R"(<?xml version="1.0" encoding="UTF-8"?>
<man:Manifest xmlns:man="{man}" xmlns:map="{map}" xmlns:dd="{dd}" xmlns:io="http://www.qm.example/test/io">)" +
                beforeVersion + R"(
  <dd:Version><dd:Revision>1.0</dd:Revision><dd:Date>2011-03-01</dd:Date></dd:Version>
  <man:InterfaceNamespaces>
    <man:InterfaceNamespace>http://www.qm.example/test/io</man:InterfaceNamespace>
    <man:InterfaceNamespace>http://www.qm.example/test/wifi</man:InterfaceNamespace>
  </man:InterfaceNamespaces>)" +
                afterNamespaces + "</man:Manifest>");
}

// link goes verbatim inside ResourceLink, so callers supply the ResourceURI and any Base element
// themselves; rest follows the link inside the same node.
std::string Node(const std::string& link, const std::string& rest)
{
    return "<map:ResourceNode><map:ResourceLink>" + link + "</map:ResourceLink>" + rest + "</map:ResourceNode>";
}

// The qualified type name, a slash and the value form the lookup key, e.g. IoType("Adapters") is
// filed under L"io:IoMgmtResourceType/Adapters".
std::string IoType(const std::string& value)
{
    return "<map:ResourceType><io:IoMgmtResourceType>" + value + "</io:IoMgmtResourceType></map:ResourceType>";
}

// Registration in the constructor must come before Parse, since the helper reaches the manifest
// only through the cache entry made here.
struct ManifestRoad : CDocumentRoad {
    ManifestRoad()
    {
        factories->RegisterXsdFactory(NewKovrManifestFactory(kManifestType));
        cache->RegisterResource(kManifestType, L"/IoMgmt/Manifest.xml", Volatile_Session, L"1");
    }
    HRESULT Parse(const std::string& xml, CManifestInformation& info)
    {
        // Serves xml as one 200 response with no headers for the manifest path.
        client.Script(L"/IoMgmt/Manifest.xml", {{200, xml, {}}});
        CManifestDataAdaptorHelper helper(cache);
        // The helper fetches through the shared cache and fills info; the final argument is
        // nullptr in every call here.
        return helper.ParseManifest(kManifestType, &info, nullptr);
    }
};

}  // namespace

// One map covers joined paths, a Root base, a nested map, a node with an empty type, a raw element
// and a node with neither type nor element.
TEST(Manifest, ResolvesPathsAndFilesEveryNodeUnderItsKey)
{
    ManifestRoad road;
    CManifestInformation info;
    const std::string map =
        R"(<map:ResourceMap>
        <map:ResourceLink><dd:ResourceURI>/IoMgmt</dd:ResourceURI><map:Base>Root</map:Base></map:ResourceLink>)" +
        Node("<dd:ResourceURI>/Adapters</dd:ResourceURI>",
             IoType("Adapters") + R"(<map:Methods><map:Method><map:Verb>Get</map:Verb></map:Method>
                 <map:Method><map:Verb>Put</map:Verb></map:Method></map:Methods>
                 <map:IanaTypes><map:IanaType>text/xml</map:IanaType><map:IanaType>application/xml</map:IanaType></map:IanaTypes>
                 <map:XmlElement><map:ElementName>io:Adapters</map:ElementName></map:XmlElement>
                 <map:ResourceMap>)" +
                 Node("<dd:ResourceURI>/Wifi0</dd:ResourceURI>", IoType("WifiAdapter")) + R"(</map:ResourceMap>)") +
        Node("<dd:ResourceURI>/Session</dd:ResourceURI><map:Base>Root</map:Base>",
             IoType("Adapters") + "<map:Methods><map:Method><map:Verb>Post</map:Verb></map:Method></map:Methods>") +
        Node("<dd:ResourceURI>/Profiles</dd:ResourceURI>",
             "<map:ResourceType/><map:XmlElement><map:ElementName>Profiles</map:ElementName></map:XmlElement>") +
        Node("<dd:ResourceURI>/Raw</dd:ResourceURI>",
             "<map:XmlElement><io:RawThing>x</io:RawThing></map:XmlElement>") +
        Node("<dd:ResourceURI>/Nothing</dd:ResourceURI>", "") + "</map:ResourceMap>";
    ASSERT_EQ(S_OK, road.Parse(ManifestXml(map), info));

    // Namespaces come back in document order.
    EXPECT_EQ((std::list<std::wstring>{L"http://www.qm.example/test/io", L"http://www.qm.example/test/wifi"}),
              info.GetSchemaNamespaces());
    std::vector<ResourceDescription> adapters;
    // Two nodes share the Adapters type, so both are filed under one key in document order: the
    // nested one first, then /Session.
    ASSERT_EQ(S_OK, info.GetResourceDescription(L"io:IoMgmtResourceType/Adapters", adapters));
    ASSERT_EQ(2u, adapters.size());
    EXPECT_EQ(L"/IoMgmt/Adapters", adapters[0].ResourceURI);
    EXPECT_EQ(L"http://www.qm.example/test/io", adapters[0].Namespace);
    EXPECT_EQ(L"io:IoMgmtResourceType", adapters[0].ResourceTypeName);
    EXPECT_EQ(L"Adapters", adapters[0].ResourceTypeValue);
    EXPECT_EQ(L"io:Adapters", adapters[0].ElementName);
    EXPECT_EQ((std::set<LONG>{ResourceVerbs::Get, ResourceVerbs::Put}), adapters[0].Verbs);
    EXPECT_EQ((std::list<std::wstring>{L"text/xml", L"application/xml"}), adapters[0].IanaTypes);
    EXPECT_EQ(L"/Session", adapters[1].ResourceURI);  // a Root link ignores the parent path
    EXPECT_EQ((std::set<LONG>{ResourceVerbs::Post}), adapters[1].Verbs);

    std::vector<ResourceDescription> found;
    ASSERT_EQ(S_OK, info.GetResourceDescription(L"io:IoMgmtResourceType/WifiAdapter", found));
    EXPECT_EQ(L"/IoMgmt/Adapters/Wifi0", found.at(0).ResourceURI);  // nested under its node's path
    // A node whose ResourceType is empty is filed under its element name alone, and its type name
    // stays empty.
    ASSERT_EQ(S_OK, info.GetResourceDescription(L"Profiles", found));
    EXPECT_EQ(L"/IoMgmt/Profiles", found.at(0).ResourceURI);
    EXPECT_EQ(L"", found.at(0).ResourceTypeName);
    // A raw element is keyed by its qualified name, and its namespace comes from its io prefix.
    ASSERT_EQ(S_OK, info.GetResourceDescription(L"io:RawThing", found));
    EXPECT_EQ(L"http://www.qm.example/test/io", found.at(0).Namespace);
    EXPECT_EQ(4u, info.GetResourceMap().size());  // the node without type or element is not filed
    // An unfiled key gives E_FAIL rather than an empty result.
    EXPECT_EQ(E_FAIL, info.GetResourceDescription(L"io:IoMgmtResourceType/Nothing", found));
}

// Each case gets a fresh road. The expected code and the number of nodes filed are checked
// together, so a failure part-way shows which earlier nodes survive.
TEST(Manifest, BrokenMapsGiveTheirCodesAndKeepWhatCameBefore)
{
    // A valid node placed ahead of a broken one, so the filed count shows what was kept before the
    // error.
    const std::string good = Node("<dd:ResourceURI>/A</dd:ResourceURI>", IoType("Adapters"));
    struct Case {
        const char* name;
        std::string body;
        HRESULT expected;
        // Expected size of the resource map after Parse returns, counting nodes filed before the
        // failing one.
        std::size_t filed;
    } cases[] = {
        {"no resource map", "", DM_E_NO_RESOURCE_MAP, 0},
        {"map without nodes", "<map:ResourceMap/>", DM_E_NO_RESOURCE_NODE, 0},
        {"node without link",
         "<map:ResourceMap>" + good + "<map:ResourceNode>" + IoType("Profiles") + "</map:ResourceNode>" +
             "</map:ResourceMap>",
         DM_E_NO_RESOURCE_LINK, 1},
        {"link without path",
         "<map:ResourceMap>" + Node("<map:Base>Root</map:Base>", IoType("Profiles")) + "</map:ResourceMap>",
         DM_E_NO_LINK_URI, 0},
        {"unknown base",
         "<map:ResourceMap>" +
             Node("<dd:ResourceURI>/P</dd:ResourceURI><map:Base>Parent</map:Base>", IoType("Profiles")) +
             "</map:ResourceMap>",
         E_INVALIDARG, 0},
        {"unknown verb stops the map",
         "<map:ResourceMap>" + good +
             Node("<dd:ResourceURI>/P</dd:ResourceURI>",
                  IoType("Profiles") +
                      "<map:Methods><map:Method><map:Verb>Patch</map:Verb></map:Method></map:Methods>") +
             Node("<dd:ResourceURI>/W</dd:ResourceURI>", IoType("WifiNetworks")) + "</map:ResourceMap>",
         E_INVALIDARG, 1},
        // The wildcard search starts after the required Version and InterfaceNamespaces.
        {"resource map before the required members", "", DM_E_NO_RESOURCE_MAP, 0},
    };
    // In the unknown-verb case, /W follows the failing node and is never filed, so the count stays
    // at 1. In the unknown-base case, Parent is rejected with E_INVALIDARG.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManifestRoad road;
        CManifestInformation info;
        // Only the last case puts a complete map ahead of Version. Its body is empty, so nothing
        // follows the namespaces, and the early map is not found.
        const std::string before = std::string(c.name).starts_with("resource map before")
                                       ? "<map:ResourceMap>" + good + "</map:ResourceMap>"
                                       : "";
        EXPECT_EQ(c.expected, road.Parse(ManifestXml(c.body, before), info));
        EXPECT_EQ(c.filed, info.GetResourceMap().size());
    }
}

// Three failures that stop the parse before any map is walked: an unregistered type, a wrong root
// element and a missing cache.
TEST(Manifest, FetchFailuresAndOtherRootsAreReported)
{
    ManifestRoad road;
    CManifestInformation info;
    CManifestDataAdaptorHelper helper(road.cache);
    EXPECT_EQ(DM_E_TYPE_NOT_REGISTERED, helper.ParseManifest(L"kovr:qmKovrDiskDriveManifest", &info, nullptr));
    // A document whose root is a ResourceMap instead of a Manifest gives DM_E_WRONG_ROOT.
    EXPECT_EQ(DM_E_WRONG_ROOT, road.Parse(Kovr(R"(<map:ResourceMap xmlns:map="{map}"/>)"), info));
    CManifestDataAdaptorHelper noCache(nullptr);
    EXPECT_EQ(DM_E_NOT_INITIALIZED, noCache.ParseManifest(kManifestType, &info, nullptr));
}

TEST(Manifest, WildcardElementsAreFoundByLocalName)
{
    ManifestRoad road;
    // The map uses another prefix bound to another namespace and follows an unknown io:Extra, yet
    // it is still expected to be found.
    road.client.Script(
        L"/IoMgmt/Manifest.xml",
        {{200,
          ManifestXml(R"(<io:Extra/><other:ResourceMap xmlns:other="http://www.qm.example/test/o">)" +
                      Node("<dd:ResourceURI>/A</dd:ResourceURI>", IoType("Adapters")) + "</other:ResourceMap>"),
          {}}});
    CXmlDocumentRef document;
    ASSERT_EQ(S_OK, road.cache->GetDocument(kManifestType, &document, nullptr));
    const auto manifest = IXmlDocument::GetDocument<ZRKovrXml::CZRKovrXml>(document.get()).Manifest.first();
    CManifestWithResourceMapElement withMap(manifest);
    // 2 counts the two required children, Version and InterfaceNamespaces, that precede the
    // wildcard search.
    EXPECT_EQ(2, withMap.StartIndex());
    // The search skips io:Extra and matches other:ResourceMap by its local name.
    ASSERT_EQ(S_OK, withMap.HasWildcardElement());
    EXPECT_TRUE(withMap.GetWildcardElement().ResourceNode.exists());

    CElementWithXsAnyWildcard<ZRKovrXml::CManifestType, ZRKovrXml::map::CResourceMap> missing(manifest, L"x:Absent");
    EXPECT_EQ(E_FAIL, missing.HasWildcardElement());
    // When the element is absent, GetWildcardElement throws rather than returning an empty
    // element. The message names only the local part, Absent.
    try {
        missing.GetWildcardElement();
        ADD_FAILURE() << "no exception";
    } catch (const ZRXmlBinding::DataSourceUnavailableException& e) {
        EXPECT_EQ(L"Unable to access xs:any element named \"Absent\"", e.message());
    }

    // Every child of the manifest but the members of its type.
    CElementWithUnknownWildcard<ZRKovrXml::CManifestType> unknown(manifest);
    std::vector<CFoundElement> found;
    ASSERT_EQ(S_OK, unknown.FindUnknownElements(found));
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(L"io:Extra", found[0].QualifiedName);
    // Position is the zero-based child index: Version 0, InterfaceNamespaces 1, io:Extra 2.
    // other:ResourceMap is not reported, so it counts as the type's ResourceMap member.
    EXPECT_EQ(2, found[0].Position);
    // An empty element reports no children.
    EXPECT_EQ(0, found[0].ChildCount);
}
