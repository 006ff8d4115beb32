/*
 * Encodes wide text as Base64 in wide characters, with CRLF after every 76-character line, into a
 * buffer the object keeps and returns. Text whose characters all fit in one byte is encoded byte
 * for byte; otherwise the whole text becomes UTF-8 first.
 */
#include "platform/crypt/Base64.h"

#include <openssl/evp.h>

#include <new>
#include <string>

#include "platform/utils/StringUtils.h"

namespace ZRCrypt {

namespace {

constexpr std::size_t BytesPerLine = 57;  // 19 groups of 3 -> 76 characters

std::string ToBytes(std::wstring_view text)
{
    for (wchar_t c : text) {
        if (static_cast<std::uint32_t>(c) > 0xFF) return ZRUtils::WideToUtf8(text);
    }
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t c : text) bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    return bytes;
}

}  // namespace

const wchar_t* CBase64<wchar_t>::Encode(std::size_t count, const wchar_t* characters)
{
    // The old output is dropped first, so a failed call leaves a null buffer and a size of 0.
    m_output.reset();
    m_size = 0;
    if (characters == nullptr && count != 0) return nullptr;
    const std::string bytes = count ? ToBytes(std::wstring_view(characters, count)) : std::string();

    const std::size_t codeLength = 4 * ((bytes.size() + 2) / 3);
    // Worked size for 100 bytes: codeLength 4*34 = 136, plus 2*(136/76) = 2 for one line break,
    // plus the terminator, gives 139. That is 76 + CRLF + 60 + NUL.
    const std::size_t size = codeLength + 2 * (codeLength / 76) + 1;
    m_output.reset(new (std::nothrow) wchar_t[size]());
    if (!m_output) return nullptr;
    m_size = size;

    wchar_t* out = m_output.get();
    // 76 characters plus the terminator EVP_EncodeBlock writes after them.
    unsigned char block[4 * BytesPerLine / 3 + 1];
    for (std::size_t at = 0; at < bytes.size(); at += BytesPerLine) {
        const std::size_t chunk = std::min(BytesPerLine, bytes.size() - at);
        const int written = EVP_EncodeBlock(block, reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                            static_cast<int>(chunk));
        for (int i = 0; i < written; ++i) *out++ = static_cast<wchar_t>(block[i]);
        // Only full lines get CRLF, so input of exactly 57 bytes ends with "\r\n" before the
        // terminator.
        if (chunk == BytesPerLine) {
            *out++ = L'\r';
            *out++ = L'\n';
        }
    }
    *out = L'\0';
    return m_output.get();
}

}  // namespace ZRCrypt
