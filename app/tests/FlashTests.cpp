// The update run: readiness, transfer and verification per printer, with
// the fake clock so 30-second polls and minutes of time-out run at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "AppFakes.h"
#include "io/IOErrors.h"
#include "platform/logging/testing/TraceToStderr.h"
#include "platform/utils/MachineProblem.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using namespace ZRTessfold;

namespace {

class FlashTest : public ::testing::Test {
protected:
    void Configure(const std::string& deviceInfo, const std::string& firmware = "FIRMWARE")
    {
        app.Write("fw.bin", firmware);
        app.Write("Tessfold.ini", "[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\n" + deviceInfo);
        mediator.SetCommandLine(L"Tessfold");
        mediator.Init();
        ASSERT_TRUE(mediator.InitFromFile());
    }
    // A queried, selected entry for the device.
    DeviceEntry* Select(CFakeDevice* device, const std::wstring& address = L"10.0.0.1")
    {
        DeviceEntry* entry = mediator.AddNewDeviceToList();
        entry->device = device;
        entry->serialNumber = device->GetSerialNumber();
        entry->address = address;
        entry->selected = true;
        return entry;
    }
    // Runs the queries, then the update as the library would start it.
    int Update()
    {
        mediator.SpawnKovrQueries();
        mediator.StartUpdate();
        return mediator.Pellwright();
    }
    std::string Log() const { return app.Read("Tessfold.log"); }

    CAppFixture app;
    CTessfoldMediator mediator;
    CFakeDevice device{L"M", L"S1", ZRDeviceManager::DeviceConnection_Network, L"127.0.0.7"};
};

TEST_F(FlashTest, VerifiedOnTheThirdPollAfterNinetySeconds)
{
    Configure("TimeOut=5\nFirmwareVersion=2.0\n");
    app.service.printers[&device].revisions = {L"1.0", L"1.0", L"1.5", L"2.0"};  // the query reads the first
    Select(&device);
    mediator.SpawnKovrQueries();
    mediator.StartUpdate();
    EXPECT_FALSE(mediator.Shutdown(false)) << "an updating entry keeps the window open";
    EXPECT_TRUE(mediator.Shutdown(true));
    const DWORD start = app.kernel.GetTickCount();
    EXPECT_EQ(mediator.Pellwright(), 0);
    const DWORD elapsed = app.kernel.GetTickCount() - start;

    const DeviceEntry entry = mediator.CopyDeviceList().at(0);
    EXPECT_EQ(entry.status, DeviceStatus_UpdateSuccessful);
    EXPECT_FALSE(entry.selected);
    EXPECT_EQ(entry.firmwareVersion, L"2.0");
    EXPECT_GE(elapsed, 91000u);  // readiness window (1 s) + three polls 30 s apart
    EXPECT_LT(elapsed, 120000u);
    EXPECT_EQ(app.connector.received[L"127.0.0.7:9100"], "FIRMWARE");
    EXPECT_NE(Log().find("User selected <Update> button\nTotal devices to flash: 1\nUpdating 10.0.0.1: Sent "
                         "successful, Device update successful\nAll threads ended\n"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(mediator.Shutdown(false));
}

TEST_F(FlashTest, NotVerifiedInTimeFails)
{
    Configure("TimeOut=5\nFirmwareVersion=2.0\n");
    Select(&device);
    const DWORD start = app.kernel.GetTickCount();
    EXPECT_EQ(Update(), 0);
    const DWORD elapsed = app.kernel.GetTickCount() - start;
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_UpdateFailed);
    EXPECT_TRUE(mediator.CopyDeviceList().at(0).selected);
    EXPECT_GE(elapsed, 300000u);
    EXPECT_LE(elapsed, 1000u + 330000u);
    EXPECT_NE(Log().find("Updating 10.0.0.1: Sent successful, FW validation timeout!\nDevice update failed\n"),
              std::string::npos)
        << Log();
}

TEST_F(FlashTest, ZeroTimeOutGivesExactlyOnePoll)
{
    Configure("FirmwareVersion=2.0\n");  // no TimeOut key: 0 minutes
    Select(&device);
    mediator.SpawnKovrQueries();
    const int queryCalls = app.service.printers[&device].productInfoCalls;
    mediator.StartUpdate();
    mediator.Pellwright();
    EXPECT_EQ(app.service.printers[&device].productInfoCalls - queryCalls, 1);
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_UpdateFailed);
}

TEST_F(FlashTest, PrinterThatIsNotIdleGetsNothing)
{
    Configure("TimeOut=5\nFirmwareVersion=2.0\n");
    app.service.printers[&device].statuses = {200};
    Select(&device);
    Update();
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_UpdateFailed);
    EXPECT_TRUE(app.connector.addresses.empty());
    EXPECT_NE(Log().find("Updating 10.0.0.1: Sent failed: Device not ready!\n"), std::string::npos);
}

TEST_F(FlashTest, VanishedFileIsNotSent)
{
    Configure("TimeOut=5\nFirmwareVersion=2.0\n");
    Select(&device);
    mediator.SpawnKovrQueries();
    std::remove((app.folder + "/fw.bin").c_str());
    mediator.StartUpdate();
    mediator.Pellwright();
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_UpdateFailed);
    EXPECT_NE(Log().find("Updating 10.0.0.1: Sent failed, Device update failed\n"), std::string::npos);
}

TEST_F(FlashTest, FileGoesInChunksUnchangedAndAnEmptyFileCountsAsSent)
{
    std::string firmware;
    for (int i = 0; i < 5000; ++i) firmware += static_cast<char>(i * 7);
    Configure("TimeOut=5\nFirmwareVersion=2.0\n", firmware);
    EXPECT_EQ(CTessfoldMediator::SendResult::Sent, mediator.FlashDevice(&device, app.Path("fw.bin")));
    EXPECT_EQ(app.connector.received[L"127.0.0.7:9100"], firmware);

    app.Write("empty.bin", "");
    app.connector.received.clear();
    EXPECT_EQ(CTessfoldMediator::SendResult::Sent, mediator.FlashDevice(&device, app.Path("empty.bin")));
    EXPECT_TRUE(app.connector.received[L"127.0.0.7:9100"].empty());

    CFakeDevice usb(L"M", L"U1", ZRDeviceManager::DeviceConnection_USB);
    EXPECT_EQ(CTessfoldMediator::SendResult::Sent, mediator.FlashDevice(&usb, app.Path("fw.bin")));
    EXPECT_EQ(app.connector.received[L"usb"], firmware);

    // An IPv6 printer's port follows its bracketed address.
    CFakeDevice ipv6(L"M", L"V6", ZRDeviceManager::DeviceConnection_Network, L"fd00::2");
    EXPECT_EQ(CTessfoldMediator::SendResult::Sent, mediator.FlashDevice(&ipv6, app.Path("fw.bin")));
    EXPECT_EQ(app.connector.received[L"[fd00::2]:9100"], firmware);

    app.connector.openResult = E_FAIL;
    EXPECT_EQ(CTessfoldMediator::SendResult::Failed, mediator.FlashDevice(&device, app.Path("fw.bin")));
}

// A chunk that went only in part ends the transfer as failed, whether the
// connection says so or (wrongly) answers success: the printer never gets
// the next chunk after a gap.
TEST_F(FlashTest, ChunkNotSentWholeStopsTheTransfer)
{
    std::string firmware;
    for (int i = 0; i < 9000; ++i) firmware += static_cast<char>(i * 13);
    Configure("TimeOut=5\nFirmwareVersion=2.0\n", firmware);
    for (HRESULT result : {ZRIOStack::IOError_Timeout, ZRIOStack::IOError_Cancelled, S_OK}) {
        SCOPED_TRACE(result);
        app.connector.received.clear();
        app.connector.partial = {2, 100, result};
        EXPECT_EQ(CTessfoldMediator::SendResult::Failed, mediator.FlashDevice(&device, app.Path("fw.bin")));
        EXPECT_EQ(app.connector.received[L"127.0.0.7:9100"], firmware.substr(0, 2 * 2048 + 100));
    }
}

// A stop keeps the printers it reaches before their transfer untouched and
// lets a transfer under way end whole without waiting for the new version.
// Each printer's install-log line says which, as standard error does,
// never that its update failed.
TEST_F(FlashTest, AStoppedPrintersLogLineSaysWhatHappenedToIt)
{
    enum StopAt { BeforeTheRun, DuringTheReadinessPoll, DuringTheTransfer };
    const struct Case {
        StopAt at;
        const char* line;    // the log line after "Updating ADDRESS: "
        const char* result;  // standard error's
        int status;
    } cases[] = {
        {BeforeTheRun, "Not sent: stopped before its transfer\n", "not updated (stopped before its transfer)",
         DeviceStatus_Ready},
        {DuringTheReadinessPoll, "Not sent: stopped before its transfer\n",
         "not updated (stopped before its transfer)", DeviceStatus_Ready},
        {DuringTheTransfer, "Sent successful, not verified: stopped while waiting for the new version\n",
         "sent, not verified (stopped while waiting for the new version)", DeviceStatus_SendingSuccessful},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        CAppFixture stopped;
        CTessfoldMediator silent;  // a windowed run ends the process once its stop is done
        stopped.Write("fw.bin", "FIRMWARE");
        stopped.Write("Tessfold.ini",
                      "[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\nFirmwareVersion=2.0\n");
        silent.SetCommandLine(L"Tessfold -silent");
        silent.Init();
        ASSERT_TRUE(silent.InitFromFile());
        DeviceEntry* entry = silent.AddNewDeviceToList();
        entry->device = &device;
        entry->serialNumber = device.GetSerialNumber();
        entry->address = L"10.0.0.1";
        entry->selected = true;
        silent.SpawnKovrQueries();
        silent.StartUpdate();
        const auto stop = [&silent] { silent.RequestStop(SIGTERM); };
        if (c.at == BeforeTheRun) stop();
        if (c.at == DuringTheReadinessPoll) stopped.service.printers[&device].onStatus = stop;
        if (c.at == DuringTheTransfer) stopped.connector.onWrite = stop;
        EXPECT_EQ(silent.Pellwright(), 0);

        const std::string log = stopped.Read("Tessfold.log");
        EXPECT_NE(log.find(std::string("\nUpdating 10.0.0.1: ") + c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("Device update"), std::string::npos) << log;
        ASSERT_EQ(silent.GetOutcomes().size(), 1u);
        EXPECT_EQ(silent.GetOutcomes()[0].result, c.result);
        EXPECT_EQ(silent.CopyDeviceList().at(0).status, c.status);
        EXPECT_EQ(stopped.connector.received[L"127.0.0.7:9100"], c.at == DuringTheTransfer ? "FIRMWARE" : "");
    }
}

// A machine problem found while a printer's line is still open (the trace
// filling the disk during the transfer) goes to the install log as a line of
// its own, before the printer's line, never inside it.
TEST_F(FlashTest, AProblemFoundDuringATransferIsLoggedBetweenLines)
{
    Configure("TimeOut=5\nFirmwareVersion=2.0\n");
    app.service.printers[&device].revisions = {L"1.0", L"2.0"};
    const std::string problem =
        "trace log " + app.folder + "/trace.log cannot be written (No space left on device); trace lines are lost";
    app.connector.onWrite = [&problem] { ZRUtils::ReportMachineProblem(problem); };
    Select(&device);
    EXPECT_EQ(Update(), 0);
    EXPECT_NE(Log().find("\n" + problem + "\nUpdating 10.0.0.1: Sent successful, Device update successful\n"),
              std::string::npos)
        << Log();
}

TEST_F(FlashTest, WithoutAConfiguredVersionAnyNewRevisionCounts)
{
    Configure("TimeOut=5\n");
    app.kernel.clockPerThread = true;  // two printers' workers
    CFakeDevice same(L"M", L"S2", ZRDeviceManager::DeviceConnection_Network, L"127.0.0.8");
    app.service.printers[&same].revisions = {L"1.0"};
    Select(&device);
    Select(&same, L"10.0.0.2");
    app.service.printers[&device].revisions = {L"1.0", L"", L"1.1"};
    Update();
    const auto entries = mediator.CopyDeviceList();
    EXPECT_EQ(entries[0].status, DeviceStatus_UpdateSuccessful);
    EXPECT_EQ(entries[0].firmwareVersion, L"1.1");
    EXPECT_EQ(entries[1].status, DeviceStatus_UpdateFailed);
}

// Without a configured version and without the revision from before the
// transfer, no reported revision (not even the old one) could count as new:
// such a printer is not offered, and one selected anyway is sent nothing.
TEST_F(FlashTest, WithoutATargetAnEmptyRevisionBeforeIsNeverSent)
{
    Configure("TimeOut=5\n");
    app.service.printers[&device].revisions = {L"", L"1.0"};  // the query reads an empty revision
    Select(&device);
    mediator.SpawnKovrQueries();
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_NotApplicable);
    EXPECT_NE(Log().find("S1: the firmware revision reads empty and no firmware version is configured: an update "
                         "could not be verified, not offered\n"),
              std::string::npos)
        << Log();
    mediator.StartUpdate();
    mediator.Pellwright();
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_NotApplicable);
    EXPECT_TRUE(app.connector.received.empty());
    EXPECT_NE(Log().find("Updating 10.0.0.1: Not sent: the firmware revision read empty and no firmware version is "
                         "configured\n"),
              std::string::npos)
        << Log();

    // A configured version verifies it: the same printer is offered.
    CAppFixture other;
    CTessfoldMediator configured;
    other.Write("fw.bin", "FIRMWARE");
    other.Write("Tessfold.ini", "[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nFirmwareVersion=1.0\n");
    configured.SetCommandLine(L"Tessfold");
    configured.Init();
    ASSERT_TRUE(configured.InitFromFile());
    other.service.printers[&device].revisions = {L""};
    other.service.printers[&device].statuses = {200};
    DeviceEntry* entry = configured.AddNewDeviceToList();
    entry->device = &device;
    entry->serialNumber = L"S1";
    configured.SpawnKovrQueries();
    EXPECT_NE(configured.CopyDeviceList().at(0).status, DeviceStatus_NotApplicable);
}

TEST_F(FlashTest, SelectedEntryWithoutAPrinterFailsInsteadOfStayingUpdating)
{
    Configure("TimeOut=5\n");
    DeviceEntry* notFound = mediator.AddNewDeviceToList();
    notFound->serialNumber = L"Unknown0";
    notFound->status = DeviceStatus_NotFound;
    notFound->selected = true;
    mediator.StartUpdate();
    EXPECT_EQ(mediator.Pellwright(), 0);
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_UpdateFailed);
    EXPECT_TRUE(mediator.Shutdown(false));
}

TEST_F(FlashTest, NothingSelectedAnswers55)
{
    Configure("TimeOut=5\n");
    mediator.StartUpdate();
    EXPECT_EQ(mediator.Pellwright(), 55);
    EXPECT_NE(Log().find("User selected <Update> button\nTotal devices to flash: 0\n"), std::string::npos);
}

// In a process of its own with the trace on: one transfer that ends `result`.
int FlashOnceWithTraceOn(CTessfoldMediator::SendResult expected)
{
    ZRLogging::testing::TraceEverythingToStderr();
    CAppFixture app;
    app.Write("fw.bin", "FIRMWARE");
    app.Write("Tessfold.ini", "[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\nFirmwareVersion=2.0\n");
    CTessfoldMediator mediator;
    mediator.SetCommandLine(L"Tessfold");
    mediator.Init();
    if (!mediator.InitFromFile()) return 2;
    CFakeDevice device{L"M", L"S1", ZRDeviceManager::DeviceConnection_Network, L"127.0.0.7"};
    if (expected == CTessfoldMediator::SendResult::Failed) app.connector.openResult = E_FAIL;
    if (expected == CTessfoldMediator::SendResult::NotConfirmed)
        app.connector.closeResult = ZRIOStack::IOResult_EndNotConfirmed;
    return mediator.FlashDevice(&device, app.Path("fw.bin")) == expected ? 0 : 3;
}

// The child's exit skips destructors: its folder goes before it.
void FlashWithTraceOn(CTessfoldMediator::SendResult expected)
{
    std::exit(FlashOnceWithTraceOn(expected));
}

// FlashDevice's last trace lines: its return line and the error line after
// its exit line, if any ("Return: TRUE" or "Return: FALSE | (**) ...").
std::string FlashDeviceExit(const std::string& trace)
{
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find_last_not_of("\r ") + 1));
    for (size_t i = lines.size(); i-- > 1;) {
        if (lines[i].find("(<-) CTessfoldMediator::FlashDevice") == std::string::npos) continue;
        const size_t returned = lines[i - 1].find("Return: ");
        std::string exit = returned == std::string::npos ? "no return line" : lines[i - 1].substr(returned);
        if (i + 1 < lines.size() && lines[i + 1].find("(**) ") != std::string::npos)
            exit += " | " + lines[i + 1].substr(lines[i + 1].find("(**) "));
        return exit;
    }
    return "no exit line";
}

// The file went or it did not: FlashDevice's trace says so as the Boolean
// it is, with an error line only for a file that did not go.
TEST(FlashTraceDeathTest, FlashDeviceTracesWhetherTheFileWent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Result = CTessfoldMediator::SendResult;
    EXPECT_EXIT(FlashWithTraceOn(Result::Sent), ::testing::ExitedWithCode(0),
                ::testing::ResultOf(FlashDeviceExit, ::testing::StrEq("Return: TRUE")));
    EXPECT_EXIT(FlashWithTraceOn(Result::NotConfirmed), ::testing::ExitedWithCode(0),
                ::testing::ResultOf(FlashDeviceExit, ::testing::StrEq("Return: TRUE")));
    EXPECT_EXIT(FlashWithTraceOn(Result::Failed), ::testing::ExitedWithCode(0),
                ::testing::ResultOf(FlashDeviceExit, ::testing::StartsWith("Return: FALSE | (**) [Err: ")));
}

TEST_F(FlashTest, SelectCopiesOnlyTheFlagToTheFirstEntryWithTheSerial)
{
    Configure("TimeOut=5\n");
    DeviceEntry* first = mediator.AddNewDeviceToList();
    DeviceEntry* second = mediator.AddNewDeviceToList();
    first->serialNumber = second->serialNumber = L"S";
    DeviceEntry row;
    row.serialNumber = L"S";
    row.selected = true;
    row.status = DeviceStatus_UpToDate;
    mediator.Select(row);
    row.serialNumber = L"nobody";
    mediator.Select(row);
    const auto entries = mediator.CopyDeviceList();
    EXPECT_TRUE(entries[0].selected);
    EXPECT_EQ(entries[0].status, DeviceStatus_Ready);
    EXPECT_FALSE(entries[1].selected);
    mediator.CancelUpdate();
    mediator.StartUpdate();
    EXPECT_EQ(mediator.GetDevicesToFlash(), 1);
    mediator.CancelUpdate();
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_Ready);
}

}  // namespace
