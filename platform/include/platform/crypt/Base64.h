// Base64 with the standard alphabet and "=" padding, a CR LF after every 76
// characters of code (every 57 input bytes), as Basic credentials use it.
#pragma once

#include <cstddef>
#include <memory>

namespace ZRCrypt {

template <typename TChar>
class CBase64;

// Encodes wide text. The text becomes bytes one per character (its code)
// when every character is at most U+00FF, else the whole text is taken as
// UTF-8, so characters beyond Latin-1 are not cut to their low byte.
template <>
class CBase64<wchar_t> {
public:
    CBase64() = default;
    CBase64(const CBase64&) = delete;
    CBase64& operator=(const CBase64&) = delete;
    virtual ~CBase64() = default;

    // Answers the encoded text, owned by this object until the next Encode or
    // its destruction; null when it cannot be allocated or `characters` is
    // null with a count above 0.
    const wchar_t* Encode(std::size_t count, const wchar_t* characters);
    // Size of the last output in characters, the terminating zero included.
    std::size_t GetSize() const { return m_size; }

private:
    std::unique_ptr<wchar_t[]> m_output;
    std::size_t m_size = 0;
};

}  // namespace ZRCrypt
