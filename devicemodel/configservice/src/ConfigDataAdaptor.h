// The configuration service's data adaptor: the session, the discovery tree
// and the operations the capability objects run through.
#pragma once

#include "devicemodel/common/DataAdaptor.h"

namespace ZRDeviceModel {

// So far the base's session and discovery-tree reading only.
class CConfigDataAdaptor : public CDataAdaptorImpl {
public:
    CConfigDataAdaptor(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client) : CDataAdaptorImpl(cache, client) {}
};

}  // namespace ZRDeviceModel
