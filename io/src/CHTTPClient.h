// The HTTP/1.1 client over one device connection (see io/IHTTPClient.h).
//
// Request side in CHTTPClient.cpp, response reading in
// CHTTPClientResponse.cpp, authentication and redirection in
// CHTTPClientAuth.cpp.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "TraceMask.h"
#include "io/IHTTPClient.h"
#include "io/IOErrors.h"
#include "platform/utils/TickCountHelper.h"

namespace ZRIOStack {

class CHTTPClient : public IDisposableImpl, public IHTTPClient {
public:
    // Adds a reference to `connection` (may be null).
    explicit CHTTPClient(IDeviceConnection* connection);
    ~CHTTPClient() override;

    HRESULT Initialize(IDeviceConnection* connection) override;
    void SetRoot(const wchar_t* root) override;
    const wchar_t* GetRoot() override;
    HRESULT OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs) override;
    HRESULT CloseSession() override;
    HRESULT Navigate(IHTTPNavigateParams* params, ZRUtils::IProgress* progress) override;
    HRESULT Navigate(const wchar_t* uri, int method, ZRUtils::IProgress* progress) override;
    void SetUserName(const wchar_t* name) override;
    void SetPassword(const wchar_t* password) override;
    const wchar_t* GetRequest() override;
    IDeviceConnection* GetConnection() override;
    int GetStatusCode() override;
    const char* GetHeader() override;
    ULONG GetHeaderLength() override;
    const BYTE* GetContent() override;
    long GetContentLength() override;
    const wchar_t* GetContentType() override;
    const wchar_t* GetHeaderEntry(const wchar_t* name) override;
    void GetHeaders(ResponseHeaderMap& headers) override;
    void SetStatusCode(int status) override;
    void SetContent(const BYTE* bytes, ULONG count) override;
    void SetHeaders(const char* rawHeader) override;
    bool GetRedirectLocations(std::list<std::wstring>& locations) override;
    void ResetRequest() override;

    // Largest body the client accepts (Content-Length, chunks, unsized).
    static constexpr size_t MaxContentLength = 64u * 1024u * 1024u;
    // Redirections followed for one request before it fails.
    static constexpr int MaxRedirections = 5;
    static constexpr ULONG HeaderBufferSize = 4096;
    // The header buffer starts at this size and doubles up to HeaderBufferSize:
    // it is held while the answer is awaited, by every worker at once.
    static constexpr ULONG FirstHeaderBuffer = 1024;
    // First allocation of a body buffer; it doubles as bytes arrive.
    static constexpr ULONG InitialContentBuffer = 64u * 1024u;

    const std::wstring& GetReasonPhrase() const { return m_reasonPhrase; }

    // The whole of one request (the drain, sending, reading, the
    // authentication retry and redirections) must end within this many
    // milliseconds: the open and write time-outs plus twice the read time-out
    // (one wait for the answer, one for its body). Per-read time-outs alone
    // let a printer that trickles bytes keep a request going for ever.
    // INFINITE for a connection without a read time-out.
    static DWORD TotalDeadline(IDeviceConnection* connection);

private:
    friend struct CHTTPClientFuzzAccess;  // the response reader's fuzz target

    // ---- request side ----
    HRESULT NavigateOnce(IHTTPNavigateParams* params, ZRUtils::IProgress* progress);
    HRESULT BuildRequest(IHTTPNavigateParams* params);
    std::wstring BuildDigestAuthorization(IHTTPNavigateParams* params, const std::wstring& method);
    HRESULT SendRequest(ZRUtils::IProgress* progress);
    HRESULT SendData(const BYTE* bytes, ULONG count, ULONG* written, ZRUtils::IProgress* progress);
    void EmptyDeviceRespone();

    // ---- response side ----
    HRESULT ReadResponse(ZRUtils::IProgress* progress);
    AnswerFraming AnswerFramingOf(const wchar_t* encoding, const wchar_t* length, int method, size_t withHeader);
    HRESULT ReadHeader(std::vector<BYTE>& buffer, ULONG& filled, ZRUtils::IProgress* progress);
    HRESULT ParseResponseHeader(ULONG length, const char* rawHeader);
    HRESULT ParseStatusFromHeader(ULONG length, const char* rawHeader, size_t* statusLine);
    bool ParseHeader(const char* line, size_t length);
    static HRESULT FindNextHeaderLen(const char* bytes, size_t count, size_t* lineLength);
    HRESULT ReadContentChunked(std::vector<BYTE>& buffer, ULONG& filled, ULONG position,
                               ZRUtils::IProgress* progress);
    HRESULT ReadTrailers(std::vector<BYTE>& buffer, ULONG& filled, ULONG& position, ZRUtils::IProgress* progress);
    HRESULT FillLine(std::vector<BYTE>& buffer, ULONG& filled, ULONG& position, ULONG* lineEnd,
                     ZRUtils::IProgress* progress);
    HRESULT ReadData(BYTE* bytes, ULONG count, ULONG* read, ZRUtils::IProgress* progress);
    // One read of the connection, its wait cut to what is left of the
    // request's deadline; IOError_Timeout without a read once it has passed.
    HRESULT ReadBeforeDeadline(BYTE* bytes, ULONG count, ULONG* read, ZRUtils::IProgress* progress);
    bool DeadlinePassed();
    HRESULT ReadContentNumBytes(ULONG* read, ULONG wanted, ZRUtils::IProgress* progress);
    HRESULT CreateContentBufferIfNeeded(ULONG size);
    HRESULT CopyDataToContentBuffer(ULONG count, const BYTE* bytes);
    HRESULT GrowContentBuffer(size_t needed);
    void FreeContentBuffer();

    // ---- authentication and redirection ----
    void SetupAuthentication();
    HRESULT HandleRedirection(ZRUtils::IProgress* progress);
    IDeviceConnection* CreateRedirectedNetworkConnection(bool secure, const std::wstring& address);
    void StripCredentials(IHTTPNavigateParams* params);

    ResponseHeaderMap m_responseHeaders;
    std::wstring m_root;
    std::wstring m_request;
    std::wstring m_zone;
    IHTTPNavigateParams* m_currentParams = nullptr;
    std::wstring m_userName;
    std::wstring m_password;
    IDeviceConnection* m_connection = nullptr;
    int m_statusCode = 0;
    std::wstring m_reasonPhrase;
    std::string m_rawHeader;
    std::vector<BYTE> m_content;  // capacity = size(); the body is the first m_contentUsed bytes
    bool m_hasContentBuffer = false;
    size_t m_contentUsed = 0;
    std::list<std::wstring> m_redirectLocations;
    std::recursive_mutex m_lock;
    int m_redirectDepth = 0;
    int m_navigateDepth = 0;                  // Navigate calls on the stack (retry, redirections)
    ZRUtils::CTickCountHelper m_deadline{0};  // of the outermost Navigate
    DWORD m_deadlineMs = 0;
    bool m_deadlinePassed = false;
    bool m_withholdCredentials = false;       // a redirection left the origin
    bool m_conflictingContentLength = false;  // the last header gave two different lengths
    bool m_answerReadToEnd = false;           // the last answer was read to its framed end
    size_t m_answerBytesRead = 0;             // by ReadData since the answer's reading began
};

}  // namespace ZRIOStack
