// The real Tessfold program in the environments a new user meets: no display
// for its windows, and an ordinary (not root) account whose home is empty.
// Both run in user mode ("-c printers.ini") against simulated printers.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "TessfoldProcess.h"

namespace {

namespace fs = std::filesystem;

class EnvironmentRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tessfold-env-XXXXXX";
        m_folder = mkdtemp(pattern);
        fs::copy_file(ZR_TESSFOLD_EXE, m_folder + "/Tessfold");
        fs::create_directories(m_folder + "/runtime");
        fs::permissions(m_folder + "/runtime", fs::perms::owner_all);
        Write("fleet.json", "{\"firstAddress\": \"" + ZRTest::CFleetFixture::UniqueFirstAddress() +
                                "\", \"defaults\": {\"model\": \"QM Sim 8600\", \"firmwareRevision\": \"ENV.1\","
                                " \"transports\": {\"wsd\": false, \"https\": false}}, \"printers\": 2}");
        m_fleet =
            std::make_unique<ZRTest::CFleetFixture>(std::vector<std::string>{"--fleet", m_folder + "/fleet.json"});
        try {
            m_fleet->Start();
        } catch (const std::exception& e) {
            m_skip = std::string("simulated printers not available: ") + e.what();
            return;
        }
        Write("Tessfold.ini", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n");
        Write("fw.bin", "SIMFW-REVISION=ENV.2\nfirmware");
        Write("printers.ini", "[IPAddress]\n1=" + m_fleet->Printers().at(0).address +
                                  "\n2=" + m_fleet->Printers().at(1).address + "\n");
    }
    void TearDown() override
    {
        m_fleet.reset();
        fs::remove_all(m_folder);
    }

    void Write(const std::string& name, const std::string& text) { std::ofstream(m_folder + "/" + name) << text; }

    std::string Uploads(int printer)
    {
        std::string body;
        m_fleet->Control("GET", "/printers/" + std::to_string(printer) + "/uploads", "", body);
        return body;
    }

    std::string m_folder;
    std::string m_skip;
    std::unique_ptr<ZRTest::CFleetFixture> m_fleet;
};

// Without a display the windows cannot open: the run says so on standard
// error and in the install log, ends with 10 and updates nothing. The run
// used to end with 0, and whether it had even checked the printers depended
// on which of the shutdown and the scheduled initialisation came first; so
// the same run is repeated.
TEST_F(EnvironmentRunTest, UserModeWithoutADisplayEndsWithItsErrorEveryTime)
{
    if (!m_skip.empty()) ZR_FIXTURE_UNAVAILABLE() << m_skip;
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-silent"}}) {
        for (int run = 0; run < 10; ++run) {
            SCOPED_TRACE(std::to_string(run) + (extra.empty() ? "" : " -silent"));
            fs::remove(m_folder + "/Tessfold.log");
            ZRTest::TessfoldRun tessfold;
            tessfold.folder = m_folder;
            tessfold.args = {"-c", "printers.ini", "-uiDll", ZR_TESSFOLD_UI};
            tessfold.args.insert(tessfold.args.end(), extra.begin(), extra.end());
            tessfold.inFolder = true;
            tessfold.withDisplay = false;
            tessfold.stderrPath = m_folder + "/stderr.txt";
            ASSERT_EQ(ZRTest::WaitForTessfold(ZRTest::StartTessfold(tessfold)), 10);

            const std::string err = ZRTest::ReadTextFile(m_folder + "/stderr.txt");
            EXPECT_EQ(err,
                      "Tessfold: no display: DISPLAY is not set; the windows cannot be shown, nothing was updated\n");
            const std::string log = ZRTest::ReadTextFile(m_folder + "/Tessfold.log");
            EXPECT_EQ(ZRTest::CountOf(log, "no display: DISPLAY is not set"), 1u) << log;
            EXPECT_EQ(ZRTest::CountOf(log, "no display: "), 1u) << log;
            EXPECT_EQ(ZRTest::CountOf(log, " found\n"), 0u) << "no printer was checked\n" << log;
        }
    }
    EXPECT_EQ(Uploads(0), "[]");
    EXPECT_EQ(Uploads(1), "[]");
}

// An ordinary user whose home is empty: the program makes its folders there
// (the document cache in ~/.cache, private, not in the data folder) and
// reads every printer. It used to find no data folder, put its cache
// relative to the current folder and fail every query.
TEST_F(EnvironmentRunTest, UserModeAsAnOrdinaryUserWithAnEmptyHomeReadsThePrinters)
{
    if (!m_skip.empty()) ZR_FIXTURE_UNAVAILABLE() << m_skip;
    std::vector<std::string> launcher;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0)
            ZR_FIXTURE_UNAVAILABLE() << "cannot run as an ordinary user: no user 'nobody' or no setpriv";
        launcher = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                    "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
        // The program's folder is the user's: it writes its log there.
        for (const auto& entry : fs::recursive_directory_iterator(m_folder))
            ASSERT_EQ(::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(m_folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::string home = m_folder + "/home";
    fs::create_directory(home);
    fs::permissions(home, fs::perms::owner_all);
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    Write("script.txt", "main\n");
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_EQ(::chown((m_folder + "/script.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    ZRTest::TessfoldRun tessfold;
    tessfold.folder = m_folder;
    tessfold.args = {"-c", m_folder + "/printers.ini", "-uiDll", ZR_TEST_UI_LIBRARY};
    // The user's own folders: nothing from the test's environment.
    tessfold.env = {"HOME=" + home,
                    "TESSFOLD_DATA_DIR=",
                    "XDG_DATA_HOME=",
                    "XDG_CACHE_HOME=",
                    "XDG_CONFIG_HOME=",
                    "TESSFOLD_TEST_UI_SCRIPT=" + m_folder + "/script.txt",
                    "TESSFOLD_TEST_UI_RECORD=" + m_folder + "/record.txt"};
    tessfold.launcher = launcher;
    tessfold.stderrPath = m_folder + "/stderr.txt";
    ASSERT_EQ(ZRTest::WaitForTessfold(ZRTest::StartTessfold(tessfold)), 0)
        << ZRTest::ReadTextFile(m_folder + "/stderr.txt");

    const std::string record = ZRTest::ReadTextFile(m_folder + "/record.txt");
    EXPECT_EQ(ZRTest::CountOf(record, " fw=ENV.1 "), 2u) << record;
    struct stat info {};
    ASSERT_EQ(::stat((home + "/.cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The product folder of the copy is the folder above it.
    const std::string product = fs::path(m_folder).parent_path().filename().string();
    EXPECT_TRUE(fs::is_directory(home + "/.cache/QM/" + product + "/QM%20Sim%208600/XmlFileCache"));
    EXPECT_FALSE(fs::exists(home + "/.local/share/QM/" + product + "/QM%20Sim%208600")) << "no cache in the data";
}

}  // namespace
