// The printer's web proxy settings in its network-applications resources:
// whether it has them (capabilities) and their current values (read and
// written). Built on the caller's stack for one operation; the proxy
// password is passed through as given and never logged.
#pragma once

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CNetAppsCapDataAdaptorHelper {
public:
    explicit CNetAppsCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CNetAppsCapDataAdaptorHelper();
    CNetAppsCapDataAdaptorHelper(const CNetAppsCapDataAdaptorHelper&) = delete;
    CNetAppsCapDataAdaptorHelper& operator=(const CNetAppsCapDataAdaptorHelper&) = delete;

    // 0x83E8E8EA (false) when the capabilities name no proxy settings.
    HRESULT IsProxySupported(bool& supported, ZRUtils::IProgress* progress);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

class CNetAppsDynDataAdaptorHelper {
public:
    CNetAppsDynDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);
    virtual ~CNetAppsDynDataAdaptorHelper();
    CNetAppsDynDataAdaptorHelper(const CNetAppsDynDataAdaptorHelper&) = delete;
    CNetAppsDynDataAdaptorHelper& operator=(const CNetAppsDynDataAdaptorHelper&) = delete;

    // The port is kept as the decimal text of the printer's value, whole.
    HRESULT GetProxyInfo(ProxyInfo& info, ZRUtils::IProgress* progress);
    // E_INVALIDARG, nothing sent, for a port text that is not a decimal
    // number of 0..65535 (an empty text is port 0).
    HRESULT SetProxyInfo(const ProxyInfo& info, ZRUtils::IProgress* progress);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
};

}  // namespace ZRDeviceModel
