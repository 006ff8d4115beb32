// A private CUPS server for a test (tests/e2e/cups.sh serve DIR SOCKET: cupsd in the foreground
// with its own configuration in a temporary folder, on a Unix socket in a private folder of
// its own under /tmp, as a socket's path may be only 107 bytes long however long TMPDIR is),
// started as a child process, waited on until it accepts connections, and stopped by its pid.
// It never touches the machine's own CUPS. POSIX and the standard library only.
//
//   ZRTest::CCupsFixture cups;
//   cups.Start();                                        // throws std::runtime_error on failure
//   cups.Run({"lpadmin", "-p", "Q", "-E", "-v", "socket://127.0.0.2:9100", "-m", "raw"});
//   setenv("CUPS_SERVER", cups.Socket().c_str(), 1);     // for libcups in the test process
//   cups.Stop();
//
// The script is found through TESSFOLD_CUPS_SH, else the compile-time definition
// TESSFOLD_CUPS_SH_PATH, else "tests/e2e/cups.sh".
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StopChild.h"
#include "platform/winapi/IWinSockApi.h"

namespace ZRTest {

class CCupsFixture {
public:
    explicit CCupsFixture(std::chrono::milliseconds startTimeout = std::chrono::seconds(20))
        : m_startTimeout(startTimeout)
    {
    }
    CCupsFixture(const CCupsFixture&) = delete;
    CCupsFixture& operator=(const CCupsFixture&) = delete;
    ~CCupsFixture()
    {
        Stop();
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
        if (!m_socketFolder.empty()) std::filesystem::remove_all(m_socketFolder, ignored);
    }

    static std::string ScriptPath()
    {
        if (const char* env = std::getenv("TESSFOLD_CUPS_SH"); env && *env) return env;
#ifdef TESSFOLD_CUPS_SH_PATH
        return TESSFOLD_CUPS_SH_PATH;
#else
        return "tests/e2e/cups.sh";
#endif
    }

    // Whether cupsd can be run here at all (a test skips without it).
    static bool Available()
    {
        return access("/usr/sbin/cupsd", X_OK) == 0;
    }

    // Starts the server in a new folder and waits until its socket accepts connections.
    void Start()
    {
        if (m_pid > 0) throw std::runtime_error("cupsd already started");
        if (m_folder.empty()) {
            std::string pattern = std::filesystem::temp_directory_path().string() + "/cups.XXXXXX";
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a folder for cupsd in " + pattern + ": " +
                                         std::strerror(errno));
            m_folder = pattern;
        }
        if (m_socketFolder.empty()) {
            std::string pattern = "/tmp/cups-sock.XXXXXX";
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a folder for the cupsd socket: " +
                                         std::string(std::strerror(errno)));
            m_socketFolder = pattern;
        }
        std::filesystem::create_directories(m_folder + "/log");
        const std::string script = ScriptPath();
        std::vector<std::string> argv{"/bin/sh", script, "serve", m_folder, Socket()};
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const std::string log = m_folder + "/log/stdout";
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid < 0) throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
            if (getppid() != parent) _exit(127);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + m_startTimeout;
        while (!Answers()) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                throw std::runtime_error("cupsd ended before it answered: " + Logs());
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                throw std::runtime_error("cupsd did not answer in time: " + Logs());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Stops the server (SIGTERM, then SIGKILL after 10 s); the folder stays until destruction,
    // so Start() brings the same server back with its queues. Safe to call twice.
    void Stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGCONT);  // a paused server could not act on SIGTERM
        StopChild(m_pid);
        m_pid = -1;
        std::error_code ignored;
        std::filesystem::remove(Socket(), ignored);
    }

    // Freezes and thaws the server: it keeps its socket but answers nothing meanwhile.
    void Pause() const
    {
        kill(m_pid, SIGSTOP);
    }
    void Resume() const
    {
        kill(m_pid, SIGCONT);
    }

    // Runs a CUPS command-line tool against this server (argv[0] looked up in PATH, never a
    // shell); answers its exit status (-1 when it could not run), its output in *output.
    int Run(const std::vector<std::string>& args, std::string* output = nullptr) const
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return -1;
        std::vector<std::string> argv = args;
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const std::string server = Socket();
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return -1;
        }
        if (pid == 0) {
            setenv("CUPS_SERVER", server.c_str(), 1);
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            execvp(cargv[0], cargv.data());
            _exit(127);
        }
        close(fds[1]);
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(chunk, static_cast<size_t>(n));
        }
        close(fds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (output) *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Folder() const
    {
        return m_folder;
    }
    std::string Socket() const
    {
        return m_socketFolder + "/cups.sock";
    }
    // A folder that backends may write into (file: device URIs).
    std::string OutputFolder() const
    {
        return m_folder + "/out";
    }
    pid_t Pid() const
    {
        return m_pid;
    }

private:
    // What the server wrote before it failed; the folder goes with the fixture.
    std::string Logs() const
    {
        std::string text;
        for (const char* name : {"/log/stdout", "/log/error_log"}) {
            std::ifstream in(m_folder + name);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
        return text.empty() ? "it wrote nothing" : text;
    }

    bool Answers() const
    {
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        const std::string path = Socket();
        if (path.size() >= sizeof sa.sun_path) return false;
        std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
        const ZRWinApi::SOCKET s = sockets.WSASocketW(AF_UNIX, SOCK_STREAM, 0, nullptr, 0, 0);
        if (s == ZRWinApi::INVALID_SOCKET) return false;
        const bool ok = sockets.WSAConnect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa, nullptr, nullptr,
                                           nullptr, nullptr) == 0;
        sockets.closesocket(s);
        return ok;
    }

    std::chrono::milliseconds m_startTimeout;
    std::string m_folder;
    std::string m_socketFolder;
    pid_t m_pid = -1;
};

}  // namespace ZRTest
