// CKernelObjectUtils: object names and security attributes.
#include <gtest/gtest.h>

#include "platform/utils/KernelObjectUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/ISecurityApi.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

using ZRWinApi::CScopedApi;

TEST(KernelObjectUtilsTest, GenerateObjectNamePutsTheNameInTheGlobalNamespace)
{
    // The output starts out non-empty so the test shows it is replaced rather than appended to,
    // and that a failing call clears it.
    std::wstring name = L"left over";
    EXPECT_EQ(ZRUtils::CKernelObjectUtils::GenerateObjectName(L"\\\\?\\usb#vid\\lock", name), S_OK);
    EXPECT_EQ(name, L"Global\\##?#usb#vid#lock");
    // The same string is reused: a plain name with no backslashes only gains the prefix, and the
    // earlier result does not remain.
    EXPECT_EQ(ZRUtils::CKernelObjectUtils::GenerateObjectName(L"plain", name), S_OK);
    EXPECT_EQ(name, L"Global\\plain");
    EXPECT_EQ(ZRUtils::CKernelObjectUtils::GenerateObjectName(L"", name), E_INVALIDARG);
    EXPECT_TRUE(name.empty());
}

// CreateGlobalSecurityAttributes must fill in the structure's length, make handles inheritable and
// attach a descriptor that real creation calls accept.
TEST(KernelObjectUtilsTest, GlobalSecurityAttributesCarryTheFixedAccessList)
{
    SECURITY_ATTRIBUTES attributes{};
    ASSERT_EQ(ZRUtils::CKernelObjectUtils::CreateGlobalSecurityAttributes(&attributes), S_OK);
    EXPECT_EQ(attributes.nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_EQ(attributes.bInheritHandle, TRUE);
    ASSERT_NE(attributes.lpSecurityDescriptor, nullptr);
    // The attributes are accepted where objects are created.
    HANDLE mutex = ZRWinApi::g_pKernelApi->CreateMutexW(&attributes, FALSE, nullptr);
    EXPECT_NE(mutex, nullptr);
    ZRWinApi::g_pKernelApi->CloseHandle(mutex);
    // The caller owns the descriptor and frees it with LocalFree, which returns null when the free
    // succeeds.
    EXPECT_EQ(ZRWinApi::g_pKernelApi->LocalFree(attributes.lpSecurityDescriptor), nullptr);
}

namespace {

// Security facade whose SDDL conversion fails, with switchable failures of
// the fallback's steps.
class CFailingSecurityApi : public ZRWinApi::CSecurityApiWrapper {
public:
    // When set, the fallback's InitializeSecurityDescriptor step fails, so the test can check the
    // error path taken at that step.
    bool failInitialize = false;
    // When set, the fallback's SetSecurityDescriptorDacl step fails after its arguments have been
    // checked.
    bool failDacl = false;
    // Counts the DACL calls, so a test can tell whether the fallback got as far as that step.
    int daclCalls = 0;

    // Every SDDL conversion fails, which forces CreateSecurityAttributes onto its fallback path
    // whatever string it was given.
    BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG) override
    {
        return FALSE;
    }
    BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) override
    {
        return failInitialize ? FALSE : CSecurityApiWrapper::InitializeSecurityDescriptor(descriptor, revision);
    }
    // The fallback must ask for a DACL that is present but null and not defaulted, which is a
    // descriptor with no access list; any other arguments fail the test here.
    BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted) override
    {
        ++daclCalls;
        EXPECT_TRUE(present);
        EXPECT_EQ(dacl, nullptr);
        EXPECT_FALSE(defaulted);
        return failDacl ? FALSE
                        : CSecurityApiWrapper::SetSecurityDescriptorDacl(descriptor, present, dacl, defaulted);
    }
};

}  // namespace

TEST(KernelObjectUtilsTest, FailedConversionFallsBackToADescriptorWithoutAccessList)
{
    CFailingSecurityApi security;
    // While swap lives, g_pSecurityApi points at the fake, so CreateSecurityAttributes goes
    // through it.
    CScopedApi<ZRWinApi::ISecurityApi> swap(ZRWinApi::g_pSecurityApi, &security);
    SECURITY_ATTRIBUTES attributes{};
    // "D:" is never parsed, because the fake's conversion always fails, so the result comes from
    // the fallback alone.
    ASSERT_EQ(ZRUtils::CKernelObjectUtils::CreateSecurityAttributes(&attributes, L"D:"), S_OK);
    EXPECT_NE(attributes.lpSecurityDescriptor, nullptr);
    EXPECT_EQ(security.daclCalls, 1);
    // The descriptor from the successful fallback is freed before the same attributes are used
    // again.
    ZRWinApi::g_pKernelApi->LocalFree(attributes.lpSecurityDescriptor);

    security.failInitialize = true;
    EXPECT_EQ(ZRUtils::CKernelObjectUtils::CreateSecurityAttributes(&attributes, L"D:"), E_FAIL);
    EXPECT_EQ(attributes.lpSecurityDescriptor, nullptr);
    security.failInitialize = false;
    security.failDacl = true;
    // A DACL failure also gives E_FAIL with a null descriptor, so the memory taken for the
    // fallback is not handed out.
    EXPECT_EQ(ZRUtils::CKernelObjectUtils::CreateSecurityAttributes(&attributes, L"D:"), E_FAIL);
    EXPECT_EQ(attributes.lpSecurityDescriptor, nullptr);
}

TEST(KernelObjectUtilsTest, NoHeapForTheFallbackIsOutOfMemory)
{
    CFailingSecurityApi security;
    // Kernel facade whose LocalAlloc always fails, so the fallback gets no memory for its
    // descriptor.
    struct CNoHeap : ZRWinApi::CKernelApiWrapper {
        HLOCAL LocalAlloc(UINT, SIZE_T) override { return nullptr; }
    } kernel;
    CScopedApi<ZRWinApi::ISecurityApi> swapSecurity(ZRWinApi::g_pSecurityApi, &security);
    CScopedApi<ZRWinApi::IKernelApi> swapKernel(ZRWinApi::g_pKernelApi, &kernel);
    SECURITY_ATTRIBUTES attributes{};
    EXPECT_EQ(ZRUtils::CKernelObjectUtils::CreateSecurityAttributes(&attributes, L"D:"), E_OUTOFMEMORY);
    EXPECT_EQ(attributes.lpSecurityDescriptor, nullptr);
    EXPECT_EQ(security.daclCalls, 0);
}
