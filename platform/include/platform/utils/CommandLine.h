// The process's command line split into options with values.
//
// An argument "-name" is an option (names match without regard to case);
// the next plain argument is its value, "" when none follows. On Linux only
// "-" introduces an option: an argument that starts with "/" is a plain
// argument, so "-c /home/me/printers.ini" keeps its value.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ZRUtils {

// Orders names without regard to case; a shorter name that equals the start
// of a longer one comes first.
struct LessNoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// Splits a command line by the Windows rules (CommandLineToArgvW): argument
// 0 ends at the first blank or, when it starts with a quote, at the next
// quote; the others are separated by blanks and tabs, quotes group and are
// removed, and backslashes are literal unless they precede a quote (2n
// backslashes + quote: n backslashes and a grouping quote; 2n+1: n
// backslashes and a literal quote).
std::vector<std::wstring> SplitCommandLine(std::wstring_view text);

class CCommandLine {
public:
    using Options = std::map<std::wstring, std::wstring, LessNoCase>;

    // The process's command line (the kernel facade's GetCommandLineW).
    CCommandLine();
    // The given command-line text (argument 0 is the program); null is empty.
    explicit CCommandLine(const wchar_t* commandLine);
    virtual ~CCommandLine();

    // When the option is present, its value ("" for a switch) and true.
    virtual bool GetOption(const std::wstring& name, std::wstring& value) const;
    virtual bool HasOption(const std::wstring& name) const;
    virtual const Options& GetOptions() const;
    // The first argument after the program name.
    virtual const std::wstring& GetFirstArgument() const;
    // The command-line text from the first argument on.
    virtual const std::wstring& GetArgumentsText() const;
    // Argument 0.
    virtual const std::wstring& GetProgramName() const;

private:
    void Parse(const wchar_t* commandLine);

    Options m_options;
    std::wstring m_firstArgument;
    std::wstring m_programName;
    std::wstring m_argumentsText;
};

}  // namespace ZRUtils
