/*
 * Turns the texts a printer reports into record values. It looks up a key in an IEEE-1284 device
 * ID, builds a bit mask from a services list, picks an adapter kind, and extracts an IPv4 host
 * from a transport address. Matching is case-insensitive throughout, and unmatched input adds
 * nothing.
 */
#include "discovery/DeviceParsers.h"
#include "discovery/IDiscoveredDevice.h"

#include "platform/utils/StringHelpers.h"

#include <algorithm>
#include <cwctype>

namespace ZRDiscovery {

namespace {

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

}  // namespace

std::wstring CDeviceIdParser::GetValue(const std::wstring& key) const
{
    if (key.empty()) return {};
    // Lowering changes no length, so positions found in the lowered copy index the original, and
    // the value keeps its case.
    const std::wstring text = Lower(m_deviceId);
    const std::wstring wanted = Lower(key) + L":";
    size_t start;
    if (text.compare(0, wanted.size(), wanted) == 0)
        start = wanted.size();
    else {
        // Only a whole key after a separator: "XMFG:" is not "MFG:".
        size_t at = text.find(L";" + wanted);
        if (at == std::wstring::npos) return {};
        // Example: in "MFG:Acme;MDL:X1;" the key MDL finds ";mdl:" at 8, giving start 13 and end
        // 15, so the value is "X1"; with no closing ';' the value runs to the end.
        start = at + 1 + wanted.size();
    }
    size_t end = m_deviceId.find(L';', start);
    return m_deviceId.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

CDeviceServicesParser::CDeviceServicesParser(const std::wstring& services) : m_services(services)
{
    // Several tokens map to the same bit: KOVR sets the DSD bit like DSD, and KovrFax sets the Fax
    // bit like Fax.
    static const struct {
        const wchar_t* token;
        int bit;
    } kTokens[] = {
        {L"Print9100", DeviceServicePrint9100},
        {L"RestScan", DeviceServiceRestScan},
        {L"CIFS", DeviceServiceCIFS},
        {L"EWS", DeviceServiceEWS},
        {L"DSD", DeviceServiceDSD},
        {L"KOVR", DeviceServiceDSD},
        {L"Fax", DeviceServiceFax},
        {L"KovrFax", DeviceServiceFax},
    };
    size_t start = 0;
    // Tokens split on single spaces, and doubled spaces give empty tokens that match nothing.
    // Start reaching size+1 ends the loop after the last token; unknown tokens are skipped.
    while (!m_services.empty() && start <= m_services.size()) {
        size_t end = m_services.find(L' ', start);
        if (end == std::wstring::npos) end = m_services.size();
        const std::wstring token = m_services.substr(start, end - start);
        for (const auto& entry : kTokens) {
            if (ZRUtils::EqualsNoCase(token, entry.token)) {
                m_mask |= entry.bit;
                break;
            }
        }
        start = end + 1;
    }
}

CAdapterTypeParser::CAdapterTypeParser(const std::wstring& adapterType)
{
    // Any other text leaves the adapter type as it was initialised.
    if (ZRUtils::EqualsNoCase(adapterType, L"Ethernet"))
        m_adapterType = 1;
    else if (ZRUtils::EqualsNoCase(adapterType, L"WifiEmbedded") ||
             ZRUtils::EqualsNoCase(adapterType, L"WifiAccessory"))
        m_adapterType = 2;
}

CDeviceAddressParser::CDeviceAddressParser(const std::wstring& text) : m_text(text)
{
    std::wstring host = m_text;
    if (ZRUtils::EqualsNoCase(host.substr(0, 7), L"http://")) host.erase(0, 7);
    size_t cut = host.find(L':');
    if (cut == std::wstring::npos) cut = host.find(L'/');
    if (cut != std::wstring::npos) host.resize(cut);
    if (ZRUtils::IsIPv4Literal(host)) m_address = host;
}

}  // namespace ZRDiscovery
