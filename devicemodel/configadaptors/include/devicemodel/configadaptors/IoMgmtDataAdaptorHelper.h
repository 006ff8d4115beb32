// The printer's network interfaces (I/O management resources): adapters
// and their IP settings, the Wi-Fi power switch and administrator lock, the
// Wi-Fi networks in range, the active profile and the validation codes.
//
// Built on the caller's stack for one operation with the session's document
// cache and HTTP client (one reference each) and the I/O-management
// manifest the configuration data adaptor read (borrowed, read only).
// Operations run on the caller's thread. Wi-Fi keys are only ever put into
// the outgoing document, never logged.
#pragma once

#include <list>
#include <set>
#include <string>

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/common/ManifestInformation.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Progress.h"
#include "platform/utils/Ref.h"

namespace ZRConfigXml::io {
class CAdapter;
}

namespace ZRDeviceModel {

// Positions of io:IoMgmtResourceType used to pick resources.
namespace IoMgmtResourcePositions {
constexpr LONG Adapters = 3, EthernetAdapter = 4, WifiAdapter = 5, ActiveProfile = 7, Protocols = 10,
               WifiNetworks = 11, VsaCodes = 12;
}

// Positions of dd:OnOff.
namespace PowerStates {
constexpr LONG On = 1, Off = 2;
}

class CIoMgmtDataAdaptorHelper {
public:
    CIoMgmtDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                             const CManifestInformation& manifest);
    ~CIoMgmtDataAdaptorHelper();
    CIoMgmtDataAdaptorHelper(const CIoMgmtDataAdaptorHelper&) = delete;
    CIoMgmtDataAdaptorHelper& operator=(const CIoMgmtDataAdaptorHelper&) = delete;

    HRESULT GetWifiPower(LONG& powerState, ZRUtils::IProgress* progress);
    HRESULT SetWifiPower(LONG powerState, ZRUtils::IProgress* progress);
    HRESULT IsWifiAdminDisabled(bool& disabled, ZRUtils::IProgress* progress);
    // Adapters whose port type is in the set, in document order; what was
    // appended before a failure stays in the list.
    HRESULT GetIPSettings(const std::set<LONG>& portTypes, std::list<AdapterIPSettings>& settings,
                          ZRUtils::IProgress* progress);
    HRESULT GetIPSettings(LONG portType, std::list<AdapterIPSettings>& settings, ZRUtils::IProgress* progress);
    // Sends the first IPv4 address record's method to a Wi-Fi adapter's
    // active profile. E_INVALIDARG for settings without an address record;
    // 0x83E8FFF6 for a wired adapter (this printer family offers no
    // resource for it): nothing is sent then.
    HRESULT SetConfigMethod(const AdapterIPSettings& settings, ZRUtils::IProgress* progress);
    HRESULT GetVsaCodes(std::list<VsaCodeRecord>& codes, ZRUtils::IProgress* progress);

    // Wi-Fi networks and the active profile.
    HRESULT GetWifiNetworks(std::list<WifiNetworkRecord>& networks, const std::wstring& ssid,
                            ZRUtils::IProgress* progress);
    HRESULT GetActiveWifiProfile(WifiProfileRecord& profile, ZRUtils::IProgress* progress);
    HRESULT SetActiveWifiProfile(const WifiProfileRecord& profile, ZRUtils::IProgress* progress);

    // The first manifest path of `key` whose type maps to `position` and,
    // with a prefix, that is longer than the prefix and begins with it
    // (letter case ignored); empty when none.
    void GetResourceUri(std::wstring& uri, const std::wstring& key, LONG position, const std::wstring& prefix) const;

    // Text <-> schema position mappings (0 or empty when the value does not map).
    static LONG MapPowerState(const std::wstring& text);
    static std::wstring MapPowerState(LONG value);
    static LONG MapFeatureState(const std::wstring& text);
    static std::wstring MapFeatureState(LONG value);
    static LONG MapIoMgmtResourceType(const std::wstring& text);
    static LONG MapConfigMethod(const std::wstring& text);
    static std::wstring MapConfigMethod(LONG value);
    static LONG MapConnectivityPortType(const std::wstring& text);
    static std::wstring MapConnectivityPortType(LONG value);
    static LONG MapCommunicationMode(const std::wstring& text);
    static std::wstring MapCommunicationMode(LONG value);
    static LONG MapCompatibility(const std::wstring& text);
    static LONG MapEncryptionType(const std::wstring& text);
    static std::wstring MapEncryptionType(LONG value);
    static LONG MapAuthenticationMode(const std::wstring& text);
    static std::wstring MapAuthenticationMode(LONG value);
    static LONG MapSeverityType(const std::wstring& text);
    static std::wstring MapRsnAuthorizationType(LONG value);
    static std::wstring MapRsnEncryptionType(LONG value);
    static std::wstring MapWEPBitDepthType(LONG value);
    static std::wstring MapWEPKeyIndexType(LONG value);

private:
    HRESULT GetAdapter(ZRConfigXml::io::CAdapter& adapter, LONG position, ZRUtils::IProgress* progress);
    HRESULT ReadAdapterSettings(const ZRConfigXml::io::CAdapter& adapter, AdapterIPSettings& settings,
                                ZRUtils::IProgress* progress);
    HRESULT GetXmlDocument(const std::wstring& type, const std::wstring& uri, IXmlDocument** out, ULONG readTimeoutMs,
                           ULONG writeTimeoutMs, ZRUtils::IProgress* progress);
    HRESULT PutXmlDocument(const std::wstring& uri, IXmlDocument* document, ULONG readTimeoutMs, ULONG writeTimeoutMs,
                           ZRUtils::IProgress* progress);
    // Powers the radio on when it is off (first part of a scan or a profile write).
    HRESULT EnsureRadioOn(ZRUtils::CProgressAggregator& steps);
    std::wstring WifiAdapterUri() const;

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
    const CManifestInformation& m_manifest;
};

}  // namespace ZRDeviceModel
