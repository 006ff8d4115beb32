/*
 * Reads an environment variable through the kernel API, growing the buffer until the value fits,
 * and returns it as UTF-8.
 */
#include "platform/utils/Environment.h"

#include <vector>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRUtils {

std::optional<std::string> GetEnvironmentUtf8(const wchar_t* name)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        ZRWinApi::SetLastError(ERROR_SUCCESS);
        const DWORD n =
            ZRWinApi::g_pKernelApi->GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            // A zero result with an error set means the variable is absent (nullopt); with no
            // error it is set but empty.
            if (ZRWinApi::GetLastError() != ERROR_SUCCESS) return std::nullopt;
            return std::string();
        }
        // Too small: n is the size needed, terminator included.
        if (n >= buffer.size()) {
            buffer.resize(n);
            continue;
        }
        return WideToUtf8(std::wstring(buffer.data(), n));
    }
}

}  // namespace ZRUtils
