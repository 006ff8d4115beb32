#include "devicemodel/configadaptors/WebFirmwareUpdateHelperBase.h"

#include "FirmwareUpdateSteps.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

HRESULT CWebFirmwareUpdateHelperBase::PutXmlDocument(const std::wstring& uri, IXmlDocument* document,
                                                     DWORD readTimeoutMs, DWORD writeTimeoutMs,
                                                     ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateHelperBase::PutXmlDocument");
    return zrLog.SetResult(
        FirmwareUpdate::PutDocument(m_client.Get(), uri, document, readTimeoutMs, writeTimeoutMs, progress));
}

HRESULT CWebFirmwareUpdateHelperBase::PutPayload(const wchar_t* type,
                                                 const std::function<HRESULT(IXmlDocument**)>& construct,
                                                 ZRUtils::IProgress* progress)
{
    CXmlDocumentRef payload;
    const HRESULT hr = construct(&payload);
    if (!payload) return hr;
    return PutXmlDocument(m_cache->ResourceUris().GetURI(type), payload.get(), 0, 0, progress);
}

CWebFirmwareUpdateHelperBase::CWebFirmwareUpdateHelperBase(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    m_cache.Assign(cache);
    m_client.Assign(client);
}

}  // namespace ZRDeviceModel
