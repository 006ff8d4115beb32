// The update road for a fleet of simulated printers (1000 by default,
// ZR_BENCH_PRINTERS sets another count), as the program runs it: the
// mediator queries every printer (a thread each, through the configuration
// service and the HTTP client), then one worker per selected printer checks
// readiness, streams a 1 MiB firmware file to the printer's raw port and
// waits, on the real clock, for the printer's own report of the new revision
// over HTTP. Nothing in the road is faked but the program's path (its
// configuration lies in a folder of the run). After the run every printer's
// upload is checked against the file's SHA-256. Prints one line for
// scripts/bench.sh with the printers verified and byte-exact, and how many
// workers were alive at once; the peak memory is measured outside.
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "AppFakes.h"
#include "BenchSupport.h"
#include "FleetFixture.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfold;

using ZRTessfoldTest::CFakeDevice;

namespace {

constexpr const char* kNewRevision = "SIMFW_2024_06_01";

int PrinterCount()
{
    const char* text = std::getenv("ZR_BENCH_PRINTERS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 1000;
}

// The program's kernel, counting the threads it starts that are alive at once.
class CCountingKernel : public ZRBench::CProgramFolderKernel {
public:
    HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                        LPVOID parameter, DWORD flags, LPDWORD threadId) override
    {
        auto* counted = new Counted{this, start, parameter};
        HANDLE thread =
            CProgramFolderKernel::CreateThread(attributes, stackSize, &CountedThread, counted, flags, threadId);
        if (thread == nullptr) delete counted;
        return thread;
    }
    void ResetPeak() { m_peak = 0; }
    int Peak() const { return m_peak; }

private:
    struct Counted {
        CCountingKernel* kernel;
        LPTHREAD_START_ROUTINE start;
        LPVOID parameter;
    };
    static DWORD CountedThread(LPVOID argument)
    {
        std::unique_ptr<Counted> counted(static_cast<Counted*>(argument));
        CCountingKernel& kernel = *counted->kernel;
        const int alive = ++kernel.m_alive;
        for (int peak = kernel.m_peak; alive > peak && !kernel.m_peak.compare_exchange_weak(peak, alive);) {
        }
        const DWORD result = counted->start(counted->parameter);
        --kernel.m_alive;
        return result;
    }

    std::atomic<int> m_alive{0};
    std::atomic<int> m_peak{0};
};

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

// The digest of `bytes`, computed in a child process: it is the benchmark's
// check, not the product's work, so the crypto library it loads and
// initialises must not count in the product's peak memory. Empty on failure
// (no printer is then byte-exact).
std::string Sha256HexInChild(const std::string& bytes)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string hex = Sha256Hex(bytes);
        const bool written = ::write(pipeFds[1], hex.data(), hex.size()) == static_cast<ssize_t>(hex.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string hex;
    char block[128];
    for (ssize_t n; child > 0 && (n = ::read(pipeFds[0], block, sizeof block)) > 0;)
        hex.append(block, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return hex;
}

// The printer's last upload is complete and has the file's digest. The
// control channel may refuse a request under load: retried up to `deadline`.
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

}  // namespace

int main()
{
    const int printers = PrinterCount();
    ZRTest::CFleetFixture fleet({"--printers", std::to_string(printers), "--first-address",
                                 ZRBench::FirstAddress(ZRTest::CFleetFixture::UniqueFirstAddress)},
                                std::chrono::seconds(300));
    try {
        fleet.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "simulated printers: %s\n", e.what());
        return 1;
    }
    if (!ZRDeviceModel::RegisterConfigService()) return 1;
    CCountingKernel kernel;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> kernelSwap{ZRWinApi::g_pKernelApi, &kernel};
    std::string firmware(1 << 20, '\0');
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 2654435761u >> 24);
    const std::string digest = Sha256HexInChild(firmware);
    kernel.Write("fw.bin", firmware);
    std::string().swap(firmware);  // gives the buffer back (an empty move-assignment keeps it)
    kernel.Write("Tessfold.ini", std::string("[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\n") +
                                     "TimeOut=5\nFirmwareVersion=" + kNewRevision + "\n");

    std::vector<std::unique_ptr<CFakeDevice>> devices;
    for (const ZRTest::FleetPrinter& printer : fleet.Printers())
        devices.push_back(std::make_unique<CFakeDevice>(L"QM Sim 8600", ZRUtils::Utf8ToWide(printer.serial),
                                                        ZRDeviceManager::DeviceConnection_Network,
                                                        ZRUtils::Utf8ToWide(printer.address)));
    const auto start = std::chrono::steady_clock::now();
    int verified = 0, queried = 0, queryPeak = 0, updatePeak = 0;
    {
        CTessfoldMediator mediator;
        mediator.SetCommandLine(L"Tessfold");
        mediator.Init();
        if (!mediator.InitFromFile()) {
            std::fprintf(stderr, "configuration not read\n");
            return 1;
        }
        for (const auto& device : devices) {
            DeviceEntry* entry = mediator.AddNewDeviceToList();
            entry->device = device.get();
            entry->serialNumber = device->GetSerialNumber();
            entry->address = device->GetIPAddress();
        }
        mediator.SpawnKovrQueries();
        queryPeak = kernel.Peak();
        for (const DeviceEntry& row : mediator.CopyDeviceList()) {
            queried += row.status == DeviceStatus_Ready ? 1 : 0;
            DeviceEntry selection = row;
            selection.selected = true;
            mediator.Select(selection);
        }
        kernel.ResetPeak();
        mediator.StartUpdate();
        mediator.Pellwright();
        updatePeak = kernel.Peak();
        for (const DeviceEntry& row : mediator.CopyDeviceList())
            verified += row.status == DeviceStatus_UpdateSuccessful ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int exact = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 0; i < printers; ++i) exact += UploadIsExact(fleet, i, digest, deadline) ? 1 : 0;
    std::printf(
        "UPDATE printers=%d queried=%d verified=%d byte_exact=%d query_threads=%d workers_alive=%d "
        "seconds=%.1f\n",
        printers, queried, verified, exact, queryPeak, updatePeak, seconds);
    return 0;
}
