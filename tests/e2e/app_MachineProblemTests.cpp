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
        const auto fill = [&folder](std::string text) {
            for (size_t at = text.find("%F"); at != std::string::npos; at = text.find("%F"))
                text.replace(at, 2, folder);
            return text;
        };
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

}  // namespace
