/*
 * Adapts an XML document cache for the device model. Sessions are forwarded to the cache.
 * Initialize fetches the DiscoveryTree document and registers each complete resource and interface
 * entry with the cache and its resource URI table. OpenSession, CloseSession and Initialize return
 * E_UNEXPECTED when no cache was given.
 */
#include "devicemodel/common/DataAdaptor.h"

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

// Holds the cache and the client in smart pointers; a null cache is caught by each method that
// uses it.
CDataAdaptorImpl::CDataAdaptorImpl(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    m_cache.Assign(cache);
    m_client.Assign(client);
}

CDataAdaptorImpl::~CDataAdaptorImpl() = default;

HRESULT CDataAdaptorImpl::OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs)
{
    return m_cache ? m_cache->OpenSession(progress, retryPeriodMs) : E_UNEXPECTED;
}

HRESULT CDataAdaptorImpl::CloseSession()
{
    return m_cache ? m_cache->CloseSession() : E_UNEXPECTED;
}

namespace {

// Registers every resource and interface the discovery tree lists. Apart from
// Initialize so that the tree walk's locals are not on the stack while the
// document is fetched.
[[gnu::noinline]] HRESULT RegisterDiscoveryTree(ZRLogging::CLogFunction& zrLog, IXmlDocumentCache& cache,
                                                IXmlDocument* document)
{
    // Stays S_OK when the tree lists no complete entry; otherwise it carries the status left by
    // the last entry handled.
    HRESULT hr = S_OK;
    try {
        const auto kovr = IXmlDocument::GetDocument<ZRKovrXml::CZRKovrXml>(document);
        if (!kovr.DiscoveryTree.exists()) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Document did not have DiscoveryTree root element");
            return DM_E_NO_DISCOVERY_ROOT;
        }
        const auto tree = kovr.DiscoveryTree.first();
        CResourceUriTable& uris = cache.ResourceUris();
        // Each SupportedTree entry needs ResourceType, ResourceURI and Revision. An entry missing
        // any of them is logged and skipped, and it does not fail the walk.
        for (auto it = tree.SupportedTree.all(); !it.atEnd(); it.next()) {
            const auto item = it.current();
            if (!item.ResourceType.exists()) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"Enumerated SupportedTree element that has no ResourceType element.");
                continue;
            }
            const std::wstring type = item.ResourceType.first().GetValue();
            if (!item.ResourceURI.exists()) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"Missing ResourceURI element for %s", type.c_str());
                continue;
            }
            if (!item.Revision.exists()) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"Missing Revision element for %s", type.c_str());
                continue;
            }
            const std::wstring uri = item.ResourceURI.first().GetValue();
            const ResourceTypeDescriptor* descriptor = LookupResourceType(type);
            // A type the registry does not know is registered as Volatile_Dynamic.
            const LONG isVolatile = descriptor != nullptr ? descriptor->Volatile() : Volatile_Dynamic;
            hr = cache.RegisterResource(type, uri, isVolatile, item.Revision.first().GetValue());
            hr = SetResourceURI(uris, type, uri);
        }
        // Interfaces are registered under their ManifestURI and always as Volatile_Session.
        for (auto it = tree.SupportedIfc.all(); !it.atEnd(); it.next()) {
            const auto item = it.current();
            if (!item.ResourceType.exists()) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"Enumerated SupportedIfc element that has no ResourceType element.");
                continue;
            }
            const std::wstring type = item.ResourceType.first().GetValue();
            if (!item.ManifestURI.exists()) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"Missing ManifestURI element for %s", type.c_str());
                continue;
            }
            if (!item.Revision.exists()) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"Missing Revision element for %s", type.c_str());
                continue;
            }
            const std::wstring uri = item.ManifestURI.first().GetValue();
            hr = cache.RegisterResource(type, uri, Volatile_Session, item.Revision.first().GetValue());
            hr = SetResourceURI(uris, type, uri);
        }
    } catch (const std::exception& e) {
        // A malformed tree must not end the query thread.
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading the DiscoveryTree", e.what());
        return DM_E_NO_DISCOVERY_ROOT;
    }
    return hr;
}

}  // namespace

HRESULT CDataAdaptorImpl::Initialize(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CDataAdaptorImpl::Initialize");
    if (!m_cache) return zrLog.SetResult(E_UNEXPECTED);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->GetDocument(ResourceTypes::DiscoveryTree.Name(), &document, progress);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to retrieve DiscoveryTree resource");
        return zrLog.SetResult(hr);
    }
    // A success with no document still fails, with DM_E_NO_DISCOVERY_DOCUMENT, so the walk never
    // gets a null document.
    if (!document) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unexpected NULL document interface");
        return zrLog.SetResult(DM_E_NO_DISCOVERY_DOCUMENT);
    }
    // The walk runs in the noinline helper above, and its result, including
    // DM_E_NO_DISCOVERY_ROOT, becomes the result of Initialize.
    return zrLog.SetResult(RegisterDiscoveryTree(zrLog, *m_cache.Get(), document.get()));
}

}  // namespace ZRDeviceModel
