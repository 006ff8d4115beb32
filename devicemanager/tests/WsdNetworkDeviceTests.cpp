// Printers whose queue the system's WSD stack made: the wait for the queue on
// a fake clock, the notification sink and its events, WSD devices built from
// a queue and the PnP-X properties, the collection and OpenDevice finding
// them, and the port monitor asked for a port's address.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "FakeDiscovery.h"
#include "InstallFixture.h"
#include "devicemanager/DeviceManager.h"
#include "network/CNetworkDevice.h"
#include "network/CNetworkDevices.h"
#include "network/CWSDNetworkDevice.h"
#include "network/FunctionDiscoveryLookup.h"
#include "platform/utils/Progress.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/testing/FakeFunctionDiscovery.h"
#include "pnp/CDevNode.h"
#include "pnp/CSysfsSetupApi.h"
#include "pnp/GuidText.h"

namespace ZRDeviceManager::testing {
namespace {

using ZRWinApi::CFakeFunctionDiscovery;

// The default monitor for AddQueue's ports. A queue on any other monitor, such as the Raw queue in
// the collection test, does not count as a WSD queue.
constexpr wchar_t kWsdMonitor[] = L"WSD Port Monitor";
// The configured printer's hardware ID. Queues carrying another hardware ID are left out of the
// collection and of OpenDevice.
constexpr wchar_t kMyHardwareId[] = L"WSDPRINT\\Vennor_400&WSD&IP_PRINT";
// kGuid and kContainer hold the same UUID, once as a urn:uuid identity and once braced as a
// container ID. A node carrying kContainer is expected to yield kGuid from GetGUID.
constexpr wchar_t kGuid[] = L"urn:uuid:5a1d0c3e-0000-4000-8000-0000000000a1";
constexpr wchar_t kContainer[] = L"{5a1d0c3e-0000-4000-8000-0000000000a1}";

// Answers `goOn` to every report and counts them.
class CAnswerSink : public ZRUtils::CProgress {
public:
    // OnProgress counts first, then goes on while the count is below stopAfter. So 1 stops at the
    // first report, 2 lets one report through and stops at the second, and 0 stops at once.
    explicit CAnswerSink(int stopAfter) : m_stopAfter(stopAfter) {}
    bool OnProgress(double, DWORD, va_list) override { return ++reports < m_stopAfter; }
    int reports = 0;

private:
    int m_stopAfter;
};

class WsdTest : public InstallTest {
protected:
    // Every WsdTest routes g_pFunctionDiscoveryApi to m_fd for its lifetime. m_fd is declared
    // before m_fdSwap, so it is built before the swap and destroyed after it.
    WsdTest() : m_fdSwap(ZRWinApi::g_pFunctionDiscoveryApi, &m_fd) {}

    // A WSD queue: its port on the WSD monitor and the printer data the WSD
    // stack gives it; empty texts are left out.
    void AddQueue(const std::wstring& name, const std::wstring& port, const std::wstring& hardwareId,
                  const std::wstring& instanceId, const std::wstring& monitor = kWsdMonitor)
    {
        // The port is added first, so it already exists when AddPrinterW names it.
        AddPort(monitor, port);
        PRINTER_INFO_2W info{};
        // A local copy, because pDriverName needs a writable pointer. It lives until the DsSpooler
        // value is written below.
        std::wstring driver = L"Vennor Class Driver";
        info.pPrinterName = const_cast<LPWSTR>(name.c_str());
        info.pPortName = const_cast<LPWSTR>(port.c_str());
        info.pDriverName = driver.data();
        HANDLE queue = m_spooler.AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
        // SetData skips empty texts, so an empty hardware or instance ID leaves that value absent.
        // This is how the tests make queues with no device node yet.
        SetData(queue, L"PnPData", L"HardwareID", hardwareId);
        SetData(queue, L"PnPData", L"DeviceInstanceId", instanceId);
        SetData(queue, L"DsSpooler", L"driverName", driver);
        m_spooler.ClosePrinter(queue);
    }
    void SetQueueData(const std::wstring& name, const wchar_t* key, const wchar_t* value, const std::wstring& text)
    {
        HANDLE queue = nullptr;
        std::wstring copy = name;
        // The name is copied because OpenPrinterW takes a writable string.
        ASSERT_TRUE(m_spooler.OpenPrinterW(copy.data(), &queue, nullptr));
        SetData(queue, key, value, text);
        m_spooler.ClosePrinter(queue);
    }
    void SetData(HANDLE queue, const wchar_t* key, const wchar_t* value, const std::wstring& text)
    {
        if (text.empty()) return;
        // The byte count includes the terminator. For L"SWD\\Q\\1", that is (7 + 1) *
        // sizeof(wchar_t).
        ASSERT_EQ(m_spooler.SetPrinterDataExW(queue, key, value, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // Sends the AddPort command through the monitor's ",XcvMonitor" handle. Without data, the port
    // name goes as UTF-16 with its terminator, so "WSD-5a1d" becomes 9 units, 18 bytes. TCP/IP
    // ports pass their own record instead.
    void AddPort(const std::wstring& monitor, const std::wstring& port, std::vector<BYTE> data = {})
    {
        std::wstring name = L",XcvMonitor " + monitor;
        HANDLE xcv = nullptr;
        ASSERT_TRUE(m_spooler.OpenPrinterW(name.data(), &xcv, nullptr)) << ZRUtils::WideToUtf8(monitor);
        if (data.empty()) {
            // The monitor data is UTF-16 whatever the width of wchar_t, hence the conversion
            // rather than a copy of the wide string.
            const std::u16string text = ZRUtils::WideToUtf16(port);
            data.resize((text.size() + 1) * sizeof(char16_t));
            std::memcpy(data.data(), text.c_str(), data.size());
        }
        DWORD needed = 0, status = 0;
        ASSERT_TRUE(m_spooler.XcvDataW(xcv, L"AddPort", data.data(), static_cast<DWORD>(data.size()), nullptr, 0,
                                       &needed, &status));
        // XcvDataW can succeed as a call while the monitor reports failure in status, so both are
        // checked.
        EXPECT_EQ(status, ERROR_SUCCESS);
        m_spooler.ClosePrinter(xcv);
    }

    // The queue's device node, kept in the store like the WSD stack's; with a
    // container ID when one is given.
    std::wstring AddQueueNode(const std::wstring& containerId)
    {
        // Registers a new ClassImage node named WsdQueue with a generated ID through the fake
        // SetupApi, then reads that ID back.
        ZRWinApi::ISetupApi* api = SetupApi();
        HDEVINFO set = api->SetupDiCreateDeviceInfoList(&KnownGuids::ClassImage, nullptr);
        SP_DEVINFO_DATA element{};
        element.cbSize = sizeof(element);
        EXPECT_TRUE(api->SetupDiCreateDeviceInfoW(set, L"WsdQueue", &KnownGuids::ClassImage, L"Vennor 400", nullptr,
                                                  DICD_GENERATE_ID, &element));
        EXPECT_TRUE(api->SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &element));
        // Room for 201 characters while 200 is passed, so the last stays zero as a terminator even
        // for a 200-character ID.
        wchar_t id[201] = {};
        EXPECT_EQ(api->CM_Get_Device_IDW(element.DevInst, id, 200, 0), CR_SUCCESS);
        api->SetupDiDestroyDeviceInfoList(set);
        // The container ID goes in as a REG_SZ ContainerID value under the node's Enum key in
        // HKLM. An empty text writes nothing, which is what the no-container test relies on.
        if (!containerId.empty()) {
            HKEY key = nullptr;
            EXPECT_EQ(m_registry.RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                                 (L"System\\CurrentControlSet\\Enum\\" + std::wstring(id)).c_str(),
                                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr),
                      ERROR_SUCCESS);
            m_registry.SetValue(key, L"ContainerID", REG_SZ, reinterpret_cast<const BYTE*>(containerId.c_str()),
                                static_cast<DWORD>((containerId.size() + 1) * sizeof(wchar_t)));
            m_registry.RegCloseKey(key);
        }
        return id;
    }

    // The PnP-X function instance of a printer.
    CFakeFunctionDiscovery::Instance& AddFunctionInstance(const std::wstring& guid, const std::wstring& serial,
                                                          const std::wstring& friendlyName,
                                                          std::vector<std::wstring> types = {})
    {
        // Each instance gets an identity, a serial, two IP addresses with IPv4 first, and a
        // friendly name. The WSD device test expects the first address from GetIPAddress. Types
        // are set only when given, so "no types" means no type property at all.
        auto& instance = m_fd.AddInstance();
        instance.Set(PKEY_PNPX_GlobalIdentity, {guid});
        instance.Set(PKEY_PNPX_SerialNumber, {serial});
        instance.Set(PKEY_PNPX_IpAddress, {L"127.0.0.9", L"fe80::9"}, true);
        instance.Set(PKEY_Device_FriendlyName, {friendlyName});
        if (!types.empty()) instance.Set(PKEY_PNPX_Types, std::move(types), true);
        return instance;
    }

    // The function instance that Function Discovery hands out at `index`.
    std::shared_ptr<ZRWinApi::IFunctionInstance> FunctionInstanceAt(DWORD index)
    {
        // Walks the same path a caller of Function Discovery takes: create it, take the PnP
        // provider collection, then the item at the index.
        std::shared_ptr<ZRWinApi::IFunctionDiscovery> fd;
        std::shared_ptr<ZRWinApi::IFunctionInstanceCollection> collection;
        std::shared_ptr<ZRWinApi::IFunctionInstance> item;
        EXPECT_EQ(m_fd.CreateFunctionDiscovery(fd), S_OK);
        EXPECT_EQ(fd->GetInstanceCollection(kPnpProviderCategory, nullptr, true, collection), S_OK);
        EXPECT_EQ(collection->Item(index, item), S_OK);
        return item;
    }

    // Which of the four named events are set (a look resets them).
    std::vector<std::wstring> EventsSet()
    {
        std::vector<std::wstring> set;
        for (const wchar_t* name :
             {L"FDOperationSuccess", L"FDOperationTimedOut", L"FDOperationCancelled", L"FDUnknownErrorEvent"}) {
            // Each event is created or opened by name and polled with a zero timeout, so the look
            // never blocks. The result keeps the order of the four names, so comparing with a
            // one-name vector fails if any second event is set.
            HANDLE event = ZRWinApi::g_pKernelApi->CreateEventW(nullptr, FALSE, FALSE, name);
            if (ZRWinApi::g_pKernelApi->WaitForSingleObject(event, 0) == WAIT_OBJECT_0) set.push_back(name);
            ZRWinApi::g_pKernelApi->CloseHandle(event);
        }
        return set;
    }

    static std::vector<DWORD> FunctionTypes(const CNetworkDevice& device)
    {
        std::vector<DWORD> types;
        // Types come out in ascending order from DeviceFunction_First to DeviceFunction_Last, so
        // the expected vectors below are written in that order.
        for (DWORD t = DeviceFunction_First; t <= DeviceFunction_Last; ++t)
            if (device.HasFunction(t)) types.push_back(t);
        return types;
    }

    CFakeFunctionDiscovery m_fd;
    ZRWinApi::CScopedApi<ZRWinApi::IFunctionDiscoveryApi> m_fdSwap;
};

// ---- DoWsdInstall and the notification sink ----------------------------------

// Gives the queue its device node after `passes` pauses, as the WSD stack
// would while DoWsdInstall waits.
class CQueueAfterPauses : public ZRWinApi::CFakeClockKernelApi {
public:
    // The fake clock is given 0, so after n one-second pauses GetTickCount reads n * 1000, as the
    // install test checks.
    CQueueAfterPauses(unsigned passes, std::function<void()> appear)
        : CFakeClockKernelApi(0), m_passes(passes), m_appear(std::move(appear))
    {
    }
    void Sleep(DWORD milliseconds) override
    {
        CFakeClockKernelApi::Sleep(milliseconds);
        // The clock advances first. appear then runs when the sleep count equals m_passes exactly,
        // so it fires at most once. With m_passes 0 it never fires, since the count is at least 1
        // after a sleep. A value of 1000 is past the 299 pauses allowed.
        if (SleepCalls() == m_passes) m_appear();
    }

private:
    unsigned m_passes;
    std::function<void()> m_appear;
};

// Each pass counts DoWsdInstall's pauses. A queue ready beforehand takes 0 pauses and one ready at
// pause 3 takes 3. Pause 299 still succeeds, while a queue never ready stops after 299 pauses with
// the timed-out event.
TEST_F(WsdTest, DoWsdInstallWaitsForTheQueueOnTheClockAndSetsExactlyOneEvent)
{
    struct Case {
        const char* what;
        unsigned appearsAfter;  // pauses before the queue reports its node; 0: never
        int stopAfter;          // reports the install sink allows; 0: no sink
        bool result;
        unsigned pauses;
        const wchar_t* event;
    };
    // For 1000, the test calls appear itself before the install. The cancelled case lets one
    // report through and stops at the second, which the table pairs with 2 pauses.
    const Case cases[] = {
        {"ready at once", 1000, 0, true, 0, L"FDOperationSuccess"},
        {"ready after 3 pauses", 3, 0, true, 3, L"FDOperationSuccess"},
        {"ready at the last pause", 299, 0, true, 299, L"FDOperationSuccess"},
        {"never ready", 0, 0, false, 299, L"FDOperationTimedOut"},
        {"cancelled at the second pause", 0, 2, false, 2, L"FDOperationCancelled"},
        {"sink that lets it go on", 5, 100, true, 5, L"FDOperationSuccess"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the spooler directory under m_root drops the previous pass's queue, so AddQueue
        // starts each pass from an empty store.
        std::filesystem::remove_all(m_root / "spooler");
        // The instance ID is empty, so the queue has no DeviceInstanceId until appear writes
        // SWD\\Q\\1.
        AddQueue(L"Vennor 400 (WSD)", L"WSD-5a1d", kMyHardwareId, L"");
        auto appear = [this] { SetQueueData(L"Vennor 400 (WSD)", L"PnPData", L"DeviceInstanceId", L"SWD\\Q\\1"); };
        if (c.appearsAfter == 1000) appear();
        CQueueAfterPauses clock(c.appearsAfter, appear);
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);

        m_fd.instances.clear();
        auto& instance = AddFunctionInstance(kGuid, L"SN0001", L"Vennor 400 (WSD)");
        CNetworkDevice device;
        CAnswerSink sink(c.stopAfter);
        // A stopAfter of 0 means no sink is set at all, so nothing can cancel the wait.
        if (c.stopAfter) device.SetInstallProgress(&sink);
        auto item = FunctionInstanceAt(0);
        ASSERT_NE(item, nullptr);

        EXPECT_EQ(device.DoWsdInstall(item.get()), c.result);
        EXPECT_TRUE(device.IsWsdInstall());
        EXPECT_EQ(device.GetWsdPrinterName(), L"Vennor 400 (WSD)");
        // Association is tried exactly once in every case, the failing ones included.
        EXPECT_EQ(instance.associateCalls, 1);
        EXPECT_EQ(clock.SleepCalls(), c.pauses);
        EXPECT_EQ(clock.GetTickCount(), c.pauses * 1000u) << "pauses of one second";
        EXPECT_EQ(EventsSet(), std::vector<std::wstring>{c.event});
        // The instance ID is the one appear wrote. It stays empty when the install does not
        // succeed.
        EXPECT_EQ(device.GetPrinterInstanceId(), c.result ? L"SWD\\Q\\1" : L"");
    }
}

TEST_F(WsdTest, DoWsdInstallThatCannotAssociateSetsTheErrorEventWithoutWaiting)
{
    struct Case {
        const char* what;
        // A pointer to one HRESULT member of the fake instance. The loop sets that member to
        // E_FAIL to break one step of the association.
        HRESULT CFakeFunctionDiscovery::Instance::*field;
        bool noName;
    };
    const Case cases[] = {
        {"no association service", &CFakeFunctionDiscovery::Instance::queryAssociationResult, false},
        {"association refused", &CFakeFunctionDiscovery::Instance::associateResult, false},
        {"no property store", &CFakeFunctionDiscovery::Instance::openStoreResult, false},
        {"no friendly name", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_fd.instances.clear();
        auto& data = AddFunctionInstance(kGuid, L"SN0001", L"Vennor 400 (WSD)");
        if (c.field) data.*c.field = E_FAIL;
        // Erases the friendly name by the key it was stored under: its fmtid text with pid 14.
        if (c.noName) data.properties.erase({CFakeFunctionDiscovery::KeyText(PKEY_Device_FriendlyName.fmtid), 14});
        auto item = FunctionInstanceAt(0);
        // m_clock's sleep count is read before and after to show that no pause happened when the
        // association fails.
        const unsigned before = m_clock.SleepCalls();
        CNetworkDevice device;
        EXPECT_FALSE(device.DoWsdInstall(item.get()));
        EXPECT_EQ(m_clock.SleepCalls(), before);
        EXPECT_EQ(EventsSet(), std::vector<std::wstring>{L"FDUnknownErrorEvent"});
    }
    CNetworkDevice device;
    // A null instance also fails at once, with the unknown-error event.
    EXPECT_FALSE(device.DoWsdInstall(nullptr));
    EXPECT_EQ(EventsSet(), std::vector<std::wstring>{L"FDUnknownErrorEvent"});
}

TEST_F(WsdTest, NotificationSinkHandsItselfOutAndInstallsOnAnotherThread)
{
    CNetworkDevice device;
    ZRWinApi::IFunctionDiscoveryNotification* sink = &device;
    // out starts non-null so the test can see QueryInterface clear it for an unknown interface.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(device.QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(device.QueryInterface(KnownGuids::ClassImage, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    for (const GUID& iid : {IID_IUnknown, IID_IFunctionDiscoveryNotification}) {
        ASSERT_EQ(device.QueryInterface(iid, &out), S_OK);
        EXPECT_EQ(out, sink);
        // Release returns the count left. 1 means the query added exactly one reference to the
        // device's own.
        EXPECT_EQ(sink->Release(), 1u) << "QueryInterface added one reference";
    }
    // Errors, search-complete and removals are answered S_OK but start no install, so no event is
    // set.
    EXPECT_EQ(sink->OnError(E_FAIL, 0, nullptr), S_OK);
    EXPECT_EQ(sink->OnEvent(ZRWinApi::FD_EVENTID_SEARCHCOMPLETE, 0, nullptr), S_OK);
    EXPECT_EQ(sink->OnUpdate(ZRWinApi::QUA_REMOVE, 0, nullptr), S_OK);
    EXPECT_TRUE(EventsSet().empty()) << "only an added printer is installed";

    // Function Discovery calls on a thread of its own; a waiter elsewhere
    // sees the one outcome. A failed install never shows success first.
    ZRWinApi::IKernelApi* real = m_clockSwap.Previous();
    HANDLE events[4];
    const wchar_t* names[] = {L"FDOperationSuccess", L"FDOperationTimedOut", L"FDOperationCancelled",
                              L"FDUnknownErrorEvent"};
    // The events are opened before the notifier starts, so a signal set on the other thread is
    // held until the wait sees it.
    for (int i = 0; i < 4; ++i) events[i] = real->CreateEventW(nullptr, FALSE, FALSE, names[i]);
    AddQueue(L"Vennor 400 (WSD)", L"WSD-5a1d", kMyHardwareId, L"SWD\\Q\\7");
    auto& instance = AddFunctionInstance(kGuid, L"SN0001", L"Vennor 400 (WSD)");
    struct Case {
        HRESULT associate;
        DWORD event;
    };
    // Success must wake index 0, the success event. A refused association must wake index 3, the
    // unknown-error event.
    for (const Case& c : {Case{S_OK, WAIT_OBJECT_0}, Case{E_FAIL, WAIT_OBJECT_0 + 3}}) {
        instance.associateResult = c.associate;
        auto item = FunctionInstanceAt(0);
        std::thread notifier([&] { sink->OnUpdate(ZRWinApi::QUA_ADD, 0, item.get()); });
        EXPECT_EQ(real->WaitForMultipleObjects(4, events, FALSE, 10000), c.event);
        notifier.join();
        // A second zero-timeout wait must time out, so only one event was set in each pass.
        EXPECT_EQ(real->WaitForMultipleObjects(4, events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    // The instance ID comes from the queue added with SWD\\Q\\7 and is still there after the
    // failed second pass.
    EXPECT_EQ(device.GetPrinterInstanceId(), L"SWD\\Q\\7");
    for (HANDLE event : events) real->CloseHandle(event);
}

// ---- CWSDNetworkDevice -----------------------------------------------------------------

TEST_F(WsdTest, WsdDeviceTakesItsIdentityFromTheContainerIdAndItsFunctionsFromThePnpxTypes)
{
    // A decoy instance with another identity comes first, and the real one carries kGuid
    // upper-cased. Init must therefore match the container's UUID without regard to case, yet
    // GetGUID gives kGuid as written.
    const std::wstring print = CWSDNetworkDevice::PrintDeviceType, scan = CWSDNetworkDevice::ScanDeviceType;
    struct Case {
        const char* what;
        std::vector<std::wstring> types;
        std::vector<DWORD> functions;
    };
    // "No types" gives REST and Print, like print alone. Type texts are compared with case, so an
    // upper-cased print type leaves REST only.
    const Case cases[] = {
        {"no types", {}, {DeviceFunction_REST, DeviceFunction_Print}},
        {"print", {print}, {DeviceFunction_REST, DeviceFunction_Print}},
        {"print and scan",
         {L"wsdp:Device", print, scan},
         {DeviceFunction_REST, DeviceFunction_Scan, DeviceFunction_Print}},
        {"scan only", {scan}, {DeviceFunction_REST, DeviceFunction_Scan}},
        {"types of another case", {ToUpper(print)}, {DeviceFunction_REST}},
    };
    const std::wstring node = AddQueueNode(kContainer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_fd.instances.clear();
        AddFunctionInstance(L"urn:uuid:other", L"OTHER", L"Other printer", {print});
        AddFunctionInstance(ToUpper(kGuid), L"SN0001", L"Vennor 400 (WSD)", c.types);
        CWSDNetworkDevice device;
        device.SetPrinterName(L"Vennor 400 (WSD)");
        device.SetDriverName(L"Vennor Class Driver");
        ASSERT_EQ(device.Init(CDevNode(node), nullptr), S_OK);
        EXPECT_EQ(device.GetGUID(), kGuid);
        EXPECT_EQ(device.GetContainerID(), kContainer);
        EXPECT_EQ(device.GetSerialNumber(), L"SN0001");
        EXPECT_EQ(device.GetIPAddress(), L"127.0.0.9") << "the first address";
        EXPECT_TRUE(device.IsOnline());
        EXPECT_TRUE(device.IsInstalled());
        EXPECT_TRUE(device.IsWSD());
        EXPECT_EQ(FunctionTypes(device), c.functions);
        // Every function present carries the printer and driver names set before Init.
        for (DWORD type : c.functions) {
            IDeviceFunction* function = nullptr;
            ASSERT_EQ(device.GetFunction(type, &function), S_OK);
            EXPECT_EQ(function->GetFriendlyName(), L"Vennor 400 (WSD)");
            EXPECT_EQ(function->GetDriverName(), L"Vennor Class Driver");
        }
    }
}

TEST_F(WsdTest, WsdDeviceWithoutContainerIdOrFunctionDiscoveryStillInitialises)
{
    const std::wstring node = AddQueueNode(L"");
    AddFunctionInstance(L"urn:uuid:other", L"OTHER", L"Other printer");
    // With no container ID, the instance is found by friendly name without regard to case: "vennor
    // 400 (wsd)" matches "Vennor 400 (WSD)".
    AddFunctionInstance(kGuid, L"SN0002", L"vennor 400 (wsd)");
    CWSDNetworkDevice byName;
    byName.SetPrinterName(L"Vennor 400 (WSD)");
    ASSERT_EQ(byName.Init(CDevNode(node), nullptr), S_OK);
    EXPECT_EQ(byName.GetGUID(), kGuid) << "the identity of the instance of that friendly name";
    EXPECT_EQ(byName.GetSerialNumber(), L"SN0002");

    // Without Function Discovery: no identity, offline, a print function.
    m_fd.createResult = E_FAIL;
    CWSDNetworkDevice alone;
    alone.SetPrinterName(L"Vennor 400 (WSD)");
    ASSERT_EQ(alone.Init(CDevNode(node), nullptr), S_OK);
    EXPECT_TRUE(alone.GetSerialNumber().empty());
    EXPECT_TRUE(alone.GetIPAddress().empty());
    EXPECT_FALSE(alone.IsOnline());
    EXPECT_EQ(FunctionTypes(alone), (std::vector<DWORD>{DeviceFunction_REST, DeviceFunction_Print}));

    CWSDNetworkDevice missing;
    // A node not in the store, an empty port name and a null port name are all rejected with
    // DMError_InvalidArgument.
    EXPECT_EQ(missing.Init(CDevNode(L"ROOT\\WSDQUEUE\\0099"), nullptr), DMError_InvalidArgument);
    EXPECT_EQ(missing.Init(L"", nullptr, false), DMError_InvalidArgument);
    EXPECT_EQ(missing.Init(nullptr, nullptr, false), DMError_InvalidArgument);
}

TEST_F(WsdTest, WsdDeviceNeverInstallsAndUninstallsThroughTheAssociation)
{
    CWSDNetworkDevice fresh;
    EXPECT_EQ(fresh.Install(nullptr), DMError_NotSupported);
    EXPECT_EQ(fresh.Uninstall(nullptr, 0), DMError_NotPresent);

    const std::wstring node = AddQueueNode(kContainer);
    AddQueue(L"Vennor 400 (WSD)", L"WSD-5a1d", kMyHardwareId, node);
    auto& instance = AddFunctionInstance(kGuid, L"SN0001", L"Vennor 400 (WSD)");
    CWSDNetworkDevice device;
    device.SetPrinterName(L"Vennor 400 (WSD)");
    device.SetDriverName(L"Vennor Class Driver");
    ASSERT_EQ(device.Init(CDevNode(node), nullptr), S_OK);
    EXPECT_EQ(device.Install(nullptr), DMError_AlreadyInstalled);
    // The queue count is taken here so the two uninstall paths can be compared against it.
    const size_t queues = m_spooler.Load().printers.size();

    // Only the print step runs (no scan function): the association goes.
    CAnswerSink stop(1);
    EXPECT_EQ(device.Uninstall(&stop, 0), ZRUtils::ProgressError_Cancelled);
    EXPECT_EQ(instance.deleteCalls, 0);
    EXPECT_EQ(device.Uninstall(nullptr, 0), S_OK);
    EXPECT_EQ(instance.deleteCalls, 1);
    IDeviceFunction* print = nullptr;
    ASSERT_EQ(device.GetFunction(DeviceFunction_Print, &print), S_OK);
    EXPECT_TRUE(print->GetFriendlyName().empty()) << "its print function is cleared";
    EXPECT_EQ(m_spooler.Load().printers.size(), queues) << "the WSD stack removes the queue itself";

    // Without the association the queue of the configured hardware goes.
    CWSDNetworkDevice again;
    again.SetPrinterName(L"Vennor 400 (WSD)");
    again.SetDriverName(L"Vennor Class Driver");
    ASSERT_EQ(again.Init(CDevNode(node), nullptr), S_OK);
    // Function Discovery fails after Init, so Uninstall cannot reach the association and removes
    // the spooler queue instead, leaving one queue fewer.
    m_fd.createResult = E_FAIL;
    EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
    EXPECT_EQ(m_spooler.Load().printers.size(), queues - 1);
}

// ---- the collection and OpenDevice ------------------------------------------------------

TEST_F(WsdTest, CollectionListsTheWsdQueuesOfTheConfiguredHardwareOnce)
{
    // Two nodes that differ only in container ID; only mine matches kGuid's instance.
    const std::wstring mine = AddQueueNode(kContainer),
                       other = AddQueueNode(L"{00000000-0000-4000-8000-0000000000B2}");
    AddFunctionInstance(kGuid, L"SN0001", L"Vennor 400 (WSD)");
    AddQueue(L"Vennor 400 (WSD)", L"WSD-5a1d", kMyHardwareId, mine);
    AddQueue(L"Other maker", L"WSD-b2", L"WSDPRINT\\Other_9&WSD&IP_PRINT", other);  // not the configured hardware
    AddQueue(L"Raw queue", L"RAW_1", kMyHardwareId, mine, L"Local Port");           // not on a WSD port
    AddQueue(L"No node", L"WSD-c3", kMyHardwareId, L"");                            // no device node yet
    AddQueue(L"No hardware ID", L"WSD-d4", L"", mine);

    CNetworkDevices devices;
    ASSERT_EQ(devices.GetInstalledDevices(nullptr), S_OK);
    ASSERT_EQ(devices.GetCount(), 1u);
    INetworkDevice* network = nullptr;
    ASSERT_EQ(devices.GetDevice(0)->QueryNetworkDevice(&network), S_OK);
    EXPECT_TRUE(devices.GetDevice(0)->IsWSD());
    EXPECT_EQ(devices.GetDevice(0)->GetSerialNumber(), L"SN0001");
    EXPECT_EQ(devices.GetDevice(0)->GetModelName(), InstallModel());
    EXPECT_EQ(network->GetGUID(), kGuid);
    CNetworkDevice* found = nullptr;
    // The upper-cased kGuid still finds the device, so FindDevice compares without case.
    ASSERT_EQ(devices.FindDevice(ToUpper(kGuid).c_str(), &found), S_OK);
    EXPECT_EQ(static_cast<CWSDNetworkDevice*>(found)->GetPortName(), L"WSD-5a1d");

    // A record of the same printer installed through WSD stands for the queue.
    std::filesystem::create_directories(m_root / "NetworkDevices");
    // A record with the same serial and GUID and WSDInstall=true. After the second listing, the
    // single device comes from the record and is not WSD, so the printer is not listed twice.
    std::ofstream(RecordPath("SN0001")) << "[DeviceInfo]\nSerialNumber=SN0001\nModelName="
                                        << ZRUtils::WideToUtf8(InstallModel())
                                        << "\nGUID=" << ZRUtils::WideToUtf8(kGuid)
                                        << "\nMAC=00:11:22:33:44:55\nHostName=printer1\nIPAddress=127.0.0.9\n"
                                           "OffSubNet=false\nMulticastEnabled=true\nDefaultToSearchByIP=true\n"
                                           "WSDInstall=true\n";
    ASSERT_EQ(devices.GetInstalledDevices(nullptr), S_OK);
    ASSERT_EQ(devices.GetCount(), 1u);
    EXPECT_FALSE(devices.GetDevice(0)->IsWSD());
}

TEST_F(WsdTest, OpenDeviceRetriesAnUnknownSerialNumberAsAWsdPrinter)
{
    const std::wstring node = AddQueueNode(kContainer);
    AddFunctionInstance(kGuid, L"SN0001", L"Vennor 400 (WSD)");
    // Both queues share the node, but the Other maker queue carries another hardware ID, so the
    // one opened must be Vennor 400 (WSD).
    AddQueue(L"Other maker", L"WSD-b2", L"WSDPRINT\\Other_9&WSD&IP_PRINT", node);
    AddQueue(L"Vennor 400 (WSD)", L"WSD-5a1d", kMyHardwareId, node);
    // The library is initialised before the manager is opened, and closed in the reverse order at
    // the end.
    ASSERT_EQ(InitDeviceManagerLib(), S_OK);
    IDeviceManager* manager = nullptr;
    ASSERT_EQ(OpenDeviceManager(&manager), S_OK);

    IDevice* device = nullptr;
    // The lower-case sn0001 finds the instance's SN0001 over a network open.
    ASSERT_EQ(manager->OpenDevice(L"sn0001", DeviceConnection_Network, &device, nullptr, false), S_OK);
    EXPECT_TRUE(device->IsWSD());
    EXPECT_EQ(device->GetSerialNumber(), L"SN0001");
    EXPECT_TRUE(device->IsInstalled());
    auto* wsd = dynamic_cast<CWSDNetworkDevice*>(device);
    ASSERT_NE(wsd, nullptr);
    EXPECT_EQ(wsd->GetPrinterName(), L"Vennor 400 (WSD)");
    EXPECT_EQ(manager->CloseDevice(device), S_OK);

    IDevice* none = nullptr;
    EXPECT_EQ(manager->OpenDevice(L"SN9999", DeviceConnection_Network, &none, nullptr, false), DMError_NotFound);
    // An unknown serial gives DMError_NotFound and leaves the out pointer null.
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(CloseDeviceManager(manager), S_OK);
    EXPECT_EQ(TermDeviceManagerLib(), S_OK);
}

// ---- the port monitor asked for a port's address -----------------------------------------

TEST_F(WsdTest, PortMonitorGivesAPortItsAddress)
{
    CFakeDiscovery discovery;
    // The standard TCP/IP monitor's port data: name, host address at byte
    // 144, IP address at byte 378.
    auto tcpData = [](const std::wstring& port, const std::wstring& host, const std::wstring& ip) {
        // A zero-filled record. Each text is copied as UTF-16 without its terminator, so the zero
        // fill ends it.
        std::vector<BYTE> data(964, 0);
        auto put = [&data](size_t offset, const std::wstring& text) {
            const std::u16string units = ZRUtils::WideToUtf16(text);
            std::memcpy(data.data() + offset, units.data(), units.size() * sizeof(char16_t));
        };
        put(0, port);
        put(144, host);
        put(378, ip);
        return data;
    };
    // A 70-character name, used for the case that does not fit the port-name field.
    const std::wstring longName(70, L'P');
    AddPort(GetTcpIpPortMonitorName(), L"PORT_IP", tcpData(L"PORT_IP", L"", L"10.0.0.30"));
    AddPort(GetTcpIpPortMonitorName(), L"PORT_HOST", tcpData(L"PORT_HOST", L"10.0.0.31", L""));
    AddPort(L"QM Discovery Port Monitor (Vennor 400)", L"PORT_DISCO");
    AddPort(L"Local Port", L"PORT_LOCAL");
    AddPort(GetTcpIpPortMonitorName(), longName, tcpData(longName, L"", L"10.0.0.32"));

    struct Case {
        std::wstring port;
        HRESULT result;
        const wchar_t* searched;  // the address searched, null: no search
    };
    // port_host finds PORT_HOST regardless of case. The host field is searched when the IP field
    // is empty. A search, when made, is for the text "address:" followed by the address.
    const Case cases[] = {
        {L"PORT_IP", S_OK, L"address:10.0.0.30"},
        {L"port_host", S_OK, L"address:10.0.0.31"},
        {L"PORT_DISCO", DMError_NotFound, nullptr},  // the discovery monitor follows the printer itself
        {L"PORT_LOCAL", DMError_NotFound, nullptr},  // a monitor without an address
        {L"PORT_NONE", DMError_NotFound, nullptr},
        {longName, DMError_NotFound, nullptr},  // does not fit the request's port-name field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ZRUtils::WideToUtf8(c.port));
        // The fake's searches are cleared each pass, so each case sees only its own.
        discovery.searches.clear();
        CNetworkDevice device;
        EXPECT_EQ(device.Init(c.port.c_str(), nullptr, false), c.result);
        if (c.searched) {
            EXPECT_EQ(discovery.searches, std::vector<std::wstring>{c.searched});
            // On a search, the device's serial becomes the port name exactly as the case passed
            // it.
            EXPECT_EQ(device.GetSerialNumber(), c.port);
        } else {
            EXPECT_TRUE(discovery.searches.empty());
        }
    }
}

}  // namespace
}  // namespace ZRDeviceManager::testing
