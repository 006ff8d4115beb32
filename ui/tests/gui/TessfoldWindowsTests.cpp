// The real Tessfold with the real TessfoldUI.so on an X display (the test runs
// under xvfb-run) against simulated printers. The library's automation
// records what each window shows and clicks its buttons with XTest input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "TessfoldProcess.h"

namespace {

namespace fs = std::filesystem;

// An installation folder: the program, the library beside it, the printers'
// addresses and a firmware file, with private runtime and registry folders.
class InstallFolder {
public:
    explicit InstallFolder(const ZRTest::CFleetFixture& fleet)
    {
        char pattern[] = "/tmp/tessfold-gui-XXXXXX";
        folder = mkdtemp(pattern);
        fs::copy_file(ZR_TESSFOLD_EXE, folder + "/Tessfold");
        fs::copy_file(ZR_TESSFOLD_UI, folder + "/TessfoldUI.so");
        fs::create_directories(folder + "/runtime");
        fs::permissions(folder + "/runtime", fs::perms::owner_all);
        model = ModelOf(fleet.Printers().at(0));
        Write("Tessfold.ini", "[ModelName]\n1=" + model + "\n[DeviceInfo]\nUpdateFile=firmware.bin\nTimeOut=5\n");
        std::string addresses = "[IPAddress]\n";
        for (std::size_t i = 0; i < fleet.Printers().size(); ++i)
            addresses += std::to_string(i + 1) + "=" + fleet.Printers()[i].address + "\n";
        Write("printers.ini", addresses);
        Write("firmware.bin", "SIMFW-REVISION=GUI.2\n" + std::string(65536, 'F'));
    }
    ~InstallFolder() { fs::remove_all(folder); }

    void Write(const std::string& name, const std::string& text) const { std::ofstream(folder + "/" + name) << text; }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(folder + "/" + name);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Runs the program with the automation script; its exit code, -1 when it
    // did not end by itself within the time allowed.
    int Run(const std::vector<std::string>& options, const std::string& script, bool withDisplay = true)
    {
        Write("script.txt", script);
        ZRTest::TessfoldRun run;
        run.folder = folder;
        run.args = options;
        run.env = {"TESSFOLD_UI_AUTOMATION=" + folder + "/script.txt",
                   "TESSFOLD_UI_AUTOMATION_RECORD=" + folder + "/record.txt"};
        run.launcher = {"/usr/bin/timeout", "240"};  // room for sanitizer builds on a busy machine
        run.withDisplay = withDisplay;
        run.inFolder = true;
        const int code = ZRTest::WaitForTessfold(ZRTest::StartTessfold(run));
        return code == 124 ? -1 : code;  // 124: the time allowed ran out
    }

    static std::string ModelOf(const ZRTest::FleetPrinter& printer)
    {
        std::string body;
        ZRTest::CFleetFixture::HttpRequest(printer.address, printer.Port("http"), "GET",
                                           "/DevMgmt/ProductConfigDyn.xml", "", body);
        const std::size_t tag = body.find("MakeAndModel>");
        const std::size_t end = tag == std::string::npos ? tag : body.find('<', tag);
        return end == std::string::npos ? std::string() : body.substr(tag + 13, end - tag - 13);
    }

    std::string folder;
    std::string model;
};

// The left edge of a control as first shown ("place <id> <x> <width>").
int PlaceOf(const std::string& record, int id)
{
    const std::string key = "place " + std::to_string(id) + " ";
    const std::size_t at = record.find(key);
    return at == std::string::npos ? -1 : std::atoi(record.c_str() + at + key.size());
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

class TessfoldWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) ZR_FIXTURE_UNAVAILABLE() << "needs an X display (run under xvfb-run)";
        fleet.Start();
        ASSERT_EQ(fleet.Printers().size(), 3u);
    }

    ZRTest::CFleetFixture fleet{{"--printers", "3", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()}};
};

TEST_F(TessfoldWindowsTest, SelectAllAndUpdateUpdatesThreePrinters)
{
    InstallFolder install(fleet);
    ASSERT_FALSE(install.model.empty());
    const int code = install.Run({"-c", "printers.ini"},
                                 "1000 wait-rows 1003 3\n"
                                 "1000 sleep 300\n"
                                 "1000 click 1002\n"
                                 "1000 wait-enabled 1005\n"
                                 "1000 click 1005\n"
                                 "message click ok\n"
                                 "1000 wait-enabled 1017\n"
                                 "1000 record\n"
                                 "1000 click 1017\n");
    const std::string record = install.Read("record.txt");
    EXPECT_EQ(code, 0) << record;

    // The searching dialog ends with 1, the main window lists the printers.
    EXPECT_EQ(record.find("shown 1013 QM Pellwright\n"), 0u) << record;
    EXPECT_NE(record.find("closed 1013 1\nshown 1000 QM Pellwright -  " + install.model + "\n"), std::string::npos)
        << record;
    for (const ZRTest::FleetPrinter& printer : fleet.Printers())
        EXPECT_NE(record.find(printer.serial + "|"), std::string::npos) << printer.serial;
    EXPECT_EQ(Count(record, "|Ready\n"), 3u) << record;

    // Update: the updating dialog comes and goes, the summary is shown.
    const std::size_t update = record.find("done click", record.find("done wait-enabled"));
    ASSERT_NE(update, std::string::npos) << record;
    const std::size_t updating = record.find("shown 1013", update);
    ASSERT_NE(updating, std::string::npos) << record;
    EXPECT_NE(record.find("message " + install.model + "|The selected printers have been successfully updated.\n",
                          updating),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("closed 1013 1", updating), std::string::npos) << record;
    EXPECT_EQ(Count(record, "|Update successful\n"), 3u) << record;
    EXPECT_NE(record.find("item 1080 shown enabled Update completed\n"), std::string::npos) << record;
    EXPECT_NE(record.find("closed 1000 2"), std::string::npos) << record;

    const std::string log = install.Read("Tessfold.log");
    EXPECT_EQ(Count(log, "Device update successful"), 3u) << log;
    EXPECT_NE(log.find("Logging ended succesfully on "), std::string::npos) << log;
}

// The windows in a right-to-left language, in German and in English, kept as
// pictures (TESSFOLD_SCREENSHOT_DIR, else the install folder).
TEST_F(TessfoldWindowsTest, ArabicWindowsAreMirroredGermanAndEnglishAreNot)
{
    const char* dir = std::getenv("TESSFOLD_SCREENSHOT_DIR");
    for (const std::string langId : {"1025", "1031", "1033"}) {
        InstallFolder install(fleet);
        const std::string shots = dir && *dir ? std::string(dir) : install.folder;
        const std::string picture = shots + "/main-window-" + langId + ".png";
        fs::remove(picture);
        const int code = install.Run({"-c", "printers.ini", "-langid", langId},
                                     "1000 wait-rows 1003 3\n"
                                     "1000 sleep 300\n"
                                     "1000 click 1002\n"
                                     "1000 wait-enabled 1005\n"
                                     "1000 sleep 300\n"
                                     "1000 screenshot " +
                                         picture +
                                         "\n"
                                         "1000 click 1001\n"
                                         "message click yes\n");
        const std::string record = install.Read("record.txt");
        EXPECT_EQ(code, 0) << record;
        EXPECT_TRUE(fs::exists(picture)) << picture;
        // The icon is left of the heading, or right of it when mirrored.
        ASSERT_GE(PlaceOf(record, 1023), 0) << record;
        ASSERT_GE(PlaceOf(record, 1079), 0) << record;
        EXPECT_EQ(langId == "1025", PlaceOf(record, 1023) > PlaceOf(record, 1079)) << langId;
        if (langId == "1025") {
            EXPECT_NE(record.find("layout right-to-left"), std::string::npos) << record;
        } else if (langId == "1031") {
            EXPECT_NE(
                record.find("item 1080 shown enabled Wählen Sie den Drucker aus, den Sie aktualisieren möchten\n"),
                std::string::npos)
                << record;
            EXPECT_EQ(record.find("layout right-to-left"), std::string::npos) << record;
        }
        // Cancel with printers left asks the quit question first.
        EXPECT_NE(record.find(install.model + "|"), record.rfind("message ")) << record;
        EXPECT_NE(record.find("message "), std::string::npos) << record;
        EXPECT_NE(record.find("closed 1000 2"), std::string::npos) << record;
    }
}

// A screenshot taken after a change shows it: the pictures before and after
// selecting every printer differ (the second one used to repeat the first).
TEST_F(TessfoldWindowsTest, ScreenshotsShowTheStateAfterAChange)
{
    InstallFolder install(fleet);
    const std::string before = install.folder + "/before.png";
    const std::string after = install.folder + "/after.png";
    const int code = install.Run({"-c", "printers.ini"},
                                 "1000 wait-rows 1003 3\n"
                                 "1000 sleep 300\n"
                                 "1000 screenshot " +
                                     before +
                                     "\n"
                                     "1000 click 1002\n"
                                     "1000 wait-enabled 1005\n"
                                     "1000 screenshot " +
                                     after +
                                     "\n"
                                     "1000 click 1001\n"
                                     "message click yes\n");
    EXPECT_EQ(code, 0) << install.Read("record.txt");
    const std::string first = install.Read("before.png");
    const std::string second = install.Read("after.png");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
}

// Silent mode (USB printers only) never opens a window: it runs without a
// display. With a device file the run is in user mode, whose windows cannot
// open there: it ends with 10 and updates nothing.
TEST_F(TessfoldWindowsTest, SilentModeRunsWithoutDisplayUserModeDoesNot)
{
    InstallFolder install(fleet);
    EXPECT_EQ(install.Run({"-silent"}, "", false), 0);
    std::string log = install.Read("Tessfold.log");
    EXPECT_NE(log.find("PLW is running in silent mode.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("no display: "), std::string::npos) << log;
    EXPECT_NE(log.find("Logging ended succesfully on "), std::string::npos) << log;

    fs::remove(install.folder + "/Tessfold.log");
    EXPECT_EQ(install.Run({"-c", "printers.ini", "-silent"}, "", false), 10);
    log = install.Read("Tessfold.log");
    EXPECT_EQ(Count(log, "no display: "), 1u) << log;
    EXPECT_EQ(Count(log, " found\n"), 0u) << log;
    EXPECT_EQ(install.Read("record.txt"), "");
}

}  // namespace
