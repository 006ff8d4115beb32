// MD5 over the crypt facade (g_pCryptApi), and the HTTP Digest response
// (RFC 2617, algorithm MD5) computed by the nine-text constructor.
//
// Texts are hashed in code page 1252 when every character has a 1252 byte,
// else as UTF-8 (so characters beyond 1252 are not lost); a text longer than
// 1023 bytes counts as empty. An object that could not get a provider or a
// hash, or whose constructor saw a null required text, gives empty digests.
// One object belongs to one thread.
#pragma once

#include <string>

#include "platform/WinTypes.h"
#include "platform/winapi/ICryptApi.h"

namespace ZRUtils {

class MD5 {
public:
    // A plain hash: Update, then Final, then the digest getters.
    MD5();
    // The Digest response. `method` (null: "GET") and `nonceCount`
    // (null: "00000001") are optional; the other seven are required. With qop
    // "auth-int" the entity body takes part: HA2 = MD5(method:uri:MD5(body)),
    // where a null body is the empty body.
    MD5(LPCWSTR nonce, LPCWSTR clientNonce, LPCWSTR userName, LPCWSTR realm, LPCWSTR password, LPCWSTR qop,
        LPCWSTR uri, LPCWSTR method = nullptr, LPCWSTR nonceCount = nullptr, const BYTE* body = nullptr,
        DWORD bodyLength = 0);
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;
    virtual ~MD5();

    // Releases what is held and starts a new hash.
    void Init();
    void Update(const BYTE* bytes, DWORD count);
    void Final();
    // 32 lower-case hex characters; empty until Final succeeded.
    std::wstring GetDigestString() const;
    std::string GetDigestStringA() const;

private:
    void Release();
    void UpdateText(const std::string& bytes);
    std::string FinishHex();

    bool m_finished = false;
    bool m_hasData = false;
    BYTE m_digest[16] = {};
    HCRYPTHASH m_hash = 0;
    HCRYPTPROV m_provider = 0;
};

}  // namespace ZRUtils
