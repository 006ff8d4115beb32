#include "discovery/CDiscoveredDevice.h"
#include "discovery/DeviceParsers.h"

#include <cstring>
#include <cwchar>

#include "DiscoveryLog.h"
#include "ZRDiscoverySoapH.h"
#include "platform/utils/StringHelpers.h"

ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

namespace ZRDiscovery {

namespace {

// Texts a printer reports about itself are kept only up to these lengths
// (an IEEE-1284 device ID as a printer's interface carries it; a serial
// number or host name far longer than any real one).
constexpr size_t kMaxDeviceIdChars = 1024;
constexpr size_t kMaxFieldChars = 255;

// The first `maxChars` characters of a UTF-8 text a printer reports, exact.
// A text that is not UTF-8 (a stray byte, an overlong or cut sequence, a
// surrogate) is refused whole: absent and refused texts are empty. The
// record keeps its other texts; a refused one is traced with its `field`.
std::wstring Decode(const char* text, const wchar_t* field, size_t maxChars = kMaxFieldChars)
{
    if (!text) return {};
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    std::wstring wide;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && wide.size() < maxChars) {
        const unsigned char lead = *p;
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        bool valid = length != 0;
        for (size_t i = 1; valid && i < length; ++i) {
            valid = (p[i] & 0xC0) == 0x80;  // also false where the text ends early
            c = (c << 6) | (p[i] & 0x3Fu);
        }
        // SUB (0x1A) stands where the session found bytes that are not UTF-8.
        if (!valid || c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0x1A) {
            ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"Discovery answer: %s is not UTF-8, read as empty", field);
            return {};
        }
        wide += static_cast<wchar_t>(c);
        p += length;
    }
    return wide;
}

}  // namespace

CDiscoveredDevice::CDiscoveredDevice(const IDiscoveredDevice& other)
    : m_id(other.GetId()),
      m_hardwareAddress(other.GetHardwareAddress()),
      m_hostName(other.GetHostName()),
      m_ipAddress(other.GetIPAddress()),
      m_mfg(other.GetMFG()),
      m_mdl(other.GetMDL()),
      m_serialNumber(other.GetSerialNumber()),
      m_services(other.GetServices()),
      m_adapterType(other.GetAdapterType())
{
}

void CDiscoveredDevice::SetFromDeviceId(const std::wstring& deviceId)
{
    CDeviceIdParser parser(deviceId);
    m_mfg = parser.GetValue(L"MFG");
    m_mdl = parser.GetValue(L"MDL");
}

CDiscoveredDeviceXpWSD::CDiscoveredDeviceXpWSD(const qmd__VendorExtensionType& v, const char* endpointAddress,
                                               bool ipv6, bool honourSimAddress)
{
    m_id = Decode(endpointAddress, L"Address");
    if (m_id.empty()) m_id = Decode(v.dd__UUID, L"UUID");
    m_hardwareAddress = Decode(v.dd__HardwareAddress, L"HardwareAddress");
    m_hostName = Decode(v.dd__Hostname, L"Hostname");
    if (ipv6) {
        if (v.dd__IPv6Address.__size > 0 && v.dd__IPv6Address.item)
            m_ipAddress = Decode(v.dd__IPv6Address.item[0], L"IPv6Address");
    } else
        m_ipAddress = Decode(v.dd__IPv4Address, L"IPv4Address");
    m_serialNumber = Decode(v.pwg__SerialNumber, L"SerialNumber");
    SetFromDeviceId(Decode(v.pwg__DeviceId, L"DeviceId", kMaxDeviceIdChars));
    if (v.pwg__Services) m_services = CDeviceServicesParser(Decode(v.pwg__Services, L"Services")).GetMask();
    if (v.pwg__AdapterType)
        m_adapterType = CAdapterTypeParser(Decode(v.pwg__AdapterType, L"AdapterType")).GetAdapterType();
    if (honourSimAddress && v.dd__SimAddress) m_ipAddress = Decode(v.dd__SimAddress, L"SimAddress");
}

CDiscoveredDeviceWSD::CDiscoveredDeviceWSD(const WSDXML_ELEMENT* extension, const wchar_t* transportAddress,
                                           const wchar_t* endpointAddress, bool honourSimAddress)
{
    if (transportAddress) m_ipAddress = CDeviceAddressParser(transportAddress).GetAddress();
    if (endpointAddress) m_id.assign(endpointAddress, ::wcsnlen(endpointAddress, kMaxFieldChars));
    std::wstring simAddress;
    for (const WSDXML_NODE* node = extension ? extension->FirstChild : nullptr; node; node = node->Next) {
        if (node->Type != ElementType) continue;
        auto* element = reinterpret_cast<const WSDXML_ELEMENT*>(node);
        if (!element->FirstChild || element->FirstChild->Type != TextType || !element->Name ||
            !element->Name->LocalName)
            continue;
        const wchar_t* raw = reinterpret_cast<const WSDXML_TEXT*>(element->FirstChild)->Text;
        const std::wstring name = element->Name->LocalName;
        const size_t cap = ZRUtils::EqualsNoCase(name, L"DeviceId") ? kMaxDeviceIdChars : kMaxFieldChars;
        const std::wstring text = raw ? std::wstring(raw, ::wcsnlen(raw, cap)) : L"";
        auto is = [&](const wchar_t* wanted) { return ZRUtils::EqualsNoCase(name, wanted); };
        if (is(L"UUID")) {
            if (m_id.empty()) m_id = text;
        } else if (is(L"HardwareAddress"))
            m_hardwareAddress = text;
        else if (is(L"HostName"))
            m_hostName = text;
        else if (is(L"SerialNumber"))
            m_serialNumber = text;
        else if (is(L"Ipv4Address")) {
            if (m_ipAddress.empty()) m_ipAddress = text;
        } else if (is(L"Services"))
            m_services = CDeviceServicesParser(text).GetMask();
        else if (is(L"DeviceId"))
            SetFromDeviceId(text);
        else if (is(L"AdapterType"))
            m_adapterType = CAdapterTypeParser(text).GetAdapterType();
        else if (is(L"SimAddress"))
            simAddress = text;
    }
    if (honourSimAddress && !simAddress.empty()) m_ipAddress = simAddress;
}

}  // namespace ZRDiscovery
