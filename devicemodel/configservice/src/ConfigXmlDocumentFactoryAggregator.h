// The configuration service's document factory: one schema-bound factory per
// resource type the service reads or writes.
#pragma once

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

class CConfigXmlDocumentFactoryAggregator : public CXmlDocumentFactoryAggregator {
public:
    CConfigXmlDocumentFactoryAggregator();
    ~CConfigXmlDocumentFactoryAggregator() override;

    // Registers the factories. Not built yet: answers E_NOTIMPL.
    HRESULT Initialize() override;
};

}  // namespace ZRDeviceModel
