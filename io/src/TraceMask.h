// Which bytes of a connection's trace dump are secret. The dumps of one
// direction form a stream that reads, chunked framing and escaping cut and
// disguise at will, so the bytes of each dump are judged together with the
// last ones already dumped (replayed), in views of the stream without the
// chunk framing and with entities and percent escapes decoded:
// - the text of a secret element (kSecretElementNames, any prefix, any case)
//   up to its end tag, CDATA and comments inside included;
// - every occurrence of a registered secret (io/TraceSecrets.h) or of a
//   secret element's value seen before on the same connection;
// - an end of the dump that may begin such a value or continues one.
// Chunk framing is what the HTTP reader takes for it, tags end where the XML
// parser ends them (not inside quoted attribute values).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ZRIOStack {

// Secret values one connection has seen in its secret elements, shared by its
// two directions: what it wrote is masked also where a page echoes it.
struct SeenSecrets {
    std::mutex lock;  // a read and a write of one connection may dump at once
    std::vector<std::string> values;
};

struct TraceMaskStream {
    std::string history;                // the last bytes dumped, judged again with the next ones
    int depth = 0;                      // at the history's start: inside this many secret elements ...
    std::string element;                // ... of this local name (lower case)
    std::shared_ptr<SeenSecrets> seen;  // made on first use when not shared
};

// mask[i] (for i < count) becomes true for each byte of `bytes` that must not
// be dumped; the stream then remembers `bytes`.
void MarkSecretBytes(const unsigned char* bytes, size_t count, TraceMaskStream& stream, std::vector<bool>& mask);

// Adds the values of the secret elements in `text` (a whole body, as the HTTP
// reader delivered it) to `seen`, so that dumps judged afterwards mask them
// wherever they show, before their element too.
void LearnSecretValues(std::string_view text, const std::shared_ptr<SeenSecrets>& seen);

// `bytes` with each run of those that `secret` marks (as many marks as
// bytes) replaced by one "********".
std::string WithSecretRunsMasked(std::string_view bytes, const std::vector<bool>& secret);

// A complete text (a printer's text quoted in a log line) with every
// registered secret in it, plain or escaped, replaced by "********".
std::string MaskRegisteredSecrets(std::string_view text);

// The encoding the XML parser reads `body` in when the masker cannot read it
// (anything but UTF-8, US-ASCII, ISO-8859-1 and windows-1252): its name as a
// trace may show it; empty when the masker reads the body as it is.
std::string UnreadEncoding(std::string_view body);

}  // namespace ZRIOStack
