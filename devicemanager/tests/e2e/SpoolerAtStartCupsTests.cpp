// The spooler a process chooses on a machine with CUPS, when the CUPS server
// is down or frozen as the process starts: its calls fail with the server's
// error and an install fails and leaves nothing, instead of a quiet switch to
// the file-backed store. Runs zr_spooler_check as that process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CupsFixture.h"
#include "FixtureUnavailable.h"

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

    // Runs the check with this machine's environment but for the named
    // spooler setting (null: unset) and private folders; its output line.
    // m_took is the time the check reports for its work, without its start.
    std::string Check(const std::vector<std::string>& args, const char* setting = nullptr)
    {
        std::vector<std::string> env{"CUPS_SERVER=" + s_cups->Socket(),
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
        std::vector<std::string> argv{ZR_SPOOLER_CHECK};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        for (auto& e : env) cenv.push_back(e.data());
        cargv.push_back(nullptr);
        cenv.push_back(nullptr);
        const std::string out = (m_home / "out.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return "could not start " + argv[0];
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

    static inline std::unique_ptr<ZRTest::CCupsFixture> s_cups;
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

TEST_F(SpoolerAtStartTest, AFrozenServerTimesOutWithinTheSpoolersLimit)
{
    s_cups->Pause();
    EXPECT_EQ(Check({"enum"}), "enum error 1460");  // ERROR_TIMEOUT
    EXPECT_LT(m_took, std::chrono::milliseconds(10500));
    EXPECT_GT(m_took, std::chrono::milliseconds(9000));
    s_cups->Resume();
    EXPECT_EQ(Check({"enum"}), "enum ok 0");
}

}  // namespace
