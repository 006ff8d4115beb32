// Test doubles for the update mediator: printers (on the device manager's
// fakes) and the device manager library, the configuration service and the raw
// connection, and a kernel facade with a fake clock and a chosen executable
// path. Each fake is driven by plain fields set before the code under test runs.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/DeviceModelAccess.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemanager/IDeviceFunction.h"
#include "devicemanager/testing/FakeDevices.h"
#include "io/testing/NullDeviceConnection.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

namespace ZRTessfoldTest {

using namespace ZRDeviceManager;
using ZRDeviceManager::testing::CFakeDeviceManager;
using ZRDeviceManager::testing::CFakeDevices;

// A printer with one print queue ("Queue") that serves every function type
// asked for; network or USB by `type`.
class CFakeDevice : public ZRDeviceManager::testing::CFakeNetworkDevice {
public:
    CFakeDevice(std::wstring model, std::wstring serial, DWORD type = DeviceConnection_Network,
                std::wstring address = L"127.0.0.2", std::wstring host = L"")
    {
        modelName = std::move(model);
        serialNumber = std::move(serial);
        connectionType = type;
        ipAddress = std::move(address);
        hostName = std::move(host);
        installed = false;
        multicast = false;
        networkType = NetworkType_Ethernet;
        functions.emplace(DeviceFunction_Print,
                          ZRDeviceManager::testing::CFakeFunction(DeviceFunction_Print, L"", L"Queue"));
    }

    // Accepts every list of function types, so no printer is filtered out by function.
    bool HasFunctionIn(const std::vector<DWORD>&) const override { return true; }
    // Answers the print function whatever type is asked.
    HRESULT GetFunction(DWORD, IDeviceFunction** out) override
    {
        *out = &functions.at(DeviceFunction_Print);
        return S_OK;
    }
    // A USB printer answers E_NOINTERFACE with a null out, as a non-network device would.
    HRESULT QueryNetworkDevice(INetworkDevice** out) override
    {
        *out = connectionType == DeviceConnection_Network ? this : nullptr;
        return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
};

class CFakeDeviceManagerLibrary : public ZRTessfold::IDeviceManagerLibrary {
public:
    CFakeDeviceManager manager;
    // Counted so a test can compare how often the library was started and ended.
    int inits = 0, terms = 0;
    HRESULT InitDeviceManagerLib() override
    {
        ++inits;
        return S_OK;
    }
    HRESULT TermDeviceManagerLib() override
    {
        ++terms;
        return S_OK;
    }
    HRESULT OpenDeviceManager(IDeviceManager** out) override
    {
        *out = &manager;
        return S_OK;
    }
    HRESULT CloseDeviceManager(IDeviceManager*) override { return S_OK; }
};

// What one printer answers through its configuration service.
struct PrinterScript {
    // A failing value is returned from every CreateServiceAccess for this printer, each call still
    // counted in createCalls.
    HRESULT createResult = S_OK;
    // The number of OpenSession calls that fail before one succeeds; each failure uses up one.
    int openSessionFailures = 0;
    HRESULT productInfoResult = S_OK;
    // With {L"1.0", L"2.0"}, the first read gives 1.0 and every later read gives 2.0.
    std::deque<std::wstring> revisions{L"1.0"};  // one per GetProductInfo; the last one sticks
    std::vector<std::uint8_t> downloadId;
    // Category codes, turned into status records in this order by each status read; the last one
    // is the one QueryKovr keeps.
    std::vector<int> statuses{130};
    int productInfoCalls = 0;
    int createCalls = 0;
    // Runs before the lock is taken, so it may lock or edit scripts without deadlocking the fake.
    std::function<void()> onStatus;  // called by each status read, outside the lock
};

class CFakeConfigService : public IDisposableImpl,
                           public ZRDeviceModel::IConfigService,
                           public ZRDeviceModel::IProductInfo,
                           public ZRDeviceModel::IProductStatusInfo {
public:
    // Script and lock belong to the access object; the script pointer stays valid because std::map
    // nodes do not move on insert.
    CFakeConfigService(PrinterScript* script, std::mutex* lock) : m_script(script), m_lock(lock) {}

    HRESULT Initialize(IDevice*, ZRUtils::IProgress*, ZRDeviceModel::FunctionTypeList) override { return S_OK; }
    HRESULT OpenSession(ZRUtils::IProgress*, int) override
    {
        std::lock_guard<std::mutex> lock(*m_lock);
        if (m_script->openSessionFailures > 0) {
            --m_script->openSessionFailures;
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT CloseSession() override { return S_OK; }
    HRESULT GetDevice(IDevice** out) override
    {
        *out = nullptr;
        return S_OK;
    }
    HRESULT GetHTTPClient(ZRIOStack::IHTTPClient** out) override
    {
        *out = nullptr;
        return S_OK;
    }
    HRESULT GetFriendlyName(std::wstring&) override { return E_NOTIMPL; }
    HRESULT GetFunctionTypes(ZRDeviceModel::FunctionTypeList&) override { return S_OK; }
    HRESULT PurgeXmlFileCache() override { return S_OK; }
    // Both GetInterface overloads query this same object, which implements the product and status
    // interfaces itself.
    HRESULT GetInterface(ZRDeviceModel::IProductInfo** out, ZRUtils::IProgress*) override
    {
        return QueryInterface<ZRDeviceModel::IProductInfo>(static_cast<IConfigService*>(this), out);
    }
    HRESULT GetInterface(ZRDeviceModel::IProductStatusInfo** out, ZRUtils::IProgress*) override
    {
        return QueryInterface<ZRDeviceModel::IProductStatusInfo>(static_cast<IConfigService*>(this), out);
    }
    // The application asks for nothing else.
#define ZR_FAKE_REFUSED(Interface)                                                     \
    HRESULT GetInterface(ZRDeviceModel::Interface** out, ZRUtils::IProgress*) override \
    {                                                                                  \
        *out = nullptr;                                                                \
        return E_NOTIMPL;                                                              \
    }
    ZR_FAKE_REFUSED(IDiskDriveInfo)
    ZR_FAKE_REFUSED(IRillbrookAdvertisement)
    ZR_FAKE_REFUSED(IInkSubscriptionInfo)
    ZR_FAKE_REFUSED(ILangCountryAndRegionInfo)
    ZR_FAKE_REFUSED(IWOOBEState)
    ZR_FAKE_REFUSED(IAntiTheft)
    ZR_FAKE_REFUSED(IMediaHandlingConfig)
    ZR_FAKE_REFUSED(IWebFWUpdateKovrConfig)
    ZR_FAKE_REFUSED(IFWUpdateConfig)
    ZR_FAKE_REFUSED(IQuenpostConfig)
    ZR_FAKE_REFUSED(INetAppsConfig)
    ZR_FAKE_REFUSED(IPrinterStatusReport)
    ZR_FAKE_REFUSED(IAutoOffSettings)
    ZR_FAKE_REFUSED(IResetRegion)
    ZR_FAKE_REFUSED(IProductSettings)
    ZR_FAKE_REFUSED(INetworkConfig)
    ZR_FAKE_REFUSED(IWifiConfig)
    ZR_FAKE_REFUSED(IFWJobCanceler)
    ZR_FAKE_REFUSED(IWirelessNetworkPage)
    ZR_FAKE_REFUSED(IPrintQualityDiagnosticPage)
    ZR_FAKE_REFUSED(ILinefeedCalibrationPage)
    ZR_FAKE_REFUSED(IRibCleanPrinter)
    ZR_FAKE_REFUSED(IDiagnosticPage)
    ZR_FAKE_REFUSED(ITestPage)
    ZR_FAKE_REFUSED(ICleanPens)
    ZR_FAKE_REFUSED(IPenAlignment)
    ZR_FAKE_REFUSED(IConfigJobFactory)
    ZR_FAKE_REFUSED(IConfigCapabilities)
    ZR_FAKE_REFUSED(IConsumablesInfo)
#undef ZR_FAKE_REFUSED
    HRESULT GetProductInfo(ZRDeviceModel::ProductInformation& info, ZRUtils::IProgress*) override
    {
        std::lock_guard<std::mutex> lock(*m_lock);
        ++m_script->productInfoCalls;
        // The call is counted before a scripted failure is returned.
        if (FAILED(m_script->productInfoResult)) return m_script->productInfoResult;
        info.Revision = m_script->revisions.front();
        // Pops only while more than one revision remains, so the last one sticks.
        if (m_script->revisions.size() > 1) m_script->revisions.pop_front();
        return S_OK;
    }
    HRESULT SetTimeStamp(const SYSTEMTIME&, ZRUtils::IProgress*) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetFirmwareDownloadId(std::vector<std::uint8_t>& id, ZRUtils::IProgress*) override
    {
        std::lock_guard<std::mutex> lock(*m_lock);
        id = m_script->downloadId;
        return S_OK;
    }
    HRESULT GetStatusAndAlerts(std::vector<ZRDeviceModel::DeviceStatus>& statuses, ZRDeviceModel::AlertTable&,
                               ZRUtils::IProgress*) override
    {
        // Called outside the lock, as the script's comment requires.
        if (m_script->onStatus) m_script->onStatus();
        std::lock_guard<std::mutex> lock(*m_lock);
        // The output is cleared first, so records never pile up across calls.
        statuses.clear();
        for (int category : m_script->statuses)
            statuses.push_back(ZRDeviceModel::DeviceStatus{category, L"", L"", L"", 0});
        return S_OK;
    }
    HRESULT GetStatus(std::vector<ZRDeviceModel::DeviceStatus>&, ZRUtils::IProgress*) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetAlerts(ZRDeviceModel::AlertTable&, ZRUtils::IProgress*) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetPendingConsumableActions(std::vector<ZRDeviceModel::PendingConsumableAction>&,
                                        ZRUtils::IProgress*) override
    {
        return E_NOTIMPL;
    }
    HRESULT AcknowledgeConsumableActions(const std::vector<ZRDeviceModel::ConsumableActionAcknowledgment>&,
                                         ZRUtils::IProgress*) override
    {
        return E_NOTIMPL;
    }
    HRESULT AcknowledgeAlertActions(const std::vector<ZRDeviceModel::DeviceAlertAction>&,
                                    ZRUtils::IProgress*) override
    {
        return E_NOTIMPL;
    }

private:
    PrinterScript* m_script;
    std::mutex* m_lock;
};

class CFakeConfigServiceAccess : public ZRTessfold::IConfigServiceAccess {
public:
    // When false, QueryKovr's retry loop stops before any CreateServiceAccess call.
    bool registered = true;
    // Keyed by device pointer. An unknown device gets a default script here on first request:
    // revision 1.0, one status code, an empty download identifier.
    std::map<IDevice*, PrinterScript> printers;
    std::mutex lock;
    ZRWinApi::CFakeClockKernelApi* clock = nullptr;  // each request costs 200 ms of it

    bool IsRegistered() override { return registered; }
    HRESULT CreateServiceAccess(int, IDevice* device, ZRUtils::IProgress*, ZRDeviceModel::IServiceModelBase** out,
                                ZRDeviceModel::FunctionTypeList) override
    {
        *out = nullptr;
        // The clock advances before the script is checked, so failed requests cost time too.
        if (clock != nullptr) clock->Advance(200);
        PrinterScript* script = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            script = &printers[device];
            ++script->createCalls;
            if (FAILED(script->createResult)) return script->createResult;
        }
        // Each call builds a new service that shares the printer's script and the access object's
        // lock.
        auto* service = new CFakeConfigService(script, &lock);
        service->AddRef();  // the caller's reference
        *out = static_cast<ZRDeviceModel::IConfigService*>(service);
        return S_OK;
    }
};

// A raw connection that keeps what is written to it.
class CFakeConnection : public ZRTest::CNullDeviceConnection {
public:
    // Every write after the first `wholeWrites` sends at most `partLimit`
    // bytes and answers `partResult`.
    struct PartialSends {
        // SIZE_MAX keeps every write whole. With wholeWrites 1 and partLimit 10, a first write of
        // 100 bytes sends 100, and a second sends 10 and answers partResult.
        size_t wholeWrites = SIZE_MAX;
        ULONG partLimit = 0;
        HRESULT partResult = S_OK;
    };
    CFakeConnection(std::string* sink, HRESULT openResult, PartialSends partial, std::function<void()> onWrite,
                    HRESULT closeResult = S_OK)
        : m_sink(sink),
          m_openResult(openResult),
          m_closeResult(closeResult),
          m_partial(partial),
          m_onWrite(std::move(onWrite))
    {
    }

    HRESULT Open(ZRUtils::IProgress*) override { return m_openResult; }
    HRESULT Close() override { return m_closeResult; }
    HRESULT Abort() override { return S_OK; }
    HRESULT Write(const BYTE* buffer, ULONG count, ULONG* written, ZRUtils::IProgress*) override
    {
        if (m_onWrite) m_onWrite();
        // Post-increment compares the number of earlier writes, so the first write counts as zero.
        const bool whole = m_writes++ < m_partial.wholeWrites;
        *written = whole ? count : std::min(count, m_partial.partLimit);
        // Only the bytes reported written reach the sink.
        m_sink->append(reinterpret_cast<const char*>(buffer), *written);
        return whole ? S_OK : m_partial.partResult;
    }

private:
    std::string* m_sink;
    HRESULT m_openResult;
    HRESULT m_closeResult;
    PartialSends m_partial;
    std::function<void()> m_onWrite;
    size_t m_writes = 0;
};

class CFakeFlashConnector : public ZRTessfold::IFlashConnector {
public:
    std::mutex lock;
    // Every USB connection uses the key "usb", so bytes of several USB printers land in one
    // string.
    std::map<std::wstring, std::string> received;  // by connection address text
    std::vector<std::wstring> addresses;
    HRESULT openResult = S_OK;
    HRESULT closeResult = S_OK;  // what each connection's Close answers
    CFakeConnection::PartialSends partial;
    std::function<void()> onWrite;  // called by each write of every connection

    ZRIOStack::IDeviceConnection* CreateDeviceConnection(IDevice*, const std::vector<DWORD>&) override
    {
        return Make(L"usb");
    }
    ZRIOStack::IDeviceConnection* CreateDeviceConnection(IDevice*, const wchar_t* address) override
    {
        return Make(address);
    }

private:
    ZRIOStack::IDeviceConnection* Make(const std::wstring& address)
    {
        std::lock_guard<std::mutex> guard(lock);
        addresses.push_back(address);
        // The pointer into received stays valid because map nodes do not move; the entry is
        // created empty on first use.
        auto* connection = new CFakeConnection(&received[address], openResult, partial, onWrite, closeResult);
        connection->AddRef();
        return connection;
    }
};

// Fake clock plus an executable path inside a temporary folder.
//
// With clockPerThread each thread reads the shared ticks plus only what it
// slept or timed out itself: workers of several printers then wait side by
// side as in real time, and one worker's polls never use up another's
// time-out however the threads are scheduled. The shared clock (the default)
// lets the test's thread see the time its workers spent.
class CFakeKernel : public ZRWinApi::CFakeClockKernelApi {
public:
    std::wstring exePath;
    bool clockPerThread = false;

    // In per-thread mode, the shared ticks plus this thread's own. OwnTicks(0) reads without
    // adding.
    DWORD GetTickCount() override { return CFakeClockKernelApi::GetTickCount() + (clockPerThread ? OwnTicks(0) : 0); }
    // In per-thread mode only the calling thread's own ticks grow; other threads and the shared
    // clock are untouched.
    void Advance(DWORD milliseconds) override
    {
        if (clockPerThread)
            OwnTicks(milliseconds);
        else
            CFakeClockKernelApi::Advance(milliseconds);
    }
    DWORD GetModuleFileNameW(HMODULE, LPWSTR fileName, DWORD size) override
    {
        // Copies at most size - 1 characters, ends them with a NUL and returns the count without
        // it.
        const size_t n = std::min<size_t>(exePath.size(), size - 1);
        exePath.copy(fileName, n);
        fileName[n] = L'\0';
        return static_cast<DWORD>(n);
    }

private:
    // Adds `milliseconds` to the calling thread's own ticks; answers them.
    DWORD OwnTicks(DWORD milliseconds)
    {
        std::lock_guard<std::mutex> lock(m_ownLock);
        // A thread seen for the first time starts at zero through operator[].
        return m_own[std::this_thread::get_id()] += milliseconds;
    }
    std::mutex m_ownLock;
    std::map<std::thread::id, DWORD> m_own;
};

// Installs every fake for one test and gives it a fresh folder for the
// executable's files.
class CAppFixture {
public:
    CAppFixture()
    {
        // As the program does at its start.
        ZRDeviceManager::InstallBackEnds();
        // mkdtemp fills in the XXXXXX in place, creating a fresh folder per fixture.
        char pattern[] = "/tmp/tessfold-app-XXXXXX";
        folder = mkdtemp(pattern);
        kernel.exePath = ZRUtils::Utf8ToWide(folder + "/Tessfold");
        // Request costs are charged through the kernel fake, so in per-thread mode each worker
        // pays for its own requests.
        service.clock = &kernel;
    }
    // Removes the folder with everything the test wrote into it.
    ~CAppFixture() { std::filesystem::remove_all(folder); }

    void Write(const std::string& name, const std::string& text)
    {
        // Missing parent folders are created first, so names such as "a/b.txt" can be written.
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(folder + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::wstring Path(const std::string& name) const { return ZRUtils::Utf8ToWide(folder + "/" + name); }

    std::string folder;
    CFakeKernel kernel;
    CFakeDeviceManagerLibrary library;
    CFakeConfigServiceAccess service;
    CFakeFlashConnector connector;
    // Members are built in declaration order, so each swap points at a fake already built. They
    // are destroyed in reverse order, so the swap members go before the fakes they point to.
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> kernelSwap{ZRWinApi::g_pKernelApi, &kernel};
    ZRWinApi::CScopedApi<ZRTessfold::IDeviceManagerLibrary> librarySwap{ZRTessfold::g_pDeviceManagerLibrary,
                                                                        &library};
    ZRWinApi::CScopedApi<ZRTessfold::IConfigServiceAccess> serviceSwap{ZRTessfold::g_pConfigServiceAccess, &service};
    ZRWinApi::CScopedApi<ZRTessfold::IFlashConnector> connectorSwap{ZRTessfold::g_pFlashConnector, &connector};
};

}  // namespace ZRTessfoldTest
