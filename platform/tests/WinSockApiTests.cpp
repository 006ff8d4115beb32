// The sockets facade on loopback: failures answer in the Windows Sockets
// numbering, a vanished peer is an error and no signal, address texts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/testing/TestSockets.h"

using namespace ZRWinApi;

namespace {

// A loopback port that nothing listens on any more.
unsigned short ClosedPort()
{
    unsigned short port = 0;
    // Closing the listener leaves a loopback port that refuses connections; port receives the port
    // the listener used.
    g_pWinSockApi->closesocket(ListenTcp(1, &port));
    return port;
}

}  // namespace

TEST(WinSockApiTest, FailuresAnswerInTheSocketsNumbering)
{
    IWinSockApi& sockets = *g_pWinSockApi;
    const unsigned short port = ClosedPort();

    bool connected = true;
    // With no flags the connect fails at once, and the refusal is read back in the sockets
    // numbering rather than as an errno value.
    SOCKET s = ConnectTcp("127.0.0.1", port, 0, &connected);
    EXPECT_FALSE(connected);
    EXPECT_EQ(WSAECONNREFUSED, sockets.WSAGetLastError());
    sockets.closesocket(s);

    // Under way, then refused: the pending error comes through SO_ERROR.
    s = ConnectTcp("127.0.0.1", port, SOCK_NONBLOCK, &connected);
    EXPECT_FALSE(connected);
    // A non-blocking connect that is still under way reports would-block, not in-progress.
    EXPECT_EQ(WSAEWOULDBLOCK, sockets.WSAGetLastError());
    // A finished connect, failed or not, wakes a wait for POLLOUT; nonzero means the wait did not
    // time out.
    EXPECT_NE(0, WaitForSocket(s, POLLOUT, 5000));
    int error = 0;
    int length = sizeof error;
    // Reading SO_ERROR returns the pending failure of the connect, again translated into the
    // sockets numbering.
    ASSERT_EQ(0, sockets.getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length));
    EXPECT_EQ(WSAECONNREFUSED, error);
    sockets.closesocket(s);

    // s was already closed above, so this second close must fail.
    EXPECT_EQ(SOCKET_ERROR, sockets.closesocket(s));
    EXPECT_EQ(WSAEBADF, sockets.WSAGetLastError());

    ADDRINFOA hints{};
    // With AI_NUMERICHOST a name that is not a numeric address fails without any lookup, so the
    // result does not depend on the network.
    hints.ai_flags = AI_NUMERICHOST;
    ADDRINFOA* found = nullptr;
    EXPECT_EQ(WSAHOST_NOT_FOUND, sockets.getaddrinfo("no-such-printer", nullptr, &hints, &found));
    EXPECT_EQ(WSAHOST_NOT_FOUND, sockets.WSAGetLastError());
    EXPECT_EQ(nullptr, found);
}

TEST(WinSockApiTest, SendingToAVanishedPeerFailsWithoutASignal)
{
    IWinSockApi& sockets = *g_pWinSockApi;
    unsigned short port = 0;
    const SOCKET listener = ListenTcp(1, &port);
    const SOCKET client = ConnectTcp("127.0.0.1", port);
    const SOCKET peer = AcceptWithin(listener, 5000);
    // ASSERT stops the test here, before an invalid handle is closed.
    ASSERT_NE(INVALID_SOCKET, peer);
    sockets.closesocket(peer);

    // The first send may still be taken; the peer's reset fails a later one.
    int result = 0;
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) {
        result = sockets.send(client, "x", 1, 0);
        // The wait gives the peer's reset time to arrive before the next send.
        if (result != SOCKET_ERROR) WaitForSocket(client, POLLHUP, 100);
    }
    // Reaching this line shows that no signal ended the process while sending to the closed peer.
    EXPECT_EQ(SOCKET_ERROR, result);
    EXPECT_EQ(WSAECONNRESET, sockets.WSAGetLastError());
    sockets.closesocket(client);
    sockets.closesocket(listener);
}

TEST(WinSockApiTest, AddressTextsAreNumericWithZoneAndPort)
{
    // Port 0 writes no port and scope 0 no zone; an IPv6 address with a port is bracketed, with
    // the zone inside the brackets.
    const struct {
        const char* address;
        unsigned short port;
        unsigned scope;
        const wchar_t* text;
    } cases[] = {
        {"192.0.2.7", 0, 0, L"192.0.2.7"},     {"192.0.2.7", 9100, 0, L"192.0.2.7:9100"},
        {"fe80::5", 0, 3, L"fe80::5%3"},       {"2001:db8::1", 8080, 0, L"[2001:db8::1]:8080"},
        {"fe80::5", 80, 2, L"[fe80::5%2]:80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        sockaddr_storage storage{};
        DWORD length = 0;
        // A colon in the text selects IPv6.
        if (std::string(c.address).find(':') == std::string::npos) {
            sockaddr_in in = Ipv4Address(c.address, c.port);
            std::memcpy(&storage, &in, sizeof in);
            length = sizeof in;
        } else {
            // IPv6 is filled in by hand because the case needs a scope id.
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(c.port);
            in6->sin6_scope_id = c.scope;
            inet_pton(AF_INET6, c.address, &in6->sin6_addr);
            length = sizeof *in6;
        }
        const auto* address = reinterpret_cast<const sockaddr*>(&storage);
        wchar_t text[64];
        DWORD size = 64;
        ASSERT_EQ(0, g_pWinSockApi->WSAAddressToStringW(address, length, nullptr, text, &size));
        EXPECT_EQ(std::wstring(c.text), text);
        // On success, size counts the terminator: a 9-character text gives 10.
        EXPECT_EQ(std::wcslen(c.text) + 1, size);

        // One character short: the length needed, nothing written.
        size = static_cast<DWORD>(std::wcslen(c.text));
        // The marker proves the call writes nothing into a buffer that is too short.
        text[0] = L'#';
        EXPECT_EQ(SOCKET_ERROR, g_pWinSockApi->WSAAddressToStringW(address, length, nullptr, text, &size));
        EXPECT_EQ(WSAEFAULT, g_pWinSockApi->WSAGetLastError());
        EXPECT_EQ(std::wcslen(c.text) + 1, size);
        EXPECT_EQ(L'#', text[0]);
    }
}
