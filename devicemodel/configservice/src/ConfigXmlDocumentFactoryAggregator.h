// The configuration service's document factory: one schema-bound factory per
// resource type the service reads or writes.
#pragma once

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

class CConfigXmlDocumentFactoryAggregator : public CXmlDocumentFactoryAggregator {
public:
    CConfigXmlDocumentFactoryAggregator();
    ~CConfigXmlDocumentFactoryAggregator() override;

    // Gives the aggregator one factory per resource type, from a set the
    // first call makes for the whole process; a failed registration does
    // not stop the others (E_FAIL at the end), an allocation failure does
    // (E_OUTOFMEMORY, and the next call tries again).
    HRESULT Initialize() override;
};

}  // namespace ZRDeviceModel
