// Reference-counted objects shared between components.
//
// Every shared interface derives virtually from IDisposable; implementation
// classes list IDisposableImpl first among their bases, so all their
// interfaces share one IDisposable part and its count:
//
//     class IConnection : public virtual IDisposable { ... };
//     class CConnection : public IDisposableImpl, public IConnection { ... };
//
// A new object has a count of 0: its creator adds the first reference. The
// Dispose that brings the count to 0 deletes the object unless its owner set
// the no-auto-delete flag (objects on the stack or inside another object).
// Counts may change on any thread. A Dispose below zero is not guarded: the
// count goes negative and nothing is deleted.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

#include "platform/WinTypes.h"

class IDisposable {
public:
    // Releases one reference; answers the new count.
    virtual LONG Dispose() = 0;
    virtual LONG Release() = 0;  // the same as Dispose
    // Adds one reference; answers the new count.
    virtual LONG AddRef() = 0;
    virtual LONG AddReference() = 0;  // the same as AddRef
    virtual void SetNoAutoDelete(bool noAutoDelete) = 0;
    virtual bool GetNoAutoDelete() = 0;

protected:
    // Objects are deleted through their own virtual destructor, never
    // through this interface.
    ~IDisposable() = default;
};

namespace ZRUtils {

class CDisposable : public virtual IDisposable {
public:
    CDisposable();
    CDisposable(const CDisposable&) = delete;
    CDisposable& operator=(const CDisposable&) = delete;
    virtual ~CDisposable();

    virtual LONG AddRefImpl();
    // Deletes the object when the count reaches 0 and no-auto-delete is
    // clear; the object must not be touched after a result of 0.
    virtual LONG DisposeImpl();
    void SetNoAutoDelete(bool noAutoDelete) override;
    bool GetNoAutoDelete() override;
    // Narrow text used only in trace lines; null here.
    virtual const char* GetTypeName();

    LONG GetRefCount() const;

private:
    friend class CDisposableSet;
    const std::wstring& TypeName();

    std::atomic<LONG> m_refCount{0};
    std::atomic<bool> m_noAutoDelete{false};
    std::once_flag m_typeNameOnce;
    std::wstring m_typeName;
};

// Process-wide set of the live counted objects (their IDisposable parts).
// Created with the first counted object; at exit it reports every object
// that was never released. Safe on any thread.
class CDisposableSet {
public:
    static CDisposableSet& Instance();
    ~CDisposableSet();

    void Insert(IDisposable* object);
    void Remove(IDisposable* object);
    bool Contains(IDisposable* object);
    std::size_t Size();

private:
    CDisposableSet();
    std::mutex m_lock;
    std::set<IDisposable*> m_objects;
};

}  // namespace ZRUtils

class IDisposableImpl : public ZRUtils::CDisposable, public virtual IDisposable {
public:
    LONG Dispose() override { return DisposeImpl(); }
    LONG Release() override { return DisposeImpl(); }
    LONG AddRef() override { return AddRefImpl(); }
    LONG AddReference() override { return AddRefImpl(); }
    void SetNoAutoDelete(bool noAutoDelete) override { CDisposable::SetNoAutoDelete(noAutoDelete); }
    bool GetNoAutoDelete() override { return CDisposable::GetNoAutoDelete(); }
    const char* GetTypeName() override;
};

// Casts `object` to the interface T at run time. E_INVALIDARG for a null out
// pointer; E_NOINTERFACE (out null) when the object lacks T; otherwise one
// AddRef and S_OK.
template <typename T>
HRESULT QueryInterface(IDisposable* object, T** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = dynamic_cast<T*>(object);
    if (*out == nullptr) return E_NOINTERFACE;
    object->AddRef();
    return S_OK;
}
