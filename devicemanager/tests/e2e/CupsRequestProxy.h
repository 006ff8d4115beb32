// A go-between on a socket of its own for a CUPS server's socket that acts at
// the first request of one IPP operation (from the first one after a request
// of `after`, when given): it loses that request's answer, or every answer
// from the request on, or the request itself and every answer after it, or
// passes it all on, or passes that answer's body on only a while after its head
// (a server under load that answers in pieces), or ends the connection the
// request came on without passing it on. `atAnswer`, when given, runs as that request's answer
// comes, before it is passed on or lost (a test kills the asking process
// there). Every other request and answer passes as it is.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ZRDeviceManager::testing {

class CCupsRequestProxy {
public:
    enum Mode {
        kLoseItsAnswer,
        kFreezeAfterIt,
        kSwallowItAndFreeze,
        kPassItOn,
        kSlowItsBody,
        kDropItsConnection,
        kDropItsAnswer
    };
    // How long the body of an answer slowed by kSlowItsBody comes after its head.
    static constexpr std::chrono::milliseconds kBodyLate{400};

    CCupsRequestProxy(std::string server, std::string socket, int operation, Mode mode,
                      std::function<void()> atAnswer = {}, int after = 0)
        : m_server(std::move(server)),
          m_socket(std::move(socket)),
          m_operation(operation),
          m_after(after),
          m_mode(mode),
          m_atAnswer(std::move(atAnswer))
    {
        m_armed = after == 0;
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(m_socket);
        ::unlink(m_socket.c_str());
        if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 16) != 0)
            ADD_FAILURE() << "cannot listen on " << m_socket;
        m_thread = std::thread([this] { Run(); });
    }
    ~CCupsRequestProxy()
    {
        m_stop = true;
        m_thread.join();
        for (const Pair& p : m_pairs) ::close(p.client), ::close(p.server);
        ::close(m_listen);
        ::unlink(m_socket.c_str());
    }
    CCupsRequestProxy(const CCupsRequestProxy&) = delete;
    CCupsRequestProxy& operator=(const CCupsRequestProxy&) = delete;

    // The request it acts at was seen.
    bool Seen() const { return m_seen; }

private:
    struct Pair {
        int client, server;
        bool acted = false;  // the request it acts at came on this connection
        bool answered = false;
        bool headPassed = false;  // kSlowItsBody: the answer's head went on, its body not yet
        bool bodyPassed = false;
    };
    static sockaddr_un Address(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }
    // The operation of a request whose head and first body bytes are there;
    // -1 while they are not (yet).
    static int OperationOf(const std::string& bytes)
    {
        const size_t body = bytes.find("\r\n\r\n");
        if (bytes.rfind("POST ", 0) != 0 || body == std::string::npos || bytes.size() < body + 8) return -1;
        return static_cast<unsigned char>(bytes[body + 6]) << 8 | static_cast<unsigned char>(bytes[body + 7]);
    }
    void Run()
    {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Pair& p : m_pairs) fds.push_back({p.client, POLLIN, 0}), fds.push_back({p.server, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_un address = Address(m_server);
                if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    m_pairs.push_back({client, server});
                else
                    ::close(client), ::close(server);
                continue;
            }
            std::vector<Pair> open;
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                Pair& p = m_pairs[i];
                bool alive = true;
                if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))
                    alive = Forward(p, p.client, p.server, true);
                if (alive && fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))
                    alive = Forward(p, p.server, p.client, false);
                if (alive)
                    open.push_back(p);
                else
                    ::close(p.client), ::close(p.server);  // either side gone: the other is told
            }
            m_pairs = std::move(open);
        }
    }
    // False once the side read from is gone.
    bool Forward(Pair& pair, int from, int to, bool request)
    {
        char chunk[65536];
        const ssize_t n = ::read(from, chunk, sizeof chunk);
        if (n <= 0) return false;
        std::string bytes(chunk, static_cast<size_t>(n));
        // The request's head and the start of its body may come apart.
        while (request && bytes.rfind("POST ", 0) == 0 && OperationOf(bytes) < 0 && bytes.size() < 4096) {
            pollfd more{from, POLLIN, 0};
            if (::poll(&more, 1, 1000) <= 0) break;
            const ssize_t m = ::read(from, chunk, sizeof chunk);
            if (m <= 0) break;
            bytes.append(chunk, static_cast<size_t>(m));
        }
        const int operation = request ? OperationOf(bytes) : -1;
        if (operation >= 0 && !m_seen && m_armed && operation == m_operation) {
            m_seen = true;
            pair.acted = true;
            if (m_mode == kSwallowItAndFreeze) return true;
            if (m_mode == kDropItsConnection) return false;
        } else if (m_seen && (m_mode == kFreezeAfterIt || m_mode == kSwallowItAndFreeze)) {
            return true;  // frozen: nothing more reaches either side
        }
        if (operation >= 0 && m_after != 0 && operation == m_after) m_armed = true;
        if (!request && pair.acted) {
            if (!pair.answered && m_atAnswer) m_atAnswer();
            pair.answered = true;
            if (m_mode == kLoseItsAnswer) return true;
            if (m_mode == kDropItsAnswer) return false;
            if (m_mode == kSlowItsBody && !pair.bodyPassed) return SlowBody(pair, to, bytes);
        }
        (void)::write(to, bytes.data(), bytes.size());
        return true;
    }

    // Passes the answer's head (after any interim 100 Continue) at once and
    // its body only kBodyLate later.
    static bool SlowBody(Pair& pair, int to, std::string bytes)
    {
        if (!pair.headPassed) {
            size_t end = 0;
            for (size_t head; (head = bytes.find("\r\n\r\n", end)) != std::string::npos;) {
                const bool interim = bytes.compare(end, 12, "HTTP/1.1 100") == 0;
                end = head + 4;
                if (!interim) {
                    pair.headPassed = true;
                    break;
                }
            }
            (void)::write(to, bytes.data(), end);
            bytes.erase(0, end);
            if (bytes.empty()) return true;
        }
        if (!pair.headPassed) return (void)::write(to, bytes.data(), bytes.size()), true;
        std::this_thread::sleep_for(kBodyLate);  // the fault itself, not a wait for a condition
        pair.bodyPassed = true;
        (void)::write(to, bytes.data(), bytes.size());
        return true;
    }

    std::string m_server, m_socket;
    int m_operation, m_after;
    Mode m_mode;
    std::function<void()> m_atAnswer;
    int m_listen = -1;
    std::vector<Pair> m_pairs;
    bool m_armed = false;
    std::atomic<bool> m_stop{false}, m_seen{false};
    std::thread m_thread;
};

}  // namespace ZRDeviceManager::testing
