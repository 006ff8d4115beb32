// Arbitrary bytes through the trace dump's masking, as a printer would send
// them: the first byte picks the read size, the rest is the stream, in which
// a registered secret is planted at the place the second byte picks. Whatever
// the stream, the dumps joined never show the secret.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CIOCommon.h"
#include "io/TraceSecrets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZRIOStack;
    static const std::string kSecret = "S3cr3t-Pw";
    static const bool registered = (RegisterTraceSecret(kSecret), true);
    (void)registered;
    if (size < 2) return 0;
    const size_t piece = data[0] % 64 + 1;
    std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);
    stream.insert(std::min<size_t>(data[1], stream.size()), kSecret);
    DumpCarry carry;
    std::string dumped;
    for (size_t at = 0; at < stream.size(); at += piece) {
        const size_t count = std::min(piece, stream.size() - at);
        dumped += MaskCredentials(reinterpret_cast<const BYTE*>(stream.data() + at), count, carry);
    }
    if (dumped.find(kSecret) != std::string::npos) std::abort();
    return 0;
}
