// 64 MiB to a loopback sink: the shipped firmware transfer (the mediator's
// FlashDevice, which reads the file in 2048-byte pieces and writes each over
// the raw connection) against socat sending the same file, once with
// 2048-byte blocks and once with its default. The sink is a process of its
// own, started before anything else, and times each connection from its first
// byte to its last, so neither side's start-up (socat's fork and exec, the
// product's connection set-up) is counted. Rounds rotate who goes first; the
// goal lines compare the medians and show them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "BenchSupport.h"
#include "platform/utils/StringUtils.h"
#include "tessfold/TessfoldMediator.h"

using ZRTessfoldTest::CFakeDevice;

namespace {

constexpr size_t FileSize = 64u << 20;
constexpr int Rounds = 9;

std::string g_file;
std::string g_address;

double MonotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The sink process: accepts connections on address:9100 one after the other
// and reports, per connection, "bytes first-byte last-byte" on `report`.
[[noreturn]] void RunSink(int listener, int report)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) ::_exit(0);
        size_t received = 0;
        double first = 0, last = 0;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
            last = MonotonicSeconds();
            if (received == 0) first = last;
            received += static_cast<size_t>(n);
        }
        ::close(fd);
        char line[128];
        const int length = std::snprintf(line, sizeof line, "%zu %.9f %.9f\n", received, first, last);
        if (::write(report, line, static_cast<size_t>(length)) != length) ::_exit(1);
    }
}

int g_report = -1;

// Seconds from the sink's first byte to its last; negative on failure.
double Timed(const std::function<bool()>& send)
{
    const bool sent = send();
    std::string line;
    char c;
    while (::read(g_report, &c, 1) == 1 && c != '\n') line += c;
    size_t received = 0;
    double first = 0, last = 0;
    if (!sent || std::sscanf(line.c_str(), "%zu %lf %lf", &received, &first, &last) != 3 || received != FileSize)
        return -1;
    return last - first;
}

bool SendWithProduct()
{
    static ZRTessfold::CTessfoldMediator mediator;
    static CFakeDevice printer(L"QM Sim 8600", L"SIMSTREAM1", ZRDeviceManager::DeviceConnection_Network,
                               ZRUtils::Utf8ToWide(g_address));
    return mediator.FlashDevice(&printer, ZRUtils::Utf8ToWide(g_file)) ==
           ZRTessfold::CTessfoldMediator::SendResult::Sent;
}

bool SendWithSocat(bool blocks2048)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string source = "OPEN:" + g_file + ",rdonly";
        const std::string target = "TCP:" + g_address + ":9100";
        if (blocks2048)
            ::execlp("socat", "socat", "-u", "-b", "2048", source.c_str(), target.c_str(),
                     static_cast<char*>(nullptr));
        else
            ::execlp("socat", "socat", "-u", source.c_str(), target.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Throughput of the product over the reference's: higher is better.
void GoalLine(const char* name, double product, double reference, const char* referenceName, double goal)
{
    const double ratio = reference / product;
    std::printf("%s ratio=%.2f goal=%.2f %s  # FlashDevice %.1f ms, %s %.1f ms (medians, 64 MiB)\n", name, ratio,
                goal, ratio >= goal ? "ok" : "short", product * 1000, referenceName, reference * 1000);
}

}  // namespace

int main()
{
    // A loopback address of this run's own, port 9100 as the transfer uses.
    const unsigned pid = static_cast<unsigned>(::getpid());
    g_address = "127.91." + std::to_string(pid / 250 % 250) + "." + std::to_string(2 + pid % 250);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(9100);
    ::inet_pton(AF_INET, g_address.c_str(), &where.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener, 4) != 0) {
        std::perror("sink listener");
        return 1;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return 1;
    const pid_t parent = ::getpid();
    const pid_t sink = ::fork();
    if (sink == 0) {
        // The sink waits in accept() for good: it must not outlive a killed run.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        ::close(pipeFds[0]);
        RunSink(listener, pipeFds[1]);
    }
    ::close(listener);
    ::close(pipeFds[1]);
    g_report = pipeFds[0];

    std::string path = ZRBench::TemporaryPattern("zr-bench-io");
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        std::perror("temporary file");
        return 1;
    }
    g_file = path;
    {
        std::vector<char> data(FileSize);
        std::mt19937 random(1);
        for (auto& c : data) c = static_cast<char>(random());
        const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
        ::close(fd);
        if (!written) {
            std::remove(path.c_str());
            return 1;
        }
    }

    const std::function<bool()> senders[] = {
        SendWithProduct,
        [] { return SendWithSocat(true); },
        [] { return SendWithSocat(false); },
    };
    std::vector<double> times[3];
    int status = 0;
    for (int round = 0; round < Rounds && status == 0; ++round) {
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            const double seconds = Timed(senders[which]);
            if (seconds < 0) {
                std::fprintf(stderr, "%s did not deliver the file\n", which == 0 ? "FlashDevice" : "socat");
                status = 1;
                break;
            }
            times[which].push_back(seconds);
        }
    }
    std::remove(g_file.c_str());
    ::kill(sink, SIGTERM);
    ::waitpid(sink, nullptr, 0);
    if (status != 0) return status;
    const double product = ZRBench::Median(times[0]);
    GoalLine("stream_vs_socat_b2048", product, ZRBench::Median(times[1]), "socat -b 2048", 0.9);
    GoalLine("stream_vs_socat", product, ZRBench::Median(times[2]), "socat", 0.9);
    return 0;
}
