// The real Tessfold with the real TessfoldUI.so on an X display (the test runs
// under xvfb-run) against simulated printers. The library's automation
// records what each window shows and clicks its buttons with XTest input.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "TessfoldProcess.h"

namespace {

namespace fs = std::filesystem;

// An installation folder: the program, the library beside it, the printers'
// addresses and a firmware file, with private runtime and registry folders.
// `below`: the program's folder is this one inside a private product folder
// (which holds config.ini), else the product folder is /tmp.
class InstallFolder {
public:
    explicit InstallFolder(const ZRTest::CFleetFixture& fleet, const std::string& below = "")
    {
        char pattern[] = "/tmp/tessfold-gui-XXXXXX";
        root = mkdtemp(pattern);
        folder = below.empty() ? root : root + "/" + below;
        fs::create_directories(folder);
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
    ~InstallFolder() { fs::remove_all(root); }

    void Write(const std::string& name, const std::string& text) const { std::ofstream(folder + "/" + name) << text; }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(folder + "/" + name);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Starts the program with the automation script (its own runtime folder,
    // so its own single-instance lock); its process id, or -1.
    pid_t Start(const std::vector<std::string>& options, const std::string& script, bool withDisplay = true)
    {
        Write("script.txt", script);
        ZRTest::TessfoldRun run;
        run.folder = folder;
        run.args = options;
        run.env = {"TESSFOLD_UI_AUTOMATION=" + folder + "/script.txt",
                   "TESSFOLD_UI_AUTOMATION_RECORD=" + folder + "/record.txt"};
        run.launcher = launcher;
        run.withDisplay = withDisplay;
        run.inFolder = true;
        run.stderrPath = stderrPath;
        return ZRTest::StartTessfold(run);
    }

    // The exit code of a program Start started, -1 when it did not end by
    // itself within the time allowed.
    static int Wait(pid_t pid)
    {
        const int code = ZRTest::WaitForTessfold(pid);
        return code == 124 ? -1 : code;  // 124: the time allowed ran out
    }

    // Runs the program with the automation script; its exit code, -1 when it
    // did not end by itself within the time allowed.
    int Run(const std::vector<std::string>& options, const std::string& script, bool withDisplay = true)
    {
        return Wait(Start(options, script, withDisplay));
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

    std::string root;    // removed with everything in it
    std::string folder;  // the program's
    std::string model;
    std::string stderrPath;  // not empty: the program's standard error goes there
    std::vector<std::string> launcher{"/usr/bin/timeout", "240"};  // room for sanitizer builds on a busy machine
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

// Two instances on one display, each with its own runtime folder (so each
// holds a lock of its own and both run), started together: their windows
// open over each other's in the middle of the screen. Each shows its list a
// while, longer than an attention request on a covered window lasts, then is
// cancelled and answers its own question. Neither may crash, be driven by the
// other's script or be left waiting for a click that went to the other.
// Which window is on top at each moment varies: several rounds.
TEST_F(TessfoldWindowsTest, TwoInstancesOnOneDisplayNeitherCrashNorHangEachOther)
{
    const std::string script =
        "1000 wait-rows 1003 3\n"
        "1000 sleep 6000\n"
        "1000 click 1001\n"
        "message click yes\n";
    for (int round = 1; round <= 3 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        InstallFolder first(fleet);
        InstallFolder second(fleet);
        std::vector<InstallFolder*> both = {&first, &second};
        std::vector<pid_t> pids;
        for (InstallFolder* install : both) {
            install->stderrPath = install->folder + "/stderr.txt";
            pids.push_back(install->Start({"-c", "printers.ini"}, script));
        }
        for (std::size_t i = 0; i < both.size(); ++i) {
            const int code = InstallFolder::Wait(pids[i]);
            const std::string record = both[i]->Read("record.txt");
            const std::string err = both[i]->Read("stderr.txt");
            SCOPED_TRACE(i == 0 ? "the first" : "the second");
            EXPECT_EQ(code, 0) << record << err;
            // Its own Cancel asked its own question, once, and it answered it.
            EXPECT_EQ(Count(record, "\nmessage "), 1u) << record;
            EXPECT_EQ(Count(record, "Are you sure you want to quit?"), 1u) << record;
            EXPECT_NE(record.find("closed 1000 2\n"), std::string::npos) << record;
            EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
            EXPECT_EQ(err.find("exception"), std::string::npos) << err;
        }
    }
}

// Runs the program on `script` with standard error kept in stderr.txt and
// sends it one SIGTERM as soon as `due` holds; answers the exit code (199:
// stopped), or -1 when `due` never held or the time allowed ran out.
int StopOnceDue(InstallFolder& install, const std::string& script, const std::function<bool()>& due)
{
    install.Write("script.txt", script);
    ZRTest::TessfoldRun run;
    run.folder = install.folder;
    run.args = {"-c", "printers.ini"};
    run.env = {"TESSFOLD_UI_AUTOMATION=" + install.folder + "/script.txt",
               "TESSFOLD_UI_AUTOMATION_RECORD=" + install.folder + "/record.txt"};
    // In the foreground, timeout hands the signal to the program alone, once
    // (else it sends it to its process group as well: a second signal).
    run.launcher = {"/usr/bin/timeout", "--foreground", "240"};
    run.inFolder = true;
    run.stderrPath = install.folder + "/stderr.txt";
    const pid_t pid = ZRTest::StartTessfold(run);
    if (pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool isDue = false;
    while (!(isDue = due()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!isDue || ::kill(pid, SIGTERM) != 0) {
        ::kill(pid, SIGKILL);
        ZRTest::WaitForTessfold(pid);
        return -1;
    }
    const int code = ZRTest::WaitForTessfold(pid);
    return code == 124 ? -1 : code;  // 124: it waited for a click until the time ran out
}

// Selects every printer and updates them; the updating dialog then waits
// for the stop.
constexpr char kUpdateAllThenStop[] =
    "1000 wait-rows 1003 3\n"
    "1000 sleep 300\n"
    "1000 click 1002\n"
    "1000 wait-enabled 1005\n"
    "1000 click 1005\n"
    "1013 next\n"  // the searching dialog; then the updating one
    "1013 wait-text 1008 Stopping\n"
    "1013 record\n";

// SIGTERM while the window updates printers: the stop is said at once on
// standard error and in the updating dialog; the transfers under way end
// whole, and the program then ends by itself with its stop code, without a
// summary to confirm (its advice would be wrong for printers that got the
// whole file), each printer's result on standard error and in the install
// log, which says they were sent but not verified, not that they failed.
TEST_F(TessfoldWindowsTest, AStopSaysSoAndEndsByItselfOnceTheTransfersHaveEnded)
{
    InstallFolder install(fleet);
    std::string answer;
    for (std::size_t i = 0; i < fleet.Printers().size(); ++i)
        fleet.Control("POST", "/printers/" + std::to_string(i) + "/knobs", R"({"uploadStallSeconds": 2})", answer);
    // Far more than the sockets buffer: the transfers last past the stall.
    install.Write("firmware.bin", "SIMFW-REVISION=GUI.2\n" + std::string(24u << 20, 'F'));
    const int code = StopOnceDue(install, kUpdateAllThenStop, [this] {
        for (const ZRTest::FleetPrinter& printer : fleet.Printers())
            if (ZRTest::CFleetFixture::RawTransfersTo(printer.address) == 0) return false;
        return true;
    });

    const std::string record = install.Read("record.txt");
    const std::string err = install.Read("stderr.txt");
    EXPECT_EQ(code, 199) << record << err;
    EXPECT_EQ(Count(err, "Tessfold: stopped by SIGTERM: no further printer is updated; "), 1u) << err;
    EXPECT_NE(record.find("item 1008 shown enabled Stopping: the transfers under way finish (those still under way "
                          "after 60 s are cut off), then the program ends.\n"),
              std::string::npos)
        << record;
    EXPECT_EQ(record.find("message "), std::string::npos) << record;
    const std::string log = install.Read("Tessfold.log");
    for (const ZRTest::FleetPrinter& printer : fleet.Printers()) {
        EXPECT_NE(err.find("printer " + printer.address +
                           ": sent, not verified (stopped while waiting for the new version), firmware "),
                  std::string::npos)
            << err;
        EXPECT_NE(log.find("\nUpdating " + printer.address +
                           ": Sent successful, not verified: stopped while waiting for the new version\n"),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(log.find("Device update failed"), std::string::npos) << log;
    EXPECT_NE(log.find("Logging ended succesfully on "), std::string::npos) << log;
}

// Runs the program with the automation script against one simulated printer
// described by `printer` (its fields in the fleet file); what the windows
// showed, and the exit code in `code`.
std::string RunWithOnePrinter(const std::string& printer, const std::string& script, int& code)
{
    char pattern[] = "/tmp/tessfold-fleet-XXXXXX";
    const std::string fleetFolder = mkdtemp(pattern);
    std::ofstream(fleetFolder + "/fleet.json")
        << R"({"firstAddress": ")" << ZRTest::CFleetFixture::UniqueFirstAddress() << R"(", "printers": [{)" << printer
        << "}]}";
    ZRTest::CFleetFixture fleet({"--fleet", fleetFolder + "/fleet.json"});
    fleet.Start();
    InstallFolder install(fleet);
    code = install.Run({"-c", "printers.ini"}, script);
    fs::remove_all(fleetFolder);
    return install.Read("record.txt");
}

// A printer that the stop reaches before its transfer, still in its
// readiness poll, is sent nothing; its install-log line says so, as
// standard error does, not that its update failed.
TEST_F(TessfoldWindowsTest, APrinterAStopReachesBeforeItsTransferIsLoggedAsNotSent)
{
    InstallFolder install(fleet);
    std::string answer;
    for (std::size_t i = 0; i < 2; ++i)
        fleet.Control("POST", "/printers/" + std::to_string(i) + "/knobs", R"({"uploadStallSeconds": 2})", answer);
    install.Write("firmware.bin", "SIMFW-REVISION=GUI.2\n" + std::string(24u << 20, 'F'));
    const ZRTest::FleetPrinter& slow = fleet.Printers().at(2);
    std::string script = kUpdateAllThenStop;
    // Room for the test to slow the last printer down between the selection
    // and the update.
    script.replace(script.find("1000 click 1005\n"), 0, "1000 sleep 1000\n");
    bool slowed = false;
    const int code = StopOnceDue(install, script, [&] {
        // Once the printers are selected (the first click), the last one
        // answers slowly: its readiness poll outlasts the others' and the
        // stop comes while it is still in it.
        if (!slowed && install.Read("record.txt").find("done click") != std::string::npos)
            slowed = fleet.Control("POST", "/printers/2/knobs", R"({"stallSeconds": 5})", answer) == 200;
        return slowed && ZRTest::CFleetFixture::RawTransfersTo(fleet.Printers()[0].address) > 0 &&
               ZRTest::CFleetFixture::RawTransfersTo(fleet.Printers()[1].address) > 0;
    });

    const std::string err = install.Read("stderr.txt");
    EXPECT_EQ(code, 199) << install.Read("record.txt") << err;
    EXPECT_NE(err.find("printer " + slow.address + ": not updated (stopped before its transfer), firmware "),
              std::string::npos)
        << err;
    const std::string log = install.Read("Tessfold.log");
    EXPECT_NE(log.find("\nUpdating " + slow.address + ": Not sent: stopped before its transfer\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Device update failed"), std::string::npos) << log;
    std::string uploads;
    fleet.Control("GET", "/printers/2/uploads", "", uploads);
    EXPECT_EQ(uploads.find("\"length\""), std::string::npos) << uploads;
}

// A long host name widens its column, yet every column stays within the
// list's width: the status column is never pushed out of view.
TEST(TessfoldWindowsLayoutTest, ALongHostNameLeavesTheStatusInView)
{
    if (!std::getenv("DISPLAY")) ZR_FIXTURE_UNAVAILABLE() << "needs an X display (run under xvfb-run)";
    int code = 0;
    const std::string record =
        RunWithOnePrinter(R"("hostname": "print-server-of-the-third-floor-west-wing.branch-office.example")",
                          "1000 wait-rows 1003 1\n"
                          "1000 sleep 300\n"
                          "1000 record\n"
                          "1000 click 1001\n"
                          "message click yes\n",
                          code);
    EXPECT_EQ(code, 0) << record;
    EXPECT_NE(record.find("print-server-of-the-third-floor"), std::string::npos) << record;
    // The list as the record last shows it: its width and its columns'.
    const std::size_t at = record.rfind("columns 1003 ");
    ASSERT_NE(at, std::string::npos) << record;
    std::istringstream line(record.substr(at + 13, record.find('\n', at) - at - 13));
    int client = 0;
    line >> client;
    int total = 0;
    for (int width = 0; line >> width;) total += width;
    EXPECT_GT(client, 0) << record;
    EXPECT_LE(total, client) << record;
}

// The numbers of the last record line that starts with `prefix`.
std::vector<int> LastNumbers(const std::string& record, const std::string& prefix)
{
    const std::size_t at = record.rfind("\n" + prefix);
    std::vector<int> numbers;
    if (at == std::string::npos) return numbers;
    std::istringstream line(
        record.substr(at + 1 + prefix.size(), record.find('\n', at + 1) - at - 1 - prefix.size()));
    for (int number = 0; line >> number;) numbers.push_back(number);
    return numbers;
}

// The firmware version is what an administrator reads the list for: it
// shows whole, beside a long host name as well, while the status keeps its
// text in view. Width comes from columns with room beyond their texts.
TEST(TessfoldWindowsLayoutTest, TheFirmwareVersionShowsWhole)
{
    if (!std::getenv("DISPLAY")) ZR_FIXTURE_UNAVAILABLE() << "needs an X display (run under xvfb-run)";
    const std::string version = "TFW.2026.12.16.0040-LONGBRANCH-QA-BUILD7";  // 40 characters
    struct Case {
        const char* what;
        std::string hostName;  // empty: the simulator's short one
        bool hostWhole;
    };
    const Case cases[] = {
        {"the version alone", "", true},
        {"beside a 47-character host name", "print-server-third-floor-west.branchoffice.test", false},
    };
    for (const Case& c : cases) {
        int code = 0;
        const std::string record =
            RunWithOnePrinter((c.hostName.empty() ? "" : R"("hostname": ")" + c.hostName + R"(", )") +
                                  R"("firmwareRevision": ")" + version + R"(")",
                              "1000 wait-rows 1003 1\n"
                              "1000 record\n"
                              "1000 click 1001\n"
                              "message click yes\n",
                              code);
        EXPECT_EQ(code, 0) << c.what << "\n" << record;
        ASSERT_NE(record.find("|" + version + "|"), std::string::npos) << c.what << "\n" << record;
        // As recorded with the row shown: the list's width, then its
        // columns' (serial, host name, address, version, status); and what
        // each column's widest text takes.
        const std::string shown = record.substr(0, record.find("\ndone record"));
        const std::vector<int> columns = LastNumbers(shown, "columns 1003 ");
        const std::vector<int> texts = LastNumbers(shown, "texts 1003 ");
        ASSERT_EQ(columns.size(), 6u) << c.what << "\n" << record;
        ASSERT_EQ(texts.size(), 5u) << c.what << "\n" << record;
        int total = 0;
        for (std::size_t column = 1; column < columns.size(); ++column) total += columns[column];
        EXPECT_LE(total, columns[0]) << c.what << "\n" << record;
        EXPECT_GE(columns[4], texts[3]) << c.what << ": the version is cut\n" << record;
        EXPECT_GE(columns[5], texts[4]) << c.what << ": the status is cut\n" << record;
        // Too long beside the version, the host name still shows as much as
        // the dialog's width for it.
        EXPECT_GE(columns[2], c.hostWhole ? texts[1] : 120) << c.what << ": the host name is cut\n" << record;
    }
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

// A config.ini that is refused (the program and its library both read it) is
// said once on standard error, and the install log has the same line, in a
// windowed run and in a silent one.
TEST_F(TessfoldWindowsTest, ARefusedConfigIniIsSaidOnceOnStandardErrorAndInTheLog)
{
    const struct {
        const char* name;
        void (*breakIt)(const std::string& path);
        const char* why;
    } files[] = {
        {"of 1 GiB", [](const std::string& path) { fs::resize_file(path, 1ULL << 30); },
         "larger than 1 MiB (1073741824 bytes)"},
        {"writable by others", [](const std::string& path) { fs::permissions(path, fs::perms(0666)); },
         "writable by group or others"},
    };
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string script;
        bool withDisplay;
    } runs[] = {
        {"windowed", {"-c", "printers.ini"}, "1000 wait-rows 1003 3\n1000 click 1001\nmessage click yes\n", true},
        {"silent", {"-silent"}, "", false},
    };
    for (const auto& file : files) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(run.name) + ", config.ini " + file.name);
            InstallFolder install(fleet, "bin");
            const std::string config = install.root + "/config.ini";
            std::ofstream(config) << "[DeviceInfo]\nModelName=QM Sim\n";
            file.breakIt(config);
            install.stderrPath = install.folder + "/stderr.txt";
            EXPECT_EQ(install.Run(run.options, run.script, run.withDisplay), 0) << install.Read("record.txt");

            const std::string line =
                "configuration file " + config + " ignored: " + file.why + "; it is read as empty\n";
            const std::string err = install.Read("stderr.txt");
            EXPECT_EQ(Count(err, "Tessfold: " + line), 1u) << err;
            EXPECT_EQ(Count(err, "config.ini"), 1u) << err;
            const std::string log = install.Read("Tessfold.log");
            EXPECT_EQ(Count(log, line), 1u) << log;
        }
    }
}

// A click finds no window of the program at its control's place when that
// place lies off a screen too small for the window: the scripted UI says so
// and ends the program rather than try again for ever.
TEST_F(TessfoldWindowsTest, AClickWithNoWindowOfItsOwnAtItsPlaceEndsTheRunSayingWhy)
{
    InstallFolder install(fleet);
    install.stderrPath = install.folder + "/stderr.txt";
    for (const char* word : {"xvfb-run", "-a", "-s", "-screen 0 160x120x24"}) install.launcher.push_back(word);
    const int code = install.Run({"-c", "printers.ini"}, "1000 wait-rows 1003 3\n1000 click 1001\n");
    const std::string record = install.Read("record.txt");
    const std::string err = install.Read("stderr.txt");
    EXPECT_EQ(code, 70) << record << err;
    const std::string why = "click 1001 in 1000: no window of process ";
    EXPECT_EQ(Count(record, "\nfailed " + why), 1u) << record;
    EXPECT_EQ(Count(record, "\ndone click"), 0u) << record;
    EXPECT_EQ(Count(err, "the scripted UI failed: " + why), 1u) << err;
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
