// Facades whose operations no component calls yet: the instances exist so
// that components and tests can reach and swap them already.
#include "platform/winapi/IUserApi.h"

namespace ZRWinApi {

class CUserApi : public IUserApi {};

namespace {
constinit CUserApi s_userApi;
}  // namespace

IUserApi* g_pUserApi = &s_userApi;

}  // namespace ZRWinApi
