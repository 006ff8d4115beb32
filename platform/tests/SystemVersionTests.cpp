/*
 * Tests the Windows version checks against a fake kernel that reports a chosen version and
 * platform. The test then checks VerifyVersionInfoW of the facade that is active when no fake is
 * installed.
 */
#include <gtest/gtest.h>

#include "platform/utils/SystemVersion.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

using namespace ZRUtils;

namespace {

// A system of a given version, answered the way the Linux facade answers.
class CVersionKernel : public ZRWinApi::CKernelApiWrapper {
public:
    CVersionKernel(DWORD major, DWORD minor, DWORD platform) : m_major(major), m_minor(minor), m_platform(platform) {}
    BOOL GetVersionExW(LPOSVERSIONINFOW info) override
    {
        info->dwMajorVersion = m_major;
        info->dwMinorVersion = m_minor;
        info->dwPlatformId = m_platform;
        return TRUE;
    }
    // Compares major*100 + minor, so 6.3 gives 603 and passes a 6.1 request (601). It also checks
    // that callers ask for major, minor and service-pack major, all with greater-or-equal.
    BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditions) override
    {
        // The product is computed in DWORD, then widened to long long.
        const long long actual = m_major * 100 + m_minor;
        const long long wanted = info->dwMajorVersion * 100 + info->dwMinorVersion;
        EXPECT_EQ(typeMask, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR);
        EXPECT_EQ(conditions, VerSetConditionMask(0, typeMask, VER_GREATER_EQUAL));
        return actual >= wanted;
    }

private:
    DWORD m_major, m_minor, m_platform;
};

}  // namespace

TEST(SystemVersionTests, ChecksFollowTheReportedSystem)
{
    const struct {
        DWORD major, minor, platform;
        bool is81, is7, isVista;
    } cases[] = {
        {10, 0, VER_PLATFORM_WIN32_NT, true, true, true},   {6, 3, VER_PLATFORM_WIN32_NT, true, true, true},
        {6, 1, VER_PLATFORM_WIN32_NT, false, true, true},   {6, 0, VER_PLATFORM_WIN32_NT, false, false, true},
        {5, 1, VER_PLATFORM_WIN32_NT, false, false, false}, {6, 1, 1, false, false, false},  // not an NT platform
    };
    for (const auto& c : cases) {
        CVersionKernel kernel(c.major, c.minor, c.platform);
        // The swap lasts one iteration, so each row sees only its own fake.
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
        EXPECT_EQ(IsWindows81OrLater(), c.is81) << c.major << "." << c.minor;
        EXPECT_EQ(IsWindows7OrLater(), c.is7) << c.major << "." << c.minor;
        EXPECT_EQ(IsWindowsVistaOrLater(), c.isVista) << c.major << "." << c.minor;
    }
}

TEST(SystemVersionTests, LinuxReportsEightPointOneAndComparesVersionsInOrder)
{
    // No fake is installed here, so these checks go through the default facade.
    EXPECT_TRUE(IsWindows81OrLater());
    EXPECT_TRUE(IsWindows7OrLater());

    OSVERSIONINFOEXW wanted{};
    wanted.dwMajorVersion = 5;
    wanted.dwMinorVersion = 9;  // 6.3 is above 5.9 although 3 < 9
    const DWORD fields = VER_MAJORVERSION | VER_MINORVERSION;
    EXPECT_TRUE(ZRWinApi::VerifyVersionInfoW(&wanted, fields, VerSetConditionMask(0, fields, VER_GREATER_EQUAL)));
    wanted.dwMajorVersion = 10;
    wanted.dwMinorVersion = 0;
    // 10.0 is above the reported version: greater-or-equal fails and VER_LESS holds.
    EXPECT_FALSE(ZRWinApi::VerifyVersionInfoW(&wanted, fields, VerSetConditionMask(0, fields, VER_GREATER_EQUAL)));
    EXPECT_TRUE(ZRWinApi::VerifyVersionInfoW(&wanted, fields, VerSetConditionMask(0, fields, VER_LESS)));
}
