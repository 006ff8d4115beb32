// Registration of the printer with the cloud e-mail printing service: what
// the printer offers (capabilities), the registration and connection state
// and the administrator opt-in (dynamic resource), and the registration
// request with its wait. Built on the caller's stack for one operation.
// Registration results (printer identifier) are never written to the log.
#pragma once

#include <string>

#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Positions of qn:RegistrationState.
namespace RegistrationStates {
constexpr LONG Unregistered = 1, Registering = 2, Registered = 3, Error = 4;
}

class CQuenpostConfigCapDataAdaptorHelper {
public:
    explicit CQuenpostConfigCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CQuenpostConfigCapDataAdaptorHelper();
    CQuenpostConfigCapDataAdaptorHelper(const CQuenpostConfigCapDataAdaptorHelper&) = delete;
    CQuenpostConfigCapDataAdaptorHelper& operator=(const CQuenpostConfigCapDataAdaptorHelper&) = delete;

    // The opt-in flag is only ever set here, never cleared.
    HRESULT IsCloudRegistrationSupported(bool& registrationSupported, bool& optInSupported,
                                         ZRUtils::IProgress* progress);
    HRESULT IsAdminOptInSupported(bool& supported, ZRUtils::IProgress* progress);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

class CQuenpostConfigDynDataAdaptorHelper {
public:
    CQuenpostConfigDynDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);
    virtual ~CQuenpostConfigDynDataAdaptorHelper();
    CQuenpostConfigDynDataAdaptorHelper(const CQuenpostConfigDynDataAdaptorHelper&) = delete;
    CQuenpostConfigDynDataAdaptorHelper& operator=(const CQuenpostConfigDynDataAdaptorHelper&) = delete;

    // Without a document cache: 0x83E8E8F9.
    HRESULT GetCloudConnectioState(std::wstring& state, ZRUtils::IProgress* progress);
    HRESULT IsAdminOptInEnabled(bool& enabled, ZRUtils::IProgress* progress);
    HRESULT IsRegisteredForCloudServices(bool& registered, bool readOptIn, bool& optInEnabled,
                                         std::wstring& printerId, ZRUtils::IProgress* progress);
    // Asks the printer to register and polls every 4 s for up to 120 s:
    // 0x83E8FFF5 when it does not get there (time-out, or it left
    // "registering" for another state), 0x83E8FFFE when stopped.
    HRESULT RegisterForCloudServices(std::wstring& printerId, ZRUtils::IProgress* progress);

    HRESULT ConstructCloudRegistrationPayload(LONG state, IXmlDocument** payload);

private:
    template <class Read>
    HRESULT ReadDynamic(ZRUtils::IProgress* progress, bool logAndCheck, Read read);

    LONG m_lastState = 0;
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
};

}  // namespace ZRDeviceModel
