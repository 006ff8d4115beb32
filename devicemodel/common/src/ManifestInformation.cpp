/*
 * Holds what a parsed manifest yields: the list of schema namespaces and the resource map keyed by
 * resource type or element name. Copy and assignment are member-wise.
 */
#include "devicemodel/common/ManifestInformation.h"

#include "KovrCommonLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

CManifestInformation::CManifestInformation()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CManifestInformation::CManifestInformation");
}

CManifestInformation::CManifestInformation(const CManifestInformation& other) = default;
CManifestInformation& CManifestInformation::operator=(const CManifestInformation& other) = default;

CManifestInformation::~CManifestInformation()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CManifestInformation::~CManifestInformation");
}

HRESULT CManifestInformation::AddSchemaNamespace(const std::wstring& schemaNamespace)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CManifestInformation::AddSchemaNamespace");
    // Namespaces are appended in order; duplicates are kept, and the call always returns S_OK.
    m_namespaces.push_back(schemaNamespace);
    return zrLog.SetResult(S_OK);
}

HRESULT CManifestInformation::GetResourceDescription(const std::wstring& key,
                                                     std::vector<ResourceDescription>& descriptions) const
{
    const auto it = m_resourceMap.find(key);
    // An unknown key returns E_FAIL and leaves descriptions untouched. A known key replaces
    // descriptions with a copy of every entry filed under it.
    if (it == m_resourceMap.end()) return E_FAIL;
    descriptions = it->second;
    return S_OK;
}

}  // namespace ZRDeviceModel
