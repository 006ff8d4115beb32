// WS-Discovery searches between two network namespaces that the test makes,
// joined by a veth pair: the simulated fleet in one, the search tool in the
// other. Nothing is sent on the machine's own interfaces. Needs root and the
// ip command; skips otherwise, and refuses to run when the test's address
// ranges overlap an interface of the machine.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kV4Net = "198.18.0.0";
const unsigned kV4Prefix = 24;
const char* const kV6Net = "fd5e:5e1d:0:2::";
const unsigned kV6Prefix = 64;
const char* const kUuids[3] = {"5e1d0000-0000-4000-8000-000000000001", "5e1d0000-0000-4000-8000-000000000002",
                               "5e1d0000-0000-4000-8000-000000000003"};
const char* const kSerials[3] = {"NS-A1", "NS-A2", "NS-B1"};

std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status)
        *status = rc;
    return out;
}

bool Ok(const std::string& command)
{
    int status = -1;
    Run(command, &status);
    return status == 0;
}

// Whether a/aPrefix and b/bPrefix share addresses.
bool Overlaps(int family, const char* a, unsigned aPrefix, const char* b, unsigned bPrefix)
{
    unsigned char x[16], y[16];
    if (inet_pton(family, a, x) != 1 || inet_pton(family, b, y) != 1)
        return false;
    const unsigned bits = std::min(aPrefix, bPrefix);
    for (unsigned i = 0; i < bits; ++i)
        if (((x[i / 8] >> (7 - i % 8)) & 1) != ((y[i / 8] >> (7 - i % 8)) & 1))
            return false;
    return true;
}

// The first address of this machine's interfaces in our ranges, or empty.
std::string Clash()
{
    std::istringstream lines(Run("ip -o addr"));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string index, name, family, address;
        fields >> index >> name >> family >> address;
        const size_t slash = address.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string host = address.substr(0, slash);
        const unsigned prefix = static_cast<unsigned>(std::stoul(address.substr(slash + 1)));
        if ((family == "inet" && Overlaps(AF_INET, host.c_str(), prefix, kV4Net, kV4Prefix)) ||
            (family == "inet6" && Overlaps(AF_INET6, host.c_str(), prefix, kV6Net, kV6Prefix)))
            return address + " on " + name;
    }
    return {};
}

// A child process whose standard output the test reads line by line.
class CChild {
public:
    explicit CChild(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        m_out = fdopen(fds[0], "r");
    }
    ~CChild()
    {
        Stop();
        if (m_out)
            fclose(m_out);
    }
    // Empty at the end of the output.
    std::string ReadLine()
    {
        char buffer[1024];
        if (!m_out || !fgets(buffer, sizeof(buffer), m_out))
            return {};
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return line.empty() ? " " : line;
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    void Wait()
    {
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

struct SearchOutput {
    std::multiset<std::string> added;  // "<id> <serial> <ip>"
    std::set<std::string> removed;
    std::string result;
    double seconds = 0;
};

class DiscoveryNamespaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0 || !Ok("ip -V"))
        {
            s_skip = "network namespaces need root and the ip command";
            return;
        }
        const std::string clash = Clash();
        if (!clash.empty())
        {
            s_skip = "refusing to run: " + clash + " overlaps 198.18.0.0/24 or fd5e:5e1d:0:2::/64";
            return;
        }
        const std::string tag = std::to_string(getpid() % 100000);
        s_simNs = "zdisc-s" + tag;
        s_clientNs = "zdisc-c" + tag;
        s_simIf = "zds" + tag;
        const std::string clientIf = "zdc" + tag;
        if (!Ok("ip netns add " + s_simNs))
        {
            s_skip = "cannot make network namespaces";
            return;
        }
        if (!Ok("ip netns add " + s_clientNs))
        {
            s_skip = "cannot make network namespaces";
            return;
        }
        const std::string sim = "ip netns exec " + s_simNs + " ";
        const std::string client = "ip netns exec " + s_clientNs + " ";
        bool ok = Ok("ip link add " + s_simIf + " netns " + s_simNs + " type veth peer name " + clientIf + " netns " +
                     s_clientNs);
        ok = ok && Ok(sim + "ip link set lo up") && Ok(client + "ip link set lo up");
        for (int i = 0; ok && i < 3; ++i)
            ok = Ok(sim + "ip addr add 198.18.0." + std::to_string(i + 2) + "/24 dev " + s_simIf) &&
                 Ok(sim + "ip addr add fd5e:5e1d:0:2::" + std::to_string(i + 2) + "/64 dev " + s_simIf + " nodad");
        ok = ok && Ok(client + "ip addr add 198.18.0.1/24 dev " + clientIf) &&
             Ok(client + "ip addr add fd5e:5e1d:0:2::1/64 dev " + clientIf + " nodad");
        ok = ok && Ok(sim + "ip link set " + s_simIf + " up") && Ok(client + "ip link set " + clientIf + " up");
        if (!ok)
        {
            s_skip = "cannot set up the veth pair";
            return;
        }
        s_fleetFile = "/tmp/zdisc-fleet-" + tag + ".json";
        std::ofstream fleet(s_fleetFile);
        fleet << "{\"printers\": [";
        for (int i = 0; i < 3; ++i)
            fleet << (i ? "," : "") << "{\"address\": \"198.18.0." << i + 2 << "\", \"ipv6\": [\"fd5e:5e1d:0:2::"
                  << i + 2 << "\"], \"uuid\": \"" << kUuids[i] << "\", \"serialNumber\": \"" << kSerials[i]
                  << "\", \"model\": \"" << (i < 2 ? "QM Sim 8600" : "QM Sim 4100") << "\"}";
        fleet << "]}";
        fleet.close();
        s_fleet = new CChild({"ip", "netns", "exec", s_simNs, TESSFOLD_PRINTER_SIM_RUN, "--fleet", s_fleetFile,
                              "--multicast-interface", s_simIf});
        for (std::string line; !(line = s_fleet->ReadLine()).empty();)
        {
            if (line.rfind("CONTROL ", 0) == 0)
                s_control = line.substr(8);
            if (line.rfind("READY", 0) == 0)
                return;
        }
        s_skip = "the simulated fleet did not start in the namespace";
    }

    static void TearDownTestSuite()
    {
        delete s_fleet;
        s_fleet = nullptr;
        if (!s_fleetFile.empty())
            std::remove(s_fleetFile.c_str());
        // Deleting the namespaces removes the veth pair with them.
        for (const std::string& ns : {s_simNs, s_clientNs})
            if (!ns.empty())
                Ok("ip netns del " + ns);
    }

    void SetUp() override
    {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
    }

    // Runs the search tool in the client namespace; `whileSearching` runs
    // once the search has started.
    static SearchOutput Search(const std::vector<std::string>& arguments, void (*whileSearching)() = nullptr)
    {
        std::vector<std::string> argv = {"ip", "netns", "exec", s_clientNs, ZR_DISCOVERY_SEARCH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        SearchOutput out;
        const auto start = std::chrono::steady_clock::now();
        CChild search(argv);
        for (std::string line; !(line = search.ReadLine()).empty();)
        {
            if (line == "SEARCHING" && whileSearching)
                whileSearching();
            else if (line.rfind("ADD ", 0) == 0)
                out.added.insert(line.substr(4));
            else if (line.rfind("REMOVE ", 0) == 0)
                out.removed.insert(line.substr(7));
            else if (line.rfind("RESULT ", 0) == 0)
                out.result = line.substr(7);
        }
        search.Wait();
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return out;
    }

    static std::set<std::string> Serials(const SearchOutput& out)
    {
        std::set<std::string> serials;
        for (const auto& added : out.added)
        {
            std::istringstream fields(added);
            std::string id, serial;
            fields >> id >> serial;
            serials.insert(serial);
        }
        return serials;
    }

    static std::string s_skip, s_simNs, s_clientNs, s_simIf, s_fleetFile, s_control;
    static CChild* s_fleet;
};

std::string DiscoveryNamespaceTest::s_skip, DiscoveryNamespaceTest::s_simNs, DiscoveryNamespaceTest::s_clientNs,
    DiscoveryNamespaceTest::s_simIf, DiscoveryNamespaceTest::s_fleetFile, DiscoveryNamespaceTest::s_control;
CChild* DiscoveryNamespaceTest::s_fleet = nullptr;

} // namespace

TEST_F(DiscoveryNamespaceTest, SearchByTypeFindsEveryPrinterAndByeReachesTheClientsAsRemove)
{
    const SearchOutput out = Search({"type"}, [] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Ok("ip netns exec " + s_simNs + " curl -sf -X POST http://" + s_control + "/printers/1/bye");
    });
    EXPECT_EQ(out.result, "0");
    EXPECT_EQ(Serials(out), (std::set<std::string>{"NS-A1", "NS-A2", "NS-B1"}));
    // Each printer answers on both of the client's addresses, with its own
    // IPv4 or IPv6 address.
    bool overIPv6 = false;
    for (const std::string& added : out.added)
    {
        std::istringstream fields(added);
        std::string id, serial, ip;
        fields >> id >> serial >> ip;
        const int i = serial == "NS-A1" ? 0 : serial == "NS-A2" ? 1 : 2;
        EXPECT_EQ(id, std::string("urn:uuid:") + kUuids[i]);
        const std::string n = std::to_string(i + 2);
        EXPECT_TRUE(ip == "198.18.0." + n || ip == "fd5e:5e1d:0:2::" + n) << added;
        overIPv6 = overIPv6 || ip.find(':') != std::string::npos;
    }
    EXPECT_TRUE(overIPv6) << "no answer to the probe sent to FF02::C";
    EXPECT_EQ(out.removed, std::set<std::string>{std::string("urn:uuid:") + kUuids[1]});
    EXPECT_GE(out.seconds, 11.0);  // a search by type listens for its whole time
}

TEST_F(DiscoveryNamespaceTest, SearchByIdFindsThatPrinterAlone)
{
    const std::string id = std::string("urn:uuid:") + kUuids[2];
    const SearchOutput out = Search({"id", id});
    EXPECT_EQ(out.result, "0");
    ASSERT_EQ(out.added.size(), 1u);
    EXPECT_EQ(out.added.begin()->substr(0, id.size() + 7), id + " NS-B1 ");
    EXPECT_LT(out.seconds, 10.0);
}

TEST_F(DiscoveryNamespaceTest, UnknownIdIsNotFound)
{
    const SearchOutput out = Search({"id", "urn:uuid:5e1d0000-0000-4000-8000-0000000000ff"});
    EXPECT_EQ(out.result, "11");
    EXPECT_TRUE(out.added.empty());
}

TEST_F(DiscoveryNamespaceTest, DirectedProbeAcrossTheLink)
{
    const SearchOutput out = Search({"address", "198.18.0.3"});
    EXPECT_EQ(out.result, "0");
    EXPECT_EQ(Serials(out), std::set<std::string>{"NS-A2"});
}
