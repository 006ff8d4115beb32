// Arbitrary "WWW-Authenticate" challenges of a 401 answer through the
// client's challenge parser and the "Authorization" value built from it:
// whatever the printer sends, the value stays on its one header line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CHTTPClient.h"
#include "io/CHTTPNavigateParams.h"
#include "io/testing/NullDeviceConnection.h"

namespace ZRIOStack {

struct CHTTPClientFuzzAccess {
    static std::wstring Answer(CHTTPClient& client, IHTTPNavigateParams* params, const std::string& header)
    {
        client.m_currentParams = params;
        client.SetHeaders(header.c_str());
        client.m_currentParams = nullptr;
        if (params->GetAuthScheme() < AuthScheme_Digest) return std::wstring();
        return client.BuildDigestAuthorization(params, L"GET");
    }
};

}  // namespace ZRIOStack

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZRIOStack;
    std::string challenge(reinterpret_cast<const char*>(data), size);
    if (challenge.find('\0') != std::string::npos) return 0;  // a header text ends there
    // One client for every input, as one client meets many answers.
    static ZRTest::CNullDeviceConnection* const connection = [] {
        auto* made = new ZRTest::CNullDeviceConnection();
        made->SetNoAutoDelete(true);
        return made;
    }();
    static CHTTPClient* const client = new CHTTPClient(connection);
    CHTTPNavigateParams params;
    params.SetURI(L"/DevMgmt/ProductConfigDyn.xml");
    params.SetUserName(L"admin");
    params.SetPassword(L"pw");
    const std::wstring value = CHTTPClientFuzzAccess::Answer(
        *client, &params, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest " + challenge + "\r\n\r\n");
    if (value.find_first_of(L"\r\n") != std::wstring::npos) std::abort();
    return 0;
}
