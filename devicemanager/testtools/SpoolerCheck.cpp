// The spooler this process chooses, at work, for the end-to-end tests that
// start it with the environment of a machine: "enum" asks for the printers,
// "install ADDRESS SERIAL" installs a network printer with print and fax at
// that address, its record in the folder $ZR_RECORDS (the registry store and
// data folders come from the environment too). Prints one line:
//   enum ok <printers> | enum error <code>
//   install 0x<result> installed <0|1>
// "print QUEUE BYTES" starts a job on the queue titled "Tessfold test page",
// writes BYTES bytes, says "started <job>" (flushed) and waits for its
// standard input to end before it ends the document:
//   print ok | print error <code>
// and a second one, "took <ms>": the time from choosing the spooler to the
// answer, without the process's own start.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakeDiscovery.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemanager/NetworkUtils.h"
#include "network/CNetworkDevice.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/DeviceTree.h"
#include "utils/NetworkRecordFolder.h"

namespace {

std::wstring Model()
{
    return L"QM Vennor 400";
}
std::wstring HardwareId()
{
    return L"Vennor_400&WSD&IP_PRINT";
}

int Enum()
{
    DWORD needed = 0, count = 0;
    if (ZRWinApi::g_pSpoolerApi->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count)) {
        std::printf("enum ok 0\n");
        return 0;
    }
    const DWORD error = ZRWinApi::GetLastError();
    if (error == ERROR_INSUFFICIENT_BUFFER)
        std::printf("enum ok some\n");
    else
        std::printf("enum error %lu\n", static_cast<unsigned long>(error));
    return 0;
}

int Install(const char* address, const char* serial)
{
    const char* records = std::getenv("ZR_RECORDS");
    if (!records || !*records) return 2;
    ZRDeviceManager::CDeviceTree::Instance().Reset("/nonexistent");
    ZRDeviceManager::SetNetworkDevicesFolder(ZRUtils::Utf8ToWide(records));
    ZRDeviceManager::SetConfiguredModelNameReader(&Model);
    ZRUtils::CPrintUtils::SetHardwareIdReader(&HardwareId);
    ZRDeviceManager::testing::CRecord record(L"urn:uuid:5b0c7d1e-0000-4000-8000-000000000001",
                                             ZRUtils::Utf8ToWide(serial), L"Vennor 400", ZRUtils::Utf8ToWide(address),
                                             0x01 | 0x20 | 0x10);
    record.Mfg(L"QM");
    ZRDeviceManager::CNetworkDevice device;
    if (device.Init(&record, nullptr) != S_OK) return 3;
    const HRESULT hr = device.Install(nullptr);
    std::printf("install 0x%08X installed %d\n", static_cast<unsigned>(hr), device.IsInstalled() ? 1 : 0);
    return 0;
}

int Print(const char* queue, const char* bytes)
{
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    std::wstring name = ZRUtils::Utf8ToWide(queue);
    HANDLE printer = nullptr;
    DOC_INFO_1W doc{const_cast<LPWSTR>(L"Tessfold test page"), nullptr, nullptr};
    const std::string page(std::strtoul(bytes, nullptr, 10), 'P');
    DWORD written = 0, job = 0;
    if (!spooler->OpenPrinterW(name.data(), &printer, nullptr) ||
        (job = spooler->StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&doc))) == 0 ||
        !spooler->WritePrinter(printer, page.data(), static_cast<DWORD>(page.size()), &written)) {
        std::printf("print error %lu\n", static_cast<unsigned long>(ZRWinApi::GetLastError()));
        return 0;
    }
    std::printf("started %lu\n", static_cast<unsigned long>(job));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (spooler->EndDocPrinter(printer))
        std::printf("print ok\n");
    else
        std::printf("print error %lu\n", static_cast<unsigned long>(ZRWinApi::GetLastError()));
    spooler->ClosePrinter(printer);
    return 0;
}

int Run(int argc, char** argv)
{
    ZRDeviceManager::InstallBackEnds();  // as the program does at its start
    if (argc == 2 && std::strcmp(argv[1], "enum") == 0) return Enum();
    if (argc == 4 && std::strcmp(argv[1], "install") == 0) return Install(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "print") == 0) return Print(argv[2], argv[3]);
    std::fprintf(stderr, "usage: zr_spooler_check enum | install ADDRESS SERIAL | print QUEUE BYTES\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    const int result = Run(argc, argv);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("took %lld\n", static_cast<long long>(took.count()));
    return result;
}
