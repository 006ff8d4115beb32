/*
 * Keeps one process-wide table from service id to service factory. Registering an id again
 * replaces its factory. GetServiceFactory hands out the stored factory with an added reference for
 * the caller.
 */
#include "devicemodel/configservice/ServiceRegistry.h"

#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ServiceModelLogModule)

namespace ZRDeviceModel {

CServiceRegistry& CServiceRegistry::Instance()
{
    // The registry is created on first use and destroyed at program exit.
    static CServiceRegistry s_registry;
    return s_registry;
}

CServiceRegistry::~CServiceRegistry() = default;

HRESULT CServiceRegistry::GetServiceFactory(int serviceId, IServiceFactory** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CServiceRegistry::GetServiceFactory");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    const auto it = m_factories.find(serviceId);
    if (it == m_factories.end()) return zrLog.SetResult(ServiceError_NotRegistered);
    if (!it->second) return zrLog.SetResult(E_POINTER);
    // The caller owns this reference and must release it.
    it->second->AddRef();
    *out = it->second.Get();
    return zrLog.SetResult(S_OK);
}

HRESULT CServiceRegistry::RegisterServiceFactory(int serviceId, IServiceFactory* factory)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CServiceRegistry::RegisterServiceFactory");
    if (factory == nullptr) return zrLog.SetResult(E_INVALIDARG);
    // Assign replaces any factory already stored under this id.
    m_factories[serviceId].Assign(factory);
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceModel
