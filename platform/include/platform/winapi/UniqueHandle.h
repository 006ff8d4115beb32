// The one owner of a kernel HANDLE (event, mutex, thread, file), closed
// through the kernel facade (a failed close leaves the last error).
#pragma once

#include "platform/WinTypes.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/UniqueResource.h"

namespace ZRWinApi {

struct KernelHandleTraits {
    using Value = HANDLE;
    static HANDLE None() { return nullptr; }
    // Both null and INVALID_HANDLE_VALUE mean "no handle", as the creating
    // calls answer one or the other.
    static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static bool Close(HANDLE handle) { return g_pKernelApi->CloseHandle(handle) != FALSE; }
};

using CUniqueHandle = TUniqueResource<KernelHandleTraits>;

}  // namespace ZRWinApi
