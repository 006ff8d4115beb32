// Reads a printer's interface manifest into a CManifestInformation, and
// resource maps (also those embedded in other documents) into descriptions
// filed by resource-type key. Built on the caller's stack for one parse.
#pragma once

#include <string>

#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/ManifestInformation.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Bases of a resource link: Root replaces the parent path, Child appends to it.
namespace ResourceLinkBase {
constexpr LONG Root = 1, Child = 2;
}

class CResourceMapDataAdaptorHelper {
public:
    CResourceMapDataAdaptorHelper();
    virtual ~CResourceMapDataAdaptorHelper();
    CResourceMapDataAdaptorHelper(const CResourceMapDataAdaptorHelper&) = delete;
    CResourceMapDataAdaptorHelper& operator=(const CResourceMapDataAdaptorHelper&) = delete;

    // Files every node of the map (nested maps included) under its key. A
    // failing node stops the walk of its map; what was filed before stays.
    HRESULT ParseResourceMap(const ZRKovrXml::map::CResourceMap& map, std::wstring parentPath, ResourceMap& infoMap);
    HRESULT ParseResourceLink(const ZRKovrXml::map::CResourceLink& link, std::wstring& path, LONG& base);
    HRESULT ParseResourceNode(const ZRKovrXml::map::CResourceNode& node, const std::wstring& parentPath,
                              ResourceMap& infoMap);

private:
    CEnumerationMapper m_base;
    CEnumerationMapper m_verb;
};

class CManifestDataAdaptorHelper {
public:
    // Takes a reference on the cache (may be null).
    explicit CManifestDataAdaptorHelper(IXmlDocumentCache* cache);
    ~CManifestDataAdaptorHelper();
    CManifestDataAdaptorHelper(const CManifestDataAdaptorHelper&) = delete;
    CManifestDataAdaptorHelper& operator=(const CManifestDataAdaptorHelper&) = delete;

    // Fetches the manifest of `manifestType` and adds its namespaces and
    // resources to `info`. Never throws.
    HRESULT ParseManifest(const std::wstring& manifestType, CManifestInformation* info, ZRUtils::IProgress* progress);

private:
    HRESULT ParseInterfaceNamespaces(const ZRKovrXml::CManifestType& manifest, CManifestInformation* info);

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

}  // namespace ZRDeviceModel
