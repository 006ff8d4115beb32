// The parameter object of one HTTP request (method, URI, credentials, extra
// headers, body, flags, the caller's content buffer and callbacks) and the
// authentication state the client fills from a challenge.
//
// Not reference counted: the caller owns it (normally a local object), keeps
// the body bytes, the content-buffer descriptor and the callbacks alive until
// IHTTPClient::Navigate returns. During Navigate the client adds the "HOST"
// and "Authorization" extra headers and changes the authentication fields.
#pragma once

#include <map>
#include <string>

#include "platform/WinTypes.h"

namespace ZRIOStack {

// Request methods (GetHTTPRequestMethod / SetHTTPRequestMethod).
enum HTTPRequestMethod : int {
    HTTP_GET = 0,
    HTTP_PUT = 1,
    HTTP_POST = 2,
    HTTP_DELETE = 3,
    HTTP_HEAD = 4,
};

// Authentication schemes (GetAuthScheme / SetAuthScheme).
enum HTTPAuthScheme : int {
    AuthScheme_None = 0,
    AuthScheme_Basic = 1,
    AuthScheme_Digest = 2,         // Digest without qop
    AuthScheme_DigestAuth = 3,     // Digest, qop "auth"
    AuthScheme_DigestAuthInt = 4,  // Digest, qop "auth-int"
};

// Bit 0 of the flags: do not drain stale device data before sending.
constexpr int HTTPFlag_NoDrain = 0x1;

// The caller's content buffer: the body goes here instead of the client's
// own buffer. `used` advances as bytes arrive; the client never writes past
// `size`.
struct ContentBuffer {
    BYTE* pBuffer;
    ULONG size;
    ULONG used;
};

using SendStatusCallback = void (*)(const BYTE* bytes, ULONG count, ULONG_PTR param);
using ReadStatusCallback = void (*)(const BYTE* bytes, ULONG count, ULONG_PTR param);
// Answers false to cancel the request (the client then returns 0x83E8FFFE).
using ReadContentCallback = bool (*)(ContentBuffer* buffer, ULONG_PTR param);

// Extra headers, ordered by code-unit comparison of the names (case matters).
using HeaderMap = std::map<std::wstring, std::wstring>;

class IHTTPNavigateParams {
public:
    virtual ~IHTTPNavigateParams() = default;

    virtual const wchar_t* GetURI() = 0;
    virtual void SetURI(const wchar_t* uri) = 0;  // null empties
    virtual const wchar_t* GetUserName() = 0;
    virtual void SetUserName(const wchar_t* name) = 0;
    virtual const wchar_t* GetPassword() = 0;
    virtual void SetPassword(const wchar_t* password) = 0;
    virtual int GetHTTPRequestMethod() = 0;
    virtual void SetHTTPRequestMethod(int method) = 0;
    // Rebuilds the header text from the map: every entry as name ": " value CR LF.
    virtual const wchar_t* GetExtraHeaders() = 0;
    virtual void SetExtraHeaders(const HeaderMap& headers) = 0;
    // Adds lines "name: value" CR LF to the map; null or empty text empties it.
    virtual void SetExtraHeaders(const wchar_t* text) = 0;
    virtual const wchar_t* GetExtraHeader(const wchar_t* name) = 0;
    virtual void AddExtraHeader(const wchar_t* name, const wchar_t* value) = 0;
    virtual const wchar_t* GetDataType() = 0;
    virtual void SetDataType(const wchar_t* type) = 0;
    virtual ULONG GetDataLength(bool* noContentLength = nullptr) = 0;
    virtual void SetDataLength(ULONG length, bool noContentLength) = 0;
    virtual bool GetNoContentLength() = 0;
    virtual void SetNoContentLength(bool noContentLength) = 0;
    virtual const BYTE* GetData() = 0;
    virtual void SetData(const BYTE* data) = 0;
    virtual int GetFlags() = 0;
    virtual void SetFlags(int flags) = 0;
    virtual ContentBuffer* GetContentBuffer() = 0;
    virtual void SetContentBuffer(ContentBuffer* buffer) = 0;
    virtual ULONG_PTR GetSendStatusParam() = 0;
    virtual void SetSendStatusParam(ULONG_PTR param) = 0;
    virtual ULONG_PTR GetReadStatusParam() = 0;
    virtual void SetReadStatusParam(ULONG_PTR param) = 0;
    virtual ULONG_PTR GetReadContentParam() = 0;
    virtual void SetReadContentParam(ULONG_PTR param) = 0;
    virtual SendStatusCallback GetSendStatusCallback() = 0;
    virtual void SetSendStatusCallback(SendStatusCallback callback) = 0;
    virtual ReadStatusCallback GetReadStatusCallback() = 0;
    virtual void SetReadStatusCallback(ReadStatusCallback callback) = 0;
    virtual ReadContentCallback GetReadContentCallback() = 0;
    virtual void SetReadContentCallback(ReadContentCallback callback) = 0;
    virtual int GetAuthScheme() = 0;
    virtual void SetAuthScheme(int scheme) = 0;
    virtual bool TriedAuthenticating() = 0;
    virtual void SetTriedAuthenticating(bool tried) = 0;
    virtual const wchar_t* GetRealm() = 0;
    virtual void SetRealm(const wchar_t* realm) = 0;
    virtual const wchar_t* GetOpaque() = 0;
    virtual void SetOpaque(const wchar_t* opaque) = 0;
    virtual const wchar_t* GetNonce() = 0;
    virtual void SetNonce(const wchar_t* nonce) = 0;
    // The client nonce; made once per object (random) when still empty.
    virtual const wchar_t* GetCNonce() = 0;
    virtual void SetCNonce(const wchar_t* cnonce) = 0;
    // Counts up and answers the count as 8 lower-case hex digits.
    virtual const wchar_t* IncrNonceCount() = 0;
    virtual void ResetNonceCount() = 0;
    virtual ULONG GetNonceCount() = 0;
    virtual void SetNonceCount(ULONG count) = 0;
    virtual const wchar_t* GetNonceCountText() = 0;
    virtual void SetNonceCountText(const wchar_t* text) = 0;
    // "GET ", "PUT ", "POST ", "DELETE ", "HEAD " (trailing blank); false for
    // another method code, leaving `text` alone.
    virtual bool GetHTTPMethodText(std::wstring& text) = 0;
};

}  // namespace ZRIOStack
