// Starts a simulated printer fleet (tools/printer-sim/run) as a child process for a test,
// reads its ready lines and stops it again. POSIX and the standard library only.
//
//   ZRTest::CFleetFixture fleet({"--printers", "3",
//                                "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()});
//   fleet.Start();                                   // throws std::runtime_error on failure
//   fleet.Printers()[0].address                      // "127.0.0.2"
//   fleet.Printers()[0].Port("http")                 // 8080
//   std::string body; fleet.Control("GET", "/printers/0/uploads", "", body);
//
// The run script is found through the TESSFOLD_PRINTER_SIM environment variable, else the
// compile-time definition TESSFOLD_PRINTER_SIM_RUN, else "tools/printer-sim/run".
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MachineLock.h"
#include "StopChild.h"
#include "platform/winapi/IWinSockApi.h"

namespace ZRTest {

struct FleetPrinter {
    int index = 0;
    std::string address;
    std::string serial;
    std::map<std::string, int> ports;  // http, https, raw, probe, wsd (absent when off)

    int Port(const std::string& transport) const
    {
        auto it = ports.find(transport);
        return it == ports.end() ? 0 : it->second;
    }
};

class CFleetFixture {
public:
    // The start bound only keeps a broken fleet from hanging the suite; a
    // fleet of Python processes on a machine busy with builds can take tens of
    // seconds to bind its sockets, and a ready fleet ends the wait at once.
    explicit CFleetFixture(std::vector<std::string> args,
                           std::chrono::milliseconds startTimeout = std::chrono::seconds(90),
                           std::string runPath = DefaultRunPath())
        : m_args(std::move(args)), m_startTimeout(startTimeout), m_runPath(std::move(runPath))
    {
    }

    CFleetFixture(const CFleetFixture&) = delete;
    CFleetFixture& operator=(const CFleetFixture&) = delete;

    ~CFleetFixture() { Stop(); }

    static std::string DefaultRunPath()
    {
        if (const char* env = std::getenv("TESSFOLD_PRINTER_SIM"); env && *env) return env;
#ifdef TESSFOLD_PRINTER_SIM_RUN
        return TESSFOLD_PRINTER_SIM_RUN;
#else
        return "tools/printer-sim/run";
#endif
    }

    // A first printer address of this process's own (127.x.y.2, the addresses after it in
    // 127.x.y up to its 254 too), so that test programs that run at the same time, those of
    // other test runs on this machine included, never compete for the same addresses and
    // ports: the process holds a machine lock on it until it ends, and so do the fleets it
    // starts. The block is the first one nobody holds, so the lock files are never more
    // than the test processes that ever held blocks at the same time.
    static std::string UniqueFirstAddress()
    {
        static const CClaimedAddress claimed;
        return claimed.address;
    }

    // Starts the fleet and waits for its READY line.
    void Start()
    {
        if (m_pid > 0) throw std::runtime_error("fleet already started");
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> argv{m_runPath};
        argv.insert(argv.end(), m_args.begin(), m_args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const pid_t parent = getpid();
        const int blockLock = ClaimedBlockLock();
        m_pid = fork();
        if (m_pid < 0) {
            close(fds[0]);
            close(fds[1]);
            throw std::runtime_error("fork failed");
        }
        if (m_pid == 0) {
            // The fleet must not outlive a test that crashed.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            // The fleet holds the block's lock as well (the same open lock file): the block
            // is free again only once the fleet has gone too, never while its ports are held.
            if (blockLock >= 0) fcntl(blockLock, F_SETFD, 0);
            dup2(fds[1], STDOUT_FILENO);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        close(fds[1]);
        m_out = fds[0];
        ReadReady();
    }

    // Stops the fleet (SIGTERM, then SIGKILL after 10 s); safe to call twice.
    void Stop()
    {
        if (m_pid > 0) {
            StopChild(m_pid);
            m_pid = -1;
        }
        if (m_out >= 0) {
            close(m_out);
            m_out = -1;
        }
    }

    const std::vector<FleetPrinter>& Printers() const
    {
        return m_printers;
    }
    const std::string& ControlHost() const
    {
        return m_controlHost;
    }
    int ControlPort() const
    {
        return m_controlPort;
    }
    // The self-signed certificate of the HTTPS listeners (empty when HTTPS is off).
    const std::string& CertificatePath() const
    {
        return m_certPath;
    }
    pid_t Pid() const
    {
        return m_pid;
    }

    // One request to the control channel; answers the HTTP status (0 on a transport error).
    int Control(const std::string& method, const std::string& path, const std::string& body,
                std::string& response) const
    {
        return HttpRequest(m_controlHost, m_controlPort, method, path, body, response);
    }

    // A plain HTTP/1.1 request with "Connection: close"; answers the status, fills the body.
    static int HttpRequest(const std::string& host, int port, const std::string& method, const std::string& path,
                           const std::string& body, std::string& response)
    {
        response.clear();
        std::ostringstream req;
        req << method << ' ' << path << " HTTP/1.1\r\nHost: " << host << ':' << port
            << "\r\nConnection: close\r\nContent-Length: " << body.size() << "\r\n\r\n"
            << body;
        std::string raw;
        if (!Exchange(host, port, req.str(), &raw)) return 0;
        auto end = raw.find("\r\n\r\n");
        if (raw.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) return 0;
        response = raw.substr(end + 4);
        auto sp = raw.find(' ');
        return sp == std::string::npos ? 0 : std::atoi(raw.c_str() + sp + 1);
    }

    // The TCP connections established to port 9100 of an IPv4 address, as
    // the machine sees them: the firmware transfers under way to a printer.
    static int RawTransfersTo(const std::string& address)
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
        char remote[32];
        std::snprintf(remote, sizeof remote, "%02X%02X%02X%02X:238C", d, c, b, a);
        std::ifstream tcp("/proc/net/tcp");
        std::string line;
        int count = 0;
        std::getline(tcp, line);
        while (std::getline(tcp, line)) {
            std::istringstream fields(line);
            std::string slot, local, peer, state;
            fields >> slot >> local >> peer >> state;
            if (peer == remote && state == "01") ++count;
        }
        return count;
    }

    // Sends bytes to a raw port (e.g. firmware to 9100) and closes; true when all were sent.
    static bool SendRaw(const std::string& host, int port, const std::string& bytes)
    {
        return Exchange(host, port, bytes, nullptr);
    }

private:
    struct CClaimedAddress {
        CClaimedAddress()
        {
            constexpr unsigned blocks = 150 * 250;  // 127.100.0 to 127.249.249
            for (unsigned n = 0; n < blocks; ++n) {
                const std::string candidate =
                    "127." + std::to_string(100 + n % 150) + "." + std::to_string(n / 150) + ".2";
                lock = std::make_unique<CMachineLock>("address-" + candidate);
                if (lock->TryLock()) {
                    address = candidate;
                    ClaimedBlockLock() = lock->Descriptor();
                    return;
                }
            }
            throw std::runtime_error("every loopback address block for simulated printers is taken");
        }
        std::unique_ptr<CMachineLock> lock;
        std::string address;
    };

    // The descriptor of the lock of this process's address block; -1 before it has one.
    static int& ClaimedBlockLock()
    {
        static int descriptor = -1;
        return descriptor;
    }

    static bool Exchange(const std::string& host, int port, const std::string& out, std::string* in)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) return false;
        ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
        const ZRWinApi::SOCKET s = sockets.WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, 0);
        if (s == ZRWinApi::INVALID_SOCKET) return false;
        timeval tv{10, 0};
        sockets.setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&tv), sizeof tv);
        sockets.setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&tv), sizeof tv);
        bool ok = sockets.WSAConnect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa, nullptr, nullptr, nullptr,
                                     nullptr) == 0;
        for (size_t done = 0; ok && done < out.size();) {
            const int n = sockets.send(s, out.data() + done, static_cast<int>(out.size() - done), 0);
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
        if (ok) sockets.shutdown(s, ZRWinApi::SD_SEND);
        char buf[4096];
        while (ok) {
            const int n = sockets.recv(s, buf, sizeof buf, 0);
            if (n < 0) ok = in == nullptr;  // a raw port may close without answering
            if (n <= 0) break;
            if (in) in->append(buf, static_cast<size_t>(n));
        }
        sockets.closesocket(s);
        return ok;
    }

    void ReadReady()
    {
        std::string buf;
        auto deadline = std::chrono::steady_clock::now() + m_startTimeout;
        while (buf.find("READY ") == std::string::npos || buf.back() != '\n') {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) Fail("fleet did not report READY in time");
            pollfd p{m_out, POLLIN, 0};
            int r = poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) continue;
            char chunk[4096];
            ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0) Fail("fleet ended before it was ready");
            buf.append(chunk, static_cast<size_t>(n));
        }
        std::istringstream lines(buf);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string kind;
            f >> kind;
            if (kind == "PRINTER") {
                FleetPrinter p;
                f >> p.index >> p.address;
                std::string kv;
                while (f >> kv) {
                    auto eq = kv.find('=');
                    if (eq == std::string::npos) continue;
                    std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
                    if (key == "serial")
                        p.serial = value;
                    else if (value != "-")
                        p.ports[key] = std::atoi(value.c_str());
                }
                m_printers.push_back(p);
            } else if (kind == "TLS-CERT") {
                f >> m_certPath;
            } else if (kind == "CONTROL") {
                std::string hostPort;
                f >> hostPort;
                auto colon = hostPort.rfind(':');
                m_controlHost = hostPort.substr(0, colon);
                m_controlPort = std::atoi(hostPort.c_str() + colon + 1);
            }
        }
    }

    [[noreturn]] void Fail(const std::string& why)
    {
        Stop();
        throw std::runtime_error(why + " (" + m_runPath + ")");
    }

    std::vector<std::string> m_args;
    std::chrono::milliseconds m_startTimeout;
    std::string m_runPath;
    pid_t m_pid = -1;
    int m_out = -1;
    std::vector<FleetPrinter> m_printers;
    std::string m_controlHost;
    int m_controlPort = 0;
    std::string m_certPath;
};

}  // namespace ZRTest
