// MD5 of a text as 32 lower-case hex digits, computed independently of the
// code under test (for Digest expectations and htdigest files).
#pragma once

#include <openssl/evp.h>

#include <string>

namespace ZRIOStack::testing {

inline std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string result;
    for (unsigned i = 0; i < length; ++i) {
        result += hex[digest[i] >> 4];
        result += hex[digest[i] & 0xF];
    }
    return result;
}

}  // namespace ZRIOStack::testing
