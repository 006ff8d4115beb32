// The per-printer registry of resources and the one entry point through
// which adaptors obtain documents: each request re-reads the text (file
// cache) and parses it again (factories). One lock serialises registration,
// every request (HTTP exchange and parse included) and purges.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocument.h"
#include "devicemodel/common/XmlFileCache.h"
#include "devicemodel/common/XsdFactory.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class IXmlDocumentCache : public virtual IDisposable {
public:
    virtual HRESULT RegisterResource(const std::wstring& type, const std::wstring& uri, LONG isVolatile,
                                     const std::wstring& revision) = 0;
    virtual HRESULT OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs) = 0;
    virtual HRESULT CloseSession() = 0;
    virtual HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, std::wstring& etag,
                                IXmlDocument** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, IXmlDocument** out,
                                ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetDocument(const std::wstring& type, std::wstring& etag, IXmlDocument** out,
                                ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetDocument(const std::wstring& type, IXmlDocument** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateEmptyDocument(const std::wstring& type, IXmlDocument** out) = 0;
    virtual HRESULT PurgeDocument(const std::wstring& type, bool purgeFile) = 0;
    // The paths this printer announced (discovery tree, manifests).
    virtual CResourceUriTable& ResourceUris() = 0;

protected:
    virtual ~IXmlDocumentCache() = default;
};

class CXmlDocumentCacheEntry {
public:
    CXmlDocumentCacheEntry();
    CXmlDocumentCacheEntry(const CXmlDocumentCacheEntry& other);
    CXmlDocumentCacheEntry& operator=(const CXmlDocumentCacheEntry&) = default;
    virtual ~CXmlDocumentCacheEntry();
    virtual CXmlDocumentCacheEntry* clone() const { return new CXmlDocumentCacheEntry(*this); }
    virtual CXmlDocumentCacheEntry* create() const { return new CXmlDocumentCacheEntry(); }

    std::wstring ResourceType;
    std::wstring ResourceURI;
    std::wstring Revision;
    LONG Volatile = 0;
    ZRUtils::SystemTimeWrapper Updated;
    ZRUtils::SystemTimeWrapper Expires;
    std::wstring ETag;
};

class CXmlDocumentCache : public IDisposableImpl, public IXmlDocumentCache {
public:
    // Takes a reference on both (either may be null) and registers the
    // discovery tree at its default path.
    CXmlDocumentCache(IXmlDocumentFactory* factory, IXmlFileCache* fileCache);
    ~CXmlDocumentCache() override;

    HRESULT RegisterResource(const std::wstring& type, const std::wstring& uri, LONG isVolatile,
                             const std::wstring& revision) override;
    HRESULT OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs) override;
    HRESULT CloseSession() override;
    HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, std::wstring& etag, IXmlDocument** out,
                        ZRUtils::IProgress* progress) override;
    HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, IXmlDocument** out,
                        ZRUtils::IProgress* progress) override;
    HRESULT GetDocument(const std::wstring& type, std::wstring& etag, IXmlDocument** out,
                        ZRUtils::IProgress* progress) override;
    HRESULT GetDocument(const std::wstring& type, IXmlDocument** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateEmptyDocument(const std::wstring& type, IXmlDocument** out) override;
    HRESULT PurgeDocument(const std::wstring& type, bool purgeFile) override;
    CResourceUriTable& ResourceUris() override { return m_uris; }

    // A copy of a registered entry; false when the type is not registered.
    bool GetEntry(const std::wstring& type, CXmlDocumentCacheEntry& entry);

private:
    // A registered resource as kept. A printer registers dozens and every
    // live service instance has them: a known type's name and its default
    // path point at the registry's own texts instead of being copied.
    struct Registered {
        std::wstring_view type;  // the registry's name or ownType; never changed
        std::wstring_view uri;   // the registry's default path or ownUri
        std::wstring ownType;
        std::wstring ownUri;
        std::wstring revision;
        LONG isVolatile = 0;
        ZRUtils::SystemTimeWrapper updated;
        ZRUtils::SystemTimeWrapper expires;
        std::wstring etag;
    };

    HRESULT LookupUri(const std::wstring& type, std::wstring& uri);

    ZRUtils::CRef<IXmlFileCache> m_fileCache;
    ZRUtils::CRef<IXmlDocumentFactory> m_factory;
    std::map<std::wstring_view, std::unique_ptr<Registered>, std::less<>> m_entries;  // keyed by their type
    std::recursive_mutex m_lock;
    CResourceUriTable m_uris;
};

}  // namespace ZRDeviceModel
