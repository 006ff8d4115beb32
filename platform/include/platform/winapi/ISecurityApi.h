// The security facade, reached through ZRWinApi::g_pSecurityApi.
//
// On Linux, access to the program's named kernel objects is enforced by the
// per-user runtime folder (mode 0700) that holds them, not by descriptors.
// A security descriptor here is an opaque block from LocalAlloc that keeps
// its revision, its access-list state and, when it came from SDDL text, that
// text; the kernel-object layer accepts and ignores it.
#pragma once

#include "platform/WinTypes.h"

using PSECURITY_DESCRIPTOR = void*;
using PACL = void*;
using PULONG = ULONG*;

constexpr DWORD SDDL_REVISION_1 = 1;
constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
constexpr SIZE_T SECURITY_DESCRIPTOR_MIN_LENGTH = 20;

namespace ZRWinApi {

class ISecurityApi {
public:
    virtual ~ISecurityApi() = default;

    // Checks the SDDL text's form and answers a descriptor the caller frees
    // with LocalFree. Malformed text: FALSE, ERROR_INVALID_PARAMETER.
    virtual BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision,
                                                                      PSECURITY_DESCRIPTOR* descriptor,
                                                                      PULONG descriptorSize) = 0;
    // Needs a block of at least SECURITY_DESCRIPTOR_MIN_LENGTH bytes and
    // revision 1 (else ERROR_INVALID_PARAMETER / ERROR_UNKNOWN_REVISION).
    virtual BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) = 0;
    virtual BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                           BOOL daclDefaulted) = 0;
};

extern ISecurityApi* g_pSecurityApi;

class CSecurityApiWrapper : public ISecurityApi {
public:
    explicit CSecurityApiWrapper(ISecurityApi* target = g_pSecurityApi) : m_target(target) {}

    BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision,
                                                              PSECURITY_DESCRIPTOR* descriptor,
                                                              PULONG descriptorSize) override
    {
        return m_target->ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, revision, descriptor,
                                                                              descriptorSize);
    }
    BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) override
    {
        return m_target->InitializeSecurityDescriptor(descriptor, revision);
    }
    BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                   BOOL daclDefaulted) override
    {
        return m_target->SetSecurityDescriptorDacl(descriptor, daclPresent, dacl, daclDefaulted);
    }

private:
    ISecurityApi* m_target;
};

}  // namespace ZRWinApi
