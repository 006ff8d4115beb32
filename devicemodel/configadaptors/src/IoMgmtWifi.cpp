// Wi-Fi networks in range and the active profile of the Wi-Fi adapter.
#include <algorithm>
#include <cwctype>
#include <new>

#include "ConfigDocumentSupport.h"
#include "devicemodel/configadaptors/IoMgmtDataAdaptorHelper.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "io/TraceSecrets.h"
#include "platform/utils/StringHelpers.h"

// Reads the Wi-Fi networks a printer sees, and reads or writes its active Wi-Fi profile, as XML
// documents at resource URIs resolved from the Wi-Fi adapter's URI. Listing networks and writing a
// profile first call EnsureRadioOn, which turns the radio on if it is off and shares a three-step
// progress aggregator with the later document transfer. A profile write checks the SSID, the
// mapped mode and encryption, and the key's form before any device traffic, then builds a fresh
// document and PUTs it. The helpers in the unnamed namespace validate WEP and WPA keys and
// percent-encode SSIDs for URIs.
ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

namespace io = ZRConfigXml::io;

// Used as the timeout for every read and for the profile PUT below.
constexpr ULONG kReadTimeoutMs = 30000;
// The adapter's cached URI is the base from which the network-list and active-profile URIs are
// resolved.
const wchar_t* const kWifiAdapter = L"io:IoMgmtResourceType/WifiAdapter";
const wchar_t* const kWifiNetworks = L"io:IoMgmtResourceType/WifiNetworks";
const wchar_t* const kActiveProfile = L"io:IoMgmtResourceType/ActiveProfile";

// wifi:EncryptionType and wifi:CommunicationMode positions.
[[maybe_unused]] constexpr LONG kEncryptionNone = 1;
// Positions as MapEncryptionType takes them; SetActiveWifiProfile picks the key handling from
// these values.
constexpr LONG kEncryptionWep = 2, kEncryptionWpa2 = 3, kEncryptionWpaEnterprise = 4, kEncryptionWpa2Enterprise = 5,
               kEncryptionWpaPsk = 6;
// In SetActiveWifiProfile this communication-mode position selects "open" rather than
// "openThenShared" authentication for WEP.
constexpr LONG kAdHoc = 1;

bool IsWpa(LONG encryption)
{
    // Positions 3 through 6 all take the WPA passphrase path, and all of them are written as
    // WPA_PSK.
    return encryption == kEncryptionWpa2 || encryption == kEncryptionWpaEnterprise ||
           encryption == kEncryptionWpa2Enterprise || encryption == kEncryptionWpaPsk;
}

bool AllAscii(const std::wstring& text)
{
    // Compares UTF-16 code units, so any character at or above 0x80, including each half of a
    // surrogate pair, makes the result false.
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; });
}

bool AllHexDigits(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    });
}

// The WEP key's hex form: the digits as given, or two upper-case digits per
// ASCII character. False when the key has neither form.
bool WepHexForm(const std::wstring& key, std::wstring& hex)
{
    // Five or thirteen ASCII characters become 10 or 26 hex digits; for example "abcde" gives ten
    // digits, two per character.
    if ((key.size() == 5 || key.size() == 13) && AllAscii(key)) {
        hex = ZRUtils::HexEncode(key);
        return true;
    }
    // A key that is already 10 or 26 hex digits is taken as is, so a ten-character key such as
    // "0123456789" is read as hex, not as text.
    if ((key.size() == 10 || key.size() == 26) && AllHexDigits(key)) {
        hex = key;
        return true;
    }
    return false;
}

bool ValidWpaKey(const std::wstring& key)
{
    // A 7-character key fails, 8 to 63 ASCII characters pass as a passphrase, and exactly 64
    // characters pass only if every one is a hex digit.
    return (key.size() >= 8 && key.size() <= 63 && AllAscii(key)) || (key.size() == 64 && AllHexDigits(key));
}

// The SSID as the printer names it in a path: every UTF-8 byte of it that
// is not an unreserved ASCII character as "%XX".
std::wstring EncodeSsid(const std::wstring& ssid)
{
    std::wstring bytes;
    // Each UTF-8 byte is widened to one wchar_t so UrlEncode sees bytes rather than code points;
    // "Café" becomes C, a, f and the two bytes C3 and A9, each written as %XX.
    for (std::uint8_t byte : Utf8Bytes(ssid)) bytes.push_back(static_cast<wchar_t>(byte));
    return ZRUtils::UrlEncode(bytes);
}

}  // namespace

HRESULT CIoMgmtDataAdaptorHelper::EnsureRadioOn(ZRUtils::CProgressAggregator& steps)
{
    LONG power = 0;
    HRESULT hr = GetWifiPower(power, &steps);
    if (FAILED(hr)) return hr;
    // Step(0) returning false means the caller cancelled; it is checked after the read and again
    // after any power change.
    if (!steps.Step(0)) return DM_E_CANCELLED;
    // A power write is sent only when the radio is not already on.
    if (power != PowerStates::On) {
        hr = SetWifiPower(PowerStates::On, &steps);
        if (FAILED(hr)) return hr;
    }
    if (!steps.Step(0)) return DM_E_CANCELLED;
    return S_OK;
}

HRESULT CIoMgmtDataAdaptorHelper::GetWifiNetworks(std::list<WifiNetworkRecord>& networks, const std::wstring& ssid,
                                                  ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::GetWifiNetworks");
    // The three steps are shared with EnsureRadioOn and the document read below.
    ZRUtils::CProgressAggregator steps(progress, 3);
    HRESULT hr = EnsureRadioOn(steps);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    std::wstring uri;
    GetResourceUri(uri, kWifiNetworks, IoMgmtResourcePositions::WifiNetworks,
                   m_cache->ResourceUris().GetURI(kWifiAdapter));
    // With no SSID given, the whole network list is read.
    if (!ssid.empty()) {
        const std::wstring listUri = uri;
        // A second lookup with the list URI as its base gives the per-network URI, whose {SSID}
        // placeholders are filled in below.
        GetResourceUri(uri, kWifiNetworks, IoMgmtResourcePositions::WifiNetworks, listUri);
        const std::wstring encoded = EncodeSsid(ssid);
        // The search resumes just past each inserted text, so every placeholder is replaced once
        // and the inserted SSID itself is never searched again.
        for (std::size_t at = uri.find(L"{SSID}"); at != std::wstring::npos;
             at = uri.find(L"{SSID}", at + encoded.size()))
            uri.replace(at, 6, encoded);
    }
    CXmlDocumentRef document;
    hr = GetXmlDocument(kWifiNetworks, uri, &document, kReadTimeoutMs, 0, &steps);
    // A missing document returns the read's failure code, or E_POINTER if the read reported
    // success.
    if (!document) return zrLog.SetResult(FAILED(hr) ? hr : E_POINTER);
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        // The output list is cleared only after this check, so on this failure the caller's list
        // is left as it was.
        if (!config.WifiNetworks.exists()) return DM_E_ELEMENT_MISSING;
        networks.clear();
        for (auto it = config.WifiNetworks.first().WifiNetwork.all(); !it.atEnd(); it.next()) {
            const io::CWifiNetwork network = it.current();
            WifiNetworkRecord record;
            // The SSID arrives as raw bytes and is decoded as UTF-8, so non-ASCII names survive.
            if (network.SSID.exists()) record.SSID = TextOfUtf8Bytes(network.SSID.first().GetBinaryValue());
            if (network.BSSID.exists()) record.BSSID = network.BSSID.first().GetValue();
            if (network.CommunicationMode.exists())
                record.CommunicationMode = MapCommunicationMode(network.CommunicationMode.first().GetValue());
            if (network.Channel.exists())
                record.Channel = static_cast<std::int64_t>(network.Channel.first().GetIntegerValue());
            if (network.SignalInfo.exists()) {
                const io::CSignalInfo signal = network.SignalInfo.first();
                if (signal.SignalStrength.exists()) {
                    const std::uint64_t strength = signal.SignalStrength.first().GetIntegerValue();
                    // Strengths above 5 leave the record's field unset rather than being clamped.
                    if (strength <= 5) record.SignalStrength = static_cast<std::int32_t>(strength);
                }
                if (signal.dBm.exists()) record.dBm = signal.dBm.first().GetIntValue();
            }
            if (network.Compatibility.exists())
                record.Compatibility = MapCompatibility(network.Compatibility.first().GetValue());
            if (network.EncryptionType.exists())
                record.EncryptionType = MapEncryptionType(network.EncryptionType.first().GetValue());
            networks.push_back(std::move(record));
        }
        return S_OK;
    }));
}

HRESULT CIoMgmtDataAdaptorHelper::GetActiveWifiProfile(WifiProfileRecord& profile, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::GetActiveWifiProfile");
    // Unlike the other two public methods here, this read has no radio step and reports a missing
    // cache as E_UNEXPECTED.
    if (!m_cache) return zrLog.SetResult(E_UNEXPECTED);
    std::wstring uri;
    GetResourceUri(uri, kActiveProfile, IoMgmtResourcePositions::ActiveProfile,
                   m_cache->ResourceUris().GetURI(kWifiAdapter));
    CXmlDocumentRef document;
    const HRESULT hr = GetXmlDocument(kActiveProfile, uri, &document, kReadTimeoutMs, 0, progress);
    if (!document) return zrLog.SetResult(FAILED(hr) ? hr : E_POINTER);
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        // All three levels, Profile, AdapterProfile and WifiProfile, must exist, or nothing in the
        // output is touched.
        if (!config.Profile.exists() || !config.Profile.first().AdapterProfile.exists() ||
            !config.Profile.first().AdapterProfile.first().WifiProfile.exists())
            return DM_E_ELEMENT_MISSING;
        const io::CWifiProfile wifi = config.Profile.first().AdapterProfile.first().WifiProfile.first();
        // The output fields are reset first, so any element absent from the document reads back as
        // empty or 0; the key is never read from the printer and always comes back empty.
        profile.SSID.clear();
        profile.CommunicationMode = profile.EncryptionType = profile.AuthenticationMode = 0;
        profile.Key.clear();
        if (wifi.SSID.exists()) {
            const std::vector<std::uint8_t> bytes = wifi.SSID.first().GetBinaryValue();
            // An empty SSID element leaves the SSID empty rather than decoding zero bytes.
            if (!bytes.empty()) profile.SSID = TextOfUtf8Bytes(bytes);
        }
        if (wifi.CommunicationMode.exists())
            profile.CommunicationMode = MapCommunicationMode(wifi.CommunicationMode.first().GetValue());
        if (wifi.EncryptionType.exists())
            profile.EncryptionType = MapEncryptionType(wifi.EncryptionType.first().GetValue());
        if (wifi.AuthenticationMode.exists())
            profile.AuthenticationMode = MapAuthenticationMode(wifi.AuthenticationMode.first().GetValue());
        return S_OK;
    }));
}

HRESULT CIoMgmtDataAdaptorHelper::SetActiveWifiProfile(const WifiProfileRecord& profile, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::SetActiveWifiProfile");
    const std::wstring mode = MapCommunicationMode(profile.CommunicationMode);
    const std::wstring encryption = MapEncryptionType(profile.EncryptionType);
    // An SSID, mode or encryption value that maps to empty text is rejected before any device
    // traffic or radio change.
    if (profile.SSID.empty() || mode.empty() || encryption.empty()) return zrLog.SetResult(E_INVALIDARG);
    std::wstring wepHex;
    // WEP needs a key in one of the forms WepHexForm accepts, and wepHex carries that hex form
    // into the document below.
    if (profile.EncryptionType == kEncryptionWep && !WepHexForm(profile.Key, wepHex))
        return zrLog.SetResult(E_INVALIDARG);
    if (IsWpa(profile.EncryptionType) && !ValidWpaKey(profile.Key)) return zrLog.SetResult(E_INVALIDARG);

    // From here on, three progress steps are shared by EnsureRadioOn and the PUT.
    ZRUtils::CProgressAggregator steps(progress, 3);
    HRESULT hr = EnsureRadioOn(steps);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    CXmlDocumentRef document;
    // The document is built from scratch, so every element the printer needs is appended below.
    hr = m_cache->CreateEmptyDocument(kActiveProfile, &document);
    if (!document) return zrLog.SetResult(FAILED(hr) ? hr : E_POINTER);
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        const io::CProfile root = RequiredElement(config.Profile, "io:Profile");
        const io::CWifiProfile wifi = root.AdapterProfile.append().WifiProfile.append();
        wifi.SSID.append().SetBinaryValue(Utf8Bytes(profile.SSID));
        wifi.CommunicationMode.append().SetValue(mode);
        wifi.EncryptionType.append().SetValue(encryption);
        if (profile.EncryptionType == kEncryptionWep) {
            wifi.AuthenticationMode.append().SetValue(profile.CommunicationMode == kAdHoc ? L"open"
                                                                                          : L"openThenShared");
            const io::CWepKeys keys = wifi.KeyInfo.append().WepKeys.append();
            // Both the key as given and its hex form are registered as trace secrets before being
            // placed in the document.
            ZRIOStack::RegisterTraceSecret(profile.Key);
            ZRIOStack::RegisterTraceSecret(wepHex);
            keys.WepKey.append().WepKey.append().SetBinaryValue(Utf8Bytes(wepHex));
            // Ten hex digits, from five ASCII characters or ten digits, mean WEP40; 26 digits mean
            // WEP104.
            keys.WEPBitDepth.append().SetValue(wepHex.size() <= 10 ? L"WEP40" : L"WEP104");
            // Key indexes 2 to 4 are sent as positions 3 to 5; any other value, such as 0 or 1,
            // becomes position 2.
            const LONG index = profile.KeyIndex >= 2 && profile.KeyIndex <= 4 ? profile.KeyIndex + 1 : 2;
            keys.WEPKeyIndex.append().SetValue(MapWEPKeyIndexType(index));
        } else if (IsWpa(profile.EncryptionType)) {
            wifi.AuthenticationMode.append().SetValue(L"WPA_PSK");
            const io::CWpaPassPhraseInfo info = wifi.KeyInfo.append().WpaPassPhraseInfo.append();
            // Every WPA variant is written with the same fixed RSN positions, 2 for encryption and
            // 1 for authorization.
            info.RsnEncryption.append().SetValue(MapRsnEncryptionType(2));
            info.RsnAuthorization.append().SetValue(MapRsnAuthorizationType(1));
            ZRIOStack::RegisterTraceSecret(profile.Key);
            info.PassPhrase.append().SetBinaryValue(Utf8Bytes(profile.Key));
        } else {
            // Any encryption that is neither WEP nor one of the WPA positions is written with no
            // key information.
            wifi.AuthenticationMode.append().SetValue(L"open");
        }
        std::wstring uri;
        // The URI is resolved only after the document is complete and is sent along with the
        // remaining progress steps.
        GetResourceUri(uri, kActiveProfile, IoMgmtResourcePositions::ActiveProfile,
                       m_cache->ResourceUris().GetURI(kWifiAdapter));
        return PutXmlDocument(uri, document.get(), kReadTimeoutMs, 0, &steps);
    }));
}

}  // namespace ZRDeviceModel
