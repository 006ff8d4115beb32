/*
 * Tests CSxSConfigCache. It takes the product folder as the parent of the executable's folder,
 * reads config.ini there, and derives the model name, the data folder and the cache folder. The
 * fixture swaps the kernel and shell facades for fakes, so the executable path and the system
 * common-data and cache folders all lie in a temporary folder. Without a configured DataFolder,
 * both folders are a system folder plus "QM/<product folder name>". The tests also check that
 * results are cached once non-empty, that a relative DataFolder is refused and reported, and that
 * a config.ini other users could write is ignored.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FixtureUnavailable.h"
#include "RegistryTestSupport.h"
#include "platform/utils/MachineProblem.h"
#include "platform/utils/StringUtils.h"
#include "platform/utils/SxSConfig.h"
#include "platform/winapi/IShellApi.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"
#include "utils/SxSConfigCache.h"

using ZRTestSupport::CTempFolder;
using ZRTestSupport::WriteFileText;
using ZRUtils::CSxSConfigCache;

namespace {

// Reports `executable` as the module path. An empty path, or one that does not fit the buffer
// together with its NUL, returns 0 as a failure.
class CExecutableKernel : public ZRWinApi::CKernelApiWrapper {
public:
    DWORD GetModuleFileNameW(HMODULE, LPWSTR fileName, DWORD size) override
    {
        if (executable.empty() || executable.size() >= size) return 0;
        std::wcscpy(fileName, executable.c_str());
        return static_cast<DWORD>(executable.size());
    }
    std::wstring executable;
};

class CCommonFolderShell : public ZRWinApi::CShellApiWrapper {
public:
    // Counts every call, so a test can check that the system folder was never asked for. Only the
    // common-data and common-cache folders get an answer, and an empty answer returns E_FAIL.
    HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) override
    {
        ++calls;
        const std::wstring& answer = folder == CSIDL_COMMON_APPDATA ? common
                                     : folder == CSIDL_COMMON_CACHE ? cache
                                                                    : std::wstring();
        if (answer.empty()) return E_FAIL;
        std::wcscpy(path, answer.c_str());
        return S_OK;
    }
    std::wstring common;
    std::wstring cache;
    int calls = 0;
};

// An installation <tmp>/Apps/Vendor/V2/Tessfold with "config.ini" in <tmp>/Apps/Vendor.
class SxSConfigTests : public ::testing::Test {
protected:
    // Only the V2 folder is created. The executable file itself and the common and cache folders
    // are never made.
    void SetUp() override
    {
        std::filesystem::create_directories(m_folder.File("Apps/Vendor/V2"));
        m_kernel.executable = Wide(m_folder.File("Apps/Vendor/V2/Tessfold"));
        m_shell.common = Wide(m_folder.File("common"));
        m_shell.cache = Wide(m_folder.File("cache"));
        m_ini = m_folder.File("Apps/Vendor/config.ini");
    }
    static std::wstring Wide(const std::string& s) { return ZRUtils::Utf8ToWide(s); }

    CTempFolder m_folder;
    CExecutableKernel m_kernel;
    CCommonFolderShell m_shell;
    // Members are built in declaration order, so the fakes exist before the swaps install them.
    // m_config comes after the swaps, so it is built and destroyed while the fakes are in place.
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> m_kernelSwap{ZRWinApi::g_pKernelApi, &m_kernel};
    ZRWinApi::CScopedApi<ZRWinApi::IShellApi> m_shellSwap{ZRWinApi::g_pShellApi, &m_shell};
    std::string m_ini;
    CSxSConfigCache m_config;
};

}  // namespace

TEST_F(SxSConfigTests, ConfigIniLiesInTheParentOfTheExecutablesFolder)
{
    WriteFileText(m_ini, "[DeviceInfo]\nModelName=Model 7\nHardwareID=vid_1234&pid_5678\n");
    EXPECT_EQ(Wide(m_folder.File("Apps/Vendor")), m_config.GetProductFolder());
    EXPECT_EQ(Wide(m_ini), m_config.GetIniFile().GetFilePath());
    EXPECT_EQ(L"Model 7", m_config.GetModelName());
    std::wstring hardwareId;
    EXPECT_TRUE(m_config.GetIniFile().GetString(L"DeviceInfo", L"HardwareID", hardwareId));
    EXPECT_EQ(L"vid_1234&pid_5678", hardwareId);

    // Data folder without [Directories] DataFolder: common data + QM + the product folder's name.
    EXPECT_EQ(Wide(m_folder.File("common/QM/Vendor")), m_config.GetDataFolder());
    // Working out the data folder does not create it.
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("common/QM")));  // not created here
}

TEST_F(SxSConfigTests, ValuesAreCachedOnceNotEmpty)
{
    // An empty result is not cached. The later calls read the config.ini written below.
    EXPECT_EQ(L"", m_config.GetModelName());  // no config.ini yet
    m_shell.common.clear();
    // With common cleared, the fake returns E_FAIL and the data folder comes back empty.
    EXPECT_EQ(L"", m_config.GetDataFolder());  // the system folder failed: tried again later

    WriteFileText(m_ini, "[DeviceInfo]\nModelName=First\n[Directories]\nDataFolder=/srv/tessfold\n");
    EXPECT_EQ(L"First", m_config.GetModelName());
    EXPECT_EQ(L"/srv/tessfold", m_config.GetDataFolder());

    WriteFileText(m_ini, "[DeviceInfo]\nModelName=Second\n[Directories]\nDataFolder=/elsewhere\n");
    // Once non-empty, values stay as first read, even after config.ini changes.
    EXPECT_EQ(L"First", m_config.GetModelName());
    EXPECT_EQ(L"/srv/tessfold", m_config.GetDataFolder());

    m_kernel.executable = L"/somewhere/else/bin/Tessfold";
    // The product folder is cached too, so a new executable path has no effect.
    EXPECT_EQ(Wide(m_folder.File("Apps/Vendor")), m_config.GetProductFolder());
}

TEST_F(SxSConfigTests, TheCacheLivesInTheCacheFolderUnlessADataFolderIsConfigured)
{
    EXPECT_EQ(Wide(m_folder.File("cache/QM/Vendor")), m_config.GetCacheFolder());
    EXPECT_EQ(Wide(m_folder.File("common/QM/Vendor")), m_config.GetDataFolder());

    // m_config has already cached the default folders above, so a fresh cache is needed to see the
    // configured DataFolder.
    CSxSConfigCache configured;
    WriteFileText(m_ini, "[Directories]\nDataFolder=/srv/tessfold\n");
    EXPECT_EQ(L"/srv/tessfold", configured.GetCacheFolder());
    EXPECT_EQ(L"/srv/tessfold", configured.GetDataFolder());
}

// The administrator learns of it without the trace log.
TEST_F(SxSConfigTests, ARelativeDataFolderIsRefused)
{
    std::vector<std::string> heard;
    ZRUtils::SetMachineProblemListener([&heard](const std::string& line) { heard.push_back(line); });
    WriteFileText(m_ini, "[Directories]\nDataFolder=data/here\n");
    // The cache folder follows the refused data folder and is empty as well.
    EXPECT_EQ(L"", m_config.GetDataFolder());
    EXPECT_EQ(L"", m_config.GetCacheFolder());
    EXPECT_EQ(m_shell.calls, 0);  // not replaced by the system folder either
    // The listener is removed before the checks so later code never calls into the destroyed
    // `heard`.
    ZRUtils::SetMachineProblemListener(nullptr);
    const std::string line = "configuration file " + m_ini +
                             ": [Directories] DataFolder \"data/here\" is not an absolute path: no data folder is "
                             "used, so network printer records are not kept and printers cannot be read or updated "
                             "(they show as not applicable)";
    // The problem must be reported exactly once, even though both getters were called. On failure,
    // the last line heard is printed.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), line), 1) << (heard.empty() ? "" : heard.back());
}

TEST_F(SxSConfigTests, WithoutAnExecutablePathNothingIsRead)
{
    // The fake then returns 0 from GetModuleFileNameW.
    m_kernel.executable.clear();
    EXPECT_EQ(L"", m_config.GetProductFolder());
    EXPECT_EQ(L"", m_config.GetIniFile().GetFilePath());
    EXPECT_EQ(L"", m_config.GetModelName());
}

// config.ini chooses the data folder, also for root: one that another local
// user could have written is ignored.
TEST_F(SxSConfigTests, ConfigIniOthersCouldWriteIsIgnored)
{
    namespace fs = std::filesystem;
    const std::string vendor = m_folder.File("Apps/Vendor");
    WriteFileText(m_ini, "[Directories]\nDataFolder=/srv/chosen\n");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool ignored;
    } cases[] = {
        {"owner only", [&] {}, false},
        {"writable by the group", [&] { fs::permissions(m_ini, fs::perms::group_write, fs::perm_options::add); },
         true},
        {"writable by others", [&] { fs::permissions(m_ini, fs::perms(0646)); }, true},
        {"in a folder everyone may write but ours", [&] { fs::permissions(vendor, fs::perms(0777)); }, false},
        {"a folder, not a file",
         [&] {
             fs::remove(m_ini);
             fs::create_directory(m_ini);
         },
         true},
    };
    for (const Case& c : cases) {
        // remove_all because the last case turns config.ini into a folder.
        fs::remove_all(m_ini);
        // Each case starts from a 0644 file in a 0755 folder and applies exactly one change. A
        // fresh cache then reads it, since values stick once read.
        fs::permissions(vendor, fs::perms(0755));
        WriteFileText(m_ini, "[Directories]\nDataFolder=/srv/chosen\n");
        fs::permissions(m_ini, fs::perms(0644));
        c.arrange();
        CSxSConfigCache config;
        EXPECT_EQ(c.ignored, config.GetDataFolder() != L"/srv/chosen") << c.name;
    }

    // Handing files to another owner needs root, so the cases below depend on the effective user.
    if (::geteuid() != 0) ZR_FIXTURE_UNAVAILABLE() << "files of another user need root to make";
    const struct {
        const char* name;
        const std::string* path;
    } foreign[] = {{"owned by another user", &m_ini}, {"in another user's folder everyone may write", &vendor}};
    for (const auto& c : foreign) {
        // The parent is made world-writable in both cases. It is accepted when owned by the user,
        // but not when another user owns it.
        fs::permissions(vendor, fs::perms(0777));
        fs::permissions(m_ini, fs::perms(0644));
        ASSERT_EQ(0, ::chown(c.path->c_str(), 65534, 65534));
        CSxSConfigCache config;
        EXPECT_NE(L"/srv/chosen", config.GetDataFolder()) << c.name;
        ASSERT_EQ(0, ::chown(c.path->c_str(), 0, 0));
    }
}
