// The cryptography facade, reached through ZRWinApi::g_pCryptApi. On Linux
// the hash operations run on OpenSSL's EVP digests; a provider handle is a
// verify context that holds nothing. Results and last errors are those of
// CryptoAPI (NTE_BAD_ALGID, NTE_BAD_HASH, ERROR_MORE_DATA ...).
#pragma once

#include "platform/WinTypes.h"

using HCRYPTPROV = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using ALG_ID = unsigned int;

constexpr DWORD PROV_RSA_FULL = 1;
// Asks CryptAcquireContextW for a provider without key containers, the only kind this facade's
// provider handle represents.
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000u;
constexpr ALG_ID CALG_MD5 = 0x00008003u;
// HP_ values are the `param` argument of CryptGetHashParam: the algorithm, the digest itself, or
// its length in bytes.
constexpr DWORD HP_ALGID = 0x0001u;
constexpr DWORD HP_HASHVAL = 0x0002u;
constexpr DWORD HP_HASHSIZE = 0x0004u;
// CryptoAPI error codes, which the facade reports as the thread's last error when a call answers
// FALSE.
constexpr DWORD NTE_BAD_HASH = 0x80090002u;
constexpr DWORD NTE_BAD_ALGID = 0x80090008u;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000Cu;
constexpr DWORD NTE_BAD_TYPE = 0x8009000Au;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009u;

namespace ZRWinApi {

// Calls run in CryptoAPI order: acquire a provider, create a hash on it, feed data, read
// HP_HASHVAL, then destroy the hash before releasing the provider.
class ICryptApi {
public:
    virtual ~ICryptApi() = default;

    virtual BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName,
                                      DWORD providerType, DWORD flags) = 0;
    virtual BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                                 HCRYPTHASH* hash) = 0;
    virtual BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) = 0;
    // HP_HASHVAL finishes the hash; later CryptHashData calls fail
    // (NTE_BAD_HASH_STATE). A null data pointer answers the size.
    virtual BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags) = 0;
    virtual BOOL CryptDestroyHash(HCRYPTHASH hash) = 0;
    virtual BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) = 0;
};

// The wrapper's default argument reads this pointer at each construction, so a wrapper keeps the
// facade that was installed when it was made.
extern ICryptApi* g_pCryptApi;

// Forwards every call unchanged to its target; a test derives from it and overrides only the calls
// it wants to intercept.
class CCryptApiWrapper : public ICryptApi {
public:
    explicit CCryptApiWrapper(ICryptApi* target = g_pCryptApi) : m_target(target) {}

    BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD providerType,
                              DWORD flags) override
    {
        return m_target->CryptAcquireContextW(provider, container, providerName, providerType, flags);
    }
    BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) override
    {
        return m_target->CryptCreateHash(provider, algorithm, key, flags, hash);
    }
    BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) override
    {
        return m_target->CryptHashData(hash, data, length, flags);
    }
    BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags) override
    {
        return m_target->CryptGetHashParam(hash, param, data, length, flags);
    }
    BOOL CryptDestroyHash(HCRYPTHASH hash) override { return m_target->CryptDestroyHash(hash); }
    BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) override
    {
        return m_target->CryptReleaseContext(provider, flags);
    }

private:
    // Not deleted by the wrapper; its owner must keep it alive while the wrapper is used.
    ICryptApi* m_target;
};

}  // namespace ZRWinApi
