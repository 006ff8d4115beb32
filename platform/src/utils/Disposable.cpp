#include "platform/utils/Disposable.h"

#include "platform/logging/Log.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {

namespace {
// Objects destroyed by static destructors that run after the set's own must
// not touch it.
std::atomic<bool> g_setDestroyed{false};
}  // namespace

// ---- CDisposable ------------------------------------------------------------

CDisposable::CDisposable()
{
    if (!g_setDestroyed.load()) CDisposableSet::Instance().Insert(static_cast<IDisposable*>(this));
}

CDisposable::~CDisposable()
{
    if (!g_setDestroyed.load()) CDisposableSet::Instance().Remove(static_cast<IDisposable*>(this));
}

const std::wstring& CDisposable::TypeName()
{
    std::call_once(m_typeNameOnce, [this] {
        if (const char* name = GetTypeName())
            for (const char* p = name; *p; ++p)
                m_typeName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    });
    return m_typeName;
}

// The type name is made only for a trace that may be written: most
// objects never carry one.
LONG CDisposable::AddRefImpl()
{
    const LONG count = ++m_refCount;
    if (zrLogModule_()->MightPass(ZRLogging::LogInfo(0)))
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(0), L"%s (%p) ref is %d", TypeName().c_str(), this, count);
    return count;
}

LONG CDisposable::DisposeImpl()
{
    // Named before the count drops: the object may be gone after that.
    const bool traced = zrLogModule_()->MightPass(ZRLogging::LogInfo(0));
    const std::wstring* typeName = traced ? &TypeName() : nullptr;
    const LONG count = --m_refCount;
    if (traced) ZR_LOG_NOSCOPE(ZRLogging::LogInfo(0), L"%s (%p) ref is %d", typeName->c_str(), this, count);
    if (count == 0 && !m_noAutoDelete.load()) delete this;
    return count;
}

void CDisposable::SetNoAutoDelete(bool noAutoDelete)
{
    m_noAutoDelete = noAutoDelete;
}

bool CDisposable::GetNoAutoDelete()
{
    return m_noAutoDelete;
}

const char* CDisposable::GetTypeName()
{
    return nullptr;
}

LONG CDisposable::GetRefCount() const
{
    return m_refCount.load();
}

// ---- CDisposableSet -----------------------------------------------------------

CDisposableSet& CDisposableSet::Instance()
{
    static CDisposableSet s_set;
    return s_set;
}

CDisposableSet::CDisposableSet()
{
    // The leak report at exit writes through the trace log: make sure its
    // module outlives this set.
    ZRLogging::UtilsLogModule();
}

CDisposableSet::~CDisposableSet()
{
    g_setDestroyed = true;
    std::lock_guard<std::mutex> guard(m_lock);
    // Tracing this late touches the log's own statics: only for a leak.
    if (m_objects.empty()) return;
    ZR_LOG_SCOPE(L"ZRUtils::CDisposableSet::~CDisposableSet");
    try {
        for (IDisposable* object : m_objects) {
            if (auto* counted = dynamic_cast<CDisposable*>(object)) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"%s (%p) remains in object set with ref count of %d",
                       counted->TypeName().c_str(), counted, counted->GetRefCount());
            } else {
                ZR_LOG(ZRLogging::LOG_ERROR, L"%p remains in object set but could not be cast as CDisposable*",
                       object);
            }
        }
    } catch (...) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Exception caught in CDisposableSet::~CDisposableSet()");
    }
}

void CDisposableSet::Insert(IDisposable* object)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_objects.insert(object);
}

void CDisposableSet::Remove(IDisposable* object)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_objects.erase(object);
}

bool CDisposableSet::Contains(IDisposable* object)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_objects.count(object) != 0;
}

std::size_t CDisposableSet::Size()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_objects.size();
}

}  // namespace ZRUtils

const char* IDisposableImpl::GetTypeName()
{
    return "<GetTypeName(): class identification disabled, refer to IDisposableImpl>";
}
