// Redirections followed by the HTTP client over real TCP connections to
// loopback servers: the new connection and URI, the depth limit, and
// credentials kept to the origin they belong to.
#include <gtest/gtest.h>
#include <unistd.h>

#include "CHTTPClient.h"
#include "CIONetwork.h"
#include "LoopbackServer.h"
#include "RedirectLocation.h"
#include "io/CHTTPNavigateParams.h"
#include "platform/utils/StringUtils.h"

using namespace ZRIOStack;
using ZRIOStack::testing::CLoopbackServer;

namespace {

// A redirect answer with the given status and Location and an empty body. The reason phrase is
// "Moved" whatever the status.
std::string Redirect(int status, const std::string& location)
{
    return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

// Content-Length is the body's byte count, so the client reads the body to its framed end.
std::string Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Everything before the first CR LF, such as "GET /new HTTP/1.1". With no CR LF, substr with npos
// returns the whole string.
std::string RequestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

// Owns a CIONetwork with a reference of its own and a client built on that connection. The
// destructor disposes the client before the connection.
struct Client {
    CIONetwork* connection = new CIONetwork();
    IHTTPClient* client = nullptr;
    explicit Client(const std::wstring& address)
    {
        connection->AddRef();
        connection->Initialize(address.c_str());
        client = CHTTPClientFactory::CreateHTTPClient(connection);
    }
    ~Client()
    {
        client->Dispose();
        connection->Dispose();
    }
    // GetContent may return null, and that gives an empty string. Otherwise exactly
    // GetContentLength bytes are copied, so the body need not end in NUL.
    std::string Content()
    {
        const BYTE* bytes = client->GetContent();
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), client->GetContentLength()) : "";
    }
};

}  // namespace

TEST(HTTPRedirect, FollowsToTheNamedHostAndPath)
{
    CLoopbackServer target([](const std::string&) { return Ok("moved here"); });
    // The target is made first, so its port is known when the origin's answer is built.
    std::string location = "http://127.0.0.1:" + std::to_string(target.Port()) + "/new";
    CLoopbackServer origin([&](const std::string&) { return Redirect(301, location); });

    Client client(origin.Address());
    // The query "x=1" does not reach the target: the request line checked below is the bare
    // "/new".
    ASSERT_EQ(S_OK, client.client->Navigate(L"/old?x=1", HTTP_GET, nullptr));
    EXPECT_EQ(200, client.client->GetStatusCode());
    EXPECT_EQ("moved here", client.Content());
    ASSERT_EQ(1u, target.Requests().size());
    EXPECT_EQ("GET /new HTTP/1.1", RequestLine(target.Requests()[0]));
    std::list<std::wstring> locations;
    ASSERT_TRUE(client.client->GetRedirectLocations(locations));
    EXPECT_EQ(std::list<std::wstring>{ZRUtils::Utf8ToWide(location)}, locations);
    // Even though the redirect opened a connection of its own to the target, the caller's
    // connection is bound again and no session is left open on it.
    EXPECT_EQ(client.client->GetConnection(), client.connection) << "the caller's connection is bound again";
    EXPECT_EQ(0, client.connection->GetSessionCount());
}

TEST(HTTPRedirect, LocationWithoutPathKeepsTheUriAnd403IsFollowed)
{
    CLoopbackServer target([](const std::string&) { return Ok("t"); });
    CLoopbackServer origin([&](const std::string& request) {
        // Under /a the origin sends a Location with no path, so the follow-up keeps the URI
        // "/a/doc.xml". Any other path, such as "/z", gets a 403 that names "/b", and the client
        // follows it too.
        return RequestLine(request).find("/a") != std::string::npos
                   ? Redirect(307, "http://127.0.0.1:" + std::to_string(target.Port()))
                   : Redirect(403, "http://127.0.0.1:" + std::to_string(target.Port()) + "/b");
    });
    Client client(origin.Address());
    ASSERT_EQ(S_OK, client.client->Navigate(L"/a/doc.xml", HTTP_GET, nullptr));
    ASSERT_EQ(S_OK, client.client->Navigate(L"/z", HTTP_GET, nullptr));
    auto requests = target.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("GET /a/doc.xml HTTP/1.1", RequestLine(requests[0]));
    EXPECT_EQ("GET /b HTTP/1.1", RequestLine(requests[1]));
}

TEST(HTTPRedirect, EndlessRedirectionsStopAtTheLimit)
{
    std::string self;
    // `self` is filled once the server exists, because it needs the server's own port. The lambda
    // reads it by reference when answering, so every answer points back to the same server.
    CLoopbackServer loop([&](const std::string&) { return Redirect(301, self); });
    self = "http://127.0.0.1:" + std::to_string(loop.Port()) + "/again";
    Client client(loop.Address());
    EXPECT_EQ(HTTPError_Fail, client.client->Navigate(L"/start", HTTP_GET, nullptr));
    // The first request plus MaxRedirections followed ones reach the server; with a limit of 5
    // that would be 6. After that, Navigate returns HTTPError_Fail.
    EXPECT_EQ(static_cast<size_t>(CHTTPClient::MaxRedirections) + 1, loop.Requests().size());
    EXPECT_EQ(0, client.connection->GetSessionCount());
}

TEST(HTTPRedirect, CredentialsStayWithTheirOrigin)
{
    CLoopbackServer elsewhere([](const std::string&) { return Ok("other"); });
    std::string sameOriginPath;
    // /here answers, /stay redirects to /here on the same origin, and every other path redirects
    // to the other server.
    CLoopbackServer origin([&](const std::string& request) {
        if (RequestLine(request).find("/here") != std::string::npos) return Ok("same");
        if (RequestLine(request).find("/stay") != std::string::npos) return Redirect(301, sameOriginPath);
        return Redirect(301, "http://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/x");
    });
    sameOriginPath = "http://127.0.0.1:" + std::to_string(origin.Port()) + "/here";

    Client client(origin.Address());
    client.client->SetUserName(L"admin");
    client.client->SetPassword(L"secret");
    CHTTPNavigateParams away;
    away.SetURI(L"/go");
    // With Basic set up front, the first request carries Authorization without waiting for a 401
    // challenge.
    away.SetAuthScheme(AuthScheme_Basic);
    ASSERT_EQ(S_OK, client.client->Navigate(&away, nullptr));
    EXPECT_EQ("other", client.Content());
    ASSERT_EQ(1u, elsewhere.Requests().size());
    // The hop to another origin carries no Authorization, although the origin's own first request
    // did.
    EXPECT_EQ(std::string::npos, elsewhere.Requests()[0].find("Authorization"));
    EXPECT_NE(std::string::npos, origin.Requests()[0].find("Authorization: Basic"));
    // Navigate strips the credentials for the foreign hop but puts them back into the caller's
    // parameters.
    EXPECT_STREQ(L"admin", away.GetUserName()) << "the caller's parameters get their credentials back";

    CHTTPNavigateParams stay;
    stay.SetURI(L"/stay");
    stay.SetAuthScheme(AuthScheme_Basic);
    ASSERT_EQ(S_OK, client.client->Navigate(&stay, nullptr));
    EXPECT_EQ("same", client.Content());
    auto requests = origin.Requests();
    // A redirect to the same host and port keeps the credentials on the redirected request.
    EXPECT_NE(std::string::npos, requests.back().find("Authorization: Basic"));
}

TEST(HTTPRedirect, HostileLocationsAreRefused)
{
    CLoopbackServer bystander([](const std::string&) { return Ok("reached"); });
    const std::string at = "127.0.0.1:" + std::to_string(bystander.Port());
    // Each Location must be refused before any request leaves for the bystander. The refused forms
    // include: a scheme other than http or https, or none; CR, LF and other control bytes; port
    // 9100 in any spelling; user information; and a fragment.
    const std::string locations[] = {
        "ftp://" + at + "/x",                             // only http and https are followed
        "file://" + at + "/etc/passwd",                   //
        "//" + at + "/x",                                 // no scheme at all
        "http://" + at + "/a\nGET /evil HTTP/1.1\nX: y",  // a bare LF would split the request
        "http://" + at + "/a\rInjected: 1",               //
        "http://" + at + "/a\x1b[2J",                     // other control characters
        "http://" + at + "/a\x7f",                        //
        "http://" + at + "/a\x81",                        // C1 control (undefined in code page 1252)
        "http://127.0.0.1:9100/x",                        // the printers' raw print port
        "HTTPS://127.0.0.1:9100/x",                       //
        "http://127.0.0.1:09100/x",                       // the same port spelled otherwise
        "http://127.0.0.1:74636/x",                       // 9100 + 65536
        "http://127.0.0.1:+9100/x",                       //
        "http://[::1]:9100/x",                            //
        "https://a:9100?.x/",                             // a URL parser would find port 9100 in the host
        "http://user@" + at + "/x",                       // user information in the host
        "http://" + at + "#/x",                           //
    };
    for (const std::string& location : locations) {
        // A fresh origin and client for each location, so no state carries over from one refusal
        // to the next.
        CLoopbackServer origin([&](const std::string&) { return Redirect(301, location); });
        Client client(origin.Address());
        // A refused Location ends Navigate with HTTPError_BadLocation. The 301 status stays
        // readable, and the caller's connection stays bound.
        EXPECT_EQ(HTTPError_BadLocation, client.client->Navigate(L"/old", HTTP_GET, nullptr)) << location;
        EXPECT_EQ(301, client.client->GetStatusCode()) << location;
        EXPECT_EQ(client.client->GetConnection(), client.connection);
    }
    // The streamed message is built only when the check fails, that is, when at least one request
    // arrived, so indexing [0] there has an element.
    EXPECT_TRUE(bystander.Requests().empty()) << bystander.Requests()[0];
}

TEST(HTTPRedirect, LocationSplitKeepsAddressLiteralsAndTheZone)
{
    // The four cases, in order: an upper-case scheme is accepted and the port stays in the
    // address; with no path the current URI is kept and https sets `secure`; an IPv6 literal gets
    // the zone "%eth1" back inside its brackets; and the host matches the printer's without regard
    // to case but is kept as written.
    const struct {
        std::wstring printer, location, address, uri;
        bool secure;
    } cases[] = {
        {L"10.0.0.6", L"HTTP://10.0.0.6:8080/new", L"10.0.0.6:8080", L"/new", false},
        {L"10.0.0.6", L"https://10.0.0.6", L"10.0.0.6", L"/old/doc.xml", true},
        {L"fe80::1%eth1", L"http://[fe80::1]:80/x", L"[fe80::1%eth1]:80", L"/x", false},
        {L"Printer-7.local", L"http://printer-7.LOCAL:80/x", L"printer-7.LOCAL:80", L"/x", false},
    };
    for (const auto& c : cases) {
        RedirectTarget target;
        ASSERT_EQ(S_OK, SplitRedirectLocation(c.location, L"/old/doc.xml", L"%eth1", c.printer, target));
        EXPECT_EQ(c.address, target.address);
        EXPECT_EQ(c.uri, target.uri);
        EXPECT_EQ(c.secure, target.secure);
    }
    // The whole printer's host counts, also past a NUL in it.
    RedirectTarget target;
    // The printer's host has three characters, the second a NUL. The Location's host "." matches
    // only the part before the NUL, so comparing the full length refuses it.
    EXPECT_EQ(HTTPError_BadLocation,
              SplitRedirectLocation(L"http://./R", L"/x", L"", std::wstring(L".\0\x07", 3), target));
}

// A printer's documents come from that printer: a redirection may change the
// path, the scheme and the port, never the host, and never leads to a raw
// print port. Printer and bystanders listen on a loopback address of their
// own, so the raw ports are free there.
TEST(HTTPRedirect, RedirectionsStayOnThePrinter)
{
    const std::string host = "127.83." + std::to_string(::getpid() % 250 + 1) + ".7";
    const std::string otherHost = "127.83." + std::to_string(::getpid() % 250 + 1) + ".8";
    auto answer = [](const std::string&) { return Ok("reached"); };
    CLoopbackServer elsewhere(answer, otherHost.c_str());
    // Servers on the raw ports 9100 to 9102 of the printer's own address catch any redirect that
    // slips through to them. samePort and sameTls take ports of their own.
    CLoopbackServer raw9100(answer, host.c_str(), 9100), raw9101(answer, host.c_str(), 9101),
        raw9102(answer, host.c_str(), 9102), samePort(answer, host.c_str()), sameTls(answer, host.c_str());
    for (const CLoopbackServer* server : {&elsewhere, &raw9100, &raw9101, &raw9102, &samePort, &sameTls})
        ASSERT_TRUE(server->Listening()) << "a loopback address of our own must be free";
    const std::string away = otherHost + ":" + std::to_string(elsewhere.Port());

    // A null `reached` means Navigate must return HTTPError_BadLocation. Refused are: another
    // host, including the name "localhost"; ports 9100 to 9102 in every spelling; and malformed
    // ports. Only the printer's own host on a free port is followed, after 301 and 403 alike, over
    // http or https.
    const struct {
        int status;
        std::string location;
        CLoopbackServer* reached;  // null: refused
    } cases[] = {
        {301, "http://" + away + "/x", nullptr},
        {403, "http://" + away + "/x", nullptr},
        {307, "https://" + away + "/x", nullptr},
        {301, "http://localhost:" + std::to_string(samePort.Port()) + "/x", nullptr},  // another name
        {301, "http://" + host + ":9100/x", nullptr},
        {301, "http://" + host + ":9101/x", nullptr},
        {301, "http://" + host + ":9102/x", nullptr},
        {301, "https://" + host + ":9101/x", nullptr},
        {301, "http://" + host + ":09102/x", nullptr},
        {301, "http://" + host + ":009101/x", nullptr},
        {301, "http://" + host + ":74637/x", nullptr},  // 9101 + 65536
        {301, "http://" + host + ":+9102/x", nullptr},
        {301, "http://" + host + ": 9101/x", nullptr},
        {301, "http://" + host + ":9101 /x", nullptr},
        {301, "http://" + host + ":0x238D/x", nullptr},
        {301, "http://" + host + ":9101.0/x", nullptr},
        {301, "http://" + host + ":" + std::to_string(samePort.Port()) + "/x", &samePort},
        {403, "HTTP://" + host + ":" + std::to_string(samePort.Port()) + "/y", &samePort},
        {301, "https://" + host + ":" + std::to_string(sameTls.Port()) + "/x", &sameTls},
    };
    // samePort is reached by two cases, and its request list keeps growing across them, so the
    // expected count is tracked here.
    size_t sameRequests = 0;
    for (const auto& c : cases) {
        CLoopbackServer printer([&](const std::string&) { return Redirect(c.status, c.location); }, host.c_str());
        Client client(printer.Address());
        client.connection->SetReadTimeout(5000);
        const HRESULT hr = client.client->Navigate(L"/old", HTTP_GET, nullptr);
        if (!c.reached) {
            EXPECT_EQ(HTTPError_BadLocation, hr) << c.location;
            EXPECT_EQ(c.status, client.client->GetStatusCode()) << c.location;
            continue;
        }
        const auto requests = c.reached->Requests();
        ASSERT_FALSE(requests.empty()) << c.location;
        if (c.reached == &samePort) {
            EXPECT_EQ(S_OK, hr) << c.location;
            // samePort's request count grows by one per case that reaches it: first 1, then 2.
            EXPECT_EQ(++sameRequests, requests.size());
            // The expected path is the Location's last segment, "/x" or "/y", which works because
            // each of these Locations has a single segment.
            EXPECT_EQ("GET " + c.location.substr(c.location.rfind('/')) + " HTTP/1.1", RequestLine(requests.back()));
        } else {
            // 0x16 is the TLS handshake record type, so sameTls saw a TLS handshake start rather
            // than plain HTTP.
            EXPECT_EQ('\x16', requests.back()[0]) << "a TLS connection was opened there";
        }
    }
    // As above, the streamed message indexes [0] only when a request did arrive.
    for (CLoopbackServer* server : {&elsewhere, &raw9100, &raw9101, &raw9102})
        EXPECT_TRUE(server->Requests().empty()) << server->Requests()[0];
}
