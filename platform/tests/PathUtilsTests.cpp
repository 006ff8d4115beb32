/*
 * Tests the path-text helpers of CPathUtils and the file helpers of CFileUtils, checking the file
 * helpers against the real file system. Text cases sit in tables that loops run. File tests use a
 * fixture that makes a fresh folder under /tmp for each test and removes it in TearDown. System
 * lookups for the module file name and the application data folder are sent to doubles by swapping
 * the kernel or shell facade through CScopedApi.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/utils/FileUtils.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/utils/SxSConfig.h"
#include "platform/winapi/IShellApi.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

using ZRUtils::CFileUtils;
using ZRUtils::CPathUtils;
namespace fs = std::filesystem;

TEST(PathUtilsTests, PathTextHelpers)
{
    const struct {
        std::wstring folder, name;
        bool trailing;
        std::wstring out;
    } combine[] = {
        {L"/a/", L"/b", false, L"/a/b"},     {L"/a", L"b", false, L"/a/b"},   {L"", L"b", false, L"b"},
        {L"/a", L"", false, L"/a"},          {L"/a/", L"/b", true, L"/a/b/"}, {L"/a", L"b/", true, L"/a/b/"},
        {L"/a//", L"//b", false, L"/a///b"},  // one separator dropped on each side only
    };
    // One separator is dropped from the end of folder and one from the start of name, then a
    // single '/' joins them. For example "/a//" and "//b" become "/a/" + "/" + "/b" = "/a///b". An
    // empty side yields the other side alone. With trailing true the result ends in exactly one
    // '/', even when name already ends in one.
    for (const auto& c : combine) EXPECT_EQ(CPathUtils::CombinePath(c.folder, c.name, c.trailing), c.out);

    // In these rows a root-level file's parent is "/" and a bare name's parent is empty. A dot in
    // a folder name such as "qm.tool" is not an extension, and only the last extension is
    // stripped, so "b.tar.gz" becomes "b.tar".
    const struct {
        std::wstring path, parent, name, noExtension;
    } parts[] = {
        {L"/a/b.txt", L"/a", L"b.txt", L"/a/b"},
        {L"/b.txt", L"/", L"b.txt", L"/b"},
        {L"/b", L"/", L"b", L"/b"},
        {L"name", L"", L"name", L"name"},
        {L"", L"", L"", L""},
        {L"/opt/qm.tool/Tessfold", L"/opt/qm.tool", L"Tessfold", L"/opt/qm.tool/Tessfold"},
        {L"a/b.tar.gz", L"a", L"b.tar.gz", L"a/b.tar"},
    };
    for (const auto& c : parts) {
        // Streaming the input's length onto a failure tells which row failed.
        EXPECT_EQ(CPathUtils::StripFilename(c.path), c.parent) << c.path.size();
        EXPECT_EQ(CPathUtils::GetFileNamePart(c.path), c.name) << c.path.size();
        EXPECT_EQ(CPathUtils::StripExtension(c.path), c.noExtension) << c.path.size();
    }

    // These cases show the conversion turns backslashes into '/' characters; a path that already
    // uses '/' passes through unchanged.
    EXPECT_EQ(CPathUtils::ToBackslashes(L"/DevMgmt/ProductConfigDyn.xml"), L"/DevMgmt/ProductConfigDyn.xml");
    EXPECT_EQ(CPathUtils::ToBackslashes(L".\\TestData\\HTTPClient\\"), L"./TestData/HTTPClient/");
}

TEST(PathUtilsTests, PathOfExecutableIsItsFolder)
{
    char self[PATH_MAX] = {};
    // readlink writes no terminator. The buffer was zero-filled, and size minus one keeps its last
    // byte zero, so self stays a valid C string.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::wstring folder = CPathUtils::GetPathOfExecutable();
    // The expected folder is the parent of the resolved executable, converted from UTF-8, with no
    // trailing separator.
    EXPECT_EQ(folder, ZRUtils::Utf8ToWide(fs::path(self).parent_path().string()));
    EXPECT_NE(folder.back(), L'/');

    // GetModuleFileNameW returning 0 stands for failure, and the helper must then answer with an
    // empty path.
    struct CNoModule : ZRWinApi::CKernelApiWrapper {
        DWORD GetModuleFileNameW(HMODULE, LPWSTR, DWORD) override { return 0; }
    } noModule;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &noModule);
    EXPECT_EQ(CPathUtils::GetPathOfExecutable(), L"");
}

class PathUtilsFileTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zr-paths-XXXXXX";
        // mkdtemp overwrites the XXXXXX in place, so pattern then names the new folder.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Owner permissions are added back to the root before removal. Errors are ignored so that
        // cleanup never fails a test.
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_root, ignored);
    }
    std::wstring W(const fs::path& p) const { return ZRUtils::Utf8ToWide(p.string()); }
    // Creates or truncates the file and writes one byte.
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

    fs::path m_root;
};

TEST_F(PathUtilsFileTests, CreatePathHierarchyCreatesEveryMissingFolder)
{
    // An empty path is refused with its own error code. Creating a path that already exists still
    // returns S_OK.
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(L""), ZRUtils::PathError_NoPath);
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(W(m_root / "x/y/z")), S_OK);
    EXPECT_TRUE(CPathUtils::DirectoryExists(W(m_root / "x/y/z")));
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(W(m_root / "x/y")), S_OK);  // existing

    // A relative one-component path.
    const fs::path previous = fs::current_path();
    // The working directory is process-wide, so it is restored right after the call that depends
    // on it.
    fs::current_path(m_root);
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(L"relative"), S_OK);
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_directory(m_root / "relative"));

    // A file in the way.
    Touch(m_root / "file");
    // A regular file used as a middle component makes creation fail with E_FAIL.
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(W(m_root / "file/sub")), E_FAIL);
}

TEST_F(PathUtilsFileTests, FilesExistListAndDelete)
{
    Touch(m_root / "a.ini");
    Touch(m_root / "B.INI");
    Touch(m_root / "c.txt");
    fs::create_directory(m_root / "d.ini");
    std::list<std::wstring> files;
    // The pattern matches without regard to case, so B.INI is found. The folder d.ini is skipped,
    // and results are full paths. Sorting makes the order fixed, with "B" before "a" in character
    // order.
    CFileUtils::ListFilesInFolder(W(m_root), L"*.ini", files);
    files.sort();
    EXPECT_EQ(files, (std::list<std::wstring>{W(m_root / "B.INI"), W(m_root / "a.ini")}));
    files.clear();
    CFileUtils::ListFilesInFolder(W(m_root), L"*.*", files);
    // "*.*" lists the three files and again leaves out the folder.
    EXPECT_EQ(files.size(), 3u);

    EXPECT_TRUE(CFileUtils::FileExists(W(m_root / "a.ini")));
    // FileExists is false for a folder, not only for a missing path.
    EXPECT_FALSE(CFileUtils::FileExists(W(m_root / "d.ini")));
    EXPECT_FALSE(CFileUtils::FileExists(W(m_root / "none")));

    fs::permissions(m_root / "a.ini", fs::perms::owner_read);
    // A read-only file can still be deleted. A second delete of the same file fails, and so does
    // deleting a folder.
    EXPECT_TRUE(CFileUtils::DeleteFileW(W(m_root / "a.ini")));
    EXPECT_FALSE(fs::exists(m_root / "a.ini"));
    EXPECT_FALSE(CFileUtils::DeleteFileW(W(m_root / "a.ini")));
    EXPECT_FALSE(CFileUtils::DeleteFileW(W(m_root / "d.ini")));  // a folder

    EXPECT_TRUE(CFileUtils::CreateDirectoryW(W(m_root / "new")));
    // Creating a folder that already exists counts as success. A missing parent makes it fail,
    // because no intermediate folders are made.
    EXPECT_TRUE(CFileUtils::CreateDirectoryW(W(m_root / "new")));
    EXPECT_FALSE(CFileUtils::CreateDirectoryW(W(m_root / "missing/new")));
}

TEST_F(PathUtilsFileTests, DeleteFolderTreeRemovesLinksButNeverWhatTheyPointAt)
{
    const fs::path outside = m_root / "outside";
    fs::create_directories(outside / "keep");
    Touch(outside / "keep/precious");
    Touch(outside / "target.txt");
    fs::permissions(outside / "target.txt", fs::perms::owner_read);

    const fs::path tree = m_root / "tree";
    fs::create_directories(tree / "sub/deeper");
    Touch(tree / "readonly.txt");
    fs::permissions(tree / "readonly.txt", fs::perms::owner_read);
    Touch(tree / "sub/deeper/file");
    fs::create_directory_symlink(outside / "keep", tree / "sub/link-to-folder");
    fs::create_symlink(outside / "target.txt", tree / "link-to-file");

    // With false, every file and link inside is removed but all folders are kept, including deeper
    // empty ones; true also removes the folders and the root.
    EXPECT_TRUE(CFileUtils::DeleteFolderTree(W(tree), false));
    EXPECT_TRUE(fs::is_directory(tree / "sub/deeper"));  // emptied, kept
    EXPECT_TRUE(fs::is_empty(tree / "sub/deeper"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "link-to-file")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "sub/link-to-folder")));
    EXPECT_TRUE(fs::exists(outside / "keep/precious"));
    EXPECT_EQ(fs::status(outside / "target.txt").permissions() & fs::perms::owner_write, fs::perms::none);

    EXPECT_TRUE(CFileUtils::DeleteFolderTree(W(tree), true));
    EXPECT_FALSE(fs::exists(tree));

    // A tree root that is itself a link is refused.
    fs::create_directory_symlink(outside, m_root / "root-link");
    // A root that is a symlink is refused before anything is removed, so the linked folder keeps
    // its contents.
    EXPECT_FALSE(CFileUtils::DeleteFolderTree(W(m_root / "root-link"), true));
    EXPECT_TRUE(fs::exists(outside / "keep/precious"));
    // An empty path and a missing folder both give false.
    EXPECT_FALSE(CFileUtils::DeleteFolderTree(L"", true));
    EXPECT_FALSE(CFileUtils::DeleteFolderTree(W(m_root / "none"), true));
}

TEST_F(PathUtilsFileTests, DataDirectoryIsTheConfiguredFolderCreated)
{
    // The common application-data folder lies in this test's folder.
    struct CTempAppData : ZRWinApi::CShellApiWrapper {
        explicit CTempAppData(std::string root) : m_root(std::move(root)) {}
        // Whatever folder id is asked for, the fixture's folder is copied into the buffer with its
        // terminator, so the data folder is created under m_root.
        HRESULT SHGetFolderPathW(HWND, int, HANDLE, DWORD, LPWSTR path) override
        {
            const std::wstring wide = ZRUtils::Utf8ToWide(m_root);
            wide.copy(path, wide.size());
            path[wide.size()] = L'\0';
            return S_OK;
        }
        std::string m_root;
    } appData(m_root.string());
    ZRWinApi::CScopedApi<ZRWinApi::IShellApi> swap(ZRWinApi::g_pShellApi, &appData);

    // The data directory must equal the folder CSxSConfig reports, and it must exist after this
    // call.
    const std::wstring folder = CPathUtils::GetZephrenDataDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder, ZRUtils::CSxSConfig::GetDataFolder());
    EXPECT_TRUE(CPathUtils::DirectoryExists(folder));
}
