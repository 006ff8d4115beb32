// The shipped printer query (the mediator's SpawnKovrQueries: a thread per
// printer, each through the configuration service and the HTTP client)
// against curl fetching the same documents the same way: a connection per
// document, as the product's HTTP client opens one per request.
//   query_1_printers:   one printer; curl's own transfer times (-w
//                       %{time_total}) of the same documents, summed.
//   query_200_printers: 200 printers at once; one `curl --parallel
//                       --parallel-max 200` process for the same documents,
//                       its wall time less a curl start-up measured in the
//                       same round.
// Rounds alternate who goes first; the goal lines compare the medians.
//
// The 200 simulated printers run in several simulator processes, a group of
// consecutive addresses each (ZR_BENCH_FLEET_PROCESSES, default 8): real
// printers are separate devices with a CPU each, and one Python process
// answering for all 200 is busy nearly all the time, so it would measure the
// simulator rather than either client. Both sides fetch the same documents
// from the same processes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "AppFakes.h"
#include "BenchSupport.h"
#include "FleetFixture.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "tessfold/TessfoldMediator.h"

extern char** environ;

using namespace ZRTessfold;

using ZRTessfoldTest::CFakeDevice;

namespace {

constexpr int kFleetSize = 200;
constexpr int kDefaultFleetProcesses = 8;
// A one-printer round takes a few milliseconds, within the machine's jitter:
// it gets more rounds than the 200-printer line for a steady median.
constexpr int kRoundsOnePrinter = 25;
constexpr int kRoundsFleet = 9;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int FleetProcesses()
{
    const char* env = std::getenv("ZR_BENCH_FLEET_PROCESSES");
    const int n = env && *env ? std::atoi(env) : kDefaultFleetProcesses;
    if (n < 1 || n > kFleetSize) throw std::runtime_error("ZR_BENCH_FLEET_PROCESSES must be 1 to 200");
    return n;
}

// "127.x.y.(2 + offset)" from "127.x.y.2".
std::string AddressAfter(const std::string& first, int offset)
{
    const std::size_t dot = first.rfind('.');
    return first.substr(0, dot + 1) + std::to_string(std::atoi(first.c_str() + dot + 1) + offset);
}

// The GET paths printer 0 saw, in order.
std::vector<std::string> RequestedPaths(const ZRTest::CFleetFixture& fleet)
{
    std::string body;
    fleet.Control("GET", "/printers/0/requests", "", body);
    std::vector<std::string> paths;
    for (std::size_t at = body.find("\"method\": \"GET\""); at != std::string::npos;
         at = body.find("\"method\": \"GET\"", at + 1)) {
        const std::size_t path = body.find("\"path\": \"", at);
        if (path == std::string::npos) break;
        const std::size_t start = path + 9;
        paths.push_back(body.substr(start, body.find('"', start) - start));
    }
    return paths;
}

// Runs curl with `args`; its standard output, and whether it exited 0.
bool RunCurl(const std::vector<std::string>& args, std::string& output)
{
    std::vector<std::string> all{"curl"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    if (!started) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class CQueryBench {
public:
    CQueryBench()
    {
        if (!ZRDeviceModel::RegisterConfigService()) throw std::runtime_error("configuration service");
        StartFleets(FleetProcesses());
        m_kernel.Write("fw.bin", "firmware");
        m_kernel.Write("Tessfold.ini", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n");
        for (const ZRTest::FleetPrinter& p : m_printers)
            m_devices.push_back(std::make_unique<CFakeDevice>(L"QM Sim 8600", ZRUtils::Utf8ToWide(p.serial),
                                                              ZRDeviceManager::DeviceConnection_Network,
                                                              ZRUtils::Utf8ToWide(p.address)));
        // What one query asks of a printer is what curl fetches.
        std::string ignored;
        m_fleets.front()->Control("DELETE", "/printers/0/requests", "", ignored);
        int failed = 0;
        ProductQuery(1, failed);
        m_paths = RequestedPaths(*m_fleets.front());
        if (failed != 0 || m_paths.empty()) throw std::runtime_error("the first query failed");
    }

    // Seconds for the product to query the first `count` printers.
    double ProductQuery(int count, int& failed)
    {
        CTessfoldMediator mediator;
        mediator.SetCommandLine(L"Tessfold");
        mediator.Init();
        if (!mediator.InitFromFile()) throw std::runtime_error("configuration");
        for (int i = 0; i < count; ++i) {
            DeviceEntry* entry = mediator.AddNewDeviceToList();
            entry->device = m_devices[static_cast<size_t>(i)].get();
            entry->serialNumber = m_devices[static_cast<size_t>(i)]->GetSerialNumber();
            entry->address = m_devices[static_cast<size_t>(i)]->GetIPAddress();
        }
        const auto start = Clock::now();
        mediator.SpawnKovrQueries();
        const double seconds = SecondsSince(start);
        for (const DeviceEntry& row : mediator.CopyDeviceList())
            failed += row.firmwareVersion.empty() || row.status == DeviceStatus_NotApplicable ? 1 : 0;
        return seconds;
    }

    std::vector<std::string> CurlArgs(int count) const
    {
        std::vector<std::string> args{"-s", "-f", "--no-progress-meter", "-H", "Connection: close"};
        for (int i = 0; i < count; ++i) {
            const ZRTest::FleetPrinter& p = m_printers[static_cast<size_t>(i)];
            for (const std::string& path : m_paths) {
                args.push_back("-o");
                args.push_back("/dev/null");
                args.push_back("http://" + p.address + ":" + std::to_string(p.Port("http")) + path);
            }
        }
        return args;
    }

    // curl's own transfer time for one printer's documents; negative on failure.
    double CurlOne()
    {
        std::vector<std::string> args = CurlArgs(1);
        args.insert(args.begin(), {"-w", "%{time_total}\\n"});
        std::string output;
        if (!RunCurl(args, output)) return -1;
        std::istringstream lines(output);
        double total = 0, seconds = 0;
        int transfers = 0;
        while (lines >> seconds) {
            total += seconds;
            ++transfers;
        }
        return transfers == static_cast<int>(m_paths.size()) ? total : -1;
    }

    // One curl process fetching every document of `count` printers, up to
    // 200 transfers at once, less a curl start-up; negative on failure.
    double CurlParallel(int count)
    {
        std::vector<std::string> args = CurlArgs(count);
        args.insert(args.begin(), {"--parallel", "--parallel-max", "200"});
        std::string output;
        auto start = Clock::now();
        if (!RunCurl(args, output)) return -1;
        const double whole = SecondsSince(start);
        start = Clock::now();
        if (!RunCurl({"-s", "-o", "/dev/null", "file:///dev/null"}, output)) return -1;
        return whole - SecondsSince(start);
    }

    size_t Documents() const { return m_paths.size(); }

private:
    // `processes` simulators, each on its own run of consecutive addresses;
    // serial numbers and product numbers as one fleet of 200 would give them.
    void StartFleets(int processes)
    {
        const std::string first = ZRBench::FirstAddress(ZRTest::CFleetFixture::UniqueFirstAddress);
        for (int k = 0, begin = 0; k < processes; ++k) {
            const int end = kFleetSize * (k + 1) / processes;
            const std::string file = m_kernel.folder + "/fleet" + std::to_string(k) + ".json";
            std::ofstream out(file);
            out << "{\"firstAddress\": \"" << AddressAfter(first, begin) << "\", \"printers\": [";
            for (int i = begin; i < end; ++i) {
                char printer[96];
                std::snprintf(printer, sizeof printer,
                              "%s{\"serialNumber\": \"SIM%07d\", \"productNumber\": \"SIM%03dA\"}",
                              i == begin ? "" : ", ", i + 1, i % 1000);
                out << printer;
            }
            out << "]}\n";
            out.close();
            if (!out) throw std::runtime_error("cannot write " + file);
            m_fleets.push_back(std::make_unique<ZRTest::CFleetFixture>(std::vector<std::string>{"--fleet", file},
                                                                       std::chrono::seconds(120)));
            m_fleets.back()->Start();
            m_printers.insert(m_printers.end(), m_fleets.back()->Printers().begin(),
                              m_fleets.back()->Printers().end());
            begin = end;
        }
    }

    ZRBench::CProgramFolderKernel m_kernel;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> m_kernelSwap{ZRWinApi::g_pKernelApi, &m_kernel};
    std::vector<std::unique_ptr<ZRTest::CFleetFixture>> m_fleets;
    std::vector<ZRTest::FleetPrinter> m_printers;
    std::vector<std::unique_ptr<CFakeDevice>> m_devices;
    std::vector<std::string> m_paths;
};

void RunLine(CQueryBench& bench, int count, int rounds, double goal)
{
    std::vector<double> product, reference;
    int failed = 0;
    bool curlOk = true;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            if ((round + k) % 2 == 0) {
                product.push_back(bench.ProductQuery(count, failed));
            } else {
                const double seconds = count == 1 ? bench.CurlOne() : bench.CurlParallel(count);
                curlOk = curlOk && seconds > 0;
                reference.push_back(seconds);
            }
        }
    }
    char detail[256];
    std::snprintf(detail, sizeof detail, "product %.2f ms, curl %.2f ms (medians, %zu documents per printer)%s%s",
                  ZRBench::Median(product) * 1000, ZRBench::Median(reference) * 1000, bench.Documents(),
                  failed ? ", product queries failed" : "", curlOk ? "" : ", curl failed");
    const std::string name = "query_" + std::to_string(count) + "_printers";
    ZRBench::GoalLineAtMost(name.c_str(), ZRBench::Median(product), ZRBench::Median(reference), goal,
                            failed == 0 && curlOk, detail);
}

}  // namespace

int main()
{
    try {
        CQueryBench bench;
        RunLine(bench, 1, kRoundsOnePrinter, 1.5);
        RunLine(bench, kFleetSize, kRoundsFleet, 0.8);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
