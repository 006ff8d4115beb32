// The COM facade, reached through ZRWinApi::g_pComApi. There is no COM
// runtime on Linux: initialisation is counted per thread so that callers'
// pairing and apartment rules still hold (first call S_OK, later calls of
// the same model S_FALSE, another model RPC_E_CHANGED_MODE; every success
// needs its uninitialise).
#pragma once

#include "platform/WinTypes.h"

constexpr DWORD COINIT_MULTITHREADED = 0x0u;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2u;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4u;
constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106u);

namespace ZRWinApi {

class IComApi {
public:
    virtual HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) = 0;
    virtual void CoUninitialize() = 0;
    // Single-threaded apartment, counted with CoInitializeEx.
    virtual HRESULT OleInitialize(LPVOID reserved) = 0;
    virtual void OleUninitialize() = 0;

protected:
    ~IComApi() = default;  // the facade has no destructor slot
};

extern IComApi* g_pComApi;

class CComApiWrapper : public IComApi {
public:
    explicit CComApiWrapper(IComApi* target = g_pComApi) : m_target(target) {}
    virtual ~CComApiWrapper() = default;

    HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) override
    {
        return m_target->CoInitializeEx(reserved, coInit);
    }
    void CoUninitialize() override { m_target->CoUninitialize(); }
    HRESULT OleInitialize(LPVOID reserved) override { return m_target->OleInitialize(reserved); }
    void OleUninitialize() override { m_target->OleUninitialize(); }

private:
    IComApi* m_target;
};

}  // namespace ZRWinApi
