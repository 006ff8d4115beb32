// Function Discovery does not exist on Linux: the object cannot be created.
#include "platform/winapi/IFunctionDiscoveryApi.h"

namespace ZRWinApi {
namespace {

class CAbsentFunctionDiscoveryApi : public IFunctionDiscoveryApi {
public:
    HRESULT CreateFunctionDiscovery(std::shared_ptr<IFunctionDiscovery>&) override { return REGDB_E_CLASSNOTREG; }
};

CAbsentFunctionDiscoveryApi s_functionDiscoveryApi;

}  // namespace

IFunctionDiscoveryApi* g_pFunctionDiscoveryApi = &s_functionDiscoveryApi;

}  // namespace ZRWinApi
