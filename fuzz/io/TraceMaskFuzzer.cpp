// Arbitrary bytes through the trace dump's masking, as a printer would send
// them. The first byte picks the read size, the second the shape, the third
// a place in the stream; the rest is the text around a secret:
// - shape 0: a registered secret planted in the raw bytes;
// - shape 1: a secret element whose start tag has "/>" in a quoted attribute;
// - shape 2: that element in a chunked body whose size lines carry an
//   extension without ';';
// - shape 3: that element in a document in an encoding the XML parser tells
//   by its byte order mark or declaration.
// The shapes with an element are an answer's body, whose dumps are held until
// the HTTP reader delivered it. Whatever the bytes, the dumps joined never
// show the secret (a body in an encoding the masker does not read shows as
// its length); nor does a dump that a read's end cuts the planted registered
// secret in end with its start.
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TraceMask.h"
#include "io/TraceSecrets.h"

namespace {

using namespace ZRIOStack;

// `text` (ASCII) in `encoding`; empty when iconv cannot make it.
std::string Encoded(const std::string& text, const char* encoding)
{
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(text.size() * 8 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* to = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
    if (done != static_cast<size_t>(-1)) iconv(cd, nullptr, nullptr, &to, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
}

std::string Chunked(const std::string& body, const std::string& sizes, const std::string& extension)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    size_t at = 0;
    for (size_t i = 0; at < body.size(); ++i) {
        const size_t size = std::min<size_t>(body.size() - at, sizes.empty() ? 7 : sizes[i % sizes.size()] % 15 + 1);
        out += kHex[size];
        out += extension;
        out += "\r\n" + body.substr(at, size) + "\r\n";
        at += size;
    }
    return out + "0\r\n\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string kSecret = "S3cr3t-Pw";
    static const std::string kValue = "V4lue-0f-An-Element";
    static const bool registered = (RegisterTraceSecret(kSecret), true);
    (void)registered;
    if (size < 3) return 0;
    const size_t piece = data[0] % 64 + 1;
    const int shape = data[1] % 4;
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t at = std::min<size_t>(data[2], text.size());
    std::string secret = kSecret;
    std::string body;  // as the HTTP reader delivers it; empty: not an answer's body
    std::string stream;
    if (shape == 0) {
        stream = text;
        stream.insert(at, kSecret);
    } else {
        secret = kValue;
        // Text the encoders take: printable ASCII, and no markup, which
        // could put the element in a comment where no parser reads a value.
        for (char& c : text) {
            c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 0x5F);
            if (c == '<') c = '[';
        }
        const char quote = data[2] % 2 ? '"' : '\'';
        body = text;
        body.insert(at, std::string("<dd:Password a=") + quote + "/>" + quote + ">" + kValue + "</dd:Password>");
        stream = body;
    }
    if (shape == 2) {
        // What follows the size's digits is ignored by the reader: begin it
        // with a character that is no hex digit, or it adds to the size.
        const std::string extension = std::string(1, " \tgxh;"[data[2] % 6]) + text.substr(0, data[0] % 5);
        stream = Chunked(body, text, extension);
    } else if (shape == 3) {
        static const struct {
            const char* name;
            bool asciiDeclaration;  // the parser tells it by nothing else than a declaration in ASCII
        } kEncodings[] = {{"UTF-16LE", false},     {"UTF-16BE", false}, {"UTF-32LE", false},
                          {"UTF-32BE", false},     {"UTF-8", false},    {"ISO-8859-1", false},
                          {"WINDOWS-1252", false}, {"UTF-7", true},     {"IBM037", false}};
        const auto& encoding = kEncodings[data[0] % std::size(kEncodings)];
        // EBCDIC is told by its declaration's first bytes, in EBCDIC.
        const bool declared = encoding.asciiDeclaration || std::string(encoding.name) == "IBM037" || data[2] % 2 == 0;
        // Without a declaration the multi-byte forms start with a byte order mark.
        const bool mark = !declared && std::string(encoding.name).rfind("UTF-", 0) == 0;
        const std::string declaration =
            declared ? std::string("<?xml version=\"1.0\" encoding=\"") + encoding.name + "\"?>" : std::string();
        body = encoding.asciiDeclaration ? declaration + Encoded(body, encoding.name)
                                         : Encoded((mark ? "\xEF\xBB\xBF" : "") + declaration + body, encoding.name);
        secret = Encoded(kValue, encoding.name);
        if (body.empty() || secret.empty()) return 0;
        stream = body;
    }
    std::string dumped;
    std::string last;  // the last dump written
    CAnswerDumps dumps([] { return true; }, [&](const std::string& text) { dumped += last = text; });
    if (body.empty()) {
        // Dumps outside an answer: each judged with those before it.
        for (size_t from = 0; from < stream.size(); from += piece) {
            const size_t count = std::min(piece, stream.size() - from);
            dumps.Dump(reinterpret_cast<const BYTE*>(stream.data() + from), count, false);
            // A read that cuts the planted secret must not end its dump with the secret's start.
            const size_t end = from + count;
            if (from <= at && end > at && end < at + kSecret.size() && last.size() >= end - at &&
                last.compare(last.size() - (end - at), end - at, kSecret, 0, end - at) == 0)
                std::abort();
        }
    } else {
        // An answer's body, held until the reader delivered it.
        dumps.Hold(INFINITE);
        for (size_t from = 0; from < stream.size(); from += piece)
            dumps.Dump(reinterpret_cast<const BYTE*>(stream.data() + from), std::min(piece, stream.size() - from),
                       false);
        AnswerFacts facts;
        facts.bodyStart = 0;
        facts.framing.kind = shape == 2 ? AnswerFraming::Kind::Chunked : AnswerFraming::Kind::UntilClose;
        facts.framing.limit = 64u * 1024u * 1024u;
        facts.bodyRead = true;
        facts.body = body;
        dumps.Release(facts);
    }
    if (dumped.find(secret) != std::string::npos) std::abort();
    return 0;
}
