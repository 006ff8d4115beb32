// Environment variables through the kernel facade: unset, empty, longer
// than a first buffer, and answered by a test double.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "platform/utils/Environment.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

TEST(EnvironmentTest, ValuesUnsetEmptyAndLong)
{
    ::unsetenv("TESSFOLD_ENVIRONMENT_TEST");
    // An unset variable gives no value at all, which is different from the empty string checked
    // next.
    EXPECT_EQ(ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_ENVIRONMENT_TEST"), std::nullopt);
    ::setenv("TESSFOLD_ENVIRONMENT_TEST", "", 1);
    EXPECT_EQ(ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_ENVIRONMENT_TEST"), std::string());
    // A thousand ASCII bytes followed by a two-byte UTF-8 character, so the read must grow past
    // its first buffer and convert back to the same UTF-8.
    const std::string longValue = std::string(1000, 'v') + "\xC3\xA9";  // past the first buffer, not ASCII
    ::setenv("TESSFOLD_ENVIRONMENT_TEST", longValue.c_str(), 1);
    EXPECT_EQ(ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_ENVIRONMENT_TEST"), longValue);
    ::unsetenv("TESSFOLD_ENVIRONMENT_TEST");
}

TEST(EnvironmentTest, ReadsGoThroughTheKernelFacade)
{
    struct CFakeEnvironment : ZRWinApi::CKernelApiWrapper {
        DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) override
        {
            // Any other name goes to the real environment through the base wrapper.
            if (std::wstring(name) != L"TESSFOLD_FAKED")
                return CKernelApiWrapper::GetEnvironmentVariableW(name, buffer, size);
            const std::wstring value = L"from the double";
            // Follows the GetEnvironmentVariableW contract: when the buffer is too small it
            // returns the size needed including the terminator, and on success it returns the
            // length without it.
            if (size <= value.size()) return static_cast<DWORD>(value.size() + 1);
            value.copy(buffer, value.size());
            buffer[value.size()] = L'\0';
            return static_cast<DWORD>(value.size());
        }
    } fake;
    // Swaps the global kernel facade for this scope only, which shows that GetEnvironmentUtf8
    // reads through g_pKernelApi.
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &fake);
    EXPECT_EQ(ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_FAKED"), "from the double");
}
