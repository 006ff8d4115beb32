// The spooler store behind the spooler facade and the print utilities over it.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "devicemanager/NetworkUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"
#include "spooler/CPrintUtil.h"
#include "spooler/CSpoolerStore.h"

namespace ZRDeviceManager::testing {
namespace {

namespace fs = std::filesystem;

// A store in a private folder, installed as the spooler facade.
class SpoolerTest : public ::testing::Test {
protected:
    SpoolerTest()
        : m_folder(fs::temp_directory_path() / ("zr-dm-spooler-" + std::to_string(::getpid()))),
          m_store((fs::remove_all(m_folder), m_folder.string())),
          m_swap(ZRWinApi::g_pSpoolerApi, &m_store),
          m_clockSwap(ZRWinApi::g_pKernelApi, &m_clock)
    {
        CDeviceTree::Instance().Reset("/nonexistent");
    }
    ~SpoolerTest() override { fs::remove_all(m_folder); }

    void WriteStore(const std::string& text)
    {
        fs::create_directories(m_folder);
        std::ofstream(m_folder / "spooler.ini") << text;
    }

    fs::path m_folder;
    CSpoolerStore m_store;
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> m_swap;
    ZRWinApi::CFakeClockKernelApi m_clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> m_clockSwap;
};

std::string TextData(const std::string& key, const std::string& value, const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return "Data=" + key + "\t" + value + "\t1\t" + hex + "\n";
}

TEST_F(SpoolerTest, FindPrinterNameMatchesTheInstanceIdInAnyCase)
{
    std::wstring name = L"unchanged";
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"USBPRINT\\X\\1", name), DMError_Unexpected);  // no printer at all
    WriteStore("[Printer]\nName=Office\nPort=USB007\nDriver=Office Driver\n" +
               TextData("PnPData", "DeviceInstanceId", "USBPRINT\\QmX\\7&ABC&0&USB007") +
               "[Printer]\nName=Plain\nPort=LPT1:\nDriver=Plain Driver\n");
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"usbprint\\qmx\\7&abc&0&usb007", name), S_OK);
    EXPECT_EQ(name, L"Office");
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"USBPRINT\\Other\\1", name), DMError_NotFound);
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"", name), DMError_InvalidArgument);

    std::wstring value;
    EXPECT_EQ(CPrintUtil::GetPrinterDataValue(L"Plain", L"PnPData", L"DeviceInstanceId", value), DMError_ValueNotFound);
    EXPECT_EQ(CPrintUtil::GetPrinterDataValue(L"Nobody", L"PnPData", L"DeviceInstanceId", value),
              DMError_InvalidArgument);
    std::wstring driver;
    EXPECT_EQ(CPrintUtil::GetPrinterDriverName(L"office", driver), S_OK);
    EXPECT_EQ(driver, L"Office Driver");
}

TEST_F(SpoolerTest, QueuesOfTheDeviceTreeNeedNoFileEntry)
{
    CFixtureTree tree("usb-printers");
    CDeviceTree::Instance().Rescan();
    HANDLE printer = nullptr;
    ASSERT_TRUE(m_store.OpenPrinterW(const_cast<LPWSTR>(L"Tessera 4200"), &printer, nullptr));
    DWORD needed = 0;
    EXPECT_FALSE(m_store.GetPrinterW(printer, 2, nullptr, 0, &needed));
    std::vector<std::uint64_t> buffer(needed / 8 + 1);
    ASSERT_TRUE(m_store.GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed));
    EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPortName, L"USB001");
    EXPECT_TRUE(m_store.ClosePrinter(printer));
    EXPECT_FALSE(m_store.ClosePrinter(printer));

    // The device container of a queue is written to the file and kept there.
    const GUID container = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(CPrintUtil::SetPrinterDataValue(container, L"Tessera 4200"), S_OK);
    std::wstring value;
    EXPECT_EQ(CPrintUtil::GetPrinterDataValue(L"Tessera 4200", L"PnPData", L"DeviceContainerID", value),
              DMError_WrongValueType);
    CSpoolerStore reopened(m_folder.string());
    bool kept = false;
    for (const auto& p : reopened.Load().printers) kept = kept || (p.name == L"Tessera 4200" && !p.derived);
    EXPECT_TRUE(kept);
    EXPECT_EQ(CPrintUtil::GetPrinterDataValue(L"Tessera 4200", L"PnPData", L"DeviceInstanceId", value), S_OK);
    EXPECT_TRUE(value.starts_with(L"USBPRINT\\QmTessera4200\\"));

    std::wstring monitor = L"unchanged";
    EXPECT_EQ(ZRUtils::CPrintUtils::GetMonitorNameFromPortName(L"usb002", monitor), S_OK);
    EXPECT_EQ(monitor, L"USB Monitor");
    monitor = L"unchanged";
    EXPECT_EQ(ZRUtils::CPrintUtils::GetMonitorNameFromPortName(L"USB099", monitor), S_OK);
    EXPECT_EQ(monitor, L"unchanged");
}

TEST_F(SpoolerTest, DeleteAllPrintJobsPurgesUntilTheQueueIsEmpty)
{
    WriteStore("[Printer]\nName=Empty\nJobs=0\n[Printer]\nName=Busy\nJobs=3\n");
    EXPECT_EQ(CPrintUtil::DeleteAllPrintJobs(L"Empty"), S_OK);
    EXPECT_EQ(m_clock.SleepCalls(), 0u);
    EXPECT_EQ(CPrintUtil::DeleteAllPrintJobs(L"Busy"), S_OK);
    EXPECT_EQ(m_clock.SleepCalls(), 1u);  // one poll after the purge finds it empty
    for (const auto& p : m_store.Load().printers) {
        if (p.name == L"Busy") {
            EXPECT_EQ(p.jobs, 0u);
        }
    }
    EXPECT_EQ(CPrintUtil::DeleteAllPrintJobs(L"Nobody"), DMError_Unexpected);
}

// Jobs that never go away: 10 purges, each followed by 10 polls 1 s apart.
class StuckJobsSpooler : public ZRWinApi::CSpoolerApiWrapper {
public:
    using CSpoolerApiWrapper::CSpoolerApiWrapper;
    BOOL EnumJobsW(HANDLE, DWORD, DWORD, DWORD, BYTE*, DWORD, LPDWORD needed, LPDWORD returned) override
    {
        *needed = sizeof(JOB_INFO_1W) + 32;
        *returned = 0;
        ZRWinApi::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    BOOL SetPrinterW(HANDLE, DWORD, BYTE*, DWORD) override
    {
        ++purges;
        return TRUE;
    }
    int purges = 0;
};

TEST_F(SpoolerTest, DeleteAllPrintJobsGivesUpAfterTenRounds)
{
    WriteStore("[Printer]\nName=Stuck\nJobs=1\n");
    StuckJobsSpooler stuck(&m_store);
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &stuck);
    EXPECT_EQ(CPrintUtil::DeleteAllPrintJobs(L"Stuck"), S_OK);
    EXPECT_EQ(stuck.purges, 10);
    EXPECT_EQ(m_clock.SleepCalls(), 100u);
}

TEST_F(SpoolerTest, UninstallPrinterDriverRetriesWhileInUseAndCleansItsFolder)
{
    WriteStore("[Printer]\nName=Q\nDriver=Abc Driver\n"
               "[Driver]\nName=Abc Driver\nMonitor=\nHardwareID=USBPRINT\\ABC&DEF\n"
               "[Driver]\nName=Free Driver\nMonitor=Free Monitor\nHardwareID=\n"
               "[Monitor]\nName=Free Monitor\n[Monitor]\nName=Busy Monitor\n"
               "[Port]\nName=P1\nMonitor=Busy Monitor\n[Port]\nName=WSD-1\nMonitor=wsd port monitor\n");
    fs::create_directories(m_folder / "drivers" / "ABC_DEF" / "sub");
    EXPECT_EQ(CPrintUtil::UninstallPrinterDriver(L"abc driver"), DMError_AccessDenied);
    EXPECT_EQ(m_clock.SleepCalls(), 4u);  // five attempts, 2 s apart
    EXPECT_FALSE(fs::exists(m_folder / "drivers" / "ABC_DEF"));
    EXPECT_TRUE(fs::exists(m_folder / "drivers"));

    EXPECT_EQ(CPrintUtil::UninstallPrinterDriver(L"Free Driver"), S_OK);  // and its monitor
    EXPECT_EQ(CPrintUtil::UninstallPrinterDriver(L"Free Driver"), DMError_NotFound);
    EXPECT_EQ(CPrintUtil::UninstallMonitor(L"Free Monitor"), DMError_Unexpected);  // gone already
    EXPECT_EQ(CPrintUtil::UninstallMonitor(L"Busy Monitor"), S_OK);                // in use counts as done
    EXPECT_TRUE(CPrintUtil::IsWSDPrinter(L"wsd-1"));
    EXPECT_FALSE(CPrintUtil::IsWSDPrinter(L"P1"));
}

TEST(PortData, FieldsAreCutToSixtyThreeUnitsAndTheBufferIsOptional)
{
    CPortData plain;
    plain.SetData(L"IP_1.2.3.4", L"SN", L"Model");
    EXPECT_EQ(plain.GetDataSize(), (10u + 1) * 2);
    EXPECT_EQ(plain.GetPortName(), L"IP_1.2.3.4");

    CPortData maker;
    maker.CreateBuffer();
    maker.SetData(std::wstring(80, L'p'), L"SN1", L"Model 9");
    ASSERT_EQ(maker.GetDataSize(), 384u);
    const auto* units = reinterpret_cast<const char16_t*>(maker.GetData());
    EXPECT_EQ(units[62], u'p');
    EXPECT_EQ(units[63], u'\0');
    EXPECT_EQ(std::u16string(units + 64), u"SN1");
    EXPECT_EQ(std::u16string(units + 128), u"Model 9");

    CPortNameData name;
    name.CreateBuffer();
    name.SetPortName(L"P1");
    EXPECT_EQ(name.GetDataSize(), 128u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.GetData())), u"P1");
}

}  // namespace
}  // namespace ZRDeviceManager::testing
