// The device tree (device enumeration, properties, installation) facade, reached through ZRWinApi::g_pSetupApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CSetupApiWrapper.
#pragma once

#include "platform/WinTypes.h"

namespace ZRWinApi {

class ISetupApi {
public:
    virtual ~ISetupApi() = default;
};

extern ISetupApi* g_pSetupApi;

class CSetupApiWrapper : public ISetupApi {
public:
    explicit CSetupApiWrapper(ISetupApi* target = g_pSetupApi) : m_target(target) {}
    virtual ~CSetupApiWrapper() = default;

protected:
    ISetupApi* Target() const { return m_target; }

private:
    ISetupApi* m_target;
};

}  // namespace ZRWinApi
