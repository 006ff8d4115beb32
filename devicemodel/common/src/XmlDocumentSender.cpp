/*
 * Sends XML documents to a device by HTTP PUT or POST through the client given to Initialize. The
 * public Put and Post calls check their arguments and meet in SendDocument, which serializes the
 * document once and hands the bytes to SendPayload for each attempt. SendPayload builds the
 * request, treats statuses 200 to 206 as success and turns any other into an HTTP-status result,
 * then reads back the ETag and Location. When a send fails with status 503, SendDocument retries
 * after short pauses until its wait period runs out.
 */
#include "devicemodel/common/XmlDocumentSender.h"

#include "IfNoneMatch.h"
#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "io/CHTTPNavigateParams.h"
#include "io/IOErrors.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IKernelApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

// Request method codes handed to the HTTP parameters.
constexpr int kMethodPut = 1;
constexpr int kMethodPost = 2;
constexpr int kStatusServiceUnavailable = 503;
constexpr DWORD kBusyPauseMs = 500;

bool IsClientFailure(HRESULT hr)
{
    // The HTTP client's own failures from a bad redirect up to a general one.
    const auto code = static_cast<unsigned>(hr);
    // Compared as unsigned values because failure HRESULTs are negative when read as signed
    // numbers.
    return (code >= static_cast<unsigned>(ZRIOStack::HTTPError_BadLocation) &&
            code <= static_cast<unsigned>(ZRIOStack::HTTPError_Fail)) ||
           hr == DM_E_CANCELLED;
}

}  // namespace

CXmlDocumentSender::~CXmlDocumentSender() = default;

HRESULT CXmlDocumentSender::Initialize(ZRIOStack::IHTTPClient* client)
{
    if (client == nullptr) return E_INVALIDARG;
    m_client.Assign(client);
    return S_OK;
}

HRESULT CXmlDocumentSender::PutDocument(IXmlDocument* document, const std::wstring& uri, bool drain,
                                        std::wstring& etag, std::wstring& location,
                                        ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress)
{
    // A null document is refused here; only the bodyless POST passes null to SendDocument.
    if (document == nullptr) return E_INVALIDARG;
    return SendDocument(kMethodPut, document, uri, drain, etag, location, headers, progress);
}

HRESULT CXmlDocumentSender::PutDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& etag,
                                        std::wstring& location, ZRIOStack::ResponseHeaderMap& headers,
                                        ZRUtils::IProgress* progress)
{
    if (document == nullptr) return E_INVALIDARG;
    // Same as the overload above with `drain` set to true.
    return SendDocument(kMethodPut, document, uri, true, etag, location, headers, progress);
}

HRESULT CXmlDocumentSender::PostDocument(const std::wstring& uri, std::wstring& etag, std::wstring& location,
                                         ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress)
{
    // Sends a POST with no body at all, not an empty one.
    return SendDocument(kMethodPost, nullptr, uri, true, etag, location, headers, progress);
}

HRESULT CXmlDocumentSender::PostDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& etag,
                                         std::wstring& location, ZRIOStack::ResponseHeaderMap& headers,
                                         ZRUtils::IProgress* progress)
{
    if (document == nullptr) return E_INVALIDARG;
    return SendDocument(kMethodPost, document, uri, true, etag, location, headers, progress);
}

HRESULT CXmlDocumentSender::SendDocument(int method, IXmlDocument* document, const std::wstring& uri, bool drain,
                                         std::wstring& etag, std::wstring& location,
                                         ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlDocumentSender::SendDocument");
    // Cleared first, so every early return leaves the location empty.
    location.clear();
    if (uri.empty()) return zrLog.SetResult(E_INVALIDARG);
    if (!m_client) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    std::string body;
    if (document != nullptr) {
        const HRESULT hr = document->Serialize(body);
        if (FAILED(hr)) return zrLog.SetResult(hr);
    }
    // A null payload tells SendPayload to attach no data; the serialized text is reused unchanged
    // on every retry.
    const std::string* payload = document != nullptr ? &body : nullptr;
    HRESULT hr = SendPayload(method, payload, uri, drain, etag, location, headers, progress);
    // Any non-failure result, including success codes other than S_OK, is returned at once.
    if (!FAILED(hr)) return zrLog.SetResult(hr);

    if (!IsHttpStatusResult(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR,
               L"CXmlDocumentSender::SendDocument: SendPayload failed (not HTTP) = 0x%08x  wstrUrl %s ",
               static_cast<unsigned>(hr), uri.c_str());
        return zrLog.SetResult(hr);
    }
    ZR_LOG(ZRLogging::LOG_ERROR,
           L"CXmlDocumentSender::SendDocument: SendPayload  failed IS_HTTP_STATUS = 0x%08x wstrUrl %s",
           static_cast<unsigned>(hr), uri.c_str());
    // Only 503 is retried; every other HTTP status goes straight back to the caller.
    if (HttpStatusOf(hr) != kStatusServiceUnavailable) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlDocumentSender::SendDocument: SendPayload  HTTP_STATUS_ error  0x%08x",
               static_cast<unsigned>(HttpStatusOf(hr)));
        return zrLog.SetResult(hr);
    }
    ZR_LOG(ZRLogging::LOG_ERROR,
           L"CXmlDocumentSender::SendDocument: SendPayload  failed HTTP_STATUS_SERVICE_UNAVAIL or "
           L"HTTP_STATUS_SERVER_ERROR 0x%08x",
           static_cast<unsigned>(HttpStatusOf(hr)));
    // The wait period starts after the first failed try. Each round sleeps 500 ms before
    // resending, so with an m_waitTime of 2000 and instant replies about four retries happen; time
    // spent in requests also counts.
    ZRUtils::CTickCountHelper timer(m_waitTime);
    int retries = 0;
    // The loop ends when a try gives anything other than 503, success included, or when the period
    // has passed; the last result is returned.
    while (hr == HttpStatusResult(kStatusServiceUnavailable) && !timer.IsPeriodElapsed()) {
        ZRWinApi::g_pKernelApi->Sleep(kBusyPauseMs);
        // Headers from the failed try are dropped, so the caller sees only the final response's.
        headers.clear();
        ++retries;
        hr = SendPayload(method, payload, uri, drain, etag, location, headers, progress);
        ZR_LOG(
            ZRLogging::LogInfo(1),
            FAILED(hr)
                ? L"CXmlDocumentSender::SendDocument: SendPayload  failed Looping time left %lu Count %d HR 0x%08x"
                : L"CXmlDocumentSender::SendDocument: SendPayload succeeded Looping time left %lu Count %d HR 0x%08x",
            static_cast<unsigned long>(timer.GetTimeLeft()), retries, static_cast<unsigned>(hr));
    }
    return zrLog.SetResult(hr);
}

HRESULT CXmlDocumentSender::SendPayload(int method, const std::string* body, const std::wstring& uri, bool drain,
                                        std::wstring& etag, std::wstring& location,
                                        ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlDocumentSender::SendPayload");
    location.clear();
    headers.clear();
    ZRIOStack::CHTTPNavigateParams params;
    params.SetHTTPRequestMethod(method);
    params.SetURI(uri.c_str());
    // Only a false `drain` changes the request flags.
    if (!drain) params.SetFlags(1);
    if (body != nullptr) {
        // The data given is the caller's string, which SendDocument keeps alive across all tries.
        params.SetData(reinterpret_cast<const BYTE*>(body->data()));
        params.SetDataLength(static_cast<ULONG>(body->size()), false);
        params.SetDataType(L"text/xml");
    }
    // The incoming `etag` feeds If-None-Match before it is overwritten below.
    SetIfNoneMatch(params, etag);
    const HRESULT nav = m_client->Navigate(&params, progress);
    // Only the HTTP client's own failures are logged; every failure is returned unchanged.
    if (FAILED(nav)) {
        if (IsClientFailure(nav))
            ZR_LOG(ZRLogging::LOG_ERROR, L"IHTTPClient::Navigate failed with result 0x%08X",
                   static_cast<unsigned>(nav));
        return zrLog.SetResult(nav);
    }
    // Headers are read even for an error status, so a caller can inspect a failed response's
    // headers.
    const int status = m_client->GetStatusCode();
    m_client->GetHeaders(headers);
    // Any status outside 200 to 206, for example 304 or 503, becomes an HTTP-status result that
    // SendDocument can test.
    if (status < 200 || status > 206) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"IHTTPClient::Navigate status is %08x %d", static_cast<unsigned>(status),
               status);
        return zrLog.SetResult(HttpStatusResult(status));
    }
    const wchar_t* tag = m_client->GetHeaderEntry(L"ETag");
    // A response without an ETag header empties the caller's tag.
    etag = tag != nullptr ? tag : L"";
    // Taken whole from the copy: a NUL inside is the text's, to be refused
    // with it, not an end that hides the rest.
    const auto where = headers.find(L"Location");
    location = where != headers.end() ? where->second : L"";
    // Returns Navigate's own success value, which may be a success code other than S_OK.
    return zrLog.SetResult(nav);
}

}  // namespace ZRDeviceModel
