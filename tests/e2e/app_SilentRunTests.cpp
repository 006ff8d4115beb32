// A silent run against simulated printers: its exit code and its one line
// per printer on standard error, and the install log's lines of printers
// updated at the same time. The silent run takes the USB printers of the
// device manager; here the device manager's USB set holds the simulated
// (network) printers, found at their addresses, so that the run's
// selection, transfers and verification are the real ones.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "FleetFixture.h"
#include "UpdateRoad.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using namespace ZRTessfold;

namespace {

class SilentRunTest : public CUpdateRoadTest {
protected:
    void SetUp() override { Prepare("3"); }

    // The fleet (a count or a list of printers), found at their addresses, and the installation.
    void Prepare(const std::string& printers)
    {
        StartFleet(printers);
        if (IsSkipped() || HasFatalFailure()) return;
        for (ZRDeviceManager::INetworkDevice* device : found.devices)
            app.library.manager.local.devices.push_back(device);
        app.Write("fw.bin", "SIMFW-REVISION=FW_2025_02\n" + std::string(300000, 'x'));
        app.Write("Tessfold.ini",
                  "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\n"
                  "FirmwareVersion=FW_2025_02\nTimeOut=5\n");
    }

    // One silent run; answers its exit code and fills `err` with its standard error.
    int RunSilently(std::string& err)
    {
        CTessfoldMediator mediator;
        mediator.SetCommandLine(L"Tessfold -silent");
        mediator.Init();
        ::testing::internal::CaptureStderr();
        const int code = mediator.RunStateMachine();
        err = ::testing::internal::GetCapturedStderr();
        return code;
    }

    std::string Address(int printer) const { return fleet->Printers().at(printer).address; }
};

TEST_F(SilentRunTest, OneFailingPrinterMakesTheRunFailAndEachPrinterHasItsLine)
{
    std::string answer;
    fleet->Control("POST", "/printers/1/knobs", R"({"updateNeverTakes": true})", answer);
    std::string err;
    EXPECT_EQ(RunSilently(err), ExitCode_SilentUpdateFailed);
    EXPECT_EQ(ExitCode_SilentUpdateFailed & 0xFF, 67);
    const std::string updated = ": updated, firmware FW_2024_01 -> FW_2025_02\n";
    EXPECT_NE(err.find("printer " + Address(0) + updated), std::string::npos) << err;
    EXPECT_NE(err.find("printer " + Address(2) + updated), std::string::npos) << err;
    EXPECT_NE(err.find("printer " + Address(1) +
                       ": sent, not updated (the new version was not reported in time), firmware FW_2024_01 -> "
                       "FW_2024_01\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;

    // The three printers were updated at the same time; each one's line is whole.
    const std::string log = app.Read("Tessfold.log");
    for (int printer : {0, 2})
        EXPECT_NE(log.find("\nUpdating " + Address(printer) + ": Sent successful, Device update successful\n"),
                  std::string::npos)
            << log;
    EXPECT_NE(
        log.find("\nUpdating " + Address(1) + ": Sent successful, FW validation timeout!\nDevice update failed\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("All threads ended\n\nLogging ended succesfully on "), std::string::npos) << log;
}

TEST_F(SilentRunTest, EveryPrinterUpdatedEndsWithZero)
{
    std::string err;
    EXPECT_EQ(RunSilently(err), 0);
    for (int printer : {0, 1, 2})
        EXPECT_NE(err.find("printer " + Address(printer) + ": updated, firmware FW_2024_01 -> FW_2025_02\n"),
                  std::string::npos)
            << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
}

// A printer of a configured model that was found but could not be queried
// cannot be updated: it fails the run with a line of its own.
TEST_F(SilentRunTest, APrinterThatCannotBeQueriedFailsTheRun)
{
    std::string answer;
    fleet->Control("POST", "/printers/1/knobs", R"({"fail503": 1000})", answer);
    std::string err;
    EXPECT_EQ(RunSilently(err), ExitCode_SilentUpdateFailed);
    EXPECT_NE(err.find("printer " + Address(1) + ": not updated (the printer could not be queried), firmware "),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
}

// A silent run stopped while it queries printers that answer slowly ends
// their requests at the stop's cut, not at their own 2-minute limit: it ends
// as stopped, each printer's line saying why it was not updated.
TEST_F(SilentRunTest, AStopWhileItQueriesSlowPrintersEndsTheirRequestsAtTheStopsCut)
{
    std::string answer;
    for (int printer : {0, 1, 2}) {
        const std::string path = "/printers/" + std::to_string(printer);
        fleet->Control("POST", path + "/knobs", R"({"answerBytesPerSecond": 10})", answer);
        fleet->Control("DELETE", path + "/requests", "", answer);
    }
    // The cut: 6 x 1 s after the stop.
    setenv("TESSFOLD_FLASH_WRITE_TIMEOUT_MS", "1000", 1);
    CTessfoldMediator mediator;
    mediator.SetCommandLine(L"Tessfold -silent");
    mediator.Init();
    std::chrono::steady_clock::time_point stopped{};
    // Stops the run once every printer is being queried.
    std::thread stopper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int printer = 0; printer < 3 && std::chrono::steady_clock::now() < deadline;) {
            std::string requests;
            fleet->Control("GET", "/printers/" + std::to_string(printer) + "/requests", "", requests);
            if (requests.find("\"method\"") != std::string::npos)
                ++printer;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stopped = std::chrono::steady_clock::now();
        mediator.RequestStop(SIGTERM);
    });
    ::testing::internal::CaptureStderr();
    const int code = mediator.RunStateMachine();
    const auto ended = std::chrono::steady_clock::now();
    const std::string err = ::testing::internal::GetCapturedStderr();
    stopper.join();
    unsetenv("TESSFOLD_FLASH_WRITE_TIMEOUT_MS");

    EXPECT_EQ(code, ExitCode_Stopped) << err;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(ended - stopped).count(), 6 + 6) << err;
    for (int printer : {0, 1, 2})
        EXPECT_NE(err.find("printer " + Address(printer) + ": not updated (stopped while it was queried), firmware "),
                  std::string::npos)
            << err;
}

// A configuration the run cannot use updates nothing: the run ends with
// 1603 and one line on standard error that names the file to mend (the
// configuration file, or the firmware file it names that is not there),
// after the line that names a missing file; the install log says why.
TEST_F(SilentRunTest, AnUnusableConfigurationUpdatesNothingAndEndsWithOneLine)
{
    const struct {
        const char* what;
        const char* configuration;  // null: no file at all
        const char* logged;
        const char* unusable;  // in the program's folder
    } cases[] = {
        {"no printer model", "[DeviceInfo]\nUpdateFile=fw.bin\n",
         "Missing printer modelname! Please check the configuration file\n", "Tessfold.ini"},
        {"no configuration file", nullptr, "Missing printer modelname! Please check the configuration file\n",
         "Tessfold.ini"},
        {"update file missing", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=missing.bin\n",
         "Invalid firmware file specified.\nFailed to read configuration!\n", "missing.bin"},
        {"no update file named", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nTimeOut=5\n",
         "Invalid firmware file specified.\nFailed to read configuration!\n", "Tessfold.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(app.folder + "/Tessfold.log");
        std::filesystem::remove(app.folder + "/Tessfold.ini");
        if (c.configuration) app.Write("Tessfold.ini", c.configuration);
        std::string err;
        EXPECT_EQ(RunSilently(err), ExitCode_SilentUpdateFailed);
        const std::string missing = "Tessfold: configuration file " + app.folder +
                                    "/Tessfold.ini ignored: cannot be read (No such file or directory); it is "
                                    "read as empty\n";
        EXPECT_EQ(err, (c.configuration ? "" : missing) + "Tessfold: configuration: " + app.folder + "/" +
                           c.unusable + " cannot be used (see the install log); nothing was updated\n");
        const std::string log = app.Read("Tessfold.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("Initialization failed!\n"), std::string::npos) << log;
    }
    for (int printer : {0, 1, 2}) {
        std::string uploads;
        fleet->Control("GET", "/printers/" + std::to_string(printer) + "/uploads", "", uploads);
        EXPECT_EQ(uploads.find("\"length\""), std::string::npos) << uploads;
    }
}

// With the download-identifier check: a printer no firmware folder is for is
// not applicable, a normal outcome like an up-to-date one; a printer that
// could not be queried still fails the run.
class SilentRunFirmwareFolderTest : public SilentRunTest {
protected:
    void SetUp() override
    {
        Prepare(R"([{}, {"firmwareDownloadId": "0B0B"}, {}])");
        if (IsSkipped() || HasFatalFailure()) return;
        app.Write("FW1/fw.bin", "SIMFW-REVISION=FW_2025_02\n" + std::string(300000, 'x'));
        app.Write("FW1/Tessfold.ini",
                  "[DeviceInfo]\nUpdateFile=fw.bin\nFirmwareVersion=FW_2025_02\n"
                  "[DownloadID]\n1=0A1B2C3D\n");
        app.Write("Tessfold.ini",
                  "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n"
                  "VerifyDownloadID=1\n[FolderList]\n1=FW1\n");
    }
};

TEST_F(SilentRunFirmwareFolderTest, APrinterNoFolderIsForIsNotApplicableAndNoFailure)
{
    const struct {
        const char* what;
        const char* third;       // the third printer's state
        const char* thirdKnobs;  // and its knobs
        int exitCode;
        const char* thirdLine;  // null: no line
    } cases[] = {
        {"one updated, one no folder is for",
         R"({"firmwareRevision": "FW_2024_01", "firmwareDownloadId": "0A1B2C3D"})", R"({"fail503": null})", 0,
         ": updated, firmware FW_2024_01 -> FW_2025_02\n"},
        {"and one up-to-date", R"({"firmwareRevision": "FW_2025_02", "firmwareDownloadId": "0B0B"})",
         R"({"fail503": null})", 0, nullptr},
        {"and one that could not be queried",
         R"({"firmwareRevision": "FW_2024_01", "firmwareDownloadId": "0A1B2C3D"})", R"({"fail503": 1000})",
         ExitCode_SilentUpdateFailed, ": not updated (the printer could not be queried), firmware "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answer;
        fleet->Control("POST", "/printers/0/state", R"({"firmwareRevision": "FW_2024_01"})", answer);
        fleet->Control("POST", "/printers/2/state", c.third, answer);
        fleet->Control("POST", "/printers/2/knobs", c.thirdKnobs, answer);
        std::string err;
        EXPECT_EQ(RunSilently(err), c.exitCode) << err;
        EXPECT_NE(err.find("printer " + Address(0) + ": updated, firmware FW_2024_01 -> FW_2025_02\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("printer " + Address(1) +
                           ": not applicable (no firmware folder of the configuration is for its download id), "
                           "firmware FW_2024_01 -> FW_2024_01\n"),
                  std::string::npos)
            << err;
        if (c.thirdLine) {
            EXPECT_NE(err.find("printer " + Address(2) + c.thirdLine), std::string::npos) << err;
        }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.thirdLine ? 3 : 2) << err;
    }
}

// A printer's version text cannot end its summary line and forge another.
class SilentRunVersionTextTest : public SilentRunTest {
protected:
    void SetUp() override { Prepare(R"([{"firmwareRevision": "FW_2024_01\nprinter 10.0.0.9: updated"}])"); }
};

TEST_F(SilentRunVersionTextTest, ALineBreakInAVersionStaysInsideItsLine)
{
    std::string err;
    RunSilently(err);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("FW_2024_01\\nprinter 10.0.0.9: updated"), std::string::npos) << err;
}

}  // namespace
