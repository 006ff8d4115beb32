// Command-line splitting and option parsing (see CommandLine.h).
#include "platform/utils/CommandLine.h"

#include "platform/utils/StringHelpers.h"
#include "platform/winapi/IKernelApi.h"

namespace ZRUtils {
namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Argument 0 takes no escapes: up to the closing quote, or the first blank.
// Answers where the program name ends in the text.
size_t SplitProgramName(std::wstring_view text, std::wstring& name)
{
    // A quoted program name runs to the next quote with no backslash escapes, and an unclosed
    // quote takes the rest. For example, `"C:\a b\x.exe" -v` gives the name `C:\a b\x.exe` and
    // returns 14, just past the closing quote.
    if (!text.empty() && text.front() == L'"') {
        const size_t close = text.find(L'"', 1);
        const size_t end = close == std::wstring_view::npos ? text.size() : close;
        name.assign(text.substr(1, end - 1));
        return close == std::wstring_view::npos ? text.size() : close + 1;
    }
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    name.assign(text.substr(0, end));
    return end;
}

}  // namespace

bool LessNoCase::operator()(const std::wstring& a, const std::wstring& b) const
{
    return CompareNoCase(a, b) < 0;
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view text)
{
    // Slot 0 always exists, so arguments[0] is valid even for empty text.
    std::vector<std::wstring> arguments(1);
    size_t pos = SplitProgramName(text, arguments[0]);
    for (;;) {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        if (pos >= text.size()) break;
        std::wstring argument;
        bool quoted = false;
        // Each pass takes a run of backslashes, then either a quote or one other character; a
        // blank ends the argument only outside quotes.
        while (pos < text.size() && (quoted || !IsBlank(text[pos]))) {
            size_t backslashes = 0;
            while (pos < text.size() && text[pos] == L'\\') {
                ++backslashes;
                ++pos;
            }
            if (pos < text.size() && text[pos] == L'"') {
                // Backslashes before a quote are halved, and an odd count makes the quote literal.
                // For example, `a\\\"b` (three backslashes) gives `a\"b`: one backslash from 3/2,
                // then a quote.
                argument.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    argument += L'"';
                } else if (quoted && pos + 1 < text.size() && text[pos + 1] == L'"') {
                    argument += L'"';  // "" inside quotes is a literal quote
                    ++pos;
                } else {
                    quoted = !quoted;
                }
                ++pos;
            } else {
                // Backslashes not followed by a quote stay as typed; an unquoted blank is not
                // taken here, so the loop condition ends the argument.
                argument.append(backslashes, L'\\');
                if (pos < text.size() && (quoted || !IsBlank(text[pos]))) argument += text[pos++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

CCommandLine::CCommandLine()
{
    // With no kernel API set, Parse gets null and every field stays empty.
    Parse(ZRWinApi::g_pKernelApi ? ZRWinApi::g_pKernelApi->GetCommandLineW() : nullptr);
}

CCommandLine::CCommandLine(const wchar_t* commandLine)
{
    Parse(commandLine);
}

CCommandLine::~CCommandLine() = default;

void CCommandLine::Parse(const wchar_t* commandLine)
{
    if (!commandLine) return;
    const std::wstring_view text(commandLine);
    const std::vector<std::wstring> arguments = SplitCommandLine(text);
    m_programName = arguments[0];
    if (arguments.size() > 1) {
        m_firstArgument = arguments[1];
        // Searched after the program name, which may contain the same text.
        std::wstring ignored;
        // m_argumentsText is the raw tail from the first place the parsed first argument appears
        // after the program name, so it stays empty if quotes or escapes changed that argument's
        // text enough that it cannot be found.
        const size_t found = text.find(m_firstArgument, SplitProgramName(text, ignored));
        if (found != std::wstring_view::npos) m_argumentsText.assign(text.substr(found));
    }
    const std::wstring* pending = nullptr;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // "-name" stores name with an empty value, and the next argument not starting with '-'
        // becomes its value. For example, `-out f -v x` gives out=f and v=x. A lone "-" is
        // skipped, a repeated option is reset to empty, and other bare arguments are not stored.
        // pending points at the key held in the map, whose node does not move on later insertions.
        if (!argument.empty() && argument.front() == L'-') {
            if (argument.size() == 1) continue;
            auto [it, inserted] = m_options.insert_or_assign(argument.substr(1), std::wstring());
            pending = &it->first;
        } else if (pending) {
            m_options[*pending] = argument;
            pending = nullptr;
        }
    }
}

bool CCommandLine::GetOption(const std::wstring& name, std::wstring& value) const
{
    const auto it = m_options.find(name);
    // value is left untouched when the option is absent.
    if (it == m_options.end()) return false;
    value = it->second;
    return true;
}

bool CCommandLine::HasOption(const std::wstring& name) const
{
    return m_options.count(name) != 0;
}

const CCommandLine::Options& CCommandLine::GetOptions() const
{
    return m_options;
}

const std::wstring& CCommandLine::GetFirstArgument() const
{
    return m_firstArgument;
}

const std::wstring& CCommandLine::GetArgumentsText() const
{
    return m_argumentsText;
}

const std::wstring& CCommandLine::GetProgramName() const
{
    return m_programName;
}

}  // namespace ZRUtils
