// The cryptography facade on OpenSSL: MD5 hashes through EVP. Providers are
// verify contexts that hold nothing; hashes are EVP digest contexts. Handles
// are checked against the live set, so a stale or foreign handle fails with
// the CryptoAPI error instead of touching freed memory.
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/winapi/ICryptApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {

namespace {

// The digest length in bytes. HP_HASHSIZE answers it, and HP_HASHVAL copies this many bytes.
constexpr DWORD Md5Size = 16;

// One hash: its EVP context and, once finished, its value. The context can be finalized only once,
// so the value is kept for later reads.
struct CHash {
    struct CtxFree {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx{EVP_MD_CTX_new()};
    // Set by the first read of HP_HASHVAL. After that CryptHashData fails with NTE_BAD_HASH_STATE,
    // and each read returns the kept value.
    bool finished = false;
    BYTE value[Md5Size] = {};
};

class CCryptApi : public ICryptApi {
public:
    BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR, LPCWSTR, DWORD providerType, DWORD flags) override
    {
        if (provider == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        if (providerType != PROV_RSA_FULL) return Fail(NTE_BAD_TYPE);
        if ((flags & ~CRYPT_VERIFYCONTEXT) != 0) return Fail(NTE_BAD_FLAGS);
        std::lock_guard<std::mutex> guard(m_lock);
        *provider = ++m_lastProvider;
        m_providers.insert(*provider);
        return TRUE;
    }

    BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                         HCRYPTHASH* hash) override
    {
        if (hash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        if (algorithm != CALG_MD5) return Fail(NTE_BAD_ALGID);
        if (key != 0 || flags != 0) return Fail(NTE_BAD_FLAGS);
        auto state = std::make_unique<CHash>();
        if (!state->ctx || EVP_DigestInit_ex(state->ctx.get(), EVP_md5(), nullptr) != 1)
            return Fail(NTE_BAD_ALGID);
        std::lock_guard<std::mutex> guard(m_lock);
        // The provider is checked only after the context is built; on an unknown provider the
        // unique_ptr frees it.
        if (m_providers.count(provider) == 0) return Fail(ERROR_INVALID_HANDLE);
        *hash = reinterpret_cast<HCRYPTHASH>(state.get());
        m_hashes.emplace(*hash, std::move(state));
        return TRUE;
    }

    BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        CHash* state = Find(hash);
        if (state == nullptr) return Fail(NTE_BAD_HASH);
        if (state->finished) return Fail(NTE_BAD_HASH_STATE);
        // Zero bytes with null data is accepted as an empty update.
        if (length != 0 && data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        if (EVP_DigestUpdate(state->ctx.get(), data, length) != 1) return Fail(NTE_BAD_HASH);
        return TRUE;
    }

    BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        CHash* state = Find(hash);
        if (state == nullptr) return Fail(NTE_BAD_HASH);
        if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        DWORD value = 0;
        const BYTE* source = nullptr;
        // HP_ALGID and HP_HASHSIZE answer one DWORD; HP_HASHVAL resets size to Md5Size.
        DWORD size = sizeof(DWORD);
        switch (param) {
        case HP_ALGID: value = CALG_MD5; source = reinterpret_cast<const BYTE*>(&value); break;
        case HP_HASHSIZE: value = Md5Size; source = reinterpret_cast<const BYTE*>(&value); break;
        case HP_HASHVAL: size = Md5Size; source = state->value; break;
        default: return Fail(NTE_BAD_TYPE);
        }
        // Null data is a size query: it answers the size and does not finish the hash, so more
        // data can still be hashed.
        if (data == nullptr) {
            *length = size;
            return TRUE;
        }
        // A short buffer gets ERROR_MORE_DATA with the needed size in *length, and the hash stays
        // open.
        if (*length < size) {
            *length = size;
            return Fail(ERROR_MORE_DATA);
        }
        // Finishing happens only on a full read of the value. For example, CryptHashData then an
        // HP_HASHVAL read of 16 bytes finishes the hash; a second read copies the same 16 bytes.
        if (param == HP_HASHVAL && !state->finished) {
            unsigned int produced = 0;
            if (EVP_DigestFinal_ex(state->ctx.get(), state->value, &produced) != 1 || produced != Md5Size)
                return Fail(NTE_BAD_HASH);
            state->finished = true;
        }
        std::memcpy(data, source, size);
        *length = size;
        return TRUE;
    }

    BOOL CryptDestroyHash(HCRYPTHASH hash) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The map owns each CHash, so erasing frees its context. A second destroy of the same
        // handle fails.
        if (m_hashes.erase(hash) == 0) return Fail(NTE_BAD_HASH);
        return TRUE;
    }

    BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) override
    {
        if (flags != 0) return Fail(NTE_BAD_FLAGS);
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_providers.erase(provider) == 0) return Fail(ERROR_INVALID_HANDLE);
        return TRUE;
    }

private:
    // Sets the thread's last error and returns FALSE, so each check can end with return
    // Fail(code).
    static BOOL Fail(DWORD error)
    {
        SetLastError(error);
        return FALSE;
    }

    CHash* Find(HCRYPTHASH hash)
    {
        auto it = m_hashes.find(hash);
        return it == m_hashes.end() ? nullptr : it->second.get();
    }

    std::mutex m_lock;
    HCRYPTPROV m_lastProvider = 0;
    std::unordered_set<HCRYPTPROV> m_providers;
    std::unordered_map<HCRYPTHASH, std::unique_ptr<CHash>> m_hashes;
};

// One instance serves every caller; m_lock guards the provider set and the hash map across
// threads.
CCryptApi g_cryptApi;

}  // namespace

ICryptApi* g_pCryptApi = &g_cryptApi;

}  // namespace ZRWinApi
