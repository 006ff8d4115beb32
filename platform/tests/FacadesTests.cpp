// The facade instances, their forwarding bases, the late-resolved kernel
// operations, and the COM, cryptography, security and shell facades.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/ICryptApi.h"
#include "platform/winapi/IIPHelperApi.h"
#include "platform/winapi/ISecurityApi.h"
#include "platform/winapi/IShellApi.h"
#include "platform/winapi/IUserApi.h"
#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/IWinUsbApi.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "winapi/CKernelApi.h"

using namespace ZRWinApi;

TEST(FacadesTest, EveryFacadeHasItsInstanceBeforeMain)
{
    EXPECT_NE(g_pKernelApi, nullptr);
    EXPECT_NE(g_pShellApi, nullptr);
    EXPECT_NE(g_pUserApi, nullptr);
    EXPECT_NE(g_pComApi, nullptr);
    EXPECT_NE(g_pWinSockApi, nullptr);
    EXPECT_NE(g_pIPHelperApi, nullptr);
    EXPECT_NE(g_pWinUsbApi, nullptr);
    EXPECT_NE(g_pCryptApi, nullptr);
    EXPECT_NE(g_pSecurityApi, nullptr);
    EXPECT_NE(dynamic_cast<CKernelApi*>(g_pKernelApi), nullptr);
}

TEST(FacadesTest, WrapperForwardsWhatAFakeDoesNotOverrideAndTheSwapIsUndone)
{
    struct CFixedTicks : CKernelApiWrapper {
        DWORD GetTickCount() override { return 77; }
    } fake;
    IKernelApi* real = g_pKernelApi;
    {
        CScopedApi<IKernelApi> swap(g_pKernelApi, &fake);
        EXPECT_EQ(swap.Previous(), real);
        EXPECT_EQ(g_pKernelApi->GetTickCount(), 77u);
        EXPECT_EQ(g_pKernelApi->GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    }
    EXPECT_EQ(g_pKernelApi, real);
}

namespace {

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
    EXPECT_EQ(g_pKernelApi->GetProductInfo(6, 1, 0, 0, &type), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(g_pKernelApi->GetUserGeoID(GEOCLASS_NATION), 0);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(g_pKernelApi->GetProcessId(nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);

    CLookupCountingKernelApi api;
    api.GetProductInfo(6, 1, 0, 0, &type);
    api.GetProductInfo(6, 1, 0, 0, &type);
    EXPECT_EQ(api.lookups, 2);  // nothing cached while missing

    api.answer = reinterpret_cast<FARPROC>(&FakeGetProductInfo);
    EXPECT_EQ(api.GetProductInfo(6, 1, 0, 0, &type), TRUE);
    EXPECT_EQ(type, 60u);
    EXPECT_EQ(api.GetProductInfo(7, 0, 0, 0, &type), TRUE);
    EXPECT_EQ(type, 70u);
    EXPECT_EQ(api.lookups, 3);  // found once, then cached
}

TEST(FacadesTest, ComInitialisationIsCountedPerThread)
{
    EXPECT_EQ(g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(g_pComApi->CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    std::thread([] {
        EXPECT_EQ(g_pComApi->CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        g_pComApi->CoUninitialize();
    }).join();
    g_pComApi->CoUninitialize();
    g_pComApi->CoUninitialize();
    EXPECT_EQ(g_pComApi->OleInitialize(nullptr), S_OK);
    g_pComApi->OleUninitialize();
}

TEST(FacadesTest, Md5ThroughTheCryptographyFacade)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(g_pCryptApi->CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_FALSE(g_pCryptApi->CryptCreateHash(provider, 0x8004 /* SHA-1 */, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    ASSERT_TRUE(g_pCryptApi->CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
    ASSERT_TRUE(g_pCryptApi->CryptHashData(hash, reinterpret_cast<const BYTE*>("ab"), 2, 0));
    ASSERT_TRUE(g_pCryptApi->CryptHashData(hash, reinterpret_cast<const BYTE*>("c"), 1, 0));
    DWORD size = 0;
    ASSERT_TRUE(g_pCryptApi->CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
    EXPECT_EQ(size, 16u);
    BYTE digest[16];
    ASSERT_TRUE(g_pCryptApi->CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0));
    std::string hex;
    for (BYTE b : digest) hex += ZRUtils::FormatA("%02x", b);
    EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_FALSE(g_pCryptApi->CryptHashData(hash, reinterpret_cast<const BYTE*>("d"), 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
    EXPECT_TRUE(g_pCryptApi->CryptDestroyHash(hash));
    EXPECT_FALSE(g_pCryptApi->CryptDestroyHash(hash));
    EXPECT_TRUE(g_pCryptApi->CryptReleaseContext(provider, 0));
}

TEST(FacadesTest, SecurityDescriptorsFromSddlText)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    ASSERT_TRUE(g_pSecurityApi->ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BU)", SDDL_REVISION_1, &descriptor, &size));
    EXPECT_GT(size, SECURITY_DESCRIPTOR_MIN_LENGTH);
    g_pKernelApi->LocalFree(descriptor);
    for (const wchar_t* bad : {L"", L"not sddl", L"D:(A;OICI;GA;;SY)", L"D:(A;OICI;GA;;;SY"}) {
        EXPECT_FALSE(g_pSecurityApi->ConvertStringSecurityDescriptorToSecurityDescriptorW(bad, SDDL_REVISION_1,
                                                                                          &descriptor, nullptr))
            << ZRUtils::WideToUtf8(bad);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    BYTE block[SECURITY_DESCRIPTOR_MIN_LENGTH] = {};
    EXPECT_FALSE(g_pSecurityApi->InitializeSecurityDescriptor(block, 2));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(g_pSecurityApi->SetSecurityDescriptorDacl(block, TRUE, nullptr, FALSE));  // not initialised
    EXPECT_TRUE(g_pSecurityApi->InitializeSecurityDescriptor(block, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(g_pSecurityApi->SetSecurityDescriptorDacl(block, TRUE, nullptr, FALSE));
}

TEST(FacadesTest, ShellFoldersFollowTheUsersDataAndConfigFolders)
{
    const std::string base = "/tmp/tessfold-shell-test-" + std::to_string(::getpid());
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    wchar_t path[MAX_PATH];
    EXPECT_EQ(g_pShellApi->SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(g_pShellApi->SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    EXPECT_EQ(ZRUtils::WideToUtf8(path), base + "/config");
    struct stat info {};
    EXPECT_EQ(::stat((base + "/config").c_str(), &info), 0);
    ASSERT_EQ(g_pShellApi->SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path),
              S_OK);
    const std::string common = ZRUtils::WideToUtf8(path);
    EXPECT_TRUE(common == "/var/lib" || common == base + "/data") << common;
    EXPECT_EQ(g_pShellApi->SHGetFolderPathW(nullptr, 0x0005 /* My Documents */, nullptr, 0, path), E_INVALIDARG);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    (void)!std::system(("rm -rf " + base).c_str());
}
