// The configuration service (service id 2): the service base for one
// printer plus the capability objects it hands out.
#pragma once

#include "ConfigDataAdaptor.h"
#include "ConfigXmlDocumentFactoryAggregator.h"
#include "ServiceModelBase.h"

namespace ZRDeviceModel {

// Function types 1, 8, 3, 4 (0x43821, nibbles lowest first), friendly name of 5.
using TConfigServiceBase =
    TServiceModelBase<IConfigService, CConfigXmlDocumentFactoryAggregator, CConfigDataAdaptor, 276513>;

class CConfigService : public TConfigServiceBase, public IDisposableImpl {
public:
    CConfigService() = default;
    ~CConfigService() override = default;

    // Not built yet: both answer E_NOTIMPL and hand out nothing.
    HRESULT GetInterface(IProductInfo** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IProductStatusInfo** out, ZRUtils::IProgress* progress) override;
};

}  // namespace ZRDeviceModel
