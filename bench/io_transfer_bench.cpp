// 64 MiB to a loopback sink: the raw network connection in 2048-byte writes
// (as the firmware transfer writes) against socat sending the same file, once
// with 2048-byte blocks and once with its default. Each round runs all three
// in turn (rotating who goes first); every time is taken at the sink, from
// the start until its last byte arrived. Prints the throughput ratios of the
// medians as goal lines for scripts/bench.sh.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CIONetwork.h"
#include "platform/winapi/testing/TestSockets.h"

namespace {

constexpr size_t FileSize = 64u << 20;
constexpr size_t Piece = 2048;
using Clock = std::chrono::steady_clock;

std::string g_file;

// Accepts one connection and counts its bytes until the peer closes; notes
// when the last byte arrived.
class CSink {
public:
    CSink()
    {
        m_listen = ZRWinApi::ListenTcp(4, &m_port);
        m_thread = std::thread([this] {
            ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
            const ZRWinApi::SOCKET fd = sockets.accept(m_listen, nullptr, nullptr);
            std::vector<char> buffer(1 << 16);
            int n;
            while ((n = sockets.recv(fd, buffer.data(), static_cast<int>(buffer.size()), 0)) > 0) {
                m_received += static_cast<size_t>(n);
                if (m_received == FileSize) m_end = Clock::now();
            }
            sockets.closesocket(fd);
        });
    }
    ~CSink() { ZRWinApi::g_pWinSockApi->closesocket(m_listen); }
    // Bytes received and the moment the last one came.
    size_t Wait(Clock::time_point& end)
    {
        m_thread.join();
        end = m_end;
        return m_received;
    }
    unsigned short Port() const { return m_port; }

private:
    int m_listen;
    unsigned short m_port = 0;
    std::thread m_thread;
    size_t m_received = 0;
    Clock::time_point m_end;
};

// Seconds until the sink had the whole file; negative on failure.
double Timed(const std::function<bool(unsigned short port)>& send)
{
    CSink sink;
    const auto start = Clock::now();
    const bool sent = send(sink.Port());
    Clock::time_point end;
    const size_t received = sink.Wait(end);
    if (!sent || received != FileSize) return -1;
    return std::chrono::duration<double>(end - start).count();
}

bool SendWithConnection(unsigned short port)
{
    std::vector<BYTE> piece(Piece);
    auto* connection = new ZRIOStack::CIONetwork();
    connection->AddRef();
    connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str());
    bool ok = connection->Open(nullptr) == S_OK;
    std::ifstream in(g_file, std::ios::binary);
    connection->LockWrite();
    while (ok) {
        in.read(reinterpret_cast<char*>(piece.data()), Piece);
        const ULONG count = static_cast<ULONG>(in.gcount());
        if (count == 0) break;
        ULONG written = 0;
        ok = connection->Write(piece.data(), count, &written, nullptr) == S_OK && written == count;
    }
    connection->UnlockWrite();
    connection->Close();
    connection->Dispose();
    return ok;
}

bool SendWithSocat(unsigned short port, bool blocks2048)
{
    pid_t child = ::fork();
    if (child == 0) {
        std::string source = "OPEN:" + g_file + ",rdonly";
        std::string target = "TCP:127.0.0.1:" + std::to_string(port);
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void GoalLine(const char* name, double ratio, double goal)
{
    std::printf("%s ratio=%.2f goal=%.2f %s\n", name, ratio, goal, ratio >= goal ? "ok" : "short");
}

void BM_Stream64MiB(benchmark::State& state)
{
    const std::function<bool(unsigned short)> senders[] = {
        SendWithConnection,
        [](unsigned short port) { return SendWithSocat(port, true); },
        [](unsigned short port) { return SendWithSocat(port, false); },
    };
    std::vector<double> times[3];
    int round = 0;
    for (auto _ : state) {
        double product = 0;
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            const double seconds = Timed(senders[which]);
            if (seconds < 0) {
                state.SkipWithError(which == 0 ? "the connection did not deliver the file" : "socat failed");
                return;
            }
            times[which].push_back(seconds);
            if (which == 0) product = seconds;
        }
        state.SetIterationTime(product);
        ++round;
    }
    const double product = Median(times[0]);
    const double socat2048 = Median(times[1]);
    const double socat = Median(times[2]);
    state.counters["connection_ms"] = product * 1000;
    state.counters["socat_b2048_ms"] = socat2048 * 1000;
    state.counters["socat_ms"] = socat * 1000;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
    GoalLine("stream_vs_socat_b2048", socat2048 / product, 0.9);
    GoalLine("stream_vs_socat", socat / product, 0.5);
}

BENCHMARK(BM_Stream64MiB)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    char path[] = "/tmp/zr-bench-io-XXXXXX";
    int fd = ::mkstemp(path);
    g_file = path;
    {
        std::vector<char> data(FileSize);
        std::mt19937 random(1);
        for (auto& c : data) c = static_cast<char>(random());
        if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) return 1;
        ::close(fd);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_file.c_str());
    return 0;
}
