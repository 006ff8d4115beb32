// The request-parameter object every caller of the HTTP client fills.
#pragma once

#include "io/IHTTPNavigateParams.h"

namespace ZRIOStack {

// Stores each request field in a member of its own. Copying is deleted, so one object serves one
// request; the body bytes, content buffer and callbacks stay pointers owned by the caller.
class CHTTPNavigateParams : public IHTTPNavigateParams {
public:
    CHTTPNavigateParams();
    ~CHTTPNavigateParams() override;
    CHTTPNavigateParams(const CHTTPNavigateParams&) = delete;
    CHTTPNavigateParams& operator=(const CHTTPNavigateParams&) = delete;

    const wchar_t* GetURI() override;
    void SetURI(const wchar_t* uri) override;
    const wchar_t* GetUserName() override;
    void SetUserName(const wchar_t* name) override;
    const wchar_t* GetPassword() override;
    void SetPassword(const wchar_t* password) override;
    int GetHTTPRequestMethod() override;
    void SetHTTPRequestMethod(int method) override;
    const wchar_t* GetExtraHeaders() override;
    void SetExtraHeaders(const HeaderMap& headers) override;
    void SetExtraHeaders(const wchar_t* text) override;
    const wchar_t* GetExtraHeader(const wchar_t* name) override;
    void AddExtraHeader(const wchar_t* name, const wchar_t* value) override;
    const wchar_t* GetDataType() override;
    void SetDataType(const wchar_t* type) override;
    // The optional out-parameter also reports the no-Content-Length flag in the same call.
    ULONG GetDataLength(bool* noContentLength = nullptr) override;
    void SetDataLength(ULONG length, bool noContentLength) override;
    bool GetNoContentLength() override;
    void SetNoContentLength(bool noContentLength) override;
    const BYTE* GetData() override;
    void SetData(const BYTE* data) override;
    int GetFlags() override;
    void SetFlags(int flags) override;
    ContentBuffer* GetContentBuffer() override;
    void SetContentBuffer(ContentBuffer* buffer) override;
    ULONG_PTR GetSendStatusParam() override;
    void SetSendStatusParam(ULONG_PTR param) override;
    ULONG_PTR GetReadStatusParam() override;
    void SetReadStatusParam(ULONG_PTR param) override;
    ULONG_PTR GetReadContentParam() override;
    void SetReadContentParam(ULONG_PTR param) override;
    SendStatusCallback GetSendStatusCallback() override;
    void SetSendStatusCallback(SendStatusCallback callback) override;
    ReadStatusCallback GetReadStatusCallback() override;
    void SetReadStatusCallback(ReadStatusCallback callback) override;
    ReadContentCallback GetReadContentCallback() override;
    void SetReadContentCallback(ReadContentCallback callback) override;
    int GetAuthScheme() override;
    void SetAuthScheme(int scheme) override;
    bool TriedAuthenticating() override;
    void SetTriedAuthenticating(bool tried) override;
    const wchar_t* GetRealm() override;
    void SetRealm(const wchar_t* realm) override;
    const wchar_t* GetOpaque() override;
    void SetOpaque(const wchar_t* opaque) override;
    const wchar_t* GetNonce() override;
    void SetNonce(const wchar_t* nonce) override;
    const wchar_t* GetCNonce() override;
    void SetCNonce(const wchar_t* cnonce) override;
    const wchar_t* IncrNonceCount() override;
    void ResetNonceCount() override;
    ULONG GetNonceCount() override;
    void SetNonceCount(ULONG count) override;
    const wchar_t* GetNonceCountText() override;
    void SetNonceCountText(const wchar_t* text) override;
    bool GetHTTPMethodText(std::wstring& text) override;

private:
    std::wstring m_uri;
    std::wstring m_userName;
    std::wstring m_password;
    // A freshly made object sends GET until SetHTTPRequestMethod changes it.
    int m_method = HTTP_GET;
    // Storage for the header text that GetExtraHeaders rebuilds from m_extraHeaders.
    std::wstring m_extraHeaderText;
    std::wstring m_dataType;
    ULONG m_dataLength = 0;
    bool m_noContentLength = false;
    // The caller's body bytes, not owned; they must stay alive until Navigate returns.
    const BYTE* m_data = nullptr;
    int m_flags = 0;
    // The caller's descriptor, not owned; the client fills it up to its size and advances `used`.
    ContentBuffer* m_contentBuffer = nullptr;
    // These three values are handed back unchanged to the matching callbacks.
    ULONG_PTR m_sendStatusParam = 0;
    ULONG_PTR m_readStatusParam = 0;
    ULONG_PTR m_readContentParam = 0;
    SendStatusCallback m_sendStatusCallback = nullptr;
    ReadStatusCallback m_readStatusCallback = nullptr;
    ReadContentCallback m_readContentCallback = nullptr;
    // Keyed with case-sensitive comparison, so "Host" and "HOST" stay separate entries.
    HeaderMap m_extraHeaders;
    // Starts with no scheme; the client sets this and the realm, opaque and nonce fields from a
    // challenge.
    int m_authScheme = AuthScheme_None;
    bool m_triedAuthenticating = false;
    std::wstring m_realm;
    std::wstring m_opaque;
    std::wstring m_nonce;
    // Stays empty until GetCNonce makes a random value once for this object.
    std::wstring m_cnonce;
    // Starts at 0, so the first IncrNonceCount gives 1 and the text "00000001".
    ULONG m_nonceCount = 0;
    std::wstring m_nonceCountText;
};

}  // namespace ZRIOStack
