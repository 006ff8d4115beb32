// The printer's usage-data collection setting: the user's consent, where it
// was given, who collects the data and where the printer is used. Built on
// the caller's stack for one operation; each setter sends one document.
#pragma once

#include <string>

#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CUsageDataCollectionSettingDataAdaptorHelper {
public:
    CUsageDataCollectionSettingDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);
    virtual ~CUsageDataCollectionSettingDataAdaptorHelper();
    CUsageDataCollectionSettingDataAdaptorHelper(const CUsageDataCollectionSettingDataAdaptorHelper&) = delete;
    CUsageDataCollectionSettingDataAdaptorHelper& operator=(const CUsageDataCollectionSettingDataAdaptorHelper&) =
        delete;

    HRESULT UserConsentState(std::wstring& consent, ZRUtils::IProgress* progress);
    // The setters send the caller's text as given. A document that cannot
    // be made, or one without its root, is a failure and nothing is sent:
    // E_ACCESSDENIED.
    HRESULT SetUserConsentState(ZRIOStack::IHTTPClient* client, const std::wstring& consent,
                                ZRUtils::IProgress* progress);
    HRESULT SetUserConsentSource(ZRIOStack::IHTTPClient* client, const std::wstring& source,
                                 ZRUtils::IProgress* progress);
    HRESULT SetUserConsentCollectedBy(ZRIOStack::IHTTPClient* client, const std::wstring& collectedBy,
                                      ZRUtils::IProgress* progress);
    HRESULT SetUserLocation(ZRIOStack::IHTTPClient* client, LONG locationCode, ZRUtils::IProgress* progress);

private:
    template <class Build>
    HRESULT BuildAndSend(ZRIOStack::IHTTPClient* client, ZRUtils::IProgress* progress, Build build);

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
};

}  // namespace ZRDeviceModel
