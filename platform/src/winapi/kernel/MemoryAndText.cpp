// Local and global heap blocks, and code-page conversions.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {
namespace {

// A zero-byte request allocates one byte, so success is always a non-null block. calloc is used
// only when the caller's zero-initialise flag is set.
void* Allocate(UINT flags, SIZE_T bytes, UINT zeroFlag)
{
    // Movable blocks are never needed on Linux; every block is fixed.
    void* memory = (flags & zeroFlag) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

bool IsUtf8Page(UINT codePage)
{
    // CP_ACP is treated as UTF-8.
    return codePage == CP_UTF8 || codePage == CP_ACP;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    return Allocate(flags, bytes, LMEM_ZEROINIT);
}

HLOCAL LocalFree(HLOCAL memory)
{
    // Blocks come from malloc or calloc, so free releases them, and free accepts null. The answer
    // is always null.
    std::free(memory);
    return nullptr;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    return Allocate(flags, bytes, GMEM_ZEROINIT);
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    std::free(memory);
    return nullptr;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByte, int multiByteCount, LPWSTR wide, int wideCount)
{
    // Refuses a null input, a count of 0 or below -1, a negative output size, and a null output
    // with a nonzero size.
    if (!multiByte || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 || (wideCount > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsUtf8Page(codePage) && codePage != CP_1252) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // -1 takes the terminator along, as on Windows.
    const size_t length = multiByteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteCount);
    const std::string_view bytes(multiByte, length);
    std::wstring text = IsUtf8Page(codePage) ? ZRUtils::Utf8ToWide(bytes) : ZRUtils::Cp1252ToWide(bytes);
    // Utf8ToWide keeps an embedded NUL as a character, so the terminator is counted.
    if (wideCount == 0) return static_cast<int>(text.size());
    if (text.size() > static_cast<size_t>(wideCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // No terminator is added beyond any the input brought.
    text.copy(wide, text.size());
    return static_cast<int>(text.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    if (!wide || wideCount == 0 || wideCount < -1 || multiByteCount < 0 || (multiByteCount > 0 && !multiByte)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsUtf8Page(codePage) && codePage != CP_1252) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = wideCount == -1 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideCount);
    const std::wstring_view text(wide, length);
    std::string bytes;
    if (IsUtf8Page(codePage)) {
        bytes = ZRUtils::WideToUtf8(text);
        if (usedDefaultChar) *usedDefaultChar = FALSE;
    } else {
        // Characters 1252 lacks become the default character ('?' unless given).
        const char fallback = defaultChar ? defaultChar[0] : '?';
        bool used = false;
        for (wchar_t c : text) {
            // Each character is converted on its own, so a "?" result for anything other than '?'
            // itself means 1252 has no byte for it.
            const std::string one = ZRUtils::WideToCp1252(std::wstring_view(&c, 1));
            if (one == "?" && c != L'?') {
                bytes += fallback;
                used = true;
            } else {
                bytes += one;
            }
        }
        if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    }
    // Same rules as the other direction: a count of 0 asks for the size, a small buffer gives
    // ERROR_INSUFFICIENT_BUFFER, and no extra terminator is written.
    if (multiByteCount == 0) return static_cast<int>(bytes.size());
    if (bytes.size() > static_cast<size_t>(multiByteCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

}  // namespace ZRWinApi
