/*
 * Reads whether the printer supports proxy configuration from the network-apps capability
 * document, and reads or writes the proxy settings in the network-apps dynamic document. Both
 * helper classes keep a document cache assigned at construction, and every method returns
 * DM_E_NOT_INITIALIZED when it is absent. Reads go through the cache; a write builds an empty
 * document, fills in a complete proxy element, and sends it through the HTTP client to the dynamic
 * document's cached URI. Exceptions thrown while accessing XML become HRESULTs, and passwords are
 * registered as trace secrets.
 */
#include "devicemodel/configadaptors/NetAppsDataAdaptorHelpers.h"

#include "ConfigDocumentSupport.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "io/TraceSecrets.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

const wchar_t* const kNetAppsCap = L"kovr:qmKovrNetAppsCap";
const wchar_t* const kNetAppsDyn = L"kovr:qmKovrNetAppsDyn";

// Kept for the password encodings the printer may name; the proxy
// operations send and read plain text.
const CEnumerationMapper s_passwordEncoding(ZRConfigXml::dd::CPasswordEncodingType::GetEnumerationValues(), 3);

// A decimal port of 0..65535; an empty text is 0.
bool ParsePort(const std::wstring& text, std::uint32_t& port)
{
    // The port is zeroed first, so a rejected text never leaves a partial value behind.
    port = 0;
    if (text.empty()) return true;
    // Six or more characters are rejected before any arithmetic, which keeps the running value
    // below 100000; "65536" passes this check and the digit loop, then fails the range test.
    if (text.size() > 5) return false;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        port = port * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    return port <= 65535;
}

}  // namespace

CNetAppsCapDataAdaptorHelper::CNetAppsCapDataAdaptorHelper(IXmlDocumentCache* cache)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CNetAppsCapDataAdaptorHelper::CNetAppsCapDataAdaptorHelper");
    m_cache.Assign(cache);
}

CNetAppsCapDataAdaptorHelper::~CNetAppsCapDataAdaptorHelper()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CNetAppsCapDataAdaptorHelper::~CNetAppsCapDataAdaptorHelper");
}

HRESULT CNetAppsCapDataAdaptorHelper::IsProxySupported(bool& supported, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CNetAppsCapDataAdaptorHelper::IsProxySupported");
    supported = false;
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    const HRESULT hr = m_cache->GetDocument(kNetAppsCap, &document, progress);
    // Any failure to fetch the capability document is reported as E_ACCESSDENIED, not as the
    // cache's own code.
    if (FAILED(hr)) return zrLog.SetResult(E_ACCESSDENIED);
    if (!document) return zrLog.SetResult(E_POINTER);
    try {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        // Support means only that a ProxyConfigSupport element exists; its content is not read.
        if (config.NetAppsCap.exists() && config.NetAppsCap.first().ProxyConfigSupport.exists()) {
            supported = true;
            return zrLog.SetResult(S_OK);
        }
    } catch (const CXmlNotAccessibleException&) {
    }
    // Reached both when the element is missing and when the document cannot be accessed; supported
    // stays false in both cases.
    return zrLog.SetResult(DM_E_ELEMENT_MISSING);
}

CNetAppsDynDataAdaptorHelper::CNetAppsDynDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CNetAppsDynDataAdaptorHelper::CNetAppsDynDataAdaptorHelper");
    m_cache.Assign(cache);
    m_client.Assign(client);
}

CNetAppsDynDataAdaptorHelper::~CNetAppsDynDataAdaptorHelper()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CNetAppsDynDataAdaptorHelper::~CNetAppsDynDataAdaptorHelper");
}

HRESULT CNetAppsDynDataAdaptorHelper::GetProxyInfo(ProxyInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CNetAppsDynDataAdaptorHelper::GetProxyInfo");
    // All four fields are cleared first, so every failure path returns them empty.
    info.ResourceURI.clear();
    info.Port.clear();
    info.UserName.clear();
    info.Password.clear();
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    const HRESULT hr = m_cache->GetDocument(kNetAppsDyn, &document, progress);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to retrieve NatAppsDyn resource");
        return zrLog.SetResult(hr);
    }
    // Unlike IsProxySupported, a fetch failure keeps its own code and only a missing document
    // becomes E_ACCESSDENIED.
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        if (!config.NetAppsDyn.exists() || !config.NetAppsDyn.first().ProxyConfig.exists())
            return zrLog.SetResult(DM_E_ELEMENT_MISSING);
        const ZRConfigXml::nadyn::CProxyConfig proxy = config.NetAppsDyn.first().ProxyConfig.first();
        if (proxy.ResourceURI.exists()) info.ResourceURI = proxy.ResourceURI.first().GetValue();
        // The printer's number, whole: no fixed-size text to cut it short.
        if (proxy.Port.exists()) info.Port = std::to_wstring(proxy.Port.first().GetLongValue());
        if (proxy.UserName.exists()) info.UserName = proxy.UserName.first().GetValue();
        if (proxy.Password.exists()) info.Password = proxy.Password.first().GetValue();
        // Registered even when empty or absent.
        ZRIOStack::RegisterTraceSecret(info.Password);
        return zrLog.SetResult(S_OK);
    } catch (const CXmlNotAccessibleException&) {
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading NetAppsDyn", e.what());
        // Any other standard exception is logged with its message and reported as a parse failure.
        return zrLog.SetResult(DM_E_PARSE);
    }
}

HRESULT CNetAppsDynDataAdaptorHelper::SetProxyInfo(const ProxyInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CNetAppsDynDataAdaptorHelper::SetProxyInfo");
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    std::uint32_t port = 0;
    // The port is checked before a document is created, so bad text such as "8o80" fails with
    // nothing sent; empty text is sent as port 0.
    if (!ParsePort(info.Port, port)) return zrLog.SetResult(E_INVALIDARG);
    CXmlDocumentRef document;
    const HRESULT hr = m_cache->CreateEmptyDocument(kNetAppsDyn, &document);
    if (FAILED(hr) || !document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        const ZRConfigXml::nadyn::CProxyConfig proxy =
            RequiredElement(config.NetAppsDyn, "nadyn:NetAppsDyn").ProxyConfig.append();
        proxy.ResourceURI.append().SetValue(info.ResourceURI);
        proxy.Port.append().SetUnsignedIntValue(port);
        // Without a user name the password is dropped, and empty UserName and Password elements
        // are still appended so the printer receives both.
        if (!info.UserName.empty()) {
            proxy.UserName.append().SetValue(info.UserName);
            ZRIOStack::RegisterTraceSecret(info.Password);
            proxy.Password.append().SetValue(info.Password);
        } else {
            proxy.UserName.append();
            proxy.Password.append();
        }
        // Sent through the client given to the constructor to the dynamic document's cached URI;
        // the PUT's result becomes the method's result.
        return zrLog.SetResult(PutConfigDocument(m_client.Get(), m_cache->ResourceUris().GetURI(kNetAppsDyn),
                                                 document.get(), 0, 0, progress));
    } catch (const CXmlNotAccessibleException&) {
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    } catch (const std::exception&) {
        return zrLog.SetResult(E_UNEXPECTED);
    }
}

}  // namespace ZRDeviceModel
