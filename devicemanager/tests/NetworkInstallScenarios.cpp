// Installing a network printer on each spooler back end: nodes, ports, queues
// and the record, a page through the queue, their removal, a queue left
// behind that follows the new printer, and the rollback after a failure at
// any step.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "NetworkInstallSuite.h"
#include "StoppedLockHolder.h"
#include "network/CNetworkDevices.h"
#include "pnp/CDevNode.h"
#include "pnp/CSysfsSetupApi.h"
#include "pnp/ClassInstallers.h"
#include "spooler/CPrintUtil.h"

namespace ZRDeviceManager::testing {
namespace {

// A value of the scanner node's "DeviceData"; empty when it cannot be read.
std::wstring ScannerDeviceData(const wchar_t* name)
{
    HKEY key = nullptr;
    if (ZRWinApi::g_pRegistryApi->RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                                L"System\\CurrentControlSet\\Control\\Class\\"
                                                L"{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0000\\DeviceData",
                                                KEY_READ, &key) != ERROR_SUCCESS)
        return L"";
    wchar_t text[300] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t), type = 0;
    const LONG read =
        ZRWinApi::g_pRegistryApi->RegQueryValueExW(key, name, &type, reinterpret_cast<BYTE*>(text), &size);
    ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    return read == ERROR_SUCCESS ? text : L"";
}

TEST_P(NetworkInstallTest, InstallMakesNodesPortsQueuesAndRecordAndUninstallRemovesThem)
{
    auto device = Printer(kAllServices);
    ASSERT_EQ(device->Install(nullptr), S_OK);
    EXPECT_TRUE(device->IsInstalled());
    EXPECT_FALSE(device->HasBadDevNode());

    const std::string record = ReadFile(RecordPath("SN0001"));
    EXPECT_NE(record.find("[PrinterInfo]\nDeviceInstanceId=ROOT\\PRINTER\\0000"), std::string::npos) << record;
    EXPECT_NE(record.find("[ScannerInfo]\nDeviceInstanceId=ROOT\\SCANNER\\0000"), std::string::npos) << record;
    EXPECT_NE(record.find("[FaxInfo]\nDeviceInstanceId=ROOT\\PRINTER\\0001"), std::string::npos) << record;
    EXPECT_NE(record.find("[ConfigInfo]\nPortNumber=8080"), std::string::npos) << record;
    EXPECT_NE(record.find("WSDInstall=false"), std::string::npos) << record;
    EXPECT_EQ(device->GetPrinterPortName(), L"SN0001");
    EXPECT_EQ(device->GetFaxPortName(), L"SN0001_FAX");
    EXPECT_EQ(device->GetConfigPortNumber(), L"8080");

    // A print and a fax queue on the printer's raw port, tied to their nodes.
    IDeviceFunction* print = nullptr;
    IDeviceFunction* fax = nullptr;
    ASSERT_EQ(device->GetFunction(DeviceFunction_Print, &print), S_OK);
    ASSERT_EQ(device->GetFunction(DeviceFunction_Fax, &fax), S_OK);
    const auto queues = Spooler().Queues();
    EXPECT_EQ(queues.size(), 2u);
    for (IDeviceFunction* function : {print, fax})
        EXPECT_TRUE(HasQueue(queues, function->GetFriendlyName(), Uri(0))) << ZRUtils::WideToUtf8(Uri(0));
    std::wstring name;
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"ROOT\\PRINTER\\0000", name), S_OK);
    EXPECT_EQ(print->GetFriendlyName(), name);
    EXPECT_EQ(print->GetDriverName(), L"QM Vennor 400");
    EXPECT_EQ(Spooler().Ports().size(), 2u);

    // The scanner's parameters.
    std::wstring value;
    EXPECT_FALSE(device->GetScannerInstanceId().empty());
    EXPECT_TRUE(CDevNode(L"ROOT\\SCANNER\\0000").GetDriverKeyValue(L"DriverDesc", value));
    EXPECT_EQ(ScannerDeviceData(L"NetworkDeviceID"),
              L"\\hostname:" + Address(0) + L"\\ipaddr:" + Address(0) +
                  L"\\guid:urn:uuid:3f2a0c1e-0000-4000-8000-000000000001\\macaddr:00:11:22:33:44:55\\port:1");
    EXPECT_EQ(ScannerDeviceData(L"MAC"), L"00:11:22:33:44:55");

    PrintAndExpectArrival(print->GetFriendlyName(), 0, 4321);

    // Read back from its record, the device is whole, and not installed twice.
    CNetworkDevice again;
    ASSERT_EQ(again.Init(L"SN0001", nullptr, false), S_OK);
    EXPECT_FALSE(again.HasBadDevNode());
    EXPECT_EQ(again.Install(nullptr), DMError_AlreadyInstalled);
    EXPECT_EQ(Spooler().Queues().size(), 2u);

    EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
    EXPECT_FALSE(again.IsInstalled());
    ExpectNothingLeft("uninstall");
    EXPECT_EQ(again.Uninstall(nullptr, 0), DMError_NotPresent);
}

// An install cut before it stored the nodes it had recorded leaves their
// numbers free, and another printer's install may take them: the cut
// install's rollback leaves that printer's nodes and queues alone.
TEST_P(NetworkInstallTest, ARollbackLeavesTheNodesAnotherPrintersRecordNames)
{
    ASSERT_EQ(Printer(kAllServices)->Install(nullptr), S_OK);
    const size_t queues = Spooler().Queues().size(), nodes = RootNodes();
    std::string cut = ReadFile(RecordPath("SN0001"));
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"SerialNumber=SN0001", "SerialNumber=SNCUT0001"},
          {"000000000001", "000000000002"},
          {"[DeviceInfo]\n", "[DeviceInfo]\nUnfinished=install 2147483000\n"}}) {
        ASSERT_NE(cut.find(from), std::string::npos) << from;
        cut.replace(cut.find(from), from.size(), to);
    }
    std::ofstream(RecordPath("SNCUT0001")) << cut;

    CNetworkDevices listing;
    ASSERT_EQ(listing.GetInstalledDevices(nullptr), S_OK);
    EXPECT_EQ(listing.GetCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(RecordPath("SNCUT0001")));
    EXPECT_EQ(RootNodes(), nodes);
    EXPECT_EQ(Spooler().Queues().size(), queues);
    CNetworkDevice installed;
    ASSERT_EQ(installed.Init(L"SN0001", nullptr, false), S_OK);
    EXPECT_EQ(installed.Uninstall(nullptr, 0), S_OK);
    ExpectNothingLeft("the printer uninstalled");
}

TEST_P(NetworkInstallTest, ServicesDecideTheQueues)
{
    struct Case {
        const char* what;
        int services;
        size_t queues;
        bool scanner;
    };
    const Case cases[] = {
        {"print and Kovr", 0x01 | 0x10, 1, false},
        {"fax only", 0x20, 1, false},
        {"scan and Kovr", 0x02 | 0x10, 0, true},
        {"Kovr only", 0x10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = Printer(c.services);
        ASSERT_EQ(device->Install(nullptr), S_OK);
        const auto queues = Spooler().Queues();
        EXPECT_EQ(queues.size(), c.queues);
        for (const PrinterListEntry& queue : queues) EXPECT_EQ(queue.port, Uri(0));
        EXPECT_EQ(device->GetScannerInstanceId().empty(), !c.scanner);
        const std::string record = ReadFile(RecordPath("SN0001"));
        EXPECT_EQ(record.find("[ConfigInfo]") != std::string::npos, (c.services & 0x10) != 0) << record;
        EXPECT_EQ(record.find("[PrinterInfo]") != std::string::npos, (c.services & 0x01) != 0) << record;
        ASSERT_EQ(device->Uninstall(nullptr, 0), S_OK);
        ExpectNothingLeft(c.what);
    }
}

// A printer's model and hardware-address texts cannot cut a store record
// (the discovery monitor's name carries the model) nor add a field to the
// scanner's identifier; its "MAC" value keeps the hardware address as given.
TEST_P(NetworkInstallTest, ModelAndMacTextsStayInTheirFields)
{
    CRecord record(L"urn:uuid:3f2a0c1e-0000-4000-8000-000000000001", L"SN0001",
                   L"Vennor\r\nMonitor=Local Port\x01 400", Address(0), kAllServices);
    record.Mfg(L"QM").Host(L"printer1").Mac(L"00:11:22\\port:9").Adapter(1);
    SetConfiguredModelNameReader([] { return std::wstring(); });  // no model configured: every model is taken
    CNetworkDevice device;
    ASSERT_EQ(device.Init(&record, nullptr), S_OK);
    ASSERT_EQ(device.Install(nullptr), S_OK);
    bool discovery = false;
    for (const SpoolerPort& port : Spooler().Ports()) {
        for (const wchar_t c : port.monitor) EXPECT_GE(static_cast<unsigned>(c), 0x20u) << port.name;
        if (port.monitor.find(L"Discovery Port Monitor (") != std::wstring::npos) {
            discovery = true;
            EXPECT_NE(port.monitor.find(L"VennorMonitor=Local Port 400)"), std::wstring::npos);
        }
    }
    EXPECT_TRUE(discovery);
    EXPECT_EQ(ScannerDeviceData(L"NetworkDeviceID"),
              L"\\hostname:" + Address(0) + L"\\ipaddr:" + Address(0) +
                  L"\\guid:urn:uuid:3f2a0c1e-0000-4000-8000-000000000001\\macaddr:\\port:1");
    // The "MAC" value is a field of its own and keeps the text.
    EXPECT_EQ(ScannerDeviceData(L"MAC"), L"00:11:22\\port:9");
    EXPECT_EQ(device.Uninstall(nullptr, 0), S_OK);
}

TEST_P(NetworkInstallTest, ConfigPortComesFromTheAddressText)
{
    auto device = Printer(0x10, L"SN0001", Address(0) + L":8443");
    ASSERT_EQ(device->Install(nullptr), S_OK);
    EXPECT_EQ(device->GetConfigPortNumber(), L"8443");
    EXPECT_TRUE(Spooler().Queues().empty());
    EXPECT_EQ(device->Uninstall(nullptr, 0), S_OK);
}

TEST_P(NetworkInstallTest, PortThatExistsIsReconfiguredAndBusyPortCountsAsDeleted)
{
    auto device = Printer(0x01);
    ASSERT_EQ(device->Install(nullptr), S_OK);
    // A second install of the same printer (record gone by hand) meets the port.
    std::filesystem::remove(RecordPath("SN0001"));
    auto second = Printer(0x01);
    ASSERT_EQ(second->Install(nullptr), S_OK);
    EXPECT_EQ(second->GetPrinterPortName(), L"SN0001");
    // The first device's port is still used by the second's queue: busy.
    EXPECT_EQ(device->Uninstall(nullptr, 0), S_OK) << "busy port";
}

TEST_P(NetworkInstallTest, QueueLeftWithTheNodesIdIsReusedOnTheNewPrintersPort)
{
    // A queue whose removal failed, made for another printer, still names the
    // node ID the next print node gets.
    PRINTER_INFO_2W info{};
    std::wstring name = L"Left_Behind", port = Uri(1), driver = L"QM Vennor 400";
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    HANDLE left = ZRWinApi::g_pSpoolerApi->AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    ASSERT_NE(left, nullptr) << ZRWinApi::GetLastError();
    const std::wstring id = L"ROOT\\PRINTER\\0000";
    ASSERT_EQ(ZRWinApi::g_pSpoolerApi->SetPrinterDataExW(left, L"PnPData", L"DeviceInstanceId", REG_SZ,
                                                         reinterpret_cast<const BYTE*>(id.c_str()),
                                                         static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ZRWinApi::g_pSpoolerApi->ClosePrinter(left);

    auto device = Printer(0x01);
    ASSERT_EQ(device->Install(nullptr), S_OK);
    ASSERT_EQ(device->GetPrinterInstanceId(), id);
    const auto queues = Spooler().Queues();
    ASSERT_EQ(queues.size(), 1u) << "the queue is reused";
    EXPECT_EQ(queues[0].name, name);
    EXPECT_EQ(queues[0].port, Uri(0)) << "on the port of the printer installed now";
    PrintAndExpectArrival(name, 0, 2345);
    EXPECT_EQ(device->Uninstall(nullptr, 0), S_OK);
    ExpectNothingLeft("uninstall");
}

TEST_P(NetworkInstallTest, DriverThatCannotBeRemovedFailsTheUninstallUnlessForced)
{
    // The spooler answers every driver removal with one error.
    class CDriverRemoval : public ZRWinApi::CSpoolerApiWrapper {
    public:
        using CSpoolerApiWrapper::CSpoolerApiWrapper;
        BOOL DeletePrinterDriverExW(LPWSTR, LPWSTR, LPWSTR, DWORD, DWORD) override
        {
            ZRWinApi::SetLastError(error);
            return FALSE;
        }
        DWORD error = ERROR_SUCCESS;
    } removal(Spooler().Api());
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &removal);
    struct Case {
        const char* what;
        DWORD error;
        DWORD force;
        HRESULT result;
        bool removed;
    };
    const Case cases[] = {
        {"refused", ERROR_ACCESS_DENIED, 0, DMError_Unexpected, false},
        {"refused, forced", ERROR_ACCESS_DENIED, 1, S_OK, true},
        {"still in use", ERROR_PRINTER_DRIVER_IN_USE, 0, S_OK, true},
        {"removed at the next restart", ERROR_SUCCESS_REBOOT_REQUIRED, 0, DMError_RestartRequired, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removal.error = c.error;
        auto device = Printer(0x01 | 0x10);
        ASSERT_EQ(device->Install(nullptr), S_OK);
        EXPECT_EQ(device->Uninstall(nullptr, c.force), c.result);
        if (c.removed) {
            ExpectNothingLeft(c.what);
            continue;
        }
        // A failed service is put back: the printer stays installed and whole.
        EXPECT_TRUE(device->IsInstalled());
        EXPECT_EQ(Spooler().Queues().size(), 1u);
        EXPECT_TRUE(std::filesystem::exists(RecordPath("SN0001")));
        EXPECT_EQ(device->Uninstall(nullptr, 1), S_OK);
        ExpectNothingLeft("forced after the failure");
    }
}

TEST_P(NetworkInstallTest, UnsafeSerialNumbersAreRefusedBeforeAnythingIsMade)
{
    for (const std::wstring& serial : {std::wstring(L"../x"), std::wstring(L"a/b"), std::wstring(L"a\r\nb"),
                                       std::wstring(L"a;$(id)"), std::wstring(1000, L'7')}) {
        auto device = Printer(kAllServices, serial);
        ASSERT_EQ(device->GetSerialNumber(), serial);
        EXPECT_EQ(device->Install(nullptr), DMError_InvalidArgument);
        EXPECT_FALSE(device->IsInstalled());
        EXPECT_TRUE(Spooler().Queues().empty());
        EXPECT_EQ(RootNodes(), 0u);
    }
}

TEST_P(NetworkInstallTest, SerialNumbersAroundThePortNameLimit)
{
    // Port names hold 63 characters; the fax port's is the serial number and
    // "_FAX", so with a fax a serial number may have 59.
    constexpr int kPrintFax = 0x01 | 0x20 | 0x10, kPrint = 0x01 | 0x10;
    struct Case {
        size_t length;
        int services;
        HRESULT install;
    };
    const Case cases[] = {{58, kPrintFax, S_OK},
                          {59, kPrintFax, S_OK},
                          {60, kPrintFax, DMError_InvalidArgument},
                          {61, kPrintFax, DMError_InvalidArgument},
                          {62, kPrintFax, DMError_InvalidArgument},
                          {63, kPrintFax, DMError_InvalidArgument},
                          {63, kPrint, S_OK},
                          {64, kPrint, DMError_InvalidArgument}};
    for (const Case& c : cases) {
        std::string serial = "SNLIMIT";
        while (serial.size() < c.length) serial += static_cast<char>('0' + serial.size() % 10);
        SCOPED_TRACE(std::to_string(c.length) + (c.services & 0x20 ? " with fax" : " without fax"));
        auto device = Printer(c.services, ZRUtils::Utf8ToWide(serial));
        ASSERT_EQ(device->Install(nullptr), c.install);
        if (c.install == S_OK) {
            const bool fax = (c.services & 0x20) != 0;
            EXPECT_EQ(Spooler().Queues().size(), fax ? 2u : 1u);
            EXPECT_EQ(device->GetPrinterPortName(), ZRUtils::Utf8ToWide(serial));
            if (fax) {
                EXPECT_EQ(device->GetFaxPortName(), ZRUtils::Utf8ToWide(serial + "_FAX"));
            }
            // Uninstalled from its record, as a later run does.
            CNetworkDevice again;
            ASSERT_EQ(again.Init(ZRUtils::Utf8ToWide(serial).c_str(), nullptr, false), S_OK);
            EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
        }
        ExpectNothingLeft(serial, serial);
    }
}

// A printer as an earlier version installed it, which did not refuse a fax
// port name longer than the port monitor's field.
class CEarlierInstall : public CNetworkDevice {
public:
    HRESULT InstallAsBefore()
    {
        if (!SaveDeviceInfo()) return DMError_Unexpected;
        ZRUtils::CProgressAggregator steps(nullptr, 4);
        const std::wstring base = GetBaseName();
        HRESULT hr = InstallPrint(base, steps);
        if (hr == S_OK) hr = InstallScan(base, steps);
        if (hr == S_OK) hr = InstallFax(base, steps);
        if (hr == S_OK) hr = InstallConfig(base, steps);
        return hr;
    }
};

TEST_P(NetworkInstallTest, AnEarlierInstallWithA63CharacterSerialNumberAndAFaxIsUninstalledWhole)
{
    // Its fax port name, the serial number and "_FAX", was held as the first
    // 63 characters: the print port's own name, which the fax shared.
    std::string serial = "SNUPGRADE";
    while (serial.size() < 63) serial += static_cast<char>('0' + serial.size() % 10);
    CRecord record(L"urn:uuid:3f2a0c1e-0000-4000-8000-000000000001", ZRUtils::Utf8ToWide(serial), L"Vennor 400",
                   Address(0), kAllServices);
    record.Mfg(L"QM").Host(L"printer1").Mac(L"00:11:22:33:44:55").Adapter(1);
    CEarlierInstall earlier;
    ASSERT_EQ(earlier.Init(&record, nullptr), S_OK);
    ASSERT_EQ(earlier.InstallAsBefore(), S_OK);
    EXPECT_EQ(earlier.GetFaxPortName(), ZRUtils::Utf8ToWide(serial + "_FAX"));
    EXPECT_EQ(Spooler().Queues().size(), 2u);

    // Uninstalled from its record, as the new version does: one pass removes all.
    CNetworkDevice again;
    ASSERT_EQ(again.Init(ZRUtils::Utf8ToWide(serial).c_str(), nullptr, false), S_OK);
    EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
    ExpectNothingLeft("upgrade", serial);
}

// Fails one chosen call of the setup facade.
class CFailingSetupApi : public ZRWinApi::CSetupApiWrapper {
public:
    explicit CFailingSetupApi(std::string failing, int nth)
        : CSetupApiWrapper(SetupApi()), m_failing(std::move(failing)), m_nth(nth)
    {
    }

    BOOL SetupDiCreateDeviceInfoW(HDEVINFO a, LPCWSTR b, const GUID* c, LPCWSTR d, HWND e, DWORD f,
                                  PSP_DEVINFO_DATA g) override
    {
        return Fail("CreateDeviceInfo") ? FALSE : CSetupApiWrapper::SetupDiCreateDeviceInfoW(a, b, c, d, e, f, g);
    }
    CONFIGRET CM_Set_DevNode_Registry_PropertyW(DEVINST a, ULONG b, const void* c, ULONG d, ULONG e) override
    {
        return Fail("SetProperty") ? CR_FAILURE : CSetupApiWrapper::CM_Set_DevNode_Registry_PropertyW(a, b, c, d, e);
    }
    BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO a, PSP_DEVINFO_DATA b, const SP_DEVINSTALL_PARAMS_W* c) override
    {
        return Fail("SetInstallParams") ? FALSE : CSetupApiWrapper::SetupDiSetDeviceInstallParamsW(a, b, c);
    }
    BOOL SetupDiBuildDriverInfoList(HDEVINFO a, PSP_DEVINFO_DATA b, DWORD c) override
    {
        return Fail("BuildDriverInfoList") ? FALSE : CSetupApiWrapper::SetupDiBuildDriverInfoList(a, b, c);
    }
    HKEY SetupDiCreateDevRegKeyW(HDEVINFO a, PSP_DEVINFO_DATA b, DWORD c, DWORD d, DWORD e) override
    {
        return Fail("CreateDevRegKey") ? reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)
                                       : CSetupApiWrapper::SetupDiCreateDevRegKeyW(a, b, c, d, e);
    }
    BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO a, PSP_DEVINFO_DATA b) override
    {
        if (function != DIF_REMOVE && function != DIF_ALLOW_INSTALL && Fail("DIF" + std::to_string(function))) {
            ZRWinApi::SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        return CSetupApiWrapper::SetupDiCallClassInstaller(function, a, b);
    }
    CONFIGRET CM_Get_Device_IDW(DEVINST a, LPWSTR b, ULONG c, ULONG d) override
    {
        return Fail("GetDeviceID") ? CR_FAILURE : CSetupApiWrapper::CM_Get_Device_IDW(a, b, c, d);
    }
    bool Fired() const { return m_fired; }

private:
    bool Fail(const std::string& call)
    {
        if (call != m_failing || m_fired || ++m_seen < m_nth) return false;
        return m_fired = true;
    }
    std::string m_failing;
    int m_nth;
    int m_seen = 0;
    bool m_fired = false;
};

TEST_P(NetworkInstallTest, FailureAtAnyStepLeavesNothingBehind)
{
    struct Case {
        const char* call;
        int nth;  // which of the install's calls fails (print, scan, fax in order)
    };
    const Case cases[] = {
        {"CreateDeviceInfo", 1},
        {"CreateDeviceInfo", 3},
        {"SetProperty", 1},
        {"SetProperty", 2},
        {"DIF25", 1},
        {"DIF25", 3},
        {"CreateDevRegKey", 1},
        {"CreateDevRegKey", 2},
        {"CreateDevRegKey", 3},
        {"SetInstallParams", 2},
        {"BuildDriverInfoList", 3},
        {"DIF23", 1},
        {"DIF21", 2},
        {"DIF34", 3},
        {"DIF32", 1},
        {"DIF2", 1},
        {"DIF2", 2},
        {"DIF2", 3},
        {"GetDeviceID", 1},
    };
    for (const Case& c : cases) {
        CFailingSetupApi failing(c.call, c.nth);
        ZRWinApi::CScopedApi<ZRWinApi::ISetupApi> swap(ZRWinApi::g_pSetupApi, &failing);
        auto device = Printer(kAllServices);
        EXPECT_EQ(device->Install(nullptr), DMError_Unexpected) << c.call << " " << c.nth;
        EXPECT_TRUE(failing.Fired()) << c.call << " " << c.nth;
        ExpectNothingLeft(c.call + std::string(" ") + std::to_string(c.nth));
    }
}

// Refuses every scanner node.
class CRefusingInstaller : public IClassInstaller {
public:
    DWORD Install(const DeviceTreeNode&) override { return ERROR_NOT_SUPPORTED; }
    DWORD Remove(const DeviceTreeNode&) override { return ERROR_SUCCESS; }
};

TEST_P(NetworkInstallTest, ScannerThatFailsTakesBackTheQueuesMadeBeforeIt)
{
    // The print queue exists when the scanner fails.
    CRefusingInstaller refusing;
    SetClassInstaller(L"Image", &refusing);
    auto device = Printer(kAllServices);
    EXPECT_EQ(device->Install(nullptr), DMError_Unexpected);
    SetClassInstaller(L"Image", nullptr);
    EXPECT_FALSE(device->IsInstalled());
    ExpectNothingLeft("scanner refused");
}

TEST_P(NetworkInstallTest, ScannerNodeThatCannotBeRemovedIsRecordedForTheNextUninstall)
{
    // The scanner node is made, its install fails and it cannot be removed;
    // the rollback is cut short at the print queue, which cannot be removed either.
    class CStuckInstaller : public IClassInstaller {
    public:
        DWORD Install(const DeviceTreeNode&) override { return ERROR_NOT_SUPPORTED; }
        DWORD Remove(const DeviceTreeNode&) override { return ERROR_ACCESS_DENIED; }
    } stuck;
    class CNoRemoval : public ZRWinApi::CSpoolerApiWrapper {
    public:
        using CSpoolerApiWrapper::CSpoolerApiWrapper;
        BOOL DeletePrinter(HANDLE) override
        {
            ZRWinApi::SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    } noRemoval(Spooler().Api());
    {
        ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &noRemoval);
        SetClassInstaller(L"Image", &stuck);
        EXPECT_EQ(Printer(kAllServices)->Install(nullptr), DMError_Unexpected);
        SetClassInstaller(L"Image", nullptr);
    }
    const std::string record = ReadFile(RecordPath("SN0001"));
    EXPECT_NE(record.find("[ScannerInfo]\nDeviceInstanceId=ROOT\\SCANNER\\0000"), std::string::npos) << record;
    // The next process's uninstall, from the record, removes it.
    CNetworkDevice again;
    ASSERT_EQ(again.Init(L"SN0001", nullptr, false), S_OK);
    EXPECT_EQ(again.Uninstall(nullptr, 0), S_OK);
    ExpectNothingLeft("rollback finished");
}

TEST_P(NetworkInstallTest, FailingPortOrQueueIsRolledBackToo)
{
    // No port monitor answers: the port cannot be added.
    class CNoPorts : public ZRWinApi::CSpoolerApiWrapper {
    public:
        using CSpoolerApiWrapper::CSpoolerApiWrapper;
        BOOL XcvDataW(HANDLE h, LPCWSTR name, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, LPDWORD needed,
                      LPDWORD status) override
        {
            if (std::wstring(name) == L"AddPort") return *status = ERROR_ACCESS_DENIED, TRUE;
            return CSpoolerApiWrapper::XcvDataW(h, name, in, inSize, out, outSize, needed, status);
        }
    } noPorts(Spooler().Api());
    {
        ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &noPorts);
        auto device = Printer(kAllServices);
        EXPECT_EQ(device->Install(nullptr), DMError_Unexpected);
    }
    ExpectNothingLeft("AddPort");
    // No address the queue could print to.
    auto device = Printer(kAllServices, L"SN0001", L"printer.example");
    EXPECT_EQ(device->Install(nullptr), DMError_Unexpected);
    ExpectNothingLeft("no address");
}

// A process stopped while it holds a lock of the spooler's shared records
// (Ctrl-Z in a terminal) holds up an install, a listing of the installed
// printers and an uninstall for one call's limit in all, not once per call:
// the install and the uninstall fail by then, and all goes on as ever once
// the holder is gone. An uninstall as an administrator runs it opens the
// device by its serial first, whose many reads of the queues each finish the
// journal first, under its lock: that lookup waits for it once too.
TEST_P(NetworkInstallTest, AStoppedHolderOfASpoolerLockHoldsUpAnOperationForOneCallsLimit)
{
    // The operation's own work beside its one wait.
    const auto bound = std::chrono::milliseconds(Spooler().CallLimitMs()) + std::chrono::seconds(3);
    std::filesystem::create_directories(Spooler().RecordsFolder());
    for (const std::string& lock : Spooler().Locks()) {
        SCOPED_TRACE(lock);
        auto device = Printer(kAllServices);
        struct Step {
            const char* what;
            bool installed;  // installed first, while nobody holds the lock
            std::function<HRESULT()> run;
            bool fails;
            const char* onlyUnder = nullptr;  // run only while this lock is held
        };
        const Step steps[] = {
            {"install", false, [&] { return device->Install(nullptr); }, true},
            {"listing", false, [] { return CNetworkDevices().GetInstalledDevices(nullptr); }, false},
            {"uninstall", true, [&] { return device->Uninstall(nullptr, 0); }, true},
            {"uninstall of the device opened by its serial", true,
             [] {
                 CNetworkDevice opened;
                 const HRESULT found = opened.Init(L"SN0001", nullptr, false);
                 return found == S_OK ? opened.Uninstall(nullptr, 0) : found;
             },
             true, "undo.lock"},
        };
        for (const Step& step : steps) {
            if (step.onlyUnder && lock != step.onlyUnder) continue;
            SCOPED_TRACE(step.what);
            if (step.installed) {
                device = Printer(kAllServices);
                const HRESULT installed = device->Install(nullptr);  // or still, after an install that waited
                ASSERT_TRUE(installed == S_OK || installed == DMError_AlreadyInstalled) << std::hex << installed;
            }
            CStoppedLockHolder holder((Spooler().RecordsFolder() / lock).string());
            ASSERT_TRUE(holder.Stopped()) << "the holder should have stopped with the lock held";
            const auto start = std::chrono::steady_clock::now();
            auto done = std::async(std::launch::async, step.run);
            if (done.wait_until(start + bound) != std::future_status::ready) {
                ADD_FAILURE() << "still waiting for the lock after " << bound.count() << " ms";
                holder.LetGo();
                done.wait();
                continue;
            }
            const HRESULT result = done.get();
            if (step.fails) {
                EXPECT_NE(result, S_OK);
            }
        }
        // Once the holder is gone, the printer's rollback or removal is finished.
        CNetworkDevice again;
        if (again.Init(L"SN0001", nullptr, false) == S_OK) {
            const HRESULT uninstalled = again.Uninstall(nullptr, 0);
            EXPECT_TRUE(uninstalled == S_OK || uninstalled == DMError_RestartRequired) << std::hex << uninstalled;
        }
        ExpectNothingLeft(lock);
    }
}

}  // namespace
}  // namespace ZRDeviceManager::testing
