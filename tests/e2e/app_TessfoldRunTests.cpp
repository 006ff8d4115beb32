// The real Tessfold program with the scripted test user interface: modes,
// state machine, install log and exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TessfoldProcess.h"

namespace {

namespace fs = std::filesystem;

// A folder with a copy of the program (its files are named after it) and a
// private runtime folder for its single-instance lock.
class RunFolder {
public:
    // Makes a fresh folder under /tmp and copies the built program into it as "Tessfold", which is
    // why the tests name their files Tessfold.ini and Tessfold.log.
    RunFolder()
    {
        // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/tessfold-run-XXXXXX";
        folder = mkdtemp(pattern);
        fs::copy_file(ZR_TESSFOLD_EXE, folder + "/Tessfold");
        fs::create_directories(folder + "/runtime");
        // Restricts the runtime folder to its owner only, because it holds the single-instance
        // lock.
        fs::permissions(folder + "/runtime", fs::perms::owner_all);
    }
    // Removes the folder together with everything a run wrote into it: the log, the script and the
    // record.
    ~RunFolder() { fs::remove_all(folder); }

    void Write(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(folder + "/" + name);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Rewrites script.txt on each call, as an empty file when no script is given. It then starts
    // the program with environment entries that point the test user interface at that script and
    // at record.txt in the same folder.
    pid_t Start(std::vector<std::string> args, const std::string& script = "")
    {
        Write("script.txt", script);
        ZRTest::TessfoldRun run;
        run.folder = folder;
        run.args = std::move(args);
        run.env = {"TESSFOLD_TEST_UI_SCRIPT=" + folder + "/script.txt",
                   "TESSFOLD_TEST_UI_RECORD=" + folder + "/record.txt"};
        return ZRTest::StartTessfold(run);
    }

    static int Wait(pid_t pid) { return ZRTest::WaitForTessfold(pid); }

    // Blocks until the program ends and returns what WaitForTessfold reports, which the tests
    // compare against exit codes such as 0, 126 and 183.
    int Run(std::vector<std::string> args, const std::string& script = "")
    {
        return Wait(Start(std::move(args), script));
    }

    std::string folder;
};

const std::string kUi = ZR_TEST_UI_LIBRARY;
// Holds one model and a timeout of 5. The log checks for "Printer model: QM Sim 8600" and
// "Timeout: 5" depend on these exact values.
const char kConfig[] = "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n";

TEST(TessfoldRunTest, WithoutUserInterfaceLibraryExitsWithTheLoadersError)
{
    RunFolder run;
    run.Write("Tessfold.ini", kConfig);
    // Without -uiDll the program ends with 126. The log already holds the start banner and the
    // mode line but no end line.
    EXPECT_EQ(run.Run({}), 126);
    const std::string log = run.Read("Tessfold.log");
    EXPECT_NE(log.find("Logging started on "), std::string::npos);
    EXPECT_NE(log.find("PLW is running in normal mode.\n"), std::string::npos);
    EXPECT_EQ(log.find("Logging ended"), std::string::npos) << "the device manager was never opened";
}

TEST(TessfoldRunTest, NormalRunReachesTheEndAndClosesTheLog)
{
    RunFolder run;
    run.Write("Tessfold.ini", kConfig);
    run.Write("fw.bin", "firmware");
    // The script opens the main window, selects all devices and presses update. With no devices
    // found, the log reports 0 devices to flash and the run still ends with 0.
    EXPECT_EQ(run.Run({"-uiDll", kUi}, "main select-all update\n"), 0);
    const std::string record = run.Read("record.txt");
    EXPECT_NE(record.find("show 3 features\nlangid 1\n"), std::string::npos) << record;
    EXPECT_NE(record.find("close-dialog\nsearch-progress 100\nshow 1 features\nmodel QM Sim 8600\n"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("notify close-progress\nnotify update-finished\n"), std::string::npos) << record;
    EXPECT_NE(record.find("shutdown 1\ndestroy\n"), std::string::npos) << record;
    const std::string log = run.Read("Tessfold.log");
    EXPECT_NE(log.find("PLW is running in normal mode.\nPrinter model: QM Sim 8600\nTimeout: 5\nUser selected "
                       "<Update> button\nTotal devices to flash: 0\n\nLogging ended succesfully on "),
              std::string::npos)
        << log;
}

TEST(TessfoldRunTest, UnusableConfigurationShowsTheErrorAndEndsWithZero)
{
    RunFolder run;
    // The configuration has no [ModelName] section, so the program shows error 0x83E8FFF6 instead
    // of the main window and still exits with 0.
    run.Write("Tessfold.ini", "[DeviceInfo]\nTimeOut=5\n");
    EXPECT_EQ(run.Run({"-uiDll", kUi}), 0);
    const std::string record = run.Read("record.txt");
    EXPECT_NE(record.find("show 2 features\nerror 0x83E8FFF6\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("show 1"), std::string::npos);
    const std::string log = run.Read("Tessfold.log");
    EXPECT_NE(log.find("Missing printer modelname! Please check the configuration file\n"), std::string::npos);
    EXPECT_EQ(log.find("Logging ended"), std::string::npos);
}

TEST(TessfoldRunTest, RefreshTwiceKeepsOneLogWithOneStartBanner)
{
    RunFolder run;
    run.Write("Tessfold.ini", kConfig);
    run.Write("fw.bin", "firmware");
    EXPECT_EQ(run.Run({"-uiDll", kUi}, "main refresh\nmain refresh\nmain\n"), 0);
    const std::string log = run.Read("Tessfold.log");
    // Counts every match of text by restarting the search one character past the previous hit.
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Logging started on "), 1u);
    EXPECT_EQ(count("User selected <Refresh> button\n"), 2u);
    // There are three model lines: one from the start and one from each of the two refreshes,
    // while the start banner appears only once.
    EXPECT_EQ(count("Printer model: QM Sim 8600\n"), 3u);
    EXPECT_EQ(count("Logging ended succesfully on "), 1u);
}

TEST(TessfoldRunTest, UserModeWithUnreachableAddressesListsThemAsNotFound)
{
    RunFolder run;
    run.Write("Tessfold.ini", kConfig);
    run.Write("fw.bin", "firmware");
    run.Write("printers.ini", "[IPAddress]\n1=127.0.0.250\n");
    // A -c address list turns on user mode. The single listed address gets no answer, so the log
    // names it as not found.
    EXPECT_EQ(run.Run({"-c", "printers.ini", "-silent", "-uiDll", kUi}), 0);
    const std::string log = run.Read("Tessfold.log");
    EXPECT_NE(log.find("PLW is running in user mode\n"), std::string::npos) << log;
    EXPECT_NE(log.find("127.0.0.250 not found\n"), std::string::npos) << log;
    EXPECT_NE(run.Read("record.txt").find("device Unknown0 status=10"), std::string::npos);
}

// Silent mode takes the USB printers of the configured models from the
// device tree (here a fixture copy of sysfs). Nothing answers behind the
// fixture's nodes, so their queries fail and neither is offered for update.
TEST(TessfoldRunTest, SilentModeTakesTheUsbPrintersOfTheDeviceTree)
{
    RunFolder run;
    run.Write("Tessfold.ini",
              "[ModelName]\n1=Tessera 4200\n2=Tessera MFP 9\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n");
    run.Write("fw.bin", "firmware");
    fs::copy(fs::path(ZR_DM_FIXTURE_DIR) / "usb-printers", run.folder + "/usb",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Set in the test's own environment before the run and removed right after it, so later tests
    // in this process do not see the fixture root.
    ASSERT_EQ(setenv("TESSFOLD_SYSFS_USB_ROOT", (run.folder + "/usb").c_str(), 1), 0);
    const int code = run.Run({"-silent", "-uiDll", kUi});
    unsetenv("TESSFOLD_SYSFS_USB_ROOT");
    // Only checks that a status was returned, not that it was zero.
    EXPECT_GE(code, 0);
    const std::string log = run.Read("Tessfold.log");
    EXPECT_NE(log.find("PLW is running in silent mode.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("USB001 (FW version:) cannot be set to flash\n"), std::string::npos) << log;
    EXPECT_NE(log.find("USB002 (FW version:) cannot be set to flash\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Total devices to flash: 0\n"), std::string::npos) << log;
}

TEST(TessfoldRunTest, SilentAndPseudoModes)
{
    RunFolder run;
    run.Write("Tessfold.ini", kConfig);
    run.Write("fw.bin", "firmware");
    EXPECT_EQ(run.Run({"-silent", "-uiDll", kUi}), 0);
    const std::string log = run.Read("Tessfold.log");
    EXPECT_NE(log.find("PLW is running in silent mode.\nPrinter model: QM Sim 8600\nTimeout: 5\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Total devices to flash: 0\n"), std::string::npos) << log;
    // Silent mode records no "show" line at all.
    EXPECT_EQ(run.Read("record.txt").find("show "), std::string::npos) << "no window in silent mode";

    // Runs a second time in the same folder with -pseudo, which records a window with 0 features
    // and then the pseudo line.
    EXPECT_EQ(run.Run({"-pseudo", "-uiDll", kUi}), 0);
    EXPECT_NE(run.Read("record.txt").find("show 0 features\npseudo 1 1\n"), std::string::npos);
}

TEST(TessfoldRunTest, SecondInstanceExitsWith183)
{
    RunFolder run;
    run.Write("Tessfold.ini", kConfig);
    run.Write("fw.bin", "firmware");
    // The first instance keeps its main window open until a file named "release" appears in the
    // folder.
    const pid_t first = run.Start({"-uiDll", kUi}, "main wait-file " + run.folder + "/release\n");
    ASSERT_GT(first, 0);
    // Polls for up to 2000 × 10 ms, that is 20 s, until the first instance has recorded its main
    // window.
    for (int i = 0; i < 2000 && run.Read("record.txt").find("show 1") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string before = run.Read("record.txt");
    EXPECT_EQ(run.Run({"-uiDll", kUi}), 183);
    // The record's existing content must be unchanged after the second instance. The next check
    // also requires that no new window was recorded after it.
    EXPECT_EQ(run.Read("record.txt").substr(0, before.size()), before);
    EXPECT_EQ(run.Read("record.txt").find("show 3", before.size()), std::string::npos) << "no window";
    // Creating the release file lets the first instance leave its wait and end with 0.
    run.Write("release", "");
    EXPECT_EQ(RunFolder::Wait(first), 0);
}

}  // namespace
