// The scope tracer: opened as a local object on the first line of an
// operation, it writes an entry line, the operation's further records, and an
// exit line followed (when the result code is not 0) by the error text.
//
// A tracer is used by the thread that opened it only. Its operations never
// throw and never change the thread's last error (nor errno). A tracer
// without a module writes nothing.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>

#include "platform/WinTypes.h"
#include "platform/logging/CLogModule.h"
#include "platform/logging/CLogSourceFile.h"
#include "platform/logging/LogFlags.h"

namespace ZRLogging {

// Saves the thread's last-error value (and errno) and puts them back on
// destruction, so tracing is invisible to the traced operation.
class CLastErrorRestore {
public:
    CLastErrorRestore();
    CLastErrorRestore(const CLastErrorRestore&) = delete;
    CLastErrorRestore& operator=(const CLastErrorRestore&) = delete;
    virtual ~CLastErrorRestore();

private:
    DWORD m_savedError;
    int m_savedErrno;
};

// Splits a qualified name into the class name (second-to-last component) and
// the short name (last two components joined by "::"). Template arguments are
// dropped and at most 255 characters are kept. Safe on any thread.
void ParseFunctionName(const wchar_t* qualifiedName, std::wstring& className, std::wstring& shortName);

class CLogFunction {
public:
    // Writes the entry record (LOG_ENTRY) with the display name.
    CLogFunction(CLogModule* module, const CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line);
    // With a non-empty parameter format the entry record is "<display name>, "
    // followed by the formatted parameters (flags LOG_ENTRY | LOG_ENTRY_PARAMS).
    CLogFunction(CLogModule* module, const CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line,
                 const wchar_t* paramFormat, ...);
    CLogFunction(const CLogFunction&) = delete;
    CLogFunction& operator=(const CLogFunction&) = delete;
    // Writes the exit record (LOG_EXIT); a non-zero m_hr adds the error text.
    virtual ~CLogFunction();

    // One record through this scope: LOG_ERROR, LOG_WARNING, LOG_EXCEPTION,
    // LogInfo(level), LOG_DEBUG. `format` is an MSVC-style wide format.
    void LogFormattedString(DWORD flags, int line, const wchar_t* format, ...);
    // With `complete` false the text only joins the pending text and is
    // written in front of the next complete record of this scope.
    void LogSimpleString(DWORD flags, int line, const wchar_t* text, bool complete = true);

    // Short name ("CClass::Method"), or the whole qualified name when empty.
    const wchar_t* GetDisplayName();
    const std::wstring& GetClassName();

    // Stores the operation's result code and answers it: `return zrLog.SetResult(hr);`
    HRESULT SetResult(HRESULT hr)
    {
        m_hr = hr;
        return hr;
    }

    // The result code the operation will return; the exit record reads it.
    HRESULT m_hr = S_OK;

protected:
    struct DeferEntry {};
    // Builds the tracer without writing the entry record; the derived class
    // then calls WriteEntry.
    CLogFunction(DeferEntry, CLogModule* module, const CLogSourceFile* sourceFile, const wchar_t* qualifiedName,
                 int line);
    void WriteEntry(const wchar_t* paramFormat, va_list* args);

private:
    friend class CLogModule;
    void ParseName();

    // The texts of a scope that writes a record. Most scopes write none: they
    // keep only a null pointer, which keeps a traced call's frame small.
    struct CTexts {
        std::wstring pending;
        bool parsed = false;
        std::wstring className;
        std::wstring shortName;
    };
    CTexts& Texts();

    const CLogSourceFile* m_sourceFile = nullptr;
    int m_line = 0;
    CLogModule* m_module = nullptr;
    long long m_startCounter = 0;  // microseconds of a monotonic clock; 0: not read
    // The display name still belongs before the pending text: set up only when
    // a record of the scope is written, not by every scope with parameters.
    bool m_namePending = false;
    const wchar_t* m_qualifiedName = nullptr;
    std::unique_ptr<CTexts> m_texts;
};

// Formatters of CLogFunctionT: write "Return: ..." (LOG_RETURN, line 0) and
// set the result code (bool: 0 for true, 1 for false; int: the value).
void LogBoolReturn(CLogFunction& scope, bool value);
void LogIntReturn(CLogFunction& scope, int value);

// Scope tracer with a typed return value, written by the formatter at exit
// before the exit record.
template <typename T>
class CLogFunctionT : public CLogFunction {
public:
    using Formatter = void (*)(CLogFunction&, T);

    CLogFunctionT(Formatter formatter, CLogModule* module, const CLogSourceFile* sourceFile,
                  const wchar_t* qualifiedName, int line, const wchar_t* paramFormat = nullptr, ...)
        : CLogFunction(DeferEntry{}, module, sourceFile, qualifiedName, line), m_formatter(formatter)
    {
        va_list args;
        va_start(args, paramFormat);
        WriteEntry(paramFormat, &args);
        va_end(args);
    }
    ~CLogFunctionT() override
    {
        if (m_formatter) m_formatter(*this, m_retVal);
    }

    // Stores the value the operation returns and answers it: `return zrLog.SetReturn(ok);`
    T SetReturn(T value)
    {
        m_retVal = value;
        return value;
    }

    T m_retVal{};

private:
    Formatter m_formatter;
};

}  // namespace ZRLogging
