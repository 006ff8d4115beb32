// Reads the printer's product-configuration document (identity, firmware
// revision, download identifier, settings) and builds and sends the small
// documents that change its settings. Built on the caller's stack for one
// call over the session's document cache.
//
// Every exception is caught here: a malformed value from the printer (an
// odd-length FirmwareDownloadID, a non-numeric number) gives 0x83E8EEFF.
#pragma once

#include <vector>

#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

struct ProductSettingsInfo {
    bool FaxEnabled = false;
    SYSTEMTIME TimeStamp{};
    bool EwsPresent = false;
    bool EwsEnabled = false;
    std::vector<std::wstring> EwsResourceURIs;
};

class CProductConfigDynDataAdaptorHelper {
public:
    explicit CProductConfigDynDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CProductConfigDynDataAdaptorHelper();
    CProductConfigDynDataAdaptorHelper(const CProductConfigDynDataAdaptorHelper&) = delete;
    CProductConfigDynDataAdaptorHelper& operator=(const CProductConfigDynDataAdaptorHelper&) = delete;

    HRESULT GetProductInfo(ProductInformation& info, ZRUtils::IProgress* progress);
    HRESULT GetFirmwareDownloadId(std::vector<std::uint8_t>& id, ZRUtils::IProgress* progress);
    // Identity and region counters of the printer (the rest of the record
    // is the configuration data adaptor's).
    HRESULT GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress);
    HRESULT GetProductSettings(ProductSettingsInfo& settings, ZRUtils::IProgress* progress);
    HRESULT GetAutoOff(LONG& code, ZRUtils::IProgress* progress);
    HRESULT SetAutoOff(ZRIOStack::IHTTPClient* client, LONG code, ZRUtils::IProgress* progress);
    HRESULT GetCountryAndRegionName(LONG& code, std::wstring& name, ZRUtils::IProgress* progress);
    HRESULT SetCountryAndRegionName(ZRIOStack::IHTTPClient* client, const std::wstring& name,
                                    ZRUtils::IProgress* progress);
    HRESULT GetDeviceLanguage(std::wstring& language, ZRUtils::IProgress* progress);
    HRESULT SetDeviceLanguage(ZRIOStack::IHTTPClient* client, const std::wstring& language,
                              ZRUtils::IProgress* progress);
    HRESULT GetOobePhase(LONG& code, ZRUtils::IProgress* progress);
    HRESULT SetWOOBEState(ZRIOStack::IHTTPClient* client, ZRUtils::IProgress* progress);
    HRESULT ResetRegion(ZRIOStack::IHTTPClient* client, const std::wstring& region, ZRUtils::IProgress* progress);
    HRESULT GetTimeStampCmd(const SYSTEMTIME& time, IXmlDocument** out);

    virtual HRESULT ConstructRegionPayload(const std::wstring& region, IXmlDocument** out);
    HRESULT ConstructAutoOffPayload(IXmlDocument** out, LONG code);
    HRESULT ConstructCountryAndRegionPayload(IXmlDocument** out, const std::wstring& name);
    HRESULT ConstructDeviceLanguagePayload(const std::wstring& language, IXmlDocument** out);
    HRESULT ConstructWOOBEStatePayload(IXmlDocument** out, const std::wstring& state);

    // PUTs a payload to the ProductConfigDyn path this printer announced.
    HRESULT SendPayload(ZRIOStack::IHTTPClient* client, IXmlDocument* payload, ZRUtils::IProgress* progress);

private:
    template <class Build>
    HRESULT BuildSettingsPayload(IXmlDocument** out, Build build);

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    CEnumerationMapper m_enableDisable;
};

}  // namespace ZRDeviceModel
