// The raw TCP connection on loopback: addressing, sessions, connect
// outcomes, the read and write loops of the common base, and byte-exact
// streams to a fast and a slow sink.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>
#include <utility>

#include "CIONetwork.h"
#include "FixtureUnavailable.h"
#include "LoopbackServer.h"
#include "io/TraceSecrets.h"
#include "platform/logging/testing/TraceToStderr.h"
#include "platform/utils/Progress.h"
#include "platform/winapi/ExitCuts.h"
#include "platform/winapi/ScopedApi.h"

using namespace ZRIOStack;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ZRIOStack::testing::ListenLoopback;

namespace {

struct Connection {
    CIONetwork* io = new CIONetwork();
    Connection() { io->AddRef(); }
    ~Connection() { io->Dispose(); }
    CIONetwork* operator->() { return io; }
};

// `size` bytes that no pattern makes look right by chance.
std::string RandomStream(size_t size, unsigned seed)
{
    std::string stream(size, '\0');
    std::mt19937 random(seed);
    for (char& byte : stream) byte = static_cast<char>(random());
    return stream;
}

int AcceptOne(int listenFd)
{
    return ZRWinApi::AcceptWithin(listenFd, 5000);
}

// A connection opened to a loopback listener, and the socket it reached there.
struct ConnectedPeer {
    unsigned short port = 0;
    int listenFd = ListenLoopback(4, &port);
    Connection connection;
    int peer = -1;
    ConnectedPeer()
    {
        if (connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()) == S_OK &&
            connection->Open(nullptr) == S_OK)
            peer = AcceptOne(listenFd);
    }
    ~ConnectedPeer()
    {
        ZRWinApi::g_pWinSockApi->closesocket(peer);
        ZRWinApi::g_pWinSockApi->closesocket(listenFd);
    }
};

class CStopAfter : public ZRUtils::CProgress {
public:
    explicit CStopAfter(int answers) : m_left(answers) {}
    bool OnProgress(double, DWORD, va_list) override { return m_left-- > 0; }

private:
    int m_left;
};

// Says stop once its time has passed (from its making).
class CStopAfterTime : public ZRUtils::CProgress {
public:
    explicit CStopAfterTime(std::chrono::milliseconds time) : m_until(std::chrono::steady_clock::now() + time) {}
    bool OnProgress(double, DWORD, va_list) override { return std::chrono::steady_clock::now() < m_until; }

private:
    std::chrono::steady_clock::time_point m_until;
};

}  // namespace

TEST(NetworkConnection, AddressTexts)
{
    struct Case {
        const wchar_t* text;
        HRESULT result;
        const wchar_t* host;
        const wchar_t* port;
    } cases[] = {
        {L"10.0.0.5", S_OK, L"10.0.0.5", L"8080"},      {L"10.0.0.5:9100", S_OK, L"10.0.0.5", L"9100"},
        {L"[fe80::1]:8080", S_OK, L"fe80::1", L"8080"}, {L"printer", IOError_Fail, nullptr, nullptr},
        {L"", IOError_Fail, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.result));
        Connection connection;
        EXPECT_EQ(c.result, connection->Initialize(c.text));
        if (c.host) {
            EXPECT_STREQ(c.host, connection->GetAddress());
            EXPECT_STREQ(c.port, connection->GetPort());
            EXPECT_STREQ(c.text, connection->GetServiceAddress());
        }
    }
    Connection named;
    ASSERT_EQ(S_OK, named->Initialize(L"printer.example:9100"));
    EXPECT_EQ(IOError_Fail, named->Open(nullptr)) << "host names are not resolved";
    EXPECT_FALSE(named->IsOpen());
}

TEST(NetworkConnection, SessionsNestAndPeerCloseReconnects)
{
    unsigned short port = 0;
    int listenFd = ListenLoopback(4, &port);
    Connection connection;
    ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    EXPECT_EQ(S_OK, connection->Close()) << "close without open does nothing";

    ASSERT_EQ(S_OK, connection->Open(nullptr));
    int peer = AcceptOne(listenFd);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    EXPECT_EQ(2, connection->GetSessionCount());
    connection->Close();
    EXPECT_TRUE(connection->IsOpen());

    ZRWinApi::g_pWinSockApi->closesocket(peer);  // the printer hangs up
    for (int i = 0; i < 100 && connection->IsOpen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(connection->IsOpen());
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    EXPECT_EQ(2, connection->GetSessionCount()) << "the count goes on from its former value";
    int second = AcceptOne(listenFd);
    EXPECT_GE(second, 0);
    connection->Cleanup();
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_EQ(0, connection->GetSessionCount());
    ZRWinApi::g_pWinSockApi->closesocket(second);
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);
}

TEST(NetworkConnection, ConnectRefusedAndTimedOut)
{
    unsigned short port = 0;
    ZRWinApi::g_pWinSockApi->closesocket(ListenLoopback(1, &port));  // nothing listens there any more
    Connection refused;
    ASSERT_EQ(S_OK, refused->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    EXPECT_EQ(IOError_Fail, refused->Open(nullptr));

    // A listener whose accept queue is full leaves further connects pending.
    int listenFd = ListenLoopback(0, &port);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(ZRWinApi::ConnectTcp("127.0.0.1", port, SOCK_NONBLOCK));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Connection pending;
    ASSERT_EQ(S_OK, pending->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    pending->SetOpenTimeout(200);
    EXPECT_EQ(IOError_Timeout, pending->Open(nullptr));
    EXPECT_EQ(0, pending->GetSessionCount());
    // The caller's progress ends such a connect between the wait's slices,
    // long before its time-out.
    pending->SetOpenTimeout(5000);
    pending->SetReadWaitInterval(20);
    CStopAfterTime stop(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IOError_Cancelled, pending->Open(&stop));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
              2000);
    EXPECT_EQ(0, pending->GetSessionCount());
    for (int fd : fillers) ZRWinApi::g_pWinSockApi->closesocket(fd);
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);
}

namespace {

// Sockets that fail one step on cue and count what was made and closed.
class CFailingSockets : public ZRWinApi::CWinSockApiWrapper {
public:
    CFailingSockets(std::string step, int error) : m_step(std::move(step)), m_error(error) {}

    ZRWinApi::SOCKET WSASocketW(int af, int type, int protocol, ZRWinApi::WSAPROTOCOL_INFOW* info,
                                ZRWinApi::GROUP group, DWORD flags) override
    {
        if (m_step == "WSASocketW") return Fail<ZRWinApi::SOCKET>(ZRWinApi::INVALID_SOCKET);
        const ZRWinApi::SOCKET s = CWinSockApiWrapper::WSASocketW(af, type, protocol, info, group, flags);
        if (s != ZRWinApi::INVALID_SOCKET) ++made;
        return s;
    }
    int setsockopt(ZRWinApi::SOCKET s, int level, int name, const char* value, int length) override
    {
        if (m_step == "setsockopt") return Fail(ZRWinApi::SOCKET_ERROR);
        return CWinSockApiWrapper::setsockopt(s, level, name, value, length);
    }
    int WSAConnect(ZRWinApi::SOCKET, const sockaddr*, int, ZRWinApi::WSABUF*, ZRWinApi::WSABUF*, ZRWinApi::QOS*,
                   ZRWinApi::QOS*) override
    {
        return Fail(ZRWinApi::SOCKET_ERROR);
    }
    int closesocket(ZRWinApi::SOCKET s) override
    {
        ++closed;
        return CWinSockApiWrapper::closesocket(s);
    }
    int WSAGetLastError() override { return m_failed ? m_error : CWinSockApiWrapper::WSAGetLastError(); }

    int made = 0;
    int closed = 0;

private:
    template <typename T = int>
    T Fail(T result)
    {
        m_failed = true;
        return result;
    }

    std::string m_step;
    int m_error;
    bool m_failed = false;
};

}  // namespace

// Whatever step fails, the open reports it by kind and leaves no socket behind.
TEST(NetworkConnection, FailedSocketStepsCloseTheSocket)
{
    const struct {
        const char* step;
        int error;
        HRESULT result;
    } cases[] = {
        {"WSASocketW", ZRWinApi::WSAEMFILE, IOError_Fail},
        {"setsockopt", ZRWinApi::WSAENOBUFS, IOError_Fail},
        {"WSAConnect", ZRWinApi::WSAECONNREFUSED, IOError_Fail},
        {"WSAConnect", ZRWinApi::WSAENETUNREACH, IOError_Fail},
        {"WSAConnect", ZRWinApi::WSAETIMEDOUT, IOError_Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.step << " " << c.error);
        CFailingSockets sockets(c.step, c.error);
        ZRWinApi::CScopedApi<ZRWinApi::IWinSockApi> swap(ZRWinApi::g_pWinSockApi, &sockets);
        Connection connection;
        ASSERT_EQ(S_OK, connection->Initialize(L"127.0.0.1:9100"));
        EXPECT_EQ(c.result, connection->Open(nullptr));
        EXPECT_FALSE(connection->IsOpen());
        EXPECT_EQ(0, connection->GetSessionCount());
        EXPECT_EQ(sockets.made, sockets.closed);
    }
}

TEST(NetworkConnection, ReadReturnsWhatArrivedAndTimesOut)
{
    unsigned short port = 0;
    int listenFd = ListenLoopback(4, &port);
    Connection connection;
    ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    int peer = AcceptOne(listenFd);
    ASSERT_GE(peer, 0);

    BYTE buffer[4096];
    ULONG read = 0;
    ZRWinApi::g_pWinSockApi->send(peer, "hello", 5, 0);
    EXPECT_EQ(S_OK, connection->Read(buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(5u, read);

    connection->SetReadTimeout(50);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IOError_Timeout, connection->Read(buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(0u, read);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // Data that arrives while the read waits completes it.
    connection->SetReadTimeout(5000);
    std::thread late([peer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ZRWinApi::g_pWinSockApi->send(peer, "x", 1, 0);
    });
    EXPECT_EQ(S_OK, connection->Read(buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(1u, read);
    late.join();

    // A cancelled read with nothing to show ends cancelled.
    connection->SetReadWaitInterval(20);
    CStopAfter stop(0);
    EXPECT_EQ(IOError_Cancelled, connection->Read(buffer, sizeof buffer, &read, &stop));

    EXPECT_EQ(IOError_Fail, connection->Read(nullptr, 1, &read, nullptr));
    ZRWinApi::g_pWinSockApi->closesocket(peer);
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);
}

// Writes leave in full segments, and the partial one at the end goes before
// a read waits for the answer to it: the peer gets each short request, sent
// in two pieces, and answers it within a read time-out shorter than the
// 200 ms the kernel would otherwise hold the second piece.
TEST(NetworkConnection, ARequestReachesThePeerBeforeItsAnswerIsAwaited)
{
    ConnectedPeer pair;
    ASSERT_GE(pair.peer, 0);
    constexpr int kExchanges = 3;
    std::thread answering([peer = pair.peer] {
        for (int i = 0; i < kExchanges; ++i) {
            char request[5];
            for (int got = 0, n; got < 5; got += n) {
                n = ZRWinApi::g_pWinSockApi->recv(peer, request + got, 5 - got, 0);
                if (n <= 0) return;
            }
            ZRWinApi::g_pWinSockApi->send(peer, "pong", 4, 0);
        }
    });
    pair.connection->SetReadTimeout(150);
    bool answered = true;
    for (int i = 0; i < kExchanges && answered; ++i) {
        ULONG written = 0;
        BYTE answer[16];
        ULONG read = 0;
        answered = pair.connection->Write(reinterpret_cast<const BYTE*>("pi"), 2, &written, nullptr) == S_OK &&
                   pair.connection->Write(reinterpret_cast<const BYTE*>("ng!"), 3, &written, nullptr) == S_OK &&
                   pair.connection->Read(answer, sizeof answer, &read, nullptr) == S_OK;
        EXPECT_TRUE(answered) << "exchange " << i;
        if (answered) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), read), "pong");
        }
    }
    ZRWinApi::g_pWinSockApi->shutdown(pair.peer, ZRWinApi::SD_BOTH);  // ends the peer's wait after a failure
    answering.join();
}

// A write that fails at once ends with the failure, or with the time-out
// when it had no time at all: the time-out wins whenever nothing was sent.
TEST(NetworkConnection, FailedWriteWithoutTimeLeftIsATimeout)
{
    for (const ULONG timeout : {5000u, 0u}) {
        SCOPED_TRACE(timeout);
        ConnectedPeer pair;
        ASSERT_GE(pair.peer, 0);
        const linger reset{1, 0};  // the close resets the connection
        ZRWinApi::g_pWinSockApi->setsockopt(pair.peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                                            sizeof reset);
        ZRWinApi::g_pWinSockApi->closesocket(pair.peer);
        pair.peer = -1;
        BYTE buffer[16];
        ULONG moved = 0;
        EXPECT_EQ(IOError_Fail, pair.connection->Read(buffer, sizeof buffer, &moved, nullptr));  // the reset arrived
        pair.connection->SetWriteTimeout(timeout);
        EXPECT_EQ(timeout == 0 ? IOError_Timeout : IOError_Fail, pair.connection->Write(buffer, 4, &moved, nullptr));
        EXPECT_EQ(0u, moved);
    }
}

TEST(NetworkConnection, PendingWriteIsCancelledByProgressOrDeadline)
{
    unsigned short port = 0;
    int listenFd = ListenLoopback(4, &port);
    Connection connection;
    ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    int peer = AcceptOne(listenFd);  // never reads
    std::vector<BYTE> block(1 << 16, 0x5A);
    ULONG written = 0;
    connection->SetWriteTimeout(100);
    connection->SetWriteWaitInterval(20);
    int timeouts = 0;
    for (int i = 0; i < 10000 && timeouts < 3; ++i) {
        HRESULT hr = connection->Write(block.data(), block.size(), &written, nullptr);
        ASSERT_TRUE(hr == S_OK || hr == IOError_Timeout);
        timeouts = hr == IOError_Timeout ? timeouts + 1 : 0;
    }
    EXPECT_EQ(3, timeouts) << "the socket buffers filled up";

    // The kernel may still make room now and then (it compacts the peer's
    // queue), so a write can go through without waiting: write until one has
    // to wait and is stopped there.
    connection->SetWriteTimeout(5000);
    HRESULT hr = S_OK;
    for (int i = 0; i < 1000 && hr == S_OK; ++i) {
        CStopAfter stop(1);  // lets the write start, stops it in its first wait
        auto start = std::chrono::steady_clock::now();
        hr = connection->Write(block.data(), block.size(), &written, &stop);
        if (hr != S_OK) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        }
    }
    EXPECT_EQ(IOError_Cancelled, hr);
    ZRWinApi::g_pWinSockApi->closesocket(peer);
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);
}

// Every write sends its whole block or says it did not: a fast sink takes
// 64 MiB in 2048-byte writes; a slow one (small receive buffer, small reads
// with pauses) makes the socket buffers fill, so sends go through in parts.
TEST(NetworkConnection, StreamsByteExactToFastAndSlowSinks)
{
    struct Case {
        const char* name;
        size_t total;
        std::vector<ULONG> sizes;  // write sizes, in turn
        int receiveBuffer;         // 0: the system's
        size_t readSize;
        int pauseEvery;  // reads between 2 ms pauses; 0: none
    } cases[] = {
        {"fast sink", 64u << 20, {2048}, 0, 65536, 0},
        {"slow sink", 4u << 20, {2048, 65536, 1, 300000}, 4096, 1500, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> file(c.total);
        std::mt19937 random(7);
        for (auto& b : file) b = static_cast<BYTE>(random());

        unsigned short port = 0;
        int listenFd = ListenLoopback(4, &port);
        if (c.receiveBuffer)  // inherited by the accepted socket
            ZRWinApi::g_pWinSockApi->setsockopt(listenFd, SOL_SOCKET, SO_RCVBUF,
                                                reinterpret_cast<const char*>(&c.receiveBuffer),
                                                sizeof c.receiveBuffer);
        std::vector<BYTE> received;
        std::thread sink([&] {
            int fd = AcceptOne(listenFd);
            received.reserve(c.total);
            std::vector<BYTE> piece(c.readSize);
            int n;
            for (int i = 1; (n = ZRWinApi::g_pWinSockApi->recv(fd, reinterpret_cast<char*>(piece.data()),
                                                               static_cast<int>(piece.size()), 0)) > 0;
                 ++i) {
                received.insert(received.end(), piece.data(), piece.data() + n);
                if (c.pauseEvery && i % c.pauseEvery == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the sink's own pace
            }
            ZRWinApi::g_pWinSockApi->closesocket(fd);
        });

        Connection connection;
        ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
        ASSERT_EQ(S_OK, connection->Open(nullptr));
        connection->LockWrite();
        for (size_t offset = 0, i = 0; offset < c.total; ++i) {
            ULONG chunk = static_cast<ULONG>(std::min<size_t>(c.sizes[i % c.sizes.size()], c.total - offset));
            ULONG written = 0;
            ASSERT_EQ(S_OK, connection->Write(file.data() + offset, chunk, &written, nullptr));
            ASSERT_EQ(chunk, written) << "a successful write sent its whole block";
            offset += written;
        }
        connection->UnlockWrite();
        connection->Close();
        sink.join();
        ZRWinApi::g_pWinSockApi->closesocket(listenFd);
        ASSERT_EQ(c.total, received.size());
        EXPECT_TRUE(received == file);
    }
}

// A block larger than the socket buffers towards a peer that stops reading:
// what went is counted, and the write ends with the time-out or cancel code.
TEST(NetworkConnection, PartlySentWriteEndsWithTimeoutOrCancel)
{
    unsigned short port = 0;
    int listenFd = ListenLoopback(4, &port);
    Connection connection;
    ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    int peer = AcceptOne(listenFd);  // never reads
    ASSERT_GE(peer, 0);
    std::vector<BYTE> block(64u << 20, 0x3C);
    ULONG written = 0;
    connection->SetWriteTimeout(200);
    connection->SetWriteWaitInterval(20);
    EXPECT_EQ(IOError_Timeout, connection->Write(block.data(), static_cast<ULONG>(block.size()), &written, nullptr));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, block.size());

    connection->SetWriteTimeout(5000);
    CStopAfter stop(1);
    EXPECT_EQ(IOError_Cancelled, connection->Write(block.data(), static_cast<ULONG>(block.size()), &written, &stop));
    EXPECT_LT(written, block.size());
    ZRWinApi::g_pWinSockApi->closesocket(peer);
    ZRWinApi::g_pWinSockApi->closesocket(listenFd);
}

// How a transfer ends as the peer sees it, with a sink that counts bytes
// and tells an orderly end from a reset: closed after its last byte, the
// stream ends in order; cut short (the write time-out towards a sink that
// stopped reading) and aborted, it ends with a reset after the bytes that
// came, never with an orderly end the printer would take for a whole file.
TEST(NetworkConnection, ACutTransferReachesThePeerAsAResetNeverAsAnEnd)
{
    struct Case {
        const char* name;
        size_t total;
        bool sinkStalls;  // reads only once the writer is done
        bool abort;
        int end;  // how the sink's stream ends: 0 in order
    } cases[] = {
        {"whole, closed", 1u << 20, false, false, 0},
        {"whole, aborted", 1u << 20, false, true, ZRWinApi::WSAECONNRESET},
        {"cut by the write time-out, aborted", 64u << 20, true, true, ZRWinApi::WSAECONNRESET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned short port = 0;
        const int listenFd = ListenLoopback(4, &port);
        // Made before the sink waits for the connection: on a busy machine
        // filling 64 MiB can take longer than the accept waits.
        std::vector<BYTE> file(c.total, 0x5A);
        std::atomic<bool> writerDone{false};
        ZRWinApi::StreamEnd end;
        std::thread sink([&] {
            const int fd = AcceptOne(listenFd);
            for (int i = 0; c.sinkStalls && !writerDone && i < 3000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            end = ZRWinApi::ReadToEnd(fd, 10000);
            ZRWinApi::g_pWinSockApi->closesocket(fd);
        });

        Connection connection;
        ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
        ASSERT_EQ(S_OK, connection->Open(nullptr));
        connection->SetWriteTimeout(200);
        connection->SetWriteWaitInterval(20);
        ULONG written = 0;
        const int listed = ZRWinApi::CountListedForExitCut();
        const HRESULT hr = connection->Write(file.data(), static_cast<ULONG>(file.size()), &written, nullptr);
        EXPECT_EQ(c.sinkStalls ? IOError_Timeout : S_OK, hr);
        // Written to: an early end of the process would cut it too.
        EXPECT_EQ(listed + 1, ZRWinApi::CountListedForExitCut());
        EXPECT_EQ(S_OK, c.abort ? connection->Abort() : connection->Close());
        EXPECT_FALSE(connection->IsOpen());
        EXPECT_EQ(listed, ZRWinApi::CountListedForExitCut());
        writerDone = true;
        sink.join();
        ZRWinApi::g_pWinSockApi->closesocket(listenFd);

        EXPECT_EQ(c.end, end.error);
        if (c.end == 0) {
            EXPECT_EQ(c.total, end.bytes);
        }
        if (c.sinkStalls) {
            EXPECT_LT(end.bytes, c.total);
        }
    }
}

namespace {

// In a process of its own with the trace on: a write-only transfer that
// fails in its writes (the write time-out towards a peer that stopped
// reading, or the peer's reset) and is cut, as a firmware transfer is.
void CutAWriteOnlyTransfer(bool peerResets)
{
    ZRLogging::testing::TraceEverythingToStderr();
    ConnectedPeer link;
    if (link.peer < 0) std::exit(2);
    link.connection->SetWriteOnly();
    link.connection->SetWriteTimeout(peerResets ? 10000 : 200);
    link.connection->SetWriteWaitInterval(20);
    std::thread resetter;
    if (peerResets)
        resetter = std::thread([&link] {
            char block[65536];
            for (size_t read = 0; read < (1u << 20);) {
                const int n = ZRWinApi::g_pWinSockApi->recv(link.peer, block, sizeof block, 0);
                if (n <= 0) break;
                read += static_cast<size_t>(n);
            }
            const linger reset{1, 0};
            ::setsockopt(link.peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::shutdown(link.peer, SHUT_RDWR);
        });
    const std::string file = RandomStream(64u << 20, 66);
    ULONG written = 0;
    const HRESULT hr = link.connection->Write(reinterpret_cast<const BYTE*>(file.data()),
                                              static_cast<ULONG>(file.size()), &written, nullptr);
    if (resetter.joinable()) resetter.join();
    link.connection->Abort();
    std::exit(FAILED(hr) ? 0 : 1);
}

}  // namespace

// The trace of a cut transfer's end names the cut and the reset, never the
// orderly end it did not have.
TEST(NetworkConnectionDeathTest, TheEndOfACutTransferIsTracedAsAReset)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool peerResets : {false, true}) {
        SCOPED_TRACE(peerResets ? "the peer reset during the writes" : "the write time-out");
        EXPECT_EXIT(CutAWriteOnlyTransfer(peerResets), ::testing::ExitedWithCode(0),
                    AllOf(HasSubstr("cut before its end"), HasSubstr("the connection is reset"),
                          Not(HasSubstr("ended in order"))));
    }
}

namespace {

// In a process of its own with the trace on: a whole write-only stream
// whose peer reads every byte and resets, before our end was sent (its
// reset comes first: the end never goes out) or once it read the end (it
// talks, so the end waits for its close). Exits 0 when Close answered
// "sent, not confirmed".
void ResetAWholeWriteOnlyStream(bool beforeTheEnd)
{
    ZRLogging::testing::TraceEverythingToStderr();
    ConnectedPeer link;
    if (link.peer < 0) std::exit(2);
    link.connection->SetWriteOnly();
    link.connection->SetWriteTimeout(10000);
    link.connection->SetWriteWaitInterval(20);
    const std::string file = RandomStream(256u << 10, 67);
    std::thread peer([&link, &file, beforeTheEnd] {
        std::string received;
        if (beforeTheEnd) {
            char block[65536];
            while (received.size() < file.size() && (ZRWinApi::WaitForSocket(link.peer, POLLIN, 10000) & POLLIN)) {
                const int n = ZRWinApi::g_pWinSockApi->recv(
                    link.peer, block, static_cast<int>(std::min(sizeof block, file.size() - received.size())), 0);
                if (n <= 0) break;
                received.append(block, static_cast<size_t>(n));
            }
        } else {
            ZRWinApi::SendAll(link.peer, "STATUS 10001 READY\r\n");
            ZRWinApi::ReadToEnd(link.peer, 10000, &received);
        }
        // Its kernel acknowledges what it read, then the close resets.
        const int on = 1;
        ::setsockopt(link.peer, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        const linger reset{1, 0};
        ::setsockopt(link.peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ZRWinApi::g_pWinSockApi->closesocket(std::exchange(link.peer, -1));
    });
    ULONG written = 0;
    if (link.connection->Write(reinterpret_cast<const BYTE*>(file.data()), static_cast<ULONG>(file.size()), &written,
                               nullptr) != S_OK)
        std::exit(3);
    if (beforeTheEnd) {
        peer.join();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (link.connection->IsOpen() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const HRESULT hr = link.connection->Close();
    if (peer.joinable()) peer.join();
    std::exit(hr == IOResult_EndNotConfirmed ? 0 : 1);
}

}  // namespace

// A reset after every byte of a whole stream is "sent, not confirmed"; the
// trace says which of its grounds held: every byte acknowledged (the end
// itself may not have gone out), or the whole stream and its end out.
TEST(NetworkConnectionDeathTest, AResetAfterTheWholeStreamIsTracedAsWhatWentOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct Case {
        const char* name;
        bool beforeTheEnd;
        ::testing::Matcher<const std::string&> trace;
    } cases[] = {
        {"every byte acknowledged, the end never sent", true,
         AllOf(HasSubstr("after it acknowledged every byte (the stream's end may not have gone out): sent, not "
                         "confirmed"),
               Not(HasSubstr("its end went out")))},
        {"the end read, then the reset", false,
         AllOf(HasSubstr("after the whole stream and its end went out"), HasSubstr("sent, not confirmed"),
               Not(HasSubstr("acknowledged every byte")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(ResetAWholeWriteOnlyStream(c.beforeTheEnd), ::testing::ExitedWithCode(0), c.trace);
    }
}

// A write-only stream to a peer that talks back (at connect and halfway)
// and reads slowly: what it says is thrown away, so the close is no reset;
// Close answers success only once the peer has every byte (here: once it
// read the end and closed, as a printer does), and a peer that stopped
// reading with part of the stream still queued is reset when the write
// time-out has passed, Close answering the failure.
TEST(NetworkConnection, AWriteOnlyStreamEndsInOrderOnlyOnceThePeerHasEveryByte)
{
    const std::string talk = "STATUS 10001 READY\r\n";
    const struct Case {
        const char* name;
        size_t total;
        size_t unreadTail;  // the peer stops reading this many bytes before the end
        HRESULT close;
        int end;
    } cases[] = {
        {"whole", 4u << 20, 0, S_OK, 0},
        {"peer stops reading", 1u << 20, 64u << 10, IOError_Fail, ZRWinApi::WSAECONNRESET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = RandomStream(c.total, 56);
        unsigned short port = 0;
        const int listenFd = ListenLoopback(4, &port);
        const int small = 4096;  // inherited by the accepted socket: the peer holds little of the stream
        ZRWinApi::g_pWinSockApi->setsockopt(listenFd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small),
                                            sizeof small);
        std::string received;
        std::atomic<size_t> read{0};
        ZRWinApi::StreamEnd end;
        std::thread sink([&] {
            const int fd = AcceptOne(listenFd);
            ZRWinApi::SendAll(fd, talk);
            char block[16384];
            const size_t stopAt = c.total - c.unreadTail;
            for (int i = 1; received.size() < stopAt && (ZRWinApi::WaitForSocket(fd, POLLIN, 10000) & POLLIN); ++i) {
                const int n = ZRWinApi::g_pWinSockApi->recv(
                    fd, block, static_cast<int>(std::min(sizeof block, stopAt - received.size())), 0);
                if (n <= 0) break;
                if (received.size() < c.total / 2 && received.size() + static_cast<size_t>(n) >= c.total / 2)
                    ZRWinApi::SendAll(fd, talk);
                received.append(block, static_cast<size_t>(n));
                read = received.size();
                if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // its own pace
            }
            if (c.unreadTail > 0) ZRWinApi::WaitForSocket(fd, 0, 10000);  // the end, without reading
            end = ZRWinApi::ReadToEnd(fd, 10000, &received);
            read = received.size();
            ZRWinApi::g_pWinSockApi->closesocket(fd);
        });

        Connection connection;
        ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
        ASSERT_EQ(S_OK, connection->Open(nullptr));
        connection->SetWriteOnly();
        connection->SetWriteTimeout(1000);
        connection->SetWriteWaitInterval(20);
        for (size_t at = 0; at < file.size(); at += 2048) {
            ULONG written = 0;
            ASSERT_EQ(S_OK,
                      connection->Write(reinterpret_cast<const BYTE*>(file.data() + at), 2048, &written, nullptr));
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.close, connection->Close());
        const auto spent = std::chrono::steady_clock::now() - start;
        const size_t readAtClose = read;
        sink.join();
        ZRWinApi::g_pWinSockApi->closesocket(listenFd);

        EXPECT_EQ(c.end, end.error);
        EXPECT_TRUE(file.compare(0, received.size(), received) == 0) << "the bytes that came are the stream's";
        if (c.close == S_OK) {
            EXPECT_EQ(c.total, received.size());
            EXPECT_EQ(c.total, readAtClose) << "Close answered before the peer had every byte";
            EXPECT_LT(spent, std::chrono::milliseconds(1000)) << "the peer's own end ends the wait";
        } else {
            EXPECT_LT(received.size(), c.total);
            // The tick count the time-out runs on is coarser than this clock.
            EXPECT_GE(spent, std::chrono::milliseconds(900)) << "the peer had the write time-out";
            EXPECT_LT(spent, std::chrono::milliseconds(1000 + 2000));
        }
    }
}

// The end of a write-only stream follows the peer, not a fixed time: a peer
// that reads steadily but slower than the kernel's queue drains within the
// time-out gets every byte and an orderly end; a reset is seen whether or
// not the peer ended its side first, and tells whether the whole stream
// and its end had gone out before it (acknowledged or not: a peer that read
// the end may reset before its kernel acknowledged the last bytes); a peer
// that floods what it says while it reads nothing is cut at the time-out
// all the same, and one that still takes bytes when the end's progress says
// stop is cut then.
TEST(NetworkConnection, TheEndOfAWriteOnlyStreamFollowsThePeer)
{
    const std::string talk = "STATUS 10001 READY\r\n";
    enum class Peer {
        Steady,
        EndsItsSideThenResets,
        ResetsAfterEveryByte,
        ResetsUnacknowledged,
        Floods,
        OutlastsTheProgress
    };
    const struct Case {
        const char* name;
        Peer peer;
        size_t total;
        double bytesPerSecond;
        HRESULT close;
    } cases[] = {
        {"reads steadily", Peer::Steady, 4u << 20, 2e6, S_OK},
        {"ends its side, then resets halfway", Peer::EndsItsSideThenResets, 1u << 20, 2e6, IOError_Fail},
        {"resets after every byte", Peer::ResetsAfterEveryByte, 1u << 20, 1e9, IOResult_EndNotConfirmed},
        // Within the window the peer announced at connect: all of it and
        // its end arrive without an acknowledgement.
        {"reads the end, resets before its kernel acknowledged any byte", Peer::ResetsUnacknowledged, 32u << 10, 1e9,
         IOResult_EndNotConfirmed},
        {"floods and reads nothing", Peer::Floods, 16u << 20, 1e9, IOError_Timeout},
        // 10 s to read; the end's progress says stop 500 ms into the end.
        {"reads steadily past the end's progress", Peer::OutlastsTheProgress, 1u << 20, 100e3, IOError_Fail},
    };
    const DWORD timeout = 300;
    std::string cannotMute;
    const bool canMute = ZRWinApi::CanMuteSockets(&cannotMute);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.peer == Peer::ResetsUnacknowledged && !canMute) continue;  // said at the end
        const std::string file = RandomStream(c.total, 61);
        unsigned short port = 0;
        const int listenFd = ListenLoopback(4, &port);
        std::string received;
        ZRWinApi::StreamEnd end;
        std::atomic<bool> writerDone{false};
        std::promise<bool> muted;
        std::thread sink([&] {
            const int fd = AcceptOne(listenFd);
            if (c.peer == Peer::ResetsUnacknowledged) {
                // Muted before the first byte: it reads the stream and its
                // end, then resets at once, its kernel having acknowledged
                // nothing; the reset goes unmuted.
                muted.set_value(ZRWinApi::MuteSocket(fd, true));
                end = ZRWinApi::ReadToEnd(fd, 10000, &received);
                ZRWinApi::MuteSocket(fd, false);
                const linger reset{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ZRWinApi::g_pWinSockApi->closesocket(fd);
                return;
            }
            muted.set_value(false);
            if (c.peer == Peer::Floods) {
                // Says as much as it can and reads nothing, until the writer
                // gave up (or long past its time-out).
                const std::string words(65536, 'w');
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!writerDone && std::chrono::steady_clock::now() < until &&
                       (::send(fd, words.data(), words.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0 || errno == EAGAIN)) {
                }
                end = ZRWinApi::ReadToEnd(fd, 10000, &received);
                ZRWinApi::g_pWinSockApi->closesocket(fd);
                return;
            }
            if (c.peer != Peer::Steady) ZRWinApi::SendAll(fd, talk);
            if (c.peer == Peer::EndsItsSideThenResets) ZRWinApi::g_pWinSockApi->shutdown(fd, SHUT_WR);
            const size_t stopAt = c.peer == Peer::EndsItsSideThenResets ? c.total / 2 : c.total;
            const auto start = std::chrono::steady_clock::now();
            char block[16384];
            while (received.size() < stopAt && (ZRWinApi::WaitForSocket(fd, POLLIN, 10000) & POLLIN)) {
                const int n = ZRWinApi::g_pWinSockApi->recv(
                    fd, block, static_cast<int>(std::min(sizeof block, stopAt - received.size())), 0);
                if (n <= 0) break;
                received.append(block, static_cast<size_t>(n));
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds(static_cast<long long>(
                                                  static_cast<double>(received.size()) * 1e6 / c.bytesPerSecond)));
            }
            if (c.peer == Peer::Steady) {
                end = ZRWinApi::ReadToEnd(fd, 10000, &received);
            } else {
                // Its kernel acknowledges what it read, then the close resets.
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
                const linger reset{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            ZRWinApi::g_pWinSockApi->closesocket(fd);
        });

        Connection connection;
        ASSERT_EQ(S_OK, connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()));
        ASSERT_EQ(S_OK, connection->Open(nullptr));
        connection->SetWriteOnly();
        connection->SetWriteTimeout(timeout);
        connection->SetWriteWaitInterval(20);
        if (c.peer == Peer::ResetsUnacknowledged) {
            std::future<bool> mutedFuture = muted.get_future();
            ASSERT_EQ(std::future_status::ready, mutedFuture.wait_for(std::chrono::seconds(10)));
            ASSERT_TRUE(mutedFuture.get());
        }
        const auto start = std::chrono::steady_clock::now();
        HRESULT hr = S_OK;
        for (size_t at = 0; at < file.size() && hr == S_OK; at += 2048) {
            ULONG written = 0;
            hr = connection->Write(reinterpret_cast<const BYTE*>(file.data() + at), 2048, &written, nullptr);
        }
        const auto closing = std::chrono::steady_clock::now();
        CStopAfterTime stop(std::chrono::milliseconds(500));
        if (c.peer == Peer::OutlastsTheProgress) connection->SetEndProgress(&stop);
        if (hr == S_OK)
            hr = connection->Close();
        else
            connection->Abort();
        const auto spent = std::chrono::steady_clock::now() - start;
        const auto closeSpent = std::chrono::steady_clock::now() - closing;
        writerDone = true;
        sink.join();
        ZRWinApi::g_pWinSockApi->closesocket(listenFd);

        EXPECT_EQ(c.close, hr);
        EXPECT_TRUE(file.compare(0, received.size(), received) == 0) << "the bytes that came are the stream's";
        switch (c.peer) {
        case Peer::Steady:
            EXPECT_EQ(0, end.error) << "the stream ends in order";
            EXPECT_EQ(c.total, received.size());
            break;
        case Peer::EndsItsSideThenResets: EXPECT_LT(received.size(), c.total); break;
        case Peer::ResetsAfterEveryByte: EXPECT_EQ(c.total, received.size()); break;
        case Peer::ResetsUnacknowledged:
            EXPECT_EQ(0, end.error) << "the peer read the end";
            EXPECT_EQ(c.total, received.size());
            break;
        case Peer::Floods: EXPECT_LT(spent, std::chrono::milliseconds(timeout + 3000)) << "the time-out holds"; break;
        case Peer::OutlastsTheProgress:
            EXPECT_LT(received.size(), c.total);
            EXPECT_LT(closeSpent, std::chrono::milliseconds(500 + 1000)) << "the progress ends the wait";
            break;
        }
    }
    if (!canMute) ZR_FIXTURE_UNAVAILABLE() << "the peer that resets unacknowledged did not run: " << cannotMute;
}

// A process killed by SIGKILL runs nothing of its own: only the kernel's
// close ends its transfer. A sender killed mid-transfer must reach the
// sink as a reset after the bytes that came, never as an orderly end the
// printer would take for a whole file; a whole transfer closed in order
// ends in order after exactly the file's bytes.
TEST(NetworkConnection, AKilledSenderResetsItsTransferAWholeOneEndsInOrder)
{
    std::string file(32u << 20, '\0');  // far more than the sockets' buffers
    std::mt19937 random(50);
    for (char& byte : file) byte = static_cast<char>(random());
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed mid-transfer" : "whole, closed");
        unsigned short port = 0;
        const int listenFd = ListenLoopback(4, &port);
        const pid_t sender = ::fork();
        ASSERT_GE(sender, 0);
        if (sender == 0) {
            // As a firmware transfer writes its file.
            Connection connection;
            bool sent = connection->Initialize((L"127.0.0.1:" + std::to_wstring(port)).c_str()) == S_OK &&
                        connection->Open(nullptr) == S_OK;
            for (size_t at = 0; sent && at < file.size(); at += 2048) {
                ULONG written = 0;
                sent = connection->Write(reinterpret_cast<const BYTE*>(file.data() + at), 2048, &written, nullptr) ==
                       S_OK;
            }
            if (sent) connection->Close();
            ::_exit(sent ? 0 : 1);
        }
        const int sink = AcceptOne(listenFd);
        ASSERT_GE(sink, 0);
        std::string received;
        int status = 0;
        if (killed) {
            // Some of the file, then no more reading: the sender waits in a
            // write when it is killed.
            char block[65536];
            while (received.size() < (1u << 20) && (ZRWinApi::WaitForSocket(sink, POLLIN, 10000) & POLLIN)) {
                const int n = ZRWinApi::g_pWinSockApi->recv(sink, block, sizeof block, 0);
                if (n <= 0) break;
                received.append(block, static_cast<size_t>(n));
            }
            ASSERT_GE(received.size(), 1u << 20);
            ASSERT_EQ(0, ::kill(sender, SIGKILL));
            ASSERT_EQ(sender, ::waitpid(sender, &status, 0));
        }
        const ZRWinApi::StreamEnd end = ZRWinApi::ReadToEnd(sink, 10000, &received);
        if (!killed) {
            ASSERT_EQ(sender, ::waitpid(sender, &status, 0));
        }
        ZRWinApi::g_pWinSockApi->closesocket(sink);
        ZRWinApi::g_pWinSockApi->closesocket(listenFd);

        if (killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            EXPECT_EQ(ZRWinApi::WSAECONNRESET, end.error);
            EXPECT_LT(received.size(), file.size());
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(0, end.error);
            EXPECT_EQ(file.size(), received.size());
        }
        EXPECT_TRUE(file.compare(0, received.size(), received) == 0) << "the bytes that came are the file's";
    }
}

TEST(NetworkConnection, TraceDumpMasksCredentials)
{
    ForgetTraceSecrets();  // secrets other tests registered would mask more
    std::string request = "GET / HTTP/1.1\r\nauthorization: Basic dXNlcjpwYXNz\r\nHOST: a\r\n\r\n";
    std::string masked = MaskCredentials(reinterpret_cast<const BYTE*>(request.data()), request.size());
    EXPECT_EQ("GET / HTTP/1.1\r\nAuthorization: ********\r\nHOST: a\r\n\r\n", masked);
    std::string body = "xAuthorization: not a header";
    EXPECT_EQ(body, MaskCredentials(reinterpret_cast<const BYTE*>(body.data()), body.size()));
}

TEST(NetworkConnection, TraceDumpMasksWarrantyKeys)
{
    ForgetTraceSecrets();  // secrets other tests registered would mask more
    const struct {
        std::string read;
        std::string dumped;
    } cases[] = {
        {"<a><dd:IK>7340032009</dd:IK><dd:IKX>1</dd:IKX></a>", "<a><dd:IK>********</dd:IK><dd:IKX>1</dd:IKX></a>"},
        {"<IK a=\"b\">12</IK><IK/><x:IK>34</x:IK>", "<IK a=\"b\">********</IK><IK/><x:IK>********</x:IK>"},
        {"HTTP/1.1 200 OK\r\n\r\n<p><dd:IK>73400", "HTTP/1.1 200 OK\r\n\r\n<p><dd:IK>********"},
        {"32009</dd:IK></p>", "********</dd:IK></p>"},
        {"<SerialNumber>12</SerialNumber>", "<SerialNumber>12</SerialNumber>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.dumped, MaskCredentials(reinterpret_cast<const BYTE*>(c.read.data()), c.read.size())) << c.read;
}

TEST(NetworkConnection, TraceDumpMasksSecretElementsOfDocuments)
{
    ForgetTraceSecrets();  // secrets other tests registered would mask more
    const struct {
        std::string in, out;
    } cases[] = {
        {"<dd:Password>pw</dd:Password><dd:UserName>u</dd:UserName>",
         "<dd:Password>********</dd:Password><dd:UserName>u</dd:UserName>"},
        {"<wifi:PassPhrase>6869</wifi:PassPhrase>", "<wifi:PassPhrase>********</wifi:PassPhrase>"},
        {"<io:WepKey><wifi:WepKey>4142</wifi:WepKey></io:WepKey>",
         "<io:WepKey><wifi:WepKey>********</wifi:WepKey></io:WepKey>"},
        {"<qn:PrinterID a=\"1\">id-1</qn:PrinterID>", "<qn:PrinterID a=\"1\">********</qn:PrinterID>"},
        {"<dd:Password/><dd:Password></dd:Password>", "<dd:Password/><dd:Password></dd:Password>"},
        {"<dd:PasswordEncoding>plaintext</dd:PasswordEncoding>",
         "<dd:PasswordEncoding>plaintext</dd:PasswordEncoding>"},
        {"<dd:Password>cut at the end of a chunk", "<dd:Password>********"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, MaskCredentials(reinterpret_cast<const BYTE*>(c.in.data()), c.in.size())) << c.in;
}

// A secret that the reads cut into several dumps, and a tag cut in two:
// each dump masks its part, also the middle ones that hold no tag at all.
TEST(NetworkConnection, TraceDumpMasksSecretsAcrossDumps)
{
    ForgetTraceSecrets();  // secrets other tests registered would mask more
    const std::vector<std::pair<std::string, std::string>> cases[] = {
        {{"<a><dd:Password>se", "<a><dd:Password>********"},
         {"cr", "********"},
         {"et</dd:Password><b>x</b>", "********</dd:Password><b>x</b>"}},
        {{"<x><wifi:Pass", "<x><wifi:Pass"},
         {"Phrase>68", "Phrase>********"},
         {"69</wifi:PassPhrase><u>1</u>", "********</wifi:PassPhrase><u>1</u>"}},
        {{"<qn:PrinterID>id", "<qn:PrinterID>********"},
         {"</qn:PrinterID><qn:Beacon", "</qn:PrinterID><qn:Beacon"},
         {"State>on</qn:BeaconState>", "State>on</qn:BeaconState>"}},
    };
    for (const auto& dumps : cases) {
        DumpCarry carry;
        for (const auto& [in, out] : dumps)
            EXPECT_EQ(out, MaskCredentials(reinterpret_cast<const BYTE*>(in.data()), in.size(), carry)) << in;
    }
}

// A registered secret that a read's end cuts after text that may begin a
// chunk-size line (CR LF, then a hex digit): its start is masked too.
TEST(NetworkConnection, TraceDumpMasksRegisteredSecretCutAfterLikelyFraming)
{
    ForgetTraceSecrets();  // secrets other tests registered would mask more
    RegisterTraceSecret(std::string_view("CutLinePw1212"));
    const std::pair<std::string, std::string> dumps[] = {
        {"HTTP/1.1 200 OK\r\n\r\nAdmin key: CutL", "HTTP/1.1 200 OK\r\n\r\nAdmin key: ********"},
        {"inePw1212\r\n", "********\r\n"},
    };
    DumpCarry carry;
    for (const auto& [in, out] : dumps)
        EXPECT_EQ(out, MaskCredentials(reinterpret_cast<const BYTE*>(in.data()), in.size(), carry)) << in;
    ForgetTraceSecrets();
}

TEST(NetworkConnection, TraceDumpMasksCredentialHeadersCutByReads)
{
    ForgetTraceSecrets();  // secrets other tests registered would mask more
    const struct {
        std::vector<std::string> reads;
        std::string dumped;  // the dumps of the reads, joined with "|"
    } cases[] = {
        {{"GET / HTTP/1.1\r\nProxy-Authorization: Basic cHJveHk=\r\nHost: a\r\n\r\n"},
         "GET / HTTP/1.1\r\nProxy-Authorization: ********\r\nHost: a\r\n\r\n"},
        {{"GET / HTTP/1.1\r\nproxy-authorization: Basic cHJveHk=\r\n"},
         "GET / HTTP/1.1\r\nProxy-Authorization: ********\r\n"},
        {{"GET / HTTP/1.1\r\nProxy-Autho", "rization: Basic cHJveHk=\r\nHost: a\r\n"},
         "GET / HTTP/1.1\r\nProxy-Autho|rization: ********\r\nHost: a\r\n"},
        {{"GET / HTTP/1.1\r\nAuthorization: Digest user=\"a\", resp", "onse=\"12ab\"\r\nHost: a\r\n"},
         "GET / HTTP/1.1\r\nAuthorization: ********|\r\nHost: a\r\n"},
        {{"GET / HTTP/1.1\r", "\nProxy-Authorization:", " Basic x", "y\r\n"},
         "GET / HTTP/1.1\r|\nProxy-Authorization: ********||\r\n"},
        {{"X-Proxy-Authorization: visible\r\n", "Authorizationx: visible\r\n"},
         "X-Proxy-Authorization: visible\r\n|Authorizationx: visible\r\n"},
    };
    for (const auto& c : cases) {
        DumpCarry state;
        std::string dumped;
        for (const std::string& read : c.reads) {
            if (&read != &c.reads.front()) dumped += "|";
            dumped += MaskCredentials(reinterpret_cast<const BYTE*>(read.data()), read.size(), state);
        }
        EXPECT_EQ(c.dumped, dumped) << c.reads.front();
    }
}
