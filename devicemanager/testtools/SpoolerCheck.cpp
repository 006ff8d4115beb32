// The spooler this process chooses, at work, for the end-to-end tests that
// start it with the environment of a machine: "enum" asks for the printers,
// "install ADDRESS SERIAL" installs a network printer with print and fax at
// that address, its record in the folder $ZR_RECORDS (the registry store and
// data folders come from the environment too); "install ADDRESS SERIAL count"
// says how many spooler calls the install made, "install ADDRESS SERIAL
// before|after N" kills the process (SIGKILL) as the install's Nth spooler
// call starts or once it has returned. "list" reads the installed printers of
// $ZR_RECORDS (as a run does at its start), "uninstall SERIAL" removes one.
// Prints one line:
//   enum ok <printers> | enum error <code>
//   install 0x<result> installed <0|1> [calls <n>]
//   list <printers> | uninstall 0x<result>
// "print QUEUE BYTES" starts a job on the queue titled "Tessfold test page",
// writes BYTES bytes, says "started <job>" (flushed) and waits for its
// standard input to end before it ends the document:
//   print ok | print error <code>
// and a second one, "took <ms>": the time from choosing the spooler to the
// answer, without the process's own start.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakeDiscovery.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemanager/NetworkUtils.h"
#include "network/CNetworkDevice.h"
#include "network/CNetworkDevices.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelApiWrapper.h"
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

// Counts the spooler calls, and kills the process at the chosen one.
class CKillingSpooler : public ZRWinApi::CSpoolerApiWrapper {
public:
    CKillingSpooler(int killAt, bool after) : m_killAt(killAt), m_after(after) {}
    int Calls() const { return m_calls; }

    template <typename F>
    auto Call(F call)
    {
        const bool kill = ++m_calls == m_killAt;
        if (kill && !m_after) ::raise(SIGKILL);
        auto result = call();
        if (kill) ::raise(SIGKILL);
        return result;
    }

    BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) override
    {
        return Call([&] { return CSpoolerApiWrapper::OpenPrinterW(printerName, printer, defaults); });
    }
    BOOL ClosePrinter(HANDLE printer) override
    {
        return Call([&] { return CSpoolerApiWrapper::ClosePrinter(printer); });
    }
    BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                       LPDWORD returned) override
    {
        return Call([&] {
            return CSpoolerApiWrapper::EnumPrintersW(flags, name, level, buffer, bufferSize, needed, returned);
        });
    }
    DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, BYTE* data, DWORD size,
                            LPDWORD needed) override
    {
        return Call([&] {
            return CSpoolerApiWrapper::GetPrinterDataExW(printer, keyName, valueName, type, data, size, needed);
        });
    }
    DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, const BYTE* data,
                            DWORD size) override
    {
        return Call(
            [&] { return CSpoolerApiWrapper::SetPrinterDataExW(printer, keyName, valueName, type, data, size); });
    }
    BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                           LPDWORD needed) override
    {
        return Call([&] {
            return CSpoolerApiWrapper::GetPrinterDriverW(printer, environment, level, buffer, bufferSize, needed);
        });
    }
    BOOL DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driverName, DWORD deleteFlag,
                                DWORD versionFlag) override
    {
        return Call([&] {
            return CSpoolerApiWrapper::DeletePrinterDriverExW(server, environment, driverName, deleteFlag,
                                                              versionFlag);
        });
    }
    BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed) override
    {
        return Call([&] { return CSpoolerApiWrapper::GetPrinterW(printer, level, buffer, bufferSize, needed); });
    }
    BOOL SetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD command) override
    {
        return Call([&] { return CSpoolerApiWrapper::SetPrinterW(printer, level, info, command); });
    }
    BOOL EnumPorts(LPWSTR server, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                   LPDWORD returned) override
    {
        return Call(
            [&] { return CSpoolerApiWrapper::EnumPorts(server, level, buffer, bufferSize, needed, returned); });
    }
    HANDLE AddPrinterW(LPWSTR server, DWORD level, BYTE* info) override
    {
        return Call([&] { return CSpoolerApiWrapper::AddPrinterW(server, level, info); });
    }
    BOOL DeletePrinter(HANDLE printer) override
    {
        return Call([&] { return CSpoolerApiWrapper::DeletePrinter(printer); });
    }
    BOOL XcvDataW(HANDLE xcv, LPCWSTR dataName, const BYTE* input, DWORD inputSize, BYTE* output, DWORD outputSize,
                  LPDWORD outputNeeded, LPDWORD status) override
    {
        return Call([&] {
            return CSpoolerApiWrapper::XcvDataW(xcv, dataName, input, inputSize, output, outputSize, outputNeeded,
                                                status);
        });
    }

private:
    int m_killAt;
    bool m_after;
    int m_calls = 0;
};

// The retries' pauses (a driver still in use, jobs still listed) pass at
// once: nothing else changes the spooler meanwhile.
class CNoPauses : public ZRWinApi::CKernelApiWrapper {
public:
    void Sleep(DWORD) override {}
};

// The printer's records in $ZR_RECORDS, of the model the check installs.
bool UseRecords()
{
    static CNoPauses s_noPauses;
    ZRWinApi::g_pKernelApi = &s_noPauses;
    const char* records = std::getenv("ZR_RECORDS");
    if (!records || !*records) return false;
    ZRDeviceManager::CDeviceTree::Instance().Reset("/nonexistent");
    ZRDeviceManager::SetNetworkDevicesFolder(ZRUtils::Utf8ToWide(records));
    ZRDeviceManager::SetConfiguredModelNameReader(&Model);
    ZRUtils::CPrintUtils::SetHardwareIdReader(&HardwareId);
    return true;
}

// `how`: none, "count", "before N" or "after N".
int Install(const char* address, const char* serial, const char* how, const char* at)
{
    if (!UseRecords()) return 2;
    ZRDeviceManager::testing::CRecord record(L"urn:uuid:5b0c7d1e-0000-4000-8000-000000000001",
                                             ZRUtils::Utf8ToWide(serial), L"Vennor 400", ZRUtils::Utf8ToWide(address),
                                             0x01 | 0x20 | 0x10);
    record.Mfg(L"QM").Mac(L"00:1B:2C:3D:4E:5F").Host(L"vennor-400");  // a record a listing can read back
    ZRDeviceManager::CNetworkDevice device;
    if (device.Init(&record, nullptr) != S_OK) return 3;
    CKillingSpooler counting(at ? std::atoi(at) : 0, how && std::strcmp(how, "after") == 0);
    ZRWinApi::ISpoolerApi* const spooler = ZRWinApi::g_pSpoolerApi;
    if (how) ZRWinApi::g_pSpoolerApi = &counting;
    const HRESULT hr = device.Install(nullptr);
    ZRWinApi::g_pSpoolerApi = spooler;
    std::printf("install 0x%08X installed %d", static_cast<unsigned>(hr), device.IsInstalled() ? 1 : 0);
    if (how) std::printf(" calls %d", counting.Calls());
    std::printf("\n");
    return 0;
}

int List()
{
    if (!UseRecords()) return 2;
    ZRDeviceManager::CNetworkDevices devices;
    devices.GetInstalledDevices(nullptr);
    std::printf("list %u\n", static_cast<unsigned>(devices.GetCount()));
    return 0;
}

int Uninstall(const char* serial)
{
    if (!UseRecords()) return 2;
    ZRDeviceManager::CNetworkDevice device;
    const HRESULT found = device.Init(ZRUtils::Utf8ToWide(serial).c_str(), nullptr, false);
    if (found != S_OK) {
        std::printf("uninstall not found 0x%08X\n", static_cast<unsigned>(found));
        return 3;
    }
    std::printf("uninstall 0x%08X\n", static_cast<unsigned>(device.Uninstall(nullptr, 0)));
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
    // Each command is one operation, as a command of the program is: the
    // device's lookup and what is done to it wait for a held lock once.
    const ZRWinApi::CSpoolerOperation operation;
    if (argc == 2 && std::strcmp(argv[1], "enum") == 0) return Enum();
    if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "install") == 0)
        return Install(argv[2], argv[3], argc > 4 ? argv[4] : nullptr, argc > 5 ? argv[5] : nullptr);
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) return List();
    if (argc == 3 && std::strcmp(argv[1], "uninstall") == 0) return Uninstall(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "print") == 0) return Print(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: zr_spooler_check enum | install ADDRESS SERIAL [count | before N | after N] | list | "
                 "uninstall SERIAL | print QUEUE BYTES\n");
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
