/*
 * Builds security attributes for kernel objects shared across sessions, and the names such objects
 * go under. CreateSecurityAttributes turns SDDL text into a descriptor. When that fails, it builds
 * a bare descriptor in local memory instead. GenerateObjectName puts a name in the Global
 * namespace. Each method reports its HRESULT through the log scope's SetResult.
 */
#include "platform/utils/KernelObjectUtils.h"

#include "platform/logging/Log.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/ISecurityApi.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {

const wchar_t* const CKernelObjectUtils::GlobalObjectSddl =
    L"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;IU)(A;OICI;GA;;;AU)(A;OICI;GA;;;RD)(A;OICI;GA;;;PU)"
    L"(A;OICI;GA;;;BU)(A;OICI;GA;;;LS)";

HRESULT CKernelObjectUtils::CreateGlobalSecurityAttributes(SECURITY_ATTRIBUTES* attributes)
{
    ZR_LOG_SCOPE(L"ZRUtils::CKernelObjectUtils::CreateGlobalSecurityAttributes");
    return zrLog.SetResult(CreateSecurityAttributes(attributes, GlobalObjectSddl));
}

HRESULT CKernelObjectUtils::CreateSecurityAttributes(SECURITY_ATTRIBUTES* attributes, const wchar_t* sddl)
{
    ZR_LOG_SCOPE(L"ZRUtils::CKernelObjectUtils::CreateSecurityAttributes");
    if (!attributes) return zrLog.SetResult(E_INVALIDARG);
    attributes->nLength = static_cast<DWORD>(sizeof(SECURITY_ATTRIBUTES));
    attributes->lpSecurityDescriptor = nullptr;
    // Handles created with these attributes can be inherited by child processes.
    attributes->bInheritHandle = TRUE;

    ZRWinApi::ISecurityApi* security = ZRWinApi::g_pSecurityApi;
    if (security->ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                       &attributes->lpSecurityDescriptor, nullptr))
        return zrLog.SetResult(S_OK);

    ZR_LOG(
        ZRLogging::LOG_ERROR,
        L"CKernelObjectUtils::CreateSecurityAttributes: ConvertStringSecurityDescriptorToSecurityDescriptor failed");
    // Cleared so that a failed conversion never leaves a partial pointer for the caller.
    attributes->lpSecurityDescriptor = nullptr;
    // Fallback: a descriptor without an access list, from the local heap so
    // that the caller frees either kind the same way.
    PSECURITY_DESCRIPTOR fallback = ZRWinApi::g_pKernelApi->LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    // LPTR gives zeroed memory. On each later failure the block is freed and lpSecurityDescriptor
    // stays null, so the caller has nothing to free.
    if (!fallback) return zrLog.SetResult(E_OUTOFMEMORY);
    if (!security->InitializeSecurityDescriptor(fallback, SECURITY_DESCRIPTOR_REVISION)) {
        ZR_LOG(ZRLogging::LOG_ERROR,
               L"CKernelObjectUtils::CreateSecurityAttributes: InitializeSecurityDescriptor failed");
        ZRWinApi::g_pKernelApi->LocalFree(fallback);
        return zrLog.SetResult(E_FAIL);
    }
    if (!security->SetSecurityDescriptorDacl(fallback, TRUE, nullptr, FALSE)) {
        ZR_LOG(ZRLogging::LOG_ERROR,
               L"CKernelObjectUtils::CreateSecurityAttributes: SetSecurityDescriptorDacl failed");
        ZRWinApi::g_pKernelApi->LocalFree(fallback);
        return zrLog.SetResult(E_FAIL);
    }
    attributes->lpSecurityDescriptor = fallback;
    return zrLog.SetResult(S_OK);
}

HRESULT CKernelObjectUtils::GenerateObjectName(const std::wstring& objectName, std::wstring& fullName)
{
    ZR_LOG_SCOPE(L"ZRUtils::CKernelObjectUtils::GenerateObjectName");
    fullName.clear();
    if (objectName.empty()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CKernelObjectUtils::GenerateObjectName: Invalid ObjectNameScope specified");
        return zrLog.SetResult(E_INVALIDARG);
    }
    std::wstring name = objectName;
    // Backslash separates namespaces in kernel object names, so each one in the given name becomes
    // '#': "app\lock" gives "Global\app#lock".
    for (wchar_t& c : name) {
        if (c == L'\\') c = L'#';
    }
    fullName = L"Global\\" + name;
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRUtils
