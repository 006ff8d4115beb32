/*
 * Tests the WSD engine CDiscoveryServerXpWSD, included as source and built on FakeSession, so no
 * socket is opened. Each FakeSession writes its calls as text into the shared FakeNetwork reached
 * through g_network. It reads from an inbox chosen by its local address and role, taking one
 * Incoming per ReceiveBegin. The OwnEngineTest fixture sets g_network, fills fake adapters and
 * swaps in the IP helper and CQuickClock. CQuickClock makes each timed wait take 5 real
 * milliseconds while moving fake time by the full interval. Tests then check the sorted call lists
 * and what CRecordingClient received.
 */
#include "DiscoveryLog.h"

ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

#include "engine/CDiscoveryServerXpWSD.inl"

#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeAdapters.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace ZRDiscovery;
using ZRWinApi::g_pKernelApi;

namespace {

// Fill succeeds only when the Receive call matches the current kind, so Other is a message that no
// Receive call accepts.
enum class Kind { ProbeMatch, ResolveMatch, Hello, Bye, Other };
// Both addresses default to the same value, so an answer names its own sender unless a test sets
// the two apart.
struct Incoming {
    Kind kind;
    std::string address;                  // the endpoint address, which becomes the record's id
    std::string sender = "192.0.2.50";    // the datagram's source
    std::string reported = "192.0.2.50";  // the answer's dd:IPv4Address
};

// What every fake session of a test sends and receives, by local address
// (the directed probe: by target) and role.
struct FakeNetwork {
    // Guards every field below, and is also the mutex ReceiveBegin waits on while a receive is
    // stalled.
    std::mutex lock;
    // Calls from all sessions in the order their threads made them. That order varies between
    // runs, which is why Calls() sorts them.
    std::vector<std::string> calls;
    std::map<std::string, std::deque<Incoming>> inbox;  // "<address> probe|hello|resolve|directed"
    // Local addresses whose Bind returns false; the call is still recorded.
    std::set<std::string> failingBinds;
    // The last value any session passed to SetTimeLimit.
    int timeLimit = 0;
    // Raised by each FakeSession destructor, so a test can tell how many sessions are gone.
    int sessionsEnded = 0;
    bool stallReceive = false;     // ReceiveBegin waits until the test clears it
    bool receiveTimesOut = false;  // an empty inbox fails ReceiveBegin as a slow answer
    // Notified by the test after it clears stallReceive, which wakes a blocked ReceiveBegin.
    std::condition_variable released;
};
// Set by the fixture constructor and cleared by its destructor. FakeSession dereferences it
// unchecked, so sessions may exist only inside a fixture.
FakeNetwork* g_network = nullptr;

class FakeSession {
public:
    // A manual-reset event that starts unset, made through g_pKernelApi so the swapped kernel owns
    // it.
    FakeSession() : m_event(g_pKernelApi->CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~FakeSession()
    {
        g_pKernelApi->CloseHandle(m_event);
        std::lock_guard<std::mutex> lock(g_network->lock);
        ++g_network->sessionsEnded;
    }

    // A bound session starts as the hello listener. Its box becomes "<local> hello" until a send
    // changes it.
    bool Bind(const char* local)
    {
        m_box = std::string(local) + " hello";
        std::lock_guard<std::mutex> lock(g_network->lock);
        g_network->calls.push_back(std::string("Bind ") + local);
        return !g_network->failingBinds.count(local);
    }
    bool AddMembership(const char* group, const char* local)
    {
        Record(std::string("AddMembership ") + group + " " + local);
        return true;
    }
    bool SendProbe(const char* local, const char* target, const char* types, int flags)
    {
        m_box = *local ? std::string(local) + " probe" : std::string(target) + " directed";
        Record(std::string("SendProbe ") + local + "|" + target + "|" + (types ? types : "(none)") + "|" +
               std::to_string(flags));
        return true;
    }
    bool SendResolve(const char* local, const char* group, const char* id)
    {
        m_box = std::string(local) + " resolve";
        Record(std::string("SendResolve ") + local + "|" + group + "|" + id);
        return true;
    }
    void SetTimeLimit(int seconds)
    {
        std::lock_guard<std::mutex> lock(g_network->lock);
        g_network->timeLimit = seconds;
    }
    // Sets the event before returning when something is waiting, or when receiveTimesOut is on.
    // Without it the engine's first wait would never wake, since no real socket signals.
    HANDLE GetReadEvent()
    {
        Signal();
        return m_event;
    }
    // Blocks for at most 30 seconds while stallReceive is set, so a test that forgets to release
    // it still ends. Takes one message per call.
    bool ReceiveBegin()
    {
        std::unique_lock<std::mutex> lock(g_network->lock);
        g_network->released.wait_for(lock, std::chrono::seconds(30), [] { return !g_network->stallReceive; });
        // operator[] creates an empty queue for an unknown box, so a box with no messages simply
        // reads nothing.
        auto& box = g_network->inbox[m_box];
        // Only an empty box with receiveTimesOut counts as a slow answer; an empty box alone is
        // just nothing to read.
        m_timedOut = box.empty() && g_network->receiveTimesOut;
        if (box.empty()) return false;
        m_current = box.front();
        box.pop_front();
        // Sets the event again while messages remain, so the engine's next wait wakes for the next
        // one.
        if (!box.empty()) g_pKernelApi->SetEvent(m_event);
        return true;
    }
    // A mismatched kind returns false, which lets the engine try another Receive call on the same
    // message, such as Bye after Hello.
    bool ReceiveHello(wsd__HelloQMType* out) { return Fill(Kind::Hello, *out); }
    bool ReceiveBye(wsd__ByeQMType* out) { return Fill(Kind::Bye, *out); }
    // Exactly one match per message. out points into this session's m_match, so it stays valid
    // until the next Fill.
    bool ReceiveProbeMatches(wsd__ProbeMatchesQMType* out)
    {
        if (!Fill(Kind::ProbeMatch, m_match)) return false;
        out->__sizeProbeMatch = 1;
        out->wsd__ProbeMatch = &m_match;
        return true;
    }
    bool ReceiveResolveMatches(wsd__ResolveMatchesQMType* out)
    {
        if (!Fill(Kind::ResolveMatch, m_resolveMatch)) return false;
        out->wsd__ResolveMatch = &m_resolveMatch;
        return true;
    }
    void ReceiveEnd() {}
    // The sender comes from the current message, with port 0.
    DatagramSender LastSender() const { return {m_current.sender, 0}; }
    // m_peer is never set, so no fake session reports a connected peer.
    const std::string& ConnectedPeer() const { return m_peer; }
    bool AnswerTimedOut() const { return m_timedOut; }

private:
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(g_network->lock);
        g_network->calls.push_back(call);
    }
    void Signal()
    {
        std::lock_guard<std::mutex> lock(g_network->lock);
        if (!g_network->inbox[m_box].empty() || g_network->receiveTimesOut) g_pKernelApi->SetEvent(m_event);
    }
    // Clears out, then points its strings into m_current and m_uuid. They stay valid only until
    // the next ReceiveBegin replaces m_current, and every record gets the UUID "uuid".
    template <class Message>
    bool Fill(Kind kind, Message& out)
    {
        if (m_current.kind != kind) return false;
        out = Message{};
        out.wsa__EndpointReference.wsa__Address = m_current.address.data();
        out.qmd__VendorExtension.dd__UUID = m_uuid.data();
        out.qmd__VendorExtension.dd__IPv4Address = m_current.reported.data();
        return true;
    }

    HANDLE m_event;
    std::string m_box;
    // Starts as Other, so a Receive call before any message fails.
    Incoming m_current{Kind::Other, {}};
    std::string m_uuid = "uuid";
    std::string m_peer;
    bool m_timedOut = false;
    wsd__ProbeMatchQMType m_match{};
    wsd__ResolveMatchQMType m_resolveMatch{};
};

// Sets make the result independent of which search thread delivered first; addresses keeps the
// last address seen for each id.
class CRecordingClient : public IDiscoveryClient {
public:
    void Add(IDiscoveredDevice* device, const wchar_t*) override
    {
        added.insert(device->GetId());
        addresses[device->GetId()] = device->GetIPAddress();
    }
    void Remove(IDiscoveredDevice* device, const wchar_t*) override { removed.insert(device->GetId()); }
    void SearchComplete(const wchar_t*) override { ++completed; }
    void SearchFailed(DiscoveryResult result, const wchar_t*) override { failures.push_back(result); }
    bool SearchProgress(unsigned char, const wchar_t*) override { return true; }

    std::set<std::wstring> added, removed;
    std::map<std::wstring, std::wstring> addresses;  // id -> the address it is reached at
    std::vector<DiscoveryResult> failures;
    int completed = 0;
};

// Scope 0 and, by default, the preferred DAD state, the state the engine uses.
ZRWinApi::AdapterUnicast V4(const char* text, ZRWinApi::IP_DAD_STATE dad = ZRWinApi::IpDadStatePreferred)
{
    return ZRWinApi::FakeUnicast(text, 0, 0, dad);
}

// The scope becomes part of the listened address: the first test expects "fe80::5" with scope 2 to
// appear as "fe80::5%2".
ZRWinApi::AdapterUnicast V6(const char* text, unsigned scope,
                            ZRWinApi::IP_DAD_STATE dad = ZRWinApi::IpDadStatePreferred)
{
    return ZRWinApi::FakeUnicast(text, 0, scope, dad);
}

using ZRWinApi::FakeAdapter;

// Each of the event thread's timed waits lasts a few real milliseconds and
// then counts as its whole interval: a 12-second search takes about half a
// second, long enough for the fake network to answer.
class CQuickClock : public ZRWinApi::CFakeClockKernelApi {
public:
    // INFINITE waits pass through unchanged. A timed wait that times out moves the fake clock by
    // its whole interval, while a wait ended by a signal moves it by nothing.
    DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) override
    {
        if (milliseconds == INFINITE) return Target()->WaitForMultipleObjects(count, handles, waitAll, INFINITE);
        const DWORD result = Target()->WaitForMultipleObjects(count, handles, waitAll, 5);
        if (result == WAIT_TIMEOUT) Advance(milliseconds);
        return result;
    }
};

class OwnEngineTest : public ::testing::Test {
protected:
    // g_network must be set before any session exists.
    OwnEngineTest()
    {
        g_network = &network;
        SetDiscoveryInterfaces(nullptr);  // whatever the environment says
    }
    ~OwnEngineTest() override { g_network = nullptr; }

    // rfind(prefix, 0) == 0 tests whether the call starts with prefix.
    std::vector<std::string> Calls(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const auto& call : network.calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        std::sort(found.begin(), found.end());
        return found;
    }

    FakeNetwork network;
    std::vector<ZRWinApi::AdapterEntry> adapters;
    ZRWinApi::CFakeAdapters ipHelper;
    ZRWinApi::CScopedApi<ZRWinApi::IIPHelperApi> ipHelperSwap{ZRWinApi::g_pIPHelperApi, &ipHelper};
    CRecordingClient client;
    CQuickClock clock;
    // Members are destroyed in reverse order, so this swap ends before the clock it points at.
    // Each test's server is a local, so it and its threads are gone before any fake.
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap{ZRWinApi::g_pKernelApi, &clock};
};

using Engine = CDiscoveryServerXpWSD<FakeSession>;

}  // namespace

TEST_F(OwnEngineTest, SearchByTypeListensAndProbesOnEveryPreferredAddressOfUpEthernetAndWirelessAdapters)
{
    adapters = {
        FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp,
                    {V4("10.0.0.5"), V6("fe80::5", 2), V6("fe80::6", 2, ZRWinApi::IpDadStateTentative),
                     V6("2001:db8::9", 0, ZRWinApi::IpDadStateDeprecated)}),
        FakeAdapter("eth1", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusDown, {V4("10.1.0.1")}),
        FakeAdapter("lo", ZRWinApi::IF_TYPE_SOFTWARE_LOOPBACK, ZRWinApi::IfOperStatusUp, {V4("127.0.0.1")}),
        FakeAdapter("tun0", ZRWinApi::IF_TYPE_OTHER, ZRWinApi::IfOperStatusUp, {V4("10.3.0.1")}),
        FakeAdapter("wlan0", ZRWinApi::IF_TYPE_IEEE80211, ZRWinApi::IfOperStatusUp, {V4("10.2.0.7")}),
    };
    network.inbox["10.0.0.5 hello"] = {{Kind::Hello, "urn:uuid:hello"}};
    network.inbox["fe80::5%2 probe"] = {{Kind::ProbeMatch, "urn:uuid:match"}, {Kind::ProbeMatch, "urn:uuid:match2"}};
    // No Receive call accepts the Other message, so it is dropped and the Bye behind it still
    // reaches the client as a removal.
    network.inbox["10.2.0.7 hello"] = {{Kind::Other, {}}, {Kind::Bye, "urn:uuid:gone"}};
    ipHelper.Set(adapters);
    Engine server;
    server.RegisterClient(&client);

    // An empty type string is probed as qmd:qmDevice, with flags 32.
    EXPECT_EQ(server.SearchByType(L"", nullptr), DiscoveryOk);
    EXPECT_EQ(Calls("Bind"), (std::vector<std::string>{"Bind 10.0.0.5", "Bind 10.2.0.7", "Bind fe80::5%2"}));
    EXPECT_EQ(Calls("AddMembership"), (std::vector<std::string>{"AddMembership 239.255.255.250 10.0.0.5",
                                                                "AddMembership 239.255.255.250 10.2.0.7",
                                                                "AddMembership FF02::C fe80::5%2"}));
    EXPECT_EQ(Calls("SendProbe"), (std::vector<std::string>{"SendProbe 10.0.0.5|239.255.255.250|qmd:qmDevice|32",
                                                            "SendProbe 10.2.0.7|239.255.255.250|qmd:qmDevice|32",
                                                            "SendProbe fe80::5%2|FF02::C|qmd:qmDevice|32"}));
    EXPECT_EQ(client.added, (std::set<std::wstring>{L"urn:uuid:hello", L"urn:uuid:match", L"urn:uuid:match2"}));
    EXPECT_EQ(client.removed, std::set<std::wstring>{L"urn:uuid:gone"});
    EXPECT_EQ(client.completed, 1);
}

TEST_F(OwnEngineTest, AtMostFifteenSearchThreadsAndFailedAddressesDoNotFailTheOthers)
{
    std::vector<ZRWinApi::AdapterUnicast> many;
    for (int i = 1; i <= 20; ++i) many.push_back(V4(("10.9.0." + std::to_string(i)).c_str()));
    adapters = {FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp, many)};
    network.failingBinds = {"10.9.0.1"};
    ipHelper.Set(adapters);
    Engine server;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchByType(L"qmd:Other", nullptr), DiscoveryNothingFound);
    EXPECT_EQ(Calls("Bind").size(), 15u);
    EXPECT_EQ(Calls("SendProbe").size(), 14u);
    EXPECT_EQ(Calls("SendProbe")[0], "SendProbe 10.9.0.10|239.255.255.250|qmd:Other|32");
}

TEST_F(OwnEngineTest, SearchByIdEndsOnTheFirstResolveMatchOfAnyAddress)
{
    adapters = {FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp,
                            {V4("10.0.0.5"), V4("10.0.0.6")})};
    network.inbox["10.0.0.6 resolve"] = {{Kind::Hello, "urn:uuid:not-a-match"}, {Kind::ResolveMatch, "urn:uuid:x"}};
    ipHelper.Set(adapters);
    Engine server;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchById(L"urn:uuid:x", nullptr), DiscoveryOk);
    EXPECT_EQ(Calls("SendResolve"), (std::vector<std::string>{"SendResolve 10.0.0.5|239.255.255.250|urn:uuid:x",
                                                              "SendResolve 10.0.0.6|239.255.255.250|urn:uuid:x"}));
    EXPECT_EQ(client.added, std::set<std::wstring>{L"urn:uuid:x"});
}

// The directed probe has no local address, no types and flags 0, and sets a 7-second time limit on
// its session.
TEST_F(OwnEngineTest, SearchByAddressSendsOneBoundedDirectedProbeWithoutLocalAddress)
{
    network.inbox["192.0.2.9 directed"] = {{Kind::ProbeMatch, "urn:uuid:printer"}};
    Engine server;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchByAddress(L"192.0.2.9", nullptr), DiscoveryOk);
    EXPECT_EQ(Calls("SendProbe"), std::vector<std::string>{"SendProbe |192.0.2.9|(none)|0"});
    EXPECT_EQ(network.timeLimit, 7);
    EXPECT_EQ(client.added, std::set<std::wstring>{L"urn:uuid:printer"});

    // A first answer that is no match ends the search.
    network.inbox["192.0.2.9 directed"] = {{Kind::Hello, "urn:uuid:printer"}, {Kind::ProbeMatch, "urn:uuid:p"}};
    // The test expects a non-matching first answer to end the search with DiscoverySystemError,
    // without reading the ProbeMatch queued after it.
    EXPECT_EQ(server.SearchByAddress(L"192.0.2.9", nullptr), DiscoverySystemError);
    EXPECT_EQ(ipHelper.Calls(), 0) << "a directed search enumerates no adapters";

    // An answer too slow for the probe's time limit, which ran out before the
    // search's own: nothing found, not a fault.
    network.inbox["192.0.2.9 directed"].clear();
    // With the inbox empty and receiveTimesOut set, ReceiveBegin reports a slow answer, and the
    // search must report DiscoveryNothingFound instead of an error.
    network.receiveTimesOut = true;
    client.failures.clear();
    EXPECT_EQ(server.SearchByAddress(L"192.0.2.9", nullptr), DiscoveryNothingFound);
    EXPECT_EQ(client.failures, std::vector<DiscoveryResult>{DiscoveryNothingFound});
}

TEST_F(OwnEngineTest, InterfaceSettingLimitsTheAdaptersSearched)
{
    adapters = {FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp, {V4("10.0.0.5")}),
                FakeAdapter("eth1", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp, {V4("10.0.1.5")})};
    ipHelper.Set(adapters);
    Engine server;
    server.RegisterClient(&client);
    SetDiscoveryInterfaces("eth1");
    network.inbox["10.0.1.5 resolve"] = {{Kind::ResolveMatch, "urn:uuid:x"}};
    EXPECT_EQ(server.SearchById(L"urn:uuid:x", nullptr), DiscoveryOk);
    EXPECT_EQ(Calls("SendResolve"), std::vector<std::string>{"SendResolve 10.0.1.5|239.255.255.250|urn:uuid:x"});
    SetDiscoveryInterfaces("none, other");
    EXPECT_EQ(server.SearchById(L"urn:uuid:x", nullptr), DiscoveryNetworkFailed);
    SetDiscoveryInterfaces(nullptr);
    EXPECT_EQ(Calls("SendResolve").size(), 1u);
}

// Loopback is skipped and the only IPv6 address is tentative, so no address remains. The search
// must fail before any session call is recorded.
TEST_F(OwnEngineTest, NoUsableAddressFailsTheSearchAtOnce)
{
    adapters = {FakeAdapter("lo", ZRWinApi::IF_TYPE_SOFTWARE_LOOPBACK, ZRWinApi::IfOperStatusUp, {V4("127.0.0.1")}),
                FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp,
                            {V6("fe80::1", 2, ZRWinApi::IpDadStateTentative)})};
    ipHelper.Set(adapters);
    Engine server;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchByType(nullptr, nullptr), DiscoveryNetworkFailed);
    EXPECT_EQ(client.failures, std::vector<DiscoveryResult>{DiscoveryNetworkFailed});
    EXPECT_TRUE(network.calls.empty());
}

namespace {

// Fails the engine's wait for its three search threads and the stop event.
class CFailingThreadWait : public CQuickClock {
public:
    // The engine's wait is recognised by its shape: four handles, any of them, no time limit.
    // Every other wait still goes through CQuickClock.
    DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) override
    {
        if (count == 4 && !waitAll && milliseconds == INFINITE) return WAIT_FAILED;
        return CQuickClock::WaitForMultipleObjects(count, handles, waitAll, milliseconds);
    }
};

}  // namespace

// Three addresses give three search threads. The inner scope destroys the server before the count
// is read, and all three sessions must have ended by then.
TEST_F(OwnEngineTest, FailedWaitForTheSearchThreadsStopsThemAndTheServerOutlivesThem)
{
    CFailingThreadWait failing;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> failingSwap(ZRWinApi::g_pKernelApi, &failing);
    adapters = {FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp,
                            {V4("10.0.0.5"), V4("10.0.0.6"), V4("10.0.0.7")})};
    {
        ipHelper.Set(adapters);
        Engine server;
        server.RegisterClient(&client);
        EXPECT_EQ(server.SearchById(L"urn:uuid:x", nullptr), DiscoverySystemError);
    }
    std::lock_guard<std::mutex> lock(network.lock);
    EXPECT_EQ(network.sessionsEnded, 3);
}

TEST_F(OwnEngineTest, ASearchThreadStuckInASlowAnswerIsLeftBehindAndItsFindIgnored)
{
    // The directed probe's answer arrives but is read only when the test
    // lets it: the search ends at its time limit and one grace period.
    network.inbox["192.0.2.9 directed"] = {{Kind::ProbeMatch, "urn:uuid:late"}};
    network.stallReceive = true;
    DWORD took = 0;
    {
        Engine server;
        server.RegisterClient(&client);
        // took is measured in fake ticks, which only move when a timed wait times out.
        const DWORD start = clock.GetTickCount();
        // The search must not wait for the stuck thread. It returns after the 7-second limit plus
        // kSearchThreadGraceMs, which the bound below allows for with 200 ms to spare.
        EXPECT_EQ(server.SearchByAddress(L"192.0.2.9", nullptr), DiscoveryNothingFound);
        took = clock.GetTickCount() - start;
        {
            std::lock_guard<std::mutex> lock(network.lock);
            EXPECT_EQ(network.sessionsEnded, 0) << "the stuck thread still runs";
            // Cleared under the lock so the waiting predicate sees it; the notify follows once the
            // lock is released.
            network.stallReceive = false;
        }
        network.released.notify_all();
        // The server waits for the thread it left behind before it goes.
    }
    EXPECT_LE(took, 7000u + kSearchThreadGraceMs + 200u);
    EXPECT_TRUE(client.added.empty());
    EXPECT_EQ(client.failures, std::vector<DiscoveryResult>{DiscoveryNothingFound});
    std::lock_guard<std::mutex> lock(network.lock);
    EXPECT_EQ(network.sessionsEnded, 1);
}

TEST_F(OwnEngineTest, AnswersNamingAnotherAddressAreDroppedAndADirectedAnswerKeepsTheAskedAddress)
{
    adapters = {FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp, {V4("10.0.0.5")})};
    network.inbox["10.0.0.5 probe"] = {{Kind::ProbeMatch, "urn:uuid:honest", "10.0.0.20", "10.0.0.20"},
                                       {Kind::ProbeMatch, "urn:uuid:liar", "10.0.0.21", "10.0.0.99"}};
    network.inbox["10.0.0.5 hello"] = {{Kind::Hello, "urn:uuid:liar-hello", "10.0.0.22", "10.0.0.23"}};
    network.inbox["10.0.0.5 resolve"] = {{Kind::ResolveMatch, "urn:uuid:x", "10.0.0.24", "10.0.0.25"}};
    ipHelper.Set(adapters);
    Engine server;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchByType(nullptr, nullptr), DiscoveryOk);
    EXPECT_EQ(client.added, std::set<std::wstring>{L"urn:uuid:honest"});
    EXPECT_EQ(client.addresses[L"urn:uuid:honest"], L"10.0.0.20");
    EXPECT_EQ(server.SearchById(L"urn:uuid:x", nullptr), DiscoveryNothingFound);

    // Asked at .9, the printer stays at .9 whatever its answer names.
    network.inbox["192.0.2.9 directed"] = {{Kind::ProbeMatch, "urn:uuid:printer", "192.0.2.9", "192.0.2.10"}};
    EXPECT_EQ(server.SearchByAddress(L"192.0.2.9", nullptr), DiscoveryOk);
    // The device is reached at the address asked for, even though its sender and its reported
    // address are both different.
    EXPECT_EQ(client.addresses[L"urn:uuid:printer"], L"192.0.2.9");
}
