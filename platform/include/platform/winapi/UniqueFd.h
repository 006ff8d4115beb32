// The one owner of a file descriptor, closed through the kernel facade (a
// failed close leaves the last error; the descriptor is gone all the same).
#pragma once

#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/UniqueResource.h"

namespace ZRWinApi {

struct DescriptorTraits {
    using Value = int;
    static constexpr int None() { return -1; }
    static bool IsValid(int fd) { return fd >= 0; }
    static bool Close(int fd) { return g_pKernelApi->CloseDescriptor(fd) != FALSE; }
};

using CUniqueFd = TUniqueResource<DescriptorTraits>;

}  // namespace ZRWinApi
