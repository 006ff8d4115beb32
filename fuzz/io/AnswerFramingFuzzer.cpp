// The same bytes to the HTTP reader and to the trace masker: the masker
// frames an answer's held reads itself and masks its dumps only where its
// body is the one the reader delivered. Any byte that one takes for body and
// the other for framing is a finding (an abort). The first input byte picks
// the read size, the second the header: chunked, chunked with trailers, a
// Content-Length (the third byte) or none; the rest follows the header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CHTTPClient.h"
#include "TraceMask.h"
#include "io/CHTTPNavigateParams.h"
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

class CDumpingConnection : public ZRTest::CNullDeviceConnection {
public:
    // `bodyStart`: the header's length.
    CDumpingConnection(std::string bytes, size_t piece, size_t bodyStart)
        : m_bytes(std::move(bytes)),
          m_piece(piece),
          m_dumps([] { return true; },
                  [this, bodyStart](const std::string& text) {
                      // What the masker writes in place of a body it frames otherwise than the reader.
                      if (m_position >= bodyStart &&
                          text == "(" + std::to_string(m_position - bodyStart) +
                                      " bytes of a body framed otherwise than read, not shown)")
                          std::abort();
                  })
    {
        SetNoAutoDelete(true);
    }
    HRESULT Navigate(IHTTPNavigateParams*, IHTTPClient*, ZRUtils::IProgress*) override { return IOError_Fail; }
    HRESULT Read(BYTE* buffer, ULONG size, ULONG* read, ZRUtils::IProgress*) override
    {
        *read = 0;
        if (m_position >= m_bytes.size()) return IOError_Timeout;
        const size_t take = std::min({static_cast<size_t>(size), m_piece, m_bytes.size() - m_position});
        std::copy_n(m_bytes.data() + m_position, take, buffer);
        m_position += take;
        *read = static_cast<ULONG>(take);
        m_dumps.Dump(buffer, take, false);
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
    CAnswerDumps* AnswerDumps() override { return &m_dumps; }

private:
    std::string m_bytes;
    size_t m_piece;
    size_t m_position = 0;
    CAnswerDumps m_dumps;
};

}  // namespace
}  // namespace ZRIOStack

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZRIOStack;
    if (size < 3) return 0;
    static const std::string kHeaders[] = {
        "Transfer-Encoding: chunked\r\n",
        "Transfer-Encoding: chunked\r\nTrailer: X-A, X-B\r\n",
        "Content-Length: ",
        "",
    };
    const size_t piece = data[0] % 64 + 1;
    const int variant = data[1] % 4;
    std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + kHeaders[variant];
    if (variant == 2) header += std::to_string(data[2]) + "\r\n";
    header += "\r\n";
    const std::string answer = header + std::string(reinterpret_cast<const char*>(data + 3), size - 3);
    CDumpingConnection connection(answer, piece, header.size());
    CHTTPClient client(&connection);
    CHTTPNavigateParams params;
    params.SetHTTPRequestMethod(HTTP_GET);
    params.SetURI(L"/DevMgmt/ProductStatusDyn.xml");
    CHTTPClientFuzzAccess::ReadResponse(client, &params);
    return 0;
}
