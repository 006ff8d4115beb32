// Feeds arbitrary bytes to the HTTP client's response reader, as a printer
// would send them: the first input byte picks the request method and the
// read size, the rest is the response, served in pieces of that size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ResponseFuzzing.h"
#include "io/CHTTPNavigateParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZRIOStack;
    if (size < 1) return 0;
    static const int methods[] = {HTTP_GET, HTTP_PUT, HTTP_HEAD, HTTP_POST};
    int method = methods[data[0] & 3];
    size_t piece = (data[0] >> 2) == 0 ? 4096 : (data[0] >> 2);
    CFuzzConnection connection(data + 1, size - 1, piece);
    CHTTPClient client(&connection);
    CHTTPNavigateParams params;
    params.SetHTTPRequestMethod(method);
    params.SetURI(L"/DevMgmt/DiscoveryTree.xml");
    CHTTPClientFuzzAccess::ReadResponse(client, &params);
    // Touch what callers read afterwards.
    (void)client.GetContentLength();
    (void)client.GetContentType();
    if (const BYTE* content = client.GetContent()) (void)content[0];
    std::list<std::wstring> locations;
    client.GetRedirectLocations(locations);
    return 0;
}
