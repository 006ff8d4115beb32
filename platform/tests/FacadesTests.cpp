// The facade instances, their forwarding bases, the late-resolved kernel
// operations, and the COM, cryptography, security and shell facades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FixtureUnavailable.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/ICryptApi.h"
#include "platform/winapi/ISecurityApi.h"
#include "platform/winapi/IShellApi.h"
#include "platform/winapi/IWinUsbApi.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "winapi/CKernelApi.h"

using namespace ZRWinApi;

TEST(FacadesTest, WrapperForwardsWhatAFakeDoesNotOverrideAndTheSwapIsUndone)
{
    // Overrides only GetTickCount; every other call falls through to the CKernelApiWrapper base.
    struct CFixedTicks : CKernelApiWrapper {
        DWORD GetTickCount() override { return 77; }
    } fake;
    IKernelApi* real = g_pKernelApi;
    {
        // Puts fake into g_pKernelApi and keeps the previous pointer, which is put back when swap
        // leaves scope.
        CScopedApi<IKernelApi> swap(g_pKernelApi, &fake);
        EXPECT_EQ(swap.Previous(), real);
        EXPECT_EQ(g_pKernelApi->GetTickCount(), 77u);
        // GetCurrentProcessId is not overridden, so it is forwarded to the real facade and gives
        // the real process id.
        EXPECT_EQ(g_pKernelApi->GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    }
    EXPECT_EQ(g_pKernelApi, real);
}

namespace {

// Stands in for the resolved function; writing ten times major lets the test see which call's
// arguments reached it, 60 and then 70.
BOOL FakeGetProductInfo(DWORD major, DWORD, DWORD, DWORD, LPDWORD type)
{
    *type = major * 10;
    return TRUE;
}

// A kernel facade whose name lookups are counted and may be answered.
class CLookupCountingKernelApi : public CKernelApi {
public:
    int lookups = 0;
    FARPROC answer = nullptr;

    // Counts every symbol lookup and, once answer is set, returns answer instead of asking the
    // base.
    FARPROC GetProcAddress(HMODULE module, LPCSTR name) override
    {
        ++lookups;
        if (answer) return answer;
        return CKernelApi::GetProcAddress(module, name);
    }
};

}  // namespace

TEST(FacadesTest, LateResolvedOperationsAnswerNotImplementedAndLookAgain)
{
    DWORD type = 1;
    SetLastError(0);
    // Here these three operations resolve to nothing: each returns its failure value (FALSE, 0, 0)
    // and sets ERROR_CALL_NOT_IMPLEMENTED.
    EXPECT_EQ(g_pKernelApi->GetProductInfo(6, 1, 0, 0, &type), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(g_pKernelApi->GetUserGeoID(GEOCLASS_NATION), 0);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(g_pKernelApi->GetProcessId(nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);

    // A fresh instance, so the lookup count starts at zero and nothing resolved earlier is reused.
    CLookupCountingKernelApi api;
    api.GetProductInfo(6, 1, 0, 0, &type);
    api.GetProductInfo(6, 1, 0, 0, &type);
    EXPECT_EQ(api.lookups, 2);  // nothing cached while missing

    // From here the lookup succeeds: the first call resolves and keeps FakeGetProductInfo, and the
    // second reuses it, which takes lookups from 2 to 3.
    api.answer = reinterpret_cast<FARPROC>(&FakeGetProductInfo);
    EXPECT_EQ(api.GetProductInfo(6, 1, 0, 0, &type), TRUE);
    EXPECT_EQ(type, 60u);
    EXPECT_EQ(api.GetProductInfo(7, 0, 0, 0, &type), TRUE);
    EXPECT_EQ(type, 70u);
    EXPECT_EQ(api.lookups, 3);  // found once, then cached
}

TEST(FacadesTest, ComInitialisationIsCountedPerThread)
{
    // Counted per thread: S_OK for the first initialisation, S_FALSE for a repeat in the same
    // mode, and RPC_E_CHANGED_MODE for a different mode, which is not counted.
    EXPECT_EQ(g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(g_pComApi->CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Another thread keeps its own count, so it may pick the multithreaded mode and gets S_OK.
    std::thread([] {
        EXPECT_EQ(g_pComApi->CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        g_pComApi->CoUninitialize();
    }).join();
    // Two uninitialise calls balance the S_OK and S_FALSE calls; the refused call needs none.
    g_pComApi->CoUninitialize();
    g_pComApi->CoUninitialize();
    // With this thread's count back at zero, OLE initialisation starts afresh with S_OK.
    EXPECT_EQ(g_pComApi->OleInitialize(nullptr), S_OK);
    g_pComApi->OleUninitialize();
}

TEST(FacadesTest, Md5ThroughTheCryptographyFacade)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    // CRYPT_VERIFYCONTEXT asks for a provider without a key container.
    ASSERT_TRUE(g_pCryptApi->CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    // Only MD5 is offered; another algorithm id fails with NTE_BAD_ALGID.
    EXPECT_FALSE(g_pCryptApi->CryptCreateHash(provider, 0x8004 /* SHA-1 */, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    ASSERT_TRUE(g_pCryptApi->CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
    // Hashing "ab" and then "c" must give the same digest as hashing "abc" at once; the expected
    // hex is the standard MD5 of "abc".
    ASSERT_TRUE(g_pCryptApi->CryptHashData(hash, reinterpret_cast<const BYTE*>("ab"), 2, 0));
    ASSERT_TRUE(g_pCryptApi->CryptHashData(hash, reinterpret_cast<const BYTE*>("c"), 1, 0));
    DWORD size = 0;
    // A null buffer asks only for the size, which is 16 bytes for MD5.
    ASSERT_TRUE(g_pCryptApi->CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
    EXPECT_EQ(size, 16u);
    BYTE digest[16];
    ASSERT_TRUE(g_pCryptApi->CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0));
    std::string hex;
    for (BYTE b : digest) hex += ZRUtils::FormatA("%02x", b);
    EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    // Reading the value finishes the hash, so more data is refused with NTE_BAD_HASH_STATE.
    EXPECT_FALSE(g_pCryptApi->CryptHashData(hash, reinterpret_cast<const BYTE*>("d"), 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
    EXPECT_TRUE(g_pCryptApi->CryptDestroyHash(hash));
    // A destroyed handle is no longer valid, so destroying it a second time fails.
    EXPECT_FALSE(g_pCryptApi->CryptDestroyHash(hash));
    EXPECT_TRUE(g_pCryptApi->CryptReleaseContext(provider, 0));
}

TEST(FacadesTest, SecurityDescriptorsFromSddlText)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    // Two allow entries with object and container inheritance; the caller owns the returned
    // descriptor and frees it with LocalFree.
    ASSERT_TRUE(g_pSecurityApi->ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BU)", SDDL_REVISION_1, &descriptor, &size));
    EXPECT_GT(size, SECURITY_DESCRIPTOR_MIN_LENGTH);
    g_pKernelApi->LocalFree(descriptor);
    // Empty text, text that is not SDDL, an entry missing a field, and an unclosed entry are each
    // refused with ERROR_INVALID_PARAMETER; a null size pointer is accepted.
    for (const wchar_t* bad : {L"", L"not sddl", L"D:(A;OICI;GA;;SY)", L"D:(A;OICI;GA;;;SY"}) {
        EXPECT_FALSE(g_pSecurityApi->ConvertStringSecurityDescriptorToSecurityDescriptorW(bad, SDDL_REVISION_1,
                                                                                          &descriptor, nullptr))
            << ZRUtils::WideToUtf8(bad);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    BYTE block[SECURITY_DESCRIPTOR_MIN_LENGTH] = {};
    // Only SECURITY_DESCRIPTOR_REVISION is accepted; revision 2 fails with ERROR_UNKNOWN_REVISION.
    EXPECT_FALSE(g_pSecurityApi->InitializeSecurityDescriptor(block, 2));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(g_pSecurityApi->SetSecurityDescriptorDacl(block, TRUE, nullptr, FALSE));  // not initialised
    EXPECT_TRUE(g_pSecurityApi->InitializeSecurityDescriptor(block, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(g_pSecurityApi->SetSecurityDescriptorDacl(block, TRUE, nullptr, FALSE));
}

namespace {

// Sets or clears environment variables for one scope.
class CScopedEnv {
public:
    // Saves the old value, or the fact that there was none, before the change; a null value unsets
    // the name.
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~CScopedEnv()
    {
        // Restores the newest entry first, so a name set more than once ends at the value it had
        // before its first Set.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// "path mode" of a shell folder asked for without CSIDL_FLAG_CREATE, or the error.
std::string FolderReport(int csidl)
{
    wchar_t path[MAX_PATH];
    // Asked without CSIDL_FLAG_CREATE, so a folder that exists afterwards was made by the lookup
    // itself.
    const HRESULT hr = g_pShellApi->SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    // The HRESULT is printed as an unsigned number, so a failure shows up in the compared string.
    if (FAILED(hr)) return "error " + std::to_string(static_cast<unsigned long>(hr));
    const std::string folder = ZRUtils::WideToUtf8(path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return folder + " missing";
    char mode[8];
    // Only the permission bits, in octal; for example 700 for a private folder.
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 0777));
    return folder + " " + mode;
}

}  // namespace

TEST(FacadesTest, ShellFoldersFollowTheUsersFoldersAndTheDataOverride)
{
    // The process id keeps parallel runs from sharing folders.
    const std::string base = "/tmp/tessfold-shell-test-" + std::to_string(::getpid());
    CScopedEnv env;
    env.Set("XDG_CONFIG_HOME", (base + "/config").c_str());
    env.Set("XDG_DATA_HOME", (base + "/data").c_str());
    env.Set("XDG_CACHE_HOME", (base + "/cache").c_str());
    env.Set("TESSFOLD_DATA_DIR", (base + "/system").c_str());
    // A user's folders are there when asked for, private; the override
    // replaces both system folders.
    EXPECT_EQ(FolderReport(CSIDL_APPDATA), base + "/config 700");
    EXPECT_EQ(FolderReport(CSIDL_LOCAL_APPDATA), base + "/data 700");
    EXPECT_EQ(FolderReport(CSIDL_COMMON_APPDATA), base + "/system 700");
    EXPECT_EQ(FolderReport(CSIDL_COMMON_CACHE), base + "/system 700");
    wchar_t path[MAX_PATH];
    // A folder kind the facade does not serve is refused with E_INVALIDARG.
    EXPECT_EQ(g_pShellApi->SHGetFolderPathW(nullptr, 0x0005 /* My Documents */, nullptr, 0, path), E_INVALIDARG);

    // Without the override: the system folder when QM's folder there is ours
    // to make, else the user's folder. Nothing is made in the system folder.
    env.Set("TESSFOLD_DATA_DIR", nullptr);
    // The expected answer depends on whether this user may write in /var/cache, so the test holds
    // for root and for ordinary users alike.
    const bool systemWritable = ::access("/var/cache", W_OK | X_OK) == 0;
    const std::string cache = FolderReport(CSIDL_COMMON_CACHE);
    // Cuts at the last space, dropping the mode or "missing", because the system folder need not
    // exist.
    EXPECT_EQ(cache.substr(0, cache.rfind(' ')), systemWritable ? "/var/cache" : base + "/cache");
    (void)!std::system(("rm -rf " + base).c_str());
}

// The first run of an ordinary user whose home is empty: every folder the
// program asks for is made (0700) under the home, none is refused.
TEST(FacadesTest, ShellFoldersOfAnOrdinaryUserWithAnEmptyHomeAreMade)
{
    // As root, the child drops to the user nobody so that the folders are made as an ordinary user
    // would make them; without that user the fixture is unavailable.
    const passwd* nobody = ::getpwnam("nobody");
    const bool root = ::geteuid() == 0;
    if (root && nobody == nullptr) ZR_FIXTURE_UNAVAILABLE() << "no user 'nobody' to run as";
    char pattern[] = "/tmp/tessfold-home-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    const std::string home = base + "/home";
    // The base folder is opened to others, and as root the home is handed to nobody, so the child
    // can still reach and write it after dropping root.
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    if (root) {
        ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The lookups run in a child, so the change of identity and environment never touches the test
    // process.
    if (child == 0) {
        ::close(report[0]);
        // Groups first, then the group id, then the user id, because after setuid the others can
        // no longer be changed; exit 77 marks a failed drop.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
            ::_exit(77);
        ::setenv("HOME", home.c_str(), 1);
        // With every override removed, each folder falls back to a place under HOME.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "TESSFOLD_DATA_DIR"})
            ::unsetenv(name);
        const std::string text = FolderReport(CSIDL_COMMON_APPDATA) + "\n" + FolderReport(CSIDL_COMMON_CACHE) + "\n" +
                                 FolderReport(CSIDL_APPDATA) + "\n";
        // The report goes back through the pipe; a short write makes the child exit with 1.
        const bool written = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    // Reads until end of file, which comes once the child exits and its write end is closed.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    (void)!std::system(("rm -rf " + base).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) ZR_FIXTURE_UNAVAILABLE() << "cannot drop root privileges to the user 'nobody'";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // For an ordinary user, both common folders also land under the home, and each of the three is
    // made with mode 700.
    EXPECT_EQ(text, home + "/.local/share 700\n" + home + "/.cache 700\n" + home + "/.config 700\n");
}
TEST(FacadesTest, UsbPipesRefuseAFolderWithoutADeviceAndAMissingInterface)
{
    char folder[] = "/tmp/zr-usb-facade-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // A device folder 1-4 with an interface folder 1-4:1.1, named the way sysfs names USB devices
    // and interfaces.
    const std::string device = std::string(folder) + "/1-4";
    ASSERT_EQ(::mkdir(device.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((device + ":1.1").c_str(), 0700), 0);
    // Numbers of a device that cannot exist: bus 0 is never given out.
    for (const auto& [file, text] : {std::pair{"/busnum", "0"}, {"/devnum", "1"}, {":1.1/bInterfaceNumber", "01"}})
        std::ofstream(device + file) << text << "\n";
    // The real device folder may be refused at the folder or at the device, depending on the host,
    // so more than one error is accepted.
    struct {
        std::string folder;
        std::vector<DWORD> errors;  // the acceptable answers
    } const cases[] = {
        {std::string(folder) + "/usb1", {ERROR_FILE_NOT_FOUND}},                // no interface part
        {std::string(folder) + "/2-1:1.0", {ERROR_FILE_NOT_FOUND}},             // no such folder
        {device + ":1.1", {ERROR_FILE_NOT_FOUND, ERROR_DEVICE_NOT_CONNECTED}},  // no such device (or no USB here)
    };
    for (const auto& c : cases) {
        WINUSB_INTERFACE_HANDLE usb = nullptr;
        // Cleared so that the error checked below can only come from this open.
        SetLastError(0);
        EXPECT_EQ(g_pWinUsbApi->OpenInterface(ZRUtils::Utf8ToWide(c.folder).c_str(), &usb), FALSE) << c.folder;
        // A failed open still writes the invalid handle into the out-parameter.
        EXPECT_EQ(usb, INVALID_WINUSB_INTERFACE_HANDLE);
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), GetLastError()), c.errors.end()) << c.folder;
    }
    // The folder is removed before the checks below, which need no files.
    std::system(("rm -rf " + std::string(folder)).c_str());

    // Every operation on no interface fails without touching anything.
    USB_INTERFACE_DESCRIPTOR setting{};
    WINUSB_PIPE_INFORMATION pipe{};
    OVERLAPPED overlapped{};
    UCHAR byte = 0;
    ULONG moved = 0;
    DWORD count = 0;
    // Both null and INVALID_WINUSB_INTERFACE_HANDLE count as no interface.
    for (WINUSB_INTERFACE_HANDLE none :
         {static_cast<WINUSB_INTERFACE_HANDLE>(nullptr), INVALID_WINUSB_INTERFACE_HANDLE}) {
        // All the calls run before any check, so GetLastError afterwards holds the error left by
        // the last one, WinUsb_Free.
        const BOOL answers[] = {
            g_pWinUsbApi->WinUsb_QueryInterfaceSettings(none, 0, &setting),
            g_pWinUsbApi->WinUsb_QueryPipe(none, 0, 0, &pipe),
            g_pWinUsbApi->WinUsb_ReadPipe(none, 0x81, &byte, 1, &moved, &overlapped),
            g_pWinUsbApi->WinUsb_WritePipe(none, 0x02, &byte, 1, &moved, &overlapped),
            g_pWinUsbApi->WinUsb_AbortPipe(none, 0x81),
            g_pWinUsbApi->WinUsb_GetOverlappedResult(none, &overlapped, &count, TRUE),
            g_pWinUsbApi->WinUsb_Free(none),
        };
        for (BOOL answer : answers) EXPECT_EQ(answer, FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        // Waiting on no interface returns WAIT_FAILED at once, even with a zero timeout.
        EXPECT_EQ(g_pWinUsbApi->WaitForOverlapped(none, &overlapped, 0), WAIT_FAILED);
    }
}
