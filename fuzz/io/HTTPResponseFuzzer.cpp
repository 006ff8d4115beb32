// Feeds arbitrary bytes to the HTTP client's response reader, as a printer
// would send them: the first input byte picks the request method and the
// read size, the rest is the response, served in pieces of that size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "CHTTPClient.h"
#include "io/CHTTPNavigateParams.h"
#include "io/IDeviceConnection.h"
#include "io/testing/NullDeviceConnection.h"

namespace ZRIOStack {

struct CHTTPClientFuzzAccess {
    static HRESULT ReadResponse(CHTTPClient& client, IHTTPNavigateParams* params)
    {
        client.ResetRequest();
        client.m_currentParams = params;
        return client.ReadResponse(nullptr);
    }
};

namespace {

class CFuzzConnection : public ZRTest::CNullDeviceConnection {
public:
    CFuzzConnection(const uint8_t* data, size_t size, size_t piece) : m_data(data), m_size(size), m_piece(piece)
    {
        SetNoAutoDelete(true);
    }
    HRESULT Navigate(IHTTPNavigateParams*, IHTTPClient*, ZRUtils::IProgress*) override { return IOError_Fail; }
    HRESULT Read(BYTE* buffer, ULONG size, ULONG* read, ZRUtils::IProgress*) override
    {
        *read = 0;
        if (m_position >= m_size) return IOError_Timeout;
        size_t take = std::min({static_cast<size_t>(size), m_piece, m_size - m_position});
        std::copy_n(m_data + m_position, take, buffer);
        m_position += take;
        *read = static_cast<ULONG>(take);
        return S_OK;
    }
    HRESULT Write(const BYTE*, ULONG count, ULONG* written, ZRUtils::IProgress*) override
    {
        *written = count;
        return S_OK;
    }
    const wchar_t* GetAddress() override { return L"10.0.0.5"; }
    const wchar_t* GetPort() override { return L"8080"; }
    const wchar_t* GetServiceAddress() override { return nullptr; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_piece;
    size_t m_position = 0;
};

}  // namespace
}  // namespace ZRIOStack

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
