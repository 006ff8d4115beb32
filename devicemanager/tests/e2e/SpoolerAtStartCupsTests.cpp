// The spooler a process chooses on a machine with CUPS, when the CUPS server
// is down or frozen as the process starts: its calls fail with the server's
// error and an install fails and leaves nothing, instead of a quiet switch to
// the file-backed store; and a process that starts after an outage finishes
// what an earlier one left. Runs zr_spooler_check as those processes.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CupsFixture.h"
#include "CupsRequestProxy.h"
#include "FixtureUnavailable.h"
#include "StoppedLockHolder.h"
#include "spooler/CSpoolerJournal.h"
#include "spooler/CSpoolerStore.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class SpoolerAtStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!ZRTest::CCupsFixture::Available()) return;
        s_cups = std::make_unique<ZRTest::CCupsFixture>();
        s_cups->Start();
    }
    static void TearDownTestSuite() { s_cups.reset(); }
    void SetUp() override
    {
        if (!s_cups) ZR_FIXTURE_UNAVAILABLE() << "cupsd is not installed (scripts/bootstrap.sh installs it)";
        if (s_cups->Pid() <= 0) s_cups->Start();
        m_home = fs::temp_directory_path() / ("zr-spooler-start-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    void TearDown() override
    {
        if (s_cups && s_cups->Pid() > 0) s_cups->Resume();
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    // This machine's environment but for the named spooler setting (null:
    // unset) and private folders.
    std::vector<std::string> Environment(const char* setting) const
    {
        std::vector<std::string> env{"CUPS_SERVER=" + (m_server.empty() ? s_cups->Socket() : m_server),
                                     "HOME=" + m_home.string(),
                                     "XDG_CONFIG_HOME=" + (m_home / "config").string(),
                                     "TESSFOLD_REGISTRY_DIR=" + (m_home / "registry").string(),
                                     "TESSFOLD_DATA_DIR=" + (m_home / "data").string(),
                                     "ZR_RECORDS=" + (m_home / "records").string()};
        if (setting) env.push_back(std::string("TESSFOLD_SPOOLER=") + setting);
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool set = name == "TESSFOLD_SPOOLER=";
            for (const std::string& mine : env) set = set || mine.rfind(name, 0) == 0;
            if (!set) env.push_back(entry);
        }
        return env;
    }

    // Starts the check with `args` in that environment and the file actions
    // given; its pid, or -1.
    pid_t StartCheck(const std::vector<std::string>& args, const char* setting,
                     const posix_spawn_file_actions_t* actions) const
    {
        std::vector<std::string> env = Environment(setting);
        std::vector<std::string> argv{ZR_SPOOLER_CHECK};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        for (auto& e : env) cenv.push_back(e.data());
        cargv.push_back(nullptr);
        cenv.push_back(nullptr);
        pid_t pid = -1;
        return posix_spawn(&pid, cargv[0], actions, nullptr, cargv.data(), cenv.data()) == 0 ? pid : -1;
    }

    // Runs the check in that environment; its output line. m_took is the
    // time the check reports for its work, without its start. A check still
    // running after `limit` (when given) is killed, and its line is empty.
    std::string Check(const std::vector<std::string>& args, const char* setting = nullptr,
                      std::chrono::milliseconds limit = std::chrono::milliseconds::zero())
    {
        const std::string out = (m_home / "out.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t pid = StartCheck(args, setting, &actions);
        posix_spawn_file_actions_destroy(&actions);
        if (pid < 0) return "could not start the check";
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (pid_t ended; (ended = waitpid(pid, &status, limit.count() > 0 ? WNOHANG : 0)) != pid;) {
            if (ended < 0 && errno != EINTR) break;
            if (ended != 0) continue;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << args[0] << " still running after " << limit.count() << " ms: killed";
                ::kill(pid, SIGKILL);
                limit = std::chrono::milliseconds::zero();
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polled until it ends
        }
        std::ifstream file(out);
        std::string line, took;
        std::getline(file, line);
        m_took = std::getline(file, took) && took.rfind("took ", 0) == 0
                     ? std::chrono::milliseconds(std::atoll(took.c_str() + 5))
                     : std::chrono::milliseconds::max();
        return line;
    }

    // Files left in a folder, recursively.
    static std::vector<std::string> FilesIn(const fs::path& folder)
    {
        std::vector<std::string> files;
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            if (it->is_regular_file()) files.push_back(it->path().string());
        return files;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string Queues() const
    {
        std::string out;
        s_cups->Run({"lpstat", "-v"}, &out);
        return out;
    }

    // A check left running: its standard input and output are pipes.
    struct Running {
        pid_t pid = -1;
        int input = -1;
        FILE* output = nullptr;
        std::string Line() const
        {
            char line[256] = {};
            if (!output || !std::fgets(line, sizeof line, output)) return {};
            std::string text = line;
            if (!text.empty() && text.back() == '\n') text.pop_back();
            return text;
        }
        void CloseInput()
        {
            if (input >= 0) ::close(input);
            input = -1;
        }
        void Wait()
        {
            CloseInput();
            int status = 0;
            while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            pid = -1;
            if (output) std::fclose(output);
            output = nullptr;
        }
    };
    Running Spawn(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        Running running;
        if (pipe2(in, O_CLOEXEC) != 0) return running;
        if (pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return running;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        running.pid = StartCheck(args, nullptr, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        running.input = in[1];
        running.output = ::fdopen(out[0], "r");
        return running;
    }
    std::string Jobs(const std::string& queue) const
    {
        std::string out;
        s_cups->Run({"lpstat", "-o", queue}, &out);
        return out;
    }

    // No queue, node, port, driver, printer record or journal entry.
    void ExpectNothingLeft() const
    {
        EXPECT_EQ(Queues().find("device for"), std::string::npos) << Queues();
        EXPECT_TRUE(FilesIn(m_home / "records").empty()) << ::testing::PrintToString(FilesIn(m_home / "records"));
        const std::string system = Read(m_home / "registry" / "system.reg");
        EXPECT_EQ(system.find("Enum\\ROOT\\PRINTER\\"), std::string::npos) << system;
        const std::string records = (m_home / "config" / "tessfold" / "spooler" / "cups").string();
        const ZRDeviceManager::SpoolerState state = ZRDeviceManager::CSpoolerStore(records, false).Load();
        EXPECT_TRUE(state.printers.empty() && state.ports.empty() && state.drivers.empty() && state.monitors.empty())
            << state.printers.size() << " printers, " << state.ports.size() << " ports, " << state.drivers.size()
            << " drivers, " << state.monitors.size() << " monitors";
        EXPECT_EQ(ZRDeviceManager::CSpoolerJournal(records).Entries(), std::vector<ZRDeviceManager::SpoolerUndo>{})
            << Read(records + "/undo");
    }

    static inline std::unique_ptr<ZRTest::CCupsFixture> s_cups;
    std::string m_server;  // the checks' server when not s_cups's own socket
    fs::path m_home;
    std::chrono::milliseconds m_took{};
};

TEST_F(SpoolerAtStartTest, ADownServerIsAnErrorAndAnInstallLeavesNothing)
{
    s_cups->Stop();
    EXPECT_EQ(Check({"enum"}), "enum error 1722");  // RPC_S_SERVER_UNAVAILABLE
    EXPECT_EQ(Check({"install", "127.0.0.2", "SNDOWN0001"}), "install 0x83E8FAFF installed 0");
    EXPECT_TRUE(FilesIn(m_home / "records").empty());
    // Nothing went to the file-backed store, and no device node is left.
    EXPECT_TRUE(FilesIn(m_home / "config" / "tessfold" / "spooler").size() <= 1)
        << ::testing::PrintToString(FilesIn(m_home / "config" / "tessfold" / "spooler"));
    EXPECT_FALSE(fs::exists(m_home / "config" / "tessfold" / "spooler" / "spooler.ini"));
    const std::string system = Read(m_home / "registry" / "system.reg");
    EXPECT_EQ(system.find("Enum\\ROOT\\PRINTER\\"), std::string::npos) << system;

    s_cups->Start();
    EXPECT_EQ(Queues().find("device for"), std::string::npos) << Queues();

    // Asked for, the file-backed store serves whatever CUPS does.
    s_cups->Stop();
    EXPECT_EQ(Check({"enum"}, "file"), "enum ok 0");
}

// An install killed at any of its spooler calls, as the call starts or once it
// has returned (its request made, its answer lost): the next process's listing
// rolls it back and leaves nothing, and an install and an uninstall of the
// same printer then make and remove the same queues as ever (no second set).
// Run as four tests for time: before or after, the odd or the even calls.
class KilledInstallTest : public SpoolerAtStartTest,
                          public ::testing::WithParamInterface<std::tuple<std::string, int>> {};

TEST_P(KilledInstallTest, LeavesNothingOnceTheNextProcessListedThePrinters)
{
    const std::vector<std::string> install{"install", "127.0.0.2", "SNKILL0001"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), install.begin(), install.end());
        return more;
    };
    const std::string counted = Check(with({"count"}));
    const std::string lead = "install 0x00000000 installed 1 calls ";
    ASSERT_EQ(counted.rfind(lead, 0), 0u) << counted;
    const int calls = std::atoi(counted.c_str() + lead.size());
    ASSERT_GT(calls, 10);
    // The print and the fax queue, named after the model.
    const std::string installed = Queues();
    ASSERT_EQ(installed,
              "device for QM_Vennor_400: socket://127.0.0.2:9100\n"
              "device for QM_Vennor_400_2: socket://127.0.0.2:9100\n");
    ASSERT_EQ(Check({"uninstall", "SNKILL0001"}), "uninstall 0x00000000");
    ExpectNothingLeft();
    const auto [when, first] = GetParam();
    for (int call = first; call <= calls && !HasFailure(); call += 2) {
        SCOPED_TRACE(when + " call " + std::to_string(call));
        EXPECT_EQ(Check(with({when, std::to_string(call)})), "");  // killed
        EXPECT_EQ(Check({"list"}), "list 0");                      // rolled back
        ExpectNothingLeft();
        EXPECT_EQ(Check(install), "install 0x00000000 installed 1");
        EXPECT_EQ(Queues(), installed);
        EXPECT_EQ(Check({"uninstall", "SNKILL0001"}), "uninstall 0x00000000");
        ExpectNothingLeft();
    }
}

INSTANTIATE_TEST_SUITE_P(, KilledInstallTest,
                         ::testing::Combine(::testing::Values(std::string("before"), std::string("after")),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) == 1 ? "OddCalls" : "EvenCalls");
                         });

// An install, a listing and an uninstall as an administrator runs them (each
// one command; an uninstall opens the device by its serial first) while a
// stopped process holds the journal's lock: each command waits for the lock
// once, not once per spooler call, and ends within one call's time (10 s) and
// its own work, the install and the uninstall failing; once the holder is
// gone, the next uninstall removes everything.
TEST_F(SpoolerAtStartTest, ACommandWaitsForAStoppedHolderOfTheJournalsLockOnce)
{
    const std::vector<std::string> install{"install", "127.0.0.2", "SNHELD0001"};
    struct Step {
        const char* what;
        std::vector<std::string> args;
        bool installed;         // installed first, while nobody holds the lock
        const char* answer;     // how its line starts
        const char* succeeded;  // its line had it succeeded (null: a listing)
    };
    const Step steps[] = {
        {"install", install, false, "install 0x", "install 0x00000000 installed 1"},
        {"listing", {"list"}, false, "list ", nullptr},
        {"uninstall", {"uninstall", "SNHELD0001"}, true, "uninstall 0x", "uninstall 0x00000000"},
    };
    const fs::path records = m_home / "config" / "tessfold" / "spooler" / "cups";
    fs::create_directories(records);
    const auto bound = std::chrono::seconds(13);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.installed) {
            ASSERT_EQ(Check(install), "install 0x00000000 installed 1");
        }
        ZRDeviceManager::testing::CStoppedLockHolder holder((records / "undo.lock").string());
        ASSERT_TRUE(holder.Stopped()) << "the holder should have stopped with the lock held";
        const std::string line = Check(step.args, nullptr, bound);
        EXPECT_EQ(line.rfind(step.answer, 0), 0u) << line;
        if (step.succeeded) {
            EXPECT_NE(line, step.succeeded);
        }
        EXPECT_LT(m_took, bound);
    }
    EXPECT_EQ(Check({"uninstall", "SNHELD0001"}), "uninstall 0x00000000");
    ExpectNothingLeft();
}

// An install whose print queue's addition goes unanswered while the
// connection stays (its answer lost on the way): the install fails by the
// spooler's limit and leaves no queue, without waiting for a later call.
TEST_F(SpoolerAtStartTest, AnInstallWhoseQueuesAdditionWentUnansweredFailsAndLeavesNothing)
{
    m_server = s_cups->Socket() + ".proxy";
    ZRDeviceManager::testing::CCupsRequestProxy proxy(s_cups->Socket(), m_server, IPP_OP_CUPS_ADD_MODIFY_PRINTER,
                                                      ZRDeviceManager::testing::CCupsRequestProxy::kLoseItsAnswer);
    EXPECT_EQ(Check({"install", "127.0.0.2", "SNLOST0001"}), "install 0x83E8FAFF installed 0");
    EXPECT_TRUE(proxy.Seen());
    ExpectNothingLeft();
}

// An install killed between a queue's addition and the record of the queue's
// uuid (as the addition's answer comes, or the uuid's): the next process's
// first spooler call removes the queue, which carries the token of the
// journal's entry. An administrator's queue of the same name and device URI,
// made by hand in place of the one left, is never touched; nor is one made in
// place of the install's first queue, complete before the install was killed
// at its second: the install's rollback drops the records of that queue and
// leaves the queue. An orphan queue the administrator edited in place keeps
// the entry's token, and goes as the program's own, its records too.
TEST_F(SpoolerAtStartTest, AQueueOfAnInstallKilledBeforeItsUuidWasRecordedGoesWithTheNextCall)
{
    using ZRDeviceManager::testing::CCupsRequestProxy;
    struct Case {
        const char* what;
        int operation, after;  // killed as the answer of the first `operation` after `after` comes
        bool remade;           // the administrator's queue made in place of the print queue
        bool second;           // killed at the fax queue, the print queue complete
        bool edited;           // the fax queue edited in place by the administrator
    };
    const Case cases[] = {
        {"as the addition's answer comes", IPP_OP_CUPS_ADD_MODIFY_PRINTER, 0, false, false, false},
        {"as the uuid's answer comes", IPP_OP_GET_PRINTER_ATTRIBUTES, IPP_OP_CUPS_ADD_MODIFY_PRINTER, false, false,
         false},
        {"an administrator's queue made in its place", IPP_OP_CUPS_ADD_MODIFY_PRINTER, 0, true, false, false},
        {"at the fax queue's addition", IPP_OP_CUPS_ADD_MODIFY_PRINTER, IPP_OP_CUPS_ADD_MODIFY_PRINTER, false, true,
         false},
        {"at the fax queue's addition, an administrator's queue made in place of the print queue",
         IPP_OP_CUPS_ADD_MODIFY_PRINTER, IPP_OP_CUPS_ADD_MODIFY_PRINTER, true, true, false},
        {"at the fax queue's addition, the fax queue edited in place", IPP_OP_CUPS_ADD_MODIFY_PRINTER,
         IPP_OP_CUPS_ADD_MODIFY_PRINTER, false, true, true},
    };
    const std::string queue = "QM_Vennor_400", device = "device for " + queue + ": socket://127.0.0.2:9100\n";
    const std::string fax = "device for " + queue + "_2: socket://127.0.0.2:9100\n";
    const std::string records = (m_home / "config" / "tessfold" / "spooler" / "cups").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            m_server = s_cups->Socket() + ".proxy";
            std::atomic<pid_t> install{-1};
            CCupsRequestProxy proxy(
                s_cups->Socket(), m_server, c.operation, CCupsRequestProxy::kLoseItsAnswer,
                [&] {
                    if (install > 0) ::kill(install, SIGKILL);
                },
                c.after);
            Running killed = Spawn({"install", "127.0.0.2", "SNKILL0002"});
            ASSERT_GT(killed.pid, 0);
            install = killed.pid;
            EXPECT_EQ(killed.Line(), "");  // killed
            killed.Wait();
            EXPECT_TRUE(proxy.Seen());
            m_server.clear();
        }
        // Killed in the window: the queue made, its entry with the token only.
        ASSERT_EQ(Queues(), c.second ? device + fax : device);
        const auto left = ZRDeviceManager::CSpoolerJournal(records).Entries();
        ASSERT_TRUE(left && left->size() == 1) << Read(records + "/undo");
        EXPECT_TRUE(left->front().uuid.empty() && !left->front().token.empty()) << Read(records + "/undo");
        if (c.remade) {
            ASSERT_EQ(s_cups->Run({"lpadmin", "-x", queue}), 0);
            ASSERT_EQ(s_cups->Run({"lpadmin", "-p", queue, "-E", "-v", "socket://127.0.0.2:9100", "-m", "raw"}), 0);
        }
        if (c.edited) {
            ASSERT_EQ(s_cups->Run({"lpadmin", "-p", queue + "_2", "-v", "socket://127.0.0.3:9100", "-D", "Fax"}), 0);
        }
        // The administrator's queue, or the install's complete one until its
        // rollback, or none.
        const auto expectQueues = [&](bool rolledBack) {
            if (c.remade || (c.second && !rolledBack))
                EXPECT_EQ(Queues(), device);
            else
                EXPECT_EQ(Queues().find("device for"), std::string::npos) << Queues();
        };
        EXPECT_EQ(Check({"enum"}), c.remade || c.second ? "enum ok some" : "enum ok 0");
        expectQueues(false);
        EXPECT_EQ(ZRDeviceManager::CSpoolerJournal(records).Entries(), std::vector<ZRDeviceManager::SpoolerUndo>{});
        // The install's own rollback leaves the administrator's queue too.
        EXPECT_EQ(Check({"list"}), "list 0");
        expectQueues(true);
        s_cups->Run({"lpadmin", "-x", queue});
        ExpectNothingLeft();
    }
}

TEST_F(SpoolerAtStartTest, AFrozenServerTimesOutWithinTheSpoolersLimit)
{
    s_cups->Pause();
    EXPECT_EQ(Check({"enum"}), "enum error 1460");  // ERROR_TIMEOUT
    EXPECT_LT(m_took, std::chrono::milliseconds(10500));
    EXPECT_GT(m_took, std::chrono::milliseconds(9000));
    s_cups->Resume();
    EXPECT_EQ(Check({"enum"}), "enum ok 0");
}

// A job of a process that ended while the server was frozen, killed half-way
// through its document or told that its page failed: the next process that
// uses the spooler once the server is back cancels it. Nothing prints, nothing
// stays held.
TEST_F(SpoolerAtStartTest, AJobOfAProcessThatEndedDuringAnOutageIsCancelledByTheNextProcess)
{
    const fs::path sink = fs::path(s_cups->OutputFolder()) / "left.prn";
    std::string out;
    ASSERT_EQ(s_cups->Run({"lpadmin", "-p", "Left", "-E", "-v", "file://" + sink.string(), "-m", "raw"}, &out), 0)
        << out;
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed half-way" : "told the page failed");
        Running print = Spawn({"print", "Left", "4096"});
        ASSERT_GT(print.pid, 0);
        const std::string started = print.Line();
        ASSERT_EQ(started.rfind("started ", 0), 0u) << started;
        s_cups->Pause();
        if (killed) {
            ::kill(print.pid, SIGKILL);
        } else {
            print.CloseInput();
            EXPECT_EQ(print.Line(), "print error 1460");  // ERROR_TIMEOUT
        }
        print.Wait();
        s_cups->Resume();
        // Still there, held, until someone cancels it.
        EXPECT_NE(Jobs("Left").find("Left-" + started.substr(8) + " "), std::string::npos);
        EXPECT_EQ(Check({"enum"}), "enum ok some");
        EXPECT_EQ(Jobs("Left"), "");
        EXPECT_FALSE(fs::exists(sink) && fs::file_size(sink) > 0);
    }
    s_cups->Run({"lpadmin", "-x", "Left"});
}

}  // namespace
