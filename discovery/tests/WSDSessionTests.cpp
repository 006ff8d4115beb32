#include "discovery/CDiscoveredDevice.h"
#include "discovery/DiscoveryLib.h"
#include "messages/DiscoveryMessages.h"
#include "session/CWSDSession.h"

#include "FixtureUnavailable.h"
#include "FleetFixture.h"

#include "platform/logging/testing/TraceToStderr.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/testing/TestSockets.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

using namespace ZRDiscovery;

TEST(MessageIdTest, CreateMakesDistinctLowerCaseUuids)
{
    CMessageId a, b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 5u + 36u);
    EXPECT_EQ(a.substr(0, 5), "uuid:");
    EXPECT_EQ(a.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_EQ(a[5 + 8], '-');
}

TEST(MessageIdTest, CacheDropsRepeatsIgnoringCaseAndForgetsTheOldestPastCapacity)
{
    CMessageIdCache cache(1000);
    EXPECT_EQ(cache.CheckAndAdd(nullptr), E_INVALIDARG);
    EXPECT_EQ(cache.CheckAndAdd(""), E_INVALIDARG);
    EXPECT_EQ(cache.CheckAndAdd("uuid:first"), 0);
    EXPECT_EQ(cache.CheckAndAdd("uuid:first"), 1);
    EXPECT_EQ(cache.CheckAndAdd("UUID:FIRST"), 1);
    for (int i = 0; i < 998; ++i) ASSERT_EQ(cache.CheckAndAdd(("uuid:n" + std::to_string(i)).c_str()), 0);
    EXPECT_TRUE(cache.Contains("uuid:first"));  // 999 remembered
    EXPECT_EQ(cache.CheckAndAdd("uuid:one-more"), 0);
    EXPECT_FALSE(cache.Contains("uuid:first"));
    EXPECT_EQ(cache.CheckAndAdd("uuid:first"), 0);
    cache.Clear();
    EXPECT_FALSE(cache.Contains("uuid:one-more"));
}

TEST(WSDSessionTest, ScopeIdOfAnAddress)
{
    EXPECT_EQ(ScopeIdOf("fe80::5%12"), 12u);
    EXPECT_EQ(ScopeIdOf("fe80::5"), 0u);
    EXPECT_EQ(ScopeIdOf("fe80::5%"), 0u);
    EXPECT_EQ(ScopeIdOf("fe80::5%3x"), 3u);
    EXPECT_EQ(ScopeIdOf(nullptr), 0u);
}

namespace {

std::string Message(const std::string& header, const std::string& body)
{
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:x=\"" +
           DdNamespace() + "\" xmlns:v=\"" + QmdNamespace() +
           "\">"
           "<s:Header>" +
           header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

// A match with the vendor extension's UUID (none: no extension), and an
// element of another namespace before or after the extension.
std::string Match(const char* uuid, const std::string& before = "", const std::string& after = "")
{
    std::string vendor =
        uuid ? std::string("<v:VendorExtension><x:UUID>") + uuid + "</x:UUID></v:VendorExtension>" : std::string();
    return "<d:ProbeMatch><a:EndpointReference><a:Address>urn:uuid:e</a:Address></a:EndpointReference>" + before +
           vendor + after + "</d:ProbeMatch>";
}

// Feeds one received message to the session as if it came off its socket.
class FedSession {
public:
    bool Begin(const std::string& text)
    {
        m_in.clear();
        m_in.str(text);
        session.Context()->is = &m_in;
        return session.ReceiveBegin();
    }
    CWSDSession session;

private:
    std::istringstream m_in;
};

}  // namespace

TEST(WSDSessionTest, DuplicatesAndRelationsOfProbeMatches)
{
    FedSession fed;
    CMessageId& last = const_cast<CMessageId&>(fed.session.LastMessageId());
    last.assign("uuid:probe-2");
    auto matches = [](const char* id, const char* relatesTo, const std::string& body) {
        std::string header = std::string("<a:MessageID>") + id + "</a:MessageID>";
        if (relatesTo) header += std::string("<a:RelatesTo>") + relatesTo + "</a:RelatesTo>";
        return Message(header, "<d:ProbeMatches>" + body + "</d:ProbeMatches>");
    };
    wsd__ProbeMatchesQMType out;

    ASSERT_TRUE(fed.Begin(matches("urn:m1", "UUID:PROBE-2", Match("u1"))));
    EXPECT_TRUE(fed.session.ReceiveProbeMatches(&out));
    fed.session.ReceiveEnd();
    EXPECT_FALSE(fed.Begin(matches("URN:M1", "uuid:probe-2", Match("u1"))));  // a repeated copy
    fed.session.ReceiveEnd();

    ASSERT_TRUE(fed.Begin(matches("urn:m2", "uuid:probe-1", Match("u1"))));  // answers an earlier request
    EXPECT_FALSE(fed.session.ReceiveProbeMatches(&out));
    fed.session.ReceiveEnd();
    EXPECT_FALSE(fed.Begin(matches("urn:m2", "uuid:probe-2", Match("u1"))));  // still remembered
    fed.session.ReceiveEnd();

    ASSERT_TRUE(fed.Begin(matches("urn:m3", nullptr, Match("u1"))));
    EXPECT_FALSE(fed.session.ReceiveProbeMatches(&out));
    fed.session.ReceiveEnd();

    ASSERT_TRUE(fed.Begin(matches("urn:m4", "uuid:probe-2", Match("u1") + Match(nullptr) + Match(nullptr))));
    EXPECT_TRUE(fed.session.ReceiveProbeMatches(&out));
    fed.session.ReceiveEnd();
    ASSERT_TRUE(fed.Begin(matches("urn:m5", "uuid:probe-2", Match(nullptr) + Match("u2"))));
    EXPECT_FALSE(fed.session.ReceiveProbeMatches(&out));
    fed.session.ReceiveEnd();
    ASSERT_TRUE(fed.Begin(matches("urn:m6", "uuid:probe-2", "")));
    EXPECT_FALSE(fed.session.ReceiveProbeMatches(&out));
    fed.session.ReceiveEnd();

    // After an element the match does not define, the extension is open
    // content: the answer has no UUID and is not used. After it, no harm.
    const std::string foreign = "<f:Extra xmlns:f=\"urn:foreign\">x</f:Extra>";
    ASSERT_TRUE(fed.Begin(matches("urn:m7", "uuid:probe-2", Match("u3", foreign))));
    EXPECT_FALSE(fed.session.ReceiveProbeMatches(&out));
    fed.session.ReceiveEnd();
    ASSERT_TRUE(fed.Begin(matches("urn:m8", "uuid:probe-2", Match("u3", "", foreign))));
    EXPECT_TRUE(fed.session.ReceiveProbeMatches(&out));
    fed.session.ReceiveEnd();

    EXPECT_FALSE(fed.Begin(Message("", "<d:ProbeMatches/>")));  // no MessageID: dropped
    fed.session.ReceiveEnd();
}

namespace {

// In a death-test child: a ProbeMatches with this RelatesTo header element
// (empty: none) is refused; exits 0 when it was.
void RefuseProbeMatchesRelatingTo(const std::string& relatesTo)
{
    ZRLogging::testing::TraceEverythingToStderr();
    FedSession fed;
    const_cast<CMessageId&>(fed.session.LastMessageId()).assign("uuid:probe-2");
    wsd__ProbeMatchesQMType out;
    if (!fed.Begin(Message("<a:MessageID>urn:m1</a:MessageID>" + relatesTo,
                           "<d:ProbeMatches>" + Match("u1") + "</d:ProbeMatches>")))
        std::exit(2);
    std::exit(fed.session.ReceiveProbeMatches(&out) ? 1 : 0);
}

}  // namespace

TEST(WSDSessionDeathTest, RelatesToWithoutValueIsMissingAndAnotherValueIsWrong)
{
    const struct {
        const char* element;
        const char* trace;
    } cases[] = {
        {"", "Missing RelatesTo value in SOAP header"},
        {"<a:RelatesTo></a:RelatesTo>", "Missing RelatesTo value in SOAP header"},
        {"<a:RelatesTo/>", "Missing RelatesTo value in SOAP header"},
        {"<a:RelatesTo>uuid:probe-1</a:RelatesTo>", "Wrong RelatesTo value in SOAP header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EXIT(RefuseProbeMatchesRelatingTo(c.element), ::testing::ExitedWithCode(0), c.trace);
    }
}

// Every answer is taken; a text that is not UTF-8 becomes the empty text in
// the record, which keeps the answer's other texts.
TEST(WSDSessionTest, ProbeAnswerTextsReachTheRecordExactlyOrEmpty)
{
    struct Case {
        const char* what;
        std::string model;      // as the printer writes it into its answer
        std::wstring expected;  // the record's model
        std::string host = "printer1";
        std::wstring expectedHost = L"printer1";
    };
    const Case cases[] = {
        {"Latin-1 range", "QM Sim \xC3\x9C", L"QM Sim \u00DC"},
        {"Greek", "QM Sim \xCE\xA9", L"QM Sim \u03A9"},
        {"CJK", "QM Sim \xE6\x89\x93", L"QM Sim \u6253"},
        {"emoji", "QM Sim \xF0\x9F\x96\xA8", L"QM Sim \U0001F5A8"},
        {"right-to-left override",
         "QM Sim \xE2\x80\xAE"
         "abc",
         L"QM Sim \u202E"
         L"abc"},
        {"replacement character", "QM Sim \xEF\xBF\xBD", L"QM Sim \uFFFD"},
        {"character reference", "QM Sim &#x6253;", L"QM Sim \u6253"},
        {"stray byte", "QM Sim \xDC", L""},
        {"cut sequence", "QM Sim \xE6\x89", L""},
        {"overlong sequence", "QM Sim \xC0\xAF", L""},
        {"surrogate", "QM Sim \xED\xA0\x80", L""},
        {"Latin-1 host name", "QM Sim", L"QM Sim",
         "Dr\xFC"
         "cker",
         L""},
    };
    FedSession fed;
    CMessageId& last = const_cast<CMessageId&>(fed.session.LastMessageId());
    last.assign("uuid:probe-utf8");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string vendor = "<v:VendorExtension><x:UUID>u1</x:UUID><x:Hostname>" + c.host +
                                   "</x:Hostname><p:DeviceId>MFG:QM;MDL:" + c.model +
                                   ";</p:DeviceId><p:SerialNumber>SN0001</p:SerialNumber></v:VendorExtension>";
        const std::string header = "<a:MessageID>urn:utf8-" + std::to_string(++n) +
                                   "</a:MessageID><a:RelatesTo>uuid:probe-utf8</a:RelatesTo>";
        std::string body =
            "<d:ProbeMatches><d:ProbeMatch><a:EndpointReference><a:Address>urn:uuid:e</a:Address>"
            "</a:EndpointReference>" +
            vendor + "</d:ProbeMatch></d:ProbeMatches>";
        std::string message = Message(header, body);
        message.insert(message.find('>'), " xmlns:p=\"" + PwgNamespace() + "\"");
        wsd__ProbeMatchesQMType out;
        ASSERT_TRUE(fed.Begin(message));
        ASSERT_TRUE(fed.session.ReceiveProbeMatches(&out));
        const CDiscoveredDeviceXpWSD record(out.wsd__ProbeMatch[0].qmd__VendorExtension, "urn:uuid:e", false);
        EXPECT_EQ(record.GetMDL(), c.expected);
        EXPECT_EQ(record.GetHostName(), c.expectedHost);
        EXPECT_STREQ(record.GetSerialNumber(), L"SN0001");
        EXPECT_STREQ(record.GetId(), L"urn:uuid:e");
        fed.session.ReceiveEnd();
    }
}

TEST(WSDSessionTest, HelloNeedsTheUuidAndByeIsTriedAfterAHelloMismatch)
{
    FedSession fed;
    const std::string endpoint = "<a:EndpointReference><a:Address>urn:uuid:e</a:Address></a:EndpointReference>";
    wsd__HelloQMType hello;
    wsd__ByeQMType bye;

    ASSERT_TRUE(fed.Begin(Message("<a:MessageID>urn:h1</a:MessageID>", "<d:Hello>" + endpoint + "</d:Hello>")));
    EXPECT_FALSE(fed.session.ReceiveHello(&hello));
    fed.session.ReceiveEnd();

    ASSERT_TRUE(fed.Begin(
        Message("<a:MessageID>urn:b1</a:MessageID>",
                "<d:Bye>" + endpoint + "<v:VendorExtension><x:UUID>u9</x:UUID></v:VendorExtension></d:Bye>")));
    EXPECT_FALSE(fed.session.ReceiveHello(&hello));
    EXPECT_TRUE(fed.session.ReceiveBye(&bye));
    EXPECT_STREQ(bye.qmd__VendorExtension.dd__UUID, "u9");
    fed.session.ReceiveEnd();
}

// A loopback address of this test's own for a peer on port 80: ctest runs the
// tests side by side, and other test runs on this machine may too.
std::string PeerAddress()
{
    return ZRTest::CFleetFixture::UniqueFirstAddress();
}

// A peer on port 80 of a loopback address that accepts and never answers; -1
// when that port cannot be had here.
int SilentHttpPeer(const std::string& host)
{
    return ZRWinApi::ListenTcp(4, nullptr, host.c_str(), 80, SOCK_NONBLOCK, true);
}

TEST(WSDSessionTest, DirectedProbeIsBoundedByTheSearchTime)
{
    const std::string host = PeerAddress();
    const int listener = SilentHttpPeer(host);
    if (listener < 0) ZR_FIXTURE_UNAVAILABLE() << "port 80 of " << host << " is not available here";

    CWSDSession session;
    session.SetTimeLimit(1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.SendProbe("", host.c_str(), nullptr, 0));
    EXPECT_FALSE(session.ReceiveBegin());
    EXPECT_TRUE(session.AnswerTimedOut());
    session.ReceiveEnd();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ZRWinApi::g_pWinSockApi->closesocket(listener);
}

// A printer on port 80 of a loopback address that answers the directed probe one
// byte a second, each read well inside every per-read time-out, until the
// prober hangs up.
class CTricklingPeer {
public:
    explicit CTricklingPeer(const std::string& host)
    {
        m_listener = ZRWinApi::ListenTcp(4, nullptr, host.c_str(), 80, 0, true);
        if (m_listener < 0) return;
        m_thread = std::thread([this] { Run(); });
    }
    ~CTricklingPeer()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) ZRWinApi::g_pWinSockApi->closesocket(m_listener);
    }
    bool Listening() const { return m_listener >= 0; }

private:
    void Run()
    {
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: 4000\r\n\r\n" +
            std::string(4000, ' ');
        while (!m_stop) {
            ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
            const int fd = ZRWinApi::AcceptWithin(m_listener, 100);
            if (fd < 0) continue;
            char request[4096];
            if (ZRWinApi::WaitForSocket(fd, POLLIN, 2000)) sockets.recv(fd, request, sizeof(request), 0);
            for (size_t i = 0; i < answer.size() && !m_stop; ++i) {
                if (sockets.send(fd, &answer[i], 1, 0) != 1) break;
                if (ZRWinApi::WaitForSocket(fd, POLLRDHUP, 1000)) break;  // the prober gave up
            }
            sockets.closesocket(fd);
        }
    }

    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(WSDSessionTest, DirectedProbeAnswerTrickledAByteASecondEndsAtTheTimeLimit)
{
    const std::string host = PeerAddress();
    CTricklingPeer peer(host);
    if (!peer.Listening()) ZR_FIXTURE_UNAVAILABLE() << "port 80 of " << host << " is not available here";
    CWSDSession session;
    session.SetTimeLimit(2);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.SendProbe("", host.c_str(), nullptr, 0));
    EXPECT_FALSE(session.ReceiveBegin());
    EXPECT_TRUE(session.AnswerTimedOut());
    session.ReceiveEnd();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
}

TEST(WSDSessionTest, SearchByAddressOfATricklingPrinterEndsWithinItsTimeLimit)
{
    const std::string host = PeerAddress();
    CTricklingPeer peer(host);
    if (!peer.Listening()) ZR_FIXTURE_UNAVAILABLE() << "port 80 of " << host << " is not available here";
    ASSERT_EQ(InitDiscoveryLib(), DiscoveryOk);
    IDiscoveryServer* server = nullptr;
    ASSERT_EQ(CreateDiscoveryServer(&server), DiscoveryOk);
    const auto start = std::chrono::steady_clock::now();
    // 7 seconds, and the grace given to a search thread before it is left behind.
    EXPECT_EQ(server->SearchByAddress(ZRUtils::Utf8ToWide(host).c_str(), nullptr), DiscoveryNothingFound);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9000));
    EXPECT_EQ(DestroyDiscoveryServer(server), DiscoveryOk);
    EXPECT_EQ(TermDiscoveryLib(), DiscoveryOk);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(16));
}

TEST(WSDSessionTest, DirectedProbeTargetIsOnlyAHost)
{
    // Each target names the listening host, but adds what a host has not.
    const std::string host = PeerAddress();
    const int listener = SilentHttpPeer(host);
    if (listener < 0) ZR_FIXTURE_UNAVAILABLE() << "port 80 of " << host << " is not available here";
    for (const std::string& target : {host + "/other/path", host + "?query", host + "#part", host + " x"}) {
        CWSDSession session;
        session.SetTimeLimit(1);
        EXPECT_FALSE(session.SendProbe("", target.c_str(), nullptr, 0)) << target;
        EXPECT_LT(ZRWinApi::g_pWinSockApi->accept(listener, nullptr, nullptr), 0) << target << " reached the peer";
    }
    ZRWinApi::g_pWinSockApi->closesocket(listener);
}

// The runtime reads an error answer's body whole, allocating for the length
// the answer gives first: a length that is no plain number or past the
// longest message is refused before that (a sanitizer build aborts on the
// allocation), and a true one still reads.
TEST(WSDSessionTest, DirectedAnswerLengthIsRefusedPastTheLongestMessage)
{
    const std::string body = Message("<a:MessageID>urn:m1</a:MessageID>", "<d:ProbeMatches/>");
    const struct {
        std::string status;
        std::string length;
        bool reads;
        std::string key = "Content-Length";
    } cases[] = {
        {"200 OK", std::to_string(body.size()), true},
        {"200 OK", " " + std::to_string(body.size()) + " ", true},
        {"404 Not Found", "-100", false},
        {"404 Not Found", "-9223372036854775808", false},
        {"404 Not Found", "4294967295", false},
        {"302 Found", "18446744073709551616", false},
        {"404 Not Found", "12x", false},
        // The runtime matches header names with "-" standing for any character.
        {"404 Not Found", "-100", false, "content=length"},
    };
    for (const auto& c : cases) {
        CWSDSession session;
        session.SetTimeLimit(7);
        // A target that is no host: the directed (HTTP) mode, no connection.
        (void)session.SendProbe("", "no host!", nullptr, 0);
        std::istringstream in("HTTP/1.1 " + c.status + "\r\nContent-Type: application/soap+xml\r\n" + c.key + ": " +
                              c.length + "\r\n\r\n" + body);
        session.Context()->is = &in;
        EXPECT_EQ(session.ReceiveBegin(), c.reads) << c.status << ", " << c.key << " " << c.length;
        session.ReceiveEnd();
        session.Context()->is = nullptr;
    }
}

TEST(WSDSessionTest, DirectedProbeFindsTheSimulatedPrinter)
{
    ZRTest::CFleetFixture fleet({"--printers", "1", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress(),
                                 "--http-port", "0", "--https-port", "0", "--raw-port", "0", "--wsd-port", "0"});
    try {
        fleet.Start();
    } catch (const std::exception& e) {
        ZR_FIXTURE_UNAVAILABLE() << "simulated printer did not start: " << e.what();
    }
    const auto& printer = fleet.Printers()[0];
    if (printer.Port("probe") != 80) ZR_FIXTURE_UNAVAILABLE() << "the probe port is not 80 here";

    CWSDSession session;
    session.SetTimeLimit(7);
    ASSERT_TRUE(session.SendProbe("", printer.address.c_str(), nullptr, 0));
    ASSERT_TRUE(session.ReceiveBegin()) << "gSOAP error " << session.Context()->error;
    wsd__ProbeMatchesQMType matches;
    ASSERT_TRUE(session.ReceiveProbeMatches(&matches));
    const qmd__VendorExtensionType& v = matches.wsd__ProbeMatch[0].qmd__VendorExtension;
    ASSERT_NE(v.pwg__SerialNumber, nullptr);
    EXPECT_EQ(std::string(v.pwg__SerialNumber), printer.serial);
    session.ReceiveEnd();
}

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

namespace {

// Runs check in a child process inside a network namespace of its own that
// has only its loopback interface (up, multicast on): nothing it sends can
// reach the machine's interfaces. -1 when such a namespace cannot be made.
int InPrivateNetwork(bool (*check)())
{
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(2);
        // Bringing an interface up has no call in the sockets facade.
        const int fd = ZRWinApi::g_pWinSockApi->WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
        if (fd < 0 || ioctl(fd, SIOCSIFFLAGS, &request) != 0) _exit(2);
        ZRWinApi::g_pWinSockApi->closesocket(fd);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(WSDSessionTest, ListenerBindsAndJoinsTheDiscoveryGroup)
{
    int result = InPrivateNetwork([] {
        CWSDSession session;
        CWSDSession second;  // SO_REUSEADDR lets a second listener share the port
        return session.Bind("127.0.0.1") && session.AddMembership("239.255.255.250", "127.0.0.1") &&
               second.Bind("127.0.0.1") && !session.AddMembership("not-a-group", "127.0.0.1");
    });
    if (result < 0) ZR_FIXTURE_UNAVAILABLE() << "no private network namespace can be made here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(result, 0);
}

#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

#include <cstdlib>
#include <vector>

namespace {

// Records the waits between datagram copies instead of sleeping.
class CRecordingSleep : public ZRWinApi::CKernelApiWrapper {
public:
    void Sleep(DWORD milliseconds) override { delays.push_back(milliseconds); }
    std::vector<DWORD> delays;
};

// Reads one message from a listener once its read event says so: 1 when it
// was accepted, 0 when dropped, -1 when nothing came within the time.
int ReadOne(CWSDSession& listener, DWORD waitMilliseconds)
{
    HANDLE event = listener.GetReadEvent();
    if (!event || ZRWinApi::g_pKernelApi->WaitForSingleObject(event, waitMilliseconds) != WAIT_OBJECT_0) return -1;
    ZRWinApi::g_pKernelApi->ResetEvent(event);
    const bool accepted = listener.ReceiveBegin();
    if (accepted) listener.ReceiveEnd();
    return accepted ? 1 : 0;
}

// Sends a multicast probe through the local address without waiting between
// the copies; answers the waits it would have made (none when it failed).
std::vector<DWORD> ProbeGroup(const char* localAddress)
{
    CRecordingSleep sleep;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &sleep);
    CWSDSession probe;
    if (!probe.SendProbe(localAddress, "239.255.255.250", "qmd:qmDevice", 0x20)) return {};
    return sleep.delays;
}

}  // namespace

TEST(WSDSessionTest, MulticastProbeLeavesAsFourCopiesOfWhichTheListenerTakesOne)
{
    int result = InPrivateNetwork([] {
        CWSDSession listener;
        if (listener.GetReadEvent() != nullptr)  // no socket yet
            return false;
        if (!listener.Bind("127.0.0.1") || !listener.AddMembership("239.255.255.250", "127.0.0.1")) return false;
        // 50 to 250 ms, then doubling up to 500 ms.
        const std::vector<DWORD> d = ProbeGroup("127.0.0.1");
        if (d.size() != 4 || d[0] < 50 || d[0] > 250 || d[1] != std::min(d[0] * 2, 500u) ||
            d[2] != std::min(d[1] * 2, 500u) || d[3] != std::min(d[2] * 2, 500u))
            return false;
        // The first copy is read; the other three are dropped as duplicates.
        return ReadOne(listener, 2000) == 1 && ReadOne(listener, 2000) == 0 && ReadOne(listener, 2000) == 0 &&
               ReadOne(listener, 2000) == 0 && ReadOne(listener, 200) == -1;
    });
    if (result < 0) ZR_FIXTURE_UNAVAILABLE() << "no private network namespace can be made here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(DatagramCopies(0), 2);
    for (int i = 0; i < 50; ++i) {
        const unsigned delay = FirstDatagramDelay();
        EXPECT_TRUE(delay >= 50 && delay <= 250) << delay;
    }
}

// Two listeners on one port: each takes only what arrives through its own
// interface (a veth pair inside the private namespace).
TEST(WSDSessionTest, ListenerTakesOnlyTheGroupTrafficOfItsInterface)
{
    int result = InPrivateNetwork([] {
        if (std::system("ip link add zdva type veth peer name zdvb >/dev/null 2>&1") != 0 ||
            std::system("ip addr add 198.18.4.1/24 dev zdvb && ip link set zdva up && ip link set zdvb up") != 0)
            _exit(2);
        CWSDSession onVeth, onLoopback;
        if (!onVeth.Bind("198.18.4.1") || !onVeth.AddMembership("239.255.255.250", "198.18.4.1") ||
            !onLoopback.Bind("127.0.0.1") || !onLoopback.AddMembership("239.255.255.250", "127.0.0.1"))
            return false;
        return ProbeGroup("198.18.4.1").size() == 4 && ReadOne(onVeth, 2000) == 1 && ReadOne(onLoopback, 300) == -1;
    });
    if (result < 0) ZR_FIXTURE_UNAVAILABLE() << "no private network namespace with a veth pair can be made here";
    EXPECT_EQ(result, 0);
}
