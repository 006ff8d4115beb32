// COM without a COM runtime: apartments are counted per thread so that the
// callers' pairing and apartment rules keep their meaning.
#include "platform/winapi/IComApi.h"
#include "winapi/kernel/ThreadState.h"

namespace ZRWinApi {
namespace {

struct CApartment {
    unsigned count = 0;
    DWORD model = 0;
};

thread_local CApartment t_apartment;
[[maybe_unused]] const bool s_apartmentReset = Kernel::AddThreadStateReset([] { t_apartment = {}; });

}  // namespace

class CComApi : public IComApi {
public:
    constexpr CComApi() = default;

    HRESULT CoInitializeEx(LPVOID, DWORD coInit) override
    {
        const DWORD model = coInit & COINIT_APARTMENTTHREADED;
        if (t_apartment.count > 0) {
            if (t_apartment.model != model) return RPC_E_CHANGED_MODE;
            ++t_apartment.count;
            return S_FALSE;
        }
        t_apartment.model = model;
        t_apartment.count = 1;
        return S_OK;
    }

    void CoUninitialize() override
    {
        if (t_apartment.count > 0) --t_apartment.count;
    }

    HRESULT OleInitialize(LPVOID reserved) override { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

    void OleUninitialize() override { CoUninitialize(); }
};

namespace {
constinit CComApi s_comApi;
}

IComApi* g_pComApi = &s_comApi;

}  // namespace ZRWinApi
