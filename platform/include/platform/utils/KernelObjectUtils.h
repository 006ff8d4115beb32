// Names and security attributes of kernel objects shared between
// processes ("Global\" namespace).
//
// On Linux every named object lives in the per-user runtime folder (mode
// 0700, see platform/winapi/KernelObjects.h), which is what limits access:
// the descriptor built here is carried along and ignored by the object layer.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRUtils {

class CKernelObjectUtils {
public:
    // The fixed access list for machine-wide objects, in SDDL.
    static const wchar_t* const GlobalObjectSddl;

    // CreateSecurityAttributes with GlobalObjectSddl.
    static HRESULT CreateGlobalSecurityAttributes(SECURITY_ATTRIBUTES* attributes);
    // Fills `attributes` (length, inheritable) with a descriptor converted
    // from `sddl`, or, when the text cannot be converted, with one that has
    // no access list. On success the caller frees the descriptor with the
    // kernel facade's LocalFree once the object is created or opened.
    // E_INVALIDARG for null attributes, E_OUTOFMEMORY when the fallback
    // descriptor cannot be allocated, E_FAIL when it cannot be set up.
    static HRESULT CreateSecurityAttributes(SECURITY_ATTRIBUTES* attributes, const wchar_t* sddl);
    // "Global\" + name with every "\" replaced by "#"; an empty name gives
    // E_INVALIDARG and an empty out name.
    static HRESULT GenerateObjectName(const std::wstring& objectName, std::wstring& fullName);
};

}  // namespace ZRUtils
