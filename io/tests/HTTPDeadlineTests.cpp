// The total deadline of one HTTP request against printers that trickle their
// bytes just fast enough to beat every per-read time-out: on a fake clock for
// each path of the answer, and once on a real loopback connection.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CHTTPClient.h"
#include "CIONetwork.h"
#include "LoopbackServer.h"
#include "ScriptedConnection.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

using namespace ZRIOStack;
using ZRIOStack::testing::CScriptedConnection;
using ZRIOStack::testing::ListenLoopback;

namespace {

// Answers the request with `answer`: its first `fast` bytes at once, then one
// byte every `interval` ms of the fake clock. A read whose time-out comes
// before the next byte times out after that time-out, as a socket does.
// `stale` bytes trickle the same way before the request is written.
class CTrickleConnection : public CScriptedConnection {
public:
    CTrickleConnection(ZRWinApi::CFakeClockKernelApi& clock, std::string answer, size_t fast, DWORD interval,
                       std::string stale = {})
        : m_clock(clock),
          m_answer(std::move(answer)),
          m_fast(fast),
          m_interval(interval),
          m_stale(std::move(stale)),
          m_wait(interval)
    {
    }

    HRESULT Read(BYTE* buffer, ULONG size, ULONG* read, ZRUtils::IProgress*) override
    {
        *read = 0;
        const bool answering = !requests.empty();
        const std::string& source = answering ? m_answer : m_stale;
        size_t& offset = answering ? m_answerOffset : m_staleOffset;
        if (offset < m_fast && answering) {
            *read = static_cast<ULONG>(std::min<size_t>(size, m_fast - offset));
        } else if (offset < source.size()) {
            if (m_wait > GetReadTimeout()) {
                m_wait -= GetReadTimeout();
                m_clock.Advance(GetReadTimeout());
                return IOError_Timeout;
            }
            m_clock.Advance(m_wait);
            m_wait = m_interval;
            *read = 1;
        } else {
            m_clock.Advance(GetReadTimeout());
            return IOError_Timeout;
        }
        std::copy_n(source.data() + offset, *read, buffer);
        offset += *read;
        return S_OK;
    }

private:
    ZRWinApi::CFakeClockKernelApi& m_clock;
    std::string m_answer;
    size_t m_fast;
    DWORD m_interval;
    std::string m_stale;
    DWORD m_wait;
    size_t m_answerOffset = 0;
    size_t m_staleOffset = 0;
};

}  // namespace

TEST(HTTPDeadline, TrickledAnswersEndAtTheRequestsTotalDeadline)
{
    const std::string plain = "HTTP/1.1 200 OK\r\n\r\n";
    const std::string sized = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n186a0\r\n";
    const std::string many(100000, 'x');
    struct Case {
        const char* name;
        std::string answer;
        size_t fast;  // bytes that come at once
        DWORD interval;
        std::string stale;
        HRESULT expected;
    } cases[] = {
        {"header, a byte a second", "HTTP/1.1 200 OK\r\nX-Pad: " + many, 0, 1000, {}, HTTPError_Timeout},
        {"sized body, a byte a second", sized + many, sized.size(), 1000, {}, HTTPError_Timeout},
        {"chunked body, a byte a second", chunked + many, chunked.size(), 1000, {}, HTTPError_Timeout},
        // An unsized body ends 500 ms after its last byte: at a byte a
        // second it ends by itself, faster it meets the deadline.
        {"unsized body, a byte a second", plain + many, plain.size(), 1000, {}, S_OK},
        {"unsized body, a byte every 400 ms", plain + many, plain.size(), 400, {}, HTTPError_Timeout},
        {"stale bytes before the request, one every 50 ms", sized, 0, 50, many, HTTPError_Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZRWinApi::CFakeClockKernelApi clock(0xFFFFFFFFu - 5000);  // the deadline lies across the wrap
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
        CTrickleConnection connection(clock, c.answer, c.fast, c.interval, c.stale);
        auto* client = static_cast<CHTTPClient*>(CHTTPClientFactory::CreateHTTPClient(&connection));
        const DWORD deadline = CHTTPClient::TotalDeadline(&connection);
        EXPECT_EQ(deadline, 60000u);  // the scripted connection: read 30 s, open and write 0
        const DWORD start = clock.GetTickCount();
        EXPECT_EQ(c.expected, client->Navigate(L"/DevMgmt/ProductStatusDyn.xml", HTTP_GET, nullptr));
        EXPECT_LE(static_cast<DWORD>(clock.GetTickCount() - start), deadline + c.interval);
        EXPECT_EQ(30000u, connection.GetReadTimeout());  // every shortened wait was restored
        client->Dispose();
    }
}

// The same on a real socket, with short time-outs: a printer that answers
// its header one byte every 50 ms ends the request at its total deadline
// (open 200 + write 200 + twice read 300 = 1000 ms), not after the header.
TEST(HTTPDeadline, RealConnectionEndsAtTheDeadline)
{
    unsigned short port = 0;
    const int listenFd = ListenLoopback(1, &port);
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        const int fd = ZRWinApi::AcceptWithin(listenFd, 5000);
        if (fd < 0) return;
        char c;
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos && ZRWinApi::g_pWinSockApi->recv(fd, &c, 1, 0) == 1)
            request.push_back(c);
        const std::string answer = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(4000, 'a');
        for (size_t i = 0; i < answer.size() && !stop; ++i) {
            if (ZRWinApi::g_pWinSockApi->send(fd, &answer[i], 1, 0) != 1) break;
            if (ZRWinApi::WaitForSocket(fd, POLLRDHUP, 50)) break;  // the client gave up
        }
        ZRWinApi::g_pWinSockApi->closesocket(fd);
    });

    auto* connection = new CIONetwork();
    connection->AddRef();
    ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    connection->SetOpenTimeout(200);
    connection->SetWriteTimeout(200);
    connection->SetReadTimeout(300);
    auto* client = CHTTPClientFactory::CreateHTTPClient(connection);
    connection->Dispose();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HTTPError_Timeout, client->Navigate(L"/DevMgmt/DiscoveryTree.xml", HTTP_GET, nullptr));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    client->Dispose();
    stop = true;
    printer.join();
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);
}
