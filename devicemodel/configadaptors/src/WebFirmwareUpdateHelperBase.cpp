/*
 * Holds the cache and client shared by the web firmware update helpers, and sends a built payload
 * to the URI the cache registers for a resource type.
 */
#include "devicemodel/configadaptors/WebFirmwareUpdateHelperBase.h"

#include "FirmwareUpdateSteps.h"

namespace ZRDeviceModel {

HRESULT CWebFirmwareUpdateHelperBase::PutPayload(const wchar_t* type,
                                                 const std::function<HRESULT(IXmlDocument**)>& construct,
                                                 ZRUtils::IProgress* progress)
{
    CXmlDocumentRef payload;
    const HRESULT hr = construct(&payload);
    // A null payload returns the constructor's result, even a success, and nothing is sent.
    if (!payload) return hr;
    return PutXmlDocument(m_cache->ResourceUris().GetURI(type), payload.get(), 0, 0, progress);
}

CWebFirmwareUpdateHelperBase::CWebFirmwareUpdateHelperBase(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    m_cache.Assign(cache);
    m_client.Assign(client);
}

}  // namespace ZRDeviceModel
