// Adapters, IP settings, Wi-Fi power and validation codes, and the text
// mappings of the I/O-management enumerations.
#include "devicemodel/configadaptors/IoMgmtDataAdaptorHelper.h"

#include <cwctype>
#include <new>

#include "ConfigDocumentSupport.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/ManifestDataAdaptorHelper.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "platform/utils/Progress.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

namespace dd = ZRConfigXml::dd;
namespace io = ZRConfigXml::io;
namespace wifi = ZRConfigXml::wifi;

// Read time-out of 30 s given to every configuration fetch and PUT in this file; each of them
// passes 0 as the write time-out.
constexpr ULONG kReadTimeoutMs = 30000;
// Document type names passed to the cache and the manifest; kWifiAdapter is also the key whose
// cached URI WifiAdapterUri returns.
const wchar_t* const kAdapters = L"io:IoMgmtResourceType/Adapters";
const wchar_t* const kWifiAdapter = L"io:IoMgmtResourceType/WifiAdapter";
const wchar_t* const kActiveProfile = L"io:IoMgmtResourceType/ActiveProfile";
const wchar_t* const kProtocols = L"io:IoMgmtResourceType/Protocols";
const wchar_t* const kVsaCodes = L"io:IoMgmtResourceType/VsaCodes";

// Mapped values that SetConfigMethod compares against: the manual method, which writes fixed
// addresses, and the two Wi-Fi port types, the only ones it writes for.
constexpr LONG kConfigMethodManual = 6;
constexpr LONG kPortWifiAccessory = 6, kPortWifiEmbedded = 7;

// One mapper per generated enumeration, built during static initialisation; the second argument is
// the number of literals that type is expected to have.
const CEnumerationMapper s_onOff(dd::COnOffType::GetEnumerationValues(), 2);
const CEnumerationMapper s_enableDisable(dd::CEnableDisableType::GetEnumerationValues(), 2);
const CEnumerationMapper s_resourceType(io::CIoMgmtResourceTypeType::GetEnumerationValues(), 20);
const CEnumerationMapper s_rsnAuthorization(wifi::CRsnAuthorizationType::GetEnumerationValues(), 3);
const CEnumerationMapper s_rsnEncryption(wifi::CRsnEncryptionType::GetEnumerationValues(), 5);
const CEnumerationMapper s_wepBitDepth(wifi::CWEPBitDepthType::GetEnumerationValues(), 2);
const CEnumerationMapper s_wepKeyIndex(wifi::CWEPKeyIndexType::GetEnumerationValues(), 5);
const CEnumerationMapper s_portType(dd::CDeviceConnectivityPortTypeType::GetEnumerationValues(), 14);
const CEnumerationMapper s_communicationMode(wifi::CCommunicationModeType::GetEnumerationValues(), 2);
const CEnumerationMapper s_compatibility(wifi::CCompatibilityType::GetEnumerationValues(), 2);
const CEnumerationMapper s_encryptionType(wifi::CEncryptionTypeType::GetEnumerationValues(), 6);
const CEnumerationMapper s_authenticationMode(wifi::CAuthenticationModeType::GetEnumerationValues(), 7);
const CEnumerationMapper s_configMethod(dd::CConfigMethodType::GetEnumerationValues(), 8);
const CEnumerationMapper s_severity(dd::CSeverityType::GetEnumerationValues(), 6);

// Text to mapped value, with 0 for any text the mapper rejects, so 0 is also the result of a
// failed mapping.
LONG ToValue(const CEnumerationMapper& mapper, const std::wstring& text)
{
    LONG value = 0;
    return SUCCEEDED(StringToEnum(mapper, text, value)) ? value : 0;
}

// Value to literal, with an empty string for a value the mapper rejects; SetConfigMethod relies on
// that empty result to refuse unknown method and port values.
std::wstring ToText(const CEnumerationMapper& mapper, LONG value)
{
    std::wstring text;
    return SUCCEEDED(EnumToString(value, mapper, text)) ? text : std::wstring();
}

// Case-insensitive prefix test, one character at a time through towlower; an empty prefix matches
// any text.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
    return true;
}

// A fetch's failure, or E_POINTER for a success without document.
HRESULT NoDocumentResult(HRESULT hr)
{
    return FAILED(hr) ? hr : E_POINTER;
}

// Parses a resource node of the configuration set with the resource-map
// parser (the node is the same element in both bindings).
HRESULT ParseNode(const ZRConfigXml::map::CResourceNode& node, ResourceMap& parsed)
{
    CResourceMapDataAdaptorHelper parser;
    // The node is wrapped in the other binding's type and parsed with an empty base string; the
    // result maps each resource key to its list of descriptions.
    return parser.ParseResourceNode(ZRKovrXml::map::CResourceNode(node.GetNode()), std::wstring(), parsed);
}

}  // namespace

// Mappings ------------------------------------------------------------------

#define ZR_MAP_TO_VALUE(Name, mapper)                                     \
    LONG CIoMgmtDataAdaptorHelper::Name(const std::wstring& text)         \
    {                                                                     \
        ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::" #Name); \
        return ToValue(mapper, text);                                     \
    }
// Each generated mapping method logs its scope and defers to ToValue or ToText, so failed mappings
// give 0 or an empty string instead of an error.
#define ZR_MAP_TO_TEXT(Name, mapper)                                      \
    std::wstring CIoMgmtDataAdaptorHelper::Name(LONG value)               \
    {                                                                     \
        ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::" #Name); \
        return ToText(mapper, value);                                     \
    }

// Some enumerations map one way only: resource type, compatibility and severity go from text to
// value, while the RSN and WEP types go from value to text.
ZR_MAP_TO_VALUE(MapPowerState, s_onOff)
ZR_MAP_TO_TEXT(MapPowerState, s_onOff)
ZR_MAP_TO_VALUE(MapFeatureState, s_enableDisable)
ZR_MAP_TO_TEXT(MapFeatureState, s_enableDisable)
ZR_MAP_TO_VALUE(MapIoMgmtResourceType, s_resourceType)
ZR_MAP_TO_VALUE(MapConfigMethod, s_configMethod)
ZR_MAP_TO_TEXT(MapConfigMethod, s_configMethod)
ZR_MAP_TO_VALUE(MapConnectivityPortType, s_portType)
ZR_MAP_TO_TEXT(MapConnectivityPortType, s_portType)
ZR_MAP_TO_VALUE(MapCommunicationMode, s_communicationMode)
ZR_MAP_TO_TEXT(MapCommunicationMode, s_communicationMode)
ZR_MAP_TO_VALUE(MapCompatibility, s_compatibility)
ZR_MAP_TO_VALUE(MapEncryptionType, s_encryptionType)
ZR_MAP_TO_TEXT(MapEncryptionType, s_encryptionType)
ZR_MAP_TO_VALUE(MapAuthenticationMode, s_authenticationMode)
ZR_MAP_TO_TEXT(MapAuthenticationMode, s_authenticationMode)
ZR_MAP_TO_VALUE(MapSeverityType, s_severity)
ZR_MAP_TO_TEXT(MapRsnAuthorizationType, s_rsnAuthorization)
ZR_MAP_TO_TEXT(MapRsnEncryptionType, s_rsnEncryption)
ZR_MAP_TO_TEXT(MapWEPBitDepthType, s_wepBitDepth)
ZR_MAP_TO_TEXT(MapWEPKeyIndexType, s_wepKeyIndex)

// Construction and shared internals -----------------------------------------

CIoMgmtDataAdaptorHelper::CIoMgmtDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                                                   const CManifestInformation& manifest)
    : m_manifest(manifest)
{
    // Either pointer may be null: methods that use m_cache directly check it first, and both are
    // passed on through Get().
    m_cache.Assign(cache);
    m_client.Assign(client);
}

CIoMgmtDataAdaptorHelper::~CIoMgmtDataAdaptorHelper() = default;

void CIoMgmtDataAdaptorHelper::GetResourceUri(std::wstring& uri, const std::wstring& key, LONG position,
                                              const std::wstring& prefix) const
{
    // Cleared first, so every early return and every lookup without a match leaves an empty URI.
    uri.clear();
    std::vector<ResourceDescription> descriptions;
    if (FAILED(m_manifest.GetResourceDescription(key, descriptions))) return;
    for (const ResourceDescription& description : descriptions) {
        // Takes the first description whose type maps to position and, when a prefix is given,
        // whose URI is strictly longer than the prefix and starts with it ignoring case; a URI
        // equal to the prefix is skipped.
        if (ToValue(s_resourceType, description.ResourceTypeValue) != position) continue;
        if (!prefix.empty() &&
            (description.ResourceURI.size() <= prefix.size() || !StartsWithNoCase(description.ResourceURI, prefix)))
            continue;
        uri = description.ResourceURI;
        return;
    }
}

std::wstring CIoMgmtDataAdaptorHelper::WifiAdapterUri() const
{
    // Empty without a cache; otherwise the URI that the cache's resource table holds for the Wi-Fi
    // adapter type.
    return m_cache ? m_cache->ResourceUris().GetURI(kWifiAdapter) : std::wstring();
}

HRESULT CIoMgmtDataAdaptorHelper::GetXmlDocument(const std::wstring& type, const std::wstring& uri,
                                                 IXmlDocument** out, ULONG readTimeoutMs, ULONG writeTimeoutMs,
                                                 ZRUtils::IProgress* progress)
{
    // Both wrappers bind this helper's cache and client to the shared configuration-document
    // functions.
    return GetConfigDocumentWithTimeouts(m_cache.Get(), m_client.Get(), type, uri, out, readTimeoutMs, writeTimeoutMs,
                                         progress);
}

HRESULT CIoMgmtDataAdaptorHelper::PutXmlDocument(const std::wstring& uri, IXmlDocument* document, ULONG readTimeoutMs,
                                                 ULONG writeTimeoutMs, ZRUtils::IProgress* progress)
{
    return PutConfigDocument(m_client.Get(), uri, document, readTimeoutMs, writeTimeoutMs, progress);
}

HRESULT CIoMgmtDataAdaptorHelper::GetAdapter(io::CAdapter& adapter, LONG position, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::GetAdapter");
    CXmlDocumentRef document;
    // Fetched with an empty URI and only the read time-out set.
    const HRESULT hr = GetXmlDocument(kAdapters, std::wstring(), &document, kReadTimeoutMs, 0, progress);
    // The document is tested before hr, so only a missing document stops here; a success without
    // one reports E_POINTER.
    if (!document) return zrLog.SetResult(NoDocumentResult(hr));
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        if (!config.Adapters.exists()) return DM_E_ELEMENT_MISSING;
        // Returns the first adapter whose resource node parses to a first key with exactly one
        // description of the wanted type; adapters without a node, with a parse failure or with
        // another shape are skipped, not treated as errors.
        for (auto it = config.Adapters.first().Adapter.all(); !it.atEnd(); it.next()) {
            const io::CAdapter candidate = it.current();
            if (!candidate.ResourceNode.exists()) continue;
            ResourceMap parsed;
            if (FAILED(ParseNode(candidate.ResourceNode.first(), parsed)) || parsed.empty() ||
                parsed.begin()->second.size() != 1)
                continue;
            if (ToValue(s_resourceType, parsed.begin()->second.front().ResourceTypeValue) != position) continue;
            adapter = candidate;
            return S_OK;
        }
        // Reached when the list is empty or no adapter matched.
        return DM_E_ELEMENT_MISSING;
    }));
}

// Wi-Fi power and lock ------------------------------------------------------

HRESULT CIoMgmtDataAdaptorHelper::GetWifiPower(LONG& powerState, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::GetWifiPower");
    io::CAdapter adapter;
    // The adapter is found by the Wi-Fi position in its own resource node, not by port type as
    // GetIPSettings does.
    const HRESULT hr = GetAdapter(adapter, IoMgmtResourcePositions::WifiAdapter, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        if (!adapter.HardwareConfig.exists() || !adapter.HardwareConfig.first().Power.exists())
            return DM_E_ELEMENT_MISSING;
        // A power literal that does not map becomes 0 through ToValue, not an error.
        powerState = MapPowerState(adapter.HardwareConfig.first().Power.first().GetValue());
        return S_OK;
    }));
}

HRESULT CIoMgmtDataAdaptorHelper::IsWifiAdminDisabled(bool& disabled, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::IsWifiAdminDisabled");
    io::CAdapter adapter;
    const HRESULT hr = GetAdapter(adapter, IoMgmtResourcePositions::WifiAdapter, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        // A missing HardwareConfig or AdminDisabled reports DM_E_ELEMENT_MISSING; disabled is then
        // left as the caller passed it.
        if (!adapter.HardwareConfig.exists() || !adapter.HardwareConfig.first().AdminDisabled.exists())
            return DM_E_ELEMENT_MISSING;
        disabled = PrinterBoolean(adapter.HardwareConfig.first().AdminDisabled.first().GetValue());
        return S_OK;
    }));
}

HRESULT CIoMgmtDataAdaptorHelper::SetWifiPower(LONG powerState, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::SetWifiPower");
    if (!m_cache) return zrLog.SetResult(E_UNEXPECTED);
    CXmlDocumentRef document;
    // A fresh empty Wi-Fi adapter document is built, not the fetched one edited, so only
    // HardwareConfig/Power is sent.
    const HRESULT hr = m_cache->CreateEmptyDocument(kWifiAdapter, &document);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_POINTER);
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        // The empty document must already carry an Adapter root; RequiredElement is given its name
        // for the error.
        const io::CAdapter adapter = RequiredElement(config.Adapter, "io:Adapter");
        // MapPowerState gives an empty string for a value it cannot map, and that empty text is
        // what gets written.
        adapter.HardwareConfig.append().Power.append().SetValue(MapPowerState(powerState));
        // PUT to the cache's Wi-Fi adapter URI; m_cache was checked above, so that URI comes from
        // the cache's table.
        return PutXmlDocument(WifiAdapterUri(), document.get(), kReadTimeoutMs, 0, progress);
    }));
}

// IP settings -----------------------------------------------------------------

HRESULT CIoMgmtDataAdaptorHelper::GetIPSettings(LONG portType, std::list<AdapterIPSettings>& settings,
                                                ZRUtils::IProgress* progress)
{
    // The single port type is wrapped in a one-element set.
    return GetIPSettings(std::set<LONG>{portType}, settings, progress);
}

HRESULT CIoMgmtDataAdaptorHelper::GetIPSettings(const std::set<LONG>& portTypes,
                                                std::list<AdapterIPSettings>& settings, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::GetIPSettings");
    // Two steps: the Adapters fetch, and then the walk over the adapters.
    ZRUtils::CProgressAggregator steps(progress, 2);
    CXmlDocumentRef document;
    const HRESULT hr = GetXmlDocument(kAdapters, std::wstring(), &document, kReadTimeoutMs, 0, &steps);
    if (!document) return zrLog.SetResult(NoDocumentResult(hr));
    if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        if (!config.Adapters.exists()) return DM_E_ELEMENT_MISSING;
        // Cleared only once the Adapters root is found, so an earlier failure leaves the caller's
        // list as it was.
        settings.clear();
        const io::CAdapters adapters = config.Adapters.first();
        unsigned count = 0;
        // Adapters are counted first so the per-adapter aggregator gets one step for each, or 1
        // for an empty list; with 3 adapters each matched adapter steps one third.
        for (auto it = adapters.Adapter.all(); !it.atEnd(); it.next()) ++count;
        ZRUtils::CProgressAggregator perAdapter(&steps, count == 0 ? 1 : count);
        for (auto it = adapters.Adapter.all(); !it.atEnd(); it.next()) {
            const io::CAdapter adapter = it.current();
            if (!adapter.HardwareConfig.exists() ||
                !adapter.HardwareConfig.first().DeviceConnectivityPortType.exists())
                continue;
            const LONG portType =
                MapConnectivityPortType(adapter.HardwareConfig.first().DeviceConnectivityPortType.first().GetValue());
            // Adapters without a port type, or whose mapped type is not requested, are skipped and
            // do not step the aggregator.
            if (portTypes.count(portType) == 0) continue;
            AdapterIPSettings read;
            const HRESULT readResult = ReadAdapterSettings(adapter, read, &perAdapter);
            // One adapter that cannot be read fails the whole call; settings keeps the adapters
            // already read before it.
            if (FAILED(readResult)) return readResult;
            settings.push_back(std::move(read));
            if (!perAdapter.Step(0)) return DM_E_CANCELLED;
        }
        return S_OK;
    }));
}

HRESULT CIoMgmtDataAdaptorHelper::ReadAdapterSettings(const io::CAdapter& adapter, AdapterIPSettings& settings,
                                                      ZRUtils::IProgress* progress)
{
    // A single step, handed to the Protocols fetch.
    ZRUtils::CProgressAggregator steps(progress, 1);
    if (!adapter.ResourceNode.exists()) return DM_E_ELEMENT_MISSING;
    ResourceMap parsed;
    HRESULT hr = ParseNode(adapter.ResourceNode.first(), parsed);
    if (FAILED(hr)) return hr;
    // The node's first key must have exactly one description; that key becomes ResourceKey and its
    // URI the prefix that selects this adapter's Protocols resource.
    if (parsed.empty() || parsed.begin()->second.size() != 1) return DM_E_ELEMENT_MISSING;
    const std::wstring resourceKey = parsed.begin()->first;
    const std::wstring prefix = parsed.begin()->second.front().ResourceURI;
    std::wstring uri;
    // The URI stays empty when no Protocols entry of the manifest extends the prefix.
    GetResourceUri(uri, kProtocols, IoMgmtResourcePositions::Protocols, prefix);
    CXmlDocumentRef document;
    hr = GetXmlDocument(kProtocols, uri, &document, kReadTimeoutMs, 0, &steps);
    if (!document) return NoDocumentResult(hr);
    const CZRConfigXml config = ConfigDocumentOf(document.get());
    if (!config.Protocols.exists()) return DM_E_ELEMENT_MISSING;
    // Reset only after the Protocols root is found, so failures before this leave settings as the
    // caller passed it.
    settings = AdapterIPSettings();
    settings.ResourceKey = resourceKey;
    // HardwareConfig is required here; its port type, MAC address and connection flag are
    // optional.
    const io::CHardwareConfig hardware = RequiredElement(adapter.HardwareConfig, "io:HardwareConfig");
    if (hardware.DeviceConnectivityPortType.exists())
        settings.ConnectivityPortType =
            MapConnectivityPortType(hardware.DeviceConnectivityPortType.first().GetValue());
    if (hardware.MacAddress.exists()) settings.MacAddress = hardware.MacAddress.first().GetValue();
    if (hardware.IsConnected.exists()) settings.IsConnected = PrinterBoolean(hardware.IsConnected.first().GetValue());
    // Every Protocol element is read in turn, so a later one overwrites the server fields and
    // appends its addresses after those of an earlier one.
    for (auto it = config.Protocols.first().Protocol.all(); !it.atEnd(); it.next()) {
        const io::CProtocol protocol = it.current();
        // Server addresses and WINS names shared by both families, copied into whichever family
        // block is passed in.
        const auto readServers = [&](auto& target) {
            if (protocol.DHCPServerIPAddress.exists())
                target.DHCPServerIPAddress = protocol.DHCPServerIPAddress.first().GetValue();
            if (protocol.DNSServerIPAddress.exists())
                target.DNSServerIPAddress = protocol.DNSServerIPAddress.first().GetValue();
            if (protocol.SecondaryDNSServerIPAddress.exists())
                target.SecondaryDNSServerIPAddress = protocol.SecondaryDNSServerIPAddress.first().GetValue();
            if (protocol.WINSServerName.exists()) target.WINSServerName = protocol.WINSServerName.first().GetValue();
            if (protocol.SecondaryWINSServerName.exists())
                target.SecondaryWINSServerName = protocol.SecondaryWINSServerName.first().GetValue();
        };
        // A family counts only when its element maps to 1 through the enable/disable mapper;
        // otherwise none of its fields or addresses are read.
        if (protocol.IPv4.exists() && MapFeatureState(protocol.IPv4.first().GetValue()) == 1) {
            settings.IPv4.Enabled = true;
            readServers(settings.IPv4);
            if (protocol.Addresses.exists() && protocol.Addresses.first().IPv4Addresses.exists()) {
                for (auto a = protocol.Addresses.first().IPv4Addresses.first().IPv4Address.all(); !a.atEnd();
                     a.next()) {
                    const io::CIPv4Address address = a.current();
                    IPv4AddressRecord record;
                    if (address.IPv4Address.exists()) record.IPv4Address = address.IPv4Address.first().GetValue();
                    if (address.SubnetMask.exists()) record.SubnetMask = address.SubnetMask.first().GetValue();
                    if (address.DefaultGateway.exists())
                        record.DefaultGateway = address.DefaultGateway.first().GetValue();
                    if (address.ConfigMethod.exists())
                        record.ConfigMethod = MapConfigMethod(address.ConfigMethod.first().GetValue());
                    settings.IPv4.Addresses.push_back(std::move(record));
                }
            }
        }
        // The IPv6 block follows the same rules, with address and prefix length per record.
        if (protocol.IPv6.exists() && MapFeatureState(protocol.IPv6.first().GetValue()) == 1) {
            settings.IPv6.Enabled = true;
            readServers(settings.IPv6);
            if (protocol.Addresses.exists() && protocol.Addresses.first().IPv6Addresses.exists()) {
                for (auto a = protocol.Addresses.first().IPv6Addresses.first().IPv6Address.all(); !a.atEnd();
                     a.next()) {
                    const io::CIPv6Address address = a.current();
                    IPv6AddressRecord record;
                    if (address.IPv6Address.exists()) record.IPv6Address = address.IPv6Address.first().GetValue();
                    if (address.IPAddressPrefixLength.exists())
                        record.IPAddressPrefixLength = address.IPAddressPrefixLength.first().GetIntValue();
                    settings.IPv6.Addresses.push_back(std::move(record));
                }
            }
        }
    }
    return S_OK;
}

HRESULT CIoMgmtDataAdaptorHelper::SetConfigMethod(const AdapterIPSettings& settings, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::SetConfigMethod");
    ZRUtils::CProgressAggregator steps(progress, 3);
    // Only the first IPv4 record is used: its method must map to a literal, and the manual method
    // also needs address, mask and gateway.
    if (settings.IPv4.Addresses.empty()) return zrLog.SetResult(E_INVALIDARG);
    const IPv4AddressRecord& record = settings.IPv4.Addresses.front();
    const std::wstring method = MapConfigMethod(record.ConfigMethod);
    if (method.empty()) return zrLog.SetResult(E_INVALIDARG);
    const bool manual = record.ConfigMethod == kConfigMethodManual;
    if (manual && (record.IPv4Address.empty() || record.SubnetMask.empty() || record.DefaultGateway.empty()))
        return zrLog.SetResult(E_INVALIDARG);
    // The port type must map to a literal before the Wi-Fi-only test below.
    if (MapConnectivityPortType(settings.ConnectivityPortType).empty()) return zrLog.SetResult(E_INVALIDARG);
    // Only a Wi-Fi adapter's active profile takes the method: say so rather
    // than report a write that never happened.
    if (settings.ConnectivityPortType != kPortWifiEmbedded && settings.ConnectivityPortType != kPortWifiAccessory)
        return zrLog.SetResult(ConfigError_NotSupported);
    if (!m_cache) return zrLog.SetResult(E_UNEXPECTED);
    CXmlDocumentRef document;
    const HRESULT hr = m_cache->CreateEmptyDocument(kActiveProfile, &document);
    // A failed creation returns its HRESULT and a success without a document returns E_POINTER.
    if (!document) return zrLog.SetResult(FAILED(hr) ? hr : E_POINTER);
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        const io::CProfile profile = RequiredElement(config.Profile, "io:Profile");
        // Built on an empty profile: NetworkProfile/IPv4Network with IPv4 enabled, then either the
        // fixed address, mask and gateway or the auto-assignment method.
        const io::CIPv4Network network = profile.NetworkProfile.append().IPv4Network.append();
        network.IPv4.append().SetValue(L"enabled");
        if (manual) {
            network.IPAddress.append().SetValue(record.IPv4Address);
            network.SubnetMask.append().SetValue(record.SubnetMask);
            network.DefaultGateway.append().SetValue(record.DefaultGateway);
        } else {
            network.IPv4AutoAssignmentPriority.append().ConfigMethod.append().SetValue(method);
        }
        std::wstring uri;
        // The active profile URI is the first manifest entry that extends the Wi-Fi adapter's URI;
        // with no adapter URI the prefix is empty and the first active-profile entry is taken.
        GetResourceUri(uri, kActiveProfile, IoMgmtResourcePositions::ActiveProfile, WifiAdapterUri());
        // The three-step aggregator is passed only to the PUT.
        return PutXmlDocument(uri, document.get(), kReadTimeoutMs, 0, &steps);
    }));
}

// Validation codes --------------------------------------------------------------

HRESULT CIoMgmtDataAdaptorHelper::GetVsaCodes(std::list<VsaCodeRecord>& codes, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CIoMgmtDataAdaptorHelper::GetVsaCodes");
    if (!m_cache) return zrLog.SetResult(E_UNEXPECTED);
    CXmlDocumentRef document;
    // Fetched directly from the cache with the caller's progress and no time-out override.
    const HRESULT hr = m_cache->GetDocument(kVsaCodes, &document, progress);
    if (!document) return zrLog.SetResult(NoDocumentResult(hr));
    return zrLog.SetResult(Guarded([&]() -> HRESULT {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        if (!config.VsaCodes.exists()) return DM_E_ELEMENT_MISSING;
        // Cleared only once VsaCodes is present; each VsaCode adds one record, with Severity and
        // RuleNumber left at their defaults when absent.
        codes.clear();
        for (auto it = config.VsaCodes.first().VsaCode.all(); !it.atEnd(); it.next()) {
            const wifi::CVsaCode code = it.current();
            VsaCodeRecord record;
            if (code.Severity.exists()) record.Severity = MapSeverityType(code.Severity.first().GetValue());
            if (code.RuleNumber.exists())
                record.RuleNumber = static_cast<std::int32_t>(code.RuleNumber.first().GetIntegerValue());
            codes.push_back(record);
        }
        return S_OK;
    }));
}

}  // namespace ZRDeviceModel
