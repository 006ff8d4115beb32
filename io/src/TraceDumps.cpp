// The dump holder, the answer's framing as the masker reads it, and the
// credential header lines (TraceMask.h).
#include <algorithm>

#include "ChunkLine.h"
#include "TraceMask.h"

namespace ZRIOStack {

namespace {
// Header lines whose value is a credential, lower case, with the spelling
// the dump shows.
constexpr struct {
    std::string_view lower, shown;
} kCredentialHeaders[] = {
    {"authorization:", "Authorization:"},
    {"proxy-authorization:", "Proxy-Authorization:"},
};

// Held reads beyond this stay unshown: an endless answer in chunks of a
// byte carries several times the body limit in framing.
constexpr size_t kMostHeld = 96u * 1024u * 1024u;

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `bytes` as a dump shows them, `secret` marking those to mask.
std::string MaskedText(std::string_view bytes, const std::vector<bool>& secret, DumpCarry& carry)
{
    const std::string unmasked = WithSecretRunsMasked(bytes, secret);
    std::string text;
    text.reserve(unmasked.size());
    size_t nameHere = 0;  // bytes of the current line's start written by this call
    for (const char c : unmasked) {
        if (carry.masking) {
            if (c != '\r' && c != '\n') continue;
            carry.masking = false;
        }
        text.push_back(c);
        if (c == '\n') {
            carry.collecting = true;
            carry.name.clear();
            nameHere = 0;
            continue;
        }
        if (!carry.collecting) continue;
        carry.name.push_back(LowerAscii(c));
        ++nameHere;
        bool prefix = false;
        for (const auto& header : kCredentialHeaders) {
            if (header.lower == carry.name) {
                // The whole name in this dump: shown in one spelling; a name
                // cut by the end of the last read is left as it was.
                if (nameHere == carry.name.size()) {
                    text.resize(text.size() - nameHere);
                    text.append(header.shown);
                }
                text.append(" ********");
                carry.masking = true;
                break;
            }
            if (header.lower.substr(0, carry.name.size()) == carry.name) prefix = true;
        }
        if (carry.masking || !prefix) {
            carry.collecting = false;
            carry.name.clear();
        }
    }
    return text;
}
}  // namespace

std::string MaskCredentials(const BYTE* bytes, size_t count)
{
    DumpCarry none;
    return MaskCredentials(bytes, count, none);
}

std::string MaskCredentials(const BYTE* bytes, size_t count, DumpCarry& carry)
{
    std::vector<bool> secret;
    MarkSecretBytes(bytes, count, carry.secrets, secret);
    return MaskedText({reinterpret_cast<const char*>(bytes), count}, secret, carry);
}

size_t FrameBody(std::string_view rest, const AnswerFraming& framing, std::vector<BodySpan>& spans)
{
    spans.clear();
    switch (framing.kind) {
    case AnswerFraming::Kind::None: return 0;
    case AnswerFraming::Kind::UntilClose:
        if (!rest.empty()) spans.push_back({0, rest.size()});
        return rest.size();
    case AnswerFraming::Kind::Length: {
        // What came with the header is body, however long.
        const size_t length = std::min(std::max(framing.length, framing.withHeader), rest.size());
        if (length > 0) spans.push_back({0, length});
        return length;
    }
    case AnswerFraming::Kind::Chunked: break;
    }
    // A line the reader cannot take, or one that has not ended, ends what it
    // read: the rest is no framing.
    size_t at = 0;
    for (;;) {
        bool tooLong = false;
        const size_t end = FindChunkLineEnd(rest, at, tooLong);
        if (end == std::string_view::npos) return at;
        size_t size = 0;
        if (!ParseChunkSize(rest.substr(at, end - at), framing.limit, size)) return at;
        at = end + 2;
        if (size == 0) break;
        const size_t here = std::min(size, rest.size() - at);
        spans.push_back({at, here});
        at += here;
        if (here < size || rest.size() - at < 2) return at;
        if (rest[at] != '\r' || rest[at + 1] != '\n') return at;
        at += 2;
    }
    // Trailer lines up to the empty one, which the reader leaves unread.
    for (size_t line = 0; line < framing.trailerLines; ++line) {
        bool tooLong = false;
        const size_t end = FindChunkLineEnd(rest, at, tooLong);
        if (end == std::string_view::npos || end == at) return at;
        at = end + 2;
    }
    return at;
}

CAnswerDumps::CAnswerDumps(std::function<bool()> wanted, std::function<void(const std::string&)> write)
    : m_wanted(std::move(wanted)), m_write(std::move(write))
{
    // What one direction carried is masked in the other: a page may echo it.
    m_readCarry.secrets.seen = std::make_shared<SeenSecrets>();
    m_writeCarry.secrets.seen = m_readCarry.secrets.seen;
    m_writeCarry.secrets.written = true;
}

void CAnswerDumps::Dump(const BYTE* bytes, size_t count, bool written)
{
    if (!m_wanted()) return;
    if (!written && m_holding) {
        if (m_heldBytes + count > kMostHeld) {
            m_notHeld += count;
            return;
        }
        m_held.emplace_back(reinterpret_cast<const char*>(bytes), count);
        m_heldBytes += count;
        return;
    }
    m_write(MaskCredentials(bytes, count, written ? m_writeCarry : m_readCarry));
}

void CAnswerDumps::Hold(DWORD timeLeftMs)
{
    m_holding = m_wanted();
    m_deadline.Reset(timeLeftMs);
}

size_t CAnswerDumps::WriteHeld(const std::vector<std::string>& held, const std::vector<bool>& mask, size_t shown)
{
    size_t at = 0;
    for (const std::string& bytes : held) {
        const size_t count = std::min(bytes.size(), shown - std::min(at, shown));
        if (count > 0 && at > 0 && m_deadline.IsPeriodElapsed()) return at;
        if (count > 0) {
            const std::vector<bool> piece(mask.begin() + static_cast<std::ptrdiff_t>(at),
                                          mask.begin() + static_cast<std::ptrdiff_t>(at + count));
            m_write(MaskedText({bytes.data(), count}, piece, m_readCarry));
        }
        at += bytes.size();
    }
    return shown;
}

void CAnswerDumps::Release(const AnswerFacts& facts)
{
    if (!m_holding) return;
    m_holding = false;
    const std::vector<std::string> held = std::move(m_held);
    m_held.clear();
    const size_t notHeld = m_notHeld;
    m_heldBytes = m_notHeld = 0;
    // The next reads begin a stream of their own.
    TraceMaskStream& stream = m_readCarry.secrets;
    stream.history.clear();
    stream.depth = 0;
    stream.element.clear();
    if (held.empty() && notHeld == 0) return;

    std::string raw;
    for (const std::string& bytes : held) raw += bytes;
    const size_t bodyStart = std::min(facts.bodyStart, raw.size());
    std::vector<bool> mask;
    // The header (and all when no header ended) as one text of its own.
    {
        TraceMaskStream header;
        header.seen = stream.seen;
        MarkSecretBytes(reinterpret_cast<const unsigned char*>(raw.data()), bodyStart, header, mask);
    }
    mask.resize(raw.size(), false);
    const auto timeLeft = [this] { return !m_deadline.IsPeriodElapsed(); };
    const std::string_view rest = std::string_view(raw).substr(bodyStart);
    const size_t unshown = rest.size() + notHeld;
    const std::string late = "left when the request's time ran out";
    if (!timeLeft()) {
        WriteHeld(held, mask, bodyStart);
        if (unshown > 0) m_write("(" + std::to_string(unshown) + " bytes of a body " + late + ", not shown)");
        return;
    }
    std::string why;  // empty: the body shows, masked

    // The body as the reader delivered it, and what followed the answer.
    std::vector<BodySpan> spans;
    const size_t end = FrameBody(rest, facts.framing, spans);
    std::string body;
    for (const BodySpan& span : spans) body.append(rest.substr(span.at, span.length));
    const std::string_view after = rest.substr(end);
    const std::string contentType(facts.contentType.begin(), facts.contentType.end());
    if (facts.bodyRead && body != facts.body) {
        why = "framed otherwise than read";
    } else if (std::string encoding = UnreadEncoding(body, contentType); !encoding.empty()) {
        why = "in " + encoding;
    } else if (std::string following = UnreadEncoding(after, contentType); !following.empty()) {
        why = "in " + following;
    } else if (!timeLeft()) {
        why = late;
    }
    if (why.empty()) {
        std::vector<bool> secret;
        if (!MarkAnswerBody(body, stream.seen, secret, timeLeft)) {
            why = late;
        } else {
            // Back onto the bytes that carried them; the framing inside a
            // secret goes with it.
            size_t from = 0;
            bool lastSecret = false;
            size_t lastAt = 0;
            for (const BodySpan& span : spans) {
                for (size_t i = 0; i < span.length; ++i) {
                    const bool isSecret = secret[from + i];
                    const size_t at = bodyStart + span.at + i;
                    if (isSecret) {
                        if (lastSecret)
                            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(lastAt),
                                      mask.begin() + static_cast<std::ptrdiff_t>(at), true);
                        mask[at] = true;
                        lastAt = at;
                    }
                    lastSecret = isSecret;
                }
                from += span.length;
            }
            // What followed the answer, and secrets in the framing itself
            // (an extension, a trailer).
            std::vector<bool> following;
            if (!MarkAnswerBody(after, stream.seen, following, timeLeft)) {
                why = late;
            } else {
                for (size_t i = 0; i < following.size(); ++i)
                    if (following[i]) mask[bodyStart + end + i] = true;
                std::vector<bool> plain;
                MarkKnownSecrets(rest, stream.seen, plain);
                for (size_t i = 0; i < plain.size(); ++i)
                    if (plain[i]) mask[bodyStart + i] = true;
            }
        }
    }
    if (!why.empty()) {
        WriteHeld(held, mask, bodyStart);
        if (unshown > 0) m_write("(" + std::to_string(unshown) + " bytes of a body " + why + ", not shown)");
        return;
    }
    const size_t written = WriteHeld(held, mask, raw.size());
    if (written < raw.size())
        m_write("(" + std::to_string(raw.size() - written + notHeld) + " more bytes of the answer " + late +
                ", not shown)");
    else if (notHeld > 0)
        m_write("(" + std::to_string(notHeld) + " more bytes of the answer, not shown)");
}

}  // namespace ZRIOStack
