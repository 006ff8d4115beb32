// 64 MiB to a loopback sink: the raw network connection in 2048-byte writes
// (as the firmware transfer writes) against socat sending the same file. The
// run ends with the ratio of the two mean times.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CIONetwork.h"

namespace {

constexpr size_t FileSize = 64u << 20;
constexpr size_t Piece = 2048;

std::string g_file;
double g_networkSeconds = 0;
double g_socatSeconds = 0;
int g_networkRuns = 0;
int g_socatRuns = 0;

// Accepts one connection and counts its bytes until the peer closes.
class CSink {
public:
    CSink()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            int fd = ::accept(m_listen, nullptr, nullptr);
            std::vector<char> buffer(1 << 16);
            ssize_t n;
            while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) m_received += static_cast<size_t>(n);
            ::close(fd);
        });
    }
    ~CSink() { ::close(m_listen); }
    size_t Wait()
    {
        m_thread.join();
        return m_received;
    }
    unsigned short Port() const { return m_port; }

private:
    int m_listen;
    unsigned short m_port = 0;
    std::thread m_thread;
    size_t m_received = 0;
};

void BM_NetworkConnection2048(benchmark::State& state)
{
    std::vector<BYTE> piece(Piece);
    for (auto _ : state) {
        CSink sink;
        auto start = std::chrono::steady_clock::now();
        auto* connection = new ZRIOStack::CIONetwork();
        connection->AddRef();
        connection->Initialize((L"127.0.0.1:" + std::to_wstring(sink.Port())).c_str());
        if (connection->Open(nullptr) != S_OK) state.SkipWithError("open failed");
        std::ifstream in(g_file, std::ios::binary);
        connection->LockWrite();
        for (;;) {
            in.read(reinterpret_cast<char*>(piece.data()), Piece);
            ULONG count = static_cast<ULONG>(in.gcount());
            if (count == 0) break;
            for (ULONG done = 0; done < count;) {
                ULONG written = 0;
                if (connection->Write(piece.data() + done, count - done, &written, nullptr) != S_OK) {
                    state.SkipWithError("write failed");
                    break;
                }
                done += written;
            }
        }
        connection->UnlockWrite();
        connection->Close();
        connection->Dispose();
        size_t received = sink.Wait();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_networkSeconds += seconds;
        ++g_networkRuns;
        if (received != FileSize) state.SkipWithError("sink got a different byte count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}

void BM_Socat(benchmark::State& state)
{
    for (auto _ : state) {
        CSink sink;
        auto start = std::chrono::steady_clock::now();
        pid_t child = ::fork();
        if (child == 0) {
            std::string source = "OPEN:" + g_file + ",rdonly";
            std::string target = "TCP:127.0.0.1:" + std::to_string(sink.Port());
            ::execlp("socat", "socat", "-u", source.c_str(), target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        size_t received = sink.Wait();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_socatSeconds += seconds;
        ++g_socatRuns;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received != FileSize)
            state.SkipWithError("socat failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}

BENCHMARK(BM_NetworkConnection2048)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Socat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
        ::write(fd, data.data(), data.size());
        ::close(fd);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_file.c_str());
    if (g_networkRuns && g_socatRuns) {
        double network = g_networkSeconds / g_networkRuns;
        double socat = g_socatSeconds / g_socatRuns;
        std::printf("64 MiB: network connection %.1f ms, socat %.1f ms, ratio %.2f\n", network * 1000, socat * 1000,
                    network / socat);
    }
    return 0;
}
