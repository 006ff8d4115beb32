// Redirections followed by the HTTP client over real TCP connections to
// loopback servers: the new connection and URI, the depth limit, and
// credentials kept to the origin they belong to.
#include <gtest/gtest.h>

#include "CHTTPClient.h"
#include "CIONetwork.h"
#include "LoopbackServer.h"
#include "io/CHTTPNavigateParams.h"
#include "platform/utils/StringUtils.h"

using namespace ZRIOStack;
using ZRIOStack::testing::CLoopbackServer;

namespace {

std::string Redirect(int status, const std::string& location)
{
    return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

std::string Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string RequestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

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
    std::string location = "http://127.0.0.1:" + std::to_string(target.Port()) + "/new";
    CLoopbackServer origin([&](const std::string&) { return Redirect(301, location); });

    Client client(origin.Address());
    ASSERT_EQ(S_OK, client.client->Navigate(L"/old?x=1", HTTP_GET, nullptr));
    EXPECT_EQ(200, client.client->GetStatusCode());
    EXPECT_EQ("moved here", client.Content());
    ASSERT_EQ(1u, target.Requests().size());
    EXPECT_EQ("GET /new HTTP/1.1", RequestLine(target.Requests()[0]));
    std::list<std::wstring> locations;
    ASSERT_TRUE(client.client->GetRedirectLocations(locations));
    EXPECT_EQ(std::list<std::wstring>{ZRUtils::Utf8ToWide(location)}, locations);
    EXPECT_EQ(client.client->GetConnection(), client.connection) << "the caller's connection is bound again";
    EXPECT_EQ(0, client.connection->GetSessionCount());
}

TEST(HTTPRedirect, LocationWithoutPathKeepsTheUriAnd403IsFollowed)
{
    CLoopbackServer target([](const std::string&) { return Ok("t"); });
    CLoopbackServer origin([&](const std::string& request) {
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
    CLoopbackServer loop([&](const std::string&) { return Redirect(301, self); });
    self = "http://127.0.0.1:" + std::to_string(loop.Port()) + "/again";
    Client client(loop.Address());
    EXPECT_EQ(HTTPError_Fail, client.client->Navigate(L"/start", HTTP_GET, nullptr));
    EXPECT_EQ(static_cast<size_t>(CHTTPClient::MaxRedirections) + 1, loop.Requests().size());
    EXPECT_EQ(0, client.connection->GetSessionCount());
}

TEST(HTTPRedirect, CredentialsStayWithTheirOrigin)
{
    CLoopbackServer elsewhere([](const std::string&) { return Ok("other"); });
    std::string sameOriginPath;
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
    away.SetAuthScheme(AuthScheme_Basic);
    ASSERT_EQ(S_OK, client.client->Navigate(&away, nullptr));
    EXPECT_EQ("other", client.Content());
    ASSERT_EQ(1u, elsewhere.Requests().size());
    EXPECT_EQ(std::string::npos, elsewhere.Requests()[0].find("Authorization"));
    EXPECT_NE(std::string::npos, origin.Requests()[0].find("Authorization: Basic"));
    EXPECT_STREQ(L"admin", away.GetUserName()) << "the caller's parameters get their credentials back";

    CHTTPNavigateParams stay;
    stay.SetURI(L"/stay");
    stay.SetAuthScheme(AuthScheme_Basic);
    ASSERT_EQ(S_OK, client.client->Navigate(&stay, nullptr));
    EXPECT_EQ("same", client.Content());
    auto requests = origin.Requests();
    EXPECT_NE(std::string::npos, requests.back().find("Authorization: Basic"));
}
