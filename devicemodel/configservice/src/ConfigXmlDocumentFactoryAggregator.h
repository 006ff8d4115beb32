// The configuration service's document factory: one schema-bound factory per
// resource type the service reads or writes.
#pragma once

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

class CConfigXmlDocumentFactoryAggregator : public CXmlDocumentFactoryAggregator {
public:
    CConfigXmlDocumentFactoryAggregator();
    ~CConfigXmlDocumentFactoryAggregator() override;

    // Registers one factory per resource type; a failed registration does
    // not stop the others (E_FAIL at the end), an allocation failure does
    // (E_OUTOFMEMORY).
    HRESULT Initialize() override;
};

}  // namespace ZRDeviceModel
