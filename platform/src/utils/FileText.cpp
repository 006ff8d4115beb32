#include "platform/utils/FileText.h"

#include <algorithm>

#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/UniqueHandle.h"

namespace ZRUtils {

bool ReadFileText(const std::wstring& path, std::string& content, std::size_t maxBytes)
{
    content.clear();
    ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
    ZRWinApi::CUniqueHandle file(kernel.CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    char buffer[16384];
    while (content.size() < maxBytes) {
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, maxBytes - content.size()));
        DWORD read = 0;
        if (!kernel.ReadFile(file.Get(), buffer, wanted, &read, nullptr)) return false;
        if (read == 0) break;
        content.append(buffer, read);
    }
    return true;
}

}  // namespace ZRUtils
