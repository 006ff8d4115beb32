// Holds one counted reference (see Disposable.h) and releases it at scope
// end, so a reference given up on several paths is released exactly once.
#pragma once

namespace ZRUtils {

template <typename T>
class CRef {
public:
    CRef() = default;
    ~CRef() { Reset(); }
    CRef(const CRef&) = delete;
    CRef& operator=(const CRef&) = delete;

    // For an out parameter that hands over a reference.
    T** Out()
    {
        Reset();
        return &m_p;
    }
    T* Get() const { return m_p; }
    // Hands the reference held over to the caller (for an out parameter).
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Releases the reference held (if any) and holds `p`, whose reference
    // the caller hands over.
    void Reset(T* p = nullptr)
    {
        if (m_p != nullptr) m_p->Release();
        m_p = p;
    }
    // Takes a reference of its own on `p` (may be null) and drops the one it
    // held; assigning the object already held keeps it alive.
    void Assign(T* p)
    {
        if (p != nullptr) p->AddRef();
        Reset(p);
    }

private:
    T* m_p = nullptr;
};

}  // namespace ZRUtils
