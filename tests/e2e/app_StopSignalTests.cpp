// SIGTERM while the real program streams firmware to simulated printers: the
// transfers under way end whole, or are cut when they would hold the stop
// too long, the install log gets its printers' lines and its end line, and
// the program ends with its stop code; a second signal ends it at once, and
// so does SIGKILL, with the transfers reset either way.
// A stop before any printer was reached, or after the run's result is known,
// has its own test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

// Waits until the process has taken the signal sent to it (signals of one
// kind do not queue: a second one sent before would be lost).
void WaitUntilTaken(pid_t pid, int signal = SIGTERM)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ZRTest::HasSignal(ZRTest::SignalSet(pid, "ShdPnd"), signal) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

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

    // Starts the program on both printers with the test library's script.
    pid_t Start(const std::vector<std::string>& env)
    {
        ZRTest::TessfoldRun run;
        run.folder = folder;
        run.args = {"-c", "printers.ini", "-uiDll", ZR_TEST_UI_LIBRARY};
        run.env = {"TESSFOLD_TEST_UI_SCRIPT=" + folder + "/script.txt",
                   "TESSFOLD_TEST_UI_RECORD=" + folder + "/record.txt"};
        run.env.insert(run.env.end(), env.begin(), env.end());
        run.inFolder = true;
        return ZRTest::StartTessfold(run);
    }

    // Starts an update of both printers and answers its process once both
    // transfers are under way (-1 when they did not start).
    pid_t StartUpdate(const std::vector<std::string>& env = {})
    {
        const pid_t pid = Start(env);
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

    // Sets the knobs of both printers and forgets what they received.
    void SetKnobs(const std::string& knobs)
    {
        std::string answer;
        for (int printer : {0, 1}) {
            fleet->Control("POST", "/printers/" + std::to_string(printer) + "/knobs", knobs, answer);
            fleet->Control("DELETE", "/printers/" + std::to_string(printer) + "/requests", "", answer);
        }
    }

    // True once `due` holds, checked until a minute has passed.
    template <typename Due>
    static bool WaitUntil(Due due)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!due()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // The exit code of the process once it has ended, at most `within` after
    // `signalled`; else it is killed, the test fails and the answer is -1.
    static int EndedWithin(pid_t pid, std::chrono::steady_clock::time_point signalled, std::chrono::seconds within)
    {
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - signalled < within)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ZRTest::WaitForTessfold(pid);
            ADD_FAILURE() << "still running " << within.count() << " s after the signal";
        }
        return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder;
    std::string skip;
    std::unique_ptr<ZRTest::CFleetFixture> fleet;
};

// Printers that keep taking the file get it whole; printers that only
// trickle would hold the stop for hours: the stop cuts them after its
// bound (6 write time-outs, shortened here with the write time-out), as a
// second signal would, and their lines say so.
TEST_F(StopSignalTest, SigtermDuringATransferLetsItEndWholeOrCutsItAtTheStopsBound)
{
    if (!skip.empty()) ZR_FIXTURE_UNAVAILABLE() << skip;
    const struct Case {
        const char* name;
        const char* knobs;
        std::vector<std::string> env;
        std::chrono::seconds within;  // from the signal to the end of the program
        bool whole;
    } cases[] = {
        // 24 MiB at 80 KB/s: 5 minutes; cut 6 x 2 s after the signal.
        {"trickling printers",
         R"({"uploadStallSeconds": null, "uploadBytesPerSecond": 80000})",
         {"TESSFOLD_FLASH_WRITE_TIMEOUT_MS=2000"},
         std::chrono::seconds(12 + 8),
         false},
        // Last: these printers install what they got.
        {"printers that stall, then take the file",
         R"({"uploadStallSeconds": 2, "uploadBytesPerSecond": null})",
         {},
         std::chrono::seconds(60),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder + "/Tessfold.log");
        SetKnobs(c.knobs);
        const pid_t pid = StartUpdate(c.env);
        ASSERT_GT(pid, 0) << "no transfer started";
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_EQ(EndedWithin(pid, std::chrono::steady_clock::now(), c.within), ZRTessfold::ExitCode_Stopped & 0xFF);

        const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");
        const std::string line = c.whole
                                     ? ": Sent successful, not verified: stopped while waiting for the new version\n"
                                     : ": Sent failed, Device update failed\n";
        for (int printer : {0, 1})
            EXPECT_NE(log.find("\nUpdating " + Address(printer) + line), std::string::npos) << log;
        EXPECT_NE(log.find("All threads ended\n"), std::string::npos) << log;
        EXPECT_NE(log.find("\nLogging ended succesfully on "), std::string::npos) << log;
        for (int printer : {0, 1}) {
            const std::string uploads = Uploads(printer);
            if (c.whole) {
                EXPECT_NE(uploads.find("\"length\": " + std::to_string(kFirmwareSize)), std::string::npos) << uploads;
            } else {
                // Reset after the bytes that came, never an orderly end.
                EXPECT_NE(uploads.find("\"complete\": false"), std::string::npos) << uploads;
                EXPECT_EQ(uploads.find("\"complete\": true"), std::string::npos) << uploads;
            }
        }
    }
}

// A printer that answers its requests slowly holds a stop no longer than one
// that takes its file slowly: a first stop while the readiness check before
// the transfer or the version poll after it waits for such an answer cuts
// that request at the stop's cut, and the printer's line says whether it got
// its file.
TEST_F(StopSignalTest, SigtermWhileAPrinterAnswersSlowlyCutsTheRequestAtTheStopsCut)
{
    if (!skip.empty()) ZR_FIXTURE_UNAVAILABLE() << skip;
    const struct Case {
        const char* name;
        bool sent;  // the printers answer slowly once they got the file, else from the update's start
        const char* line;
    } cases[] = {
        {"readiness check", false, ": Not sent: stopped before its transfer\n"},
        {"version poll", true, ": Sent successful, not verified: stopped while waiting for the new version\n"},
    };
    // A byte every tenth of a second: any answer takes far longer than the cut.
    const std::string slow = R"({"answerBytesPerSecond": 10})";
    const std::string go = folder + "/go";
    Write("script.txt", "main select-all wait-file " + go + " update\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : {folder + "/Tessfold.log", folder + "/record.txt", go}) fs::remove(name);
        SetKnobs(R"({"uploadStallSeconds": null, "answerBytesPerSecond": null})");
        const pid_t pid = Start({"TESSFOLD_FLASH_WRITE_TIMEOUT_MS=2000"});
        ASSERT_GT(pid, 0);
        // The printers were queried before the window that waits for `go`.
        const bool waiting = WaitUntil([&] {
            return ZRTest::ReadTextFile(folder + "/record.txt").find("action wait-file") != std::string::npos;
        });
        if (!c.sent) SetKnobs(slow);
        Write("go", "");
        if (c.sent) {
            for (int printer : {0, 1}) Uploads(printer);
            SetKnobs(slow);
        }
        // Each printer has a request of the update's waiting for its answer.
        const auto asked = [this] {
            std::string requests;
            for (int printer : {0, 1}) {
                fleet->Control("GET", "/printers/" + std::to_string(printer) + "/requests", "", requests);
                if (requests.find("\"method\"") == std::string::npos) return false;
            }
            return true;
        };
        if (!waiting || !WaitUntil(asked)) {
            ::kill(pid, SIGKILL);
            ZRTest::WaitForTessfold(pid);
            FAIL() << "no request came: " << ZRTest::ReadTextFile(folder + "/Tessfold.log");
        }
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        // Cut 6 x 2 s after the signal.
        EXPECT_EQ(EndedWithin(pid, std::chrono::steady_clock::now(), std::chrono::seconds(12 + 8)),
                  ZRTessfold::ExitCode_Stopped & 0xFF);

        const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");
        for (int printer : {0, 1})
            EXPECT_NE(log.find("\nUpdating " + Address(printer) + c.line), std::string::npos) << log;
        EXPECT_NE(log.find("\nLogging ended succesfully on "), std::string::npos) << log;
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

// A stop signal before the run has reached any printer, or once its result
// is known, windowed and silent. Before: the program is held while it reads
// its registry store (a FIFO nobody writes yet in place of user.reg: the
// trace's settings are read at its first record), ahead of its install log,
// device file and configuration; the run must end as a first stop ends,
// with its line and the log's end line. After: the user-interface library holds the program
// while it is unloaded, the run's result known; the result must stand.
class StopMomentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tessfold-moment-XXXXXX";
        folder = mkdtemp(pattern);
        fs::copy_file(ZR_TESSFOLD_EXE, folder + "/Tessfold");
        fs::create_directories(folder + "/runtime");
        fs::permissions(folder + "/runtime", fs::perms::owner_all);
        Write("fw.bin", "firmware");
        // Never read: the stop comes first.
        Write("printers.ini", "[IPAddress]\n1=192.0.2.1\n");
    }
    void TearDown() override { fs::remove_all(folder); }

    void Write(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }

    // Starts the program (after `launcher`, when given) with the test
    // library's script and record, standard error to stderr.txt.
    pid_t StartHeld(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {})
    {
        ZRTest::TessfoldRun run;
        run.folder = folder;
        run.launcher = launcher;
        run.args = {"-uiDll", ZR_TEST_UI_LIBRARY};
        run.args.insert(run.args.end(), args.begin(), args.end());
        run.env = {"TESSFOLD_TEST_UI_SCRIPT=" + folder + "/script.txt",
                   "TESSFOLD_TEST_UI_RECORD=" + folder + "/record.txt"};
        run.inFolder = true;
        run.stderrPath = folder + "/stderr.txt";
        return ZRTest::StartTessfold(run);
    }

    // Waits until `due` holds; when it never does, ends the process and
    // says so.
    template <typename Due>
    bool WaitUntilDue(pid_t pid, Due due)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!due()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ZRTest::WaitForTessfold(pid);
                ADD_FAILURE() << "the moment never came: " << ZRTest::ReadTextFile(folder + "/stderr.txt");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Holds the program when it first reads its registry store.
    void HoldAtTheRegistry()
    {
        fs::create_directories(folder + "/registry");
        fs::permissions(folder + "/registry", fs::perms::owner_all);
        fs::remove(folder + "/registry/user.reg");
        ASSERT_EQ(::mkfifo((folder + "/registry/user.reg").c_str(), 0600), 0);
    }

    // Lets the program held at its registry store go on: a writer of the
    // FIFO comes and goes (the program reads it as empty), and an empty file
    // takes the FIFO's place for any later read.
    void ReleaseTheRegistry(pid_t pid)
    {
        const std::string fifo = folder + "/registry/user.reg";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int writer = -1;
        while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               std::chrono::steady_clock::now() < deadline) {
            siginfo_t ended{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == pid)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Write("registry/empty.reg", "");
        fs::rename(folder + "/registry/empty.reg", fifo);
        if (writer >= 0) ::close(writer);
    }

    std::string folder;
};

TEST_F(StopMomentTest, AStopBeforeAnyPrinterEndsAsAStopAndOneAfterTheResultChangesNothing)
{
    const std::string stopped = "Tessfold: stopped by SIGTERM: no update was under way; the program ends (199)\n";
    const std::string ended = "\nLogging ended succesfully on ";
    const std::string configuration = "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\n";
    const std::string sent = "SIGSEGV sent by process %P";
    const struct Case {
        const char* name;
        std::vector<std::string> args;
        int signal;
        bool beforeTheLog;  // else once the result is known
        std::string configuration;
        int code;
        std::string err;        // "%F": the folder, "%P": the sender (this test)
        std::string logged;     // a text the log has
        const char* notLogged;  // null: nothing
        std::string lastLine;   // the start of the log's last line; empty: no log
    } cases[] = {
        {"windowed, before the device file is read",
         {"-c", "printers.ini"},
         SIGTERM,
         true,
         configuration,
         199,
         stopped,
         "PLW is running in user mode\n",
         "Reading IP addreses",
         ended},
        {"silent, before it queries a printer",
         {"-silent"},
         SIGTERM,
         true,
         configuration,
         199,
         stopped,
         "PLW is running in silent mode.\n",
         "Printer model",
         ended},
        {"windowed, after its result",
         {},
         SIGTERM,
         false,
         configuration,
         0,
         "",
         "PLW is running in normal mode.\n",
         nullptr,
         ended},
        {"silent, after its result",
         {"-silent"},
         SIGTERM,
         false,
         configuration,
         0,
         "",
         "PLW is running in silent mode.\n",
         nullptr,
         ended},
        {"silent with an unusable configuration, after its result",
         {"-silent"},
         SIGTERM,
         false,
         "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=missing.bin\n",
         ZRTessfold::ExitCode_SilentUpdateFailed,
         "Tessfold: configuration: %F/missing.bin cannot be used (see the install log); nothing was updated\n",
         "Printer model: QM Sim 8600\n",
         nullptr,
         // Such a run ends its log without the end line.
         "\nInitialization failed!\n"},
        // Another process's SIGSEGV is said as such at any moment: before the
        // log is open only on standard error, after the result in the log too.
        {"windowed, SIGSEGV before the device file is read",
         {"-c", "printers.ini"},
         SIGSEGV,
         true,
         configuration,
         5,
         "Tessfold: " + sent + ": the program ends (5)\n",
         "",
         nullptr,
         ""},
        {"silent, SIGSEGV after its result",
         {"-silent"},
         SIGSEGV,
         false,
         configuration,
         5,
         "Tessfold: " + sent + ": the program ends (5)\n",
         "PLW is running in silent mode.\n",
         "Logging ended",
         "\nThe program ended on " + sent + "\n"},
    };
    const auto fill = [this](std::string text) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%F", folder},
                                          std::pair<std::string, std::string>{"%P", std::to_string(::getpid())}})
            if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, value);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"Tessfold.log", "record.txt", "release", "stderr.txt"})
            fs::remove(folder + "/" + name);
        Write("Tessfold.ini", c.configuration);
        Write("script.txt", "end-wait-file " + folder + "/release\n");
        fs::remove_all(folder + "/registry");
        if (c.beforeTheLog) {
            HoldAtTheRegistry();
        }

        const pid_t pid = StartHeld(c.args);
        ASSERT_GT(pid, 0);
        // Due: the program has taken over SIGTERM, its first step, before it
        // waits for its registry store (a sanitizer may catch SIGSEGV long
        // before), or its library is being unloaded.
        const auto due = [&] {
            return c.beforeTheLog
                       ? ZRTest::HasSignal(ZRTest::SignalSet(pid, "SigCgt"), SIGTERM)
                       : ZRTest::ReadTextFile(folder + "/record.txt").find("destroy\n") != std::string::npos;
        };
        if (!WaitUntilDue(pid, due)) continue;
        ASSERT_EQ(::kill(pid, c.signal), 0);
        WaitUntilTaken(pid, c.signal);
        if (c.beforeTheLog) {
            ReleaseTheRegistry(pid);
        } else {
            Write("release", "");
        }
        EXPECT_EQ(ZRTest::WaitForTessfold(pid), c.code & 0xFF);
        const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");

        EXPECT_EQ(ZRTest::ReadTextFile(folder + "/stderr.txt"), fill(c.err));
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (c.notLogged != nullptr) {
            EXPECT_EQ(log.find(c.notLogged), std::string::npos) << log;
        }
        if (c.lastLine.empty()) {
            EXPECT_EQ(log, "");
            continue;
        }
        const std::string last = fill(c.lastLine);
        const size_t at = log.rfind(last);
        ASSERT_NE(at, std::string::npos) << log;
        // Nothing after the last line (its date and time) but line ends.
        const std::string rest = log.substr(at + last.size());
        const size_t lineEnd = last.back() == '\n' ? 0 : rest.find('\n');
        ASSERT_NE(lineEnd, std::string::npos) << log;
        EXPECT_EQ(rest.find_first_not_of('\n', lineEnd), std::string::npos) << log;
    }
}

// A SIGINT the program was started with ignored (a script's `cmd &` in a
// shell without job control) stays ignored: the silent run, held before its
// install log (at its registry store), goes on to its end however often it comes; SIGTERM still
// stops the same run.
TEST_F(StopMomentTest, ASigintIgnoredAtTheStartStaysIgnoredWhileSigtermStillStops)
{
    const struct Case {
        int signal;
        int times;
        int code;
        std::string err;
        const char* logged;
        const char* notLogged;
    } cases[] = {
        {SIGINT, 2, 0, "", "Printer model: QM Sim 8600\n", "stopped"},
        {SIGTERM, 1, 199, "Tessfold: stopped by SIGTERM: no update was under way; the program ends (199)\n",
         "PLW is running in silent mode.\n", "Printer model"},
    };
    Write("Tessfold.ini", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\n");
    Write("script.txt", "end-wait-file " + folder + "/release\n");
    Write("release", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        for (const char* name : {"Tessfold.log", "record.txt", "stderr.txt"}) fs::remove(folder + "/" + name);
        HoldAtTheRegistry();

        const pid_t pid = StartHeld({"-silent"}, {"/bin/sh", "-c", "trap '' INT; exec \"$@\"", "sh"});
        ASSERT_GT(pid, 0);
        // Due: the program (no longer the shell) has taken over SIGTERM, its
        // first step, before it waits for its registry store.
        if (!WaitUntilDue(pid, [pid] {
                return ZRTest::ReadTextFile("/proc/" + std::to_string(pid) + "/comm") == "Tessfold\n" &&
                       ZRTest::HasSignal(ZRTest::SignalSet(pid, "SigCgt"), SIGTERM);
            }))
            continue;
        for (int i = 0; i < c.times; ++i) {
            ASSERT_EQ(::kill(pid, c.signal), 0);
            WaitUntilTaken(pid, c.signal);
        }
        ReleaseTheRegistry(pid);
        EXPECT_EQ(ZRTest::WaitForTessfold(pid), c.code);
        const std::string log = ZRTest::ReadTextFile(folder + "/Tessfold.log");
        EXPECT_EQ(ZRTest::ReadTextFile(folder + "/stderr.txt"), c.err);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find(c.notLogged), std::string::npos) << log;
        EXPECT_NE(log.find("\nLogging ended succesfully on "), std::string::npos) << log;
    }
}

}  // namespace
