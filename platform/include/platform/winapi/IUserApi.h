// The user-interface services (window stations, messages, icons) facade, reached through ZRWinApi::g_pUserApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CUserApiWrapper.
#pragma once

#include "platform/WinTypes.h"

namespace ZRWinApi {

class IUserApi {
public:
    virtual ~IUserApi() = default;
};

extern IUserApi* g_pUserApi;

class CUserApiWrapper : public IUserApi {
public:
    explicit CUserApiWrapper(IUserApi* target = g_pUserApi) : m_target(target) {}
    virtual ~CUserApiWrapper() = default;

protected:
    IUserApi* Target() const { return m_target; }

private:
    IUserApi* m_target;
};

}  // namespace ZRWinApi
