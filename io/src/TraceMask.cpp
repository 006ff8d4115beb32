#include "TraceMask.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "ChunkLine.h"
#include "io/TraceSecrets.h"
#include "platform/utils/StringUtils.h"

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
// masked by their element only, and only the newest are kept, apart for the
// values the program wrote, which no answer can push out.
constexpr size_t kShortestSeen = 4;
constexpr size_t kLongestSeen = 16 * 1024;
constexpr size_t kMostSeen = 64;
// An answer held until its body is known is judged in pieces of this size,
// each with this much of the text before it: a value or secret shorter than
// that, escapes included, is found whole.
constexpr size_t kAnswerPiece = 512 * 1024;
constexpr size_t kAnswerHistory = 64 * 1024;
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

// The length of chunk framing at `at`, as the HTTP reader finds its lines: the
// CR LF that ends a chunk's data, then the size line up to its CR LF (blanks,
// a hex digit, and whatever follows, which the reader ignores: an extension
// with or without ';'); 0 when there is none there, as at anything but a CR.
// `partial` tells whether the text ends inside what may become one.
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
    bool tooLong = false;
    const size_t end = FindChunkLineEnd(text, at + 2, tooLong);
    if (end == npos) {
        partial = !tooLong;
        return 0;
    }
    return end + 2 - at;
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

// The bytes an entity ("&amp;", "&#38;", "&#x26;"), a percent escape or a CDATA
// section's start or end marker (none) at `at` stands for, with its length; 0
// when there is none.
size_t EscapeAt(std::string_view text, size_t at, std::string& bytes)
{
    bytes.clear();
    // The parser joins CDATA sections to the text around them.
    for (const std::string_view marker : {std::string_view("<![CDATA["), std::string_view("]]>")})
        if (StartsWith(text, at, marker)) return marker.size();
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
    // As many leading zeros as the parser takes: any.
    const size_t digitsStart = i;
    unsigned long code = 0;
    for (; i < text.size() && (hex ? IsHex(text[i]) : text[i] >= '0' && text[i] <= '9'); ++i) {
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(HexValue(text[i]));
        if (code > 0x10FFFF) return 0;
    }
    if (i == digitsStart || code == 0) return 0;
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
        const char c = text[i];
        const size_t length = c == '&' || c == '%' || c == '<' || c == ']' ? EscapeAt(text, i, bytes) : 0;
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
    if (amp != npos && cut > amp) {
        // A character reference may run on with any number of leading zeros.
        const bool numeric = text[amp] == '&' && amp + 1 < cut && text[amp + 1] == '#';
        bool open = true;
        for (size_t i = amp + 1; i < cut && open; ++i)
            open = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'z') ||
                   (text[i] >= 'A' && text[i] <= 'Z') || text[i] == '#';
        if (open && (numeric || (text[amp] == '&' && cut - amp <= 12) || cut - amp <= 2)) cut = amp;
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

void Remember(SeenSecrets& seen, bool written, std::string value)
{
    const size_t first = value.find_first_not_of(" \t\r\n");
    const size_t last = value.find_last_not_of(" \t\r\n");
    if (first == npos) return;
    std::vector<std::string>& values = written ? seen.written : seen.read;
    for (std::string form : {value, value.substr(first, last - first + 1)}) {
        if (form.size() < kShortestSeen || form.size() > kLongestSeen) continue;
        if (std::find(values.begin(), values.end(), form) != values.end()) continue;
        if (values.size() >= kMostSeen) values.erase(values.begin());
        values.push_back(std::move(form));
        ++seen.generation;
    }
}

}  // namespace

// Aho-Corasick over bytes: every secret in one pass, whatever their number.
class CSecretMatcher {
public:
    explicit CSecretMatcher(const std::vector<std::string_view>& secrets)
    {
        m_root.fill(-1);
        m_nodes.emplace_back();
        for (const std::string_view secret : secrets) {
            if (secret.empty()) continue;
            int node = 0;
            for (const char c : secret) {
                int next = Child(node, static_cast<unsigned char>(c));
                if (next < 0) {
                    next = static_cast<int>(m_nodes.size());
                    m_nodes.emplace_back();
                    m_nodes.back().depth = m_nodes[node].depth + 1;
                    if (node == 0)
                        m_root[static_cast<unsigned char>(c)] = next;
                    else
                        m_nodes[node].next.emplace_back(static_cast<unsigned char>(c), next);
                }
                node = next;
            }
            m_nodes[node].length = secret.size();
        }
        // Breadth first: a node's fail link is shallower than the node.
        std::vector<int> queue;
        for (const int child : m_root)
            if (child > 0) queue.push_back(child);
        for (size_t at = 0; at < queue.size(); ++at) {
            const int node = queue[at];
            for (const auto& [c, child] : m_nodes[node].next) {
                const int fail = Step(m_nodes[node].fail, c);
                m_nodes[child].fail = fail;
                m_nodes[child].dict = m_nodes[fail].length > 0 ? fail : m_nodes[fail].dict;
                queue.push_back(child);
            }
        }
    }

    // Calls found(first, end) for every occurrence in `text`; `atStop` and
    // `atEnd` get the length of the longest end of text[0, stop) and of
    // `text` that begins a secret and is not all of it.
    template <class Found>
    void Scan(std::string_view text, size_t stop, Found found, size_t& atStop, size_t& atEnd) const
    {
        int node = 0;
        atStop = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (i == stop) atStop = OpenDepth(node);
            node = Step(node, static_cast<unsigned char>(text[i]));
            for (int match = m_nodes[node].length > 0 ? node : m_nodes[node].dict; match > 0;
                 match = m_nodes[match].dict)
                found(i + 1 - m_nodes[match].length, i + 1);
        }
        atEnd = OpenDepth(node);
        if (stop >= text.size()) atStop = atEnd;
    }

private:
    struct Node {
        std::vector<std::pair<unsigned char, int>> next;
        int fail = 0;
        int dict = 0;  // the next node on the fail chain where a secret ends; 0: none
        size_t depth = 0;
        size_t length = 0;  // of the secret that ends here; 0: none
    };

    // The depth of the longest end of what `node` stands for that more
    // bytes may still make a secret.
    size_t OpenDepth(int node) const
    {
        while (node != 0 && m_nodes[node].next.empty()) node = m_nodes[node].fail;
        return m_nodes[node].depth;
    }
    int Child(int node, unsigned char c) const
    {
        if (node == 0) return m_root[c];
        for (const auto& [key, child] : m_nodes[node].next)
            if (key == c) return child;
        return -1;
    }
    int Step(int node, unsigned char c) const
    {
        for (;;) {
            const int child = Child(node, c);
            if (child >= 0) return child;
            if (node == 0) return 0;
            node = m_nodes[node].fail;
        }
    }

    std::array<int, 256> m_root;
    std::vector<Node> m_nodes;
};

namespace {

// The matcher of the registered secrets and the values `seen` holds, made
// again only when either changed.
std::shared_ptr<const CSecretMatcher> SeenMatcher(SeenSecrets& seen, const std::vector<std::string>& extra = {})
{
    auto registered = RegisteredTraceSecrets();
    std::lock_guard<std::mutex> guard(seen.lock);
    if (extra.empty() && seen.matcher && seen.matcherRegistered == registered &&
        seen.matcherGeneration == seen.generation)
        return seen.matcher;
    std::vector<std::string_view> all(registered->begin(), registered->end());
    all.insert(all.end(), seen.written.begin(), seen.written.end());
    all.insert(all.end(), seen.read.begin(), seen.read.end());
    all.insert(all.end(), extra.begin(), extra.end());
    auto matcher = std::make_shared<const CSecretMatcher>(all);
    if (extra.empty()) {
        seen.matcher = matcher;
        seen.matcherRegistered = std::move(registered);
        seen.matcherGeneration = seen.generation;
    }
    return matcher;
}

// Every occurrence of a secret in `view`, and, unless the view is a
// complete text, an end of it that may begin one: the text's own end, or
// where a tail that may be framing or an escape begins (the tail may just
// as well be text that the secret continues).
void MarkValues(const View& view, const CSecretMatcher& matcher, size_t streamSize,
                std::vector<std::pair<size_t, size_t>>& masks, bool complete)
{
    const std::string& text = view.text;
    const size_t tail = complete ? text.size() : text.size() - PartialTail(text);
    size_t atTail = 0;
    size_t atEnd = 0;
    matcher.Scan(
        text, tail, [&](size_t first, size_t end) { masks.emplace_back(view.from[first], view.to[end - 1]); }, atTail,
        atEnd);
    if (complete) return;
    if (atTail > 0) masks.emplace_back(view.from[tail - atTail], streamSize);
    if (atEnd > 0) masks.emplace_back(view.from[text.size() - atEnd], streamSize);
}

// How Judge reads a stream.
struct JudgeMode {
    size_t history = kHistory;                    // bytes judged again with the next ones
    bool unframed = true;                         // also in a view without what may be chunk framing
    bool complete = false;                        // nothing follows that a secret at the end may run on into
    bool mark = true;                             // false: only learn the values of secret elements
    const CSecretMatcher* matcher = nullptr;      // null: the registered and the seen secrets
    std::vector<std::string>* learned = nullptr;  // gets every value, long or short, forgotten or not
};

// The secret spans of the stream's history followed by `bytes`, in their
// coordinates, into `masks`; the history's length before `bytes` is returned.
size_t Judge(const unsigned char* bytes, size_t count, TraceMaskStream& stream, const JudgeMode& mode,
             std::vector<std::pair<size_t, size_t>>& masks)
{
    if (!stream.seen) stream.seen = std::make_shared<SeenSecrets>();
    const size_t past = stream.history.size();
    std::string all = std::move(stream.history);
    all.append(reinterpret_cast<const char*>(bytes), count);
    const size_t size = all.size();

    const ElementState carried{stream.depth, stream.element};
    std::vector<View> views;
    views.push_back(Raw(all));
    if (mode.unframed) views.push_back(Unframed(all));
    const Scan raw = ScanElements(views[0], carried, size);
    const Scan unframed = mode.unframed ? ScanElements(views[1], carried, size) : Scan{};
    masks = raw.masks;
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
    if (!values.empty()) {
        std::lock_guard<std::mutex> guard(stream.seen->lock);
        for (const std::string& value : values) {
            std::string text = ValueText(value);
            if (mode.learned && !text.empty()) mode.learned->push_back(text);
            Remember(*stream.seen, stream.written, std::move(text));
        }
    }
    if (mode.mark) {
        std::shared_ptr<const CSecretMatcher> own;
        const CSecretMatcher* matcher = mode.matcher;
        if (!matcher) {
            own = SeenMatcher(*stream.seen);
            matcher = own.get();
        }
        for (const View& view : views) MarkValues(view, *matcher, size, masks, mode.complete);
    }
    // The history starts where no construct is cut (when it is short enough),
    // in the state the scans found there; either scan's secret element holds.
    size_t cut = size > mode.history ? size - mode.history : 0;
    for (const ConstructSpan& c : raw.constructs)
        if (c.start < cut && (c.end == npos || c.end > cut) && cut - c.start <= kLongestConstruct) cut = c.start;
    size_t unframedCut = cut;
    if (mode.unframed) {
        const auto& from = views[1].from;
        unframedCut = static_cast<size_t>(std::lower_bound(from.begin(), from.end(), cut) - from.begin());
    }
    const Scan& other = mode.unframed ? unframed : raw;
    ElementState state = StateAt(raw, cut);
    if (state.depth == 0) state = StateAt(other, unframedCut);
    // A secret element's start tag too long to keep is taken as ended at the
    // cut: what follows it, up to the element's end tag, is its text.
    for (const auto& [scan, at] : {std::pair{&raw, cut}, std::pair{&other, unframedCut}}) {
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
    return past;
}

}  // namespace

void MarkSecretBytes(const unsigned char* bytes, size_t count, TraceMaskStream& stream, std::vector<bool>& mask)
{
    std::vector<std::pair<size_t, size_t>> masks;
    const size_t past = Judge(bytes, count, stream, JudgeMode{}, masks);
    mask.assign(count, false);
    for (const auto& [from, to] : masks)
        for (size_t at = std::max(from, past); at < std::min(to, past + count); ++at) mask[at - past] = true;
}

bool MarkAnswerBody(std::string_view body, const std::shared_ptr<SeenSecrets>& seen, std::vector<bool>& mask,
                    const std::function<bool()>& timeLeft)
{
    mask.assign(body.size(), false);
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    // First every value of the body, then every place where one shows:
    // before its element too, however many or long the others.
    std::vector<std::string> values;
    JudgeMode learn{kAnswerHistory, false, true, false, nullptr, &values};
    TraceMaskStream stream;
    stream.seen = seen;
    std::vector<std::pair<size_t, size_t>> masks;
    for (size_t at = 0; at < body.size(); at += kAnswerPiece) {
        Judge(bytes + at, std::min(kAnswerPiece, body.size() - at), stream, learn, masks);
        if (!timeLeft()) return false;
    }
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](const std::string& value) { return value.find_first_not_of(" \t\r\n") == npos; }),
                 values.end());
    const auto matcher = SeenMatcher(*stream.seen, values);
    JudgeMode mark{kAnswerHistory, false, true, true, matcher.get(), nullptr};
    stream = {};
    stream.seen = seen;
    for (size_t at = 0; at < body.size(); at += kAnswerPiece) {
        const size_t past = Judge(bytes + at, std::min(kAnswerPiece, body.size() - at), stream, mark, masks);
        for (const auto& [from, to] : masks)
            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(at - past + from),
                      mask.begin() + static_cast<std::ptrdiff_t>(std::min(at - past + to, body.size())), true);
        if (!timeLeft()) return false;
    }
    return true;
}

void MarkKnownSecrets(std::string_view text, const std::shared_ptr<SeenSecrets>& seen, std::vector<bool>& mask)
{
    mask.assign(text.size(), false);
    const auto matcher = SeenMatcher(*seen);
    size_t atStop = 0;
    size_t atEnd = 0;
    matcher->Scan(
        text, text.size(),
        [&](size_t first, size_t end) {
            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(first),
                      mask.begin() + static_cast<std::ptrdiff_t>(end), true);
        },
        atStop, atEnd);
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
    const CSecretMatcher matcher({registered->begin(), registered->end()});
    std::vector<std::pair<size_t, size_t>> masks;
    for (const View& view : views) MarkValues(view, matcher, text.size(), masks, true);
    std::vector<bool> secret(text.size(), false);
    for (const auto& [from, to] : masks) std::fill(secret.begin() + from, secret.begin() + to, true);
    return WithSecretRunsMasked(text, secret);
}

std::wstring MaskTraceSecrets(const std::wstring& text)
{
    return ZRUtils::Utf8ToWide(MaskRegisteredSecrets(ZRUtils::WideToUtf8(text)));
}

namespace {

// The encodings the masker reads: ASCII and its supersets in one byte or UTF-8.
bool IsReadEncoding(std::string_view name)
{
    static constexpr std::string_view kRead[] = {"utf-8",      "utf8",       "us-ascii",     "ascii",
                                                 "iso-8859-1", "iso_8859-1", "iso-latin-1",  "latin1",
                                                 "latin-1",    "l1",         "windows-1252", "cp1252"};
    return std::find(std::begin(kRead), std::end(kRead), name) != std::end(kRead);
}

// The name as the trace may show it.
std::string Shown(std::string_view name)
{
    std::string shown;
    for (const char c : name)
        if (shown.size() < 40 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            shown += c;
    return shown.empty() ? "an unknown encoding" : shown;
}

// The encoding `text` names after `at` (just past "encoding" or "charset"):
// "= name", quoted or not, lower case; empty when there is none.
std::string NamedAt(std::string_view text, size_t at)
{
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == npos || text[at] != '=') return {};
    at = text.find_first_not_of(" \t\r\n", at + 1);
    if (at == npos) return {};
    if (text[at] == '"' || text[at] == '\'') ++at;
    std::string name;
    for (; at < text.size() && name.size() < 64; ++at) {
        const char c = Lower(text[at]);
        if (c == '"' || c == '\'' || c == ';' || c == ',' || c == '?' || c == '>' || c == ' ' || c == '\t' ||
            c == '\r' || c == '\n')
            break;
        name += c;
    }
    return name.empty() ? std::string("?") : name;
}

// The first encoding other than those the masker reads that `text` names:
// with "charset" anywhere, with "encoding" in an XML declaration (any case);
// empty when none.
std::string OtherEncodingNamed(std::string_view text)
{
    std::string lower(text.size(), '\0');
    std::transform(text.begin(), text.end(), lower.begin(), Lower);
    const std::string_view all(lower);
    for (size_t at = all.find("charset"); at != npos; at = all.find("charset", at + 1)) {
        const std::string name = NamedAt(all, at + 7);
        if (!name.empty() && !IsReadEncoding(name)) return Shown(name);
    }
    for (size_t at = all.find("<?xml"); at != npos; at = all.find("<?xml", at + 1)) {
        const size_t end = all.find("?>", at);
        const std::string_view declaration = all.substr(at, end == npos ? 512 : end - at);
        for (size_t key = declaration.find("encoding"); key != npos; key = declaration.find("encoding", key + 1)) {
            const std::string name = NamedAt(declaration, key + 8);
            if (!name.empty() && !IsReadEncoding(name)) return Shown(name);
        }
    }
    return {};
}

}  // namespace

std::string UnreadEncoding(std::string_view body, std::string_view contentType)
{
    // The header may name the encoding: a reader other than ours could go by it.
    if (std::string named = OtherEncodingNamed(contentType); !named.empty()) return named;
    // The forms the XML parser tells by the first bytes (byte order marks
    // and "<?" in 16 and 32 bits, "<?xm" in EBCDIC), and the marks of other
    // encodings.
    static constexpr struct {
        std::string_view start, name;
    } kSignatures[] = {
        {{"\0\0\xFE\xFF", 4}, "UCS-4"}, {{"\xFF\xFE\0\0", 4}, "UCS-4"},     {{"\0\0\0<", 4}, "UCS-4"},
        {{"<\0\0\0", 4}, "UCS-4"},      {{"\0\0<\0", 4}, "UCS-4"},          {{"\0<\0\0", 4}, "UCS-4"},
        {"\x4C\x6F\xA7\x94", "EBCDIC"}, {{"<\0?\0", 4}, "UTF-16LE"},        {{"\0<\0?", 4}, "UTF-16BE"},
        {"\xFE\xFF", "UTF-16BE"},       {"\xFF\xFE", "UTF-16LE"},           {"+/v", "UTF-7"},
        {"\xF7\x64\x4C", "UTF-1"},      {"\xDD\x73\x66\x73", "UTF-EBCDIC"}, {"\x0E\xFE\xFF", "SCSU"},
        {"\xFB\xEE\x28", "BOCU-1"},     {"\x84\x31\x95\x33", "GB-18030"},
    };
    for (const auto& signature : kSignatures)
        if (body.substr(0, signature.start.size()) == signature.start) return std::string(signature.name);
    // A NUL is no character of a text the masker reads.
    if (body.find('\0') != npos) return "an unknown encoding";
    // Any declaration or character set named in the body, wherever it
    // stands (after a mark, blanks or a comment): another reader may go by it.
    return OtherEncodingNamed(body);
}

}  // namespace ZRIOStack
