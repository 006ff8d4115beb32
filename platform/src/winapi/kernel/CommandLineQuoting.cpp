/*
 * Joins argument strings into one command line, leaving plain arguments bare and quoting the rest
 * with backslash escapes.
 */
#include "winapi/kernel/CommandLineQuoting.h"

namespace ZRWinApi::Kernel {

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments)
{
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        if (!line.empty()) line += L' ';
        // An empty argument is always quoted, so it survives as "".
        if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
            line += argument;
            continue;
        }
        line += L'"';
        // Backslashes are only counted, because how many to write depends on the next character.
        size_t backslashes = 0;
        for (wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            if (c == L'"') {
                // Example: a\"b becomes "a\\\"b" (three backslashes: one doubled, plus the escape
                // for the quote).
                line.append(backslashes * 2 + 1, L'\\');
            } else {
                line.append(backslashes, L'\\');
            }
            backslashes = 0;
            line += c;
        }
        // Trailing backslashes are doubled so the closing quote is not escaped.
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

}  // namespace ZRWinApi::Kernel
