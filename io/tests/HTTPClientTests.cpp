// The HTTP client against scripted response bytes: request bytes, body
// framings, status handling, authentication and the failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "CHTTPClient.h"
#include "Md5Hex.h"
#include "ScriptedConnection.h"
#include "io/CHTTPNavigateParams.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

using namespace ZRIOStack;
using ZRIOStack::testing::CScriptedConnection;
using ZRIOStack::testing::Md5Hex;
using ZRIOStack::testing::Script;
using ZRIOStack::testing::Step;

namespace {

// Pairs a scripted connection with a client built on it; `connection` is declared first, so it
// exists before the client is created from its address.
struct Exchange {
    CScriptedConnection connection;
    CHTTPClient* client;
    explicit Exchange(std::vector<Script> scripts, std::wstring address = L"10.0.0.5", std::wstring port = L"8080")
        : connection(std::move(scripts), std::move(address), std::move(port)),
          client(static_cast<CHTTPClient*>(CHTTPClientFactory::CreateHTTPClient(&connection)))
    {
    }
    // The destructor body runs before members are destroyed, so the client is disposed while its
    // connection still exists.
    ~Exchange() { client->Dispose(); }
    std::string Content() const
    {
        const BYTE* bytes = client->GetContent();
        // No content gives an empty string.
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), client->GetContentLength()) : std::string();
    }
};

// The value of `name="..."` or `name=...` inside a header line.
std::string Param(const std::string& text, const std::string& name)
{
    // The first match wins and an absent name gives "". A quoted value ends at the next quote; an
    // unquoted one ends at the next comma or CR, or at the end. Example: in `nc=00000001,
    // qop="auth"` the value of nc is 00000001.
    size_t at = text.find(name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 1;
    if (text[at] == '"') {
        size_t end = text.find('"', at + 1);
        return text.substr(at + 1, end - at - 1);
    }
    size_t end = text.find_first_of(",\r", at);
    return text.substr(at, end - at);
}

}  // namespace

// ---- request bytes ----------------------------------------------------------------

TEST(HTTPClientRequest, GoldenBytes)
{
    // Each case is one whole request. The expected bytes show the root put before the URI and the
    // header order Content-Length, Content-Type, HOST, then the extra headers.
    struct Case {
        const char* name;
        int method;
        const wchar_t* uri;
        const wchar_t* root;
        const char* body;  // null: no data
        // True drops Content-Length, but Content-Type is still sent, even when empty.
        bool noContentLength;
        const wchar_t* type;
        const wchar_t* extra;
        const wchar_t* address;
        // An empty port leaves the colon out of HOST; an IPv6 address loses its %zone and is put
        // in brackets.
        const wchar_t* port;
        const char* expected;
    } cases[] = {
        {"plain GET", HTTP_GET, L"/DevMgmt/DiscoveryTree.xml", L"", nullptr, false, L"", L"", L"10.0.0.5", L"8080",
         "GET /DevMgmt/DiscoveryTree.xml HTTP/1.1\r\nHOST: 10.0.0.5:8080\r\n\r\n"},
        {"PUT with root, body and header", HTTP_PUT, L"/x.xml", L"/root", "abc", false, L"text/xml",
         L"If-None-Match: abc", L"10.0.0.5", L"8080",
         "PUT /root/x.xml HTTP/1.1\r\nContent-Length: 3\r\nContent-Type: text/xml\r\nHOST: 10.0.0.5:8080\r\n"
         "If-None-Match: abc\r\n\r\nabc"},
        {"no Content-Length, empty type", HTTP_POST, L"/p", L"", "xy", true, L"", L"", L"10.0.0.5", L"80",
         "POST /p HTTP/1.1\r\nContent-Type: \r\nHOST: 10.0.0.5:80\r\n\r\nxy"},
        {"IPv6 with zone", HTTP_DELETE, L"/d", L"", nullptr, false, L"", L"", L"fe80::1%4", L"8080",
         "DELETE /d HTTP/1.1\r\nHOST: [fe80::1]:8080\r\n\r\n"},
        {"HEAD, no port", HTTP_HEAD, L"/h", L"", nullptr, false, L"", L"", L"10.0.0.5", L"",
         "HEAD /h HTTP/1.1\r\nHOST: 10.0.0.5\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh connection per case with one empty 200 response, so exactly one request is
        // recorded.
        Exchange exchange({{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}}, c.address, c.port);
        exchange.client->SetRoot(c.root);
        CHTTPNavigateParams params;
        params.SetHTTPRequestMethod(c.method);
        params.SetURI(c.uri);
        params.SetExtraHeaders(c.extra);
        params.SetDataType(c.type);
        if (c.body) {
            params.SetData(reinterpret_cast<const BYTE*>(c.body));
            params.SetDataLength(static_cast<ULONG>(std::strlen(c.body)), c.noContentLength);
        }
        EXPECT_EQ(S_OK, exchange.client->Navigate(&params, nullptr));
        ASSERT_EQ(1u, exchange.connection.requests.size());
        EXPECT_EQ(c.expected, exchange.connection.requests[0]);
    }
}

TEST(HTTPClientRequest, InvalidCallsOpenNothing)
{
    Exchange exchange({});
    EXPECT_EQ(HTTPError_InvalidCall, exchange.client->Navigate(L"", HTTP_GET, nullptr));
    // Method number 7 is not one the client accepts.
    EXPECT_EQ(HTTPError_InvalidCall, exchange.client->Navigate(L"/x", 7, nullptr));
    // A control character in the target would split the request.
    for (const wchar_t* uri : {L"/a\nX-Smuggled: 1", L"/a\rX: 1", L"/a\x85", L"/a\x7f"})
        EXPECT_EQ(HTTPError_InvalidCall, exchange.client->Navigate(uri, HTTP_GET, nullptr));
    EXPECT_EQ(HTTPError_InvalidCall, exchange.client->Navigate(static_cast<IHTTPNavigateParams*>(nullptr), nullptr));
    // No open was attempted, so every rejection above happens before the connection is used.
    EXPECT_EQ(0, exchange.connection.opens);
}

TEST(HTTPClientRequest, DrainsStaleBytesUnlessAsked)
{
    // The first response leaves stray bytes behind; the drain before the
    // second request reads them away with a 100 ms time-out.
    Exchange exchange({{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA"}, {"stale"}},
                       {{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nB"}}});
    ASSERT_EQ(S_OK, exchange.client->Navigate(L"/a", HTTP_GET, nullptr));
    ASSERT_EQ(S_OK, exchange.client->Navigate(L"/b", HTTP_GET, nullptr));
    EXPECT_EQ("B", exchange.Content());
    // Per Navigate, a 100 ms drain read comes first, then 30000 ms for the response. Content B
    // shows that the stale bytes never reached the parser.
    EXPECT_EQ((std::vector<ULONG>{100, 30000, 100, 30000}), exchange.connection.readTimeouts);

    Exchange noDrain({{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nC"}}});
    CHTTPNavigateParams params;
    params.SetURI(L"/c");
    params.SetFlags(HTTPFlag_NoDrain);
    ASSERT_EQ(S_OK, noDrain.client->Navigate(&params, nullptr));
    // With HTTPFlag_NoDrain no read time-out is set at all, not even the 30000 ms one.
    EXPECT_TRUE(noDrain.connection.readTimeouts.empty());
}

TEST(HTTPClientRequest, ClientCredentialsReachEveryRequest)
{
    Exchange exchange({{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}});
    exchange.client->SetUserName(L"admin");
    exchange.client->SetPassword(L"secret");
    CHTTPNavigateParams params;
    params.SetURI(L"/x");
    // This name is replaced by the client's, and the client's password is copied in as well.
    params.SetUserName(L"other");
    ASSERT_EQ(S_OK, exchange.client->Navigate(&params, nullptr));
    EXPECT_STREQ(L"admin", params.GetUserName());
    EXPECT_STREQ(L"secret", params.GetPassword());
}

// ---- response framing --------------------------------------------------------------

TEST(HTTPClientResponse, Framings)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Expected outcome per response script. The rules shown: bytes past Content-Length are kept
    // and chunk extensions are skipped. Chunked counts only as the whole Transfer-Encoding value.
    // A 3000-byte header passes, but 5000 bytes (over 4096) fails. 100 Continue is skipped. Bodies
    // of HEAD, 404 and length-less PUT are not read. Differing Content-Length values fail, while
    // repeated equal ones pass.
    struct Case {
        const char* name;
        int method;
        Script script;
        HRESULT result;
        // 0 when the status line is rejected and no status was parsed.
        int status;
        // Compared over its own size only, so kept extra bytes are not checked.
        std::string content;
        // -1 when no length was given; otherwise the parsed value, kept even when the body is
        // refused, as with -5 or 99999999999.
        long contentLength;
    } cases[] = {
        {"known length", HTTP_GET, {{ok + "Content-Length: 5\r\n\r\nhello"}}, S_OK, 200, "hello", 5},
        {"known length over many reads",
         HTTP_GET,
         {{ok + "Content-Le"}, {"ngth: 5\r\n\r\nhe"}, {"l"}, {"lo"}},
         S_OK,
         200,
         "hello",
         5},
        {"bytes beyond the length are kept",
         HTTP_GET,
         {{ok + "Content-Length: 2\r\n\r\nhello"}},
         S_OK,
         200,
         "hello",
         2},
        {"known length cut short",
         HTTP_GET,
         {{ok + "Content-Length: 9\r\n\r\nhel"}},
         HTTPError_IO_Read_Fail,
         200,
         "hel",
         9},
        {"chunked with extension",
         HTTP_GET,
         {{ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\na;x=1\r\n0123"}, {"456789\r\n0\r\n\r\n"}},
         S_OK,
         200,
         "hello0123456789",
         15},
        {"chunked one byte at a time",
         HTTP_GET,
         {{ok + "Transfer-Encoding: Chunked\r\n\r\n"},
          {"3"},
          {"\r"},
          {"\n"},
          {"a"},
          {"bc"},
          {"\r"},
          {"\n"},
          {"0"},
          {"\r\n"}},
         S_OK,
         200,
         "abc",
         3},
        {"chunk without CR LF after its data",
         HTTP_GET,
         {{ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloXX0\r\n\r\n"}},
         HTTPError_Fail,
         200,
         "hello",
         5},
        {"chunk size above the limit",
         HTTP_GET,
         {{ok + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n"}},
         HTTPError_Fail,
         200,
         "",
         -1},
        {"gzip, chunked is not chunked",
         HTTP_GET,
         {{ok + "Transfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc"}},
         S_OK,
         200,
         "3\r\nabc",
         6},
        {"unsized body ends at the time-out", HTTP_GET, {{ok + "\r\nabc"}, {"def"}}, S_OK, 200, "abcdef", 6},
        {"unsized body with a read failure",
         HTTP_GET,
         {{ok + "\r\nabc"}, {"", IOError_Fail}},
         HTTPError_IO_Read_Fail,
         200,
         "abc",
         3},
        {"header without blank after the colon",
         HTTP_GET,
         {{ok + "Content-Length:12\r\n\r\nxy"}},
         S_OK,
         200,
         "xy",
         2},
        {"PUT without length reads no body", HTTP_PUT, {{ok + "\r\nignored"}}, S_OK, 200, "", -1},
        {"HEAD reads no body", HTTP_HEAD, {{ok + "Content-Length: 1000\r\n\r\n"}}, S_OK, 200, "", 1000},
        {"204", HTTP_GET, {{"HTTP/1.1 204 No Content\r\n\r\n"}}, S_OK, 204, "", -1},
        {"304 keeps its length",
         HTTP_GET,
         {{"HTTP/1.1 304 Not Modified\r\nContent-Length: 7\r\n\r\n"}},
         S_OK,
         304,
         "",
         7},
        {"404 body is not read",
         HTTP_GET,
         {{"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc"}},
         S_OK,
         404,
         "",
         3},
        {"302 returned unchanged",
         HTTP_GET,
         {{"HTTP/1.1 302 Found\r\nLocation: http://x/y\r\n\r\n"}},
         S_OK,
         302,
         "",
         -1},
        {"100 then 200 in one read",
         HTTP_PUT,
         {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
         S_OK,
         200,
         "ok",
         2},
        {"100 then 200 in two reads",
         HTTP_GET,
         {{"HTTP/1.1 100 Continue\r\n\r\n"}, {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
         S_OK,
         200,
         "ok",
         2},
        {"malformed status line", HTTP_GET, {{"garbage\r\n\r\n"}}, HTTPError_IO_Read_Fail, 0, "", -1},
        {"status line without reason", HTTP_GET, {{"HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx"}}, S_OK, 200, "x", 1},
        {"status line without status",
         HTTP_GET,
         {{"HTTP/1.1 OK\r\nContent-Length: 1\r\n\r\nx"}},
         HTTPError_IO_Read_Fail,
         0,
         "",
         -1},
        {"status above 505", HTTP_GET, {{"HTTP/1.1 999 Odd\r\n\r\n"}}, HTTPError_IO_Read_Fail, 0, "", -1},
        {"no response at all", HTTP_GET, {}, HTTPError_IO_Read_Fail, 0, "", -1},
        {"header of 3000 bytes, then a chunked body",
         HTTP_GET,
         {{ok + "X-Big: " + std::string(3000, 'a') + "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"},
          {"lo\r\n0\r\n\r\n"}},
         S_OK,
         200,
         "hello",
         5},
        {"header larger than 4096 bytes",
         HTTP_GET,
         {{ok + "X-Big: " + std::string(5000, 'a') + "\r\n\r\n"}},
         HTTPError_IO_Read_Fail,
         0,
         "",
         -1},
        {"negative length", HTTP_GET, {{ok + "Content-Length: -5\r\n\r\n"}}, HTTPError_Fail, 200, "", -5},
        {"length above the body limit",
         HTTP_GET,
         {{ok + "Content-Length: 99999999999\r\n\r\n"}},
         HTTPError_Fail,
         200,
         "",
         99999999999L},
        {"two different lengths",
         HTTP_GET,
         {{ok + "Content-Length: 2\r\ncontent-length: 5\r\n\r\nhello"}},
         HTTPError_Fail,
         200,
         "",
         5},
        {"the same length twice",
         HTTP_GET,
         {{ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nhi"}},
         S_OK,
         200,
         "hi",
         2},
        {"length with letters", HTTP_GET, {{ok + "Content-Length: 12abc\r\n\r\nhello"}}, HTTPError_Fail, 200, "", 12},
        {"length as a list", HTTP_GET, {{ok + "Content-Length: 2, 2\r\n\r\nhi"}}, HTTPError_Fail, 200, "", 2},
        {"length with a sign", HTTP_GET, {{ok + "Content-Length: +2\r\n\r\nhi"}}, HTTPError_Fail, 200, "", 2},
        {"empty length", HTTP_GET, {{ok + "Content-Length: \r\n\r\nhi"}}, HTTPError_Fail, 200, "", 0},
        {"length with blanks around", HTTP_GET, {{ok + "Content-Length:  2 \r\n\r\nhi"}}, S_OK, 200, "hi", 2},
        {"403 without Location", HTTP_GET, {{"HTTP/1.1 403 Forbidden\r\n\r\n"}}, HTTPError_NoLocation, 403, "", -1},
        {"301 with a location without //",
         HTTP_GET,
         {{"HTTP/1.1 301 Moved\r\nLocation: /elsewhere\r\n\r\n"}},
         HTTPError_BadLocation,
         301,
         "",
         -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is a single session's reads; an empty one means nothing ever arrives.
        Exchange exchange({c.script});
        CHTTPNavigateParams params;
        params.SetHTTPRequestMethod(c.method);
        params.SetURI(L"/doc.xml");
        EXPECT_EQ(c.result, exchange.client->Navigate(&params, nullptr));
        EXPECT_EQ(c.status, exchange.client->GetStatusCode());
        const BYTE* bytes = exchange.client->GetContent();
        std::string content = bytes ? std::string(reinterpret_cast<const char*>(bytes), c.content.size()) : "";
        EXPECT_EQ(c.content, content);
        EXPECT_EQ(c.contentLength, exchange.client->GetContentLength());
        EXPECT_EQ(0, exchange.connection.sessions) << "every session opened is closed";
    }
}

TEST(HTTPClientResponse, StatusLineHeadersAndTrailers)
{
    // The trailer after the zero-size chunk is parsed like a header field. It is found by
    // GetHeaderEntry and appended to the raw header text, and lookups ignore case.
    Exchange exchange(
        {{{"HTTP/1.1 200 Fine Thing\r\nContent-Type: text/xml\r\nTrailer: X-Sum\r\n"
           "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Sum: 42\r\n\r\n"}}});
    ASSERT_EQ(S_OK, exchange.client->Navigate(L"/t", HTTP_GET, nullptr));
    EXPECT_EQ(L"Fine Thing", exchange.client->GetReasonPhrase());
    EXPECT_STREQ(L"text/xml", exchange.client->GetContentType());
    EXPECT_STREQ(L"text/xml", exchange.client->GetHeaderEntry(L"content-TYPE"));
    EXPECT_STREQ(L"42", exchange.client->GetHeaderEntry(L"X-Sum"));
    EXPECT_NE(nullptr, std::strstr(exchange.client->GetHeader(), "X-Sum: 42\r\n\r\n"));
    EXPECT_EQ("ok", exchange.Content());
}

TEST(HTTPClientResponse, CallerContentBufferAndCallbacks)
{
    // Static because the callback is a capture-less lambda and cannot reach a local variable.
    static std::string seen;
    seen.clear();
    Exchange exchange({{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123"}, {"456789"}}});
    BYTE storage[16] = {};
    // 16 bytes of room for a 10-byte body, starting empty.
    ContentBuffer buffer{storage, sizeof storage, 0};
    CHTTPNavigateParams params;
    params.SetURI(L"/c");
    params.SetContentBuffer(&buffer);
    params.SetReadContentCallback([](ContentBuffer* b, ULONG_PTR) {
        seen.assign(reinterpret_cast<char*>(b->pBuffer), b->used);
        return true;
    });
    ASSERT_EQ(S_OK, exchange.client->Navigate(&params, nullptr));
    EXPECT_EQ(10u, buffer.used);
    EXPECT_EQ("0123456789", std::string(reinterpret_cast<char*>(storage), 10));
    // The callback sees the accumulated buffer, so its last view holds all 10 bytes from both
    // reads.
    EXPECT_EQ("0123456789", seen);
    // A caller buffer takes the body in place of the client's own content.
    EXPECT_EQ(nullptr, exchange.client->GetContent());

    Exchange full({{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"}}});
    ContentBuffer small{storage, 4, 0};
    CHTTPNavigateParams smallParams;
    smallParams.SetURI(L"/c");
    smallParams.SetContentBuffer(&small);
    EXPECT_EQ(HTTPError_ContentBufferFull, full.client->Navigate(&smallParams, nullptr));
    // The buffer is filled to its 4-byte capacity before the failure is reported.
    EXPECT_EQ(4u, small.used);

    Exchange cancelled({{{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n01"}, {"23"}}});
    CHTTPNavigateParams cancelParams;
    cancelParams.SetURI(L"/c");
    // A content callback that returns false stops the read with Error_Cancelled.
    cancelParams.SetReadContentCallback([](ContentBuffer*, ULONG_PTR) { return false; });
    EXPECT_EQ(Error_Cancelled, cancelled.client->Navigate(&cancelParams, nullptr));
}

// ---- sessions -------------------------------------------------------------------------

TEST(HTTPClientSession, BusyRetriesWithinThePeriod)
{
    // The fake clock starts at 1000 ms, and the swap points g_pKernelApi at it, so the client's
    // waits move this clock.
    ZRWinApi::CFakeClockKernelApi clock(1000);
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);

    Exchange exchange({});
    exchange.connection.openResults = {IOError_Busy, IOError_Busy, IOError_Busy};
    // Three busy answers lead to three 200 ms waits (1000 to 1600, inside the 1500 ms period), and
    // the fourth open succeeds.
    EXPECT_EQ(S_OK, exchange.client->OpenSession(nullptr, 1500));
    EXPECT_EQ(4, exchange.connection.opens);
    EXPECT_EQ(1600u, clock.GetTickCount());  // three waits of 200 ms

    Exchange once({});
    once.connection.openResults = {IOError_Busy};
    // A period of 0 allows no retry, so one busy answer fails at once.
    EXPECT_EQ(HTTPError_DeviceBusy, once.client->OpenSession(nullptr, 0));
    EXPECT_EQ(1, once.connection.opens);

    Exchange mapped({});
    mapped.connection.openResults = {IOError_DeviceNotAvailable, IOError_Cancelled, Error_DeviceNotInstalled,
                                     IOError_Fail};
    // Each call takes the next open result in turn, showing how each open error maps to a client
    // error.
    EXPECT_EQ(HTTPError_DeviceNotAvailable, mapped.client->OpenSession(nullptr, 0));
    EXPECT_EQ(Error_Cancelled, mapped.client->OpenSession(nullptr, 0));
    EXPECT_EQ(Error_DeviceNotInstalled, mapped.client->OpenSession(nullptr, 0));
    EXPECT_EQ(HTTPError_OpenFail, mapped.client->OpenSession(nullptr, 0));
}

// An exception between taking and giving back a connection lock (a rethrown
// parse error, an allocation failure) leaves neither lock taken, and the
// session is closed before it reaches the caller.
TEST(HTTPClientSession, ExceptionInsideTheExchangeReleasesTheConnectionLocks)
{
    // Counts lock and unlock calls, so the test can see that each lock taken was given back.
    struct CThrowingConnection : CScriptedConnection {
        using CScriptedConnection::CScriptedConnection;
        int readHeld = 0;
        int writeHeld = 0;
        void LockRead() override { ++readHeld; }
        void UnlockRead() override { --readHeld; }
        void LockWrite() override { ++writeHeld; }
        void UnlockWrite() override { --writeHeld; }
        // The drain before the request reads nothing; the response throws.
        HRESULT Read(BYTE* buffer, ULONG size, ULONG* read, ZRUtils::IProgress* progress) override
        {
            if (!requests.empty()) throw std::runtime_error("parse error");
            return CScriptedConnection::Read(buffer, size, read, progress);
        }
    } connection{{Script{Step{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}}};
    IHTTPClient* client = CHTTPClientFactory::CreateHTTPClient(&connection);

    EXPECT_THROW(client->Navigate(L"/a", HTTP_GET, nullptr), std::runtime_error);
    // The request was sent before the throw, so the exception came from reading the response.
    EXPECT_EQ(1u, connection.requests.size());
    EXPECT_EQ(0, connection.readHeld);
    EXPECT_EQ(0, connection.writeHeld);
    // No session stays open after the exception.
    EXPECT_EQ(0, connection.sessions);
    client->Dispose();
}

// ---- authentication --------------------------------------------------------------------

TEST(HTTPClientAuth, BasicIsAnsweredOnce)
{
    const char* challenge =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n";
    // Both sessions answer 401, and the second 401 ends the exchange without a third try; Navigate
    // still returns S_OK with status 401.
    Exchange exchange({{{challenge}}, {{challenge}}});
    exchange.client->SetUserName(L"user");
    exchange.client->SetPassword(L"pass");
    EXPECT_EQ(S_OK, exchange.client->Navigate(L"/a", HTTP_GET, nullptr));
    EXPECT_EQ(401, exchange.client->GetStatusCode());
    ASSERT_EQ(2u, exchange.connection.requests.size());
    EXPECT_EQ(std::string::npos, exchange.connection.requests[0].find("Authorization"));
    // The first request carries no credentials; only the retry carries the expected Basic token.
    EXPECT_NE(std::string::npos, exchange.connection.requests[1].find("Authorization: Basic dXNlcjpwYXNz\r\n"));
}

TEST(HTTPClientAuth, DigestUriMatchesRequestLineAndResponseIsCorrect)
{
    // qop offers auth and auth-int: the client must pick auth and echo opaque back.
    Exchange exchange({{{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n0\", "
                         "qop=\"auth,auth-int\", opaque=\"op\"\r\nContent-Length: 0\r\n\r\n"}},
                       {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}});
    exchange.client->SetRoot(L"/root");
    exchange.client->SetUserName(L"user");
    exchange.client->SetPassword(L"pw");
    CHTTPNavigateParams params;
    params.SetURI(L"/DevMgmt/x.xml");
    ASSERT_EQ(S_OK, exchange.client->Navigate(&params, nullptr));
    EXPECT_EQ(200, exchange.client->GetStatusCode());
    // The scheme that answered the challenge is recorded on the params.
    EXPECT_EQ(AuthScheme_DigestAuth, params.GetAuthScheme());
    ASSERT_EQ(2u, exchange.connection.requests.size());
    const std::string& request = exchange.connection.requests[1];
    ASSERT_EQ(0u, request.find("GET /root/DevMgmt/x.xml HTTP/1.1\r\n"));
    size_t line = request.find("Authorization: Digest ");
    ASSERT_NE(std::string::npos, line);
    std::string header = request.substr(line, request.find("\r\n", line) - line);
    // The digest uri includes the root, matching the request line.
    EXPECT_EQ("/root/DevMgmt/x.xml", Param(header, "uri"));
    EXPECT_EQ("00000001", Param(header, "nc"));
    EXPECT_EQ("auth", Param(header, "qop"));
    EXPECT_EQ("op", Param(header, "opaque"));
    std::string cnonce = Param(header, "cnonce");
    EXPECT_EQ(32u, cnonce.size());
    std::string ha1 = Md5Hex("user:r:pw");
    std::string ha2 = Md5Hex("GET:/root/DevMgmt/x.xml");
    // The expected response is MD5 of HA1:nonce:nc:cnonce:qop:HA2, with HA1 =
    // MD5(user:realm:password) and HA2 = MD5(method:uri).
    EXPECT_EQ(Md5Hex(ha1 + ":n0:00000001:" + cnonce + ":auth:" + ha2), Param(header, "response"));

    CHTTPNavigateParams other;
    // A fresh params object draws its own cnonce, so the two differ.
    EXPECT_NE(cnonce, ZRUtils::WideToUtf8(other.GetCNonce())) << "client nonces are random";
}

TEST(HTTPClientAuth, DigestWithoutQop)
{
    // No blank follows the comma between the parameters.
    Exchange exchange({{{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\",nonce=\"abc\"\r\n"
                         "Content-Length: 0\r\n\r\n"}},
                       {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}});
    exchange.client->SetUserName(L"u");
    exchange.client->SetPassword(L"p");
    ASSERT_EQ(S_OK, exchange.client->Navigate(L"/a", HTTP_GET, nullptr));
    const std::string& request = exchange.connection.requests.at(1);
    // Without qop the header has neither qop nor cnonce, and the response is MD5 of HA1:nonce:HA2.
    EXPECT_EQ(std::string::npos, request.find("qop="));
    EXPECT_EQ(std::string::npos, request.find("cnonce="));
    EXPECT_EQ(Md5Hex(Md5Hex("u:r:p") + ":abc:" + Md5Hex("GET:/a")), Param(request, "response"));
}
