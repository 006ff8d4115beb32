// A small HTTP-ish server on 127.0.0.1 for tests: one connection at a time,
// one request per connection (header plus Content-Length body), answered by
// a callback, then the connection is closed.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/winapi/testing/TestSockets.h"

namespace ZRIOStack::testing {

// A listening socket on 127.0.0.1 with an ephemeral port.
inline int ListenLoopback(int backlog, unsigned short* port)
{
    return ZRWinApi::ListenTcp(backlog, port);
}

class CLoopbackServer {
public:
    using Responder = std::function<std::string(const std::string& request)>;

    // `address` and `port` (0: a free one) say where it listens; Listening()
    // tells whether it could.
    explicit CLoopbackServer(Responder responder, const char* address = "127.0.0.1", unsigned short port = 0)
        : m_responder(std::move(responder)), m_address(address)
    {
        m_listen = ZRWinApi::ListenTcp(16, &m_port, address, port, 0, true);
        ::pipe(m_stop);
        m_thread = std::thread([this] { Run(); });
    }
    ~CLoopbackServer()
    {
        ::write(m_stop[1], "x", 1);
        m_thread.join();
        ZRWinApi::g_pWinSockApi->closesocket(m_listen);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }

    bool Listening() const { return m_listen != ZRWinApi::INVALID_SOCKET; }
    unsigned short Port() const { return m_port; }
    std::wstring Address() const
    {
        return std::wstring(m_address.begin(), m_address.end()) + L":" + std::to_wstring(m_port);
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    void Run()
    {
        for (;;) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (ZRWinApi::g_pWinSockApi->WSAPoll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return;
            int client = ZRWinApi::g_pWinSockApi->accept(m_listen, nullptr, nullptr);
            if (client < 0) continue;
            std::string request = ReadRequest(client);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_requests.push_back(request);
            }
            ZRWinApi::SendAll(client, m_responder(request));
            ZRWinApi::g_pWinSockApi->closesocket(client);
        }
    }

    static std::string ReadRequest(int fd)
    {
        std::string data;
        char chunk[4096];
        for (;;) {
            // A TLS hello is no HTTP request: kept as it came.
            if (!data.empty() && data[0] == '\x16') return data;
            size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                size_t at = data.find("Content-Length: ");
                if (at != std::string::npos && at < end) length = std::strtoul(data.c_str() + at + 16, nullptr, 10);
                if (data.size() >= end + 4 + length) return data;
            }
            if (!ZRWinApi::WaitForSocket(fd, POLLIN, 5000)) return data;
            int n = ZRWinApi::g_pWinSockApi->recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return data;
            data.append(chunk, static_cast<size_t>(n));
        }
    }

    Responder m_responder;
    std::string m_address;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    unsigned short m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

}  // namespace ZRIOStack::testing
