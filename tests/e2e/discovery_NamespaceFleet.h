// A simulated printer fleet in a network namespace of the test's own, and a
// second namespace for the program under test, joined by a veth pair
// (198.18.0.0/24, fd5e:5e1d:0:2::/64). Nothing reaches the machine's own
// interfaces. Needs root and the ip command; SkipReason() says why the set-up
// did not happen (no root, ranges overlapping an interface of the machine,
// namespaces refused, fleet not started).
//
//     ZRTest::CNamespaceFleet fleet({{"NS-A1", "QM Sim 8600"}, {"NS-B1", "QM Sim 4100"}});
//     if (!fleet.SkipReason().empty()) ZR_FIXTURE_UNAVAILABLE() << fleet.SkipReason();
//     ZRTest::CChildProcess run(fleet.InClient({"/path/to/program", "args"}));
//     for (std::string line; !(line = run.ReadLine()).empty();) ...
//
// Printer i serves 198.18.0.(i+2) and fd5e:5e1d:0:2::(i+2); the client side
// has 198.18.0.1 and fd5e:5e1d:0:2::1. Commands run in the client namespace
// get TESSFOLD_DISCOVERY_INTERFACES set to the client's veth end.
#pragma once

#include <arpa/inet.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TESSFOLD_PRINTER_SIM_RUN
#error "TESSFOLD_PRINTER_SIM_RUN must name tools/printer-sim/run"
#endif

namespace ZRTest {

// Runs a shell command; its output (standard error included).
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

inline bool CommandOk(const std::string& command)
{
    int status = -1;
    RunCommand(command, &status);
    return status == 0;
}

// A child process whose standard output is read line by line; stopped
// (SIGTERM) and reaped when destroyed.
class CChildProcess {
public:
    explicit CChildProcess(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        m_out = fdopen(fds[0], "r");
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess()
    {
        Stop();
        if (m_out) fclose(m_out);
    }
    // The next line without its end; empty at the end of the output (an
    // empty line reads as " ").
    std::string ReadLine()
    {
        char buffer[4096];
        if (!m_out || !fgets(buffer, sizeof(buffer), m_out)) return {};
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line.empty() ? " " : line;
    }
    void Stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // Waits for the end; the exit status (-1 when it did not exit).
    int Wait()
    {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

struct NamespacePrinter {
    std::string serialNumber;
    std::string model;
    std::string extraJson;  // more printer fields, e.g. "\"firmwareRevision\": \"FW_1\""
};

class CNamespaceFleet {
public:
    static constexpr const char* kV4Net = "198.18.0.0";
    static constexpr unsigned kV4Prefix = 24;
    static constexpr const char* kV6Net = "fd5e:5e1d:0:2::";
    static constexpr unsigned kV6Prefix = 64;

    explicit CNamespaceFleet(const std::vector<NamespacePrinter>& printers) : m_count(printers.size())
    {
        if (geteuid() != 0 || !CommandOk("ip -V")) {
            m_skip = "network namespaces need root and the ip command";
            return;
        }
        const std::string clash = Clash();
        if (!clash.empty()) {
            m_skip = "refusing to run: " + clash + " overlaps 198.18.0.0/24 or fd5e:5e1d:0:2::/64";
            return;
        }
        const std::string tag = std::to_string(getpid() % 100000);
        if (!CommandOk("ip netns add zns-s" + tag)) {
            m_skip = "cannot make network namespaces";
            return;
        }
        m_simNs = "zns-s" + tag;
        if (!CommandOk("ip netns add zns-c" + tag)) {
            m_skip = "cannot make network namespaces";
            return;
        }
        m_clientNs = "zns-c" + tag;
        m_simIf = "zns" + tag;
        m_clientIf = "znc" + tag;
        const std::string sim = "ip netns exec " + m_simNs + " ";
        const std::string client = "ip netns exec " + m_clientNs + " ";
        bool ok = CommandOk("ip link add " + m_simIf + " netns " + m_simNs + " type veth peer name " + m_clientIf +
                            " netns " + m_clientNs);
        ok = ok && CommandOk(sim + "ip link set lo up") && CommandOk(client + "ip link set lo up");
        for (size_t i = 0; ok && i < printers.size(); ++i)
            ok = CommandOk(sim + "ip addr add " + PrinterAddress(i) + "/24 dev " + m_simIf) &&
                 CommandOk(sim + "ip addr add " + PrinterAddress6(i) + "/64 dev " + m_simIf + " nodad");
        ok = ok && CommandOk(client + "ip addr add 198.18.0.1/24 dev " + m_clientIf) &&
             CommandOk(client + "ip addr add fd5e:5e1d:0:2::1/64 dev " + m_clientIf + " nodad");
        ok = ok && CommandOk(sim + "ip link set " + m_simIf + " up") &&
             CommandOk(client + "ip link set " + m_clientIf + " up");
        if (!ok) {
            m_skip = "cannot set up the veth pair";
            return;
        }
        // A veth end reads "down" for a moment after "ip link set up", and its
        // link-local IPv6 address stays tentative until duplicate detection
        // ends: until then the engine rightly finds no usable adapter.
        const std::string notReady = WaitForLink(std::chrono::seconds(10));
        if (!notReady.empty()) {
            m_skip = "the veth pair did not come up within 10 s: " + notReady;
            return;
        }
        m_fleetFile = "/tmp/zns-fleet-" + tag + ".json";
        std::ofstream fleet(m_fleetFile);
        fleet << "{\"printers\": [";
        for (size_t i = 0; i < printers.size(); ++i) {
            const NamespacePrinter& p = printers[i];
            fleet << (i ? "," : "") << "{\"address\": \"" << PrinterAddress(i) << "\", \"ipv6\": [\""
                  << PrinterAddress6(i) << "\"], \"uuid\": \"" << Uuid(i) << "\", \"serialNumber\": \""
                  << p.serialNumber << "\"";
            if (!p.model.empty()) fleet << ", \"model\": \"" << p.model << "\"";
            if (!p.extraJson.empty()) fleet << ", " << p.extraJson;
            fleet << "}";
        }
        fleet << "]}";
        fleet.close();
        m_fleet = new CChildProcess({"ip", "netns", "exec", m_simNs, TESSFOLD_PRINTER_SIM_RUN, "--fleet", m_fleetFile,
                                     "--multicast-interface", m_simIf});
        for (std::string line; !(line = m_fleet->ReadLine()).empty();) {
            if (line.rfind("CONTROL ", 0) == 0) m_control = line.substr(8);
            if (line.rfind("READY", 0) == 0) return;
        }
        m_skip = "the simulated fleet did not start in the namespace";
    }

    CNamespaceFleet(const CNamespaceFleet&) = delete;
    CNamespaceFleet& operator=(const CNamespaceFleet&) = delete;

    ~CNamespaceFleet()
    {
        delete m_fleet;
        if (!m_fleetFile.empty()) std::remove(m_fleetFile.c_str());
        // Deleting the namespaces removes the veth pair with them.
        for (const std::string& ns : {m_simNs, m_clientNs})
            if (!ns.empty()) CommandOk("ip netns del " + ns);
    }

    const std::string& SkipReason() const { return m_skip; }
    size_t Count() const { return m_count; }
    static std::string PrinterAddress(size_t i) { return "198.18.0." + std::to_string(i + 2); }
    static std::string PrinterAddress6(size_t i) { return "fd5e:5e1d:0:2::" + std::to_string(i + 2); }
    static std::string Uuid(size_t i)
    {
        std::ostringstream text;
        text << "5e1d0000-0000-4000-8000-" << std::hex << std::setw(12) << std::setfill('0') << i + 1;
        return text.str();
    }
    // The printer's WS-Discovery endpoint, the id of its discovery records.
    static std::string EndpointId(size_t i) { return "urn:uuid:" + Uuid(i); }
    // host:port of the fleet's control channel, inside the fleet's namespace.
    const std::string& Control() const { return m_control; }
    const std::string& ClientInterface() const { return m_clientIf; }

    // argv prefixed to run in the client namespace.
    std::vector<std::string> InClient(const std::vector<std::string>& argv) const
    {
        std::vector<std::string> full = {"ip",       "netns", "exec",
                                         m_clientNs, "env",   "TESSFOLD_DISCOVERY_INTERFACES=" + m_clientIf};
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }
    // A shell command in the fleet's namespace, e.g. a control request:
    //     fleet.InFleet("curl -sf -X POST http://" + fleet.Control() + "/printers/1/bye")
    bool InFleet(const std::string& command) const { return CommandOk("ip netns exec " + m_simNs + " " + command); }

private:
    // What is not ready yet on one veth end (operstate not up, a tentative
    // address), or empty.
    static std::string LinkNotReady(const std::string& ns, const std::string& ifName)
    {
        const std::string in = "ip netns exec " + ns + " ";
        std::string state = RunCommand(in + "cat /sys/class/net/" + ifName + "/operstate");
        state.erase(state.find_last_not_of(" \n") + 1);
        if (state != "up") return ifName + " operstate " + (state.empty() ? "unknown" : state);
        if (RunCommand(in + "ip -o addr show dev " + ifName + " tentative").find("inet") != std::string::npos)
            return ifName + " has a tentative address";
        return {};
    }

    // Polls both ends until they are ready or the deadline passes; what was
    // still not ready then, or empty.
    std::string WaitForLink(std::chrono::milliseconds limit) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::string notReady = LinkNotReady(m_simNs, m_simIf);
            if (notReady.empty()) notReady = LinkNotReady(m_clientNs, m_clientIf);
            if (notReady.empty() || std::chrono::steady_clock::now() >= deadline) return notReady;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Whether a/aPrefix and b/bPrefix share addresses.
    static bool Overlaps(int family, const char* a, unsigned aPrefix, const char* b, unsigned bPrefix)
    {
        unsigned char x[16], y[16];
        if (inet_pton(family, a, x) != 1 || inet_pton(family, b, y) != 1) return false;
        const unsigned bits = std::min(aPrefix, bPrefix);
        for (unsigned i = 0; i < bits; ++i)
            if (((x[i / 8] >> (7 - i % 8)) & 1) != ((y[i / 8] >> (7 - i % 8)) & 1)) return false;
        return true;
    }

    // The first address of the machine's interfaces in our ranges, or empty.
    static std::string Clash()
    {
        std::istringstream lines(RunCommand("ip -o addr"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string index, name, family, address;
            fields >> index >> name >> family >> address;
            const size_t slash = address.find('/');
            if (slash == std::string::npos) continue;
            const std::string host = address.substr(0, slash);
            const unsigned prefix = static_cast<unsigned>(std::stoul(address.substr(slash + 1)));
            if ((family == "inet" && Overlaps(AF_INET, host.c_str(), prefix, kV4Net, kV4Prefix)) ||
                (family == "inet6" && Overlaps(AF_INET6, host.c_str(), prefix, kV6Net, kV6Prefix)))
                return address + " on " + name;
        }
        return {};
    }

    size_t m_count;
    std::string m_skip, m_simNs, m_clientNs, m_simIf, m_clientIf, m_fleetFile, m_control;
    CChildProcess* m_fleet = nullptr;
};

}  // namespace ZRTest
