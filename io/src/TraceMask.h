// The masking of a connection's trace dumps, in one place: which bytes of a
// dump are secret, the state one dump leaves to the next, the holder that
// keeps an answer's dumps until its body is known, the credential header
// lines, and the log lines that quote a printer's text.
//
// Secret are:
// - the text of a secret element (kSecretElementNames, any prefix, any case)
//   up to its end tag, CDATA and comments inside included;
// - every occurrence of a registered secret (io/TraceSecrets.h) or of a
//   secret element's value seen before on the same connection, plain or
//   escaped (entities, character references, percent escapes);
// - the value of an "Authorization" or "Proxy-Authorization" header line.
//
// An answer's dumps are held until the HTTP reader has its body: the masker
// then looks for secrets in the body as the reader delivered it (without
// chunk framing, which both read with ChunkLine.h) and marks the bytes that
// carried them. A body in an encoding the masker cannot read shows as its
// length only. Other dumps (what the program writes, reads outside an
// answer) form a stream that reads and chunk framing cut at will: the bytes
// of each are judged with the last ones dumped, in views with and without
// what may be chunk framing, and an end that may begin a secret is masked.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/utils/TickCountHelper.h"

namespace ZRIOStack {

class CSecretMatcher;

// Secret values one connection has seen in its secret elements, shared by its
// two directions: what it wrote is masked also where a page echoes it. What
// it wrote and what it read are kept apart, so that no answer pushes out the
// values the program sent.
struct SeenSecrets {
    std::mutex lock;  // a read and a write of one connection may dump at once
    std::vector<std::string> written;
    std::vector<std::string> read;
    unsigned long generation = 0;  // counts the changes of the two lists
    // The matcher of these values and the registered secrets, when current.
    std::shared_ptr<const CSecretMatcher> matcher;
    std::shared_ptr<const std::vector<std::string>> matcherRegistered;
    unsigned long matcherGeneration = 0;
};

struct TraceMaskStream {
    std::string history;                // the last bytes dumped, judged again with the next ones
    int depth = 0;                      // at the history's start: inside this many secret elements ...
    std::string element;                // ... of this local name (lower case)
    std::shared_ptr<SeenSecrets> seen;  // made on first use when not shared
    bool written = false;               // the stream of what the program sends
};

// What one trace dump leaves to the next of the same direction: the secrets'
// stream and the state of the header lines.
struct DumpCarry {
    TraceMaskStream secrets;
    // Header lines: a credential header cut by the end of a read is still masked.
    bool collecting = true;  // at a line's start, or inside a name that may become a credential header
    bool masking = false;    // inside the value of a credential header
    std::string name;        // the line's start so far, lower case
};

// mask[i] (for i < count) becomes true for each byte of `bytes` that must not
// be dumped; the stream then remembers `bytes`.
void MarkSecretBytes(const unsigned char* bytes, size_t count, TraceMaskStream& stream, std::vector<bool>& mask);

// mask[i] (for i < body.size()) becomes true for each secret byte of a whole
// body; the values of its secret elements are remembered in `seen`. Asks
// `timeLeft` now and then and stops with false when it says no.
bool MarkAnswerBody(std::string_view body, const std::shared_ptr<SeenSecrets>& seen, std::vector<bool>& mask,
                    const std::function<bool()>& timeLeft);

// mask[i] (for i < text.size()) becomes true for each byte of a registered
// secret or a value `seen` holds, as they stand in `text` (no escapes read).
void MarkKnownSecrets(std::string_view text, const std::shared_ptr<SeenSecrets>& seen, std::vector<bool>& mask);

// `bytes` with each run of those that `secret` marks (as many marks as
// bytes) replaced by one "********".
std::string WithSecretRunsMasked(std::string_view bytes, const std::vector<bool>& secret);

// A complete text (a printer's text quoted in a log line) with every
// registered secret in it, plain or escaped, replaced by "********".
std::string MaskRegisteredSecrets(std::string_view text);
// The same for a log line's wide text.
std::wstring MaskTraceSecrets(const std::wstring& text);

// The encoding of `body` when the masker cannot prove that it reads it as the
// XML parser does (UTF-8, US-ASCII, ISO-8859-1, windows-1252): the name that
// a byte order mark, a declaration anywhere in the body or the answer's
// `contentType` gives, as a trace may show it; empty when the masker reads it.
std::string UnreadEncoding(std::string_view body, std::string_view contentType = {});

// The bytes of a trace dump: `count` bytes as text with the value of every
// "Authorization" and "Proxy-Authorization" header line and every run of
// secret bytes replaced by "********". With a carry, a secret that runs on
// from the previous dumps is masked too, however the reads and the chunked
// framing cut it.
std::string MaskCredentials(const BYTE* bytes, size_t count);
std::string MaskCredentials(const BYTE* bytes, size_t count, DumpCarry& carry);

// How an answer's header frames its body.
struct AnswerFraming {
    enum class Kind { None, Length, Chunked, UntilClose };
    Kind kind = Kind::None;
    size_t length = 0;        // Length: the announced length
    size_t withHeader = 0;    // Length: bytes that came with the header, all body for the reader
    size_t trailerLines = 0;  // Chunked: most trailer lines read after the last chunk (0: none)
    size_t limit = 0;         // Chunked: the largest chunk size the reader takes
};

// A run of body bytes in what arrived after an answer's header.
struct BodySpan {
    size_t at;
    size_t length;
};

// The runs of `rest` (what arrived after an answer's header) that the HTTP
// reader takes for its body, in order; returns where the answer ends in
// `rest`: what follows is none of it.
size_t FrameBody(std::string_view rest, const AnswerFraming& framing, std::vector<BodySpan>& spans);

// What the HTTP reader tells the dump holder about the answer it read.
struct AnswerFacts {
    size_t bodyStart = std::string::npos;  // bytes of the held reads before the body; npos: no whole header
    AnswerFraming framing;
    bool bodyRead = false;  // the reader read the body, and delivered it as `body`
    std::string_view body;
    std::wstring contentType;
};

// The dumps of one connection, both directions. The read dumps of an
// answer are held from Hold until Release, which masks them once the
// answer's body is known and writes them in the order and pieces they were
// read. Dump and Hold/Release are called under the read lock for reads and
// under the write lock for writes. `wanted` tells whether a dump would be
// written now; `write` writes one.
class CAnswerDumps {
public:
    CAnswerDumps(std::function<bool()> wanted, std::function<void(const std::string&)> write);
    CAnswerDumps(const CAnswerDumps&) = delete;
    CAnswerDumps& operator=(const CAnswerDumps&) = delete;

    // The dump of `count` bytes read or (`written`) sent.
    void Dump(const BYTE* bytes, size_t count, bool written);
    // Holds the read dumps from now, when they are wanted at all; the
    // request they belong to must end within `timeLeftMs` (INFINITE: none).
    void Hold(DWORD timeLeftMs);
    // Writes what was held, masked by what `facts` tell; once the request's
    // time is out, the body shows as its length only.
    void Release(const AnswerFacts& facts);

private:
    // Writes the first `shown` bytes held, marked by `mask`, until the
    // request's time runs out; returns how many were written.
    size_t WriteHeld(const std::vector<std::string>& held, const std::vector<bool>& mask, size_t shown);

    std::function<bool()> m_wanted;
    std::function<void(const std::string&)> m_write;
    DumpCarry m_readCarry;
    DumpCarry m_writeCarry;
    bool m_holding = false;
    std::vector<std::string> m_held;
    size_t m_heldBytes = 0;
    size_t m_notHeld = 0;  // bytes read past what may be held
    ZRUtils::CTickCountHelper m_deadline{INFINITE};
};

}  // namespace ZRIOStack
