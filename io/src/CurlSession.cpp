#include "CurlSession.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>

#include <mutex>

#include "platform/winapi/WinInetErrors.h"

namespace ZRIOStack {

namespace {
std::once_flag g_curlInit;

struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<CurlExchange*>(user);
    size_t length = size * count;
    // A new status line (after "100 Continue") starts a new header block.
    if (length >= 5 && std::string(data, 5) == "HTTP/") exchange->rawHeader.clear();
    exchange->rawHeader.append(data, length);
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<CurlExchange*>(user);
    size_t length = size * count;
    if (exchange->maxBody && exchange->content.size() + length > exchange->maxBody) return 0;  // abort
    exchange->content.append(data, length);
    return length;
}

// libcurl codes without a WinINet counterpart start here: above the WinINet
// range, so each stays unique and can still be told apart in a log.
constexpr DWORD kUnmappedCurlErrorBase = ERROR_INTERNET_TIMEOUT + 1000;

DWORD CurlToWin32(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_TIMEOUT;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_WRITE_ERROR: return ERROR_INSUFFICIENT_BUFFER;
    default: return kUnmappedCurlErrorBase + static_cast<DWORD>(code);
    }
}

// The system's trust store, read once for the process: reading it takes
// tens of milliseconds, and every TLS connection gets a context of its own.
// The store is only read once filled, which OpenSSL allows from any thread.
// Null when it cannot be made (each context then reads the store itself).
X509_STORE* SystemTrustStore()
{
    static X509_STORE* const store = [] {
        X509_STORE* made = X509_STORE_new();
        if (made != nullptr && X509_STORE_set_default_paths(made) != 1) {
            X509_STORE_free(made);
            made = nullptr;
        }
        return made;
    }();
    return store;
}
}  // namespace

struct CCurlSession::Impl {
    CURL* curl = nullptr;
    std::string host;
    bool verify = false;

    // Loads the system's trust store and names the host to check, so that
    // the handshake's verify result tells whether the certificate would pass
    // a full check even while it is accepted.
    static CURLcode OnSslContext(CURL*, void* sslContext, void* user)
    {
        auto* impl = static_cast<Impl*>(user);
        auto* context = static_cast<SSL_CTX*>(sslContext);
        X509_STORE* shared = impl->verify ? nullptr : SystemTrustStore();
        if (shared) {
            // The check flags the library set on the context's own store
            // stay in force through the context's parameters.
            const unsigned long flags =
                X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(SSL_CTX_get_cert_store(context)));
            X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context), flags);
            SSL_CTX_set1_cert_store(context, shared);
        } else {
            SSL_CTX_set_default_verify_paths(context);
        }
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
        unsigned char address[16];
        if (inet_pton(AF_INET, impl->host.c_str(), address) == 1 ||
            inet_pton(AF_INET6, impl->host.c_str(), address) == 1)
            X509_VERIFY_PARAM_set1_ip_asc(param, impl->host.c_str());
        else
            X509_VERIFY_PARAM_set1_host(param, impl->host.c_str(), 0);
        return CURLE_OK;
    }
};

CCurlSession::CCurlSession(const std::string& host, bool verify) : m_impl(std::make_unique<Impl>())
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_impl->host = host;
    m_impl->verify = verify;
    m_impl->curl = curl_easy_init();
}

CCurlSession::~CCurlSession()
{
    if (m_impl->curl) curl_easy_cleanup(m_impl->curl);
}

bool CCurlSession::IsValid() const
{
    return m_impl->curl != nullptr;
}

bool CCurlSession::Perform(CurlExchange& exchange)
{
    CURL* curl = m_impl->curl;
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, exchange.url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "QM");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(exchange.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, m_impl->verify ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, m_impl->verify ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &Impl::OnSslContext);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, m_impl.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);

    if (exchange.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (exchange.method != "GET" || exchange.hasBody) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
    }
    static const char empty[] = "";
    if (exchange.hasBody || exchange.method == "PUT" || exchange.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.bodyLength));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                         exchange.body ? reinterpret_cast<const char*>(exchange.body) : empty);
    }

    curl_slist* list = nullptr;
    for (const auto& header : exchange.headers) list = curl_slist_append(list, header.c_str());
    list = curl_slist_append(list, "Expect:");  // send the body at once
    std::unique_ptr<curl_slist, CurlSlistDeleter> headers(list);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

    exchange.rawHeader.clear();
    exchange.content.clear();
    CURLcode code = curl_easy_perform(curl);
    long verifyResult = 0;
    if (curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verifyResult) == CURLE_OK) {
        exchange.verifyResult = verifyResult;
        if (verifyResult != 0) exchange.verifyText = X509_verify_cert_error_string(verifyResult);
    }
    if (code != CURLE_OK) {
        exchange.error = CurlToWin32(code);
        exchange.errorText = curl_easy_strerror(code);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    exchange.status = static_cast<int>(status);
    return true;
}

}  // namespace ZRIOStack
