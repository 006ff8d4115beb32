// The spooler store behind the spooler facade and the print utilities over it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "devicemanager/NetworkUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"
#include "spooler/CPrintUtil.h"
#include "spooler/CSpoolerStore.h"
#include "spooler/SpoolerChoice.h"

namespace ZRDeviceManager::testing {
namespace {

namespace fs = std::filesystem;

// A store in a private folder, installed as the spooler facade.
class SpoolerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the comma expression wipes the per-process folder
    // before the store opens it. The store and the fake clock are then swapped in as the spooler
    // and kernel facades, so CPrintUtil reaches this store and its sleeps are counted by
    // SleepCalls.
    SpoolerTest()
        : m_folder(fs::temp_directory_path() / ("zr-dm-spooler-" + std::to_string(::getpid()))),
          m_store((fs::remove_all(m_folder), m_folder.string())),
          m_swap(ZRWinApi::g_pSpoolerApi, &m_store),
          m_clockSwap(ZRWinApi::g_pKernelApi, &m_clock)
    {
        // Points the device tree at a folder that does not exist. No device-derived queue shows up
        // until a test loads a fixture tree and rescans.
        CDeviceTree::Instance().Reset("/nonexistent");
    }
    ~SpoolerTest() override { fs::remove_all(m_folder); }

    // Writes the store's file directly, replacing any earlier content. The folder is created first
    // because the constructor only removed it.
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

// Builds one Data line of the store file: key, value name, a literal 1 field, then the text in
// lowercase hex. Each byte becomes two digits, high nibble first; for example "AB" (0x41, 0x42)
// becomes "4142".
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
    // With no store file written yet there is no printer at all. That gives DMError_Unexpected
    // rather than DMError_NotFound.
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"USBPRINT\\X\\1", name), DMError_Unexpected);  // no printer at all
    WriteStore("[Printer]\nName=Office\nPort=USB007\nDriver=Office Driver\n" +
               TextData("PnPData", "DeviceInstanceId", "USBPRINT\\QmX\\7&ABC&0&USB007") +
               "[Printer]\nName=Plain\nPort=LPT1:\nDriver=Plain Driver\n");
    // The stored instance ID is matched regardless of case, and Office is the one queue that
    // carries one.
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"usbprint\\qmx\\7&abc&0&usb007", name), S_OK);
    EXPECT_EQ(name, L"Office");
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"USBPRINT\\Other\\1", name), DMError_NotFound);
    EXPECT_EQ(CPrintUtil::FindPrinterName(L"", name), DMError_InvalidArgument);

    std::wstring value;
    // A printer without that data gives DMError_ValueNotFound, while an unknown printer gives
    // DMError_InvalidArgument.
    EXPECT_EQ(CPrintUtil::GetPrinterDataValue(L"Plain", L"PnPData", L"DeviceInstanceId", value),
              DMError_ValueNotFound);
    EXPECT_EQ(CPrintUtil::GetPrinterDataValue(L"Nobody", L"PnPData", L"DeviceInstanceId", value),
              DMError_InvalidArgument);
    std::wstring driver;
    // The printer name is matched regardless of case here too.
    EXPECT_EQ(CPrintUtil::GetPrinterDriverName(L"office", driver), S_OK);
    EXPECT_EQ(driver, L"Office Driver");
}

TEST_F(SpoolerTest, QueuesOfTheDeviceTreeNeedNoFileEntry)
{
    // The fixture tree supplies a USB printer, Tessera 4200 on USB001. The store lists it even
    // though its file has no entry for it.
    CFixtureTree tree("usb-printers");
    CDeviceTree::Instance().Rescan();
    HANDLE printer = nullptr;
    ASSERT_TRUE(m_store.OpenPrinterW(const_cast<LPWSTR>(L"Tessera 4200"), &printer, nullptr));
    DWORD needed = 0;
    // A call with no buffer fails and reports the size needed. The buffer is made of 8-byte units
    // (needed / 8 + 1 rounds up) so the structure and its pointers are aligned.
    EXPECT_FALSE(m_store.GetPrinterW(printer, 2, nullptr, 0, &needed));
    std::vector<std::uint64_t> buffer(needed / 8 + 1);
    ASSERT_TRUE(m_store.GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed));
    EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPortName, L"USB001");
    EXPECT_TRUE(m_store.ClosePrinter(printer));
    // A second close of the same handle fails.
    EXPECT_FALSE(m_store.ClosePrinter(printer));

    // The device container of a queue is written to the file and kept there.
    const GUID container = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Setting the container ID writes the device queue into the file. So a reopened store lists it
    // with derived false.
    EXPECT_EQ(CPrintUtil::SetPrinterDataValue(container, L"Tessera 4200"), S_OK);
    std::wstring value;
    // The container ID is refused when read as text, with DMError_WrongValueType.
    EXPECT_EQ(CPrintUtil::GetPrinterDataValue(L"Tessera 4200", L"PnPData", L"DeviceContainerID", value),
              DMError_WrongValueType);
    CSpoolerStore reopened(m_folder.string());
    bool kept = false;
    for (const auto& p : reopened.Load().printers) kept = kept || (p.name == L"Tessera 4200" && !p.derived);
    EXPECT_TRUE(kept);
    // The queue still reports a device instance ID that starts with the fixture model's USBPRINT
    // ID.
    EXPECT_EQ(CPrintUtil::GetPrinterDataValue(L"Tessera 4200", L"PnPData", L"DeviceInstanceId", value), S_OK);
    EXPECT_TRUE(value.starts_with(L"USBPRINT\\QmTessera4200\\"));

    std::wstring monitor = L"unchanged";
    // Port names match regardless of case. For an unknown port the call still returns S_OK and
    // leaves the output as it was, hence the reset to "unchanged" before each call.
    EXPECT_EQ(ZRUtils::CPrintUtils::GetMonitorNameFromPortName(L"usb002", monitor), S_OK);
    EXPECT_EQ(monitor, L"USB Monitor");
    monitor = L"unchanged";
    EXPECT_EQ(ZRUtils::CPrintUtils::GetMonitorNameFromPortName(L"USB099", monitor), S_OK);
    EXPECT_EQ(monitor, L"unchanged");
}

TEST_F(SpoolerTest, DeleteAllPrintJobsPurgesUntilTheQueueIsEmpty)
{
    WriteStore("[Printer]\nName=Empty\nJobs=0\n[Printer]\nName=Busy\nJobs=3\n");
    // A queue that is already empty is purged with no wait. Busy, by contrast, costs one sleep
    // before the poll that finds it empty.
    EXPECT_EQ(CPrintUtil::DeleteAllPrintJobs(L"Empty"), S_OK);
    EXPECT_EQ(m_clock.SleepCalls(), 0u);
    EXPECT_EQ(CPrintUtil::DeleteAllPrintJobs(L"Busy"), S_OK);
    EXPECT_EQ(m_clock.SleepCalls(), 1u);  // one poll after the purge finds it empty
    for (const auto& p : m_store.Load().printers) {
        if (p.name == L"Busy") {
            EXPECT_TRUE(p.jobs.empty());
        }
    }
    // An unknown queue gives DMError_Unexpected.
    EXPECT_EQ(CPrintUtil::DeleteAllPrintJobs(L"Nobody"), DMError_Unexpected);
}

// Jobs that never go away: 10 purges, each followed by 10 polls 1 s apart.
class StuckJobsSpooler : public ZRWinApi::CSpoolerApiWrapper {
public:
    using CSpoolerApiWrapper::CSpoolerApiWrapper;
    // Reports a job as always waiting. The size asked for exceeds one JOB_INFO_1W, and the call
    // fails with ERROR_INSUFFICIENT_BUFFER just as a first sizing call does.
    BOOL EnumJobsW(HANDLE, DWORD, DWORD, DWORD, BYTE*, DWORD, LPDWORD needed, LPDWORD returned) override
    {
        *needed = sizeof(JOB_INFO_1W) + 32;
        *returned = 0;
        ZRWinApi::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Counts each purge and claims success without touching the store, so the jobs never drain.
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
    // Wraps the real store, so every call this class does not override still reaches it.
    StuckJobsSpooler stuck(&m_store);
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, &stuck);
    EXPECT_EQ(CPrintUtil::DeleteAllPrintJobs(L"Stuck"), S_OK);
    EXPECT_EQ(stuck.purges, 10);
    // 10 purges with 10 polls each give 100 sleeps, and the call still ends with S_OK.
    EXPECT_EQ(m_clock.SleepCalls(), 100u);
}

TEST_F(SpoolerTest, UninstallPrinterDriverRetriesWhileInUseAndCleansItsFolder)
{
    // Q uses Abc Driver, so that driver is in use. Free Driver's monitor serves no port, Busy
    // Monitor serves P1, and WSD-1 sits on the WSD port monitor.
    WriteStore(
        "[Printer]\nName=Q\nDriver=Abc Driver\n"
        "[Driver]\nName=Abc Driver\nMonitor=\nHardwareID=USBPRINT\\ABC&DEF\n"
        "[Driver]\nName=Free Driver\nMonitor=Free Monitor\nHardwareID=\n"
        "[Monitor]\nName=Free Monitor\n[Monitor]\nName=Busy Monitor\n"
        "[Port]\nName=P1\nMonitor=Busy Monitor\n[Port]\nName=WSD-1\nMonitor=wsd port monitor\n");
    fs::create_directories(m_folder / "drivers" / "ABC_DEF" / "sub");
    // The driver name matches regardless of case. While in use, each attempt fails and the call
    // ends in DMError_AccessDenied, yet the driver's folder is removed and the drivers folder
    // itself stays.
    EXPECT_EQ(CPrintUtil::UninstallPrinterDriver(L"abc driver"), DMError_AccessDenied);
    EXPECT_EQ(m_clock.SleepCalls(), 4u);  // five attempts, 2 s apart
    EXPECT_FALSE(fs::exists(m_folder / "drivers" / "ABC_DEF"));
    EXPECT_TRUE(fs::exists(m_folder / "drivers"));

    // Removing Free Driver also removes Free Monitor, and a second removal finds nothing.
    EXPECT_EQ(CPrintUtil::UninstallPrinterDriver(L"Free Driver"), S_OK);  // and its monitor
    EXPECT_EQ(CPrintUtil::UninstallPrinterDriver(L"Free Driver"), DMError_NotFound);
    EXPECT_EQ(CPrintUtil::UninstallMonitor(L"Free Monitor"), DMError_Unexpected);  // gone already
    // A monitor still used by a port stays in place but is reported as done.
    EXPECT_EQ(CPrintUtil::UninstallMonitor(L"Busy Monitor"), S_OK);                // in use counts as done
    // The answer follows the port's monitor, with the port name matched regardless of case. WSD-1
    // is on the WSD port monitor and P1 is not.
    EXPECT_TRUE(CPrintUtil::IsWSDPrinter(L"wsd-1"));
    EXPECT_FALSE(CPrintUtil::IsWSDPrinter(L"P1"));

    // No driver at all: not found either (an uninstall goes on).
    WriteStore("");
    // With the file emptied, a missing driver still gives DMError_NotFound.
    EXPECT_EQ(CPrintUtil::UninstallPrinterDriver(L"Free Driver"), DMError_NotFound);
}

// A queue added on a port, a document printed through it and the queue
// removed again, as installation and the test page use the store.
TEST_F(SpoolerTest, QueueOnAPortPrintsAJobAndIsRemovedAgain)
{
    WriteStore("[Monitor]\nName=Local Port\n");
    HANDLE monitor = nullptr;
    // A name of the form ",XcvMonitor <monitor>" opens the monitor's configuration handle, on
    // which ports are added and configured.
    ASSERT_TRUE(m_store.OpenPrinterW(const_cast<LPWSTR>(L",XcvMonitor Local Port"), &monitor, nullptr));
    const std::u16string portText = u"SN123";
    DWORD status = 99, outNeeded = 7;
    // Resets status to 99 before each call, so a call that leaves it untouched shows up. The input
    // is the port name in 2-byte units with its terminator; for example "SN123" takes (5 + 1) * 2
    // = 12 bytes.
    auto xcv = [&](HANDLE h, const wchar_t* command, const std::u16string& port) {
        status = 99;
        EXPECT_TRUE(m_store.XcvDataW(h, command, reinterpret_cast<const BYTE*>(port.c_str()),
                                     static_cast<DWORD>((port.size() + 1) * 2), nullptr, 0, &outNeeded, &status));
        return status;
    };
    EXPECT_EQ(xcv(monitor, L"AddPort", portText), ERROR_SUCCESS);
    // Port names clash regardless of case.
    EXPECT_EQ(xcv(monitor, L"AddPort", u"sn123"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(xcv(monitor, L"ConfigPort", portText), ERROR_SUCCESS);
    EXPECT_EQ(xcv(monitor, L"ConfigPort", u"Nowhere"), ERROR_UNKNOWN_PORT);
    EXPECT_EQ(xcv(monitor, L"Unknown", portText), ERROR_NOT_SUPPORTED);
    // outNeeded started at 7; none of these commands returns output, so it ends at 0.
    EXPECT_EQ(outNeeded, 0u);

    struct AddCase {
        const wchar_t* name;
        const wchar_t* port;
        const wchar_t* driver;
        DWORD error;
    };
    const AddCase refused[] = {
        {L"", L"SN123", L"Driver", ERROR_INVALID_PRINTER_NAME},
        {L"Q", L"Nowhere", L"Driver", ERROR_UNKNOWN_PORT},
        {L"Q", L"SN123", L"", ERROR_UNKNOWN_PRINTER_DRIVER},
    };
    // Each refused case is checked for its own error: empty name, unknown port, and empty driver
    // name.
    for (const auto& c : refused) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(c.name);
        info.pPortName = const_cast<LPWSTR>(c.port);
        info.pDriverName = const_cast<LPWSTR>(c.driver);
        EXPECT_EQ(m_store.AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info)), nullptr);
        EXPECT_EQ(ZRWinApi::GetLastError(), c.error) << ZRUtils::WideToUtf8(c.port);
    }
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(L"Office Queue");
    info.pPortName = const_cast<LPWSTR>(L"SN123");
    info.pDriverName = const_cast<LPWSTR>(L"Office Driver");
    HANDLE queue = m_store.AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    ASSERT_NE(queue, nullptr);
    // A second add under the same name is refused.
    EXPECT_EQ(m_store.AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info)), nullptr);
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
    HANDLE port = nullptr;
    // ",XcvPort <port>" opens the port's own handle. The port cannot be deleted while a queue is
    // on it.
    ASSERT_TRUE(m_store.OpenPrinterW(const_cast<LPWSTR>(L",XcvPort SN123"), &port, nullptr));
    EXPECT_EQ(xcv(port, L"DeletePort", u""), ERROR_BUSY);  // the queue uses it

    // A job: spooling while written, printed into the folder at its end.
    DWORD needed = 0;
    // Writing before a document is started fails with ERROR_SPL_NO_STARTDOC.
    EXPECT_FALSE(m_store.WritePrinter(queue, "x", 1, &needed));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_SPL_NO_STARTDOC);
    DOC_INFO_1W doc{const_cast<LPWSTR>(L"Test page"), nullptr, nullptr};
    const DWORD job = m_store.StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc));
    ASSERT_NE(job, 0u);
    EXPECT_EQ(m_store.StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u);  // one at a time
    EXPECT_TRUE(m_store.StartPagePrinter(queue));
    DWORD written = 0;
    EXPECT_TRUE(m_store.WritePrinter(queue, "%PDF-", 5, &written));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(m_store.EndPagePrinter(queue));
    // Sizing call first, as with GetPrinterW. While its document is still open, the job reads as
    // spooling.
    EXPECT_FALSE(m_store.GetJobW(queue, job, 1, nullptr, 0, &needed));
    ASSERT_EQ(ZRWinApi::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<std::uint64_t> buffer(needed / 8 + 1);
    ASSERT_TRUE(m_store.GetJobW(queue, job, 1, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed));
    const auto* record = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    EXPECT_EQ(record->JobId, job);
    EXPECT_EQ(record->Status, JOB_STATUS_SPOOLING);
    EXPECT_STREQ(record->pDocument, L"Test page");
    EXPECT_STREQ(record->pPrinterName, L"Office Queue");
    EXPECT_TRUE(m_store.EndDocPrinter(queue));
    // EndDocPrinter writes the job's bytes to printed/<job id>.prn, here 5 bytes, and drops the
    // job.
    std::ifstream printed(m_folder / "printed" / (std::to_string(job) + ".prn"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(printed), {}), "%PDF-");
    EXPECT_FALSE(m_store.GetJobW(queue, job, 1, nullptr, 0, &needed));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_INVALID_PARAMETER);  // gone once printed
    // An id that never existed gets the same error as a finished job.
    EXPECT_FALSE(m_store.GetJobW(queue, job + 100, 1, nullptr, 0, &needed));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_INVALID_PARAMETER);

    // An unfinished document is abandoned with its handle; job ids keep growing.
    const DWORD second = m_store.StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc));
    EXPECT_GT(second, job);
    DWORD count = 0;
    EXPECT_FALSE(m_store.EnumJobsW(queue, 0, 10, 1, nullptr, 0, &needed, &count));
    buffer.assign(needed / 8 + 1, 0);
    ASSERT_TRUE(m_store.EnumJobsW(queue, 0, 10, 1, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(record->JobId, second);

    // The queue is deleted while its handle is open, then the handle is closed. The name no longer
    // opens, and the port becomes deletable.
    EXPECT_TRUE(m_store.DeletePrinter(queue));
    EXPECT_TRUE(m_store.ClosePrinter(queue));
    HANDLE gone = nullptr;
    EXPECT_FALSE(m_store.OpenPrinterW(const_cast<LPWSTR>(L"Office Queue"), &gone, nullptr));
    EXPECT_EQ(xcv(port, L"DeletePort", u""), ERROR_SUCCESS);
    EXPECT_EQ(xcv(port, L"DeletePort", u""), ERROR_UNKNOWN_PORT);
    // XcvDataW works on an Xcv handle, and a queue handle is refused.
    EXPECT_FALSE(m_store.XcvDataW(queue, L"DeletePort", nullptr, 0, nullptr, 0, &outNeeded, &status));
    EXPECT_TRUE(m_store.ClosePrinter(port));
    EXPECT_TRUE(m_store.ClosePrinter(monitor));
}

TEST(SpoolerChoice, CupsServesWhereverCupsIsAndTheFileStoreOnlyWithoutItOrWhenAskedFor)
{
    // Each case gives the setting (null when unset), whether CUPS is installed, the configured
    // server, and what ChooseSpooler must return.
    struct Case {
        const char* setting;
        bool installed;
        const char* configured;
        SpoolerKind kind;
        const char* server;
        const wchar_t* reason;
        bool unknown;
    };
    // An explicit file or cups setting wins over both install and configuration. A configured
    // server chooses CUPS with that server. An unknown setting such as lpd is flagged and then
    // decided as if it were unset.
    const Case cases[] = {
        {nullptr, true, "", SpoolerKind::Cups, "", L"CUPS is installed here", false},
        {nullptr, false, "", SpoolerKind::File, "", L"no CUPS is installed or configured here", false},
        {"", false, "/tmp/q.sock", SpoolerKind::Cups, "/tmp/q.sock", L"CUPS_SERVER names the CUPS server", false},
        {"file", true, "/tmp/q.sock", SpoolerKind::File, "", L"TESSFOLD_SPOOLER=file", false},
        {"cups", false, "", SpoolerKind::Cups, "", L"TESSFOLD_SPOOLER=cups", false},
        {"lpd", true, "", SpoolerKind::Cups, "", L"CUPS is installed here", true},
        {"lpd", false, "", SpoolerKind::File, "", L"no CUPS is installed or configured here", true},
    };
    // configuredBy is CUPS_SERVER in every case, which is why the configured-server reason names
    // it.
    for (const auto& c : cases) {
        SpoolerFacts facts;
        if (c.setting) facts.setting = c.setting;
        facts.cupsInstalled = c.installed;
        facts.configuredServer = c.configured;
        facts.configuredBy = "CUPS_SERVER";
        const SpoolerChoice choice = ChooseSpooler(facts);
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + (c.installed ? " installed " : " absent ") +
                     c.configured);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.server, c.server);
        EXPECT_EQ(choice.reason, c.reason);
        EXPECT_EQ(choice.unknownSetting, c.unknown);
    }
}

TEST(SpoolerChoice, AServerNamedInTheEnvironmentOrAClientConfigurationCounts)
{
    const fs::path home = fs::temp_directory_path() / ("zr-spooler-home-" + std::to_string(::getpid()));
    fs::create_directories(home / ".cups");
    // HOME and CUPS_SERVER are saved first and put back at the end, since MachineSpoolerFacts
    // reads them from the process environment.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string savedServer = std::getenv("CUPS_SERVER") ? std::getenv("CUPS_SERVER") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("CUPS_SERVER");
    // The comment line is skipped and the ServerName value is taken with its surrounding spaces
    // trimmed. configuredBy names the file it came from.
    std::ofstream(home / ".cups" / "client.conf") << "# ours\n  ServerName   print.example:631  \n";
    SpoolerFacts facts = MachineSpoolerFacts();
    EXPECT_EQ(facts.configuredServer, "print.example:631");
    EXPECT_EQ(facts.configuredBy, (home / ".cups" / "client.conf").string());
    ::setenv("CUPS_SERVER", "/tmp/other.sock", 1);
    facts = MachineSpoolerFacts();
    EXPECT_EQ(facts.configuredServer, "/tmp/other.sock");
    EXPECT_EQ(facts.configuredBy, "CUPS_SERVER");

    ::setenv("HOME", savedHome.c_str(), 1);
    if (savedServer.empty())
        ::unsetenv("CUPS_SERVER");
    else
        ::setenv("CUPS_SERVER", savedServer.c_str(), 1);
    fs::remove_all(home);
}

TEST(PortData, FieldsAreCutToSixtyThreeUnitsAndTheBufferIsOptional)
{
    // Without CreateBuffer, only the port name is kept: 10 units plus its zero at 2 bytes each
    // give 22.
    CPortData plain;
    plain.SetData(L"IP_1.2.3.4", L"SN", L"Model");
    EXPECT_EQ(plain.GetDataSize(), (10u + 1) * 2);
    EXPECT_EQ(plain.GetPortName(), L"IP_1.2.3.4");

    CPortData maker;
    maker.CreateBuffer();
    // With a buffer, each field takes 64 units, cut to 63 plus a zero. The 80-unit port ends at
    // unit 62, SN starts at 64 and the model at 128, so 3 * 64 * 2 = 384 bytes.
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
    // A CPortNameData buffer holds one 64-unit field, so 64 * 2 = 128 bytes.
    EXPECT_EQ(name.GetDataSize(), 128u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.GetData())), u"P1");
}

}  // namespace
}  // namespace ZRDeviceManager::testing
