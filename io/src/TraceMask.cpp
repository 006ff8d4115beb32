#include "TraceMask.h"

#include <algorithm>
#include <string_view>

#include "io/TraceSecrets.h"

namespace ZRIOStack {

namespace {

constexpr size_t npos = std::string::npos;
// Bytes judged again with the next dump: more than any secret with its
// escapes and the framing that may cut it.
constexpr size_t kHistory = 2048;
// A tag, comment or CDATA section that the history's start would cut is kept
// whole up to this size.
constexpr size_t kLongestConstruct = 4096;
// Values of secret elements remembered for the connection: shorter ones are
// masked by their element only, and only the newest are kept.
constexpr size_t kShortestSeen = 4;
constexpr size_t kLongestSeen = 512;
constexpr size_t kMostSeen = 64;
// Rounds of decoding: an escaped echo of an escaped document needs two.
constexpr int kDecodeRounds = 3;

// Local names (lower case) of the elements whose text is a secret: the
// extended-warranty key, proxy passwords, Wi-Fi keys and pass phrases, the
// cloud service's printer identifier.
constexpr std::string_view kSecretElementNames[] = {"ik", "password", "passphrase", "wepkey", "printerid"};

bool IsSecretElement(std::string_view local)
{
    return std::find(std::begin(kSecretElementNames), std::end(kSecretElementNames), local) !=
           std::end(kSecretElementNames);
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c)
{
    return c <= '9' ? c - '0' : Lower(c) - 'a' + 10;
}

bool StartsWith(std::string_view text, size_t at, std::string_view what)
{
    return text.substr(at, what.size()) == what;
}

// One view of the stream: each character with the span of stream bytes it
// stands for.
struct View {
    std::string text;
    std::vector<size_t> from, to;
    void Add(char c, size_t first, size_t end)
    {
        text += c;
        from.push_back(first);
        to.push_back(end);
    }
};

// The longest chunk-size line the HTTP reader takes (its line buffer).
constexpr size_t kLongestChunkLine = 4096;

// The length of chunk framing at `at`, read as the HTTP reader reads it: the
// CR LF that ends a chunk's data, then the size line up to its CR LF (blanks,
// hex digits, and whatever follows them, which the reader ignores: an
// extension with or without ';'); 0 when there is none there, as at anything
// but a CR. `partial` tells whether the text ends inside what may become one.
size_t FramingAt(std::string_view text, size_t at, bool& partial)
{
    partial = false;
    if (text[at] != '\r') return 0;
    size_t i = at + 1;
    if (i < text.size() && text[i] != '\n') return 0;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) {
        partial = true;
        return 0;
    }
    if (!IsHex(text[i])) return 0;
    const size_t end = text.find("\r\n", i);
    if (end == npos) {
        partial = text.size() - at <= kLongestChunkLine;
        return 0;
    }
    return end - at <= kLongestChunkLine ? end + 2 - at : 0;
}

View Raw(std::string_view stream)
{
    View view;
    view.text.assign(stream);
    view.from.resize(stream.size());
    view.to.resize(stream.size());
    for (size_t i = 0; i < stream.size(); ++i) {
        view.from[i] = i;
        view.to[i] = i + 1;
    }
    return view;
}

// The stream without anything that may be chunk framing.
View Unframed(std::string_view stream)
{
    View view;
    for (size_t i = 0; i < stream.size();) {
        bool partial = false;
        const size_t framing = FramingAt(stream, i, partial);
        if (framing > 0) {
            i += framing;
            continue;
        }
        view.Add(stream[i], i, i + 1);
        ++i;
    }
    return view;
}

void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The bytes an entity ("&amp;", "&#38;", "&#x26;") or a percent escape at
// `at` stands for, with its length; 0 when there is none.
size_t EscapeAt(std::string_view text, size_t at, std::string& bytes)
{
    bytes.clear();
    if (text[at] == '%') {
        if (at + 2 >= text.size() || !IsHex(text[at + 1]) || !IsHex(text[at + 2])) return 0;
        bytes += static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
        return 3;
    }
    if (text[at] != '&') return 0;
    static constexpr struct {
        std::string_view name, bytes;
    } kNamed[] = {{"&amp;", "&"},   {"&lt;", "<"},   {"&gt;", ">"},
                  {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xC2\xA0"}};
    for (const auto& named : kNamed) {
        if (StartsWith(text, at, named.name)) {
            bytes = named.bytes;
            return named.name.size();
        }
    }
    size_t i = at + 1;
    if (i >= text.size() || text[i] != '#') return 0;
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const size_t digitsStart = i;
    unsigned long code = 0;
    for (; i < text.size() && i - digitsStart < 8 && (hex ? IsHex(text[i]) : text[i] >= '0' && text[i] <= '9'); ++i)
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(HexValue(text[i]));
    if (i == digitsStart || code == 0 || code > 0x10FFFF) return 0;
    if (i < text.size() && text[i] == ';') ++i;
    AppendUtf8(bytes, code);
    return i - at;
}

// `view` with its escapes decoded; `changed` tells whether there were any.
View Decoded(const View& view, bool& changed)
{
    View out;
    std::string bytes;
    const std::string& text = view.text;
    for (size_t i = 0; i < text.size();) {
        const size_t length = text[i] == '&' || text[i] == '%' ? EscapeAt(text, i, bytes) : 0;
        if (length == 0) {
            out.Add(text[i], view.from[i], view.to[i]);
            ++i;
            continue;
        }
        for (const char c : bytes) out.Add(c, view.from[i], view.to[i + length - 1]);
        changed = true;
        i += length;
    }
    return out;
}

// How many characters at the end of `text` may be the start of chunk
// framing or of an escape, which the next bytes complete.
size_t PartialTail(std::string_view text)
{
    // Framing that the text ends inside starts at its last CR LF, or at a
    // CR that ends it: a CR LF after it would end the size line.
    size_t cut = text.size();
    const size_t lastLine = text.rfind("\r\n");
    for (const size_t at : {lastLine, text.empty() ? npos : text.size() - 1}) {
        bool partial = false;
        if (at != npos && FramingAt(text, at, partial) == 0 && partial) cut = std::min(cut, at);
    }
    const size_t amp = text.find_last_of("&%", cut == 0 ? 0 : cut - 1);
    if (amp != npos && cut - amp <= 12) {
        bool open = true;
        for (size_t i = amp + 1; i < cut && open; ++i)
            open = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'z') ||
                   (text[i] >= 'A' && text[i] <= 'Z') || text[i] == '#';
        if (open && (text[amp] == '&' || cut - amp <= 2)) cut = amp;
    }
    return text.size() - cut;
}

struct ElementState {
    int depth = 0;        // inside this many secret elements ...
    std::string element;  // ... of this local name
};

// A tag, comment, CDATA section, processing instruction or declaration at a '<'.
struct Construct {
    size_t end = npos;  // past its last character; npos: the text ends inside it
    bool valid = true;  // false: a '<' that begins nothing
    bool tag = false;
    bool closing = false;
    bool empty = false;
    std::string local;  // a tag's local name, lower case
};

Construct ReadConstruct(std::string_view text, size_t at)
{
    Construct c;
    auto until = [&](std::string_view close, size_t from) {
        const size_t found = text.find(close, from);
        return found == npos ? npos : found + close.size();
    };
    if (StartsWith(text, at, "<!--")) {
        c.end = until("-->", at + 4);
    } else if (StartsWith(text, at, "<![CDATA[")) {
        c.end = until("]]>", at + 9);
    } else if (StartsWith(text, at, "<?")) {
        c.end = until("?>", at + 2);
    } else if (StartsWith(text, at, "<!")) {
        c.end = until(">", at + 2);
    } else {
        c.tag = true;
        size_t pos = at + 1;
        if (pos < text.size() && text[pos] == '/') {
            c.closing = true;
            ++pos;
        }
        const size_t nameEnd = text.find_first_of(" \t\r\n/><", pos);
        if (nameEnd == npos) return c;
        if (nameEnd == pos || text[nameEnd] == '<') {
            c.valid = false;
            return c;
        }
        std::string_view name = text.substr(pos, nameEnd - pos);
        if (const size_t colon = name.rfind(':'); colon != npos) name.remove_prefix(colon + 1);
        for (const char ch : name) c.local += Lower(ch);
        // A '>' in a quoted attribute value does not end the tag; a '<' in
        // one is an error that ends the parse, so the tag is no tag.
        char quote = 0;
        size_t close = nameEnd;
        for (; close < text.size(); ++close) {
            const char ch = text[close];
            if (ch == '<') {
                c.valid = false;
                return c;
            }
            if (quote != 0) {
                if (ch == quote) quote = 0;
            } else if (ch == '"' || ch == '\'') {
                quote = ch;
            } else if (ch == '>') {
                break;
            }
        }
        if (close == text.size()) return c;
        c.end = close + 1;
        c.empty = !c.closing && text[close - 1] == '/';
    }
    return c;
}

struct ConstructSpan {
    size_t start, end;        // view span (end npos: open at the end)
    std::string secretStart;  // the local name when it is the start tag of a secret element
};

struct Scan {
    std::vector<std::pair<size_t, size_t>> masks;         // stream spans
    std::vector<std::string> values;                      // complete secret values, as the view has them
    std::vector<std::pair<size_t, ElementState>> states;  // from this view index on
    std::vector<ConstructSpan> constructs;
};

// The text of secret elements in `view`, which begins in `state`: the text
// between their tags (comments and CDATA sections in it included); the tags
// themselves show. Text before a first end tag of a secret element is its end.
Scan ScanElements(const View& view, ElementState state, size_t streamSize)
{
    Scan scan;
    const std::string& text = view.text;
    size_t segment = 0;       // view index where the secret text since the last tag begins
    bool wholeValue = false;  // the value began in the view
    std::string value;        // its text so far
    scan.states.emplace_back(0, state);
    auto rawStart = [&](size_t at) { return at == 0 ? 0 : view.to[at - 1]; };
    auto endSegment = [&](size_t lt) {
        if (lt > segment) scan.masks.emplace_back(rawStart(segment), view.from[lt]);
        value.append(text, segment, lt - segment);
    };
    for (size_t i = 0; i < text.size();) {
        const size_t lt = text.find('<', i);
        if (lt == npos) break;
        const Construct c = ReadConstruct(text, lt);
        if (!c.valid) {
            i = lt + 1;
            continue;
        }
        const bool first = scan.constructs.empty();
        const bool secretStart = c.tag && !c.closing && !c.empty && IsSecretElement(c.local);
        scan.constructs.push_back({lt, c.end, secretStart ? c.local : std::string()});
        if (c.end == npos) break;
        i = c.end;
        if (!c.tag) continue;  // inside a secret element: part of its text
        if (state.depth == 0) {
            if (c.closing && first && IsSecretElement(c.local) && lt > 0)
                scan.masks.emplace_back(0, view.from[lt]);  // the value began before anything seen
            if (c.closing || c.empty || !IsSecretElement(c.local)) continue;
            state = {1, c.local};
            wholeValue = true;
            value.clear();
        } else {
            endSegment(lt);
            if (c.local == state.element && !c.empty) state.depth += c.closing ? -1 : 1;
            if (state.depth == 0) {
                if (wholeValue) scan.values.push_back(value);
                state.element.clear();
            }
        }
        segment = c.end;
        scan.states.emplace_back(c.end, state);
    }
    if (state.depth > 0) scan.masks.emplace_back(rawStart(segment), streamSize);
    return scan;
}

ElementState StateAt(const Scan& scan, size_t at)
{
    ElementState state;
    for (const auto& [from, s] : scan.states)
        if (from <= at) state = s;
    return state;
}

// A secret element's value as the program reads it: comments and
// processing instructions dropped, CDATA unwrapped, escapes decoded.
std::string ValueText(std::string_view value)
{
    std::string plain;
    for (size_t i = 0; i < value.size();) {
        if (StartsWith(value, i, "<!--") || StartsWith(value, i, "<?")) {
            const bool comment = value[i + 1] == '!';
            const size_t end = value.find(comment ? "-->" : "?>", i + 2);
            i = end == npos ? value.size() : end + (comment ? 3 : 2);
        } else if (StartsWith(value, i, "<![CDATA[")) {
            const size_t end = value.find("]]>", i + 9);
            plain.append(value.substr(i + 9, end == npos ? npos : end - i - 9));
            i = end == npos ? value.size() : end + 3;
        } else {
            plain += value[i++];
        }
    }
    bool changed = false;
    return Decoded(Raw(plain), changed).text;
}

void Remember(SeenSecrets& seen, std::string value)
{
    const size_t first = value.find_first_not_of(" \t\r\n");
    const size_t last = value.find_last_not_of(" \t\r\n");
    if (first == npos) return;
    for (std::string form : {value, value.substr(first, last - first + 1)}) {
        if (form.size() < kShortestSeen || form.size() > kLongestSeen) continue;
        if (std::find(seen.values.begin(), seen.values.end(), form) != seen.values.end()) continue;
        if (seen.values.size() >= kMostSeen) seen.values.erase(seen.values.begin());
        seen.values.push_back(std::move(form));
    }
}

// Every occurrence of each secret in `view`, and, unless the view is a
// complete text, an end of it that may begin one: the text's own end, or
// where a tail that may be framing or an escape begins (the tail may just
// as well be text that the secret continues).
void MarkValues(const View& view, const std::vector<std::string>& secrets, size_t streamSize,
                std::vector<std::pair<size_t, size_t>>& masks, bool complete = false)
{
    const std::string& text = view.text;
    const size_t tail = text.size() - PartialTail(text);
    for (const std::string& secret : secrets) {
        for (size_t at = text.find(secret); at != npos; at = text.find(secret, at + 1))
            masks.emplace_back(view.from[at], view.to[at + secret.size() - 1]);
        if (complete) continue;
        for (const size_t stop : {tail, text.size()}) {
            for (size_t length = std::min(secret.size() - 1, stop); length > 0; --length) {
                if (text.compare(stop - length, length, secret, 0, length) == 0) {
                    masks.emplace_back(view.from[stop - length], streamSize);
                    break;
                }
            }
            if (tail == text.size()) break;
        }
    }
}

// MarkSecretBytes, which only learns the values of secret elements when
// `mask` is null.
void Judge(const unsigned char* bytes, size_t count, TraceMaskStream& stream, std::vector<bool>* mask)
{
    if (mask) mask->assign(count, false);
    if (!stream.seen) stream.seen = std::make_shared<SeenSecrets>();
    const size_t past = stream.history.size();
    std::string all = std::move(stream.history);
    all.append(reinterpret_cast<const char*>(bytes), count);
    const size_t size = all.size();

    const ElementState carried{stream.depth, stream.element};
    std::vector<View> views;
    views.push_back(Raw(all));
    views.push_back(Unframed(all));
    const Scan raw = ScanElements(views[0], carried, size);
    const Scan unframed = ScanElements(views[1], carried, size);
    std::vector<std::pair<size_t, size_t>> masks = raw.masks;
    masks.insert(masks.end(), unframed.masks.begin(), unframed.masks.end());
    std::vector<std::string> values = raw.values;
    values.insert(values.end(), unframed.values.begin(), unframed.values.end());
    for (int round = 0; round < kDecodeRounds; ++round) {
        bool changed = false;
        View decoded = Decoded(views.back(), changed);
        if (!changed) break;
        // An escaped page shows escaped elements: "&lt;dd:Password&gt;...".
        const Scan echoed = ScanElements(decoded, {}, size);
        masks.insert(masks.end(), echoed.masks.begin(), echoed.masks.end());
        values.insert(values.end(), echoed.values.begin(), echoed.values.end());
        views.push_back(std::move(decoded));
    }
    std::vector<std::string> secrets;
    {
        std::lock_guard<std::mutex> guard(stream.seen->lock);
        for (const std::string& value : values) Remember(*stream.seen, ValueText(value));
        secrets = stream.seen->values;
    }
    if (mask) {
        const auto registered = RegisteredTraceSecrets();
        secrets.insert(secrets.end(), registered->begin(), registered->end());
        for (const View& view : views) MarkValues(view, secrets, size, masks);
        for (const auto& [from, to] : masks)
            for (size_t at = std::max(from, past); at < std::min(to, size); ++at) (*mask)[at - past] = true;
    }
    // The history starts where no construct is cut (when it is short enough),
    // in the state the scans found there; either scan's secret element holds.
    size_t cut = size > kHistory ? size - kHistory : 0;
    for (const ConstructSpan& c : raw.constructs)
        if (c.start < cut && (c.end == npos || c.end > cut) && cut - c.start <= kLongestConstruct) cut = c.start;
    const auto& from = views[1].from;
    const size_t unframedCut = static_cast<size_t>(std::lower_bound(from.begin(), from.end(), cut) - from.begin());
    ElementState state = StateAt(raw, cut);
    if (state.depth == 0) state = StateAt(unframed, unframedCut);
    // A secret element's start tag too long to keep is taken as ended at the
    // cut: what follows it, up to the element's end tag, is its text.
    for (const auto& [scan, at] : {std::pair{&raw, cut}, std::pair{&unframed, unframedCut}}) {
        const auto cutTag = std::find_if(scan->constructs.begin(), scan->constructs.end(), [at = at](const auto& c) {
            return !c.secretStart.empty() && c.start < at && (c.end == npos || c.end > at);
        });
        if (cutTag == scan->constructs.end()) continue;
        if (state.depth == 0)
            state = {1, cutTag->secretStart};
        else if (state.element == cutTag->secretStart)
            ++state.depth;
        break;
    }
    stream.history = all.substr(cut);
    stream.depth = state.depth;
    stream.element = state.element;
}

}  // namespace

void MarkSecretBytes(const unsigned char* bytes, size_t count, TraceMaskStream& stream, std::vector<bool>& mask)
{
    Judge(bytes, count, stream, &mask);
}

void LearnSecretValues(std::string_view text, const std::shared_ptr<SeenSecrets>& seen)
{
    // In pieces: the views of a whole body of megabytes would take many times its size.
    constexpr size_t kPiece = 64 * 1024;
    TraceMaskStream stream;
    stream.seen = seen;
    for (size_t at = 0; at < text.size(); at += kPiece) {
        const size_t count = std::min(kPiece, text.size() - at);
        Judge(reinterpret_cast<const unsigned char*>(text.data() + at), count, stream, nullptr);
    }
}

std::string WithSecretRunsMasked(std::string_view bytes, const std::vector<bool>& secret)
{
    std::string shown;
    shown.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!secret[i])
            shown += bytes[i];
        else if (i == 0 || !secret[i - 1])
            shown += "********";
    }
    return shown;
}

std::string MaskRegisteredSecrets(std::string_view text)
{
    const auto registered = RegisteredTraceSecrets();
    if (registered->empty() || text.empty()) return std::string(text);
    std::vector<View> views{Raw(text)};
    for (int round = 0; round < kDecodeRounds; ++round) {
        bool changed = false;
        View decoded = Decoded(views.back(), changed);
        if (!changed) break;
        views.push_back(std::move(decoded));
    }
    std::vector<std::pair<size_t, size_t>> masks;
    for (const View& view : views) MarkValues(view, *registered, text.size(), masks, true);
    std::vector<bool> secret(text.size(), false);
    for (const auto& [from, to] : masks) std::fill(secret.begin() + from, secret.begin() + to, true);
    return WithSecretRunsMasked(text, secret);
}

std::string UnreadEncoding(std::string_view body)
{
    // The forms the XML parser tells by the first bytes (byte order marks
    // and "<?" in 16 and 32 bits, "<?xm" in EBCDIC).
    static constexpr struct {
        std::string_view start, name;
    } kSignatures[] = {
        {{"\0\0\xFE\xFF", 4}, "UCS-4"}, {{"\xFF\xFE\0\0", 4}, "UCS-4"}, {{"\0\0\0<", 4}, "UCS-4"},
        {{"<\0\0\0", 4}, "UCS-4"},      {{"\0\0<\0", 4}, "UCS-4"},      {{"\0<\0\0", 4}, "UCS-4"},
        {"\x4C\x6F\xA7\x94", "EBCDIC"}, {{"<\0?\0", 4}, "UTF-16LE"},    {{"\0<\0?", 4}, "UTF-16BE"},
        {"\xFE\xFF", "UTF-16BE"},       {"\xFF\xFE", "UTF-16LE"},
    };
    for (const auto& signature : kSignatures)
        if (body.substr(0, signature.start.size()) == signature.start) return std::string(signature.name);
    // Otherwise the XML declaration names it; blanks before it make no
    // declaration for the parser, but are taken here as well.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") return {};  // UTF-8's mark decides
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == npos || body.substr(first, 5) != "<?xml") return {};
    const size_t end = body.find("?>", first);
    const std::string_view declaration = body.substr(first, end == npos ? 512 : end - first);
    const size_t key = declaration.find("encoding");
    if (key == npos) return {};
    size_t at = declaration.find_first_not_of(" \t\r\n", key + 8);
    if (at == npos || declaration[at] != '=') return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == npos || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const size_t close = declaration.find(declaration[at], at + 1);
    std::string name;
    for (const char c : declaration.substr(at + 1, close == npos ? npos : close - at - 1)) name += Lower(c);
    static constexpr std::string_view kRead[] = {"utf-8",      "utf8",       "us-ascii",     "ascii",
                                                 "iso-8859-1", "iso_8859-1", "iso-latin-1",  "latin1",
                                                 "latin-1",    "l1",         "windows-1252", "cp1252"};
    if (std::find(std::begin(kRead), std::end(kRead), name) != std::end(kRead)) return {};
    // The name as the trace may show it.
    std::string shown;
    for (const char c : name)
        if (shown.size() < 40 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            shown += c;
    return shown.empty() ? "an unknown encoding" : shown;
}

}  // namespace ZRIOStack
