/*
 * Tests how discovery answers turn into device records. It covers the text parsers for device IDs,
 * service lists, adapter types and addresses, then CDiscoveredDeviceXpWSD built from a gSOAP
 * vendor extension, and CDiscoveredDeviceWSD built from a WSD API element tree. Extension and
 * WsdTree build these inputs by hand; they point at literals or at strings they own, and each
 * record is made while its input is alive. The tests also fix how absent, undecodable and overlong
 * fields read, and when a simulation address replaces the real one.
 */
#include "discovery/CDiscoveredDevice.h"
#include "discovery/DeviceParsers.h"

#include "ZRDiscoverySoapH.h"
#include "platform/logging/testing/TraceToStderr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>

#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace ZRDiscovery;

// A key matches regardless of case, but only at the start of an entry: "XMFG" never matches "MFG",
// and in "MFG:Maker; MDL:Model 7" the leading space hides MDL. The value runs to the next ';' or
// to the end of the text, and spaces inside it are kept. An empty key or an empty ID yields "".
TEST(DeviceParsersTest, DeviceIdValues)
{
    struct Case {
        const wchar_t* id;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"MFG:Maker;MDL:Model 7;CMD:QMJ;", L"MFG", L"Maker"},
        {L"MFG:Maker;MDL:Model 7;CMD:QMJ;", L"MDL", L"Model 7"},
        {L"mfg:Maker;MDL:Model 7;", L"MFG", L"Maker"},
        {L"CMD:QMJ;MDL:Model 7", L"MDL", L"Model 7"},
        {L"XMFG:Other;MFG:Maker;", L"MFG", L"Maker"},
        {L"XMFG:Other;", L"MFG", L""},
        {L"MFG:Maker; MDL:Model 7", L"MDL", L""},
        {L"MFG: Maker ;", L"MFG", L" Maker "},
        {L"MFG:Maker;", L"", L""},
        {L"", L"MFG", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(CDeviceIdParser(c.id).GetValue(c.key), c.value) << c.id << " / " << c.key;
}

TEST(DeviceParsersTest, ServicesAdapterTypesAndAddresses)
{
    // Service words are split on spaces only and compared regardless of case, and repeated spaces
    // do no harm: "Print9100  EWS" gives 0x01 | 0x08 = 0x09. A tab joins the two words into one
    // unknown token, which gives 0. Unknown words add nothing.
    const std::pair<const wchar_t*, int> services[] = {
        {L"Print9100  EWS", 0x09},         {L"print9100", 0x01}, {L"KovrFax Fax", 0x20}, {L"Scan", 0}, {L"", 0},
        {L"DSD KOVR CIFS RestScan", 0x16}, {L"EWS ", 0x08},      {L"Print9100\tEWS", 0},
    };
    for (const auto& [text, mask] : services) EXPECT_EQ(CDeviceServicesParser(text).GetMask(), mask) << text;

    // Adapter names compare regardless of case: "Ethernet" gives 1 and both wifi forms give 2. The
    // bare "WiFi" is not one of them and gives 0.
    const std::pair<const wchar_t*, int> adapters[] = {
        {L"Ethernet", 1}, {L"wifiembedded", 2}, {L"WifiAccessory", 2}, {L"WiFi", 0}, {L"", 0},
    };
    for (const auto& [text, type] : adapters) EXPECT_EQ(CAdapterTypeParser(text).GetAdapterType(), type) << text;

    // Only a dotted IPv4 address is taken out, whether from a URL with any scheme case, from
    // host:port or from the bare address. An octet of 256, a name or a bracketed IPv6 address
    // yields empty text.
    const std::pair<const wchar_t*, const wchar_t*> addresses[] = {
        {L"HTTP://10.0.0.7:80/path", L"10.0.0.7"},
        {L"10.0.0.7:3702", L"10.0.0.7"},
        {L"http://10.0.0.7/wsd", L"10.0.0.7"},
        {L"10.0.0.256", L""},
        {L"printer7", L""},
        {L"[fe80::1]:3702", L""},
        {L"", L""},
        {L"10.0.0.7", L"10.0.0.7"},
    };
    for (const auto& [text, address] : addresses) EXPECT_EQ(CDeviceAddressParser(text).GetAddress(), address) << text;
}

namespace {

// A fully filled vendor extension whose char* fields point at string literals; the const_cast is
// there only because the generated struct's fields are non-const. The ipv6 member owns the pointer
// array that dd__IPv6Address.item points into, so it must outlive any record built after SetIPv6.
struct Extension {
    qmd__VendorExtensionType v{};
    std::vector<char*> ipv6;
    Extension()
    {
        v.dd__HardwareAddress = const_cast<char*>("00:11:22:33:44:55");
        v.dd__UUID = const_cast<char*>("uuid-from-extension");
        v.dd__IPv4Address = const_cast<char*>("198.18.0.10");
        v.dd__Hostname = const_cast<char*>("printer10");
        v.pwg__DeviceId = const_cast<char*>("MFG:Maker;MDL:Model 7;");
        v.pwg__SerialNumber = const_cast<char*>("SN0010");
        v.pwg__Services = const_cast<char*>("Print9100 EWS");
        v.pwg__AdapterType = const_cast<char*>("WifiEmbedded");
    }
    void SetIPv6(std::vector<const char*> items)
    {
        ipv6.clear();
        for (const char* item : items) ipv6.push_back(const_cast<char*>(item));
        // The count and the item pointer are set together from the rebuilt vector, because
        // push_back may have moved its buffer.
        v.dd__IPv6Address.__size = static_cast<int>(ipv6.size());
        v.dd__IPv6Address.item = ipv6.data();
    }
};

}  // namespace

// The endpoint address passed to the constructor becomes the id. The device ID is split into MFG
// and MDL, "Print9100 EWS" gives 0x09 and "WifiEmbedded" gives adapter type 2. Copying the record
// into the base CDiscoveredDevice keeps the values that were derived.
TEST(DiscoveredDeviceTest, XpWSDRecordTakesTheVendorFields)
{
    Extension e;
    CDiscoveredDeviceXpWSD record(e.v, "urn:uuid:endpoint", false);
    EXPECT_STREQ(record.GetId(), L"urn:uuid:endpoint");
    EXPECT_STREQ(record.GetHardwareAddress(), L"00:11:22:33:44:55");
    EXPECT_STREQ(record.GetHostName(), L"printer10");
    EXPECT_STREQ(record.GetIPAddress(), L"198.18.0.10");
    EXPECT_STREQ(record.GetMFG(), L"Maker");
    EXPECT_STREQ(record.GetMDL(), L"Model 7");
    EXPECT_STREQ(record.GetSerialNumber(), L"SN0010");
    EXPECT_EQ(record.GetServices(), 0x09);
    EXPECT_EQ(record.GetAdapterType(), 2);

    CDiscoveredDevice copy(record);
    EXPECT_STREQ(copy.GetSerialNumber(), L"SN0010");
    EXPECT_EQ(copy.GetServices(), 0x09);
}

TEST(DiscoveredDeviceTest, XpWSDRecordIdAddressAndAbsentFields)
{
    Extension e;
    // An empty or null endpoint address falls back to dd:UUID for the id.
    EXPECT_STREQ(CDiscoveredDeviceXpWSD(e.v, "", false).GetId(), L"uuid-from-extension");
    EXPECT_STREQ(CDiscoveredDeviceXpWSD(e.v, nullptr, false).GetId(), L"uuid-from-extension");

    // An IPv6 search never falls back to the IPv4 address.
    EXPECT_STREQ(CDiscoveredDeviceXpWSD(e.v, nullptr, true).GetIPAddress(), L"");
    e.SetIPv6({"fd00::10", "fd00::11"});
    // When IPv6 items are present, the first one becomes the address.
    EXPECT_STREQ(CDiscoveredDeviceXpWSD(e.v, nullptr, true).GetIPAddress(), L"fd00::10");

    // A zero-initialised extension, with every field null, reads as empty text and zero values.
    qmd__VendorExtensionType empty{};
    CDiscoveredDeviceXpWSD blank(empty, nullptr, false);
    EXPECT_STREQ(blank.GetId(), L"");
    EXPECT_STREQ(blank.GetMDL(), L"");
    EXPECT_EQ(blank.GetServices(), 0);
    EXPECT_EQ(blank.GetAdapterType(), 0);

    // Undecodable text reads as empty.
    e.v.dd__Hostname = const_cast<char*>("bad\xff");
    EXPECT_STREQ(CDiscoveredDeviceXpWSD(e.v, nullptr, false).GetHostName(), L"");
}

namespace {

// In a death-test child: a record of an extension whose host name is Latin-1.
void RecordALatin1HostName()
{
    // Tracing is sent to stderr so that EXPECT_EXIT can match the trace line the record writes.
    ZRLogging::testing::TraceEverythingToStderr();
    Extension e;
    e.v.dd__Hostname = const_cast<char*>(
        "Dr\xFC"
        "cker");
    const CDiscoveredDeviceXpWSD record(e.v, nullptr, false);
    // The exit code carries the result out of the child process: 0 only when the host name read as
    // empty and the other fields, checked through the serial number, were still read.
    std::exit(*record.GetHostName() == L'\0' && std::wcscmp(record.GetSerialNumber(), L"SN0010") == 0 ? 0 : 1);
}

}  // namespace

TEST(DiscoveredDeviceDeathTest, AnUndecodableTextIsTracedByItsField)
{
    // EXPECT_EXIT runs the function in a child process and checks both its exit code and that
    // stderr holds the trace naming the Hostname field.
    EXPECT_EXIT(RecordALatin1HostName(), ::testing::ExitedWithCode(0),
                "Discovery answer: Hostname is not UTF-8, read as empty");
}

// A 100000-character serial number is cut to 255 characters. The model taken from a device ID of
// over 100000 characters is bounded to 1024 characters, and the manufacturer in front of it is
// still found.
TEST(DiscoveredDeviceTest, TextsAPrinterReportsAreCut)
{
    Extension e;
    std::string serial(100000, 'S');
    std::string deviceId = "MFG:Maker;MDL:" + std::string(100000, 'M') + ";";
    e.v.pwg__SerialNumber = serial.data();
    e.v.pwg__DeviceId = deviceId.data();
    CDiscoveredDeviceXpWSD record(e.v, "urn:uuid:endpoint", false);
    EXPECT_EQ(std::wcslen(record.GetSerialNumber()), 255u);
    EXPECT_LE(std::wcslen(record.GetMDL()), 1024u);
    EXPECT_STREQ(record.GetMFG(), L"Maker");
}

TEST(DiscoveredDeviceTest, SimAddressRedirectsOnlyWhenEnabled)
{
    Extension e;
    e.v.dd__SimAddress = const_cast<char*>("127.0.0.2");
    EXPECT_STREQ(CDiscoveredDeviceXpWSD(e.v, nullptr, false).GetIPAddress(), L"198.18.0.10");
    // The fourth constructor argument turns the simulation address on; without it dd:SimAddress is
    // ignored. With it on, an empty SimAddress gives an empty IP address and does not fall back to
    // dd:IPv4Address.
    EXPECT_STREQ(CDiscoveredDeviceXpWSD(e.v, nullptr, false, true).GetIPAddress(), L"127.0.0.2");
    e.v.dd__SimAddress = const_cast<char*>("");
    EXPECT_STREQ(CDiscoveredDeviceXpWSD(e.v, nullptr, false, true).GetIPAddress(), L"");
}

namespace {

// A WSD API element tree: an extension element with text children.
class WsdTree {
public:
    // Each call appends one element with a single text child. The name and the text go into the
    // deque m_strings, so the .data() pointers taken earlier stay valid as it grows. The owning
    // vectors keep every node alive while the tree links them by raw pointers.
    void AddText(const wchar_t* localName, const wchar_t* text)
    {
        auto element = std::make_unique<WSDXML_ELEMENT>();
        auto name = std::make_unique<WSDXML_NAME>();
        auto child = std::make_unique<WSDXML_TEXT>();
        m_strings.push_back(localName);
        m_strings.push_back(text);
        name->Space = &m_space;
        // The local name sits second from the back because the text was pushed after it.
        name->LocalName = m_strings[m_strings.size() - 2].data();
        child->Node.Type = TextType;
        child->Text = m_strings.back().data();
        element->Node.Type = ElementType;
        element->Name = name.get();
        element->FirstChild = &child->Node;
        Append(&element->Node);
        m_names.push_back(std::move(name));
        m_texts.push_back(std::move(child));
        m_elements.push_back(std::move(element));
    }
    // Adds a text node directly under the root, so the readers must skip children that are not
    // elements.
    void AddLooseText(const wchar_t* text)
    {
        auto node = std::make_unique<WSDXML_TEXT>();
        m_strings.push_back(text);
        node->Node.Type = TextType;
        node->Text = m_strings.back().data();
        Append(&node->Node);
        m_texts.push_back(std::move(node));
    }
    const WSDXML_ELEMENT* Root() const { return &m_root; }

private:
    // Siblings are chained through Next. The first node becomes the root's FirstChild, and m_last
    // tracks the tail so that each append is a single link.
    void Append(WSDXML_NODE* node)
    {
        if (m_last)
            m_last->Next = node;
        else
            m_root.FirstChild = node;
        m_last = node;
    }
    // Every element shares this one namespace, so the tests vary only the local names.
    WSDXML_NAMESPACE m_space{L"urn:dd", L"dd", nullptr, 0, 0};
    WSDXML_ELEMENT m_root{};
    WSDXML_NODE* m_last = nullptr;
    std::deque<std::wstring> m_strings;  // stable addresses as it grows
    std::vector<std::unique_ptr<WSDXML_ELEMENT>> m_elements;
    std::vector<std::unique_ptr<WSDXML_NAME>> m_names;
    std::vector<std::unique_ptr<WSDXML_TEXT>> m_texts;
};

}  // namespace

// From the "uuid" and "UUID" elements the record takes "uuid-1", yet from two SerialNumber
// elements it takes the later one, "SN2". The loose text node is skipped. "EWS" gives 0x08 and
// "Ethernet" gives 1.
TEST(DiscoveredDeviceTest, WSDRecordReadsChildElementsByLocalName)
{
    WsdTree tree;
    tree.AddText(L"uuid", L"uuid-1");
    tree.AddText(L"UUID", L"uuid-2");
    tree.AddLooseText(L"noise");
    tree.AddText(L"Hostname", L"printer11");
    tree.AddText(L"HardwareAddress", L"aa:bb");
    tree.AddText(L"SerialNumber", L"SN1");
    tree.AddText(L"SerialNumber", L"SN2");
    tree.AddText(L"Ipv4Address", L"10.0.0.9");
    tree.AddText(L"Services", L"EWS");
    tree.AddText(L"DeviceId", L"MFG:Maker;MDL:Model 9;");
    tree.AddText(L"AdapterType", L"Ethernet");
    tree.AddText(L"SimAddress", L"127.0.0.3");

    CDiscoveredDeviceWSD fromTransport(tree.Root(), L"10.0.0.7:3702", nullptr);
    EXPECT_STREQ(fromTransport.GetId(), L"uuid-1");
    EXPECT_STREQ(fromTransport.GetHostName(), L"printer11");
    EXPECT_STREQ(fromTransport.GetHardwareAddress(), L"aa:bb");
    EXPECT_STREQ(fromTransport.GetSerialNumber(), L"SN2");
    EXPECT_STREQ(fromTransport.GetIPAddress(), L"10.0.0.7");
    EXPECT_EQ(fromTransport.GetServices(), 0x08);
    EXPECT_STREQ(fromTransport.GetMDL(), L"Model 9");
    EXPECT_EQ(fromTransport.GetAdapterType(), 1);

    CDiscoveredDeviceWSD fromElement(tree.Root(), L"[fe80::1]:3702", L"urn:uuid:endpoint");
    EXPECT_STREQ(fromElement.GetId(), L"urn:uuid:endpoint");
    EXPECT_STREQ(fromElement.GetIPAddress(), L"10.0.0.9");

    EXPECT_STREQ(CDiscoveredDeviceWSD(tree.Root(), nullptr, nullptr, true).GetIPAddress(), L"127.0.0.3");

    WsdTree emptySim;
    emptySim.AddText(L"SimAddress", L"");
    // Unlike the XpWSD record, an empty SimAddress here falls back to the transport address.
    EXPECT_STREQ(CDiscoveredDeviceWSD(emptySim.Root(), L"10.0.0.7", nullptr, true).GetIPAddress(), L"10.0.0.7");
    // A null tree with no addresses reads as an empty record.
    EXPECT_STREQ(CDiscoveredDeviceWSD(nullptr, nullptr, nullptr).GetId(), L"");

    // The endpoint address is cut as the texts of the extension are.
    const std::wstring endpoint(100000, L'e');
    // The 100000-character endpoint becomes an id of exactly 255 characters.
    EXPECT_EQ(std::wcslen(CDiscoveredDeviceWSD(nullptr, nullptr, endpoint.c_str()).GetId()), 255u);
}
