// Small files read whole through the kernel facade.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/utils/FileText.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

TEST(FileTextTest, ReadsWholeOrTheFirstBytesAndRefusesFoldersAndMissingFiles)
{
    char pattern[] = "/tmp/tessfold-filetext-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string content = std::string(40000, 'a') + "end\n";  // more than one read
    std::ofstream(folder + "/file", std::ios::binary) << content;
    ASSERT_EQ(::symlink("file", (folder + "/link").c_str()), 0);

    // The output starts as "old", so the next check shows that a read replaces the string rather
    // than appending to it.
    std::string text = "old";
    EXPECT_TRUE(ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(folder + "/file"), text));
    EXPECT_EQ(text, content);
    // The third argument caps the bytes read, so through the link only the first five of the 40000
    // 'a' come back.
    EXPECT_TRUE(ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(folder + "/link"), text, 5));
    EXPECT_EQ(text, "aaaaa");
    EXPECT_FALSE(ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(folder + "/missing"), text));
    EXPECT_EQ(ZRWinApi::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // After a failed read the string is emptied; it does not keep the "aaaaa" left by the previous
    // call.
    EXPECT_TRUE(text.empty());
    // A folder is refused with ERROR_ACCESS_DENIED, not with the not-found error that a missing
    // file gives.
    EXPECT_FALSE(ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(folder), text));
    EXPECT_EQ(ZRWinApi::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    ::unlink((folder + "/link").c_str());
    ::unlink((folder + "/file").c_str());
    ::rmdir(folder.c_str());
}

TEST(FileTextTest, FoldersAreMadeWithTheirParentsAndFilesReplacedWhole)
{
    char pattern[] = "/tmp/tessfold-filetext-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // None of a, b or c exist yet. The descriptor is kept open because the ReplaceFileAt calls
    // below write relative to it.
    const ZRWinApi::CUniqueFd made = ZRUtils::OpenFolderCreating(ZRUtils::Utf8ToWide(folder + "/a/b/c"));
    ASSERT_TRUE(made.IsValid());
    EXPECT_TRUE(ZRUtils::OpenFolderCreating(ZRUtils::Utf8ToWide(folder + "/a/b/c")).IsValid()) << "already there";
    std::ofstream(folder + "/plain") << "x";
    // A regular file in the middle of the path makes the creation fail instead of being replaced
    // by a folder.
    EXPECT_FALSE(ZRUtils::OpenFolderCreating(ZRUtils::Utf8ToWide(folder + "/plain/below")).IsValid());

    // A stale "data.tmp" must neither block the replacement nor survive it, as the check on the
    // temporary file below confirms.
    std::ofstream(folder + "/a/b/c/data.tmp") << "left by a writer that died";
    ASSERT_TRUE(ZRUtils::ReplaceFileAt(made.Get(), "data", "first"));
    ASSERT_TRUE(ZRUtils::ReplaceFileAt(made.Get(), "data", "second"));
    std::string text;
    EXPECT_TRUE(ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(folder + "/a/b/c/data"), text));
    EXPECT_EQ(text, "second");
    EXPECT_EQ(::access((folder + "/a/b/c/data.tmp").c_str(), F_OK), -1) << "no temporary file stays";
    // A name that is no single component is refused and leaves nothing.
    EXPECT_FALSE(ZRUtils::ReplaceFileAt(made.Get(), "../escape", "x"));
    // If ".." were followed from c, the file would land at a/b/escape.
    EXPECT_EQ(::access((folder + "/a/b/escape").c_str(), F_OK), -1);
    // The tree has nested folders and files, so it is removed in one recursive call rather than by
    // unlink and rmdir.
    std::system(("rm -rf " + folder).c_str());
}
