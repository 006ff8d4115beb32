// The device manager over fixture sysfs trees: listing USB printers, opening
// them by serial number, port and friendly name, unplugging.
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "devices/CDevices.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/UnavailableFacades.h"
#include "pnp/CDevNodeCache.h"
#include "pnp/CSysfsSetupApi.h"
#include "spooler/SpoolerChoice.h"

namespace ZRDeviceManager::testing {
namespace {

// Class texts that follow '#' in the expected function addresses, which have the form
// "node#class".
const std::wstring kPrintClass = L"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
const std::wstring kImageClass = L"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

// One expected function of a device: its type, friendly name and address.
struct ExpectedFunction {
    DWORD type;
    std::wstring friendlyName;
    std::wstring address;
};

// Keyed by serial number; two devices with one serial would leave only the later one in the map.
std::map<std::wstring, IDevice*> BySerial(IDevices* devices)
{
    std::map<std::wstring, IDevice*> map;
    for (DWORD i = 0; i < devices->GetCount(); ++i)
        map[devices->GetDevice(i)->GetSerialNumber()] = devices->GetDevice(i);
    return map;
}

// A device counts as a printer here only when it has a model name, which leaves out the keyboard.
std::set<std::wstring> PrinterSerials(IDevices* devices)
{
    std::set<std::wstring> serials;
    for (DWORD i = 0; i < devices->GetCount(); ++i)
        if (!devices->GetDevice(i)->GetModelName().empty()) serials.insert(devices->GetDevice(i)->GetSerialNumber());
    return serials;
}

class UsbDeviceListTest : public CDeviceManagerTest {
protected:
    // Every test gets a fresh copy of the "usb-printers" fixture. It lives as long as the test, so
    // Unplug calls change only this test's tree.
    CFixtureTree m_tree{"usb-printers"};
};

TEST_F(UsbDeviceListTest, ListsThePrintersWithModelsAndTheFunctionsTheRulesGive)
{
    IDevices* devices = nullptr;
    ASSERT_EQ(m_manager->GetInstalledDevices(DeviceKind_USB, &devices, nullptr), S_OK);
    auto serials = PrinterSerials(devices);
    EXPECT_EQ(serials, (std::set<std::wstring>{L"SN0001AB", L"Mfp77x", L"OTHER1"}));
    // Hubs never show; the keyboard shows as a device without functions.
    EXPECT_EQ(devices->GetCount(), 4u);
    auto map = BySerial(devices);

    struct Case {
        std::wstring serial;
        std::wstring model;
        std::vector<ExpectedFunction> functions;
    };
    // Per printer: serial, model, and every function it must have, together with the name and
    // address each one shows.
    const Case cases[] = {
        {L"SN0001AB",
         L"Tessera 4200",
         {{DeviceFunction_Print, L"Tessera 4200", L"usblp:lp0#" + kPrintClass},
          {DeviceFunction_RESTWinUSB, L"REST_WinUSB(KOVR01)", L"usbif:1-1:1.1#" + kImageClass}}},
        {L"Mfp77x",
         L"Tessera MFP 9",
         {{DeviceFunction_Print, L"Tessera MFP 9", L"usblp:lp1#" + kPrintClass},
          {DeviceFunction_REST, L"REST(KOVR01)", L"usbif:1-2:1.1#" + kImageClass},
          {DeviceFunction_Scan, L"Tessera MFP 9 Scan", L"usbif:1-2:1.2#" + kImageClass},
          {DeviceFunction_Fax, L"Tessera MFP 9 Fax", L"usbif:1-2:1.3#" + kPrintClass}}},
        {L"OTHER1", L"Other Printer 1", {{DeviceFunction_Print, L"Other Printer 1", L"usblp:lp2#" + kPrintClass}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        IDevice* device = map[c.serial];
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetModelName(), c.model);
        EXPECT_EQ(device->GetConnectionType(), DWORD{DeviceConnection_USB});
        EXPECT_TRUE(device->IsOnline());
        EXPECT_FALSE(device->GetContainerID().empty());
        unsigned count = 0;
        // Counts the functions over types 1 to 8, so an extra function the table does not list
        // also fails the test.
        for (DWORD type = 1; type <= 8; ++type) count += device->HasFunction(type) ? 1 : 0;
        EXPECT_EQ(count, c.functions.size());
        for (const auto& f : c.functions) {
            IDeviceFunction* function = nullptr;
            ASSERT_EQ(device->GetFunction(f.type, &function), S_OK) << f.type;
            EXPECT_EQ(function->GetFunctionType(), f.type);
            EXPECT_EQ(function->GetFriendlyName(), f.friendlyName);
            EXPECT_EQ(function->GetAddress(), f.address);
        }
        IUSBDevice* usb = nullptr;
        ASSERT_EQ(device->QueryUSBDevice(&usb), S_OK);
        // The devnode instance ID ends with a backslash followed by the serial number.
        EXPECT_TRUE(usb->GetDevNodeInstanceID().ends_with(L"\\" + c.serial));
    }
    // A device with functions answers "not supported" for a missing type; the
    // keyboard has none at all.
    IDeviceFunction* function = nullptr;
    // A device that has functions answers NotSupported for a type it lacks, while one with no
    // functions at all answers NotPresent (below).
    EXPECT_EQ(map[L"SN0001AB"]->GetFunction(DeviceFunction_Fax, &function), DMError_NotSupported);
    IDevice* keyboard = nullptr;
    for (auto& [serial, device] : map)
        if (device->GetModelName().empty()) keyboard = device;
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->GetFunction(DeviceFunction_Print, &function), DMError_NotPresent);
    EXPECT_EQ(m_manager->DestroyDevices(devices), S_OK);
}

TEST_F(UsbDeviceListTest, UsbIdFilterKeepsOnlyDevicesOfThatId)
{
    // The filter keeps SN0001AB and Mfp77x; OTHER1 and the keyboard both drop out, which leaves a
    // count of 2.
    SetUsbIdFilterReader(&Vid1234Filter);
    IDevices* devices = nullptr;
    ASSERT_EQ(m_manager->GetInstalledDevices(DeviceKind_USB, &devices, nullptr), S_OK);
    EXPECT_EQ(PrinterSerials(devices), (std::set<std::wstring>{L"SN0001AB", L"Mfp77x"}));
    EXPECT_EQ(devices->GetCount(), 2u);
    EXPECT_EQ(m_manager->DestroyDevices(devices), S_OK);

    IDevice* device = nullptr;
    // A device excluded by the filter is reported as FilteredOut, not NotFound.
    EXPECT_EQ(m_manager->OpenDevice(L"OTHER1", DeviceConnection_USB, &device, nullptr, false), DMError_FilteredOut);
}

TEST_F(UsbDeviceListTest, OpensBySerialInAnyCaseAndByPortName)
{
    struct Case {
        const wchar_t* identifier;
        HRESULT result;
        const wchar_t* serial;
    };
    // Serials match in any case, but port names must match exactly. A devnode instance ID is not
    // accepted as an identifier, and an empty one is an argument error.
    const Case cases[] = {
        {L"mfp77X", S_OK, L"Mfp77x"},
        {L"sn0001ab", S_OK, L"SN0001AB"},
        {L"USB001", S_OK, L"SN0001AB"},
        {L"USB002", S_OK, L"Mfp77x"},
        {L"USB003", S_OK, L"OTHER1"},
        {L"USB009", DMError_NotFound, nullptr},
        {L"usb001", DMError_NotFound, nullptr},  // the port prefix is compared with case
        {L"USB\\VID_1234&PID_6001\\Mfp77x", DMError_NotFound, nullptr},
        {L"", DMError_InvalidArgument, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        IDevice* device = nullptr;
        // The last argument false lets offline devices be found too.
        ASSERT_EQ(m_manager->OpenDevice(c.identifier, DeviceConnection_USB, &device, nullptr, false), c.result);
        if (c.result != S_OK) {
            // On failure the output pointer is left null.
            EXPECT_EQ(device, nullptr);
            continue;
        }
        EXPECT_EQ(device->GetSerialNumber(), c.serial);
        EXPECT_EQ(m_manager->CloseDevice(device), S_OK);
        // A second close of the same pointer is refused, since that device is no longer open.
        EXPECT_EQ(m_manager->CloseDevice(device), DMError_InvalidArgument);
    }
    IDevice* device = nullptr;
    // The TestStub connection finds no USB printer, and a connection value of 3 is refused as an
    // argument.
    EXPECT_EQ(m_manager->OpenDevice(L"SN0001AB", DeviceConnection_TestStub, &device, nullptr, false),
              DMError_NotFound);
    EXPECT_EQ(m_manager->OpenDevice(L"SN0001AB", 3, &device, nullptr, false), DMError_InvalidArgument);
}

TEST_F(UsbDeviceListTest, OpensByFriendlyNameOfAFunction)
{
    IDevice* device = nullptr;
    // Called without the trailing flag, the second argument is a function type. The friendly name
    // matches in any case, but only among functions of that type.
    ASSERT_EQ(m_manager->OpenDevice(L"tessera mfp 9 fax", DeviceFunction_Fax, &device, nullptr), S_OK);
    EXPECT_EQ(device->GetSerialNumber(), L"Mfp77x");
    EXPECT_EQ(m_manager->CloseDevice(device), S_OK);
    // The fax function's name does not match when looking among print functions.
    EXPECT_EQ(m_manager->OpenDevice(L"Tessera MFP 9 Fax", DeviceFunction_Print, &device, nullptr), DMError_NotFound);

    std::wstring model;
    EXPECT_EQ(m_manager->GetModelNameFromFriendlyName(L"TESSERA 4200", DeviceFunction_Print, model), S_OK);
    EXPECT_EQ(model, L"Tessera 4200");

    // SN0001AB has no scan function: the call still returns S_OK and leaves the name as it was.
    std::wstring name = L"unchanged";
    EXPECT_EQ(
        m_manager->GetFriendlyNameFromSerialNumber(L"SN0001AB", DeviceConnection_USB, DeviceFunction_Scan, name),
        S_OK);
    EXPECT_EQ(name, L"unchanged");
    EXPECT_EQ(
        m_manager->GetFriendlyNameFromSerialNumber(L"SN0001AB", DeviceConnection_USB, DeviceFunction_Print, name),
        S_OK);
    EXPECT_EQ(name, L"Tessera 4200");
}

TEST_F(UsbDeviceListTest, MydutOpensTheFirstDeviceWithKovrFaxOrScan)
{
    IDevice* device = nullptr;
    // "mydut" resolves to Mfp77x and not to another listed printer.
    ASSERT_EQ(m_manager->OpenDevice(L"mydut", DeviceConnection_USB, &device, nullptr, false), S_OK);
    EXPECT_EQ(device->GetSerialNumber(), L"Mfp77x");
    EXPECT_EQ(m_manager->CloseDevice(device), S_OK);
}

TEST_F(UsbDeviceListTest, AnUnpluggedPrinterShowsDisconnectedAfterARefresh)
{
    IDevice* device = nullptr;
    ASSERT_EQ(m_manager->OpenDevice(L"SN0001AB", DeviceConnection_USB, &device, nullptr, true), S_OK);
    EXPECT_TRUE(device->IsOnline());
    // Removes the device behind port 1-1, where SN0001AB's interfaces sit (compare its address
    // usbif:1-1:1.1).
    m_tree.Unplug("1-1");
    // The state is updated only by Refresh: the open object learns it is offline here.
    EXPECT_EQ(device->Refresh(nullptr), S_OK);
    EXPECT_FALSE(device->IsOnline());
    EXPECT_TRUE(device->IsInstalled());  // its nodes stay, as nodes of a disconnected device
    EXPECT_TRUE(device->HasFunction(DeviceFunction_Print));
    EXPECT_EQ(m_manager->CloseDevice(device), S_OK);

    // Online-only lookups skip it; the others still find it.
    EXPECT_EQ(m_manager->OpenDevice(L"SN0001AB", DeviceConnection_USB, &device, nullptr, true), DMError_NotFound);
    // Online-only lookups skip the unplugged device both by serial and by port name.
    EXPECT_EQ(m_manager->OpenDevice(L"USB001", DeviceConnection_USB, &device, nullptr, true), DMError_NotFound);
    ASSERT_EQ(m_manager->OpenDevice(L"SN0001AB", DeviceConnection_USB, &device, nullptr, false), S_OK);
    EXPECT_FALSE(device->IsOnline());
    EXPECT_EQ(m_manager->CloseDevice(device), S_OK);
}

// A sink that says stop after a number of reports.
class StopAfter : public ZRUtils::CProgress {
public:
    // Answers continue for the first `reports` calls and stop after that. With 0 the first report
    // already stops; with 1 the first call returns true (1 > 0) and the second returns false.
    explicit StopAfter(int reports) : m_left(reports) {}
    bool OnProgress(double, DWORD code, va_list) override
    {
        codes.push_back(code);
        return m_left-- > 0;
    }
    std::vector<DWORD> codes;

private:
    int m_left;
};

TEST_F(UsbDeviceListTest, AStopAnswerOfTheProgressSinkCancels)
{
    // For each limit, listing and opening are both cancelled and leave their outputs null.
    for (int reports : {0, 1, 3}) {
        SCOPED_TRACE(reports);
        StopAfter stop(reports);
        IDevices* devices = nullptr;
        EXPECT_EQ(m_manager->GetInstalledDevices(DeviceKind_USB, &devices, &stop), ZRUtils::ProgressError_Cancelled);
        EXPECT_EQ(devices, nullptr);
        IDevice* device = nullptr;
        StopAfter stopOpen(reports);
        EXPECT_EQ(m_manager->OpenDevice(L"SN0001AB", DeviceConnection_USB, &device, &stopOpen, false),
                  ZRUtils::ProgressError_Cancelled);
        EXPECT_EQ(device, nullptr);
    }
    // 1000 answers are enough for the listing to finish. The first report it gets is ListDevices.
    StopAfter never(1000);
    IDevices* devices = nullptr;
    ASSERT_EQ(m_manager->GetInstalledDevices(DeviceKind_USB, &devices, &never), S_OK);
    EXPECT_EQ(never.codes.front(), DeviceProgress_ListDevices);
    EXPECT_EQ(m_manager->DestroyDevices(devices), S_OK);
}

TEST_F(CDeviceManagerTest, RealSysfsListsNoPrinterAndDoesNotFail)
{
    // The shared device tree is pointed at the real sysfs. It finds no print function there and
    // still succeeds. At the end it is pointed at a path with no devices, so later tests do not
    // read this machine's hardware.
    CDeviceTree::Instance().Reset("/sys/bus/usb/devices");
    IDevices* devices = nullptr;
    ASSERT_EQ(m_manager->GetInstalledDevices(DeviceKind_USB, &devices, nullptr), S_OK);
    for (DWORD i = 0; i < devices->GetCount(); ++i)
        EXPECT_FALSE(devices->GetDevice(i)->HasFunction(DeviceFunction_Print));
    EXPECT_EQ(m_manager->DestroyDevices(devices), S_OK);
    CDeviceTree::Instance().Reset("/nonexistent");
}

TEST_F(CDeviceManagerTest, KindsAndHandedBackObjectsAreChecked)
{
    CFixtureTree tree("usb-printers");
    IDevices* devices = nullptr;
    // Kinds 0 and 8 are refused. Kind 4 is accepted but yields an empty collection from this
    // fixture.
    EXPECT_EQ(m_manager->GetInstalledDevices(0, &devices, nullptr), DMError_InvalidArgument);
    EXPECT_EQ(m_manager->GetInstalledDevices(8, &devices, nullptr), DMError_InvalidArgument);
    EXPECT_EQ(m_manager->GetInstalledDevices(DeviceKind_USB, nullptr, nullptr), DMError_InvalidArgument);
    ASSERT_EQ(m_manager->GetInstalledDevices(4, &devices, nullptr), S_OK);
    EXPECT_EQ(devices->GetCount(), 0u);
    // A filtered collection is refused by DestroyDevices_Unfiltered. Once it is destroyed, a
    // second DestroyDevices refuses it as well.
    EXPECT_EQ(m_manager->DestroyDevices_Unfiltered(devices), DMError_InvalidArgument);
    EXPECT_EQ(m_manager->DestroyDevices(devices), S_OK);
    EXPECT_EQ(m_manager->DestroyDevices(devices), DMError_InvalidArgument);

    // Detach hands a device over; the collection no longer holds it.
    ASSERT_EQ(m_manager->GetInstalledDevices(DeviceKind_Mask, &devices, nullptr), S_OK);
    const DWORD count = devices->GetCount();
    IDevice* detached = nullptr;
    // Index count is one past the last entry and is refused.
    EXPECT_EQ(devices->Detach(count, &detached), DMError_InvalidArgument);
    ASSERT_EQ(devices->Detach(0, &detached), S_OK);
    EXPECT_EQ(devices->GetCount(), count - 1);
    // A null output is accepted, and the call still reports S_OK.
    EXPECT_EQ(devices->Detach(0, nullptr), S_OK);
    // The detached device no longer belongs to the collection, so it is freed on its own.
    DeleteDevice(detached);
    EXPECT_EQ(m_manager->DestroyDevices(devices), S_OK);

    INetworkDevice* network = nullptr;
    EXPECT_EQ(m_manager->FindNetworkDevice(L"", &network, nullptr, false), DMError_InvalidArgument);
    EXPECT_EQ(m_manager->FindNetworkDevice(L"192.0.2.1", nullptr, nullptr, false), DMError_InvalidArgument);
    EXPECT_EQ(m_manager->FindNetworkDevices(nullptr, nullptr), DMError_InvalidArgument);
    EXPECT_EQ(m_manager->GetVersion(), 1u);
}

TEST(DeviceManagerLib, CountsInitAndTermAndOwnsOpenManagers)
{
    IDeviceManager* manager = nullptr;
    // Before the first Init, every library call returns NotInitialized.
    EXPECT_EQ(TermDeviceManagerLib(), DMError_NotInitialized);
    EXPECT_EQ(OpenDeviceManager(&manager), DMError_NotInitialized);
    EXPECT_EQ(CloseDeviceManager(manager), DMError_NotInitialized);

    ASSERT_EQ(InitDeviceManagerLib(), S_OK);
    // Init is counted: after two Inits, one Term leaves the library up and the devnode cache in
    // place.
    ASSERT_EQ(InitDeviceManagerLib(), S_OK);
    auto cache = GetDevNodeCache();
    EXPECT_EQ(TermDeviceManagerLib(), S_OK);
    EXPECT_EQ(GetDevNodeCache(), cache);
    EXPECT_EQ(OpenDeviceManager(nullptr), DMError_InvalidArgument);
    ASSERT_EQ(OpenDeviceManager(&manager), S_OK);
    int notAManager = 0;
    // A pointer that was never handed out as a manager is refused and not freed.
    EXPECT_EQ(CloseDeviceManager(reinterpret_cast<IDeviceManager*>(&notAManager)), DMError_InvalidArgument);

    // The last Term deletes the manager still open and its collections.
    CFixtureTree tree("usb-printers");
    IDevices* devices = nullptr;
    ASSERT_EQ(manager->GetInstalledDevices(DeviceKind_USB, &devices, nullptr), S_OK);
    // The last Term frees the still open manager and its collection without DestroyDevices, and
    // drops the cache. A further Term finds the count at zero.
    EXPECT_EQ(TermDeviceManagerLib(), S_OK);
    EXPECT_EQ(GetDevNodeCache(), nullptr);
    EXPECT_EQ(TermDeviceManagerLib(), DMError_NotInitialized);
}

// Query threads initialise the library, open managers and devices at once.
TEST(DeviceManagerLib, ThreadsShareTheLibraryAndTheCache)
{
    // Six threads run five rounds each, every round doing Init, Open, lookup, Close and Term.
    // Failures are counted atomically and checked once all threads have joined.
    CFixtureTree tree("usb-printers");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&failures, t] {
            for (int round = 0; round < 5; ++round) {
                IDeviceManager* manager = nullptr;
                if (InitDeviceManagerLib() != S_OK || OpenDeviceManager(&manager) != S_OK) {
                    ++failures;
                    continue;
                }
                IDevice* device = nullptr;
                // Alternates by parity of t + round between a lookup by serial and a lookup by
                // port.
                const wchar_t* id = (t + round) % 2 ? L"Mfp77x" : L"USB001";
                if (manager->OpenDevice(id, DeviceConnection_USB, &device, nullptr, false) != S_OK ||
                    !device->HasFunction(DeviceFunction_Print) || manager->CloseDevice(device) != S_OK)
                    ++failures;
                if (CloseDeviceManager(manager) != S_OK || TermDeviceManagerLib() != S_OK) ++failures;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// The platform's facades fail cleanly until the library installs its back
// ends, and the installation leaves a test's double in place.
TEST(DeviceManagerLib, BackEndsReplaceOnlyTheUnavailableFacades)
{
    // Wraps the unavailable spooler, so the double's address differs from any facade the library
    // might install.
    ZRWinApi::CSpoolerApiWrapper dbl(ZRWinApi::UnavailableSpoolerApi());
    {
        // Each scoped swap puts the previous facade back when it leaves the block.
        ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> spooler(ZRWinApi::g_pSpoolerApi, &dbl);
        ZRWinApi::CScopedApi<ZRWinApi::ISetupApi> setup(ZRWinApi::g_pSetupApi, ZRWinApi::UnavailableSetupApi());
        HANDLE printer = nullptr;
        std::wstring name = L"Front Desk";
        // The unavailable spooler fails and sets RPC_S_SERVER_UNAVAILABLE as the last error; the
        // unavailable setup API below returns CR_FAILURE.
        EXPECT_FALSE(ZRWinApi::g_pSpoolerApi->OpenPrinterW(name.data(), &printer, nullptr));
        EXPECT_EQ(ZRWinApi::GetLastError(), RPC_S_SERVER_UNAVAILABLE);
        DEVINST node = 0;
        EXPECT_EQ(ZRWinApi::g_pSetupApi->CM_Locate_DevNodeW(&node, L"ROOT\\X\\0000", 0), CR_FAILURE);

        // Init replaces the unavailable setup facade with the sysfs one, but keeps the spooler
        // double in place.
        ASSERT_EQ(InitDeviceManagerLib(), S_OK);
        EXPECT_EQ(ZRWinApi::g_pSpoolerApi, &dbl);
        EXPECT_EQ(ZRWinApi::g_pSetupApi, SysfsSetupApi());
        EXPECT_EQ(TermDeviceManagerLib(), S_OK);
    }
    // Once the scope ends, the spooler global is again the one chosen for the run.
    EXPECT_EQ(ZRWinApi::g_pSpoolerApi, ChosenSpooler());
}

}  // namespace
}  // namespace ZRDeviceManager::testing
