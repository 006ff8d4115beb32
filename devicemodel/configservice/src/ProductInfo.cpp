/*
 * Implements the product-information and product-settings objects, which share one base for setup.
 * Initialize on either class goes through CProductObjectBase::Initialize. That call rejects a null
 * cache, lets Keep hold the HTTP client and data adaptor, and remembers the document cache only
 * when Keep succeeds. Each read then builds a fresh CProductConfigDynDataAdaptorHelper over that
 * cache for the one call and returns the helper's result through the trace log. SetTimeStamp is
 * the one write: it needs the client and adaptor from Initialize, has the helper build a command
 * document and sends that over the client.
 */
#include "ProductInfo.h"

#include "ServiceModelLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"
#include "devicemodel/common/XmlDocument.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

HRESULT CProductObjectBase::Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* dataAdaptor,
                                       IXmlDocumentCache* cache)
{
    // The cache is checked before Keep runs, so a null cache fails with nothing kept at all.
    if (cache == nullptr) return E_INVALIDARG;
    const HRESULT hr = Keep(client, dataAdaptor);
    // The cache is stored only on success, so a failed Keep leaves the earlier cache pointer in
    // place.
    if (SUCCEEDED(hr)) m_documentCache = cache;
    return hr;
}

HRESULT CProductInfo::Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor,
                                 IXmlDocumentCache* cache)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductInfo::Initialize");
    return zrLog.SetResult(CProductObjectBase::Initialize(client, adaptor, cache));
}

HRESULT CProductInfo::GetProductInfo(ProductInformation& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductInfo::GetProductInfo");
    CProductConfigDynDataAdaptorHelper helper(m_documentCache);
    return zrLog.SetResult(helper.GetProductInfo(info, progress));
}

HRESULT CProductInfo::SetTimeStamp(const SYSTEMTIME& time, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductInfo::SetTimeStamp");
    // Both references come from Keep, so without a successful Initialize the write stops here,
    // before any document is built.
    if (!httpClient || !adaptor) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CProductConfigDynDataAdaptorHelper helper(m_documentCache);
    CXmlDocumentRef payload;
    HRESULT hr = helper.GetTimeStampCmd(time, &payload);
    // A command that cannot be built returns its error without sending anything to the printer.
    if (FAILED(hr)) return zrLog.SetResult(hr);
    return zrLog.SetResult(helper.SendPayload(httpClient.Get(), payload.get(), progress));
}

HRESULT CProductInfo::GetFirmwareDownloadId(std::vector<std::uint8_t>& id, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductInfo::GetFirmwareDownloadId");
    CProductConfigDynDataAdaptorHelper helper(m_documentCache);
    return zrLog.SetResult(helper.GetFirmwareDownloadId(id, progress));
}

HRESULT CProductSettings::Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor,
                                     IXmlDocumentCache* cache)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductSettings::Initialize");
    return zrLog.SetResult(CProductObjectBase::Initialize(client, adaptor, cache));
}

HRESULT CProductSettings::GetProductSettings(ProductSettingsInfo& settings, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductSettings::GetProductSettings");
    CProductConfigDynDataAdaptorHelper helper(m_documentCache);
    return zrLog.SetResult(helper.GetProductSettings(settings, progress));
}

}  // namespace ZRDeviceModel
