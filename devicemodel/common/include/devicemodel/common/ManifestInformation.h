// What one interface manifest of a printer says: the schema namespaces of
// the interface and, per resource-type key, the resources its resource map
// describes (path, verbs, media types, root element).
#pragma once

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace ZRDeviceModel {

// HTTP verbs a resource accepts.
namespace ResourceVerbs {
constexpr LONG Get = 1, Post = 2, Put = 3, Delete = 4;
}

// One resource node of a resource map.
struct ResourceDescription {
    std::wstring Namespace;
    std::wstring ResourceURI;  // resolved against the parent links
    std::wstring ElementName;
    std::wstring ResourceTypeName;
    std::wstring ResourceTypeValue;
    std::set<LONG> Verbs;
    std::list<std::wstring> IanaTypes;
};

// Key (ResourceTypeName + "/" + ResourceTypeValue, or ElementName) to the
// descriptions found under it, in document order.
using ResourceMap = std::map<std::wstring, std::vector<ResourceDescription>>;

class CManifestInformation {
public:
    CManifestInformation();
    CManifestInformation(const CManifestInformation& other);
    CManifestInformation& operator=(const CManifestInformation& other);
    ~CManifestInformation();

    HRESULT AddSchemaNamespace(const std::wstring& schemaNamespace);
    // Copies the key's descriptions; E_FAIL for a key no node produced.
    HRESULT GetResourceDescription(const std::wstring& key, std::vector<ResourceDescription>& descriptions) const;

    ResourceMap& GetResourceMap() noexcept { return m_resourceMap; }
    const ResourceMap& GetResourceMap() const noexcept { return m_resourceMap; }
    const std::list<std::wstring>& GetSchemaNamespaces() const noexcept { return m_namespaces; }

private:
    std::list<std::wstring> m_namespaces;
    ResourceMap m_resourceMap;
};

}  // namespace ZRDeviceModel
