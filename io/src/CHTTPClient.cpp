/*
 * Sends HTTP/1.1 requests over one device connection and drives each exchange. The factory returns
 * a client holding one reference, its root taken from the path part of the connection's service
 * address. Navigate starts a total deadline at the outermost call. NavigateOnce builds the request
 * text, opens the session, then either hands the whole exchange to the connection or drains stale
 * bytes, sends under the write lock, reads the answer under the read lock, retries once on 401 and
 * handles redirection, and always closes the session. Reads and writes go through
 * ReadBeforeDeadline and SendData, which shorten the connection's time-outs to the time left.
 */
#include "CHTTPClient.h"

#include <algorithm>
#include <cwctype>
#include <new>

#include "IOLog.h"
#include "RedirectLocation.h"
#include "io/CHTTPNavigateParams.h"
#include "io/ConnectionLock.h"
#include "io/IDeviceConnection.h"
#include "io/TraceSecrets.h"
#include "platform/crypt/Base64.h"
#include "platform/utils/Md5Digest.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::HTTPClientLogModule)

using ZRLogging::LOG_ERROR;

namespace ZRIOStack {

// Keys that differ only in case compare equal, so they name one entry of a map ordered by this.
bool CaseInsensitiveLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    return ZRUtils::CompareNoCase(a, b) < 0;
}

// The client is returned with one reference added; null only when allocation fails.
IHTTPClient* CHTTPClientFactory::CreateHTTPClient(IDeviceConnection* connection)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClientFactory::CreateHTTPClient");
    CHTTPClient* client = new (std::nothrow) CHTTPClient(connection);
    if (!client) return nullptr;
    client->AddRef();
    if (connection) {
        const wchar_t* address = connection->GetServiceAddress();
        if (address) {
            // The root is everything from the first "/" of the service address:
            // "printer/ipp/print" gives "/ipp/print", which is put before every URI.
            const wchar_t* slash = std::wcschr(address, L'/');
            if (slash) client->SetRoot(slash);
        }
    }
    return client;
}

// The client takes its own reference to the connection; the destructor releases it through
// Dispose.
CHTTPClient::CHTTPClient(IDeviceConnection* connection) : m_connection(connection)
{
    if (m_connection) m_connection->AddRef();
    ResetRequest();
}

CHTTPClient::~CHTTPClient()
{
    FreeContentBuffer();
    if (m_connection) m_connection->Dispose();
}

// The reference to the new connection is added before the old one is disposed, so passing the
// current connection again never releases it while it is in use.
HRESULT CHTTPClient::Initialize(IDeviceConnection* connection)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::Initialize");
    if (!connection) return zrLog.SetResult(HTTPError_InvalidCall);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    connection->AddRef();
    if (m_connection) {
        CloseSession();
        m_connection->Dispose();
    }
    m_connection = connection;
    // A new connection has no known answer state, so the drain cannot rely on the last answer
    // having been read to its end.
    m_answerReadToEnd = false;
    return S_OK;
}

void CHTTPClient::ResetRequest()
{
    m_request.clear();
    m_responseHeaders.clear();
    m_reasonPhrase.clear();
    m_rawHeader.clear();
    m_currentParams = nullptr;
    FreeContentBuffer();
    m_statusCode = 0;
}

void CHTTPClient::SetRoot(const wchar_t* root)
{
    m_root = root ? root : L"";
}
const wchar_t* CHTTPClient::GetRoot()
{
    return m_root.c_str();
}
void CHTTPClient::SetUserName(const wchar_t* name)
{
    m_userName = name ? name : L"";
}
void CHTTPClient::SetPassword(const wchar_t* password)
{
    m_password = password ? password : L"";
    // Registered so the connections' byte dumps blank the password.
    RegisterTraceSecret(m_password);
}
const wchar_t* CHTTPClient::GetRequest()
{
    return m_request.c_str();
}
IDeviceConnection* CHTTPClient::GetConnection()
{
    return m_connection;
}

// Only IOError_Busy is retried, every 200 ms, until retryPeriodMs has passed: with 1000, opens are
// tried at about 0, 200, 400, 600 and 800 ms. With 0, a busy device fails at once.
HRESULT CHTTPClient::OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::OpenSession");
    DWORD start = ZRWinApi::g_pKernelApi->GetTickCount();
    for (;;) {
        if (!m_connection) return zrLog.SetResult(HTTPError_InvalidCall);
        const wchar_t* address = m_connection->GetAddress();
        if (address && ZRUtils::IsIPv6Literal(address)) {
            const wchar_t* percent = std::wcschr(address, L'%');
            // The IPv6 zone, from "%" on, is kept here; BuildRequest strips it from the Host
            // value.
            if (percent) m_zone = percent;
        }
        HRESULT open = m_connection->Open(progress);
        if (open == S_OK) return S_OK;
        ZR_LOG(LOG_ERROR, L"%s m_pIDeviceConnection->Open returned 0x%08X", L"ZRIOStack::CHTTPClient::OpenSession",
               open);
        if (open == IOError_DeviceNotAvailable) return zrLog.SetResult(HTTPError_DeviceNotAvailable);
        if (open == IOError_Cancelled) return zrLog.SetResult(Error_Cancelled);
        if (open == Error_DeviceNotInstalled) return zrLog.SetResult(Error_DeviceNotInstalled);
        if (open != IOError_Busy) return zrLog.SetResult(HTTPError_OpenFail);
        if (retryPeriodMs == 0) return zrLog.SetResult(HTTPError_DeviceBusy);
        ZRWinApi::g_pKernelApi->Sleep(200);
        if (progress && !progress->Update(0)) return zrLog.SetResult(Error_Cancelled);
        // DWORD subtraction of tick counts stays correct when GetTickCount wraps around.
        if (ZRWinApi::g_pKernelApi->GetTickCount() - start >= retryPeriodMs)
            return zrLog.SetResult(HTTPError_DeviceBusy);
    }
}

HRESULT CHTTPClient::CloseSession()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::CloseSession");
    if (!m_connection) return zrLog.SetResult(HTTPError_InvalidCall);
    // Any result of Close other than S_OK becomes HTTPError_CloseFail.
    return zrLog.SetResult(m_connection->Close() != S_OK ? HTTPError_CloseFail : S_OK);
}

HRESULT CHTTPClient::Navigate(const wchar_t* uri, int method, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::Navigate");
    if (!uri || !*uri) return zrLog.SetResult(HTTPError_InvalidCall);
    CHTTPNavigateParams params;
    params.SetHTTPRequestMethod(method);
    params.SetURI(uri);
    return zrLog.SetResult(Navigate(&params, progress));
}

HRESULT CHTTPClient::Navigate(IHTTPNavigateParams* params, ZRUtils::IProgress* progress)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only the outermost call starts the deadline, so the 401 retry and any nested Navigate share
    // it.
    if (m_navigateDepth == 0 && m_connection) {
        m_deadlineMs = TotalDeadline(m_connection);
        m_deadline.Reset(m_deadlineMs);
        m_deadlinePassed = false;
    }
    ++m_navigateDepth;
    HRESULT hr = NavigateOnce(params, progress);
    --m_navigateDepth;
    // Once the outermost call returns after the deadline passed, its result becomes
    // HTTPError_Timeout, whatever the inner steps reported.
    if (m_navigateDepth == 0 && m_deadlinePassed) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"CHTTPClient::Navigate: the request ran past its total deadline of %lu ms",
                       static_cast<unsigned long>(m_deadlineMs));
        hr = HTTPError_Timeout;
    }
    return hr;
}

DWORD CHTTPClient::TotalDeadline(IDeviceConnection* connection)
{
    // A connection whose reads do not wait (the test stub) sets no deadline.
    const ULONG read = connection->GetReadTimeout();
    if (read == 0 || read == INFINITE) return INFINITE;
    // The sum is taken in 64 bits and capped at INFINITE - 1, so a finite deadline never reads as
    // INFINITE: open 5000, write 10000 and read 30000 give 75000 ms.
    const unsigned long long total = static_cast<unsigned long long>(connection->GetOpenTimeout()) +
                                     connection->GetWriteTimeout() + 2ull * connection->GetReadTimeout();
    return static_cast<DWORD>(std::min<unsigned long long>(total, INFINITE - 1));
}

bool CHTTPClient::DeadlinePassed()
{
    // The deadline is checked only while a Navigate is on the stack; once passed, it stays passed
    // until the next outermost Navigate resets it.
    if (m_navigateDepth > 0 && m_deadline.IsPeriodElapsed()) m_deadlinePassed = true;
    return m_deadlinePassed;
}

HRESULT CHTTPClient::ReadBeforeDeadline(BYTE* bytes, ULONG count, ULONG* read, ZRUtils::IProgress* progress)
{
    *read = 0;
    if (DeadlinePassed()) return IOError_Timeout;
    const ULONG readTimeout = m_connection->GetReadTimeout();
    const DWORD left = m_navigateDepth > 0 ? m_deadline.GetTimeLeft() : INFINITE;
    // The connection's own time-out applies when enough time is left: with a 30000 ms read
    // time-out and 12000 ms left, the read below waits at most 12000 ms and the time-out is then
    // restored.
    if (left >= readTimeout) return m_connection->Read(bytes, count, read, progress);
    m_connection->SetReadTimeout(left);
    HRESULT hr = m_connection->Read(bytes, count, read, progress);
    m_connection->SetReadTimeout(readTimeout);
    // A shortened read that brought nothing marks the deadline as passed when its time is up.
    if (*read == 0) DeadlinePassed();
    return hr;
}

HRESULT CHTTPClient::NavigateOnce(IHTTPNavigateParams* params, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::Navigate");
    ZRUtils::CProgressAggregator aggregator(progress, 6);
    if (!params || !m_connection) return zrLog.SetResult(HTTPError_InvalidCall);

    ResetRequest();
    m_currentParams = params;
    // Credentials go into the parameters unless a redirection has left the origin.
    if (!m_userName.empty() && !m_withholdCredentials) {
        params->SetUserName(m_userName.c_str());
        params->SetPassword(m_password.c_str());
    }

    HRESULT hr = aggregator.Update(0) ? S_OK : Error_Cancelled;
    if (hr == S_OK) hr = BuildRequest(params);
    if (hr == S_OK && !aggregator.Step(3)) hr = Error_Cancelled;
    // A failure while building returns before any session is opened.
    if (FAILED(hr)) return zrLog.SetResult(hr);

    hr = OpenSession(&aggregator, 0);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // A cancellation here does not return: the failed result skips both branches, and the session
    // is still closed below.
    if (!aggregator.Step(10)) hr = Error_Cancelled;

    try {
        // A connection that implements Navigate does the whole exchange; any result other than
        // S_OK becomes HTTPError_Fail.
        if (SUCCEEDED(hr) && m_connection->SupportsNavigate()) {
            HRESULT navigate = m_connection->Navigate(params, this, &aggregator);
            if (navigate != S_OK) {
                ZR_LOG(LOG_ERROR, L"%s Error_Fail Navigate returned 0x%08X", L"ZRIOStack::CHTTPClient::Navigate",
                       navigate);
                hr = HTTPError_Fail;
            }
        } else if (SUCCEEDED(hr)) {
            // A cancellation reported here does not stop the drain; the first
            // report of SendRequest ends the request.
            aggregator.Step(10);
            // The drain runs under the read lock, so bytes of an earlier answer are not taken for
            // this one's.
            if (!(params->GetFlags() & HTTPFlag_NoDrain)) {
                CConnectionReadLock read(m_connection);
                EmptyDeviceRespone();
            }
            {
                CConnectionWriteLock write(m_connection);
                hr = SendRequest(&aggregator);
            }
            if (SUCCEEDED(hr) && !aggregator.Step(11)) hr = Error_Cancelled;
            if (SUCCEEDED(hr)) {
                {
                    CConnectionReadLock read(m_connection);
                    hr = ReadResponse(&aggregator);
                }
                if (!aggregator.Step(0) && SUCCEEDED(hr)) hr = Error_Cancelled;
            }
            // BuildRequest marks the parameters once it adds an Authorization header, so the
            // nested Navigate retries a 401 at most once.
            if (SUCCEEDED(hr) && m_statusCode == 401 && params->GetAuthScheme() != AuthScheme_None &&
                !params->TriedAuthenticating()) {
                hr = Navigate(params, &aggregator);
            }
            if (SUCCEEDED(hr)) {
                hr = HandleRedirection(&aggregator);
                aggregator.Step(0);
            }
        }
    } catch (...) {
        if (FAILED(CloseSession()))
            ZR_LOG(LOG_ERROR, L"CHTTPClient::Navigate: CloseSession from exception handler failed.");
        throw;
    }

    HRESULT close = CloseSession();
    // The close result replaces only a success; an earlier failure is kept.
    if (SUCCEEDED(hr)) hr = close;
    return zrLog.SetResult(hr);
}

HRESULT CHTTPClient::BuildRequest(IHTTPNavigateParams* params)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::BuildRequest");
    try {
        std::wstring method;
        if (!params->GetHTTPMethodText(method)) return zrLog.SetResult(HTTPError_InvalidCall);
        const wchar_t* uri = params->GetURI();
        if (!uri || !*uri) return zrLog.SetResult(HTTPError_InvalidCall);
        // The check covers the root as well, since the request line carries root and URI together.
        if (!IsRequestTargetClean(m_root + uri)) {
            ZR_LOG(LOG_ERROR, L"Request refused: its target holds a control character");
            return zrLog.SetResult(HTTPError_InvalidCall);
        }

        std::wstring host;
        if (const wchar_t* address = m_connection->GetAddress()) {
            host = address;
            if (ZRUtils::IsIPv6Literal(host)) {
                size_t percent = host.find(L'%');
                if (percent != std::wstring::npos) host.erase(percent);
                // An address "fe80::1%3" with port "80" gives the Host value "[fe80::1]:80".
                host = L"[" + host + L"]";
            }
            const wchar_t* port = m_connection->GetPort();
            if (port && *port) host += std::wstring(L":") + port;
        }
        params->AddExtraHeader(L"HOST", host.c_str());

        int scheme = params->GetAuthScheme();
        if (scheme == AuthScheme_Basic) {
            std::wstring credentials = std::wstring(params->GetUserName()) + L":" + params->GetPassword();
            ZRCrypt::CBase64<wchar_t> encoder;
            // Base64 of "user:password"; the line breaks the encoder may insert are dropped so the
            // header stays on one line.
            const wchar_t* encoded = encoder.Encode(credentials.size(), credentials.c_str());
            if (!encoded) return zrLog.SetResult(HTTPError_OutOfMemory);
            std::wstring line;
            for (const wchar_t* p = encoded; *p; ++p)
                if (*p != L'\r' && *p != L'\n') line += *p;
            // A page may echo the header where its name is not in front of it.
            if (const wchar_t* password = params->GetPassword()) RegisterTraceSecret(std::wstring(password));
            // Both the password and its encoded form are registered so byte dumps blank them.
            RegisterTraceSecret(ZRUtils::WideToCp1252(line));
            params->AddExtraHeader(L"Authorization", (L"Basic " + line).c_str());
            params->SetTriedAuthenticating(true);
        } else if (scheme >= AuthScheme_Digest && scheme <= AuthScheme_DigestAuthInt) {
            params->AddExtraHeader(L"Authorization", BuildDigestAuthorization(params, method).c_str());
            params->SetTriedAuthenticating(true);
        }

        // The method text is joined to the target without a separator of its own; the digest uses
        // it with spaces removed.
        std::wstring request = method + m_root + uri + L" HTTP/1.1\r\n";
        if (params->GetData()) {
            bool noContentLength = false;
            ULONG length = params->GetDataLength(&noContentLength);
            // Content-Length is left out when the parameters ask for it; Content-Type is sent
            // whenever there is data.
            if (!noContentLength) request += L"Content-Length: " + std::to_wstring(length) + L"\r\n";
            request += std::wstring(L"Content-Type: ") + params->GetDataType() + L"\r\n";
        }
        request += params->GetExtraHeaders();
        request += L"\r\n";
        m_request = std::move(request);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(HTTPError_OutOfMemory);
    }
}

// The Digest "Authorization" value. The uri item is the request target as the
// request line carries it (root and URI), so a server that checks it against
// the request line accepts it.
std::wstring CHTTPClient::BuildDigestAuthorization(IHTTPNavigateParams* params, const std::wstring& method)
{
    int scheme = params->GetAuthScheme();
    std::wstring uri = m_root + params->GetURI();
    std::wstring qop;
    std::wstring nonceCount;
    std::wstring cnonce;
    // Only qop schemes send qop, nc and cnonce; the count is raised on each build, so a repeated
    // request carries a new nc. Plain Digest passes a null count to the hash.
    if (scheme == AuthScheme_DigestAuth || scheme == AuthScheme_DigestAuthInt) {
        qop = scheme == AuthScheme_DigestAuth ? L"auth" : L"auth-int";
        nonceCount = params->IncrNonceCount();
        cnonce = params->GetCNonce();
    }
    std::wstring bareMethod;
    for (wchar_t c : method)
        if (c != L' ') bareMethod += c;

    const BYTE* body = nullptr;
    DWORD bodyLength = 0;
    // Only auth-int puts the body into the hash.
    if (scheme == AuthScheme_DigestAuthInt && params->GetData()) {
        body = params->GetData();
        bodyLength = params->GetDataLength();
    }
    ZRUtils::MD5 digest(params->GetNonce(), cnonce.c_str(), params->GetUserName(), params->GetRealm(),
                        params->GetPassword(), qop.c_str(), uri.c_str(), bareMethod.c_str(),
                        nonceCount.empty() ? nullptr : nonceCount.c_str(), body, bodyLength);

    std::wstring value = L"Digest ";
    value += L"username=\"" + std::wstring(params->GetUserName()) + L"\"";
    value += L", realm=\"" + std::wstring(params->GetRealm()) + L"\"";
    value += L", nonce=\"" + std::wstring(params->GetNonce()) + L"\"";
    value += L", uri=\"" + uri + L"\"";
    value += L", algorithm=MD5";
    if (!qop.empty()) {
        value += L", qop=" + qop;
        value += L", nc=" + nonceCount;
        value += L", cnonce=\"" + cnonce + L"\"";
    }
    value += L", response=\"" + digest.GetDigestString() + L"\"";
    value += L", opaque=\"" + std::wstring(params->GetOpaque()) + L"\"";
    return value;
}

HRESULT CHTTPClient::SendRequest(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::SendRequest");
    // Once sending starts, the previous answer no longer counts as read to its end for the next
    // drain.
    m_answerReadToEnd = false;
    std::string header;
    try {
        // The request goes on the wire as its code page 1252 bytes.
        header = ZRUtils::WideToCp1252(m_request);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(HTTPError_OutOfMemory);
    }
    const BYTE* body = m_currentParams->GetData();
    ULONG bodyLength = body ? m_currentParams->GetDataLength() : 0;
    // Progress runs over the header bytes plus the body bytes.
    ZRUtils::CProgressAggregator aggregator(progress, static_cast<unsigned>(header.size() + bodyLength));
    if (!aggregator.Update(10)) return zrLog.SetResult(Error_Cancelled);

    // Writes may take part of the bytes, so this loops until all are sent; SendData turns a
    // successful write of zero bytes into a time-out, so the loop cannot spin.
    auto sendAll = [&](const BYTE* bytes, size_t count) -> HRESULT {
        size_t position = 0;
        while (position < count) {
            ULONG written = 0;
            HRESULT hr = SendData(bytes + position, static_cast<ULONG>(count - position), &written, &aggregator);
            if (hr != S_OK) return hr;
            position += written;
            if (!aggregator.Update(0)) return Error_Cancelled;
        }
        return S_OK;
    };
    HRESULT hr = sendAll(reinterpret_cast<const BYTE*>(header.data()), header.size());
    if (hr == S_OK && body && bodyLength > 0) hr = sendAll(body, bodyLength);
    return zrLog.SetResult(hr);
}

HRESULT CHTTPClient::SendData(const BYTE* bytes, ULONG count, ULONG* written, ZRUtils::IProgress* progress)
{
    ZRUtils::CProgressAggregator aggregator(progress, 1);
    *written = 0;
    HRESULT write = IOError_Timeout;
    if (!DeadlinePassed()) {
        const ULONG writeTimeout = m_connection->GetWriteTimeout();
        const DWORD left = m_navigateDepth > 0 ? m_deadline.GetTimeLeft() : INFINITE;
        // The write time-out is shortened to the time left and restored after; only a shortened
        // write that times out marks the deadline as passed.
        if (left < writeTimeout) m_connection->SetWriteTimeout(left);
        write = m_connection->Write(bytes, count, written, &aggregator);
        if (left < writeTimeout) {
            m_connection->SetWriteTimeout(writeTimeout);
            if (write == IOError_Timeout) DeadlinePassed();
        }
    }
    if (write != S_OK) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"%s m_pIDeviceConnection->Write returned 0x%08X",
                       L"ZRIOStack::CHTTPClient::SendData", write);
    }
    // The callback gets the bytes actually written, also when the write failed.
    if (auto callback = m_currentParams->GetSendStatusCallback())
        callback(bytes, *written, m_currentParams->GetSendStatusParam());
    HRESULT hr = S_OK;
    if (!aggregator.Update(10)) hr = Error_Cancelled;
    // Busy and other failures map to HTTPError_IO_Write_Fail, a timed-out or empty write to
    // HTTPError_Timeout.
    if (write == IOError_Fail)
        hr = HTTPError_IO_Write_Fail;
    else if (write == IOError_Timeout || (write == S_OK && *written == 0))
        hr = HTTPError_Timeout;
    else if (write == IOError_Cancelled)
        hr = Error_Cancelled;
    else if (FAILED(write))
        hr = HTTPError_IO_Write_Fail;  // e.g. busy: nothing was sent, do not retry forever
    return hr;
}

void CHTTPClient::EmptyDeviceRespone()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::EmptyDeviceRespone");
    // On a network connection that was just opened, or whose last answer was
    // read to its framed end, no stale byte is still on its way: what there
    // is has arrived, and one look without waiting takes it away. Other
    // connections (USB) wait for stragglers.
    if (m_connection->GetConnectionType() == DeviceConnectionType_Network &&
        m_connection->DropStaleBytes(m_answerReadToEnd))
        return;
    // Otherwise, reads with a 100 ms time-out until one brings nothing or fails; they count
    // against the request's deadline, and the time-out is restored after.
    ULONG saved = m_connection->GetReadTimeout();
    m_connection->SetReadTimeout(100);
    std::vector<BYTE> block(4096);
    for (;;) {
        ULONG read = 0;
        if (ReadBeforeDeadline(block.data(), static_cast<ULONG>(block.size()), &read, nullptr) != S_OK || read == 0)
            break;
    }
    m_connection->SetReadTimeout(saved);
}

}  // namespace ZRIOStack
