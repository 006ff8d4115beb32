#pragma once

#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi::Kernel {

template <typename T>
std::shared_ptr<T> LookupAs(HANDLE handle, CKernelObject::Kind kind)
{
    ObjectPtr object = LookupHandle(handle);
    if (!object || object->GetKind() != kind) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

}  // namespace ZRWinApi::Kernel
