// The sockets facade, reached through ZRWinApi::g_pWinSockApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CWinSockApiWrapper.
#pragma once

#include "platform/WinTypes.h"

namespace ZRWinApi {

class IWinSockApi {
public:
    virtual ~IWinSockApi() = default;
};

extern IWinSockApi* g_pWinSockApi;

class CWinSockApiWrapper : public IWinSockApi {
public:
    explicit CWinSockApiWrapper(IWinSockApi* target = g_pWinSockApi) : m_target(target) {}
    virtual ~CWinSockApiWrapper() = default;

protected:
    IWinSockApi* Target() const { return m_target; }

private:
    IWinSockApi* m_target;
};

}  // namespace ZRWinApi
