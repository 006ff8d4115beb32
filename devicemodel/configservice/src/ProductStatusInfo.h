// The printer's statuses and alerts, and the acknowledgement of alerts the
// user acted on.
#pragma once

#include "CapabilityObjects.h"
#include "ConfigDataAdaptor.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "io/IHTTPClient.h"

namespace ZRDeviceModel {

class CProductStatusInfo : public IProductStatusInfo, public IDisposableImpl, public CHttpAdaptorHolder {
public:
    // E_INVALIDARG when either is null; keeps one reference on each.
    virtual HRESULT Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor);

    HRESULT GetStatusAndAlerts(std::vector<DeviceStatus>& statuses, AlertTable& alerts,
                               ZRUtils::IProgress* progress) override;
    HRESULT GetStatus(std::vector<DeviceStatus>& statuses, ZRUtils::IProgress* progress) override;
    HRESULT GetAlerts(AlertTable& alerts, ZRUtils::IProgress* progress) override;
    HRESULT GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                        ZRUtils::IProgress* progress) override;
    HRESULT AcknowledgeConsumableActions(const std::vector<ConsumableActionAcknowledgment>& actions,
                                         ZRUtils::IProgress* progress) override;
    // One PUT of the acknowledgement document to the consumables or status
    // document's path.
    HRESULT AcknowledgeAlertActions(const std::vector<DeviceAlertAction>& actions,
                                    ZRUtils::IProgress* progress) override;

private:
    // Builds the acknowledgement with `build` and PUTs it to the printer's
    // path for the type; E_POINTER when nothing was built.
    template <class Build>
    HRESULT Acknowledge(const ResourceTypeDescriptor& type, ZRUtils::IProgress* progress, Build build);
};

}  // namespace ZRDeviceModel
