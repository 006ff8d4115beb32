#include "messages/DiscoveryMessages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace ZRDiscovery;

namespace {

// One gSOAP context per test; its storage goes with it.
class SoapContext {
public:
    SoapContext() { soap = soap_new(); InitDiscoverySoap(soap); }
    ~SoapContext() { soap_destroy(soap); soap_end(soap); soap_free(soap); }
    SoapContext(const SoapContext&) = delete;
    SoapContext& operator=(const SoapContext&) = delete;
    struct soap* soap;
};

std::string Envelope()
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:pwg=\"" + PwgNamespace() + "\" "
           "xmlns:dd=\"" + DdNamespace() + "\" "
           "xmlns:qmd=\"" + QmdNamespace() + "\" "
           "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2004/09/discovery\">";
}

std::string RequestHeader(const char* messageId, const char* action)
{
    return std::string("<SOAP-ENV:Header>"
           "<wsa:MessageID SOAP-ENV:mustUnderstand=\"true\">") + messageId + "</wsa:MessageID>"
           "<wsa:ReplyTo SOAP-ENV:mustUnderstand=\"true\"><wsa:Address>"
           "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:Address></wsa:ReplyTo>"
           "<wsa:To SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
           "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">" + action + "</wsa:Action>"
           "</SOAP-ENV:Header>";
}

template <class Send>
std::string Written(Send send)
{
    SoapContext ctx;
    std::ostringstream out;
    ctx.soap->os = &out;
    EXPECT_EQ(send(ctx.soap), SOAP_OK);
    return out.str();
}

} // namespace

TEST(DiscoveryMessagesTest, VendorNamespacesSitBelowTheSharedSchemaBase)
{
    EXPECT_EQ(QmdNamespace(), SchemaBase() + "/schemas/imaging/con/discovery/2006/09/19");
    EXPECT_EQ(DdNamespace(), SchemaBase() + "/schemas/imaging/con/dictionaries/1.0");
    EXPECT_EQ(PwgNamespace(), SchemaBase() + "/schemas/imaging/con/pwg/sm/1.0");
}

TEST(DiscoveryMessagesTest, ProbeByTypeIsWrittenAsTheGoldenText)
{
    std::string text = Written([](struct soap* s) {
        return SendProbe(s, nullptr, "uuid:00000000-0000-4000-8000-000000000001", kDefaultProbeType);
    });
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Envelope() +
        RequestHeader("uuid:00000000-0000-4000-8000-000000000001",
                      "http://schemas.xmlsoap.org/ws/2004/09/discovery/Probe") +
        "<SOAP-ENV:Body><wsd:Probe><wsd:Types>qmd:qmDevice</wsd:Types></wsd:Probe></SOAP-ENV:Body>"
        "</SOAP-ENV:Envelope>\r\n";
    EXPECT_EQ(text, expected);
}
