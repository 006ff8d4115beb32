/*
 * Holds the settings for one HTTP request: the target, credentials, method, extra headers, body,
 * progress callbacks with their context values, and the state of a digest authentication exchange.
 * Text fields are stored as wide strings, and each getter returns a pointer into the object that
 * stays valid until that field is next set. Extra headers are kept in a map, so they can be set
 * whole, parsed from CRLF text, added one by one, or rendered back to text. The digest state holds
 * the nonce from the server, a client nonce made on first request, and a counter formatted as
 * eight hex digits for each retry.
 */
#include "io/CHTTPNavigateParams.h"

#include <sys/random.h>

#include <cwchar>

#include "IOLog.h"
#include "platform/utils/StringUtils.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::HTTPClientLogModule)

namespace ZRIOStack {

namespace {
// A null source clears the field, so the matching getters return an empty string and never null.
void Assign(std::wstring& field, const wchar_t* text)
{
    if (text)
        field = text;
    else
        field.clear();
}

// 128 random bits as 32 lower-case hex digits. The client nonce must not be
// predictable (a tick count is), or a captured response can be replayed.
std::wstring MakeRandomCNonce()
{
    unsigned char bytes[16] = {};
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop asks again for the rest until
    // all 16 are filled or a call returns nothing.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    // Each byte becomes two digits, high nibble first; for example 0xA7 gives "a7", so 16 bytes
    // give 32 characters.
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}
}  // namespace

CHTTPNavigateParams::CHTTPNavigateParams()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::CHTTPNavigateParams");
}

CHTTPNavigateParams::~CHTTPNavigateParams()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::~CHTTPNavigateParams");
}

const wchar_t* CHTTPNavigateParams::GetURI()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetURI");
    // The pointer stays valid only until SetURI changes m_uri. The other string getters below
    // follow the same rule for their own fields.
    return m_uri.c_str();
}

void CHTTPNavigateParams::SetURI(const wchar_t* uri)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetURI");
    Assign(m_uri, uri);
}

const wchar_t* CHTTPNavigateParams::GetUserName()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetUserName");
    return m_userName.c_str();
}

void CHTTPNavigateParams::SetUserName(const wchar_t* name)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetUserName");
    Assign(m_userName, name);
}

const wchar_t* CHTTPNavigateParams::GetPassword()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetPassword");
    return m_password.c_str();
}

void CHTTPNavigateParams::SetPassword(const wchar_t* password)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetPassword");
    Assign(m_password, password);
}

int CHTTPNavigateParams::GetHTTPRequestMethod()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetHTTPRequestMethod");
    return m_method;
}

void CHTTPNavigateParams::SetHTTPRequestMethod(int method)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetHTTPRequestMethod");
    m_method = method;
}

const wchar_t* CHTTPNavigateParams::GetExtraHeaders()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetExtraHeaders");
    // The text is rebuilt into a member on every call, so the returned pointer outlives the call
    // but is invalidated by the next one. For example {Accept: x} gives "Accept: x\r\n". Every
    // line ends in CRLF, the last included, and lines follow the map's iteration order.
    m_extraHeaderText.clear();
    for (const auto& [name, value] : m_extraHeaders) {
        m_extraHeaderText += name;
        m_extraHeaderText += L": ";
        m_extraHeaderText += value;
        m_extraHeaderText += L"\r\n";
    }
    return m_extraHeaderText.c_str();
}

void CHTTPNavigateParams::SetExtraHeaders(const HeaderMap& headers)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetExtraHeaders");
    // Skips copying when the caller passes this object's own map back in.
    if (&headers != &m_extraHeaders) m_extraHeaders = headers;
}

void CHTTPNavigateParams::SetExtraHeaders(const wchar_t* text)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetExtraHeaders");
    // Only null or empty text clears the headers. Non-empty text is merged into the existing map:
    // names it does not mention keep their values.
    if (!text || !*text) {
        m_extraHeaders.clear();
        return;
    }
    std::wstring_view rest(text);
    for (;;) {
        size_t colon = rest.find(L':');
        // If no colon remains anywhere, parsing stops, and any lines left are dropped.
        if (colon == std::wstring_view::npos) break;
        size_t crlf = rest.find(L"\r\n");
        size_t lineEnd = crlf == std::wstring_view::npos ? rest.size() : crlf;
        // A line without ':' before the next one is skipped rather than
        // letting the colon of a later line pull two lines together.
        if (colon > lineEnd) {
            // Here crlf cannot be npos, because a colon found in the last line would lie before
            // rest.size(), so skipping the line and its CRLF stays in range. For example,
            // "X\r\nA:1" finds colon 3 past lineEnd 1 and continues with "A:1".
            rest.remove_prefix(lineEnd + 2);
            continue;
        }
        // The name is taken as written, with no trimming. Only leading spaces are stripped from
        // the value, and trailing ones are kept. For example, "A:  1\r\nB:2" yields A="1" and then
        // B="2". A repeated name keeps its last value.
        std::wstring name(rest.substr(0, colon));
        std::wstring_view value = rest.substr(colon + 1, lineEnd - colon - 1);
        while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
        m_extraHeaders[name] = std::wstring(value);
        if (crlf == std::wstring_view::npos) break;
        rest.remove_prefix(crlf + 2);
    }
}

const wchar_t* CHTTPNavigateParams::GetExtraHeader(const wchar_t* name)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetExtraHeader");
    // Unlike the other getters, this one returns nullptr, both for a null name and for a header
    // that is not set. A found value stays valid until that header is changed.
    if (!name) return nullptr;
    auto it = m_extraHeaders.find(name);
    return it == m_extraHeaders.end() ? nullptr : it->second.c_str();
}

void CHTTPNavigateParams::AddExtraHeader(const wchar_t* name, const wchar_t* value)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::AddExtraHeader");
    if (!name) return;
    // A null value is stored as an empty string, and an existing header of that name is
    // overwritten.
    m_extraHeaders[name] = value ? value : L"";
}

const wchar_t* CHTTPNavigateParams::GetDataType()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetDataType");
    return m_dataType.c_str();
}

void CHTTPNavigateParams::SetDataType(const wchar_t* type)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetDataType");
    Assign(m_dataType, type);
}

ULONG CHTTPNavigateParams::GetDataLength(bool* noContentLength)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetDataLength");
    // The out-parameter is optional, so callers may pass null to get only the length.
    if (noContentLength) *noContentLength = m_noContentLength;
    return m_dataLength;
}

void CHTTPNavigateParams::SetDataLength(ULONG length, bool noContentLength)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetDataLength");
    // This call overwrites the no-content-length flag as well, so a later SetNoContentLength is
    // needed to change the flag alone.
    m_dataLength = length;
    m_noContentLength = noContentLength;
}

bool CHTTPNavigateParams::GetNoContentLength()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetNoContentLength");
    return m_noContentLength;
}

void CHTTPNavigateParams::SetNoContentLength(bool noContentLength)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetNoContentLength");
    m_noContentLength = noContentLength;
}

const BYTE* CHTTPNavigateParams::GetData()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetData");
    return m_data;
}

void CHTTPNavigateParams::SetData(const BYTE* data)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetData");
    // Only the pointer is kept. The bytes are neither copied nor freed here, so the caller must
    // keep them alive while the request uses them.
    m_data = data;
}

int CHTTPNavigateParams::GetFlags()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetFlags");
    return m_flags;
}

void CHTTPNavigateParams::SetFlags(int flags)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetFlags");
    m_flags = flags;
}

ContentBuffer* CHTTPNavigateParams::GetContentBuffer()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetContentBuffer");
    return m_contentBuffer;
}

void CHTTPNavigateParams::SetContentBuffer(ContentBuffer* buffer)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetContentBuffer");
    // The buffer pointer is stored as given and is not released by this class.
    m_contentBuffer = buffer;
}

ULONG_PTR CHTTPNavigateParams::GetSendStatusParam()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetSendStatusParam");
    return m_sendStatusParam;
}

void CHTTPNavigateParams::SetSendStatusParam(ULONG_PTR param)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetSendStatusParam");
    m_sendStatusParam = param;
}

ULONG_PTR CHTTPNavigateParams::GetReadStatusParam()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetReadStatusParam");
    return m_readStatusParam;
}

void CHTTPNavigateParams::SetReadStatusParam(ULONG_PTR param)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetReadStatusParam");
    m_readStatusParam = param;
}

ULONG_PTR CHTTPNavigateParams::GetReadContentParam()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetReadContentParam");
    return m_readContentParam;
}

void CHTTPNavigateParams::SetReadContentParam(ULONG_PTR param)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetReadContentParam");
    m_readContentParam = param;
}

SendStatusCallback CHTTPNavigateParams::GetSendStatusCallback()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetSendStatusCallback");
    return m_sendStatusCallback;
}

void CHTTPNavigateParams::SetSendStatusCallback(SendStatusCallback callback)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetSendStatusCallback");
    m_sendStatusCallback = callback;
}

ReadStatusCallback CHTTPNavigateParams::GetReadStatusCallback()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetReadStatusCallback");
    return m_readStatusCallback;
}

void CHTTPNavigateParams::SetReadStatusCallback(ReadStatusCallback callback)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetReadStatusCallback");
    m_readStatusCallback = callback;
}

ReadContentCallback CHTTPNavigateParams::GetReadContentCallback()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetReadContentCallback");
    return m_readContentCallback;
}

void CHTTPNavigateParams::SetReadContentCallback(ReadContentCallback callback)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetReadContentCallback");
    m_readContentCallback = callback;
}

int CHTTPNavigateParams::GetAuthScheme()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetAuthScheme");
    return m_authScheme;
}

void CHTTPNavigateParams::SetAuthScheme(int scheme)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetAuthScheme");
    m_authScheme = scheme;
}

bool CHTTPNavigateParams::TriedAuthenticating()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::TriedAuthenticating");
    return m_triedAuthenticating;
}

void CHTTPNavigateParams::SetTriedAuthenticating(bool tried)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetTriedAuthenticating");
    m_triedAuthenticating = tried;
}

const wchar_t* CHTTPNavigateParams::GetRealm()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetRealm");
    return m_realm.c_str();
}

void CHTTPNavigateParams::SetRealm(const wchar_t* realm)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetRealm");
    Assign(m_realm, realm);
}

const wchar_t* CHTTPNavigateParams::GetOpaque()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetOpaque");
    return m_opaque.c_str();
}

void CHTTPNavigateParams::SetOpaque(const wchar_t* opaque)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetOpaque");
    Assign(m_opaque, opaque);
}

const wchar_t* CHTTPNavigateParams::GetNonce()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetNonce");
    return m_nonce.c_str();
}

void CHTTPNavigateParams::SetNonce(const wchar_t* nonce)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetNonce");
    Assign(m_nonce, nonce);
}

const wchar_t* CHTTPNavigateParams::GetCNonce()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetCNonce");
    // The client nonce is made once and then reused until SetCNonce changes it. Setting it to null
    // or empty makes the next call generate a fresh random one.
    if (m_cnonce.empty()) m_cnonce = MakeRandomCNonce();
    return m_cnonce.c_str();
}

void CHTTPNavigateParams::SetCNonce(const wchar_t* cnonce)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::SetCNonce");
    Assign(m_cnonce, cnonce);
}

const wchar_t* CHTTPNavigateParams::IncrNonceCount()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::IncrNonceCount");
    // The count is incremented before formatting, so the first call after a reset returns
    // "00000001". A count of 26 gives "0000001a".
    ++m_nonceCount;
    m_nonceCountText = ZRUtils::FormatW(L"%08x", m_nonceCount);
    return m_nonceCountText.c_str();
}

void CHTTPNavigateParams::ResetNonceCount()
{
    // The formatted text is left as it was, so GetNonceCountText still returns the previous value
    // until IncrNonceCount runs again.
    m_nonceCount = 0;
}

ULONG CHTTPNavigateParams::GetNonceCount()
{
    return m_nonceCount;
}

void CHTTPNavigateParams::SetNonceCount(ULONG count)
{
    // Only the number changes; the text is refreshed by the next IncrNonceCount.
    m_nonceCount = count;
}

const wchar_t* CHTTPNavigateParams::GetNonceCountText()
{
    return m_nonceCountText.c_str();
}

void CHTTPNavigateParams::SetNonceCountText(const wchar_t* text)
{
    Assign(m_nonceCountText, text);
}

bool CHTTPNavigateParams::GetHTTPMethodText(std::wstring& text)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPNavigateParams::GetHTTPMethodText");
    // Each name ends in a space so it can start a request line directly. The table is indexed by
    // m_method itself, so its order must match the method values from HTTP_GET through HTTP_HEAD.
    // A value outside that range returns false and leaves text untouched.
    static const wchar_t* const names[] = {L"GET ", L"PUT ", L"POST ", L"DELETE ", L"HEAD "};
    if (m_method < HTTP_GET || m_method > HTTP_HEAD) return false;
    text = names[m_method];
    return true;
}

}  // namespace ZRIOStack
