// printf-style formatting with MSVC's reading of the format string.
//
// glibc and MSVC disagree on "%s"/"%S" in wide formats, on the size of "%ld"
// and on "%I64d"; every quoted format of the system is written for MSVC. So the
// formatter walks the format itself, takes each argument with the type MSVC
// would take, and lets snprintf render only numbers.
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/utils/StringUtils.h"

namespace ZRUtils {
namespace {

// Long32 stands both for a 32-bit integer and for the prefix that marks a string argument as wide;
// Wide comes from 'w'.
enum class Size { Default, Char, Short, Long32, Int64, PtrSize, LongDouble, Wide, Narrow };

// width and precision are -1 when absent; conversion stays 0 until ParseSpec reads it.
struct Spec {
    std::string flags;  // any of "-+ #0"
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    char conversion = 0;
};

template <typename CharT>
bool IsDigit(CharT c)
{
    return c >= CharT('0') && c <= CharT('9');
}

// Reads the part after '%' up to and including the conversion character.
// Returns false when the format ends inside the specification.
template <typename CharT>
bool ParseSpec(const CharT*& p, Spec& spec, va_list& args)
{
    // A leading '0' is taken as a flag here, so "%05d" gives flag "0" and width 5.
    while (*p == CharT('-') || *p == CharT('+') || *p == CharT(' ') || *p == CharT('#') || *p == CharT('0')) {
        spec.flags.push_back(static_cast<char>(*p++));
    }
    if (*p == CharT('*')) {
        ++p;
        spec.width = va_arg(args, int);
        // A negative starred width means left-justify, as in printf.
        if (spec.width < 0) {
            spec.flags.push_back('-');
            spec.width = -spec.width;
        }
    } else if (IsDigit(*p)) {
        spec.width = 0;
        while (IsDigit(*p)) {
            spec.width = spec.width * 10 + static_cast<int>(*p++ - CharT('0'));
            // Widths and precisions are capped at 4096 while they are parsed, so "%99999d" pads to
            // 4096.
            if (spec.width > 4096) spec.width = 4096;
        }
    }
    if (*p == CharT('.')) {
        ++p;
        spec.precision = 0;
        if (*p == CharT('*')) {
            ++p;
            // A negative starred precision is kept as it is; later it is ignored, since every use
            // checks precision >= 0.
            spec.precision = va_arg(args, int);
        } else {
            while (IsDigit(*p)) {
                spec.precision = spec.precision * 10 + static_cast<int>(*p++ - CharT('0'));
                if (spec.precision > 4096) spec.precision = 4096;
            }
        }
    }
    // Size prefixes, MSVC's and the standard ones.
    if (p[0] == CharT('I') && p[1] == CharT('6') && p[2] == CharT('4')) {
        // I64 and I32 are tested before a bare 'I' (pointer size), and "ll" and "hh" before 'l'
        // and 'h'; 'j' counts as 64-bit.
        spec.size = Size::Int64;
        p += 3;
    } else if (p[0] == CharT('I') && p[1] == CharT('3') && p[2] == CharT('2')) {
        spec.size = Size::Long32;
        p += 3;
    } else if (*p == CharT('I') || *p == CharT('z') || *p == CharT('t') || *p == CharT('j')) {
        spec.size = *p == CharT('j') ? Size::Int64 : Size::PtrSize;
        ++p;
    } else if (p[0] == CharT('l') && p[1] == CharT('l')) {
        spec.size = Size::Int64;
        p += 2;
    } else if (p[0] == CharT('h') && p[1] == CharT('h')) {
        spec.size = Size::Char;
        p += 2;
    } else if (*p == CharT('h')) {
        spec.size = Size::Short;
        ++p;
    } else if (*p == CharT('l')) {
        spec.size = Size::Long32;
        ++p;
    } else if (*p == CharT('w')) {
        spec.size = Size::Wide;
        ++p;
    } else if (*p == CharT('L')) {
        spec.size = Size::LongDouble;
        ++p;
    }
    // VFormat stops its output at this point, so "abc%-5" gives "abc".
    if (*p == CharT(0)) {
        return false;
    }
    spec.conversion = static_cast<char>(*p++);
    return true;
}

// Rebuilds a standard printf specification from the parsed parts: flags "-", width 8, precision 2,
// length "ll" and 'd' give "%-8.2lld".
std::string NumberFormat(const Spec& spec, const char* length, char conversion)
{
    std::string f = "%" + spec.flags;
    if (spec.width >= 0) f += std::to_string(spec.width);
    if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
    f += length;
    f.push_back(conversion);
    return f;
}

// A 512-byte buffer holds most output. When snprintf reports more, as a width of 4096 can cause,
// the number is rendered again into a string sized n + 1 for the terminator and then trimmed to n.
// A negative result gives empty text.
template <typename T>
std::string RenderNumber(const std::string& format, T value)
{
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Pads a rendered string or character to the field width.
template <typename String>
void AppendPadded(String& out, const String& text, const Spec& spec)
{
    // Padding is always spaces, whatever the flags. The width counts code units of the output, so
    // in UTF-8 output a multi-byte character uses up several.
    const bool left = spec.flags.find('-') != std::string::npos;
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    const size_t pad = text.size() < width ? width - text.size() : 0;
    if (!left) out.append(pad, typename String::value_type(' '));
    out += text;
    if (left) out.append(pad, typename String::value_type(' '));
}

template <typename CharT>
std::basic_string<CharT> FromAscii(const std::string& ascii)
{
    return std::basic_string<CharT>(ascii.begin(), ascii.end());
}

template <typename CharT>
std::basic_string<CharT> FromWide(std::wstring_view text);
template <>
std::wstring FromWide<wchar_t>(std::wstring_view text)
{
    return std::wstring(text);
}
template <>
std::string FromWide<char>(std::wstring_view text)
{
    return WideToUtf8(text);
}

template <typename CharT>
std::basic_string<CharT> FromNarrow(std::string_view text);
template <>
std::wstring FromNarrow<wchar_t>(std::string_view text)
{
    // Narrow string arguments are taken as UTF-8 when the output is wide.
    return Utf8ToWide(text);
}
template <>
std::string FromNarrow<char>(std::string_view text)
{
    return std::string(text);
}

// Whether a string/character argument is wide, given the output character
// type, the conversion letter and the size prefix (MSVC rules).
template <typename CharT>
bool ArgumentIsWide(const Spec& spec)
{
    // For example, "%s" in a wide format takes a wide string and in a narrow format a narrow one.
    // "%S" swaps that, while an 'l' or 'w' prefix always means wide and 'h' always means narrow.
    if (spec.size == Size::Wide || spec.size == Size::Long32) return true;
    if (spec.size == Size::Short) return false;
    const bool upper = spec.conversion == 'S' || spec.conversion == 'C';
    constexpr bool wideOutput = sizeof(CharT) > 1;
    return upper ? !wideOutput : wideOutput;
}

template <typename CharT>
void AppendString(std::basic_string<CharT>& out, const Spec& spec, va_list& args)
{
    std::basic_string<CharT> text;
    if (ArgumentIsWide<CharT>(spec)) {
        const wchar_t* s = va_arg(args, const wchar_t*);
        std::wstring_view view = s ? std::wstring_view(s) : std::wstring_view(L"(null)");
        // Precision cuts the argument in its own code units, before any conversion to the output
        // type.
        if (spec.precision >= 0 && view.size() > static_cast<size_t>(spec.precision)) {
            view = view.substr(0, static_cast<size_t>(spec.precision));
        }
        text = FromWide<CharT>(view);
    } else {
        const char* s = va_arg(args, const char*);
        std::string_view view = s ? std::string_view(s) : std::string_view("(null)");
        if (spec.precision >= 0 && view.size() > static_cast<size_t>(spec.precision)) {
            view = view.substr(0, static_cast<size_t>(spec.precision));
        }
        text = FromNarrow<CharT>(view);
    }
    AppendPadded(out, text, spec);
}

template <typename CharT>
void AppendChar(std::basic_string<CharT>& out, const Spec& spec, va_list& args)
{
    const int value = va_arg(args, int);  // char and wchar_t both promote to int
    std::basic_string<CharT> text;
    if (ArgumentIsWide<CharT>(spec)) {
        text = FromWide<CharT>(std::wstring(1, static_cast<wchar_t>(value)));
    } else {
        text = FromNarrow<CharT>(std::string(1, static_cast<char>(value)));
    }
    AppendPadded(out, text, spec);
}

std::string RenderInteger(const Spec& spec, va_list& args)
{
    const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    // Each case reads the argument at the width the caller passed and gives snprintf a matching
    // length: "%I64d" reads 64 bits and "%Iu" reads a size_t. Short and char arguments arrive
    // promoted to int, and the h or hh length lets snprintf narrow them.
    switch (spec.size) {
    case Size::Int64:
        return isSigned ? RenderNumber(NumberFormat(spec, "ll", spec.conversion),
                                       static_cast<long long>(va_arg(args, std::int64_t)))
                        : RenderNumber(NumberFormat(spec, "ll", spec.conversion),
                                       static_cast<unsigned long long>(va_arg(args, std::uint64_t)));
    case Size::PtrSize:
        return isSigned ? RenderNumber(NumberFormat(spec, "z", spec.conversion),
                                       static_cast<std::ptrdiff_t>(va_arg(args, std::ptrdiff_t)))
                        : RenderNumber(NumberFormat(spec, "z", spec.conversion), va_arg(args, std::size_t));
    case Size::Short:
        return isSigned ? RenderNumber(NumberFormat(spec, "h", spec.conversion), va_arg(args, int))
                        : RenderNumber(NumberFormat(spec, "h", spec.conversion), va_arg(args, unsigned));
    case Size::Char:
        return isSigned ? RenderNumber(NumberFormat(spec, "hh", spec.conversion), va_arg(args, int))
                        : RenderNumber(NumberFormat(spec, "hh", spec.conversion), va_arg(args, unsigned));
    default:
        // "%d" and "%ld" are both 32 bits, as on Windows.
        return isSigned ? RenderNumber(NumberFormat(spec, "", spec.conversion), va_arg(args, std::int32_t))
                        : RenderNumber(NumberFormat(spec, "", spec.conversion), va_arg(args, std::uint32_t));
    }
}

std::string RenderPointer(const Spec& spec, va_list& args)
{
    const void* p = va_arg(args, const void*);
    Spec hex = spec;
    hex.flags.clear();
    // The pointer is rendered as uppercase hex, zero-filled to twice the pointer size and without
    // "0x": 0x1A2B becomes "0000000000001A2B" on a 64-bit build. Only the caller's width and '-'
    // flag are applied afterwards, with spaces.
    hex.width = static_cast<int>(sizeof(void*) * 2);
    hex.flags = "0";
    const std::string digits = RenderNumber(NumberFormat(hex, "ll", 'X'),
                                            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    std::string padded;
    AppendPadded(padded, digits, Spec{spec.flags.find('-') != std::string::npos ? "-" : "", spec.width});
    return padded;
}

template <typename CharT>
std::basic_string<CharT> VFormat(const CharT* format, va_list args)
{
    std::basic_string<CharT> out;
    if (format == nullptr) return out;
    va_list ap;
    // The loop works on a copy, so the caller's list is left as it was and the caller still ends
    // its own.
    va_copy(ap, args);
    for (const CharT* p = format; *p != CharT(0);) {
        if (*p != CharT('%')) {
            out.push_back(*p++);
            continue;
        }
        ++p;
        // "%%" gives a single '%'.
        if (*p == CharT('%')) {
            out.push_back(*p++);
            continue;
        }
        Spec spec;
        if (!ParseSpec(p, spec, ap)) break;
        switch (spec.conversion) {
        case 's':
        case 'S':
        case 'Z': AppendString(out, spec, ap); break;
        case 'c':
        case 'C': AppendChar(out, spec, ap); break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': out += FromAscii<CharT>(RenderInteger(spec, ap)); break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // MSVC's long double is a double.
            out += FromAscii<CharT>(RenderNumber(NumberFormat(spec, "", spec.conversion), va_arg(ap, double)));
            break;
        case 'p': out += FromAscii<CharT>(RenderPointer(spec, ap)); break;
        case 'n':
            // Writing through an argument is never wanted in a log line.
            (void)va_arg(ap, void*);
            break;
        // Flags, width and precision of an unknown conversion are dropped: "%5q" gives "%q".
        default:
            // Unknown conversion: keep the text as written.
            out.push_back(CharT('%'));
            out.push_back(static_cast<CharT>(spec.conversion));
            break;
        }
    }
    va_end(ap);
    return out;
}

}  // namespace

std::wstring VFormatW(const wchar_t* format, va_list args)
{
    return VFormat(format, args);
}

std::string VFormatA(const char* format, va_list args)
{
    return VFormat(format, args);
}

// The variadic forms gather their arguments and pass them on to the va_list forms.
std::wstring FormatW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring result = VFormatW(format, args);
    va_end(args);
    return result;
}

std::string FormatA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatA(format, args);
    va_end(args);
    return result;
}

}  // namespace ZRUtils
