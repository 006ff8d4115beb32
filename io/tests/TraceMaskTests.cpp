// The byte marker of an answer's body: which raw bytes carried a secret, as
// the XML reader would deliver it, and how the HTTP reader's framing places
// the body in what arrived after the header.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TraceMask.h"

using namespace ZRIOStack;

namespace {

// Runs the marker with a fresh SeenSecrets for each body, so no value marked in one case can mark
// bytes in another, and turns each marked run into the shown text.
std::string Marked(const std::string& body)
{
    auto seen = std::make_shared<SeenSecrets>();
    // One flag per byte of the body; the marker fills in which bytes carried a secret.
    std::vector<bool> mask(body.size(), false);
    EXPECT_TRUE(MarkAnswerBody(body, seen, mask, [] { return true; }));
    return WithSecretRunsMasked(body, mask);
}

TEST(TraceMaskTest, TheBytesThatCarriedASecretValueAreMarkedAndNoOthers)
{
    // Each marked run becomes a single "********" whatever its length: the six bytes "s3cret" and
    // the whole reference run "&#x0070;&#0000112;w" both show as eight stars, while an empty value
    // has no bytes to mark and stays empty.
    const struct {
        const char* what;
        std::string body;
        std::string shown;
    } cases[] = {
        {"plain", "<a><Password>s3cret</Password><b>open</b></a>", "<a><Password>********</Password><b>open</b></a>"},
        {"prefixed, every secret name", "<x:ik>k1</x:ik><wepKey>k2</wepKey><PrinterID>k3</PrinterID>",
         "<x:ik>********</x:ik><wepKey>********</wepKey><PrinterID>********</PrinterID>"},
        {"character references with leading zeros", "<password>&#x0070;&#0000112;w</password>",
         "<password>********</password>"},
        {"named entities", "<passphrase>a&amp;b&lt;c</passphrase>", "<passphrase>********</passphrase>"},
        {"CDATA halves", "<password><![CDATA[ha]]><![CDATA[lf]]></password>", "<password>********</password>"},
        {"a copy of the value elsewhere, before and after", "<n>s3cret</n><password>s3cret</password><m>s3cret</m>",
         "<n>********</n><password>********</password><m>********</m>"},
        {"an escaped copy of the value", "<password>a&lt;b</password><echo>a&#60;b</echo>",
         "<password>********</password><echo>********</echo>"},
        {"an empty value", "<password></password><b>open</b>", "<password></password><b>open</b>"},
        {"no secret", "<?xml version=\"1.0\"?><a x=\"1\">text &amp; more</a>",
         "<?xml version=\"1.0\"?><a x=\"1\">text &amp; more</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Marked(c.body), c.shown);
    }
}

// FrameBody gives spans as offsets into `rest` and returns the offset just past the bytes it
// framed.
TEST(TraceMaskTest, TheBodyIsFramedAsTheReaderTakesIt)
{
    AnswerFraming chunked;
    chunked.kind = AnswerFraming::Kind::Chunked;
    chunked.limit = 1 << 20;
    AnswerFraming length;
    length.kind = AnswerFraming::Kind::Length;
    length.length = 5;
    const struct {
        const char* what;
        AnswerFraming framing;
        std::string rest;
        std::string body;
        size_t end;
    } cases[] = {
        {"chunks", chunked, "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\nnext", "abcde",
         18},  // the empty line after the last chunk is left unread
        {"chunk extensions", chunked, "3;x=y\r\nabc\r\n0\r\n\r\n", "abc", 15},
        {"a chunk cut short", chunked, "5\r\nab", "ab", 5},
        {"a size line without digits, read as the last chunk", chunked, "2\r\nab\r\nzz\r\ncd\r\n", "ab", 11},
        {"a length", length, "helloworld", "hello", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BodySpan> spans;
        // A cut-short chunk yields only the bytes that arrived, with the end at the end of `rest`.
        const size_t end = FrameBody(c.rest, c.framing, spans);
        std::string body;
        // Joining the spans strips the size lines, so the result is the body alone.
        for (const BodySpan& span : spans) body += c.rest.substr(span.at, span.length);
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(end, c.end);
    }
}

}  // namespace
