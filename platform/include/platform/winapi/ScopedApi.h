// Installs a facade instance (a test double) in its global pointer for the
// life of a scope and puts the previous one back:
//
//     CFakeClockKernelApi fake;
//     ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &fake);
//
// Swap only while no other thread uses the facade (the pointers are plain).
#pragma once

namespace ZRWinApi {

template <typename TApi>
class CScopedApi {
public:
    CScopedApi(TApi*& slot, TApi* replacement) : m_slot(slot), m_previous(slot) { m_slot = replacement; }
    CScopedApi(const CScopedApi&) = delete;
    CScopedApi& operator=(const CScopedApi&) = delete;
    ~CScopedApi() { m_slot = m_previous; }

    // The instance that was installed before this scope (the real one).
    TApi* Previous() const { return m_previous; }

private:
    TApi*& m_slot;
    TApi* m_previous;
};

}  // namespace ZRWinApi
