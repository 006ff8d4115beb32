/*
 * Checks that CFileVersionInfo reads version strings from a file given by path. For the running
 * test executable it expects the build's project version as both file and product version, fixed
 * product and company names, and a description equal to the executable's file name. A key that is
 * missing or null gives null. A plain text file, a missing path and an empty path give null from
 * every getter tried.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <fstream>

#include "platform/utils/FileVersion.h"
#include "platform/utils/StringUtils.h"

using ZRUtils::CFileVersionInfo;

TEST(FileVersionTests, RunningExecutableHasTheBuildVersionOtherFilesHaveNone)
{
    char self[PATH_MAX] = {};
    // readlink does not add a terminating null, so the buffer is zeroed and one byte is held back
    // for it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    CFileVersionInfo program(ZRUtils::Utf8ToWide(self));
    ASSERT_NE(program.GetFileVersion(), nullptr);
    EXPECT_STREQ(program.GetFileVersion(), ZRUtils::Utf8ToWide(ZR_PROJECT_VERSION).c_str());
    EXPECT_STREQ(program.GetProductVersion(), program.GetFileVersion());
    EXPECT_STREQ(program.GetProductName(), L"Tessfold");
    // The mixed-case key "companyNAME" still finds the company name, so key lookup ignores case.
    EXPECT_STREQ(program.GetStringValue(L"companyNAME"), L"QM");
    EXPECT_EQ(std::wstring(program.GetFileDescription()),
              ZRUtils::Utf8ToWide(std::string(self).substr(std::string(self).rfind('/') + 1)));
    EXPECT_EQ(program.GetStringValue(L"Comments"), nullptr);
    EXPECT_EQ(program.GetStringValue(nullptr), nullptr);

    // Through another path naming the same file.
    CFileVersionInfo viaProc(L"/proc/self/exe");
    EXPECT_NE(viaProc.GetFileVersion(), nullptr);

    char text[] = "/tmp/zr-version-XXXXXX";
    const int fd = ::mkstemp(text);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::ofstream(text) << "plain text";
    // Three inputs without version data: a file that exists but holds plain text, a path that does
    // not exist, and an empty path.
    for (const std::wstring& path : {ZRUtils::Utf8ToWide(text), std::wstring(L"/nonexistent/file"), std::wstring()}) {
        CFileVersionInfo none(path);
        EXPECT_EQ(none.GetFileVersion(), nullptr);
        EXPECT_EQ(none.GetCompanyName(), nullptr);
    }
    ::unlink(text);
}
