// Structured exceptions as C++ exception objects.
//
// CWin32Exception describes an operating-system fault by its exception code
// and address; CAccessViolation adds the kind of access and the address that
// was accessed. TranslateStructuredException turns an exception record into
// one of the two and throws it.
//
// On Linux the faults arrive as synchronous signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL). Throwing out of a signal handler would continue the program in an
// undefined state (the faulting code may hold locks or be inside the
// allocator), so a fault on a thread that runs guarded work (CSeTranslatorScope)
// is not turned into an exception: it is written to standard error with its
// description, code and addresses, and the process ends with the exception
// code as exit status (Linux keeps its low 8 bits: 0xC0000005 -> 5,
// 0xC0000094 -> 148). A fault on an unguarded thread goes to the handler that
// was installed before (the default action, or a sanitizer's report).
//
// A SIGSEGV, SIGBUS, SIGFPE or SIGILL that a process sent (kill, sigqueue,
// tgkill) is no fault: from the first guard on to the end of the process,
// whichever thread takes it, guarded or not, it ends the process with the
// same code, its line naming the signal and its sender ("Tessfold: SIGSEGV
// sent by process 1234: the program ends (5)"), and the install log, when
// one is set (SetSentSignalLog), gets the line that the program ended on it.
#pragma once

#include <atomic>
#include <exception>
#include <string>

#include "platform/WinTypes.h"

// Exception codes and record of the structured-exception model.
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

struct CONTEXT;  // register state; not used on Linux

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

namespace ZRUtils {

class CWin32Exception : public std::exception {
public:
    explicit CWin32Exception(const EXCEPTION_RECORD& record);
    CWin32Exception(const CWin32Exception& other);
    CWin32Exception& operator=(const CWin32Exception&) = default;
    ~CWin32Exception() override;

    const char* what() const noexcept override;
    // "Access violation", "Division by zero" or "Win32 exception".
    virtual const wchar_t* GetDescription() const;

    void* GetExceptionAddress() const { return m_address; }
    DWORD GetExceptionCode() const { return m_code; }

    // The description of an exception code (the texts above).
    static const wchar_t* DescriptionOf(DWORD code);

private:
    const wchar_t* m_description;
    void* m_address;
    DWORD m_code;
};

class CAccessViolation : public CWin32Exception {
public:
    // The record's first parameter is 1 for a write; the second is the
    // address that was accessed.
    explicit CAccessViolation(const EXCEPTION_RECORD& record);

    bool IsWriteAccess() const { return m_writeAccess; }
    void* GetAccessedAddress() const { return m_accessedAddress; }

private:
    bool m_writeAccess;
    void* m_accessedAddress;
};

// Number of CWin32Exception objects (derived ones included) alive anywhere in
// the process; read without a lock by the scope tracer, which marks exit
// lines while it is above 0.
long GetLiveExceptionCount();

// Never returns: throws CAccessViolation for EXCEPTION_ACCESS_VIOLATION, else
// CWin32Exception, built from the record.
[[noreturn]] void TranslateStructuredException(unsigned int code, EXCEPTION_POINTERS* pointers);

// The install log while it is open (an empty path: none), where a sent
// signal's line goes too; the file is opened for appending when the signal
// comes. Any thread.
void SetSentSignalLog(const std::string& path);

using SeTranslator = void (*)(unsigned int, EXCEPTION_POINTERS*);

// Installs `translator` for the calling thread (the _set_se_translator form)
// and answers the previous one. Installing a translator also installs the
// process-wide fault handlers described at the top of this header.
SeTranslator SetSeTranslator(SeTranslator translator);

// Guarded work: installs TranslateStructuredException for the calling thread
// for the scope's lifetime and restores the previous translator afterwards.
class CSeTranslatorScope {
public:
    CSeTranslatorScope();
    ~CSeTranslatorScope();
    CSeTranslatorScope(const CSeTranslatorScope&) = delete;
    CSeTranslatorScope& operator=(const CSeTranslatorScope&) = delete;

private:
    SeTranslator m_previous;
};

}  // namespace ZRUtils
