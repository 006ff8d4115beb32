// The network adapters and ICMP facade, reached through ZRWinApi::g_pIPHelperApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CIPHelperApiWrapper.
#pragma once

#include "platform/WinTypes.h"

namespace ZRWinApi {

class IIPHelperApi {
public:
    virtual ~IIPHelperApi() = default;
};

extern IIPHelperApi* g_pIPHelperApi;

class CIPHelperApiWrapper : public IIPHelperApi {
public:
    explicit CIPHelperApiWrapper(IIPHelperApi* target = g_pIPHelperApi) : m_target(target) {}
    virtual ~CIPHelperApiWrapper() = default;

protected:
    IIPHelperApi* Target() const { return m_target; }

private:
    IIPHelperApi* m_target;
};

}  // namespace ZRWinApi
