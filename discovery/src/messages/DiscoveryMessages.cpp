/*
 * Builds and parses the SOAP 1.2 envelopes of WS-Discovery over a gSOAP context. Namespace URIs
 * are assembled once from the compile-time schema base, and InitDiscoverySoap installs the table
 * on a context. The Send functions create a header and body in the context's storage and hand them
 * to SendDiscoveryMessage, which serialises them and writes them out. Receiving is split into
 * BeginReceive, one or more Read calls tried in turn on the open body, and EndReceive; each read
 * resets its record to defaults before parsing.
 */
#include "messages/DiscoveryMessages.h"

#include <cstring>

#ifndef ZR_SCHEMA_BASE
#error "ZR_SCHEMA_BASE comes from tools/shared/constants.json"
#endif

namespace ZRDiscovery {

const std::string& SchemaBase()
{
    // Function-local statics are built on first call and then shared, so the returned references
    // stay valid for the whole process.
    static const std::string base = ZR_SCHEMA_BASE;
    return base;
}

const std::string& PwgNamespace()
{
    static const std::string uri = SchemaBase() + "/schemas/imaging/con/pwg/sm/1.0";
    return uri;
}

const std::string& DdNamespace()
{
    static const std::string uri = SchemaBase() + "/schemas/imaging/con/dictionaries/1.0";
    return uri;
}

const std::string& QmdNamespace()
{
    static const std::string uri = SchemaBase() + ZR_DISCOVERY_VENDOR_PATH;
    return uri;
}

const struct Namespace* DiscoveryNamespaces()
{
    // Built once (thread-safe static initialisation); the strings above live
    // for the whole process.
    static const struct Namespace table[] = {
        {"SOAP-ENV", kSoapEnvNamespace, "http://www.w3.org/*/soap-envelope", nullptr},
        {"SOAP-ENC", kSoapEncNamespace, "http://www.w3.org/*/soap-encoding", nullptr},
        {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
        {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
        {"wsa", kWsaNamespace, nullptr, nullptr},
        {"pwg", PwgNamespace().c_str(), nullptr, nullptr},
        {"dd", DdNamespace().c_str(), nullptr, nullptr},
        {"qmd", QmdNamespace().c_str(), nullptr, nullptr},
        {"wsd", kWsdNamespace, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    // The all-null row ends the table; gSOAP stops reading it there.
    return table;
}

void InitDiscoverySoap(struct soap* soap)
{
    soap_set_namespaces(soap, DiscoveryNamespaces());
    // Version 2 selects SOAP 1.2 envelopes; a null encodingStyle writes no encoding attribute.
    soap->version = 2;
    soap->encodingStyle = nullptr;
}

int SendDiscoveryMessage(struct soap* soap, const char* endpoint, struct SOAP_ENV__Header* header,
                         const std::function<void(struct soap*)>& serializeBody,
                         const std::function<int(struct soap*)>& writeBody)
{
    soap_begin(soap);
    soap->header = header;
    soap->encodingStyle = nullptr;  // literal: no SOAP encoding attribute
    // The serialise pass runs before any put call, so both output passes below see the same
    // prepared data.
    soap_serializeheader(soap);
    serializeBody(soap);
    // One writer serves both the counting pass and the sending pass; the || chain stops at the
    // first call that returns a nonzero error.
    auto writeEnvelope = [&](struct soap* s) {
        return soap_envelope_begin_out(s) || soap_putheader(s) || soap_body_begin_out(s) || writeBody(s) ||
               soap_body_end_out(s) || soap_envelope_end_out(s);
    };
    if (endpoint) {
        // HTTP needs the length first; a datagram is written in one go.
        if (soap_begin_count(soap)) return soap->error;
        // The envelope goes through the counter only when counting mode is on; the real send below
        // writes it again.
        if ((soap->mode & SOAP_IO_LENGTH) && writeEnvelope(soap)) return soap->error;
        if (soap_end_count(soap)) return soap->error;
        // With no header, or no Action in it, the connect gets an empty SOAP action.
        const char* action = header && header->wsa__Action ? header->wsa__Action : "";
        // A failed connect or send closes the connection and returns what soap_closesock gives
        // back.
        if (soap_connect(soap, endpoint, action) || writeEnvelope(soap) || soap_end_send(soap))
            return soap_closesock(soap);
        return SOAP_OK;
    }
    // Without an endpoint, the envelope goes to whatever output the context already has open.
    if (soap_begin_send(soap) || writeEnvelope(soap) || soap_end_send(soap)) return soap->error;
    return SOAP_OK;
}

namespace {

// All parts live in the context, and the result is null when either allocation fails. Only the
// message id is copied; To, Action and the anonymous ReplyTo point at static strings, hence the
// const_casts for the generated char* fields.
struct SOAP_ENV__Header* NewRequestHeader(struct soap* soap, const char* messageId, const char* action)
{
    auto* header = soap_new_SOAP_ENV__Header(soap);
    auto* replyTo = soap_new_wsa__EndpointReferenceType(soap);
    if (!header || !replyTo) return nullptr;
    replyTo->wsa__Address = const_cast<char*>(kWsaAnonymous);
    header->wsa__MessageID = soap_strdup(soap, messageId);
    header->wsa__ReplyTo = replyTo;
    header->wsa__To = const_cast<char*>(kWsdTo);
    header->wsa__Action = const_cast<char*>(action);
    return header;
}

}  // namespace

int SendProbe(struct soap* soap, const char* endpoint, const char* messageId, const char* types)
{
    auto* header = NewRequestHeader(soap, messageId, kWsdProbeAction);
    auto* probe = soap_new_wsd__ProbeType(soap);
    // An allocation failure is stored in the context as SOAP_EOM and also returned.
    if (!header || !probe) return soap->error = SOAP_EOM;
    if (types) {
        // Types is an optional element held by pointer, so it gets a one-pointer block in the
        // context's storage; a null types leaves it absent.
        probe->wsd__Types = static_cast<char**>(soap_malloc(soap, sizeof(char*)));
        if (!probe->wsd__Types) return soap->error;
        *probe->wsd__Types = soap_strdup(soap, types);
    }
    // Both lambdas capture the same probe pointer, which stays valid until the context's storage
    // is freed.
    return SendDiscoveryMessage(
        soap, endpoint, header, [probe](struct soap* s) { soap_serialize_wsd__ProbeType(s, probe); },
        [probe](struct soap* s) { return soap_put_wsd__ProbeType(s, probe, "wsd:Probe", nullptr); });
}

int SendResolve(struct soap* soap, const char* endpoint, const char* messageId, const char* endpointAddress)
{
    auto* header = NewRequestHeader(soap, messageId, kWsdResolveAction);
    auto* resolve = soap_new_wsd__ResolveType(soap);
    if (!header || !resolve) return soap->error = SOAP_EOM;
    resolve->wsa__EndpointReference.wsa__Address = soap_strdup(soap, endpointAddress);
    return SendDiscoveryMessage(
        soap, endpoint, header, [resolve](struct soap* s) { soap_serialize_wsd__ResolveType(s, resolve); },
        [resolve](struct soap* s) { return soap_put_wsd__ResolveType(s, resolve, "wsd:Resolve", nullptr); });
}

int BeginReceive(struct soap* soap)
{
    // Cleared first, so a message without a header does not leave the previous message's header in
    // place.
    soap->header = nullptr;
    if (soap_begin_recv(soap) || soap_envelope_begin_in(soap) || soap_recv_header(soap) || soap_body_begin_in(soap))
        return soap->error;
    return SOAP_OK;
}

int ReadHello(struct soap* soap, struct wsd__HelloQMType* hello)
{
    // Defaults come first, so fields absent from the message read as defaults; a null from
    // soap_get becomes the context's error.
    soap_default_wsd__HelloQMType(soap, hello);
    return soap_get_wsd__HelloQMType(soap, hello, "wsd:Hello", nullptr) ? SOAP_OK : soap->error;
}

int ReadBye(struct soap* soap, struct wsd__ByeQMType* bye)
{
    soap_default_wsd__ByeQMType(soap, bye);
    return soap_get_wsd__ByeQMType(soap, bye, "wsd:Bye", nullptr) ? SOAP_OK : soap->error;
}

int ReadProbeMatches(struct soap* soap, struct wsd__ProbeMatchesQMType* matches)
{
    soap_default_wsd__ProbeMatchesQMType(soap, matches);
    return soap_get_wsd__ProbeMatchesQMType(soap, matches, "wsd:ProbeMatches", nullptr) ? SOAP_OK : soap->error;
}

int ReadResolveMatches(struct soap* soap, struct wsd__ResolveMatchesQMType* matches)
{
    soap_default_wsd__ResolveMatchesQMType(soap, matches);
    return soap_get_wsd__ResolveMatchesQMType(soap, matches, "wsd:ResolveMatches", nullptr) ? SOAP_OK : soap->error;
}

int EndReceive(struct soap* soap)
{
    if (soap_body_end_in(soap) || soap_envelope_end_in(soap) || soap_end_recv(soap)) return soap->error;
    return SOAP_OK;
}

}  // namespace ZRDiscovery
