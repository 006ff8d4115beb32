#include "ProductStatusInfo.h"

#include "ConfigServiceErrors.h"
#include "ServiceModelLog.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocument.h"
#include "devicemodel/common/XmlDocumentSender.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

// The adaptor's document cache, which holds the paths this printer announced.
struct CDocumentCacheAccess : CDataAdaptorImpl {
    static IXmlDocumentCache* Of(CDataAdaptorImpl& adaptor) { return adaptor.*(&CDocumentCacheAccess::m_cache); }
};
IXmlDocumentCache* DocumentCacheOf(CDataAdaptorImpl& adaptor)
{
    return CDocumentCacheAccess::Of(adaptor);
}

}  // namespace

CProductStatusInfo::~CProductStatusInfo()
{
    if (m_adaptor != nullptr) m_adaptor->Release();
    if (m_httpClient != nullptr) m_httpClient->Release();
}

HRESULT CProductStatusInfo::Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::Initialize");
    if (client == nullptr || adaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    client->AddRef();
    adaptor->AddRef();
    if (m_httpClient != nullptr) m_httpClient->Release();
    if (m_adaptor != nullptr) m_adaptor->Release();
    m_httpClient = client;
    m_adaptor = adaptor;
    return zrLog.SetResult(S_OK);
}

HRESULT CProductStatusInfo::GetStatusAndAlerts(std::vector<DeviceStatus>& statuses, AlertTable& alerts,
                                               ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::GetStatusAndAlerts");
    if (m_adaptor == nullptr) return zrLog.SetResult(ConfigError_NotInitialized);
    return zrLog.SetResult(m_adaptor->GetStatusAndAlerts(statuses, alerts, progress));
}

HRESULT CProductStatusInfo::GetStatus(std::vector<DeviceStatus>& statuses, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::GetStatus");
    if (m_adaptor == nullptr) return zrLog.SetResult(ConfigError_NotInitialized);
    return zrLog.SetResult(m_adaptor->GetStatus(statuses, progress));
}

HRESULT CProductStatusInfo::GetAlerts(AlertTable& alerts, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::GetAlerts");
    if (m_adaptor == nullptr) return zrLog.SetResult(ConfigError_NotInitialized);
    return zrLog.SetResult(m_adaptor->GetAlerts(alerts, progress));
}

// The consumable actions rest on the consumables adaptor, not built yet.
HRESULT CProductStatusInfo::GetPendingConsumableActions(std::vector<PendingConsumableAction>&, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::GetPendingConsumableActions");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CProductStatusInfo::AcknowledgeConsumableActions(const std::vector<ConsumableActionAcknowledgment>&,
                                                         ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::AcknowledgeConsumableActions");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CProductStatusInfo::AcknowledgeAlertActions(const std::vector<DeviceAlertAction>& actions,
                                                    ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::AcknowledgeAlertActions");
    if (m_adaptor == nullptr) return zrLog.SetResult(ConfigError_NotInitialized);
    CXmlDocumentRef payload;
    HRESULT hr = m_adaptor->GetAlertActionAcknowledgmentPayload(actions, &payload);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!payload) return zrLog.SetResult(E_POINTER);

    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    hr = sender.Initialize(m_httpClient);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    const std::wstring uri = DocumentCacheOf(*m_adaptor)->ResourceUris().GetURI(ResourceTypes::ProductStatusDyn.Name());
    return zrLog.SetResult(sender.PutDocument(payload.get(), uri, etag, location, headers, progress));
}

}  // namespace ZRDeviceModel
