// Reading and writing the hive text form (see RegFileFormat.h).
#include "winapi/registry/RegFileFormat.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/utils/StringUtils.h"

namespace ZRWinApi::Registry {
namespace {

// The first line FormatHiveText writes. ParseHiveText never checks for it: a line that is not a
// header, a ';' comment or a value line is skipped, so this line is skipped too.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Written by FormatKey after every key header. ParseHiveText reads it back only while a valid
// header is current, so a time line under a refused header is dropped with that key.
constexpr std::string_view kLastWritePrefix = ";LastWrite=";
// AppendHex wraps after this many bytes. For example, 60 bytes are written as lines of 25, 25 and
// 10 bytes.
constexpr size_t kHexBytesPerLine = 25;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips only space, tab, CR and LF, so the CR of a CRLF line ending and the two-space indent of
// hex continuation lines are both removed.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Refuses empty text and text longer than maxDigits, with no sign or "0x" prefix. Callers pass 2
// or 8, so the 64-bit accumulator cannot overflow. For example, "1f" gives 31 and "1g" gives
// nullopt.
std::optional<std::uint64_t> ParseHexNumber(std::string_view s, size_t maxDigits)
{
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = (value << 4) | static_cast<unsigned>(d);
    }
    return value;
}

// Reads a quoted string starting at s[0] == '"'; `rest` gets what follows the
// closing quote. Backslash escapes the next character.
std::optional<std::string> ParseQuoted(std::string_view s, std::string_view& rest)
{
    std::string out;
    // Starts at 1 to step over the opening quote, which the caller has already checked.
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        // A backslash that is the last character is kept as a plain character. The loop then ends
        // without a closing quote, so the result is nullopt.
        if (c == '\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);
        } else if (c == '"') {
            rest = s.substr(i + 1);
            return out;
        } else {
            out.push_back(c);
        }
    }
    // When there is no closing quote, `rest` is left unchanged.
    return std::nullopt;
}

// Items are comma separated, have at most two hex digits and may have blanks around them. "01,
// 2,ff," gives {1, 2, 255}, "01,,02" gives nullopt, and empty text gives an empty vector.
std::optional<std::vector<BYTE>> ParseHexBytes(std::string_view s)
{
    std::vector<BYTE> bytes;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t comma = s.find(',', pos);
        if (comma == std::string_view::npos) comma = s.size();
        const std::string_view item = Trim(s.substr(pos, comma - pos));
        if (item.empty()) {
            if (comma != s.size()) return std::nullopt;  // ",," is malformed; a trailing comma is not
        } else {
            const auto value = ParseHexNumber(item, 2);
            if (!value) return std::nullopt;
            bytes.push_back(static_cast<BYTE>(*value));
        }
        // When no comma was found, comma equals s.size(), so pos moves past the end and the loop
        // stops.
        pos = comma + 1;
    }
    return bytes;
}

// Copies the wchar_t units as raw bytes in host layout, sizeof(wchar_t) bytes per unit. This is
// the form RegValue keeps for the string types.
std::vector<BYTE> WideUnitsToData(const std::wstring& text)
{
    std::vector<BYTE> data(text.size() * sizeof(wchar_t));
    if (!data.empty()) std::memcpy(data.data(), text.data(), data.size());
    return data;
}

std::wstring DataToWideUnits(const std::vector<BYTE>& data)
{
    // Trailing bytes that do not fill a whole unit are dropped. For example, with a 4-byte
    // wchar_t, 9 bytes give 2 units.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
}

// The data of one value text after '=', or nullopt when it cannot be read.
std::optional<RegValue> ParseValueData(std::string_view data)
{
    // The form is chosen from the first characters: a quote, "dword:", "hex:" or "hex(n):". Any
    // other start refuses the whole value line.
    RegValue value;
    if (!data.empty() && data.front() == '"') {
        std::string_view rest;
        const auto text = ParseQuoted(data, rest);
        // Anything but blanks after the closing quote makes the line unreadable, so `"a"x` is
        // refused.
        if (!text || !Trim(rest).empty()) return std::nullopt;
        value.type = REG_SZ;
        // A NUL is appended so that "ab" is stored as 3 units. FormatValue's IsPlainString
        // requires that terminator before it writes the quoted form again.
        value.data = WideUnitsToData(ZRUtils::Utf8ToWide(*text) + L'\0');
        return value;
    }
    if (StartsWith(data, "dword:")) {
        // Takes up to 8 digits, so "dword:1f" stores 31 as four host-order bytes and a ninth digit
        // refuses the line.
        const auto number = ParseHexNumber(Trim(data.substr(6)), 8);
        if (!number) return std::nullopt;
        const DWORD dword = static_cast<DWORD>(*number);
        value.type = REG_DWORD;
        value.data.resize(sizeof dword);
        std::memcpy(value.data.data(), &dword, sizeof dword);
        return value;
    }
    DWORD type = REG_BINARY;
    std::string_view bytesText;
    if (StartsWith(data, "hex:")) {
        bytesText = data.substr(4);
    } else if (StartsWith(data, "hex(")) {
        // Finds the first "):". The text between "hex(" and it is the type: "hex(2):" gives type
        // 2, and "hex():" is refused by ParseHexNumber.
        const size_t close = data.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        const auto number = ParseHexNumber(data.substr(4, close - 4), 8);
        if (!number) return std::nullopt;
        type = static_cast<DWORD>(*number);
        bytesText = data.substr(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(bytesText);
    if (!bytes) return std::nullopt;
    value.type = type;
    // The string types arrive as UTF-16LE bytes and are converted into wchar_t units. Every other
    // type keeps its bytes as written.
    if (IsStringType(type)) {
        const std::string utf16(bytes->begin(), bytes->end());
        value.data = WideUnitsToData(ZRUtils::Utf16LEToWide(utf16));
    } else {
        value.data = std::move(*bytes);
    }
    return value;
}

// The line starts with '@' (the default value, name "") or '"'. A line with no '=', unreadable
// data, or a name holding a line break is dropped. A repeated name, matched case-insensitively,
// replaces the earlier value's type and data but keeps its position and spelling.
void ParseValueLine(std::string_view line, RegKey& key)
{
    std::wstring name;
    std::string_view rest;
    if (line.front() == '@') {
        rest = line.substr(1);
    } else {
        const auto quoted = ParseQuoted(line, rest);
        if (!quoted) return;
        name = ZRUtils::Utf8ToWide(*quoted);
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return;
    auto value = ParseValueData(Trim(rest.substr(1)));
    // Refusing names with CR or LF keeps the tree within what FormatHiveText can write back on one
    // line.
    if (!value || !IsStorableValueName(name)) return;
    value->name = std::move(name);
    if (RegValue* existing = key.FindValue(value->name)) {
        existing->type = value->type;
        existing->data = std::move(value->data);
    } else {
        key.values.push_back(std::move(*value));
    }
}

// The key named by a header "[root\a\b]", or null when the header belongs to
// another root or is malformed.
RegKey* KeyOfHeader(std::string_view line, std::wstring_view rootName, RegKey& root)
{
    // Uses rfind so that a ']' inside the path stays part of a name: "[R\a]b]" gives the path
    // "R\a]b".
    const size_t close = line.rfind(']');
    if (close == std::string_view::npos || close < 1) return nullptr;
    const std::wstring path = ZRUtils::Utf8ToWide(line.substr(1, close - 1));
    // A "[-...]" entry returns null, so the value lines under it are skipped rather than added to
    // an earlier key.
    if (!path.empty() && path.front() == L'-') return nullptr;  // a deletion entry: nothing to keep
    const KeyPath parts = SplitKeyPath(path);
    // Accepts the root plus at most kMaxKeyDepth levels. The root name matches in any case, and
    // SplitKeyPath drops empty components, so "[R\\a\]" names R→a.
    if (parts.empty() || parts.size() > kMaxKeyDepth + 1 || !NamesEqual(parts.front(), rootName)) return nullptr;
    RegKey* key = &root;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!IsStorableKeyName(parts[i])) return nullptr;
        // Creates missing intermediate keys with lastWrite 0, so a header may name a key whose
        // parents never had their own header.
        key = &key->SubKey(parts[i]);
    }
    return key;
}

std::string QuoteText(std::wstring_view text)
{
    std::string out = "\"";
    for (char c : ZRUtils::WideToUtf8(text)) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A REG_SZ that reads back unchanged from a quoted string.
bool IsPlainString(const std::wstring& units)
{
    // Data without the terminating NUL is refused, as is any unit before the terminator that is a
    // control character (embedded NUL and tab included), DEL, a surrogate half or a value beyond
    // U+10FFFF. Such a REG_SZ is written as hex(1).
    if (units.empty() || units.back() != L'\0') return false;
    for (size_t i = 0; i + 1 < units.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(units[i]);
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    }
    return true;
}

void AppendHex(std::string& out, const std::string& prefix, const BYTE* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    out += prefix;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out.push_back(',');
            // The comma stays at the end of the earlier line, followed by a backslash. The next
            // line is indented two spaces, which ParseHiveText trims away before joining.
            if (i % kHexBytesPerLine == 0) out += "\\\n  ";
        }
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    out.push_back('\n');
}

void FormatValue(std::string& out, const RegValue& value)
{
    // An empty name is written as @, which ParseValueLine maps back to "". A value literally named
    // "@" is quoted, so the two do not collide.
    out += value.name.empty() ? std::string("@") : QuoteText(value.name);
    out.push_back('=');
    if (value.type == REG_SZ) {
        const std::wstring units = DataToWideUnits(value.data);
        if (IsPlainString(units)) {
            out += QuoteText(std::wstring_view(units).substr(0, units.size() - 1));
            out.push_back('\n');
            return;
        }
    }
    // A REG_DWORD whose data is not exactly four bytes falls through to the hex(4) form, so its
    // bytes are kept unchanged.
    if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD)) {
        DWORD dword = 0;
        std::memcpy(&dword, value.data.data(), sizeof dword);
        // Eight zero-padded lowercase digits, which fits ParseHexNumber's 8-digit limit when read
        // back.
        out += ZRUtils::FormatA("dword:%08x\n", dword);
        return;
    }
    // A type number is written in lowercase hex without padding. REG_EXPAND_SZ becomes "hex(2):",
    // and a REG_SZ that failed IsPlainString becomes "hex(1):".
    const std::string prefix =
        value.type == REG_BINARY ? std::string("hex:") : ZRUtils::FormatA("hex(%x):", value.type);
    // String types are written as UTF-16LE bytes, the reverse of the conversion in ParseValueData,
    // so the file does not depend on the host's wchar_t size.
    if (IsStringType(value.type)) {
        const std::string utf16 = ZRUtils::WideToUtf16LE(DataToWideUnits(value.data));
        AppendHex(out, prefix, reinterpret_cast<const BYTE*>(utf16.data()), utf16.size());
    } else {
        AppendHex(out, prefix, value.data.data(), value.data.size());
    }
}

// Writes each key depth first: header, time line, values in vector order, then sub-keys in the
// map's case-insensitive order. Every key gets a header even without values, so empty keys come
// back when the text is parsed.
void FormatKey(std::string& out, const RegKey& key, const std::wstring& path)
{
    out += "\n[" + ZRUtils::WideToUtf8(path) + "]\n";
    // Uses "%.*s" because a string_view is not guaranteed to end in NUL.
    out += ZRUtils::FormatA("%.*s%llu\n", static_cast<int>(kLastWritePrefix.size()), kLastWritePrefix.data(),
                            static_cast<unsigned long long>(key.lastWrite));
    for (const auto& value : key.values) FormatValue(out, value);
    for (const auto& [name, sub] : key.subKeys) FormatKey(out, *sub, path + L'\\' + sub->name);
}

}  // namespace

// A backslash would be read as a path separator by SplitKeyPath. An empty name would be dropped as
// an empty component.
bool IsStorableKeyName(std::wstring_view name)
{
    return !name.empty() && name.find_first_of(L"\\\r\n") == std::wstring_view::npos;
}

bool IsStorableValueName(std::wstring_view name)
{
    // An empty name is allowed because it is the default value.
    return name.find_first_of(L"\r\n") == std::wstring_view::npos;
}

void ParseHiveText(std::string_view text, std::wstring_view rootName, RegKey& root)
{
    // Skips a UTF-8 byte-order mark.
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    RegKey* current = nullptr;
    size_t pos = 0;
    // Returns the trimmed line up to the next '\n' and moves pos past it. After the last line, pos
    // is size + 1, which ends both loops.
    auto nextLine = [&]() {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        return line;
    };
    while (pos < text.size()) {
        std::string_view line = nextLine();
        if (line.empty()) continue;
        if (line.front() == '[') {
            // A refused header sets current to null. The value lines under it are then dropped
            // until the next valid header instead of landing in the previous key.
            current = KeyOfHeader(line, rootName, root);
        } else if (line.front() == ';') {
            if (current && StartsWith(line, kLastWritePrefix)) {
                const std::string_view digits = line.substr(kLastWritePrefix.size());
                std::uint64_t t = 0;
                // Accepts at most 20 digits and checks before each step that t*10+9 cannot exceed
                // UINT64_MAX. A bad time, such as "12a", leaves lastWrite unchanged.
                bool ok = !digits.empty() && digits.size() <= 20;
                for (char c : digits) {
                    if (c < '0' || c > '9' || t > (UINT64_MAX - 9) / 10) ok = false;
                    if (!ok) break;
                    t = t * 10 + static_cast<unsigned>(c - '0');
                }
                if (ok) current->lastWrite = t;
            }
        } else if (current && (line.front() == '"' || line.front() == '@')) {
            std::string joined;
            if (line.back() == '\\') {  // hex data continued on the next lines
                joined.assign(line.substr(0, line.size() - 1));
                while (pos < text.size()) {
                    const size_t saved = pos;
                    const std::string_view more = nextLine();
                    // A continuation line starting like a header or value line is taken as a new
                    // entry. pos is rewound so the outer loop reads that line.
                    if (!more.empty() && (more.front() == '[' || more.front() == '"' || more.front() == '@')) {
                        pos = saved;  // a broken continuation must not swallow the next entry
                        break;
                    }
                    // A blank line ends the continuation because it adds nothing and does not
                    // itself end in a backslash.
                    const bool continues = !more.empty() && more.back() == '\\';
                    joined.append(continues ? more.substr(0, more.size() - 1) : more);
                    if (!continues) break;
                }
                // `line` now views `joined`, which stays alive until ParseValueLine has returned.
                line = joined;
            }
            ParseValueLine(line, *current);
        }
        // Anything else (the header line, garbage) is skipped.
    }
}

std::string FormatHiveText(const RegKey& root, std::wstring_view rootName)
{
    // FormatKey begins with "\n", so one blank line separates this header from the root key's
    // header.
    std::string out(kHeader);
    out.push_back('\n');
    FormatKey(out, root, std::wstring(rootName));
    return out;
}

}  // namespace ZRWinApi::Registry
