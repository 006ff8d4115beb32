// The one owner of a kernel HANDLE (event, mutex, thread, file): closes it
// through the kernel facade when dropped, moves but never copies, so a handle
// given up on several paths is closed exactly once.
#pragma once

#include "platform/WinTypes.h"
#include "platform/winapi/IKernelApi.h"

namespace ZRWinApi {

class CUniqueHandle {
public:
    CUniqueHandle() = default;
    explicit CUniqueHandle(HANDLE handle) : m_handle(handle) {}
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_handle(other.Release()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    ~CUniqueHandle() { Reset(); }

    HANDLE Get() const { return m_handle; }
    // Both null and INVALID_HANDLE_VALUE mean "no handle", as the creating
    // calls answer one or the other.
    bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    // Gives the handle up without closing it.
    HANDLE Release()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    // Closes the handle held (if any) and holds `handle`.
    void Reset(HANDLE handle = nullptr)
    {
        Close();
        m_handle = handle;
    }
    // Closes the handle now; false (last error set) when that failed.
    bool Close()
    {
        HANDLE handle = Release();
        return handle == nullptr || handle == INVALID_HANDLE_VALUE || g_pKernelApi->CloseHandle(handle) != FALSE;
    }

private:
    HANDLE m_handle = nullptr;
};

}  // namespace ZRWinApi
