// Problems of the machine reach standard error, one line each, once per run:
// what file, what is wrong, what the program does instead. The real program
// in user mode against a simulated printer, with the scripted interface.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "TessfoldProcess.h"

namespace {

namespace fs = std::filesystem;

// `text` with each "%F" replaced by `folder`.
std::string WithFolder(std::string text, const std::string& folder)
{
    for (size_t at = text.find("%F"); at != std::string::npos; at = text.find("%F")) text.replace(at, 2, folder);
    return text;
}

struct ProblemCase {
    const char* name;
    std::function<void(const std::string& folder)> breakIt;
    std::vector<std::string> env;
    std::string line;                   // "%F" stands for the program's folder
    std::vector<std::string> launcher;  // as the env: "%F" is filled in
    bool inInstallLog = true;           // the line, without "Tessfold: ", where the administrator is sent
};

TEST(MachineProblemTest, EachProblemGivesOneLineOnStandardError)
{
    ZRTest::CFleetFixture fleet({"--printers", "1", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()});
    try {
        fleet.Start();
    } catch (const std::exception& e) {
        ZR_FIXTURE_UNAVAILABLE() << "simulated printers not available: " << e.what();
    }
    const std::vector<ProblemCase> cases = {
        {"install log not writable",
         [](const std::string& folder) { fs::create_directory(folder + "/Tessfold.log"); },
         {},
         "Tessfold: install log %F/Tessfold.log cannot be written (Is a directory); this run is not logged\n",
         {},
         false},
        {"configuration writable by others",
         [](const std::string& folder) { fs::permissions(folder + "/Tessfold.ini", fs::perms(0666)); },
         {},
         "Tessfold: configuration file %F/Tessfold.ini ignored: writable by group or others; it is read as "
         "empty\n",
         {}},
        {"device file writable by others",
         [](const std::string& folder) { fs::permissions(folder + "/printers.ini", fs::perms(0666)); },
         {},
         "Tessfold: configuration file %F/printers.ini ignored: writable by group or others; it is read as "
         "empty\n",
         {}},
        {"configuration file missing",
         [](const std::string& folder) { fs::remove(folder + "/Tessfold.ini"); },
         {},
         "Tessfold: configuration file %F/Tessfold.ini ignored: cannot be read (No such file or directory); it is "
         "read as empty\n",
         {}},
        // Sparse: refused by its size, never read.
        {"configuration file of 1 GiB",
         [](const std::string& folder) { fs::resize_file(folder + "/Tessfold.ini", 1ULL << 30); },
         {},
         "Tessfold: configuration file %F/Tessfold.ini ignored: larger than 1 MiB (1073741824 bytes); it is read "
         "as empty\n",
         {}},
        {"device file of 1 GiB",
         [](const std::string& folder) { fs::resize_file(folder + "/printers.ini", 1ULL << 30); },
         {},
         "Tessfold: configuration file %F/printers.ini ignored: larger than 1 MiB (1073741824 bytes); it is read "
         "as empty\n",
         {}},
        // The data folder holds the document cache here, as a configured one
        // does: one line for both.
        {"no data folder",
         [](const std::string& folder) { std::ofstream(folder + "/file") << "not a folder"; },
         {"HOME=/nonexistent", "XDG_CACHE_HOME=", "TESSFOLD_DATA_DIR=%F/file/data"},
         "Tessfold: folder %F/file/data cannot be made (Not a directory): printers cannot be read or updated until "
         "it can be made (they show as not applicable) (check HOME and the XDG_ folders)\n",
         {}},
        // A read-only mount that holds for root too: a read-only tmpfs over
        // the data folder, in a mount namespace of the program's own. The
        // product's folder in it is named for the installation's parent, /tmp.
        {"data folder on a read-only mount",
         [](const std::string& folder) { fs::create_directory(folder + "/data"); },
         {"TESSFOLD_DATA_DIR=%F/data"},
         "Tessfold: folder %F/data/QM/tmp cannot be written (Read-only file system): printers cannot be read "
         "or updated until it is writable (they show as not applicable)\n",
         {"unshare", "--mount", "sh", "-c", "mount -t tmpfs -o ro tessfold-ro \"$0\" && exec \"$@\"", "%F/data"}},
    };
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.name);
        char pattern[] = "/tmp/tessfold-problem-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        const auto fill = [&folder](const std::string& text) { return WithFolder(text, folder); };
        fs::copy_file(ZR_TESSFOLD_EXE, folder + "/Tessfold");
        fs::create_directories(folder + "/runtime");
        fs::permissions(folder + "/runtime", fs::perms::owner_all);
        std::ofstream(folder + "/Tessfold.ini") << "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\n";
        std::ofstream(folder + "/fw.bin") << "firmware";
        std::ofstream(folder + "/printers.ini") << "[IPAddress]\n1=" << fleet.Printers().at(0).address << "\n";
        std::ofstream(folder + "/script.txt") << "main\n";
        c.breakIt(folder);

        ZRTest::TessfoldRun run;
        run.folder = folder;
        run.args = {"-c", folder + "/printers.ini", "-uiDll", ZR_TEST_UI_LIBRARY};
        run.env = {"TESSFOLD_TEST_UI_SCRIPT=" + folder + "/script.txt"};
        for (const std::string& entry : c.env) run.env.push_back(fill(entry));
        for (const std::string& part : c.launcher) run.launcher.push_back(fill(part));
        run.stderrPath = folder + "/stderr.txt";
        EXPECT_EQ(ZRTest::WaitForTessfold(ZRTest::StartTessfold(run)), 0);
        const std::string err = ZRTest::ReadTextFile(folder + "/stderr.txt");
        EXPECT_EQ(ZRTest::CountOf(err, fill(c.line)), 1u) << err;
        EXPECT_EQ(ZRTest::CountOf(err, "Tessfold: "), 1u) << err;
        if (c.inInstallLog) {
            const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");
            EXPECT_EQ(ZRTest::CountOf(log, fill(c.line).substr(std::string("Tessfold: ").size())), 1u) << log;
        }
        fs::remove_all(folder);
    }
}

// A log file that cannot be written: what is at the install log's or the
// trace file's path and is no regular file of the running user is refused at
// once (a FIFO never holds the run, another user's file is left alone), and
// a trace file that cannot be opened or written (a link, a missing folder, a
// full file system) is said once, not once a line: one line on standard
// error, and in the install log when that is open. The run goes on and
// updates its printer.
TEST(MachineProblemTest, ALogFileThatCannotBeWrittenIsSaidOnceAndTheRunUpdatesItsPrinter)
{
    struct LogCase {
        const char* name;
        std::string traceName;  // the trace's LogFileName, "%F" filled in; "" for no trace
        std::function<void(const std::string& folder)> breakIt;
        std::string line;                   // "%F" stands for the program's folder
        std::vector<std::string> launcher;  // as the env: "%F" is filled in
        bool inInstallLog = true;
        bool needsRoot = false;  // to make another user's file, or mount a full file system
    };
    const auto fifo = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
    const std::string trace = "Tessfold: trace log %F/";
    const std::vector<LogCase> cases = {
        {"a FIFO at the install log",
         "",
         [&](const std::string& folder) { fifo(folder + "/Tessfold.log"); },
         "Tessfold: install log %F/Tessfold.log cannot be written (a FIFO, not a regular file); this run is not "
         "logged\n",
         {},
         false},
        {"a FIFO at the trace file",
         "%F/trace.log",
         [&](const std::string& folder) { fifo(folder + "/trace.log"); },
         trace + "trace.log cannot be written (a FIFO, not a regular file); trace lines are lost\n",
         {}},
        {"a FIFO at a bare trace name in the data folder",
         "trace.log",
         [&](const std::string& folder) { fifo(folder + "/data/trace.log"); },
         trace + "data/trace.log cannot be written (a FIFO, not a regular file); trace lines are lost\n",
         {}},
        {"a link at the trace file",
         "%F/trace.log",
         [](const std::string& folder) { fs::create_symlink(folder + "/kept", folder + "/trace.log"); },
         trace + "trace.log cannot be written (a symbolic link); trace lines are lost\n",
         {}},
        {"a trace file in a missing folder",
         "%F/missing/trace.log",
         [](const std::string&) {},
         trace + "missing/trace.log cannot be written (No such file or directory); trace lines are lost\n",
         {}},
        {"another user's trace file",
         "%F/theirs.log",
         [](const std::string& folder) {
             fs::copy_file(folder + "/kept", folder + "/theirs.log");
             ASSERT_EQ(::chown((folder + "/theirs.log").c_str(), 65534, 65534), 0);
         },
         trace + "theirs.log cannot be written (owned by another user); trace lines are lost\n",
         {},
         true,
         true},
        // A full tmpfs in a mount namespace of the program's own.
        {"a trace file on a full file system",
         "%F/full/trace.log",
         [](const std::string& folder) { fs::create_directory(folder + "/full"); },
         trace + "full/trace.log cannot be written (No space left on device); trace lines are lost\n",
         {"unshare", "--mount", "sh", "-c",
          "mount -t tmpfs -o size=4k tessfold-full \"$0\" && { dd if=/dev/zero of=\"$0/fill\" bs=4k 2>/dev/null; "
          "exec \"$@\"; }",
          "%F/full"},
         true,
         true},
    };
    const std::string fleetFolder = fs::temp_directory_path() / ("tessfold-log-fleet-" + std::to_string(::getpid()));
    fs::create_directories(fleetFolder);
    std::ofstream(fleetFolder + "/fleet.json")
        << "{\"firstAddress\": \"" << ZRTest::CFleetFixture::UniqueFirstAddress()
        << "\", \"defaults\": {\"model\": \"QM Sim 8600\", \"installSeconds\": 1,"
           " \"transports\": {\"wsd\": false, \"https\": false}}, \"printers\": "
        << cases.size() << "}";
    ZRTest::CFleetFixture fleet({"--fleet", fleetFolder + "/fleet.json"});
    try {
        fleet.Start();
    } catch (const std::exception& e) {
        fs::remove_all(fleetFolder);
        ZR_FIXTURE_UNAVAILABLE() << "simulated printers not available: " << e.what();
    }
    const bool root = ::geteuid() == 0;
    // The runs go at the same time, each with its own folder and printer.
    std::vector<std::string> folders(cases.size());
    std::vector<pid_t> runs(cases.size(), -1);
    for (size_t i = 0; i < cases.size(); ++i) {
        const LogCase& c = cases[i];
        if (c.needsRoot && !root) continue;
        char pattern[] = "/tmp/tessfold-log-XXXXXX";
        const std::string folder = folders[i] = mkdtemp(pattern);
        const auto fill = [&folder](const std::string& text) { return WithFolder(text, folder); };
        fs::copy_file(ZR_TESSFOLD_EXE, folder + "/Tessfold");
        for (const char* own : {"/runtime", "/registry", "/data"}) {
            fs::create_directories(folder + own);
            fs::permissions(folder + own, fs::perms::owner_all);
        }
        std::ofstream(folder + "/Tessfold.ini")
            << "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n";
        std::ofstream(folder + "/fw.bin") << "SIMFW-REVISION=LOG.2\nfirmware";
        std::ofstream(folder + "/printers.ini") << "[IPAddress]\n1=" << fleet.Printers().at(i).address << "\n";
        std::ofstream(folder + "/script.txt") << "main select-all update\n";
        std::ofstream(folder + "/kept") << "kept";
        if (!c.traceName.empty())
            std::ofstream(folder + "/registry/user.reg")
                << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\QM\\ZR\\Logging]\n"
                   "\"LogFileName\"=\""
                << fill(c.traceName)
                << "\"\n\"LogCategories\"=dword:40000cff\n\"LogInfoDetailLevel\"=dword:00000004\n"
                   "\"LogOptions\"=dword:03000000\n";
        c.breakIt(folder);

        ZRTest::TessfoldRun run;
        run.folder = folder;
        run.inFolder = true;
        run.args = {"-c", "printers.ini", "-uiDll", ZR_TEST_UI_LIBRARY};
        run.env = {"TESSFOLD_TEST_UI_SCRIPT=" + folder + "/script.txt",
                   "TESSFOLD_TEST_UI_RECORD=" + folder + "/record.txt", "TESSFOLD_DATA_DIR=" + folder + "/data"};
        // A run held by what it opened is ended, not waited for.
        run.launcher = {"timeout", "-s", "KILL", "120"};
        for (const std::string& part : c.launcher) run.launcher.push_back(fill(part));
        run.stderrPath = folder + "/stderr.txt";
        runs[i] = ZRTest::StartTessfold(run);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const LogCase& c = cases[i];
        SCOPED_TRACE(c.name);
        if (folders[i].empty()) continue;
        const std::string& folder = folders[i];
        const auto fill = [&folder](const std::string& text) { return WithFolder(text, folder); };
        EXPECT_EQ(ZRTest::WaitForTessfold(runs[i]), 0);

        const std::string err = ZRTest::ReadTextFile(folder + "/stderr.txt");
        EXPECT_EQ(ZRTest::CountOf(err, fill(c.line)), 1u) << err;
        EXPECT_EQ(ZRTest::CountOf(err, "Tessfold: "), 1u) << err.substr(0, 2000);
        // Not read otherwise: a FIFO would hold the reader.
        if (c.inInstallLog) {
            const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");
            EXPECT_EQ(ZRTest::CountOf(log, fill(c.line).substr(std::string("Tessfold: ").size())), 1u) << log;
        }
        const std::string record = ZRTest::ReadTextFile(folder + "/record.txt");
        EXPECT_NE(record.find("device " + fleet.Printers().at(i).serial + " status=5 fw=LOG.2 "), std::string::npos)
            << record;
        EXPECT_EQ(ZRTest::ReadTextFile(folder + "/kept"), "kept");
        if (fs::exists(folder + "/theirs.log")) {
            EXPECT_EQ(ZRTest::ReadTextFile(folder + "/theirs.log"), "kept");
        }
        fs::remove_all(folder);
    }
    fs::remove_all(fleetFolder);
    if (!root) ZR_FIXTURE_UNAVAILABLE() << "another user's file and a full file system need root to make";
}

// Without a data folder, or with a relative one in config.ini, the program
// keeps no network printer records: a record named for the printer's serial
// number in the folder it was started in (anyone may write /tmp) is neither
// read nor written, and the run says once why. Such a file used to decide
// the printer's serial, model and functions.
TEST(MachineProblemTest, NoPrinterRecordIsTakenFromTheStartFolder)
{
    ZRTest::CFleetFixture fleet({"--printers", "1", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()});
    try {
        fleet.Start();
    } catch (const std::exception& e) {
        ZR_FIXTURE_UNAVAILABLE() << "simulated printers not available: " << e.what();
    }
    const ZRTest::FleetPrinter& printer = fleet.Printers().at(0);
    struct RecordCase {
        const char* name;
        std::string configIni;  // above the program's folder; "" for none
        std::vector<std::string> env;
        std::string line;  // "%F" stands for the test's folder
        std::string row;   // the printer's row as the window gets it
    };
    const std::vector<RecordCase> cases = {
        // A home whose data folder cannot be made and a system folder that
        // cannot be written, while the cache folder works.
        {"no data folder",
         "",
         {"TESSFOLD_DATA_DIR=", "XDG_DATA_HOME=%F/file/data", "XDG_CACHE_HOME=%F/cache"},
         "Tessfold: folder %F/file/data cannot be made (Not a directory): the program works without its data "
         "folder: network printer records are not kept, so a network printer cannot be installed (check HOME and "
         "the XDG_ folders)\n",
         "device " + printer.serial + " status=0 "},
        // The configured folder holds the cache too: the printer cannot be read.
        {"relative data folder",
         "[Directories]\nDataFolder=data\n",
         {},
         "Tessfold: configuration file %F/config.ini: [Directories] DataFolder \"data\" is not an absolute path: no "
         "data folder is used, so network printer records are not kept and printers cannot be read or updated "
         "(they show as not applicable)\n",
         "device " + printer.serial + " status=9 "},
    };
    const std::string planted =
        "[DeviceInfo]\nSerialNumber=PLANTED1\nModelName=QM Other 1\nGUID=urn:uuid:planted\nMAC=00-00-5E-00-53-01\n"
        "HostName=planted\nIPAddress=" +
        printer.address + "\nOffSubNet=false\nMulticastEnabled=true\nDefaultToSearchByIP=true\n";
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        char pattern[] = "/tmp/tessfold-record-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        const auto fill = [&folder](const std::string& text) { return WithFolder(text, folder); };
        // config.ini lies in the folder above the program's.
        const std::string bin = folder + "/bin";
        fs::create_directories(bin + "/runtime");
        fs::permissions(bin + "/runtime", fs::perms::owner_all);
        fs::copy_file(ZR_TESSFOLD_EXE, bin + "/Tessfold");
        if (!c.configIni.empty()) std::ofstream(folder + "/config.ini") << c.configIni;
        std::ofstream(folder + "/file") << "not a folder";
        std::ofstream(bin + "/Tessfold.ini")
            << "[ModelName]\n1=QM Sim Printer 100\n[DeviceInfo]\nUpdateFile=fw.bin\n";
        std::ofstream(bin + "/fw.bin") << "firmware";
        std::ofstream(bin + "/printers.ini") << "[IPAddress]\n1=" << printer.address << "\n";
        std::ofstream(bin + "/script.txt") << "main\n";
        const std::string stray = bin + "/" + printer.serial + ".ini";
        std::ofstream(stray) << planted;
        fs::permissions(stray, fs::perms(0666));
        const auto written = fs::last_write_time(stray);

        ZRTest::TessfoldRun run;
        run.folder = bin;
        run.inFolder = true;
        run.args = {"-c", "printers.ini", "-uiDll", ZR_TEST_UI_LIBRARY};
        run.env = {"TESSFOLD_TEST_UI_SCRIPT=" + bin + "/script.txt",
                   "TESSFOLD_TEST_UI_RECORD=" + bin + "/record.txt"};
        for (const std::string& entry : c.env) run.env.push_back(fill(entry));
        // Root may write /var/lib and /var/cache: read-only mounts over them,
        // in a mount namespace of the program's own.
        if (::geteuid() == 0)
            run.launcher = {"unshare",
                            "--mount",
                            "sh",
                            "-c",
                            "mount -t tmpfs -o ro tessfold-ro /var/lib && mount -t tmpfs -o ro tessfold-ro "
                            "/var/cache && exec \"$@\"",
                            "sh"};
        run.stderrPath = folder + "/stderr.txt";
        EXPECT_EQ(ZRTest::WaitForTessfold(ZRTest::StartTessfold(run)), 0);

        const std::string record = ZRTest::ReadTextFile(bin + "/record.txt");
        const std::string log = ZRTest::ReadTextFile(bin + "/Tessfold.log");
        EXPECT_EQ(ZRTest::CountOf(record, c.row), 1u) << record << log;
        EXPECT_EQ(ZRTest::CountOf(record, "PLANTED1"), 0u) << record;
        EXPECT_EQ(ZRTest::ReadTextFile(stray), planted);
        EXPECT_EQ(fs::last_write_time(stray), written);
        const std::string err = ZRTest::ReadTextFile(folder + "/stderr.txt");
        EXPECT_EQ(ZRTest::CountOf(err, fill(c.line)), 1u) << err;
        EXPECT_EQ(ZRTest::CountOf(err, "Tessfold: "), 1u) << err;
        EXPECT_EQ(ZRTest::CountOf(log, fill(c.line).substr(std::string("Tessfold: ").size())), 1u) << log;
        fs::remove_all(folder);
    }
}

}  // namespace
