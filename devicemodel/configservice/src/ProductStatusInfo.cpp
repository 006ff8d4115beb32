/*
 * Implements the status-information object. Initialize only hands the HTTP client and data adaptor
 * to Keep, and the four reads are generated by ZR_CAPABILITY_FORWARD from their parameter and
 * argument lists. The two acknowledgements share the Acknowledge template: a lambda asks the data
 * adaptor for the acknowledgement document, and Acknowledge PUTs it with a CXmlDocumentSender over
 * the kept HTTP client. The target is the path that the adaptor's document cache registered for
 * the given resource type. Consumable acknowledgements go to the consumable-configuration document
 * and alert acknowledgements go to the product-status document.
 */
#include "ProductStatusInfo.h"

#include "ServiceModelLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocument.h"
#include "devicemodel/common/XmlDocumentSender.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

HRESULT CProductStatusInfo::Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* dataAdaptor)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::Initialize");
    return zrLog.SetResult(Keep(client, dataAdaptor));
}

ZR_CAPABILITY_FORWARD(CProductStatusInfo, GetStatusAndAlerts,
                      (std::vector<DeviceStatus> & statuses, AlertTable& alerts, ZRUtils::IProgress* progress),
                      (statuses, alerts, progress))
ZR_CAPABILITY_FORWARD(CProductStatusInfo, GetStatus,
                      (std::vector<DeviceStatus> & statuses, ZRUtils::IProgress* progress), (statuses, progress))
ZR_CAPABILITY_FORWARD(CProductStatusInfo, GetAlerts, (AlertTable & alerts, ZRUtils::IProgress* progress),
                      (alerts, progress))
ZR_CAPABILITY_FORWARD(CProductStatusInfo, GetPendingConsumableActions,
                      (std::vector<PendingConsumableAction> & actions, ZRUtils::IProgress* progress),
                      (actions, progress))

template <class Build>
HRESULT CProductStatusInfo::Acknowledge(const ResourceTypeDescriptor& type, ZRUtils::IProgress* progress, Build build)
{
    // This check comes before build runs because both builders dereference adaptor.
    if (!adaptor) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef payload;
    HRESULT hr = build(&payload);
    if (FAILED(hr)) return hr;
    // A builder that succeeds but leaves the reference empty would give the sender nothing to put,
    // so that case becomes E_POINTER.
    if (!payload) return E_POINTER;

    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    hr = sender.Initialize(httpClient.Get());
    if (FAILED(hr)) return hr;
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    // The path this printer announced for the document.
    const std::wstring uri = adaptor->GetDocumentCache()->ResourceUris().GetURI(type.Name());
    // The sender's HRESULT is returned as is, and the etag, location and header locals are not
    // read afterwards.
    return sender.PutDocument(payload.get(), uri, etag, location, headers, progress);
}

HRESULT CProductStatusInfo::AcknowledgeConsumableActions(const std::vector<ConsumableActionAcknowledgment>& actions,
                                                         ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::AcknowledgeConsumableActions");
    // The lambda captures actions and this by reference and runs only inside Acknowledge, after
    // the adaptor check.
    return zrLog.SetResult(Acknowledge(ResourceTypes::ConsumableConfigDyn, progress, [&](IXmlDocument** payload) {
        return adaptor->GetConsumableActionAcknowledgmentPayload(actions, payload);
    }));
}

HRESULT CProductStatusInfo::AcknowledgeAlertActions(const std::vector<DeviceAlertAction>& actions,
                                                    ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusInfo::AcknowledgeAlertActions");
    // Alert acknowledgements target the product-status document's registered path, not the
    // consumables one.
    return zrLog.SetResult(Acknowledge(ResourceTypes::ProductStatusDyn, progress, [&](IXmlDocument** payload) {
        return adaptor->GetAlertActionAcknowledgmentPayload(actions, payload);
    }));
}

}  // namespace ZRDeviceModel
