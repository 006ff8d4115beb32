/*
 * Keeps a registry of XML resource types, each with its URI, volatility, revision and the times
 * and ETag of its last good load, and turns fetched text into documents. A document request finds
 * the type's registration and asks the file cache for the text at the URI. The file cache is told
 * to skip its disk copy unless the type is session-volatile. The factory then deserializes the
 * text, and the entry's metadata is updated only when that succeeds. The overloads without a URI
 * look it up from the registration first. One recursive mutex guards the entry map, and the full
 * overload holds it through the fetch and the parse, so other locked calls wait for a whole load.
 */
#include "devicemodel/common/XmlDocumentCache.h"

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

// Points `view` at `shared` (a registry text that lives as long as the
// process) when `text` equals it, else at a copy kept in `own`.
void Keep(std::wstring_view& view, std::wstring& own, const std::wstring& text, std::wstring_view shared)
{
    // An empty registry text is never matched, so a type with no descriptor always gets its own
    // copy in `own`.
    if (!shared.empty() && text == shared) {
        view = shared;
    } else {
        // The view points into `own`, so `own` must not move afterwards; entries live behind a
        // unique_ptr, so moving the pointer into the map leaves the string where it is.
        own = text;
        view = own;
    }
}

}  // namespace

CXmlDocumentCacheEntry::CXmlDocumentCacheEntry()
{
    ZR_LOG_NOSCOPE(ZRLogging::LogInfo(4), L"CXmlDocumentCacheEntry::CXmlDocumentCacheEntry(void)");
}

CXmlDocumentCacheEntry::CXmlDocumentCacheEntry(const CXmlDocumentCacheEntry& other)
    : ResourceType(other.ResourceType),
      ResourceURI(other.ResourceURI),
      Revision(other.Revision),
      Volatile(other.Volatile),
      Updated(other.Updated),
      Expires(other.Expires),
      ETag(other.ETag)
{
    ZR_LOG_NOSCOPE(ZRLogging::LogInfo(4),
                   L"CXmlDocumentCacheEntry::CXmlDocumentCacheEntry(const CXmlDocumentCacheEntry&)");
}

CXmlDocumentCacheEntry::~CXmlDocumentCacheEntry()
{
    ZR_LOG_NOSCOPE(ZRLogging::LogInfo(4), L"CXmlDocumentCacheEntry::~CXmlDocumentCacheEntry");
}

CXmlDocumentCache::CXmlDocumentCache(IXmlDocumentFactory* factory, IXmlFileCache* fileCache)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlDocumentCache::CXmlDocumentCache");
    m_factory.Assign(factory);
    m_fileCache.Assign(fileCache);
    // The discovery tree is registered at construction with an empty revision, so it can be
    // requested before anything else registers; a failure would only be logged and the object is
    // still built.
    const ResourceTypeDescriptor& tree = ResourceTypes::DiscoveryTree;
    if (FAILED(RegisterResource(tree.Name(), m_uris.GetURI(tree.Name()), tree.Volatile(), L"")))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to register DiscoveryTree resource");
}

CXmlDocumentCache::~CXmlDocumentCache()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Cleared while holding the lock, so this waits for any call already inside a locked
        // section.
        m_entries.clear();
    }
}

HRESULT CXmlDocumentCache::RegisterResource(const std::wstring& type, const std::wstring& uri, LONG isVolatile,
                                            const std::wstring& revision)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A type already registered keeps its first URI, volatility and revision; a later call changes
    // nothing and still returns S_OK.
    if (m_entries.count(type) == 0) {
        auto entry = std::make_unique<Registered>();
        const ResourceTypeDescriptor* descriptor = LookupResourceType(type);
        // The descriptor's registry texts are shared instead of copied when the given type or URI
        // equals its name or default URI.
        Keep(entry->type, entry->ownType, type, descriptor != nullptr ? descriptor->Name() : std::wstring_view());
        Keep(entry->uri, entry->ownUri, uri, descriptor != nullptr ? descriptor->DefaultURI() : std::wstring_view());
        entry->revision = revision;
        entry->isVolatile = isVolatile;
        // The key is taken before the move because `entry` is empty afterwards; it views storage
        // inside the heap object, which the move does not relocate, so the key stays valid as long
        // as the entry.
        const std::wstring_view key = entry->type;
        m_entries.emplace(key, std::move(entry));
    }
    return S_OK;
}

HRESULT CXmlDocumentCache::OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs)
{
    return m_fileCache ? m_fileCache->OpenSession(progress, retryPeriodMs) : E_UNEXPECTED;
}

HRESULT CXmlDocumentCache::CloseSession()
{
    return m_fileCache ? m_fileCache->CloseSession() : E_UNEXPECTED;
}

HRESULT CXmlDocumentCache::GetDocument(const std::wstring& type, const std::wstring& uri, std::wstring& etag,
                                       IXmlDocument** out, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE_PARAMS(L"ZRDeviceModel::CXmlDocumentCache::GetDocument",
                        L"wstrResourceType=%s, wstrResourceUri=%s, wstrETag=%s", type.c_str(), uri.c_str(),
                        etag.c_str());
    // The output is cleared first, so every later failure leaves the caller holding null.
    if (out == nullptr) return zrLog.SetResult(E_POINTER);
    *out = nullptr;
    if (!m_fileCache || !m_factory) return zrLog.SetResult(E_UNEXPECTED);
    // One progress step covers the whole fetch and parse.
    ZRUtils::CProgressAggregator steps(progress, 1);
    // Held through the fetch and the parse, so the entry's times and ETag change only under the
    // lock.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto it = m_entries.find(type);
    if (it == m_entries.end()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlDocumentCache::GetDocument: resource type %s not registered",
               type.c_str());
        return zrLog.SetResult(DM_E_TYPE_NOT_REGISTERED);
    }
    Registered& entry = *it->second;
    std::string text;
    XmlFileTimes times;
    // The bypass argument is false only for session-volatile types; every other volatility value
    // asks the file cache to skip its disk copy. `etag` goes out as the request's tag and may come
    // back replaced.
    HRESULT hr = m_fileCache->GetStringForUri(uri, entry.isVolatile != Volatile_Session, etag, text, times, &steps);
    // A successful fetch that yields empty text skips parsing and returns that success with *out
    // still null.
    if (SUCCEEDED(hr) && !text.empty()) {
        hr = m_factory->DeserializeFromText(type, text, out);
        if (SUCCEEDED(hr)) {
            // Metadata is recorded only after parsing succeeds, so a bad document leaves the
            // previous times and ETag in place.
            entry.updated = times.Updated;
            entry.expires = times.Expires;
            entry.etag = etag;
        }
    }
    return zrLog.SetResult(hr);
}

HRESULT CXmlDocumentCache::GetDocument(const std::wstring& type, const std::wstring& uri, IXmlDocument** out,
                                       ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlDocumentCache::GetDocument");
    ZR_LOG(ZRLogging::LogInfo(4), L"CXmlDocumentCache::GetDocument(wstrResourceType=%s, wstrResourceUri=%s)",
           type.c_str(), uri.c_str());
    // The tag starts empty and whatever comes back is discarded.
    std::wstring etag;
    return zrLog.SetResult(GetDocument(type, uri, etag, out, progress));
}

HRESULT CXmlDocumentCache::LookupUri(const std::wstring& type, std::wstring& uri)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto it = m_entries.find(type);
    // The lock is released on return, so the caller's later GetDocument takes it again.
    if (it == m_entries.end()) return DM_E_TYPE_NOT_REGISTERED;
    uri = it->second->uri;
    return S_OK;
}

HRESULT CXmlDocumentCache::GetDocument(const std::wstring& type, std::wstring& etag, IXmlDocument** out,
                                       ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlDocumentCache::GetDocument");
    ZR_LOG(ZRLogging::LogInfo(4), L"CXmlDocumentCache::GetDocument(wstrResourceType=%s, wstrETag=%s)", type.c_str(),
           etag.c_str());
    // Cleared here because the lookup can fail before the full overload gets to clear it.
    if (out != nullptr) *out = nullptr;
    std::wstring uri;
    if (FAILED(LookupUri(type, uri))) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlDocumentCache::GetDocument: resource type %s not registered",
               type.c_str());
        return zrLog.SetResult(DM_E_TYPE_NOT_REGISTERED);
    }
    return zrLog.SetResult(GetDocument(type, uri, etag, out, progress));
}

HRESULT CXmlDocumentCache::GetDocument(const std::wstring& type, IXmlDocument** out, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlDocumentCache::GetDocument");
    ZR_LOG(ZRLogging::LogInfo(4), L"CXmlDocumentCache::GetDocument(wstrResourceType=%s)", type.c_str());
    if (out != nullptr) *out = nullptr;
    std::wstring uri;
    if (FAILED(LookupUri(type, uri))) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlDocumentCache::GetDocument: resource type %s not registered",
               type.c_str());
        return zrLog.SetResult(DM_E_TYPE_NOT_REGISTERED);
    }
    std::wstring etag;
    return zrLog.SetResult(GetDocument(type, uri, etag, out, progress));
}

HRESULT CXmlDocumentCache::CreateEmptyDocument(const std::wstring& type, IXmlDocument** out)
{
    return m_factory ? m_factory->CreateEmptyDocument(type, out) : E_UNEXPECTED;
}

HRESULT CXmlDocumentCache::PurgeDocument(const std::wstring& type, bool purgeFile)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlDocumentCache::PurgeDocument");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The registration itself stays; only the file cache's copy is removed, and only when
    // `purgeFile` is set.
    if (type.empty()) return zrLog.SetResult(E_INVALIDARG);
    const auto it = m_entries.find(type);
    if (it == m_entries.end()) return zrLog.SetResult(DM_E_TYPE_NOT_REGISTERED);
    // A file-cache failure is only logged; the call still reports S_OK, as it does when there is
    // no file cache.
    if (purgeFile && m_fileCache) {
        const std::wstring uri(it->second->uri);
        if (SUCCEEDED(m_fileCache->PurgeFile(uri)))
            ZR_LOG(ZRLogging::LogInfo(0), L"CXmlDocumentCache::PurgeDocument Success.- Document Purged: %s",
                   uri.c_str());
        else
            ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlDocumentCache::PurgeDocument Failed.- Document Not Purged: %s",
                   uri.c_str());
    }
    return zrLog.SetResult(S_OK);
}

bool CXmlDocumentCache::GetEntry(const std::wstring& type, CXmlDocumentCacheEntry& entry)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto it = m_entries.find(type);
    if (it == m_entries.end()) return false;
    // All fields are filled under one lock, giving a consistent snapshot of the entry at that
    // moment.
    const Registered& kept = *it->second;
    entry.ResourceType = kept.type;
    entry.ResourceURI = kept.uri;
    entry.Revision = kept.revision;
    entry.Volatile = kept.isVolatile;
    entry.Updated = kept.updated;
    entry.Expires = kept.expires;
    entry.ETag = kept.etag;
    return true;
}

}  // namespace ZRDeviceModel
