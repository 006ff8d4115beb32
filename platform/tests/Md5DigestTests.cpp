/*
 * Tests the MD5 class in two roles: building an HTTP digest-authentication response from nonce,
 * client nonce, user, realm, password, qop, URI, method and optional body, and hashing bytes fed
 * by Update and finished by Final. The Response helper fixes every input except password, qop,
 * method and body, so each expectation varies only those. Failure cases point g_pCryptApi at a
 * double through CScopedApi. The last test also calls the crypt facade directly to check its
 * handle and buffer-size rules.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/utils/Md5Digest.h"
#include "platform/winapi/ScopedApi.h"

using ZRUtils::MD5;

namespace {

const wchar_t* const kNonce = L"dcd98b7102dd2f0e8b11d0f600bfb0c093";
const wchar_t* const kClientNonce = L"0a4f113b";
const wchar_t* const kUser = L"Mufasa";
const wchar_t* const kRealm = L"testrealm@host.com";
const wchar_t* const kUri = L"/dir/index.html";

std::wstring Response(const wchar_t* password, const wchar_t* qop, const wchar_t* method = nullptr,
                      const char* body = nullptr)
{
    // The argument after method is passed as null. The body's length comes from strlen, and is 0
    // when there is no body, so only the auth-int case hashes entity bytes.
    MD5 digest(kNonce, kClientNonce, kUser, kRealm, password, qop, kUri, method, nullptr,
               reinterpret_cast<const BYTE*>(body), body ? static_cast<DWORD>(std::strlen(body)) : 0);
    return digest.GetDigestString();
}

}  // namespace

TEST(Md5DigestTests, DigestResponses)
{
    // The worked example of RFC 2617, section 3.5.
    EXPECT_EQ(Response(L"Circle Of Life", L"auth"), L"6629fae49393a05397450978507c4ef1");
    // This expects the same digest as the call without a method, so leaving the method out gives
    // the same result as GET.
    EXPECT_EQ(Response(L"Circle Of Life", L"auth", L"GET"), L"6629fae49393a05397450978507c4ef1");
    // Without qop neither nonce count nor client nonce take part.
    EXPECT_EQ(Response(L"Circle Of Life", L""), L"670fd8c2df070c60b045671b8b24ff02");
    // auth-int hashes the entity body into HA2.
    EXPECT_EQ(Response(L"Circle Of Life", L"auth-int", L"POST", "<a/>"), L"5bcb047c644ec4b60f732f00644d30e7");
    // Texts that fit code page 1252 are hashed in it; others as UTF-8.
    EXPECT_EQ(Response(L"Cr\u00E8me\u20AC", L""), L"be76a45840e231e1118cd6a56e67c189");
    // The first password fits code page 1252, which has both e-grave and the euro sign. The
    // Cyrillic letters of the second do not fit, so the whole text takes the UTF-8 path even
    // though it also holds a euro sign.
    EXPECT_EQ(Response(L"\u041F\u0430\u0440\u043E\u043B\u044C\u20AC", L""), L"417b1ea58cc3b6fecc622cdad7e9365d");
}

TEST(Md5DigestTests, MissingInputOrCryptFailureGivesEmptyDigests)
{
    // The realm is null here, and that alone is enough to make both the wide and the narrow digest
    // strings empty.
    MD5 missing(kNonce, kClientNonce, kUser, nullptr, L"pw", L"auth", kUri);
    EXPECT_EQ(missing.GetDigestString(), L"");
    EXPECT_EQ(missing.GetDigestStringA(), "");

    // Only context acquisition is overridden to fail; every other call still reaches the real
    // wrapper.
    struct CNoProvider : ZRWinApi::CCryptApiWrapper {
        BOOL CryptAcquireContextW(HCRYPTPROV*, LPCWSTR, LPCWSTR, DWORD, DWORD) override { return FALSE; }
    } noProvider;
    ZRWinApi::CScopedApi<ZRWinApi::ICryptApi> swap(ZRWinApi::g_pCryptApi, &noProvider);
    EXPECT_EQ(Response(L"Circle Of Life", L"auth"), L"");
}

TEST(Md5DigestTests, PlainHashAndFacadeRules)
{
    MD5 hash;
    hash.Update(reinterpret_cast<const BYTE*>("abc"), 3);
    EXPECT_EQ(hash.GetDigestStringA(), "");  // not finished yet
    hash.Final();
    EXPECT_EQ(hash.GetDigestStringA(), "900150983cd24fb0d6963f7d28e17f72");

    ZRWinApi::ICryptApi* api = ZRWinApi::g_pCryptApi;
    HCRYPTPROV provider = 0;
    HCRYPTHASH handle = 0;
    ASSERT_TRUE(api->CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    // The provider refuses any algorithm other than CALG_MD5.
    EXPECT_FALSE(api->CryptCreateHash(provider, 0x8004 /* SHA-1 */, 0, 0, &handle));
    ASSERT_TRUE(api->CryptCreateHash(provider, CALG_MD5, 0, 0, &handle));
    BYTE value[16];
    // A length of 8 is shorter than the 16-byte MD5 value, so the call fails and writes the needed
    // 16 into length; the next call then succeeds with it.
    DWORD length = 8;
    EXPECT_FALSE(api->CryptGetHashParam(handle, HP_HASHVAL, value, &length, 0));
    EXPECT_EQ(length, 16u);
    EXPECT_TRUE(api->CryptGetHashParam(handle, HP_HASHVAL, value, &length, 0));
    // Reading the hash value finishes the hash, so any later data is refused.
    EXPECT_FALSE(api->CryptHashData(handle, value, 1, 0));  // finished
    EXPECT_TRUE(api->CryptDestroyHash(handle));
    // Destroying a handle a second time fails, so each handle is freed only once.
    EXPECT_FALSE(api->CryptDestroyHash(handle));
    EXPECT_TRUE(api->CryptReleaseContext(provider, 0));
}
