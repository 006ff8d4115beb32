// N simulated printers (1, 50, 200) queried at once the way the update
// application does: per printer a thread with its own service-model factory
// and configuration service (session, product information with revision and
// download identifier, status and alerts, session closed). In the same run,
// curl fetches the documents the service read, one curl per printer, all at
// once. Reports wall time per run and CPU per printer for both, and their
// ratios.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "FleetFixture.h"
#include "SimulatedPrinter.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "devicemodel/configservice/ServiceModelFactory.h"
#include "platform/utils/StringUtils.h"

extern char** environ;

using namespace ZRDeviceModel;

namespace {

constexpr int kFleetSize = 200;

using ZRDeviceModel::testing::CSimulatedPrinter;

// One printer's query; true when every step succeeded.
bool Query(CSimulatedPrinter& printer)
{
    CServiceModelFactory factory;
    factory.SetNoAutoDelete(true);
    IServiceModelBase* base = nullptr;
    if (FAILED(factory.CreateServiceAccess(ServiceId_ConfigService, &printer, nullptr, &base, {1, 3, 4, 5})))
        return false;
    IConfigService* config = nullptr;
    HRESULT hr = QueryInterface<IConfigService>(base, &config);
    base->Release();
    if (FAILED(hr)) return false;
    bool ok = SUCCEEDED(config->OpenSession(nullptr, 1500));
    if (ok) {
        IProductInfo* info = nullptr;
        ok = SUCCEEDED(config->GetInterface(&info, nullptr));
        if (ok) {
            ProductInformation product;
            std::vector<std::uint8_t> id;
            ok = SUCCEEDED(info->GetProductInfo(product, nullptr)) && !product.Revision.empty() &&
                 SUCCEEDED(info->GetFirmwareDownloadId(id, nullptr));
            info->Release();
        }
        IProductStatusInfo* status = nullptr;
        if (ok && SUCCEEDED(config->GetInterface(&status, nullptr))) {
            std::vector<DeviceStatus> statuses;
            AlertTable alerts;
            ok = SUCCEEDED(status->GetStatusAndAlerts(statuses, alerts, nullptr)) && !statuses.empty();
            status->Release();
        } else {
            ok = false;
        }
        config->CloseSession();
    }
    config->Release();
    return ok;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The GET paths the printer saw, in order.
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

struct Fleet {
    Fleet()
        : fleet({"--printers", std::to_string(kFleetSize), "--first-address",
                 ZRTest::CFleetFixture::UniqueFirstAddress()},
                std::chrono::seconds(120))
    {
        RegisterConfigService();
        fleet.Start();
        for (const ZRTest::FleetPrinter& p : fleet.Printers())
            printers.push_back(std::make_unique<CSimulatedPrinter>(p.address, ZRUtils::Utf8ToWide(p.serial)));
        std::string answer;
        fleet.Control("DELETE", "/printers/0/requests", "", answer);
        Query(*printers[0]);
        paths = RequestedPaths(fleet);
    }
    ZRTest::CFleetFixture fleet;
    std::vector<std::unique_ptr<CSimulatedPrinter>> printers;
    std::vector<std::string> paths;
};

Fleet* g_fleet = nullptr;

// Seconds of wall time for one curl per printer, all at once.
double CurlFleet(int count, int& failures)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const ZRTest::FleetPrinter& p = g_fleet->fleet.Printers()[static_cast<std::size_t>(i)];
        std::vector<std::string> args{"curl", "-s", "-f"};
        for (const std::string& path : g_fleet->paths) {
            args.push_back("-o");
            args.push_back("/dev/null");
            args.push_back("http://" + p.address + ":" + std::to_string(p.Port("http")) + path);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) == 0)
            children.push_back(pid);
        else
            ++failures;
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Each round queries the printers and runs the curls, taking turns at going
// first; the goal line compares the medians (lower is better).
void BM_QueryPrinters(benchmark::State& state)
{
    if (g_fleet == nullptr) {
        try {
            g_fleet = new Fleet();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    const int count = static_cast<int>(state.range(0));
    std::vector<double> serviceWalls, curlWalls;
    double serviceCpu = 0, curlCpu = 0;
    int failures = 0, curlFailures = 0, runs = 0;
    auto queryAll = [&] {
        std::atomic<int> failed{0};
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] {
                if (!Query(*g_fleet->printers[static_cast<std::size_t>(i)])) ++failed;
            });
        for (std::thread& t : threads) t.join();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        serviceWalls.push_back(wall);
        serviceCpu += CpuSeconds(RUSAGE_SELF) - cpuBefore;
        failures += failed.load();
        return wall;
    };
    auto curlAll = [&] {
        const double childCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
        curlWalls.push_back(CurlFleet(count, curlFailures));
        curlCpu += CpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    };
    for (auto _ : state) {
        double wall = 0;
        if (runs % 2 == 0) {
            wall = queryAll();
            curlAll();
        } else {
            curlAll();
            wall = queryAll();
        }
        state.SetIterationTime(wall);
        ++runs;
    }
    const double perRunPrinters = static_cast<double>(runs) * count;
    const double service = Median(serviceWalls);
    const double curl = Median(curlWalls);
    state.counters["printers"] = count;
    state.counters["failed"] = failures;
    state.counters["svc_wall_ms"] = 1000 * service;
    state.counters["svc_cpu_ms_per_printer"] = 1000 * serviceCpu / perRunPrinters;
    state.counters["curl_wall_ms"] = 1000 * curl;
    state.counters["curl_cpu_ms_per_printer"] = 1000 * curlCpu / perRunPrinters;
    state.counters["curl_failed"] = curlFailures;
    state.counters["wall_ratio"] = service / curl;
    state.counters["documents"] = static_cast<double>(g_fleet->paths.size());
    const double goal = count == 1 ? 1.5 : 0.8;
    const bool met = service / curl <= goal && failures == 0 && curlFailures == 0;
    std::printf("query_%d_printers ratio=%.2f goal=%.2f %s\n", count, service / curl, goal, met ? "ok" : "short");
}

BENCHMARK(BM_QueryPrinters)->Arg(1)->Arg(200)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_fleet;
    return 0;
}
