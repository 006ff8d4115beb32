/*
 * Adds TLS on top of a network connection class. Instead of a socket, Open builds a libcurl
 * session for the host, and each request goes through Navigate. Navigate turns an HTTP client's
 * parameters into one exchange and feeds the answer back to the client. Init, Open, Close and
 * Cleanup replace the base versions, while RefreshAddress and the address fields are inherited;
 * the session count works as in the base, under the same open lock. Whether server certificates
 * are verified is a process-wide switch, set in code or read once from the environment, and taken
 * up at each Open.
 */
#include "CIOSecure.h"

#include <atomic>
#include <new>
#include <string>

#include "CHTTPClient.h"
#include "CurlSession.h"
#include "IOLog.h"
#include "io/IHTTPClient.h"
#include "io/IHTTPNavigateParams.h"
#include "io/TlsSettings.h"
#include "platform/utils/Environment.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::IONetworkLogModule)

using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;
using ZRLogging::LOG_WARNING;

namespace ZRIOStack {

namespace {
std::atomic<int> g_verify{-1};  // -1: not read from the environment yet

constexpr unsigned short FamilyIPv6 = 23;
}  // namespace

void SetVerifyServerCertificates(bool verify)
{
    g_verify = verify ? 1 : 0;
}

bool GetVerifyServerCertificates()
{
    int value = g_verify.load();
    if (value < 0) {
        const std::string env = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_VERIFY_TLS").value_or("");
        // Only a value beginning with '1' turns verification on.
        value = env[0] == '1' ? 1 : 0;
        int expected = -1;
        // Only the first reader stores its result, and a SetVerifyServerCertificates call made in
        // the meantime is kept; every caller then returns the stored value.
        g_verify.compare_exchange_strong(expected, value);
        value = g_verify.load();
    }
    return value == 1;
}

template <typename TBase>
CIOSecureT<TBase>::CIOSecureT() = default;

template <typename TBase>
CIOSecureT<TBase>::~CIOSecureT()
{
    CIOSecureT::Cleanup();
}

template <typename TBase>
CIOSecureT<TBase>* CIOSecureT<TBase>::CreateInstance()
{
    return new (std::nothrow) CIOSecureT<TBase>();
}

template <typename TBase>
bool CIOSecureT<TBase>::IsOpen()
{
    // Open means a session exists; with no socket here, a close by the peer is not detected.
    return m_connectionHandle != nullptr;
}

template <typename TBase>
HRESULT CIOSecureT<TBase>::Init(const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOSecureT::Init");
    if (!address || !*address) return zrLog.SetResult(IOError_Fail);
    if (IsOpen()) Cleanup();
    std::wstring host, port;
    if (!ZRUtils::SplitHostPort(address, host, port)) return zrLog.SetResult(IOError_Fail);
    this->m_host = host;
    this->m_serviceAddress = address;
    // Plain-HTTP port texts map to HTTPS: a missing port, 8080 or 8088 becomes 443. E.g.
    // "printer:8080" connects on 443, while "printer:9443" keeps 9443.
    this->m_port = (port.empty() || port == L"8080" || port == L"8088") ? L"443" : port;
    this->m_family = ZRUtils::IsIPv6Literal(host) ? FamilyIPv6 : 2;
    return S_OK;
}

template <typename TBase>
HRESULT CIOSecureT<TBase>::Close()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOSecureT::Close");
    std::lock_guard<std::recursive_mutex> guard(this->m_openLock);
    // Decrementing first lets Cleanup's zeroed count fall below zero; any count at or below zero
    // drops the session and resets the count to 0.
    if (--this->m_sessionCount <= 0) {
        m_connectionHandle.reset();
        this->m_sessionCount = 0;
    }
    return S_OK;
}

template <typename TBase>
void CIOSecureT<TBase>::Cleanup()
{
    std::lock_guard<std::recursive_mutex> guard(this->m_openLock);
    this->m_sessionCount = 0;
    Close();
}

template <typename TBase>
HRESULT CIOSecureT<TBase>::Open(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOSecureT::Open");
    std::lock_guard<std::recursive_mutex> guard(this->m_openLock);
    ZRUtils::CProgressAggregator aggregator(progress, 3);
    if (IsOpen()) {
        ++this->m_sessionCount;
        return S_OK;
    }
    // Cleanup drops any stale session and zeroes the count; the saved count is put back so
    // sessions already held stay counted. Each failing step below calls Cleanup again, which
    // leaves no session and a count of 0.
    LONG sessions = this->m_sessionCount;
    Cleanup();
    this->m_sessionCount = sessions;

    HRESULT hr = this->RefreshAddress(&aggregator);
    if (hr != S_OK) {
        Cleanup();
        return zrLog.SetResult(hr);
    }
    if (this->m_host.empty()) {
        Cleanup();
        return zrLog.SetResult(IOError_Fail);
    }
    if (!aggregator.Step(0)) {
        Cleanup();
        return zrLog.SetResult(IOError_Cancelled);
    }
    // Read at every Open, so a change of the switch applies to the next session. The certificate
    // warning can appear once per session.
    m_verify = GetVerifyServerCertificates();
    m_certificateWarned = false;
    auto session = std::make_unique<CCurlSession>(ZRUtils::WideToUtf8(this->m_host), m_verify);
    if (!session->IsValid()) {
        ZR_LOG(LOG_ERROR, L"InternetOpen failed, last error = %d", ERROR_NOT_ENOUGH_MEMORY);
        Cleanup();
        return zrLog.SetResult(IOError_Fail);
    }
    if (!aggregator.Step(0)) {
        Cleanup();
        return zrLog.SetResult(IOError_Cancelled);
    }
    m_ignoreUnknownAuthority = true;
    m_connectionHandle = std::move(session);  // connects with the first request
    if (!aggregator.Step(0)) {
        Cleanup();
        return zrLog.SetResult(IOError_Cancelled);
    }
    ++this->m_sessionCount;
    return S_OK;
}

template <typename TBase>
bool CIOSecureT<TBase>::SendRequest(CurlExchange& exchange)
{
    bool sent = m_connectionHandle->Perform(exchange);
    // The warning is logged once per session, and it says whether the certificate was accepted
    // because verification is off.
    if (exchange.verifyResult != 0 && !m_certificateWarned) {
        m_certificateWarned = true;
        ZR_LOG_NOSCOPE(LOG_WARNING, L"Certificate of %s:%s would fail verification (%S)%s", this->m_host.c_str(),
                       this->m_port.c_str(), exchange.verifyText.c_str(),
                       m_verify ? L"" : L"; accepted because certificate verification is off");
    }
    return sent;
}

template <typename TBase>
HRESULT CIOSecureT<TBase>::Navigate(IHTTPNavigateParams* params, IHTTPClient* client, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOSecureT::Navigate");
    ZRUtils::CProgressAggregator aggregator(progress, 3);
    // Needs an opened session as well as both params and client.
    if (!params || !client || !m_connectionHandle) return zrLog.SetResult(IOError_Fail);

    std::wstring verb;
    if (!params->GetHTTPMethodText(verb)) {
        ZR_LOG(LOG_ERROR, L"HttpOpenRequest failed, last error = %d", ERROR_INVALID_PARAMETER);
        return zrLog.SetResult(IOError_Fail);
    }
    while (!verb.empty() && verb.back() == L' ') verb.pop_back();
    CurlExchange exchange;
    exchange.method = ZRUtils::WideToUtf8(verb);
    // An IPv6 host is bracketed in the URL. The port is m_port, which Init sets to 443 unless the
    // address named another.
    std::wstring host = this->m_family == FamilyIPv6 ? L"[" + this->m_host + L"]" : this->m_host;
    exchange.url = "https://" + ZRUtils::WideToUtf8(host) + ":" + ZRUtils::WideToUtf8(this->m_port) +
                   ZRUtils::WideToCp1252(params->GetURI());
    // The read time-out becomes the exchange's time-out, and the answer's body is limited to
    // CHTTPClient::MaxContentLength.
    exchange.timeoutMs = this->m_readTimeout;
    exchange.maxBody = CHTTPClient::MaxContentLength;
    if (!aggregator.Step(0)) return zrLog.SetResult(IOError_Cancelled);

    // The body length goes out as Content-Length (libcurl writes that line).
    const BYTE* data = params->GetData();
    ULONG length = data ? params->GetDataLength() : 0;
    exchange.body = data;
    exchange.bodyLength = length;
    // Without data there is no body and the length is 0, whatever GetDataLength says.
    exchange.hasBody = data != nullptr;
    if (*params->GetDataType())
        exchange.headers.push_back("Content-Type: " + ZRUtils::WideToCp1252(params->GetDataType()));
    std::wstring extra = params->GetExtraHeaders();
    size_t start = 0;
    // Extra headers are split at CRLF and empty pieces are dropped. E.g. "A: 1\r\n\r\nB: 2\r\n"
    // gives the two headers "A: 1" and "B: 2".
    while (start < extra.size()) {
        size_t end = extra.find(L"\r\n", start);
        if (end == std::wstring::npos) end = extra.size();
        if (end > start) exchange.headers.push_back(ZRUtils::WideToCp1252(extra.substr(start, end - start)));
        start = end + 2;
    }

    HRESULT hr = S_OK;
    bool sent = SendRequest(exchange);
    if (!sent) {
        ZR_LOG(LOG_ERROR, L"HttpSendRequest failed, last error = %d", exchange.error);
        ZR_LOG(LOG_ERROR, L"%S", exchange.errorText.c_str());
        hr = IOError_Fail;
    }
    // The send callback sees the request text and then the body, even when sending failed.
    if (auto callback = params->GetSendStatusCallback()) {
        std::string request = ZRUtils::WideToCp1252(client->GetRequest());
        callback(reinterpret_cast<const BYTE*>(request.data()), static_cast<ULONG>(request.size()),
                 params->GetSendStatusParam());
        if (length > 0) callback(data, length, params->GetSendStatusParam());
    }
    if (!aggregator.Step(0)) return zrLog.SetResult(IOError_Cancelled);

    // The raw header goes to the client before the send result is checked, so a failed send still
    // passes on any header it received.
    client->SetHeaders(exchange.rawHeader.empty() ? nullptr : exchange.rawHeader.c_str());
    if (client->GetHeaderLength() > 0) {
        if (auto callback = params->GetReadStatusCallback())
            callback(reinterpret_cast<const BYTE*>(client->GetHeader()), client->GetHeaderLength(),
                     params->GetReadStatusParam());
    }
    if (!sent) return zrLog.SetResult(IOError_Fail);

    ZR_LOG(LOG_DEBUG, L"HTTP Response code =  %d", exchange.status);
    client->SetStatusCode(exchange.status);
    // One authentication retry: a 401 with an auth scheme not yet tried lets the client navigate
    // again with this progress. The retry's result is reduced to S_OK or IOError_Fail.
    if (exchange.status == 401 && params->GetAuthScheme() != AuthScheme_None && !params->TriedAuthenticating()) {
        HRESULT retry = client->Navigate(params, &aggregator);
        return zrLog.SetResult(retry != S_OK ? IOError_Fail : S_OK);
    }

    // Empty content is passed as null with length 0.
    client->SetContent(exchange.content.empty() ? nullptr : reinterpret_cast<const BYTE*>(exchange.content.data()),
                       static_cast<ULONG>(exchange.content.size()));
    if (client->GetContentLength() > 0) {
        if (auto callback = params->GetReadStatusCallback())
            callback(client->GetContent(), static_cast<ULONG>(client->GetContentLength()),
                     params->GetReadStatusParam());
    }
    // Reaching this line means the send succeeded, so hr is S_OK.
    return zrLog.SetResult(hr);
}

// Explicit instantiation: the template's members are defined only in this file, and CIOFactory
// creates CIOSecureT<CIONetwork>.
template class CIOSecureT<CIONetwork>;

}  // namespace ZRIOStack
