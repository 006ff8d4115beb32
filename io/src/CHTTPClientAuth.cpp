// Authentication challenges and redirections of the HTTP client.
#include <cwctype>
#include <map>

#include "CHTTPClient.h"
#include "IOLog.h"
#include "RedirectLocation.h"
#include "TraceMask.h"
#include "io/CIOFactory.h"
#include "io/IDeviceConnection.h"
#include "platform/utils/StringHelpers.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::HTTPClientLogModule)

using ZRLogging::LOG_ERROR;
using ZRLogging::LOG_WARNING;

namespace ZRIOStack {

namespace {
// Returns a copy with every wide character passed through towlower under the current C locale;
// used so that "Realm" and "realm" end up under the same map key.
std::wstring Lower(std::wstring text)
{
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// name=value pairs separated by commas outside double quotes; quotes
// removed from values, names lower-cased, the last of a repeated name wins.
std::map<std::wstring, std::wstring> ParseDigestParameters(const std::wstring& text)
{
    std::map<std::wstring, std::wstring> result;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == L' ') ++i;
        size_t start = i;
        bool quoted = false;
        // Scans to the next comma, but a comma inside a quoted span does not end the item because
        // each double quote flips `quoted`; for `realm="a,b", nonce="x"` the items are
        // `realm="a,b"` and `nonce="x"`, the blank before the second being skipped on the next
        // round.
        while (i < text.size() && (quoted || text[i] != L',')) {
            if (text[i] == L'"') quoted = !quoted;
            ++i;
        }
        std::wstring item = text.substr(start, i - start);
        // Steps over the separating comma so the next item starts after it; at the end of the text
        // `i` stays at the size and the outer loop stops.
        if (i < text.size()) ++i;  // the comma
        size_t equals = item.find(L'=');
        // An item with no '=' is dropped, such as a bare token or the empty piece between two
        // adjacent commas.
        if (equals == std::wstring::npos) continue;
        std::wstring value;
        // The name is split off at the first '=', so later '=' signs stay in the value:
        // `opaque="ab=="` gives name "opaque" and value `ab==`; every double quote is removed, not
        // only the outer pair.
        for (wchar_t c : item.substr(equals + 1))
            if (c != L'"') value += c;
        result[Lower(item.substr(0, equals))] = value;
    }
    return result;
}
}  // namespace

// Reads the WWW-Authenticate entry of the parsed response and records the scheme on the current
// navigate params, plus realm, nonce and opaque for Digest; with no challenge or no params nothing
// changes. SetHeaders and ReadResponse (on a 401) call it after the header entries are parsed.
void CHTTPClient::SetupAuthentication()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::SetupAuthentication");
    const wchar_t* challenge = GetHeaderEntry(L"WWW-Authenticate");
    if (!challenge || !m_currentParams) return;
    std::wstring text = challenge;
    // The scheme is the text before the first blank, so a challenge that is a lone word with no
    // blank leaves the params as they were.
    size_t blank = text.find(L' ');
    if (blank == std::wstring::npos) return;
    std::wstring scheme = text.substr(0, blank);
    // Basic takes nothing from the challenge's parameters, so only the scheme is set.
    if (ZRUtils::EqualsNoCase(scheme, L"Basic")) {
        m_currentParams->SetAuthScheme(AuthScheme_Basic);
        return;
    }
    // Any scheme other than Basic or Digest (compared without case) leaves the params unchanged.
    if (!ZRUtils::EqualsNoCase(scheme, L"Digest")) return;
    while (blank < text.size() && text[blank] == L' ') ++blank;
    auto parameters = ParseDigestParameters(text.substr(blank));
    // operator[] inserts an empty value for a missing key, so an absent qop, realm, nonce or
    // opaque is handled as an empty string; the reference stays valid because later map insertions
    // do not move existing elements.
    const std::wstring& qop = parameters[L"qop"];
    int digestScheme = AuthScheme_Digest;
    // qop "auth" alone, or a list containing "auth," such as "auth,auth-int", selects DigestAuth;
    // "auth-int" alone selects DigestAuthInt; an empty or other qop keeps plain Digest.
    if (qop == L"auth" || qop.find(L"auth,") != std::wstring::npos)
        digestScheme = AuthScheme_DigestAuth;
    else if (qop.find(L"auth-int") != std::wstring::npos)
        digestScheme = AuthScheme_DigestAuthInt;
    m_currentParams->SetAuthScheme(digestScheme);
    // These c_str pointers belong to the local map and remain valid only until this method
    // returns.
    m_currentParams->SetRealm(parameters[L"realm"].c_str());
    m_currentParams->SetNonce(parameters[L"nonce"].c_str());
    m_currentParams->SetOpaque(parameters[L"opaque"].c_str());
}

// Gets a secure or plain network connection from the factory, adds a reference and initializes it
// with `address`; any result other than S_OK from Initialize disposes it and returns null. On
// success the caller owns the reference and ends it with Dispose, as HandleRedirection does.
IDeviceConnection* CHTTPClient::CreateRedirectedNetworkConnection(bool secure, const std::wstring& address)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::CreateRedirectedNetworkConnection");
    IDeviceConnection* connection = CIOFactory::CreateNetworkConnection(secure);
    if (!connection) return nullptr;
    connection->AddRef();
    if (connection->Initialize(address.c_str()) != S_OK) {
        connection->Dispose();
        return nullptr;
    }
    return connection;
}

// Removes what would carry the credentials to another origin.
void CHTTPClient::StripCredentials(IHTTPNavigateParams* params)
{
    params->SetUserName(nullptr);
    params->SetPassword(nullptr);
    params->SetAuthScheme(AuthScheme_None);
    if (params->GetExtraHeader(L"Authorization")) {
        // The extra headers are copied into a local string before any SetExtraHeaders call, so the
        // rebuild never reads from the block it replaces.
        std::wstring headers = params->GetExtraHeaders();
        std::wstring kept;
        size_t start = 0;
        // Splits the block into lines that keep their CR LF; a last line with no CR LF runs to the
        // end of the text.
        while (start < headers.size()) {
            size_t end = headers.find(L"\r\n", start);
            end = end == std::wstring::npos ? headers.size() : end + 2;
            std::wstring line = headers.substr(start, end - start);
            // Lines starting with "Authorization:" are dropped and all others kept in order:
            // "Accept: x\r\nAuthorization: Basic y\r\n" leaves "Accept: x\r\n".
            if (line.compare(0, 14, L"Authorization:") != 0) kept += line;
            start = end;
        }
        params->SetExtraHeaders(static_cast<const wchar_t*>(nullptr));
        params->SetExtraHeaders(kept.c_str());
    }
}

// Follows a 301, 307 or 403 response: resolves the Location, opens a connection to the target,
// swaps it in as m_connection, re-runs Navigate with the new URI, then restores the previous
// connection and any stripped credentials. Any other status returns S_OK and leaves the response
// as it is.
HRESULT CHTTPClient::HandleRedirection(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CHTTPClient::HandleRedirection");
    if (m_statusCode != 301 && m_statusCode != 307 && m_statusCode != 403) return S_OK;
    // The caller's own session on the current connection is left alone:
    // Navigate closes the one it opened.
    IHTTPNavigateParams* params = m_currentParams;
    const wchar_t* locationText = GetHeaderEntry(L"Location");
    // A followed status that carries no Location entry fails instead of being returned as the
    // response.
    if (!locationText) return zrLog.SetResult(HTTPError_NoLocation);
    std::wstring location = locationText;
    const wchar_t* uri = params ? params->GetURI() : nullptr;
    RedirectTarget target;
    const wchar_t* printerHost = m_connection->GetAddress();
    // SplitRedirectLocation resolves the Location against the current URI, zone and the current
    // connection's address into target.secure, target.address and target.uri; a null URI or
    // address is passed as an empty string.
    if (FAILED(SplitRedirectLocation(location, uri ? uri : L"", m_zone, printerHost ? printerHost : L"", target))) {
        ZR_LOG(LOG_ERROR, L"Redirection to %s refused: a printer's documents come from that printer",
               MaskTraceSecrets(location).c_str());
        return zrLog.SetResult(HTTPError_BadLocation);
    }
    // m_redirectDepth is raised around each nested Navigate, so at most MaxRedirections redirects
    // are followed in a chain before this fails.
    if (m_redirectDepth >= MaxRedirections) {
        ZR_LOG(LOG_ERROR, L"Redirection limit of %d reached at %s", MaxRedirections,
               MaskTraceSecrets(location).c_str());
        return zrLog.SetResult(HTTPError_Fail);
    }
    const bool secure = target.secure;
    const std::wstring& address = target.address;
    const std::wstring& newUri = target.uri;

    IDeviceConnection* redirected = CreateRedirectedNetworkConnection(secure, address);
    if (!redirected) return S_OK;  // the redirection status stays the response

    // Credentials go only to the origin they were given for.
    auto same = [](const wchar_t* a, const wchar_t* b) { return ZRUtils::EqualsNoCase(a ? a : L"", b ? b : L""); };
    // Same origin needs the target's secure flag to equal m_connection->SupportsNavigate() and the
    // address and port to match without case, null counting as empty; a target on the same host
    // and port with a different secure flag therefore counts as another origin.
    bool sameOrigin = secure == m_connection->SupportsNavigate() &&
                      same(redirected->GetAddress(), m_connection->GetAddress()) &&
                      same(redirected->GetPort(), m_connection->GetPort());
    // Only the user name and password are saved here; StripCredentials also resets the scheme and
    // removes Authorization extra headers, which the restore below does not put back.
    std::wstring savedUser, savedPassword;
    bool savedWithhold = m_withholdCredentials;
    if (!sameOrigin && params) {
        ZR_LOG(LOG_WARNING, L"Redirection to another origin (%s): credentials are not sent there",
               MaskTraceSecrets(address).c_str());
        savedUser = params->GetUserName();
        savedPassword = params->GetPassword();
        StripCredentials(params);
        // The previous flag value is saved so a nested redirection that sets it again is unwound
        // to the right value.
        m_withholdCredentials = true;
    }

    // Restores happen in reverse order after Navigate: depth first, then m_connection, and only
    // then is the redirected connection disposed, so m_connection never points at a disposed
    // connection.
    IDeviceConnection* previous = m_connection;
    m_connection = redirected;
    if (params) params->SetURI(newUri.c_str());
    // Each followed redirect appends the raw Location text, which GetRedirectLocations returns.
    m_redirectLocations.push_back(location);
    ++m_redirectDepth;
    // Without params Navigate is not called and the result is HTTPError_InvalidCall, though the
    // location has been recorded and the connection is still disposed below.
    HRESULT hr = params ? Navigate(params, progress) : HTTPError_InvalidCall;
    --m_redirectDepth;
    m_connection = previous;
    redirected->Dispose();
    // The params keep the redirected URI; only the user name, password and withhold flag are put
    // back.
    if (!sameOrigin && params) {
        params->SetUserName(savedUser.c_str());
        params->SetPassword(savedPassword.c_str());
        m_withholdCredentials = savedWithhold;
    }
    return zrLog.SetResult(hr);
}

}  // namespace ZRIOStack
