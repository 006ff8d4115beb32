// The vendor USB pipes facade, reached through ZRWinApi::g_pWinUsbApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CWinUsbApiWrapper.
#pragma once

#include "platform/WinTypes.h"

namespace ZRWinApi {

class IWinUsbApi {
protected:
    ~IWinUsbApi() = default;  // the facade has no destructor slot
};

extern IWinUsbApi* g_pWinUsbApi;

class CWinUsbApiWrapper : public IWinUsbApi {
public:
    explicit CWinUsbApiWrapper(IWinUsbApi* target = g_pWinUsbApi) : m_target(target) {}
    virtual ~CWinUsbApiWrapper() = default;

protected:
    IWinUsbApi* Target() const { return m_target; }

private:
    IWinUsbApi* m_target;
};

}  // namespace ZRWinApi
