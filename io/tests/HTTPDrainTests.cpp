// The drain before each request on a real network connection: stale bytes
// are still thrown away, and a connection that can hold no stale byte in
// flight (just opened, or its last answer read to its framed end) is not
// waited on.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "CHTTPClient.h"
#include "CIONetwork.h"
#include "LoopbackServer.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

using namespace ZRIOStack;
using ZRIOStack::testing::ListenLoopback;

namespace {

// Counts the sleeps of the timed drain (it sleeps before cancelling its read).
class CCountingKernel : public ZRWinApi::CKernelApiWrapper {
public:
    void Sleep(DWORD milliseconds) override
    {
        ++sleeps;
        CKernelApiWrapper::Sleep(milliseconds);
    }
    std::atomic<int> sleeps{0};
};

std::string ReadRequest(int fd)
{
    std::string request;
    char c;
    while (request.find("\r\n\r\n") == std::string::npos && ZRWinApi::g_pWinSockApi->recv(fd, &c, 1, 0) == 1)
        request.push_back(c);
    return request;
}

}  // namespace

// One kept-open connection, three requests. The first answer is chunked and
// its final CR LF comes only after the client has read the answer, so it
// sits stale in the receive buffer when the second request is drained.
TEST(HTTPDrain, StaleChunkTerminatorIsRemovedWithoutWaiting)
{
    CCountingKernel kernel;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
    unsigned short port = 0;
    int listenFd = ListenLoopback(4, &port);

    std::mutex lock;
    std::condition_variable changed;
    bool firstRead = false;
    bool terminatorSent = false;
    std::vector<std::string> requests;
    std::thread server([&] {
        const int fd = ZRWinApi::AcceptWithin(listenFd, 5000);
        if (fd < 0) return;
        requests.push_back(ReadRequest(fd));
        ZRWinApi::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nA\r\n0\r\n");
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return firstRead; });
        }
        ZRWinApi::SendAll(fd, "\r\n");
        {
            std::lock_guard<std::mutex> guard(lock);
            terminatorSent = true;
        }
        changed.notify_all();
        for (const char* body : {"B", "C"}) {
            requests.push_back(ReadRequest(fd));
            ZRWinApi::SendAll(fd, std::string("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n") + body);
        }
        ReadRequest(fd);  // until the client closes
        ZRWinApi::g_pWinSockApi->closesocket(fd);
    });

    auto* connection = new CIONetwork();
    connection->AddRef();
    ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    ASSERT_EQ(S_OK, connection->Open(nullptr));  // keeps the socket across the requests
    auto* client = static_cast<CHTTPClient*>(CHTTPClientFactory::CreateHTTPClient(connection));

    ASSERT_EQ(S_OK, client->Navigate(L"/a", HTTP_GET, nullptr));
    EXPECT_EQ(0, kernel.sleeps.load()) << "a just-opened connection is not waited on";
    {
        std::unique_lock<std::mutex> guard(lock);
        firstRead = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return terminatorSent; });
    }
    ASSERT_EQ(S_OK, client->Navigate(L"/b", HTTP_GET, nullptr));
    EXPECT_EQ(std::string("B"), std::string(reinterpret_cast<const char*>(client->GetContent()), 1));
    ASSERT_EQ(S_OK, client->Navigate(L"/c", HTTP_GET, nullptr));
    EXPECT_EQ(std::string("C"), std::string(reinterpret_cast<const char*>(client->GetContent()), 1));
    EXPECT_EQ(0, kernel.sleeps.load()) << "answers read to their end leave nothing in flight";

    client->Dispose();
    connection->Close();
    connection->Dispose();
    server.join();
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(0u, requests[1].find("GET /b HTTP/1.1\r\n"));
}

// An answer whose body was not read (an error status) may still be arriving:
// the drain before the next request waits for it as before.
TEST(HTTPDrain, UnreadBodyIsDrainedWithTheTimeOut)
{
    CCountingKernel kernel;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
    unsigned short port = 0;
    int listenFd = ListenLoopback(4, &port);
    std::thread server([&] {
        const int fd = ZRWinApi::AcceptWithin(listenFd, 5000);
        if (fd < 0) return;
        ReadRequest(fd);
        ZRWinApi::SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!");
        ReadRequest(fd);
        ZRWinApi::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nD");
        ReadRequest(fd);
        ZRWinApi::g_pWinSockApi->closesocket(fd);
    });

    auto* connection = new CIONetwork();
    connection->AddRef();
    ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    auto* client = static_cast<CHTTPClient*>(CHTTPClientFactory::CreateHTTPClient(connection));
    ASSERT_EQ(S_OK, client->Navigate(L"/missing", HTTP_GET, nullptr));
    EXPECT_EQ(404, client->GetStatusCode());
    ASSERT_EQ(S_OK, client->Navigate(L"/d", HTTP_GET, nullptr));
    EXPECT_EQ(std::string("D"), std::string(reinterpret_cast<const char*>(client->GetContent()), 1));
    EXPECT_GE(kernel.sleeps.load(), 1) << "the body of the 404 was drained with the time-out";

    client->Dispose();
    connection->Close();
    connection->Dispose();
    server.join();
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);
}
