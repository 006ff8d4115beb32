#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/utils/Exceptions.h"

using namespace ZRUtils;

namespace {

EXCEPTION_RECORD MakeRecord(DWORD code, void* address, std::initializer_list<ULONG_PTR> parameters)
{
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionAddress = address;
    for (ULONG_PTR p : parameters) record.ExceptionInformation[record.NumberParameters++] = p;
    return record;
}

void Translate(EXCEPTION_RECORD record)
{
    EXCEPTION_POINTERS pointers{&record, nullptr};
    TranslateStructuredException(record.ExceptionCode, &pointers);
}

// Kept opaque so the compiler cannot see the fault coming.
int* volatile g_nullPointer = nullptr;
volatile int g_zero = 0;

// Real faults, out of UBSan's sight so that the signal itself is what the
// tests see, also in sanitizer builds.
__attribute__((no_sanitize("undefined"))) void WriteThroughNull()
{
    *g_nullPointer = 1;
}
__attribute__((no_sanitize("undefined"))) void DivideByZero()
{
    g_zero = 10 / g_zero;
}

}  // namespace

TEST(ExceptionsTests, AccessViolationCarriesKindAndAddressAndCountsWhileAlive)
{
    const long before = GetLiveExceptionCount();
    int marker = 0;
    try {
        Translate(MakeRecord(EXCEPTION_ACCESS_VIOLATION, &marker, {1, 0}));
        FAIL() << "no exception";
    } catch (const CAccessViolation& e) {
        EXPECT_STREQ(e.GetDescription(), L"Access violation");
        EXPECT_TRUE(e.IsWriteAccess());
        EXPECT_EQ(e.GetAccessedAddress(), nullptr);
        EXPECT_EQ(e.GetExceptionAddress(), &marker);
        EXPECT_GT(GetLiveExceptionCount(), before);
    }
    EXPECT_EQ(GetLiveExceptionCount(), before);

    try {
        Translate(MakeRecord(EXCEPTION_ACCESS_VIOLATION, nullptr, {0, 0x1234}));
    } catch (const CAccessViolation& e) {
        EXPECT_FALSE(e.IsWriteAccess());
        EXPECT_EQ(e.GetAccessedAddress(), reinterpret_cast<void*>(0x1234));
    }
}

TEST(ExceptionsTests, OtherCodesBecomeWin32ExceptionsWithTheirDescription)
{
    struct Case {
        DWORD code;
        const wchar_t* description;
    } cases[] = {{EXCEPTION_INT_DIVIDE_BY_ZERO, L"Division by zero"},
                 {EXCEPTION_ILLEGAL_INSTRUCTION, L"Win32 exception"},
                 {0xE06D7363u, L"Win32 exception"}};
    for (const Case& c : cases) {
        try {
            Translate(MakeRecord(c.code, nullptr, {}));
            FAIL() << "no exception";
        } catch (const CAccessViolation&) {
            FAIL() << "access violation for " << std::hex << c.code;
        } catch (const CWin32Exception& e) {
            EXPECT_STREQ(e.GetDescription(), c.description);
            EXPECT_EQ(e.GetExceptionCode(), c.code);
        }
    }
}

TEST(ExceptionsTests, TranslatorScopeRestoresThePreviousTranslator)
{
    EXPECT_EQ(SetSeTranslator(nullptr), nullptr);
    {
        CSeTranslatorScope guard;
        EXPECT_EQ(SetSeTranslator(&TranslateStructuredException), &TranslateStructuredException);
    }
    EXPECT_EQ(SetSeTranslator(nullptr), nullptr);
}

// A real fault cannot soundly continue as an exception: guarded work reports
// it and ends the process with the exception code (low 8 bits on Linux).
TEST(ExceptionsDeathTest, FaultInGuardedWorkEndsTheProcessWithTheCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CSeTranslatorScope guard;
            WriteThroughNull();
        },
        ::testing::ExitedWithCode(0x05), "Access violation \\(code 0xC0000005\\), write to 0x0");
    EXPECT_EXIT(
        {
            CSeTranslatorScope guard;
            DivideByZero();
        },
        ::testing::ExitedWithCode(0x94), "Division by zero \\(code 0xC0000094\\)");
}

// Outside guarded work a fault keeps its ordinary fate: the handler that was
// there before (the default action or a sanitizer) gets it.
TEST(ExceptionsDeathTest, FaultOutsideGuardedWorkIsLeftToTheSystem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                CSeTranslatorScope guard;
            }  // installs the handlers, then leaves
            *g_nullPointer = 1;
        },
        [](int status) {
            // Killed by the signal, or ended by a sanitizer's own report, but
            // not by our guarded-work exit.
            return WIFSIGNALED(status) ? WTERMSIG(status) == SIGSEGV
                                       : WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 5;
        },
        "");
}

// A SIGSEGV or SIGBUS that a process sends (kill, sigqueue, tgkill) is no
// fault and carries no address: it ends the process with the code, its line
// says only the signal, its sender and that the program ends, and the install
// log, when one is set, gets the line that the program ended on it. So it
// goes from the first guard on, whichever thread takes it, up to the end of
// the process: also outside guarded work and while exit() runs.
TEST(ExceptionsTests, ASentSignalIsNamedWithItsSenderNotTakenForAFault)
{
    enum class When { Guarded, AfterTheGuard, DuringExit };
    const struct Case {
        const char* name;
        When when;
        int signal;
        int (*send)(pid_t, int);
        bool withLog;
    } cases[] = {
        {"kill", When::Guarded, SIGSEGV, [](pid_t pid, int signal) { return ::kill(pid, signal); }, true},
        {"kill, no install log", When::Guarded, SIGSEGV, [](pid_t pid, int signal) { return ::kill(pid, signal); },
         false},
        {"kill SIGBUS", When::Guarded, SIGBUS, [](pid_t pid, int signal) { return ::kill(pid, signal); }, true},
        {"sigqueue", When::Guarded, SIGSEGV, [](pid_t pid, int signal) { return ::sigqueue(pid, signal, sigval{}); },
         true},
        {"tgkill", When::Guarded, SIGSEGV,
         [](pid_t pid, int signal) { return static_cast<int>(::syscall(SYS_tgkill, pid, pid, signal)); }, true},
        {"kill, not guarded", When::AfterTheGuard, SIGSEGV, [](pid_t pid, int signal) { return ::kill(pid, signal); },
         true},
        {"kill SIGBUS, during exit()", When::DuringExit, SIGBUS,
         [](pid_t pid, int signal) { return ::kill(pid, signal); }, true},
    };
    char pattern[] = "/tmp/tessfold-sent-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string logPath = folder + "/install.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(logPath) << "Logging started\n";
        int err[2], ready[2];
        ASSERT_EQ(0, ::pipe(err));
        ASSERT_EQ(0, ::pipe(ready));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(err[1], STDERR_FILENO);
            if (c.withLog) SetSentSignalLog(logPath);
            {
                CSeTranslatorScope guard;  // installs the handlers
                if (c.when == When::Guarded) {
                    (void)!::write(ready[1], "g", 1);
                    for (;;) ::pause();
                }
            }
            if (c.when == When::AfterTheGuard) {
                (void)!::write(ready[1], "u", 1);
                for (;;) ::pause();
            }
            // Held in exit(), main's work done.
            static int s_ready = ready[1];
            std::atexit([] {
                (void)!::write(s_ready, "e", 1);
                for (;;) ::pause();
            });
            std::exit(0);
        }
        ::close(err[1]);
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(1, ::read(ready[0], &byte, 1));
        ASSERT_EQ(0, c.send(child, c.signal));
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the signal did not end the process";
        }
        std::string text;
        char block[512];
        for (ssize_t n; (n = ::read(err[0], block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(n));
        ::close(err[0]);
        ::close(ready[0]);
        std::ifstream logFile(logPath);
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());

        const std::string name = c.signal == SIGSEGV ? "SIGSEGV" : "SIGBUS";
        const std::string sender = name + " sent by process " + std::to_string(::getpid());
        const int code = c.signal == SIGSEGV ? 0x05 : 0x06;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == code) << status;
        EXPECT_EQ(text, "Tessfold: " + sender + ": the program ends (" + std::to_string(code) + ")\n");
        EXPECT_EQ(log,
                  "Logging started\n" + (c.withLog ? "\nThe program ended on " + sender + "\n\n" : std::string()));
    }
    std::filesystem::remove_all(folder);
}
