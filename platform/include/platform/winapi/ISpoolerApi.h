// The print spooler facade, reached through ZRWinApi::g_pSpoolerApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CSpoolerApiWrapper.
#pragma once

#include "platform/WinTypes.h"

namespace ZRWinApi {

class ISpoolerApi {
public:
    virtual ~ISpoolerApi() = default;
};

extern ISpoolerApi* g_pSpoolerApi;

class CSpoolerApiWrapper : public ISpoolerApi {
public:
    explicit CSpoolerApiWrapper(ISpoolerApi* target = g_pSpoolerApi) : m_target(target) {}
    virtual ~CSpoolerApiWrapper() = default;

protected:
    ISpoolerApi* Target() const { return m_target; }

private:
    ISpoolerApi* m_target;
};

}  // namespace ZRWinApi
