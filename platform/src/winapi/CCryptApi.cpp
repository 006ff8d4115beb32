// CryptoAPI hashing over OpenSSL EVP digests. Only MD5 is offered: it is
// the one algorithm the program asks for.
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <openssl/evp.h>

#include "platform/winapi/ICryptApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {
namespace {

// One MD5 computation: the EVP context it owns is freed with it, and value holds the digest once
// finished is set, after which the context takes no more data.
struct CHashState {
    EVP_MD_CTX* context = nullptr;
    unsigned char value[EVP_MAX_MD_SIZE] = {};
    unsigned int valueLength = 0;
    bool finished = false;

    ~CHashState() { EVP_MD_CTX_free(context); }
};

// Handles are keys of this table, so a stale or foreign handle is refused
// instead of being dereferenced.
class CCryptHandles {
public:
    HCRYPTPROV AddProvider()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Providers and hashes share one counter starting at 0x100, so handles of the two kinds
        // are distinct numbers.
        const HCRYPTPROV handle = m_next++;
        m_providers[handle] = true;
        return handle;
    }
    bool RemoveProvider(HCRYPTPROV handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_providers.erase(handle) != 0;
    }
    bool HasProvider(HCRYPTPROV handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_providers.count(handle) != 0;
    }
    HCRYPTHASH AddHash(std::shared_ptr<CHashState> state)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const HCRYPTHASH handle = m_next++;
        m_hashes[handle] = std::move(state);
        return handle;
    }
    std::shared_ptr<CHashState> FindHash(HCRYPTHASH handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_hashes.find(handle);
        // Returns a shared owner rather than a raw pointer, so a concurrent CryptDestroyHash
        // removes only the table entry and the state lives until this caller's copy is released.
        return found == m_hashes.end() ? nullptr : found->second;
    }
    bool RemoveHash(HCRYPTHASH handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_hashes.erase(handle) != 0;
    }

private:
    std::mutex m_lock;
    HCRYPTPROV m_next = 0x100;
    std::unordered_map<HCRYPTPROV, bool> m_providers;
    std::unordered_map<HCRYPTHASH, std::shared_ptr<CHashState>> m_hashes;
};

CCryptHandles& Handles()
{
    // Allocated once and never deleted, so the table stays usable even during static destruction.
    static auto* handles = new CCryptHandles;
    return *handles;
}

}  // namespace

class CCryptApi : public ICryptApi {
public:
    constexpr CCryptApi() = default;

    BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR, LPCWSTR, DWORD providerType, DWORD) override
    {
        if (!provider) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Only PROV_RSA_FULL is accepted; container, provider name and flags are ignored, and each
        // successful call issues a fresh provider handle.
        if (providerType != PROV_RSA_FULL) {
            SetLastError(NTE_BAD_TYPE);
            return FALSE;
        }
        *provider = Handles().AddProvider();
        return TRUE;
    }

    BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) override
    {
        if (!hash || !Handles().HasProvider(provider)) {
            SetLastError(!hash ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Only unkeyed MD5 is offered; a keyed hash is refused like an unknown algorithm.
        if (algorithm != CALG_MD5 || key != 0) {
            SetLastError(NTE_BAD_ALGID);
            return FALSE;
        }
        if (flags != 0) {
            SetLastError(NTE_BAD_FLAGS);
            return FALSE;
        }
        auto state = std::make_shared<CHashState>();
        state->context = EVP_MD_CTX_new();
        // Returning here drops the only owner of state, whose destructor frees any context already
        // allocated.
        if (!state->context || EVP_DigestInit_ex(state->context, EVP_md5(), nullptr) != 1) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        *hash = Handles().AddHash(std::move(state));
        return TRUE;
    }

    BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD) override
    {
        auto state = Handles().FindHash(hash);
        if (!state) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (state->finished) {
            SetLastError(NTE_BAD_HASH_STATE);
            return FALSE;
        }
        // Zero-length input succeeds even with null data; data after the digest has been read was
        // refused above, since finishing consumes the context.
        if (length > 0 && (!data || EVP_DigestUpdate(state->context, data, length) != 1)) {
            SetLastError(!data ? ERROR_INVALID_PARAMETER : NTE_BAD_HASH);
            return FALSE;
        }
        return TRUE;
    }

    BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD) override
    {
        auto state = Handles().FindHash(hash);
        if (!state || !length) {
            SetLastError(!state ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DWORD value = 0;
        const BYTE* source = nullptr;
        // HP_ALGID and HP_HASHSIZE both answer with one DWORD; HP_HASHVAL replaces this with the
        // digest size, 16 bytes for MD5.
        DWORD size = sizeof(DWORD);
        switch (param) {
        case HP_ALGID:
            value = CALG_MD5;
            source = reinterpret_cast<const BYTE*>(&value);
            break;
        case HP_HASHSIZE:
            value = static_cast<DWORD>(EVP_MD_size(EVP_md5()));
            source = reinterpret_cast<const BYTE*>(&value);
            break;
        case HP_HASHVAL:
            size = static_cast<DWORD>(EVP_MD_size(EVP_md5()));
            // Asking for the size only does not finish the hash.
            if (data && *length >= size && !state->finished) {
                // Finishing happens once; later HP_HASHVAL queries copy the stored value, so
                // reading the digest twice returns the same bytes.
                if (EVP_DigestFinal_ex(state->context, state->value, &state->valueLength) != 1) {
                    SetLastError(NTE_BAD_HASH);
                    return FALSE;
                }
                state->finished = true;
            }
            source = state->value;
            break;
        default: SetLastError(NTE_BAD_TYPE); return FALSE;
        }
        // Same sizing protocol for every parameter: null data reports the size and succeeds; with
        // *length 8 for HP_HASHVAL the call fails with ERROR_MORE_DATA and sets *length to 16
        // without finishing the hash.
        if (!data) {
            *length = size;
            return TRUE;
        }
        if (*length < size) {
            *length = size;
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        std::memcpy(data, source, size);
        *length = size;
        return TRUE;
    }

    BOOL CryptDestroyHash(HCRYPTHASH hash) override
    {
        // Only the table entry is removed; the state and its context go when the last shared
        // owner, possibly a call still running on another thread, lets go.
        if (!Handles().RemoveHash(hash)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return TRUE;
    }

    BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD) override
    {
        // Hashes created under this provider stay usable, since the provider is checked only when
        // a hash is created.
        if (!Handles().RemoveProvider(provider)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return TRUE;
    }
};

namespace {
// constinit makes the object constant-initialized, so g_pCryptApi is usable before any dynamic
// initialization runs.
constinit CCryptApi s_cryptApi;
}

ICryptApi* g_pCryptApi = &s_cryptApi;

}  // namespace ZRWinApi
