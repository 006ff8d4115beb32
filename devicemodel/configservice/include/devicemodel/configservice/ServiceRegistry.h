// The process-wide map from service id to service factory. It is written by
// the static registrars before main and only read afterwards, so it has no
// lock.
#pragma once

#include <map>

#include "devicemodel/configservice/ServiceFactory.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CServiceRegistry {
public:
    // Built on first use; the registrars make that first use during static
    // initialisation, before any thread exists.
    static CServiceRegistry& Instance();

    // The factory under the id with one added reference: 0x83E8E8FD when the
    // id is unknown, E_POINTER when a null factory is stored.
    HRESULT GetServiceFactory(int serviceId, IServiceFactory** out);
    // Stores the factory (one reference) and releases one it replaces.
    HRESULT RegisterServiceFactory(int serviceId, IServiceFactory* factory);

    CServiceRegistry(const CServiceRegistry&) = delete;
    CServiceRegistry& operator=(const CServiceRegistry&) = delete;
    ~CServiceRegistry();

private:
    CServiceRegistry() = default;
    std::map<int, ZRUtils::CRef<IServiceFactory>> m_factories;
};

}  // namespace ZRDeviceModel
