// Simulated printers updated at once (1000 by default, ZR_BENCH_PRINTERS
// sets another count): one worker per printer checks readiness (fake
// configuration service), streams a 1 MiB firmware file to the printer's raw
// port over a real connection and verifies the new revision. Each worker has
// a clock of its own: real time for its I/O deadlines, plus its own fake
// 30-second verification sleeps, so one worker's sleeps never push another's
// write or verification deadline. After the run every printer's upload is
// checked against the file's SHA-256. Reports wall time, printers verified and
// uploads byte-exact, and the process's peak memory.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "AppFakes.h"
#include "FleetFixture.h"
#include "platform/winapi/KernelObjects.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using namespace ZRTessfold;

namespace {

int PrinterCount()
{
    const char* text = std::getenv("ZR_BENCH_PRINTERS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 1000;
}

// Real ticks plus what this thread has slept or timed out on the fake clock.
class CWorkerClockKernel : public ZRWinApi::CFakeClockKernelApi {
public:
    explicit CWorkerClockKernel(IKernelApi* target) : CFakeClockKernelApi(0, target) {}
    DWORD GetTickCount() override { return ZRWinApi::GetTickCount() + t_advanced; }
    void Advance(DWORD milliseconds) override { t_advanced += milliseconds; }

private:
    static thread_local DWORD t_advanced;
};
thread_local DWORD CWorkerClockKernel::t_advanced = 0;

std::string Sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The printer's last upload is complete and has the file's digest. The
// simulated printers may still be reading what the kernel took from the
// senders when the run ends, and their control channel may refuse a request
// under load: both are waited for, up to `deadline`.
bool UploadIsExact(const ZRTest::CFleetFixture& fleet, int index, const std::string& sha256,
                   std::chrono::steady_clock::time_point deadline)
{
    std::string body;
    for (;;) {
        const int status = fleet.Control("GET", "/printers/" + std::to_string(index) + "/uploads", "", body);
        if (status == 200 && body.find("\"sha256\"") != std::string::npos) break;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "printer %d: no upload (control status %d): %s\n", index, status, body.c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::size_t last = body.rfind("\"sha256\"");
    const std::size_t value = body.find('"', body.find(':', last) + 1);
    if (body.find("\"complete\": true", last) != std::string::npos &&
        body.compare(value + 1, sha256.size(), sha256) == 0)
        return true;
    std::fprintf(stderr, "printer %d: upload incomplete or not byte-exact: %s\n", index, body.c_str());
    return false;
}

void BM_FlashFleet(benchmark::State& state)
{
    const int printers = PrinterCount();
    ZRTest::CFleetFixture fleet(
        {"--printers", std::to_string(printers), "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()},
        std::chrono::seconds(300));
    try {
        fleet.Start();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    CAppFixture app;
    CWorkerClockKernel clock(&app.kernel);
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> clockSwap{ZRWinApi::g_pKernelApi, &clock};
    app.service.clock = &clock;
    ZRWinApi::CScopedApi<IFlashConnector> realConnector{g_pFlashConnector, app.connectorSwap.Previous()};
    std::string firmware(1 << 20, '\0');
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 2654435761u >> 24);
    const std::string digest = Sha256Hex(firmware);
    app.Write("fw.bin", firmware);
    app.Write("Tessfold.ini",
              "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\nFirmwareVersion=2.0\n");

    CTessfoldMediator mediator;
    mediator.SetCommandLine(L"Tessfold");
    mediator.Init();
    if (!mediator.InitFromFile()) {
        state.SkipWithError("configuration");
        return;
    }
    std::vector<std::unique_ptr<CFakeDevice>> devices;
    for (const ZRTest::FleetPrinter& printer : fleet.Printers()) {
        const std::wstring address = ZRUtils::Utf8ToWide(printer.address);
        devices.push_back(std::make_unique<CFakeDevice>(L"QM Sim 8600", ZRUtils::Utf8ToWide(printer.serial),
                                                        ZRDeviceManager::DeviceConnection_Network, address));
        DeviceEntry* entry = mediator.AddNewDeviceToList();
        entry->device = devices.back().get();
        entry->serialNumber = devices.back()->GetSerialNumber();
        entry->address = address;
    }
    mediator.SpawnKovrQueries();

    int succeeded = 0;
    int exact = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string ignored;
        for (int i = 0; i < printers; ++i)
            fleet.Control("DELETE", "/printers/" + std::to_string(i) + "/requests", "", ignored);
        for (auto& device : devices) app.service.printers[device.get()].revisions = {L"1.0", L"2.0"};
        for (const DeviceEntry& row : mediator.CopyDeviceList()) {
            DeviceEntry selection = row;
            selection.selected = true;
            mediator.Select(selection);
        }
        mediator.StartUpdate();
        state.ResumeTiming();
        mediator.Pellwright();
        state.PauseTiming();
        succeeded = 0;
        for (const DeviceEntry& row : mediator.CopyDeviceList())
            succeeded += row.status == DeviceStatus_UpdateSuccessful ? 1 : 0;
        exact = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int i = 0; i < printers; ++i) exact += UploadIsExact(fleet, i, digest, deadline) ? 1 : 0;
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["printers"] = printers;
    state.counters["succeeded"] = succeeded;
    state.counters["byte_exact"] = exact;
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * printers *
                            static_cast<int64_t>(firmware.size()));
    // One line for scripts/bench.sh.
    std::printf("FLASH printers=%d verified=%d byte_exact=%d\n", printers, succeeded, exact);
}

BENCHMARK(BM_FlashFleet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
