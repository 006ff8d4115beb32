/*
 * Parses a device manifest into a CManifestInformation: the interface namespaces it declares, and
 * a map from resource keys to resource descriptions. CManifestDataAdaptorHelper fetches the
 * manifest from the document cache and records the namespaces. It then hands the wildcard resource
 * map element to CResourceMapDataAdaptorHelper. That helper walks maps and nodes recursively,
 * building each node's URI by joining resource links onto the parent path. It files each
 * description under a key made from the node's resource type or element name. A failing link, node
 * or verb stops the walk of its siblings, and that result is returned.
 */
#include "devicemodel/common/ManifestDataAdaptorHelper.h"

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/XmlWildcardElements.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

// A Root link replaces the path and any other base appends to it. With parent "/a" and link "/b",
// Root gives "/b" and Child gives "/a/b".
void ApplyLink(std::wstring& parentPath, const std::wstring& linkPath, LONG base)
{
    if (base == ResourceLinkBase::Root)
        parentPath = linkPath;
    else
        parentPath += linkPath;
}

}  // namespace

// Resource maps -------------------------------------------------------------

CResourceMapDataAdaptorHelper::CResourceMapDataAdaptorHelper()
    : m_base(ZRKovrXml::map::CBaseType::GetEnumerationValues(), 2),
      m_verb(ZRKovrXml::map::CVerbType::GetEnumerationValues(), 4)
{
}

CResourceMapDataAdaptorHelper::~CResourceMapDataAdaptorHelper() = default;

// parentPath is taken by value, so a map's own link changes only the path its nodes see, not the
// caller's. A link that fails to parse leaves the path unchanged and its error becomes the result,
// so no node is parsed. A map without nodes returns DM_E_NO_RESOURCE_NODE even then.
HRESULT CResourceMapDataAdaptorHelper::ParseResourceMap(const ZRKovrXml::map::CResourceMap& map,
                                                        std::wstring parentPath, ResourceMap& infoMap)
{
    HRESULT hr = S_OK;
    if (map.ResourceLink.exists()) {
        std::wstring linkPath;
        LONG base = 0;
        hr = ParseResourceLink(map.ResourceLink.first(), linkPath, base);
        if (SUCCEEDED(hr)) ApplyLink(parentPath, linkPath, base);
    }
    if (!map.ResourceNode.exists()) return DM_E_NO_RESOURCE_NODE;
    // Stops at the first node that fails; later siblings are not read.
    for (auto it = map.ResourceNode.all(); !it.atEnd() && SUCCEEDED(hr); it.next())
        hr = ParseResourceNode(it.current(), parentPath, infoMap);
    return hr;
}

HRESULT CResourceMapDataAdaptorHelper::ParseResourceLink(const ZRKovrXml::map::CResourceLink& link,
                                                         std::wstring& path, LONG& base)
{
    // A link must name a URI, but its base is optional and defaults to Child, so links nest under
    // their parent unless they say otherwise.
    if (!link.ResourceURI.exists()) return DM_E_NO_LINK_URI;
    path = link.ResourceURI.first().GetValue();
    if (!link.Base.exists()) {
        base = ResourceLinkBase::Child;
        return S_OK;
    }
    // The result is StringToEnum's, so the link's success depends on the base literal being in the
    // two-value mapper.
    return StringToEnum(m_base, link.Base.first().GetValue(), base);
}

HRESULT CResourceMapDataAdaptorHelper::ParseResourceNode(const ZRKovrXml::map::CResourceNode& node,
                                                         const std::wstring& parentPath, ResourceMap& infoMap)
{
    // Every node needs its own link. Its URI is built on a copy of the parent path, so siblings
    // don't see each other's links.
    if (!node.ResourceLink.exists()) return DM_E_NO_RESOURCE_LINK;
    std::wstring linkPath;
    LONG base = 0;
    HRESULT hr = ParseResourceLink(node.ResourceLink.first(), linkPath, base);
    if (FAILED(hr)) return hr;
    std::wstring nodePath = parentPath;
    ApplyLink(nodePath, linkPath, base);

    ResourceDescription description;
    description.ResourceURI = nodePath;
    std::wstring key;
    std::vector<CFoundElement> found;
    if (node.ResourceType.exists()) {
        const CElementWithUnknownWildcard<ZRKovrXml::CResourceTypeType> type(node.ResourceType.first());
        // Only the first unknown child of the resource type counts, and only when its ChildCount
        // is above zero. The key then joins name and text, so a type element named x:Printer with
        // text Status gives "x:Printer/Status".
        if (SUCCEEDED(type.FindUnknownElements(found)) && !found.empty() && found.front().ChildCount > 0) {
            description.Namespace = found.front().NamespaceURI;
            description.ResourceTypeName = found.front().QualifiedName;
            description.ResourceTypeValue = found.front().Text;
            key = description.ResourceTypeName + L"/" + description.ResourceTypeValue;
        }
    }
    if (node.XmlElement.exists()) {
        const auto xmlElement = node.XmlElement.first();
        // An explicit ElementName wins. Otherwise a wildcard element is used only when exactly one
        // is found, and its namespace fills in only when the resource type gave none.
        if (xmlElement.ElementName.exists()) {
            description.ElementName = xmlElement.ElementName.first().GetValue();
        } else {
            const CElementWithUnknownWildcard<ZRKovrXml::map::CXmlElement> element(xmlElement);
            if (SUCCEEDED(element.FindUnknownElements(found)) && found.size() == 1) {
                description.ElementName = found.front().QualifiedName;
                if (description.Namespace.empty()) description.Namespace = found.front().NamespaceURI;
            }
        }
        // The element name becomes the key only for nodes whose resource type gave no key.
        if (key.empty()) key = description.ElementName;
    }
    // A node with no key is not recorded, though its child map below is still parsed under its
    // path.
    if (!key.empty()) {
        if (node.Methods.exists()) {
            for (auto it = node.Methods.first().Method.all(); !it.atEnd(); it.next()) {
                const auto method = it.current();
                // Methods without a Verb are skipped. A verb literal that does not map ends the
                // loop with that error, and the description is then not stored.
                if (!method.Verb.exists()) continue;
                LONG verb = 0;
                hr = StringToEnum(m_verb, method.Verb.first().GetValue(), verb);
                if (FAILED(hr)) break;
                description.Verbs.insert(verb);
            }
        }
        if (SUCCEEDED(hr) && node.IanaTypes.exists())
            for (auto it = node.IanaTypes.first().IanaType.all(); !it.atEnd(); it.next())
                description.IanaTypes.push_back(it.current().GetValue());
        // Descriptions are appended, so several nodes with the same key all stay listed under it.
        if (SUCCEEDED(hr)) infoMap[key].push_back(std::move(description));
    }
    // The child map's result replaces hr, so it is what the node returns whenever a child map
    // exists.
    if (node.ResourceMap.exists()) hr = ParseResourceMap(node.ResourceMap.first(), nodePath, infoMap);
    return hr;
}

// Manifests ---------------------------------------------------------------

CManifestDataAdaptorHelper::CManifestDataAdaptorHelper(IXmlDocumentCache* cache)
{
    m_cache.Assign(cache);
}

CManifestDataAdaptorHelper::~CManifestDataAdaptorHelper() = default;

HRESULT CManifestDataAdaptorHelper::ParseManifest(const std::wstring& manifestType, CManifestInformation* info,
                                                  ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CManifestDataAdaptorHelper::ParseManifest");
    // The cache is checked before info, so an uninitialised helper reports DM_E_NOT_INITIALIZED
    // even when info is null.
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    if (info == nullptr) return zrLog.SetResult(E_POINTER);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->GetDocument(manifestType, &document, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_POINTER);
    try {
        const auto kovr = IXmlDocument::GetDocument<ZRKovrXml::CZRKovrXml>(document.get());
        if (!kovr.Manifest.exists()) return zrLog.SetResult(DM_E_NO_MANIFEST_ROOT);
        const auto manifest = kovr.Manifest.first();
        // Namespaces go into info before the resource map is read, so they stay recorded even if
        // the map fails.
        hr = ParseInterfaceNamespaces(manifest, info);
        if (FAILED(hr)) return zrLog.SetResult(hr);
        CManifestWithResourceMapElement withMap(manifest);
        if (FAILED(withMap.HasWildcardElement())) return zrLog.SetResult(DM_E_NO_RESOURCE_MAP);
        CResourceMapDataAdaptorHelper maps;
        // The top-level map starts from an empty path, so node URIs are built only from the links
        // in the manifest.
        hr = maps.ParseResourceMap(withMap.GetWildcardElement(), std::wstring(), info->GetResourceMap());
    } catch (const CXmlNotAccessibleException& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught CXmlNotAccessibleException (%S) while parsing %s", e.what(),
               manifestType.c_str());
        hr = DM_E_NO_MANIFEST_ROOT;
    } catch (const ZRXmlBinding::Exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught altova::Exception %s (%S) while parsing %s", e.message().c_str(),
               e.what(), manifestType.c_str());
        hr = DM_E_NO_MANIFEST_ROOT;
    } catch (const std::exception& e) {
        // A DOM failure must not leave the parse either.
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception (%S) while parsing %s", e.what(), manifestType.c_str());
        hr = DM_E_NO_MANIFEST_ROOT;
    }
    return zrLog.SetResult(hr);
}

HRESULT CManifestDataAdaptorHelper::ParseInterfaceNamespaces(const ZRKovrXml::CManifestType& manifest,
                                                             CManifestInformation* info)
{
    // A manifest without InterfaceNamespaces adds nothing and succeeds.
    if (!manifest.InterfaceNamespaces.exists()) return S_OK;
    HRESULT hr = S_OK;
    // Stops at the first namespace that info refuses.
    for (auto it = manifest.InterfaceNamespaces.first().InterfaceNamespace.all(); !it.atEnd() && SUCCEEDED(hr);
         it.next())
        hr = info->AddSchemaNamespace(it.current().GetValue());
    return hr;
}

}  // namespace ZRDeviceModel
