/*
 * Tests the gSOAP discovery message layer: the vendor namespace URIs, the exact text SendProbe and
 * SendResolve write, and how ReadHello, ReadBye, ReadProbeMatches and ReadResolveMatches parse
 * received envelopes. Writing goes to an ostringstream set as the context's os. Reading takes an
 * istringstream set as is, then BeginReceive, one Read call and EndReceive, in that order. Parsed
 * records point into the context's storage, so each SoapContext must outlive what was read from
 * it. The cases pin down member order, foreign prefixes, duplicates, foreign elements and
 * malformed input.
 */
#include "messages/DiscoveryMessages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace ZRDiscovery;

namespace {

// One gSOAP context per test; its storage goes with it.
class SoapContext {
public:
    SoapContext()
    {
        // Each test gets a fresh context prepared by InitDiscoverySoap before any send or read.
        soap = soap_new();
        InitDiscoverySoap(soap);
    }
    ~SoapContext()
    {
        // The teardown follows gSOAP's order: soap_destroy frees the managed C++ objects, soap_end
        // frees the temporary data, and soap_free frees the context last.
        soap_destroy(soap);
        soap_end(soap);
        soap_free(soap);
    }
    // Copying is deleted because two copies would tear down the same context twice.
    SoapContext(const SoapContext&) = delete;
    SoapContext& operator=(const SoapContext&) = delete;
    struct soap* soap;
};

// The opening tag the writer is expected to emit, with the prefixes bound in this order. The
// vendor URIs come from the same functions the writer uses, so the golden texts follow SchemaBase.
std::string Envelope()
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:pwg=\"" +
           PwgNamespace() +
           "\" "
           "xmlns:dd=\"" +
           DdNamespace() +
           "\" "
           "xmlns:qmd=\"" +
           QmdNamespace() +
           "\" "
           "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">";
}

// Every header block we write carries mustUnderstand, with an anonymous ReplyTo and the discovery
// URN as To. Only MessageID and Action vary between messages.
std::string RequestHeader(const char* messageId, const char* action)
{
    return std::string(
               "<SOAP-ENV:Header>"
               "<wsa:MessageID SOAP-ENV:mustUnderstand=\"true\">") +
           messageId +
           "</wsa:MessageID>"
           "<wsa:ReplyTo SOAP-ENV:mustUnderstand=\"true\"><wsa:Address>"
           "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:Address></wsa:ReplyTo>"
           "<wsa:To SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
           "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">" +
           action +
           "</wsa:Action>"
           "</SOAP-ENV:Header>";
}

// Runs one send against a fresh context that writes into a string stream. It checks that the send
// returned SOAP_OK and returns the exact text written.
template <class Send>
std::string Written(Send send)
{
    SoapContext ctx;
    std::ostringstream out;
    ctx.soap->os = &out;
    EXPECT_EQ(send(ctx.soap), SOAP_OK);
    return out.str();
}

}  // namespace

TEST(DiscoveryMessagesTest, VendorNamespacesSitBelowTheSharedSchemaBase)
{
    // Each vendor namespace is SchemaBase followed by a fixed path, so changing the base moves all
    // three together.
    EXPECT_EQ(QmdNamespace(), SchemaBase() + "/schemas/imaging/con/discovery/2006/09/19");
    EXPECT_EQ(DdNamespace(), SchemaBase() + "/schemas/imaging/con/dictionaries/1.0");
    EXPECT_EQ(PwgNamespace(), SchemaBase() + "/schemas/imaging/con/pwg/sm/1.0");
}

TEST(DiscoveryMessagesTest, ProbeByTypeIsWrittenAsTheGoldenText)
{
    std::string text = Written([](struct soap* s) {
        // A probe by type writes kDefaultProbeType as "qmd:qmDevice" in wsd:Types. The text has a
        // newline after the XML declaration and ends with CRLF after the envelope.
        return SendProbe(s, nullptr, "uuid:00000000-0000-4000-8000-000000000001", kDefaultProbeType);
    });
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Envelope() +
                           RequestHeader("uuid:00000000-0000-4000-8000-000000000001",
                                         "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe") +
                           "<SOAP-ENV:Body><wsd:Probe><wsd:Types>qmd:qmDevice</wsd:Types></wsd:Probe></SOAP-ENV:Body>"
                           "</SOAP-ENV:Envelope>\r\n";
    EXPECT_EQ(text, expected);
}

TEST(DiscoveryMessagesTest, ResolveAndDirectedProbeAreWrittenAsTheGoldenTexts)
{
    const std::string id = "uuid:00000000-0000-4000-8000-000000000002";
    std::string resolve = Written([&](struct soap* s) {
        // Resolve names its target in wsa:EndpointReference/wsa:Address inside the body.
        return SendResolve(s, nullptr, id.c_str(), "urn:uuid:11111111-2222-3333-4444-555555555555");
    });
    EXPECT_EQ(resolve, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Envelope() +
                           RequestHeader(id.c_str(), "http://schemas.xmlsoap.org/ws/2005/04/discovery/Resolve") +
                           "<SOAP-ENV:Body><wsd:Resolve><wsa:EndpointReference><wsa:Address>"
                           "urn:uuid:11111111-2222-3333-4444-555555555555</wsa:Address></wsa:EndpointReference>"
                           "</wsd:Resolve></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n");

    // With a null type, SendProbe writes an empty wsd:Probe, so every device that receives it may
    // answer.
    std::string directed = Written([&](struct soap* s) { return SendProbe(s, nullptr, id.c_str(), nullptr); });
    EXPECT_EQ(directed, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Envelope() +
                            RequestHeader(id.c_str(), "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe") +
                            "<SOAP-ENV:Body><wsd:Probe></wsd:Probe></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n");
}

namespace {

// A received message in the printers' form; the vendor prefixes are the
// sender's own choice, bound to our namespaces by URI.
std::string Incoming(const std::string& header, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:v=\"" +
           QmdNamespace() + "\" xmlns:x=\"" + DdNamespace() + "\" xmlns:p=\"" + PwgNamespace() +
           "\" xmlns:f=\"urn:foreign\">"
           "<s:Header>" +
           header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

// Unlike the requests we write, this header has no mustUnderstand attributes and no ReplyTo, and
// the reader must accept that.
const std::string kHelloHeader =
    "<a:MessageID>urn:uuid:aaaaaaaa-0000-0000-0000-000000000001</a:MessageID>"
    "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
    "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello</a:Action>";

// Shared by every message here, so all records carry the same endpoint address.
const std::string kEndpoint =
    "<a:EndpointReference><a:Address>urn:uuid:11111111-2222-3333-4444-555555555555</a:Address></a:EndpointReference>";

std::string Vendor(const std::string& inner)
{
    return "<v:VendorExtension>" + inner + "</v:VendorExtension>";
}

// The IPv6Address list holds a foreign f:Note between its items. The reader skips it and still
// collects the three items.
const std::string kVendorFull = Vendor(
    "<x:HardwareAddress>00:11:22:33:44:55</x:HardwareAddress>"
    "<x:UUID>11111111-2222-3333-4444-555555555555</x:UUID>"
    "<x:IPv4Address>198.18.0.10</x:IPv4Address>"
    "<x:IPv6Address><item>fd00::10</item><item>fd00::11</item><f:Note/><item>fd00::12</item></x:IPv6Address>"
    "<x:Hostname>printer10</x:Hostname>"
    "<p:DeviceId>MFG:Maker;MDL:Model 7;</p:DeviceId>"
    "<p:SerialNumber>SN0010</p:SerialNumber>"
    "<p:Services>Print9100 EWS</p:Services>"
    "<p:AdapterType>Ethernet</p:AdapterType>"
    "<x:SimAddress>127.0.0.2</x:SimAddress>");

// Reads one Hello out of text; the context must outlive the record.
int ReadHelloText(SoapContext& ctx, std::istringstream& in, wsd__HelloQMType* hello)
{
    // Each step runs only if the one before it succeeded, so the first failing code is the one
    // returned.
    ctx.soap->is = &in;
    int rc = BeginReceive(ctx.soap);
    if (rc == SOAP_OK) rc = ReadHello(ctx.soap, hello);
    if (rc == SOAP_OK) rc = EndReceive(ctx.soap);
    return rc;
}

std::string Str(const char* text)
{
    // Maps null to "<absent>" so that a missing field compares as text instead of dereferencing
    // null.
    return text ? text : "<absent>";
}

}  // namespace

TEST(DiscoveryMessagesTest, HelloReadsAllVendorFieldsInAnyOrderAndWithAnyPrefixes)
{
    // In schema order, and with the vendor extension first.
    for (const std::string& body : {"<d:Hello>" + kEndpoint +
                                        "<d:Types>v:qmDevice</d:Types><d:XAddrs>http://198.18.0.10/wsd</d:XAddrs>"
                                        "<d:MetadataVersion>3</d:MetadataVersion>" +
                                        kVendorFull + "</d:Hello>",
                                    "<d:Hello>" + kVendorFull +
                                        "<d:MetadataVersion>3</d:MetadataVersion><d:XAddrs>http://198.18.0.10/wsd"
                                        "</d:XAddrs><d:Types>v:qmDevice</d:Types>" +
                                        kEndpoint + "</d:Hello>"}) {
        // The same checks run for both orders, so reading must not depend on the position of any
        // member.
        SCOPED_TRACE(body);
        SoapContext ctx;
        std::istringstream in(Incoming(kHelloHeader, body));
        wsd__HelloQMType hello;
        ASSERT_EQ(ReadHelloText(ctx, in, &hello), SOAP_OK);
        // The addressing header goes into ctx.soap->header, not into the Hello record.
        ASSERT_NE(ctx.soap->header, nullptr);
        EXPECT_EQ(Str(ctx.soap->header->wsa__MessageID), "urn:uuid:aaaaaaaa-0000-0000-0000-000000000001");
        EXPECT_EQ(Str(hello.wsa__EndpointReference.wsa__Address), "urn:uuid:11111111-2222-3333-4444-555555555555");
        ASSERT_NE(hello.wsd__Types, nullptr);
        EXPECT_EQ(Str(*hello.wsd__Types), "qmd:qmDevice");  // the sender's prefix mapped onto ours
        EXPECT_EQ(hello.wsd__MetadataVersion, 3u);
        const qmd__VendorExtensionType& v = hello.qmd__VendorExtension;
        EXPECT_EQ(Str(v.dd__HardwareAddress), "00:11:22:33:44:55");
        EXPECT_EQ(Str(v.dd__UUID), "11111111-2222-3333-4444-555555555555");
        EXPECT_EQ(Str(v.dd__IPv4Address), "198.18.0.10");
        ASSERT_EQ(v.dd__IPv6Address.__size, 3);
        EXPECT_EQ(Str(v.dd__IPv6Address.item[0]), "fd00::10");
        // Item 2 is "fd00::12" because the f:Note between the items took no slot in the list.
        EXPECT_EQ(Str(v.dd__IPv6Address.item[2]), "fd00::12");
        EXPECT_EQ(Str(v.dd__Hostname), "printer10");
        EXPECT_EQ(Str(v.pwg__DeviceId), "MFG:Maker;MDL:Model 7;");
        EXPECT_EQ(Str(v.pwg__SerialNumber), "SN0010");
        EXPECT_EQ(Str(v.pwg__Services), "Print9100 EWS");
        EXPECT_EQ(Str(v.pwg__AdapterType), "Ethernet");
        EXPECT_EQ(Str(v.dd__SimAddress), "127.0.0.2");
        // __size counts the open-content elements kept as literal XML. When every element is a
        // known member, there are none.
        EXPECT_EQ(hello.__size, 0);
    }
}

TEST(DiscoveryMessagesTest, HelloEdgeForms)
{
    struct Case {
        const char* name;
        std::string header;
        std::string body;
        const char* uuid;  // expected dd:UUID
        int ipv6Count;
        unsigned metadataVersion;
        int openContent;  // elements kept as literal XML
    };
    // The cases trace the open-content rule. A second UUID inside the extension is skipped, and a
    // foreign element inside the extension does not count toward Hello's __size. An f:Extra before
    // the extension gives 2 kept elements, f:Extra and the unread extension. A second
    // MetadataVersion keeps the first value, 2, and makes the repeat and the extension open
    // content. A foreign element after the extension gives 1. An empty IPv6Address list gives 0
    // items.
    const Case cases[] = {
        {"second UUID is skipped", kHelloHeader,
         "<d:Hello>" + kEndpoint + Vendor("<x:UUID>first</x:UUID><x:UUID>second</x:UUID><f:Odd>1</f:Odd>") +
             "</d:Hello>",
         "first", 0, 0, 0},
        // From the first element that is not a member on, everything is open
        // content: the extension after it is not read, so there is no UUID.
        {"foreign element before the extension makes it open content", kHelloHeader,
         "<d:Hello>" + kEndpoint + "<d:MetadataVersion>2</d:MetadataVersion><f:Extra>x</f:Extra>" +
             Vendor("<x:UUID>u1</x:UUID>") + "</d:Hello>",
         "<absent>", 0, 2, 2},
        {"second metadata version starts the open content", kHelloHeader,
         "<d:Hello>" + kEndpoint +
             "<d:MetadataVersion>2</d:MetadataVersion><d:MetadataVersion>3</d:MetadataVersion>" +
             Vendor("<x:UUID>u1</x:UUID>") + "</d:Hello>",
         "<absent>", 0, 2, 2},
        {"foreign element after the extension does no harm", kHelloHeader,
         "<d:Hello>" + kEndpoint + "<d:MetadataVersion>2</d:MetadataVersion>" + Vendor("<x:UUID>u1</x:UUID>") +
             "<f:Extra>x</f:Extra></d:Hello>",
         "u1", 0, 2, 1},
        {"empty IPv6 list, no metadata version", kHelloHeader,
         "<d:Hello>" + kEndpoint + Vendor("<x:UUID>u2</x:UUID><x:IPv6Address/>") + "</d:Hello>", "u2", 0, 0, 0},
        {"AppSequence header block is skipped",
         kHelloHeader + "<d:AppSequence InstanceId=\"7\" MessageNumber=\"1\"/>",
         "<d:Hello>" + kEndpoint + Vendor("<x:UUID>u3</x:UUID>") + "</d:Hello>", "u3", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoapContext ctx;
        std::istringstream in(Incoming(c.header, c.body));
        wsd__HelloQMType hello;
        ASSERT_EQ(ReadHelloText(ctx, in, &hello), SOAP_OK);
        EXPECT_EQ(Str(hello.qmd__VendorExtension.dd__UUID), c.uuid);
        EXPECT_EQ(hello.qmd__VendorExtension.dd__IPv6Address.__size, c.ipv6Count);
        EXPECT_EQ(hello.wsd__MetadataVersion, c.metadataVersion);
        EXPECT_EQ(hello.__size, c.openContent);
    }
}

// An unknown header block marked mustUnderstand makes the read fail, while the unmarked
// AppSequence block in the edge cases is skipped.
TEST(DiscoveryMessagesTest, UnknownHeaderBlockMarkedMustUnderstandFailsTheRead)
{
    SoapContext ctx;
    std::istringstream in(Incoming(kHelloHeader + "<f:Secret s:mustUnderstand=\"true\">1</f:Secret>",
                                   "<d:Hello>" + kEndpoint + "</d:Hello>"));
    wsd__HelloQMType hello;
    EXPECT_NE(ReadHelloText(ctx, in, &hello), SOAP_OK);
}

// After BeginReceive, each reader faced with a body it does not handle returns SOAP_TAG_MISMATCH
// and leaves the element unread. A caller can therefore try the readers in turn, and
// ReadProbeMatches still parses both matches.
TEST(DiscoveryMessagesTest, OtherBodyElementIsATagMismatchThatLeavesItForTheNextReader)
{
    SoapContext ctx;
    std::istringstream in(Incoming("<a:MessageID>urn:uuid:m2</a:MessageID><a:RelatesTo>uuid:probe-1</a:RelatesTo>",
                                   "<d:ProbeMatches><d:ProbeMatch>" + kEndpoint + Vendor("<x:UUID>u4</x:UUID>") +
                                       "</d:ProbeMatch><d:ProbeMatch>" + kEndpoint + Vendor("<x:UUID>u5</x:UUID>") +
                                       "</d:ProbeMatch></d:ProbeMatches>"));
    ctx.soap->is = &in;
    ASSERT_EQ(BeginReceive(ctx.soap), SOAP_OK);
    wsd__HelloQMType hello;
    wsd__ByeQMType bye;
    wsd__ResolveMatchesQMType resolveMatches;
    EXPECT_EQ(ReadHello(ctx.soap, &hello), SOAP_TAG_MISMATCH);
    EXPECT_EQ(ReadBye(ctx.soap, &bye), SOAP_TAG_MISMATCH);
    EXPECT_EQ(ReadResolveMatches(ctx.soap, &resolveMatches), SOAP_TAG_MISMATCH);
    wsd__ProbeMatchesQMType matches;
    ASSERT_EQ(ReadProbeMatches(ctx.soap, &matches), SOAP_OK);
    EXPECT_EQ(EndReceive(ctx.soap), SOAP_OK);
    ASSERT_EQ(matches.__sizeProbeMatch, 2);
    EXPECT_EQ(Str(matches.wsd__ProbeMatch[0].qmd__VendorExtension.dd__UUID), "u4");
    EXPECT_EQ(Str(matches.wsd__ProbeMatch[1].qmd__VendorExtension.dd__UUID), "u5");
    // The RelatesTo value lands in the header's __item, tying the answer to the probe that was
    // sent.
    ASSERT_NE(ctx.soap->header->wsa__RelatesTo, nullptr);
    EXPECT_EQ(Str(ctx.soap->header->wsa__RelatesTo->__item), "uuid:probe-1");
}

// The first match has a foreign element before its extension, so it has no UUID and keeps 2
// elements as open content. The second has its foreign element after the extension, so its UUID is
// read and 1 element is kept. The f:Other between matches makes the third match open content of
// the list, which leaves 2 matches and 2 open elements.
TEST(DiscoveryMessagesTest, ProbeMatchWithForeignElementBeforeTheExtensionHasNoUuid)
{
    SoapContext ctx;
    std::istringstream in(Incoming(
        "<a:MessageID>urn:uuid:m3</a:MessageID><a:RelatesTo>uuid:probe-2</a:RelatesTo>",
        "<d:ProbeMatches>"
        "<d:ProbeMatch>" +
            kEndpoint + "<d:MetadataVersion>1</d:MetadataVersion><f:Extra/>" + Vendor("<x:UUID>before</x:UUID>") +
            "</d:ProbeMatch>"
            "<d:ProbeMatch>" +
            kEndpoint + "<d:MetadataVersion>1</d:MetadataVersion>" + Vendor("<x:UUID>after</x:UUID>") +
            "<f:Extra/></d:ProbeMatch>"
            "<f:Other/><d:ProbeMatch>" +
            kEndpoint + Vendor("<x:UUID>late</x:UUID>") +
            "</d:ProbeMatch>"
            "</d:ProbeMatches>"));
    ctx.soap->is = &in;
    ASSERT_EQ(BeginReceive(ctx.soap), SOAP_OK);
    wsd__ProbeMatchesQMType matches;
    ASSERT_EQ(ReadProbeMatches(ctx.soap, &matches), SOAP_OK);
    EXPECT_EQ(EndReceive(ctx.soap), SOAP_OK);
    // A match after open content of the list is open content as well.
    ASSERT_EQ(matches.__sizeProbeMatch, 2);
    EXPECT_EQ(matches.__size, 2);
    EXPECT_EQ(matches.wsd__ProbeMatch[0].qmd__VendorExtension.dd__UUID, nullptr);
    EXPECT_EQ(matches.wsd__ProbeMatch[0].__size, 2);
    EXPECT_EQ(Str(matches.wsd__ProbeMatch[1].qmd__VendorExtension.dd__UUID), "after");
    EXPECT_EQ(matches.wsd__ProbeMatch[1].__size, 1);
}

TEST(DiscoveryMessagesTest, ByeAndResolveMatchesRead)
{
    {
        SoapContext ctx;
        std::istringstream in(
            Incoming(kHelloHeader, "<d:Bye>" + kEndpoint + Vendor("<x:UUID>u6</x:UUID>") + "</d:Bye>"));
        ctx.soap->is = &in;
        ASSERT_EQ(BeginReceive(ctx.soap), SOAP_OK);
        wsd__ByeQMType bye;
        ASSERT_EQ(ReadBye(ctx.soap, &bye), SOAP_OK);
        // A Bye without MetadataVersion leaves a null pointer, whereas in Hello the field is a
        // plain number that defaults to 0.
        EXPECT_EQ(bye.wsd__MetadataVersion, nullptr);
        EXPECT_EQ(Str(bye.qmd__VendorExtension.dd__UUID), "u6");
    }
    {
        SoapContext ctx;
        std::istringstream in(Incoming(kHelloHeader, "<d:ResolveMatches><d:ResolveMatch>" + kEndpoint +
                                                         "<d:XAddrs>http://198.18.0.11/</d:XAddrs>" +
                                                         Vendor("<x:UUID>u7</x:UUID>") +
                                                         "</d:ResolveMatch></d:ResolveMatches>"));
        ctx.soap->is = &in;
        ASSERT_EQ(BeginReceive(ctx.soap), SOAP_OK);
        wsd__ResolveMatchesQMType matches;
        ASSERT_EQ(ReadResolveMatches(ctx.soap, &matches), SOAP_OK);
        // ResolveMatches holds one ResolveMatch through a pointer, not an array with a count.
        ASSERT_NE(matches.wsd__ResolveMatch, nullptr);
        EXPECT_EQ(Str(matches.wsd__ResolveMatch->wsd__XAddrs), "http://198.18.0.11/");
        EXPECT_EQ(Str(matches.wsd__ResolveMatch->qmd__VendorExtension.dd__UUID), "u7");
    }
}

TEST(DiscoveryMessagesTest, MalformedInputFailsWithoutCrashing)
{
    // An empty stream, a lone '<', text that is not XML, and a valid envelope cut to its first 300
    // characters must each end in a non-OK code rather than a crash.
    for (const std::string& text : {std::string(""), std::string("<"), std::string("not xml"),
                                    Incoming(kHelloHeader, "<d:Hello><a:EndpointReference>").substr(0, 300)}) {
        SoapContext ctx;
        std::istringstream in(text);
        wsd__HelloQMType hello;
        EXPECT_NE(ReadHelloText(ctx, in, &hello), SOAP_OK);
    }
}
