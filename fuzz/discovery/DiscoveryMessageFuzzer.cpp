/*
 * Reads arbitrary bytes as one discovery message on a soap context shared by every input, and
 * builds a device record from the first of Hello, Bye, ProbeMatches or ResolveMatches that reads.
 * Each input begins by clearing the context and ends by freeing what it allocated, so only the
 * context carries over.
 */
#include "discovery/CDiscoveredDevice.h"
#include "messages/DiscoveryMessages.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

using namespace ZRDiscovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One context for every input, as a session reads message after message:
    // a new one per input spent most of the time allocating and clearing it.
    static struct soap* const soap = [] {
        struct soap* made = soap_new();
        InitDiscoverySoap(made);
        return made;
    }();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    soap_begin(soap);
    soap->is = &in;
    if (BeginReceive(soap) == SOAP_OK) {
        wsd__HelloQMType hello;
        wsd__ByeQMType bye;
        wsd__ProbeMatchesQMType probeMatches;
        wsd__ResolveMatchesQMType resolveMatches;
        // The input length's parity picks the third constructor argument, so both of its values
        // get exercised.
        if (ReadHello(soap, &hello) == SOAP_OK)
            CDiscoveredDeviceXpWSD(hello.qmd__VendorExtension, hello.wsa__EndpointReference.wsa__Address, size % 2);
        else if (ReadBye(soap, &bye) == SOAP_OK)
            CDiscoveredDeviceXpWSD(bye.qmd__VendorExtension, bye.wsa__EndpointReference.wsa__Address, size % 2);
        else if (ReadProbeMatches(soap, &probeMatches) == SOAP_OK) {
            for (int i = 0; i < probeMatches.__sizeProbeMatch; ++i)
                CDiscoveredDeviceXpWSD(probeMatches.wsd__ProbeMatch[i].qmd__VendorExtension, nullptr, true, true);
        } else if (ReadResolveMatches(soap, &resolveMatches) == SOAP_OK && resolveMatches.wsd__ResolveMatch)
            CDiscoveredDeviceXpWSD(resolveMatches.wsd__ResolveMatch->qmd__VendorExtension, nullptr, false);
        EndReceive(soap);
    }
    // The stream is local to this call, so the context must not keep pointing at it.
    soap->is = nullptr;
    soap_destroy(soap);
    soap_end(soap);
    return 0;
}
