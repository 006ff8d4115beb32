/*
 * MD5 over the crypto API. Init acquires a provider and a hash object, Update feeds bytes, Final
 * reads the digest once, and the hex getters format it. The long constructor chains three such
 * hashes on the same object to build an HTTP Digest authentication response. When any crypto call
 * fails, the hash handle stays 0, updates do nothing and the hex text is empty.
 */
#include "platform/utils/Md5Digest.h"

#include "platform/utils/StringUtils.h"

namespace ZRUtils {

namespace {

constexpr size_t MaxTextBytes = 1023;

// The bytes a text is hashed as: code page 1252 when the text survives the
// round trip through it, else UTF-8. Too long a text counts as empty.
std::string HashBytes(LPCWSTR text)
{
    // For example, "café" survives code page 1252 and hashes as four bytes; a text with a
    // character outside that page goes as UTF-8.
    if (text == nullptr) return {};
    const std::wstring wide(text);
    std::string bytes = WideToCp1252(wide);
    if (Cp1252ToWide(bytes) != wide) bytes = WideToUtf8(wide);
    if (bytes.size() > MaxTextBytes) bytes.clear();
    return bytes;
}

}  // namespace

MD5::MD5()
{
    Init();
}

MD5::MD5(LPCWSTR nonce, LPCWSTR clientNonce, LPCWSTR userName, LPCWSTR realm, LPCWSTR password, LPCWSTR qop,
         LPCWSTR uri, LPCWSTR method, LPCWSTR nonceCount, const BYTE* body, DWORD bodyLength)
{
    Init();
    // When a required part is missing, the hash is left initialized but empty with no digest, so
    // the hex getters return empty text.
    if (!nonce || !clientNonce || !userName || !realm || !password || !qop || !uri) return;

    const std::string nonceBytes = HashBytes(nonce);
    const std::string clientNonceBytes = HashBytes(clientNonce);
    const std::string qopBytes = HashBytes(qop);
    const std::string methodBytes = HashBytes(method ? method : L"GET");
    const std::string nonceCountBytes = HashBytes(nonceCount ? nonceCount : L"00000001");

    UpdateText(HashBytes(userName));
    UpdateText(":");
    UpdateText(HashBytes(realm));
    UpdateText(":");
    UpdateText(HashBytes(password));
    // This first hash is user:realm:password. Each Init below releases the previous hash before it
    // starts the next one.
    const std::string ha1 = FinishHex();

    Init();
    UpdateText(methodBytes);
    UpdateText(":");
    UpdateText(HashBytes(uri));
    // For "auth-int" the hex MD5 of the body is appended; a null body hashes zero bytes.
    if (qopBytes == "auth-int") {
        MD5 bodyHash;
        bodyHash.Update(body, body ? bodyLength : 0);
        UpdateText(":");
        UpdateText(bodyHash.FinishHex());
    }
    const std::string ha2 = FinishHex();

    Init();
    UpdateText(ha1);
    UpdateText(":");
    UpdateText(nonceBytes);
    UpdateText(":");
    // An empty qop gives the short form ha1:nonce:ha2, without the count, client nonce and qop.
    if (!qopBytes.empty()) {
        UpdateText(nonceCountBytes);
        UpdateText(":");
        UpdateText(clientNonceBytes);
        UpdateText(":");
        UpdateText(qopBytes);
        UpdateText(":");
    }
    UpdateText(ha2);
    Final();
}

MD5::~MD5()
{
    Release();
}

void MD5::Release()
{
    // The hash is destroyed before the provider it was made from is released.
    if (m_hash != 0) ZRWinApi::g_pCryptApi->CryptDestroyHash(m_hash);
    if (m_provider != 0) ZRWinApi::g_pCryptApi->CryptReleaseContext(m_provider, 0);
    m_hash = 0;
    m_provider = 0;
}

void MD5::Init()
{
    Release();
    m_finished = false;
    m_hasData = false;
    if (!ZRWinApi::g_pCryptApi->CryptAcquireContextW(&m_provider, nullptr, nullptr, PROV_RSA_FULL,
                                                     CRYPT_VERIFYCONTEXT)) {
        m_provider = 0;
        return;
    }
    if (!ZRWinApi::g_pCryptApi->CryptCreateHash(m_provider, CALG_MD5, 0, 0, &m_hash)) m_hash = 0;
}

void MD5::Update(const BYTE* bytes, DWORD count)
{
    if (m_hash == 0) return;
    ZRWinApi::g_pCryptApi->CryptHashData(m_hash, bytes, count, 0);
    m_hasData = true;
}

void MD5::UpdateText(const std::string& bytes)
{
    Update(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

void MD5::Final()
{
    if (m_finished || m_hash == 0) return;
    DWORD length = sizeof(m_digest);
    if (ZRWinApi::g_pCryptApi->CryptGetHashParam(m_hash, HP_HASHVAL, m_digest, &length, 0)) m_finished = true;
}

std::string MD5::FinishHex()
{
    Final();
    return GetDigestStringA();
}

std::string MD5::GetDigestStringA() const
{
    if (!m_finished) return {};
    // Two lowercase digits per byte, high nibble first: 0x3A gives "3a".
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : m_digest) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0xF]);
    }
    return text;
}

std::wstring MD5::GetDigestString() const
{
    const std::string narrow = GetDigestStringA();
    // The hex digits are ASCII, so widening each char on its own is enough.
    return std::wstring(narrow.begin(), narrow.end());
}

}  // namespace ZRUtils
