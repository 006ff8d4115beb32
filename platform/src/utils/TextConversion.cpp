// UTF-8, UTF-16LE and code page 1252 conversions of wide text.
#include "platform/utils/StringUtils.h"

#include <array>
#include <cstdint>
#include <cwchar>

namespace ZRUtils {
namespace {

// U+FFFD, written wherever input cannot be encoded or decoded.
constexpr char32_t kReplacement = 0xFFFD;

bool IsValidScalar(char32_t c)
{
    // Surrogate halves and values above U+10FFFF are not scalars.
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (!IsValidScalar(c)) {
        c = kReplacement;
    }
    // One to four bytes by range: U+00E9 gives C3 A9, U+20AC gives E2 82 AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[pos]; advances pos past what it consumed.
// Overlong forms, surrogates and truncated sequences give U+FFFD.
char32_t DecodeUtf8(std::string_view text, size_t& pos)
{
    // Precondition: pos < text.size(). At least one byte is always consumed.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A stray continuation byte or a lead byte of F8–FF gives U+FFFD and consumes only that
        // byte.
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size()) {
            return kReplacement;
        }
        const auto next = static_cast<unsigned char>(text[pos]);
        if ((next & 0xC0) != 0x80) {
            return kReplacement;  // leave the byte for the next sequence
        }
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    // Overlong C0 80 decodes to 0, below 0x80; ED A0 80 gives surrogate D800; F4 90 80 80 gives
    // 0x110000. Each becomes U+FFFD after its bytes are consumed.
    if (c < minimum || !IsValidScalar(c)) {
        return kReplacement;
    }
    return c;
}

// Code points of 0x80..0x9F in code page 1252; 0 where the page has no character.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

template <typename CharT>
std::basic_string_view<CharT> ViewOf(const CharT* text, int length)
{
    // A null pointer gives empty text. A negative length reads up to the terminator.
    if (text == nullptr) {
        return {};
    }
    std::basic_string_view<CharT> view = length < 0
                                             ? std::basic_string_view<CharT>(text)
                                             : std::basic_string_view<CharT>(text, static_cast<size_t>(length));
    // One trailing NUL is dropped, so a length that counts the terminator gives the same result as
    // one that does not.
    if (!view.empty() && view.back() == CharT{0}) {
        view.remove_suffix(1);
    }
    return view;
}

}  // namespace

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    // One byte per character is a lower bound; longer encodings grow the string.
    out.reserve(text.size());
    for (wchar_t c : text) {
        AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view text)
{
    // Never more characters than bytes; ASCII, most of every document, is copied as it is.
    std::wstring out(text.size(), L'\0');
    size_t pos = 0, count = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out[count++] = static_cast<wchar_t>(byte);
            ++pos;
        } else {
            // DecodeUtf8 consumes one to four bytes per character, so count never passes pos and
            // the presized buffer is never overrun.
            out[count++] = static_cast<wchar_t>(DecodeUtf8(text, pos));
        }
    }
    // Trims the unused tail left by multibyte sequences.
    out.resize(count);
    return out;
}

std::string WideToUtf8(const wchar_t* text, int length)
{
    return WideToUtf8(ViewOf(text, length));
}

std::wstring Utf8ToWide(const char* text, int length)
{
    return Utf8ToWide(ViewOf(text, length));
}

std::u16string WideToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        // Surrogate values and values out of range become U+FFFD instead of passing as unpaired
        // units.
        if (!IsValidScalar(c)) {
            c = kReplacement;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            // U+1F600 minus 0x10000 is 0xF600, which gives D83D DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // Only a high half followed by a low half combines; an unpaired half of either kind
        // becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const char32_t c = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out.push_back(static_cast<wchar_t>(c));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}

std::string WideToUtf16LE(std::wstring_view text)
{
    const std::u16string units = WideToUtf16(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t unit : units) {
        // Little-endian: low byte first, so U+20AC gives AC 20.
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

std::wstring Utf16LEToWide(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // An odd final byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i]);
        const auto hi = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return Utf16ToWide(units);
}

std::string WideToCp1252(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        // ASCII and 0xA0–0xFF are the same code in both sets; everything else is looked up in the
        // table, e.g. U+20AC gives 0x80.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Characters the page lacks become '?'. This includes U+0080–U+009F, so the C1 controls
        // that Cp1252ToWide lets through come back as '?'.
        char mapped = '?';
        for (size_t i = 0; i < kCp1252High.size(); ++i) {
            if (kCp1252High[i] != 0 && kCp1252High[i] == c) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

std::wstring Cp1252ToWide(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c >= 0x80 && c <= 0x9F) {
            // 0x80 gives U+20AC, while an undefined 0x81 gives U+0081.
            const char16_t mapped = kCp1252High[c - 0x80];
            // Undefined positions pass through as the C1 control, as Windows does.
            out.push_back(static_cast<wchar_t>(mapped != 0 ? mapped : c));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

}  // namespace ZRUtils
