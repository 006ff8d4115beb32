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

#include "ResponseFuzzing.h"
#include "TraceMask.h"
#include "io/CHTTPNavigateParams.h"

namespace ZRIOStack {
namespace {

// Dumps every read, as a connection does, into a holder that reports a
// body framed otherwise than read.
class CDumpingConnection : public CFuzzConnection {
public:
    // `bodyStart`: the header's length.
    CDumpingConnection(const std::string& bytes, size_t piece, size_t bodyStart)
        : CFuzzConnection(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), piece),
          m_dumps([] { return true; },
                  [this, bodyStart](const std::string& text) {
                      // What the masker writes in place of a body it frames otherwise than the reader.
                      if (Position() >= bodyStart &&
                          text == "(" + std::to_string(Position() - bodyStart) +
                                      " bytes of a body framed otherwise than read, not shown)")
                          std::abort();
                  })
    {
    }
    CAnswerDumps* AnswerDumps() override { return &m_dumps; }

protected:
    void Delivered(const BYTE* bytes, size_t count) override { m_dumps.Dump(bytes, count, false); }

private:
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
