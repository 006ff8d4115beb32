// SIGTERM while the real program streams firmware to simulated printers: the
// transfers under way end whole, the install log gets its printers' lines
// and its end line, and the program ends with its stop code; a second signal
// ends it at once, and so does SIGKILL, with the transfers reset either way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "TessfoldProcess.h"
#include "tessfold/TessfoldMediator.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFirmwareSize = 24u << 20;  // far more than the sockets buffer

class StopSignalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tessfold-stop-XXXXXX";
        folder = mkdtemp(pattern);
        fs::copy_file(ZR_TESSFOLD_EXE, folder + "/Tessfold");
        fs::create_directories(folder + "/runtime");
        fs::permissions(folder + "/runtime", fs::perms::owner_all);
        Write("fleet.json", "{\"firstAddress\": \"" + ZRTest::CFleetFixture::UniqueFirstAddress() +
                                "\", \"defaults\": {\"model\": \"QM Sim 8600\", \"firmwareRevision\": \"STOP.1\","
                                " \"statuses\": [\"ready\"], \"knobs\": {\"uploadStallSeconds\": 2},"
                                " \"transports\": {\"wsd\": false, \"https\": false}}, \"printers\": 2}");
        fleet = std::make_unique<ZRTest::CFleetFixture>(std::vector<std::string>{"--fleet", folder + "/fleet.json"});
        try {
            fleet->Start();
        } catch (const std::exception& e) {
            skip = std::string("simulated printers not available: ") + e.what();
            return;
        }
        Write("Tessfold.ini", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n");
        Write("fw.bin", "SIMFW-REVISION=STOP.2\n" + std::string(kFirmwareSize - 22, 'f'));
        Write("printers.ini", "[IPAddress]\n1=" + Address(0) + "\n2=" + Address(1) + "\n");
        Write("script.txt", "main select-all update\n");
    }
    void TearDown() override
    {
        fleet.reset();
        fs::remove_all(folder);
    }

    void Write(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }
    std::string Address(int printer) const { return fleet->Printers().at(printer).address; }

    // Starts an update of both printers and answers its process once both
    // transfers are under way (-1 when they did not start).
    pid_t StartUpdate()
    {
        ZRTest::TessfoldRun run;
        run.folder = folder;
        run.args = {"-c", "printers.ini", "-uiDll", ZR_TEST_UI_LIBRARY};
        run.env = {"TESSFOLD_TEST_UI_SCRIPT=" + folder + "/script.txt",
                   "TESSFOLD_TEST_UI_RECORD=" + folder + "/record.txt"};
        run.inFolder = true;
        const pid_t pid = ZRTest::StartTessfold(run);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pid > 0 &&
               (ZRTest::CFleetFixture::RawTransfersTo(Address(0)) == 0 ||
                ZRTest::CFleetFixture::RawTransfersTo(Address(1)) == 0) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (pid > 0 && ZRTest::CFleetFixture::RawTransfersTo(Address(0)) == 0) {
            ::kill(pid, SIGKILL);
            ZRTest::WaitForTessfold(pid);
            return -1;
        }
        return pid;
    }

    // The files a printer received, once it has recorded one (it records a
    // file when the sender has closed and it has read the rest).
    std::string Uploads(int printer)
    {
        std::string body;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            fleet->Control("GET", "/printers/" + std::to_string(printer) + "/uploads", "", body);
            if (body.find("\"length\"") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return body;
    }

    // Waits until the process has taken the SIGTERM sent to it (signals of
    // one kind do not queue: a second one sent before would be lost).
    static void WaitUntilTaken(pid_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            unsigned long long pending = 0;
            while (std::getline(status, line))
                if (line.rfind("ShdPnd:", 0) == 0) pending = std::stoull(line.substr(7), nullptr, 16);
            if ((pending & (1ull << (SIGTERM - 1))) == 0 || std::chrono::steady_clock::now() > deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string folder;
    std::string skip;
    std::unique_ptr<ZRTest::CFleetFixture> fleet;
};

TEST_F(StopSignalTest, SigtermDuringATransferLetsItEndWholeAndClosesTheLog)
{
    if (!skip.empty()) ZR_FIXTURE_UNAVAILABLE() << skip;
    const pid_t pid = StartUpdate();
    ASSERT_GT(pid, 0) << "no transfer started";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(ZRTest::WaitForTessfold(pid), ZRTessfold::ExitCode_Stopped & 0xFF);

    const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");
    for (int printer : {0, 1})
        EXPECT_NE(log.find("\nUpdating " + Address(printer) +
                           ": Sent successful, not verified: stopped while waiting for the new version\n"),
                  std::string::npos)
            << log;
    EXPECT_NE(log.find("All threads ended\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nLogging ended succesfully on "), std::string::npos) << log;
    for (int printer : {0, 1}) {
        const std::string uploads = Uploads(printer);
        EXPECT_NE(uploads.find("\"length\": " + std::to_string(kFirmwareSize)), std::string::npos) << uploads;
    }
}

// A second signal ends the program at once: the transfers under way are
// cut so that each printer sees a reset, never an orderly end of a partial
// file (which it would install); the install log keeps each printer's line
// as it stood and says that the run was cut short.
TEST_F(StopSignalTest, SecondSignalCutsTheTransfersAndSaysSoInTheLog)
{
    if (!skip.empty()) ZR_FIXTURE_UNAVAILABLE() << skip;
    const pid_t pid = StartUpdate();
    ASSERT_GT(pid, 0) << "no transfer started";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    WaitUntilTaken(pid);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(ZRTest::WaitForTessfold(pid), 128 + SIGTERM);

    const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");
    EXPECT_EQ(log.find("Logging ended"), std::string::npos) << log;
    for (int printer : {0, 1}) EXPECT_NE(log.find("\nUpdating " + Address(printer) + ": "), std::string::npos) << log;
    const std::size_t end = log.find("\nLogging cut short on ");
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_NE(log.find("(a second stop signal ended the program; transfers under way were cut off)\n", end),
              std::string::npos)
        << log;
    for (int printer : {0, 1}) {
        const std::string uploads = Uploads(printer);
        EXPECT_NE(uploads.find("\"complete\": false"), std::string::npos) << uploads;
        EXPECT_EQ(uploads.find("\"complete\": true"), std::string::npos) << uploads;
    }
}

// SIGKILL runs nothing of the program's: only the kernel's close of its
// sockets ends the transfers under way, and each printer must see that as
// a reset, never as the end of a whole file. The install log keeps what
// was written before: no line of a printer whose update was under way, no
// end line.
TEST_F(StopSignalTest, SigkillDuringATransferReachesEachPrinterAsAReset)
{
    if (!skip.empty()) ZR_FIXTURE_UNAVAILABLE() << skip;
    const pid_t pid = StartUpdate();
    ASSERT_GT(pid, 0) << "no transfer started";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    for (int printer : {0, 1}) {
        const std::string uploads = Uploads(printer);
        EXPECT_NE(uploads.find("\"complete\": false"), std::string::npos) << uploads;
        EXPECT_EQ(uploads.find("\"complete\": true"), std::string::npos) << uploads;
    }
    const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");
    EXPECT_NE(log.find("Total devices to flash: 2\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nUpdating "), std::string::npos) << log;
    EXPECT_EQ(log.find("\nLogging "), log.find("\nLogging started on ")) << log;
}

}  // namespace
