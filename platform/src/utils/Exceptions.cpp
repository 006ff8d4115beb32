#include "platform/utils/Exceptions.h"

#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/winapi/ExitCuts.h"
#include "winapi/kernel/ThreadState.h"

namespace ZRUtils {

namespace {

std::atomic<long> g_liveExceptions{0};

thread_local SeTranslator t_translator = nullptr;
[[maybe_unused]] const bool s_translatorReset = ZRWinApi::Kernel::AddThreadStateReset([] { t_translator = nullptr; });

const char* NarrowDescriptionOf(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "Access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Division by zero";
    default: return "Win32 exception";
    }
}

// ---- Fault handling (async-signal-safe code only) ---------------------------

struct FaultLine {
    char text[256];
    size_t length = 0;

    void Append(const char* s)
    {
        while (*s && length + 1 < sizeof(text)) text[length++] = *s++;
    }
    void Append(const char* s, size_t n)
    {
        for (size_t i = 0; i < n && length + 1 < sizeof(text); ++i) text[length++] = s[i];
    }
    void AppendHex(ULONG_PTR value)
    {
        char digits[2 + 2 * sizeof(value)];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        Append("0x");
        while (n > 0 && length + 1 < sizeof(text)) text[length++] = digits[--n];
    }
    void AppendDecimal(unsigned long value)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0 && length + 1 < sizeof(text)) text[length++] = digits[--n];
    }
};

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previousActions[sizeof(FaultSignals) / sizeof(FaultSignals[0])];

const struct sigaction* PreviousAction(int signal)
{
    for (size_t i = 0; i < sizeof(FaultSignals) / sizeof(FaultSignals[0]); ++i)
        if (FaultSignals[i] == signal) return &g_previousActions[i];
    return &g_previousActions[0];
}

DWORD ExceptionCodeOf(int signal, int siCode)
{
    switch (signal) {
    case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
        }
    default: return 0;
    }
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    default: return "SIGILL";
    }
}

// kill, sigqueue, tgkill (raise): another process (or this one) sent the
// signal; si_pid names the sender and si_addr means nothing.
bool IsSentByAProcess(int siCode)
{
    return siCode == SI_USER || siCode == SI_QUEUE || siCode == SI_TKILL;
}

bool IsWriteFault(void* context)
{
#if defined(__x86_64__)
    // Bit 1 of the page-fault error code is set for a write.
    const auto* uc = static_cast<const ucontext_t*>(context);
    return (uc->uc_mcontext.gregs[REG_ERR] & 0x2) != 0;
#else
    (void)context;
    return false;
#endif
}

// The install log's path while it is open ("" when none): written before
// the flag is set, read only while it is set.
char g_signalLogPath[4096];
std::atomic<bool> g_signalLogSet{false};

// Another process sent the signal: no fault of ours. Says so on standard
// error and in the install log, with the sender.
void ReportSentSignal(int signal, pid_t sender, DWORD code)
{
    FaultLine what;
    what.Append(SignalName(signal));
    what.Append(" sent by process ");
    what.AppendDecimal(static_cast<unsigned long>(sender));
    FaultLine line;
    line.Append("Tessfold: ");
    line.Append(what.text, what.length);
    line.Append(": the program ends (");
    line.AppendDecimal(code & 0xFF);
    line.Append(")\n");
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.text, line.length);
    if (!g_signalLogSet.load()) return;
    // As the install log was opened: never through a link, never waiting.
    const int log = ::open(g_signalLogPath, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (log < 0) return;
    FaultLine logged;
    logged.Append("\nThe program ended on ");
    logged.Append(what.text, what.length);
    logged.Append("\n\n");
    written = ::write(log, logged.text, logged.length);
    ::close(log);
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    const DWORD code = ExceptionCodeOf(signal, info->si_code);
    if (IsSentByAProcess(info->si_code)) {
        // No fault of the thread that takes it (any thread may): said and
        // ended the same way from the first guard to the process's end, also
        // once main has returned and exit() runs the destructors.
        ReportSentSignal(signal, info->si_pid, code);
    } else if (t_translator == nullptr) {
        // Not guarded work: hand the fault back to the handler that was there
        // before (the default action, or a sanitizer's report); the faulting
        // instruction runs again on return.
        ::sigaction(signal, PreviousAction(signal), nullptr);
        return;
    } else {
        FaultLine line;
        line.Append("Unrecoverable structured exception: ");
        line.Append(NarrowDescriptionOf(code));
        line.Append(" (code ");
        line.AppendHex(code);
        line.Append(")");
        if (signal == SIGSEGV || signal == SIGBUS) {
            line.Append(IsWriteFault(context) ? ", write to " : ", access to ");
            line.AppendHex(reinterpret_cast<ULONG_PTR>(info->si_addr));
        }
        line.Append("; ending the process\n");
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.text, line.length);
    }
    // A transfer under way must reach its printer as cut, not as ended.
    ZRWinApi::CutListedChannels();
    ::_exit(static_cast<int>(code));
}

void InstallFaultHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = &OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < sizeof(FaultSignals) / sizeof(FaultSignals[0]); ++i)
            sigaction(FaultSignals[i], &action, &g_previousActions[i]);
    });
}

// A per-thread alternate signal stack, so a stack overflow is reported too.
// Its memory is taken when it is installed: a thread that never installs it
// (most of them) carries only this small record in its thread-local block.
class CAltStack {
public:
    void Ensure()
    {
        if (m_installed) return;
        if (!m_memory) m_memory.reset(new (std::nothrow) char[kSize]);
        if (!m_memory) return;
        stack_t stack{};
        stack.ss_sp = m_memory.get();
        stack.ss_size = kSize;
        m_installed = sigaltstack(&stack, nullptr) == 0;
    }
    ~CAltStack()
    {
        if (!m_installed) return;
        stack_t stack{};
        stack.ss_flags = SS_DISABLE;
        sigaltstack(&stack, nullptr);
    }

private:
    static constexpr size_t kSize = 64 * 1024;
    std::unique_ptr<char[]> m_memory;
    bool m_installed = false;
};

thread_local CAltStack t_altStack;

}  // namespace

// ---- CWin32Exception ------------------------------------------------------------

const wchar_t* CWin32Exception::DescriptionOf(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return L"Access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return L"Division by zero";
    default: return L"Win32 exception";
    }
}

CWin32Exception::CWin32Exception(const EXCEPTION_RECORD& record)
    : m_description(DescriptionOf(record.ExceptionCode)),
      m_address(record.ExceptionAddress),
      m_code(record.ExceptionCode)
{
    ++g_liveExceptions;
}

CWin32Exception::CWin32Exception(const CWin32Exception& other)
    : std::exception(other), m_description(other.m_description), m_address(other.m_address), m_code(other.m_code)
{
    ++g_liveExceptions;
}

CWin32Exception::~CWin32Exception()
{
    --g_liveExceptions;
}

const char* CWin32Exception::what() const noexcept
{
    return NarrowDescriptionOf(m_code);
}

const wchar_t* CWin32Exception::GetDescription() const
{
    return m_description;
}

CAccessViolation::CAccessViolation(const EXCEPTION_RECORD& record)
    : CWin32Exception(record),
      m_writeAccess(record.NumberParameters >= 1 && record.ExceptionInformation[0] == 1),
      m_accessedAddress(record.NumberParameters >= 2 ? reinterpret_cast<void*>(record.ExceptionInformation[1])
                                                     : nullptr)
{
}

long GetLiveExceptionCount()
{
    return g_liveExceptions.load(std::memory_order_relaxed);
}

void TranslateStructuredException(unsigned int code, EXCEPTION_POINTERS* pointers)
{
    EXCEPTION_RECORD empty{};
    empty.ExceptionCode = code;
    const EXCEPTION_RECORD& record =
        (pointers != nullptr && pointers->ExceptionRecord != nullptr) ? *pointers->ExceptionRecord : empty;
    if (code == EXCEPTION_ACCESS_VIOLATION) throw CAccessViolation(record);
    throw CWin32Exception(record);
}

void SetSentSignalLog(const std::string& path)
{
    g_signalLogSet = false;
    if (path.empty() || path.size() >= sizeof(g_signalLogPath)) return;
    std::memcpy(g_signalLogPath, path.c_str(), path.size() + 1);
    g_signalLogSet = true;
}

SeTranslator SetSeTranslator(SeTranslator translator)
{
    if (translator != nullptr) {
        t_altStack.Ensure();
        InstallFaultHandlers();
    }
    const SeTranslator previous = t_translator;
    t_translator = translator;
    return previous;
}

CSeTranslatorScope::CSeTranslatorScope() : m_previous(SetSeTranslator(&TranslateStructuredException)) {}

CSeTranslatorScope::~CSeTranslatorScope()
{
    SetSeTranslator(m_previous);
}

}  // namespace ZRUtils
