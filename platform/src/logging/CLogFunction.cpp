// The scope tracer, the last-error guard and the parsing of qualified names.
#include "platform/logging/CLogFunction.h"

#include <cerrno>

#include "logging/LogPlatform.h"

namespace ZRLogging {

// ---- CLastErrorRestore ----------------------------------------------------

CLastErrorRestore::CLastErrorRestore() : m_savedError(ReadThreadLastError()), m_savedErrno(errno) {}

CLastErrorRestore::~CLastErrorRestore()
{
    WriteThreadLastError(m_savedError);
    errno = m_savedErrno;
}

// ---- ParseFunctionName ------------------------------------------------------

void ParseFunctionName(const wchar_t* qualifiedName, std::wstring& className, std::wstring& shortName)
{
    constexpr std::size_t MaxKept = 255;
    className.clear();
    shortName.clear();
    if (!qualifiedName) return;

    // Work text: the name without template arguments, per call (thread-safe).
    std::wstring kept;
    kept.reserve(64);
    int depth = 0;
    for (const wchar_t* p = qualifiedName; *p && kept.size() < MaxKept; ++p) {
        if (*p == L'<') ++depth;
        if (depth == 0) kept.push_back(*p);
        if (*p == L'>' && depth > 0) --depth;
    }

    // Component starts: 0 (unless the text begins with ':'), and after every "::".
    std::size_t starts[2] = {0, 0};  // second-to-last, last
    std::size_t count = 0;
    std::size_t i = 0;
    if (kept.size() >= 2 && kept[0] == L':' && kept[1] == L':') i = 2;  // leading "::" ignored
    if (i < kept.size() || kept.empty()) {
        if (kept.empty() || kept[i] != L':') {
            starts[1] = i;
            count = 1;
        }
    }
    for (; i + 1 < kept.size(); ++i) {
        if (kept[i] == L':' && kept[i + 1] == L':') {
            starts[0] = starts[1];
            starts[1] = i + 2;
            ++count;
            ++i;
        }
    }

    if (count >= 2) {
        std::size_t classEnd = starts[1] - 2;  // the "::" that ends the class component
        className = kept.substr(starts[0], classEnd - starts[0]);
        shortName = kept.substr(starts[0]);
    } else if (count == 1) {
        shortName = kept.substr(starts[1]);
    } else {
        shortName = kept;
    }
}

// ---- CLogFunction -----------------------------------------------------------

CLogFunction::CLogFunction(DeferEntry, CLogModule* module, const CLogSourceFile* sourceFile,
                           const wchar_t* qualifiedName, int line)
    : m_sourceFile(sourceFile), m_line(line), m_module(module), m_qualifiedName(qualifiedName)
{
}

CLogFunction::CLogFunction(CLogModule* module, const CLogSourceFile* sourceFile, const wchar_t* qualifiedName,
                           int line)
    : CLogFunction(DeferEntry{}, module, sourceFile, qualifiedName, line)
{
    WriteEntry(nullptr, nullptr);
}

CLogFunction::CLogFunction(CLogModule* module, const CLogSourceFile* sourceFile, const wchar_t* qualifiedName,
                           int line, const wchar_t* paramFormat, ...)
    : CLogFunction(DeferEntry{}, module, sourceFile, qualifiedName, line)
{
    va_list args;
    va_start(args, paramFormat);
    WriteEntry(paramFormat, &args);
    va_end(args);
}

void CLogFunction::WriteEntry(const wchar_t* paramFormat, va_list* args)
{
    const bool withParams = paramFormat && *paramFormat && args;
    // The start (for the exit line's duration) is read only when the entry
    // or exit line may be written: a scope that traces nothing reads no clock.
    const bool mightTrace = m_module && m_module->MightPass(LOG_ENTRY | LOG_EXIT);
    if (mightTrace) m_startCounter = MonotonicMicroseconds();
    // The filter is asked before a record is built. A scope with parameters
    // is marked whatever the filter says: its display name goes before the
    // scope's next record that is written.
    if (!m_module || (!withParams && !(mightTrace && m_module->MightPass(LOG_ENTRY)))) return;
    CLastErrorRestore keepError;
    try {
        if (withParams) {
            m_namePending = true;
            if (m_module->MightPass(LOG_ENTRY | LOG_ENTRY_PARAMS))
                m_module->LogFormattedStringV(this, LOG_ENTRY | LOG_ENTRY_PARAMS, paramFormat, *args);
        } else {
            m_module->LogSimpleString(this, LOG_ENTRY, GetDisplayName(), true);
        }
    } catch (...) {
        // Tracing never fails towards the traced operation.
    }
}

CLogFunction::~CLogFunction()
{
    if (!m_module || !m_module->MightPass(LOG_EXIT)) return;
    CLastErrorRestore keepError;
    try {
        m_line = 0;
        if (LiveStructuredExceptionCount() > 0) {
            m_module->LogSimpleString(this, LOG_EXIT, GetDisplayName(), false);
            m_module->LogSimpleString(this, LOG_EXIT, L"   *** UNHANDLED EXCEPTION PENDING ***", true);
        } else {
            m_module->LogSimpleString(this, LOG_EXIT, GetDisplayName(), true);
        }
    } catch (...) {
    }
}

void CLogFunction::LogFormattedString(DWORD flags, int line, const wchar_t* format, ...)
{
    m_line = line;
    if (!m_module || !m_module->MightPass(flags)) return;
    CLastErrorRestore keepError;
    va_list args;
    va_start(args, format);
    m_module->LogFormattedStringV(this, flags, format, args);
    va_end(args);
}

void CLogFunction::LogSimpleString(DWORD flags, int line, const wchar_t* text, bool complete)
{
    m_line = line;
    if (!m_module || !m_module->MightPass(flags)) return;
    CLastErrorRestore keepError;
    m_module->LogSimpleString(this, flags, text, complete);
}

CLogFunction::CTexts& CLogFunction::Texts()
{
    if (!m_texts) m_texts = std::make_unique<CTexts>();
    return *m_texts;
}

void CLogFunction::ParseName()
{
    CTexts& texts = Texts();
    if (texts.parsed) return;
    ParseFunctionName(m_qualifiedName, texts.className, texts.shortName);
    texts.parsed = true;
}

const wchar_t* CLogFunction::GetDisplayName()
{
    ParseName();
    if (!m_texts->shortName.empty()) return m_texts->shortName.c_str();
    return m_qualifiedName ? m_qualifiedName : L"";
}

const std::wstring& CLogFunction::GetClassName()
{
    ParseName();
    return m_texts->className;
}

// ---- Return formatters --------------------------------------------------------

void LogBoolReturn(CLogFunction& scope, bool value)
{
    scope.LogFormattedString(LOG_RETURN, 0, L"Return: %s", value ? L"TRUE" : L"FALSE");
    scope.m_hr = value ? 0 : 1;
}

void LogIntReturn(CLogFunction& scope, int value)
{
    scope.LogFormattedString(LOG_RETURN, 0, L"Return: %d", value);
    scope.m_hr = value;
}

}  // namespace ZRLogging
