#include "platform/winapi/KernelObjects.h"
#include "winapi/kernel/KernelObject.h"

namespace ZRWinApi {

BOOL CloseHandle(HANDLE handle)
{
    // The object itself goes when its last handle and its last waiter let
    // go of it (here, outside every lock).
    Kernel::ObjectPtr object = Kernel::RemoveHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // namespace ZRWinApi
