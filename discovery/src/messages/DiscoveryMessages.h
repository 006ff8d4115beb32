#pragma once
// WS-Discovery messages with the vendor extension: the namespace table and the
// writing and reading of whole SOAP 1.2 messages over a gSOAP context. The
// records are the generated structures of schema/DiscoveryMessages.h.in; their
// storage belongs to the context and lives until soap_end/soap_destroy.

#include "ZRDiscoverySoapH.h"

#include <functional>
#include <string>

namespace ZRDiscovery {

inline constexpr const char* kSoapEnvNamespace = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kSoapEncNamespace = "http://www.w3.org/2003/05/soap-encoding";
inline constexpr const char* kWsaNamespace = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr const char* kWsdNamespace = "http://schemas.xmlsoap.org/ws/2005/04/discovery";

inline constexpr const char* kWsaAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
inline constexpr const char* kWsdTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
inline constexpr const char* kWsdProbeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
inline constexpr const char* kWsdResolveAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Resolve";
inline constexpr const char* kWsdHelloAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello";
inline constexpr const char* kWsdByeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Bye";
inline constexpr const char* kWsdProbeMatchesAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches";
inline constexpr const char* kWsdResolveMatchesAction =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ResolveMatches";

// The type a search by type probes for when none is given.
inline constexpr const char* kDefaultProbeType = "qmd:qmDevice";

// The maker's schema base address (shared with the simulated printer) and the
// three vendor namespaces below it.
const std::string& SchemaBase();
const std::string& PwgNamespace();
const std::string& DdNamespace();
const std::string& QmdNamespace();

// The namespace table: SOAP-ENV, SOAP-ENC, xsi, xsd, wsa, pwg, dd, qmd, wsd.
const struct Namespace* DiscoveryNamespaces();

// Sets up a context for discovery messages: SOAP 1.2, literal XML, the table.
void InitDiscoverySoap(struct soap* soap);

// Writes one message: XML declaration, envelope with every namespace, the
// header and the body that writeBody puts out. With an endpoint the context
// connects first (HTTP or soap.udp://); without one it writes to the
// context's current output (soap->os or socket). Returns a gSOAP error code.
int SendDiscoveryMessage(struct soap* soap, const char* endpoint, struct SOAP_ENV__Header* header,
                         const std::function<void(struct soap*)>& serializeBody,
                         const std::function<int(struct soap*)>& writeBody);

// Probe: types may be null (the directed probe's empty wsd:Probe).
int SendProbe(struct soap* soap, const char* endpoint, const char* messageId, const char* types);
// Resolve of one endpoint address.
int SendResolve(struct soap* soap, const char* endpoint, const char* messageId, const char* endpointAddress);

// Reading: BeginReceive reads the envelope and header (soap->header) and
// opens the body; each Read... reads its body element or fails with
// SOAP_TAG_MISMATCH without consuming it, so another reader can try;
// EndReceive closes the body and envelope.
int BeginReceive(struct soap* soap);
int ReadHello(struct soap* soap, struct wsd__HelloQMType* hello);
int ReadBye(struct soap* soap, struct wsd__ByeQMType* bye);
int ReadProbeMatches(struct soap* soap, struct wsd__ProbeMatchesQMType* matches);
int ReadResolveMatches(struct soap* soap, struct wsd__ResolveMatchesQMType* matches);
int EndReceive(struct soap* soap);

}  // namespace ZRDiscovery
