#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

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
