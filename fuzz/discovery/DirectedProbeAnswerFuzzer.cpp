// A printer's HTTP answer to the directed probe (status line, headers,
// chunked or sized body, SOAP envelope) through the session that asked, in
// the directed mode its probe set, and the record built from the match.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "discovery/CDiscoveredDevice.h"
#include "engine/AnswerAddress.h"
#include "platform/utils/StringUtils.h"
#include "session/CWSDSession.h"

using namespace ZRDiscovery;

namespace {

// The id the answers' wsa:RelatesTo names (the seeds carry it).
const char* const kProbeId = "uuid:0f0e0d0c-0b0a-4908-8706-050403020100";
const char* const kTarget = "192.0.2.61";

CWSDSession& Session()
{
    // One session for every input, as one directed search reads one answer
    // after its probe: a session per input spent most of each execution
    // allocating the runtime context. A target that is no host leaves the
    // session in the directed (HTTP) mode without touching the network.
    static CWSDSession* const session = [] {
        auto* made = new CWSDSession();
        made->SetTimeLimit(7);
        (void)made->SendProbe("", "no host!", nullptr, 0);
        return made;
    }();
    return *session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CWSDSession& session = Session();
    const_cast<CMessageId&>(session.LastMessageId()).assign(kProbeId);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    session.Context()->is = &in;
    // An answer that reads as a request is answered (on the printer's
    // connection in the program); here that goes nowhere, not to stdout.
    std::ostringstream out;
    session.Context()->os = &out;
    if (session.ReceiveBegin()) {
        wsd__ProbeMatchesQMType matches{};
        if (session.ReceiveProbeMatches(&matches)) {
            const auto& match = matches.wsd__ProbeMatch[0];
            CDiscoveredDeviceXpWSD device(match.qmd__VendorExtension, match.wsa__EndpointReference.wsa__Address,
                                          false);
            device.SetIPAddress(ZRUtils::Utf8ToWide(DirectedAnswerAddress(kTarget, session.ConnectedPeer())));
        }
    }
    session.ReceiveEnd();
    session.Context()->is = nullptr;
    session.Context()->os = nullptr;
    return 0;
}
