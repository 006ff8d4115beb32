// 200 simulated printers updated at once: one worker per printer checks
// readiness (fake configuration service), streams a 1 MiB firmware file to
// the printer's raw port over a real connection and verifies the new
// revision on a fake clock. Reports wall time per run and the process's
// peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "AppFakes.h"
#include "FleetFixture.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using namespace ZRTessfold;

namespace {

constexpr int kPrinters = 200;

void BM_FlashFleet(benchmark::State& state)
{
    ZRTest::CFleetFixture fleet(
        {"--printers", std::to_string(kPrinters), "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()},
        std::chrono::seconds(120));
    try {
        fleet.Start();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    CAppFixture app;
    ZRWinApi::CScopedApi<IFlashConnector> realConnector{g_pFlashConnector, app.connectorSwap.Previous()};
    std::string firmware(1 << 20, '\0');
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 2654435761u >> 24);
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
    for (auto _ : state) {
        state.PauseTiming();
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
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["printers"] = kPrinters;
    state.counters["succeeded"] = succeeded;
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPrinters *
                            static_cast<int64_t>(firmware.size()));
}

BENCHMARK(BM_FlashFleet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
