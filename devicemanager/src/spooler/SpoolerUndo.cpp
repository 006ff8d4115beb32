/*
 * Turns undo journal entries into text lines and back. The table kKinds gives each kind its name
 * and the order of its fields, and both EncodeUndo and DecodeUndo are driven by it, so the two
 * directions always agree on layout. Escape writes every value as printable ASCII, and Unescape
 * accepts only what Escape could have produced, so each entry has exactly one spelling. DecodeUndo
 * also checks each value with the same validators the header exports, fills a scratch entry, and
 * copies it to the caller only when the whole line is accepted.
 */
#include "spooler/SpoolerUndo.h"

#include <uuid/uuid.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace ZRDeviceManager {
namespace {

// The names of the fields a line may carry; their text names come from NameOf.
enum class Field { Queue, Pid, Job, Time, Title, User, Uri, Uuid, Token };

// One line kind: the name that starts its line, and the fields that follow it in this fixed order.
struct KindFormat {
    SpoolerUndoKind kind;
    const char* name;
    std::initializer_list<Field> fields;
    // Its last field is written only when it has a value (lines of the last
    // version have none).
    bool lastOptional = false;
};

// Only add lines may omit their last field, the token; a line of any other kind must carry every
// field listed here.
const KindFormat kKinds[] = {
    {SpoolerUndoKind::Job,
     "job",
     {Field::Queue, Field::Pid, Field::Job, Field::Time, Field::Title, Field::User, Field::Uuid}},
    {SpoolerUndoKind::Create,
     "create",
     {Field::Queue, Field::Pid, Field::Time, Field::Title, Field::User, Field::Uuid}},
    {SpoolerUndoKind::Add, "add", {Field::Queue, Field::Pid, Field::Uri, Field::Uuid, Field::Token}, true},
    {SpoolerUndoKind::Delete, "delete", {Field::Queue, Field::Pid, Field::Uri, Field::Uuid}},
};

const char* NameOf(Field field)
{
    switch (field) {
    case Field::Queue: return "queue";
    case Field::Pid: return "pid";
    case Field::Job: return "job";
    case Field::Time: return "time";
    case Field::Title: return "title";
    case Field::User: return "user";
    case Field::Uri: return "uri";
    case Field::Uuid: return "uuid";
    case Field::Token: return "token";
    }
    return "";
}

// Bytes above space and below DEL, other than '%', pass through unchanged. Space, tab, line ends,
// non-ASCII bytes and '%' must be escaped, so that tabs always split fields and '%' always starts
// an escape.
bool Plain(unsigned char c)
{
    return c > ' ' && c < 0x7F && c != '%';
}

// Each byte that is not plain becomes '%' and two upper-case hex digits. For example, a tab (0x09)
// becomes "%09" and '%' itself becomes "%25".
std::string Escape(std::string_view bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        if (Plain(c)) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return text;
}

// Only upper-case digits are accepted, to match kHex in Escape; "%0a" is therefore rejected.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only what Escape writes: plain bytes and "%XX" of the others.
bool Unescape(std::string_view text, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (Plain(static_cast<unsigned char>(text[i]))) {
            bytes += text[i];
            continue;
        }
        // A '%' needs two more characters after it. "%4" at the end of the text fails here, and so
        // does any other byte that is neither plain nor '%'.
        if (text[i] != '%' || i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        const auto c = static_cast<unsigned char>(high * 16 + low);
        // "%41" would stand for the plain 'A'. Rejecting it keeps one spelling per byte, so
        // re-encoding a decoded line gives back the same text.
        if (Plain(c)) return false;  // never written so
        bytes += static_cast<char>(c);
        i += 2;
    }
    return true;
}

// Decimal digits only, no sign, no leading zero, within [min, max]: "2abc"
// or "02" is no number.
bool StrictNumber(std::string_view text, long long min, long long max, long long& value)
{
    // At most 18 digits, so value * 10 can never overflow a long long (18 nines is below 9.2e18).
    // A lone "0" is still accepted.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= min && value <= max;
}

std::string Number(long long value)
{
    return std::to_string(value);
}

}  // namespace

bool ValidQueueName(std::string_view name)
{
    if (name.empty() || name.size() > 127) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7F || std::strchr("/\\?'\"#", c)) return false;
    return true;
}

bool IsDeviceUri(std::string_view uri)
{
    // There must be a colon, and not in first place, so the URI has a non-empty scheme; an empty
    // URI fails because find returns npos.
    bool valid = uri.find(':') != std::string_view::npos && uri.find(':') > 0;
    // Every byte must be above space and not DEL; non-ASCII bytes are allowed.
    for (unsigned char c : uri) valid = valid && c > ' ' && c != 0x7F;
    return valid;
}

bool IsUuidUrn(std::string_view text)
{
    constexpr std::string_view kPrefix = "urn:uuid:";
    // The text must be exactly 45 characters: the 9 of "urn:uuid:" plus 36.
    if (text.size() != kPrefix.size() + 36 || text.substr(0, kPrefix.size()) != kPrefix) return false;
    for (size_t i = 0; i < 36; ++i) {
        const char c = text[kPrefix.size() + i];
        // The dashes sit at offsets 8, 13, 18 and 23 of the 36, as in 8-4-4-4-12. Every other
        // place takes a hex digit of either case.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string NewUuidUrn()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    // 36 characters and the terminating NUL that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(uuid, text);
    return std::string("urn:uuid:") + text;
}

std::string EncodeUndo(const SpoolerUndo& entry)
{
    std::string line;
    // When no row of kKinds matches, the line is just "\n".
    for (const KindFormat& format : kKinds) {
        if (format.kind != entry.kind) continue;
        line = format.name;
        for (Field field : format.fields) {
            // An empty token is left out entirely, not written as "token=". This matches
            // DecodeUndo, which accepts an add line one field short.
            if (field == Field::Token && entry.token.empty()) continue;
            line += '\t';
            line += NameOf(field);
            line += '=';
            switch (field) {
            case Field::Queue: line += Escape(entry.queue); break;
            case Field::Pid: line += Number(entry.process); break;
            case Field::Job: line += Number(entry.job); break;
            case Field::Time: line += Number(entry.time); break;
            case Field::Title: line += Escape(entry.title); break;
            case Field::User: line += Escape(entry.user); break;
            case Field::Uri: line += Escape(entry.deviceUri); break;
            case Field::Uuid: line += Escape(entry.uuid); break;
            case Field::Token: line += Escape(entry.token); break;
            }
        }
    }
    return line + '\n';
}

bool DecodeUndo(std::string_view line, SpoolerUndo& entry)
{
    // The line comes without its end, so at most 4095 characters are accepted; with the newline
    // that makes the 4096 of kMaxUndoLine.
    if (line.size() >= kMaxUndoLine) return false;
    std::vector<std::string_view> parts;
    // The line is split at every tab, so parts always has at least one element. A trailing tab
    // yields an empty last part, which then fails its "name=" check.
    for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        parts.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    const KindFormat* format = nullptr;
    for (const KindFormat& f : kKinds)
        if (parts[0] == f.name) format = &f;
    if (!format) return false;
    const size_t fields = parts.size() - 1;
    // For example, an add line with four fields (queue, pid, uri, uuid) passes as one short of
    // five and keeps an empty token. A job line with six fields instead of seven fails.
    if (fields != format->fields.size() && !(format->lastOptional && fields + 1 == format->fields.size()))
        return false;
    SpoolerUndo decoded;
    decoded.kind = format->kind;
    size_t i = 1;
    for (Field field : format->fields) {
        if (i > fields) break;  // the optional last one, left out
        const std::string_view part = parts[i++];
        const std::string prefix = std::string(NameOf(field)) + "=";
        // Each part must begin with the name the format expects at its position, so fields out of
        // order are rejected.
        if (part.substr(0, prefix.size()) != prefix) return false;
        const std::string_view text = part.substr(prefix.size());
        long long number = 0;
        switch (field) {
        case Field::Queue:
            if (!Unescape(text, decoded.queue) || !ValidQueueName(decoded.queue)) return false;
            break;
        case Field::Pid:
            // The pid must be between 1 and 0x7FFFFFFF, which fits both DWORD and int without
            // changing the value.
            if (!StrictNumber(text, 1, 0x7FFFFFFF, number)) return false;
            decoded.process = static_cast<DWORD>(number);
            break;
        case Field::Job:
            if (!StrictNumber(text, 1, 0x7FFFFFFF, number)) return false;
            decoded.job = static_cast<int>(number);
            break;
        case Field::Time:
            // The time is read straight into decoded.time and bounded by 2^40 seconds.
            if (!StrictNumber(text, 0, 1LL << 40, decoded.time)) return false;
            break;
        case Field::Title:
            if (!Unescape(text, decoded.title) || decoded.title.empty()) return false;
            break;
        case Field::User:
            if (!Unescape(text, decoded.user) || decoded.user.empty()) return false;
            break;
        case Field::Uri:
            if (!Unescape(text, decoded.deviceUri) || !IsDeviceUri(decoded.deviceUri)) return false;
            break;
        case Field::Uuid:
            // The uuid may be empty, as for an add entry before the queue's uuid is known. A valid
            // urn contains only plain bytes, so its text is taken without unescaping.
            if (!text.empty() && !IsUuidUrn(text)) return false;
            decoded.uuid = text;
            break;
        case Field::Token:
            // Written only when there is one.
            if (!IsUuidUrn(text)) return false;
            decoded.token = text;
            break;
        }
    }
    // entry is changed only here, so a rejected line leaves the caller's entry as it was.
    entry = std::move(decoded);
    return true;
}

std::string PrintableBytes(std::string_view bytes, size_t max)
{
    // Only the first max bytes are escaped. For example, with 250 bytes and max 200, the result is
    // the escaped first 200 followed by "...".
    std::string text = Escape(bytes.substr(0, max));
    if (bytes.size() > max) text += "...";
    return text;
}

}  // namespace ZRDeviceManager
