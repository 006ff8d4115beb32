#include "ProductStatusInfo.h"

#include "ConfigServiceErrors.h"
#include "ServiceModelLog.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocument.h"
#include "devicemodel/common/XmlDocumentSender.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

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

HRESULT CProductStatusInfo::GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                                        ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::GetPendingConsumableActions");
    if (m_adaptor == nullptr) return zrLog.SetResult(ConfigError_NotInitialized);
    return zrLog.SetResult(m_adaptor->GetPendingConsumableActions(actions, progress));
}

template <class Build>
HRESULT CProductStatusInfo::Acknowledge(const ResourceTypeDescriptor& type, ZRUtils::IProgress* progress, Build build)
{
    if (m_adaptor == nullptr) return ConfigError_NotInitialized;
    CXmlDocumentRef payload;
    HRESULT hr = build(&payload);
    if (FAILED(hr)) return hr;
    if (!payload) return E_POINTER;

    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    hr = sender.Initialize(m_httpClient);
    if (FAILED(hr)) return hr;
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    // The path this printer announced for the document.
    const std::wstring uri = m_adaptor->GetDocumentCache()->ResourceUris().GetURI(type.Name());
    return sender.PutDocument(payload.get(), uri, etag, location, headers, progress);
}

HRESULT CProductStatusInfo::AcknowledgeConsumableActions(const std::vector<ConsumableActionAcknowledgment>& actions,
                                                         ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::AcknowledgeConsumableActions");
    return zrLog.SetResult(Acknowledge(ResourceTypes::ConsumableConfigDyn, progress, [&](IXmlDocument** payload) {
        return m_adaptor->GetConsumableActionAcknowledgmentPayload(actions, payload);
    }));
}

HRESULT CProductStatusInfo::AcknowledgeAlertActions(const std::vector<DeviceAlertAction>& actions,
                                                    ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::AcknowledgeAlertActions");
    return zrLog.SetResult(Acknowledge(ResourceTypes::ProductStatusDyn, progress, [&](IXmlDocument** payload) {
        return m_adaptor->GetAlertActionAcknowledgmentPayload(actions, payload);
    }));
}

}  // namespace ZRDeviceModel
