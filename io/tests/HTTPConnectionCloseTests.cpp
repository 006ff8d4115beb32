// A request alone on its raw connection tells the printer that the
// connection ends with the answer; requests inside an outer session keep it,
// and an authentication retry after such a request opens a new one.
#include <gtest/gtest.h>

#include <thread>

#include "CHTTPClient.h"
#include "CIONetwork.h"
#include "LoopbackServer.h"

using namespace ZRIOStack;
using ZRIOStack::testing::ListenLoopback;
using ZRIOStack::testing::ReadRequestHeader;

namespace {

// Waits until the client closes `fd`, then closes it.
void CloseAfterClient(int fd)
{
    char c;
    while (ZRWinApi::g_pWinSockApi->recv(fd, &c, 1, 0) == 1) {
    }
    ZRWinApi::g_pWinSockApi->closesocket(fd);
}

bool SaysClose(const std::string& request)
{
    return request.find("\r\nConnection: close\r\n") != std::string::npos;
}

CIONetwork* Connect(unsigned short port)
{
    auto* connection = new CIONetwork();
    connection->AddRef();
    connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str());
    connection->SetReadTimeout(3000);
    return connection;
}

}  // namespace

TEST(HTTPConnectionClose, SaidOnlyWhenTheRequestsOwnSessionClosesTheConnection)
{
    unsigned short port = 0;
    const int listenFd = ListenLoopback(4, &port);
    std::vector<std::vector<std::string>> seen;  // requests per accepted connection
    std::thread server([&] {
        for (int requests : {1, 2}) {
            const int fd = ZRWinApi::AcceptWithin(listenFd, 5000);
            if (fd < 0) return;
            seen.emplace_back();
            for (int i = 0; i < requests; ++i) {
                seen.back().push_back(ReadRequestHeader(fd));
                ZRWinApi::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA");
            }
            CloseAfterClient(fd);
        }
    });

    CIONetwork* connection = Connect(port);
    auto* client = static_cast<CHTTPClient*>(CHTTPClientFactory::CreateHTTPClient(connection));
    EXPECT_EQ(S_OK, client->Navigate(L"/alone", HTTP_GET, nullptr));
    EXPECT_EQ(0, connection->GetSessionCount());
    ASSERT_EQ(S_OK, client->OpenSession(nullptr, 0));
    EXPECT_EQ(S_OK, client->Navigate(L"/held1", HTTP_GET, nullptr));
    EXPECT_EQ(S_OK, client->Navigate(L"/held2", HTTP_GET, nullptr));
    EXPECT_EQ(S_OK, client->CloseSession());
    client->Dispose();
    connection->Dispose();
    server.join();
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);

    ASSERT_EQ(2u, seen.size());
    ASSERT_EQ(1u, seen[0].size());
    EXPECT_TRUE(SaysClose(seen[0][0])) << seen[0][0];
    ASSERT_EQ(2u, seen[1].size()) << "an outer session keeps one connection for both";
    for (const std::string& request : seen[1]) EXPECT_EQ(std::string::npos, request.find("Connection:")) << request;
}

// The printer answers 401 and keeps the socket without reading from it again:
// a retry on it would wait for ever, a retry on a new connection is answered.
TEST(HTTPConnectionClose, AuthenticationRetryAfterItGoesOutOnANewConnection)
{
    unsigned short port = 0;
    const int listenFd = ListenLoopback(4, &port);
    std::string first, retry;
    std::thread server([&] {
        const int challenged = ZRWinApi::AcceptWithin(listenFd, 5000);
        if (challenged < 0) return;
        first = ReadRequestHeader(challenged);
        ZRWinApi::SendAll(
            challenged,
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
        const int fd = ZRWinApi::AcceptWithin(listenFd, 5000);
        if (fd >= 0) {
            retry = ReadRequestHeader(fd);
            ZRWinApi::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nB");
            CloseAfterClient(fd);
        }
        CloseAfterClient(challenged);
    });

    CIONetwork* connection = Connect(port);
    auto* client = static_cast<CHTTPClient*>(CHTTPClientFactory::CreateHTTPClient(connection));
    client->SetUserName(L"admin");
    client->SetPassword(L"pw");
    EXPECT_EQ(S_OK, client->Navigate(L"/secret", HTTP_GET, nullptr));
    EXPECT_EQ(200, client->GetStatusCode());
    client->Dispose();
    connection->Dispose();
    server.join();
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);

    EXPECT_TRUE(SaysClose(first)) << first;
    EXPECT_NE(std::string::npos, retry.find("\r\nAuthorization: Basic ")) << retry;
}
