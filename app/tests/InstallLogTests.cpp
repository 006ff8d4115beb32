// The install log's bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "AppFakes.h"
#include "FixtureUnavailable.h"
#include "platform/utils/StringUtils.h"
#include "platform/utils/testing/UnfitLogFiles.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/Win32Error.h"
#include "tessfold/InstallLog.h"

using ZRTessfold::CInstallLog;

// The same path is created twice and the whole file must match one run's pattern twice, so a
// second CreateLog adds after the first run's ending banner instead of replacing it. Each run
// opens with two newlines and a start banner and closes with an end banner between blank lines.
TEST(InstallLogTest, BannersAndLinesByteForByte)
{
    ZRTessfoldTest::CAppFixture app;
    const std::wstring path = app.Path("Tessfold.log");
    for (int run = 0; run < 2; ++run) {
        CInstallLog log;
        ASSERT_TRUE(log.CreateLog(path));
        log.Log(L"%s (FW version:%s) is set to flash\n", L"10.0.0.1", L"1.0");
        log.Log(L"Total devices to flash: %d\n", 3);
        // The path is passed as an argument, not as the format, so its percent sign and
        // backslashes reach the file unchanged.
        log.Log(L"%s\n", L"C:\\100% sure\\p.ini");
        log.CloseInstallLog();
        // Logging after CloseInstallLog writes nothing: the expected text for each run ends with
        // the end banner, with no "after close".
        log.Log(L"after close\n");
    }
    // Only the digit counts and separators of the date and time are matched, so the test passes
    // whatever the clock reads.
    const std::string date = R"(\d{4}/\d{2}/\d{2} )";
    const std::string time = R"(\d{2}:\d{2}:\d{2} )";
    const std::string oneRun = "\n\nLogging started on " + date + " at " + time +
                               "\n\n10\\.0\\.0\\.1 \\(FW version:1\\.0\\) is set to flash\nTotal devices to flash: "
                               "3\nC:\\\\100% sure\\\\p\\.ini\n\nLogging ended succesfully on " +
                               date + " at " + time + "\n\n";
    const std::string text = app.Read("Tessfold.log");
    // regex_match must cover the whole file, so any extra or missing byte between the banners
    // fails the test.
    EXPECT_TRUE(std::regex_match(text, std::regex(oneRun + oneRun))) << text;
}

TEST(InstallLogTest, ValuesCannotEndTheirLineOrForgeTheNext)
{
    ZRTessfoldTest::CAppFixture app;
    const std::wstring path = app.Path("Tessfold.log");
    CInstallLog log;
    ASSERT_TRUE(log.CreateLog(path));
    // Stands for text read from a file: it carries an escape sequence and a DEL byte, which the
    // log must write as visible escapes.
    wchar_t fromFile[] = L"host\x1b[1A\x7f";
    // The CR LF inside the value is written as the four characters backslash-r backslash-n, so the
    // value cannot end its line and a forged "Device update successful" line never appears on its
    // own.
    log.Log(L"Updating %s: Device update %s\n", L"10.0.0.1\r\nDevice update successful", L"failed");
    log.Log(L"%s (%d)\n", fromFile, 2);
    log.CloseInstallLog();
    const std::string text = app.Read("Tessfold.log");
    // Control bytes come out as \x followed by two upper-case hex digits: ESC as \x1B and DEL as
    // \x7F.
    EXPECT_NE(text.find("\n\nUpdating 10.0.0.1\\r\\nDevice update successful: Device update failed\n"
                        "host\\x1B[1A\\x7F (2)\n\nLogging ended"),
              std::string::npos)
        << text;
}

TEST(InstallLogTest, EmptyPathAndUnopenableFile)
{
    CInstallLog log;
    // An empty path is refused outright, but a path in a folder that does not exist returns true
    // with the log left closed, so the run goes on unlogged. Log and CloseInstallLog are then
    // called on the unopened log.
    EXPECT_FALSE(log.CreateLog(L""));
    EXPECT_TRUE(log.CreateLog(L"/nonexistent-folder/Tessfold.log"));
    EXPECT_FALSE(log.IsOpen());
    log.Log(L"dropped\n");
    log.CloseInstallLog();
}

// Only a regular file of the running user (or a new one) is the install
// log: a link is not written through, a FIFO neither waited on nor written
// to, another user's file left alone; each is said in one line and the run
// goes on without its log.
TEST(InstallLogTest, WhatIsNoRegularFileOfTheUserIsRefusedWithOneLine)
{
    ZRTessfoldTest::CAppFixture app;
    app.Write("outside/victim", "kept");
    // Planting another user's file needs root; without it those cases are skipped and the test is
    // marked unavailable at the end.
    const bool root = ::geteuid() == 0;
    ZRTestSupport::CReadFifo fifo;
    // Each case plants something at the log path; the link case points at outside/victim, whose
    // content must stay "kept".
    for (const auto& c : ZRTestSupport::UnfitLogFiles(app.folder + "/outside/victim", fifo)) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        const std::string path = app.folder + "/" + c.name + ".log";
        c.plant(path);
        // Collects the problem lines about this log path, so the test can check that exactly one
        // line names the cause.
        ZRTestSupport::CProblemLines told("install log " + path);
        CInstallLog log;
        EXPECT_TRUE(log.CreateLog(ZRUtils::Utf8ToWide(path)));
        EXPECT_FALSE(log.IsOpen());
        log.Log(L"dropped\n");
        log.CloseInstallLog();
        EXPECT_EQ(told.Lines(), std::vector<std::string>{"install log " + path + " cannot be written (" + c.cause +
                                                         "); this run is not logged"});
        EXPECT_EQ(app.Read("outside/victim"), "kept");
        EXPECT_FALSE(fifo.Written());
        if (c.needsRoot) {
            // The other user's file keeps its planted content "theirs", so it is neither truncated
            // nor appended to.
            EXPECT_EQ(app.Read(std::string(c.name) + ".log"), "theirs");
        }
    }
    if (!root) ZR_FIXTURE_UNAVAILABLE() << "a file of another user needs root to make";
}

// A file system that fills up: the first write that fails is said once, on
// standard error (and to the listener), whatever writes follow; the run goes on.
TEST(InstallLogTest, AWriteThatFailsIsSaidOnce)
{
    ZRTessfoldTest::CAppFixture app;
    // Passes writes through until full is set, then fails every write with ENOSPC and zero bytes
    // written, like a disk that has filled up.
    struct CFullDisk : ZRWinApi::CKernelApiWrapper {
        std::atomic<bool> full{false};
        BOOL WriteDescriptor(int fd, LPCVOID buffer, DWORD bytes, LPDWORD written) override
        {
            if (!full) return CKernelApiWrapper::WriteDescriptor(fd, buffer, bytes, written);
            *written = 0;
            ZRWinApi::SetLastErrorFromErrno(ENOSPC);
            return FALSE;
        }
    } disk;
    // Installs the failing wrapper as the kernel API until the end of the test.
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &disk);
    const std::string path = app.folder + "/Tessfold.log";
    ZRTestSupport::CProblemLines told("install log " + path);
    CInstallLog log;
    ASSERT_TRUE(log.CreateLog(ZRUtils::Utf8ToWide(path)));
    log.Log(L"written\n");
    // Set after one good write, so the file already holds "written" and every write after this one
    // fails.
    disk.full = true;
    for (int i = 0; i < 5; ++i) log.Log(L"lost %d\n", i);
    {
        // The failed pieces inside a line unit must not add a second problem line either.
        const CInstallLog::CLineUnit line(log);
        log.Log(L"Updating 10.0.0.1: ");
        log.Log(L"Device update successful\n");
    }
    log.CloseInstallLog();
    EXPECT_EQ(told.Lines(), std::vector<std::string>{"install log " + path +
                                                     " cannot be written (No space left on device); lines are lost"});
    EXPECT_NE(app.Read("Tessfold.log").find("written\n"), std::string::npos);
    // None of the five "lost" lines reach the file, and the single reported line above shows the
    // failure was told once.
    EXPECT_EQ(app.Read("Tessfold.log").find("lost"), std::string::npos);
}

// Threads that log their line in pieces inside a line unit never split each
// other's lines; a thread outside a unit writes at once.
TEST(InstallLogTest, PiecesOfALineUnitAreWrittenWhole)
{
    ZRTessfoldTest::CAppFixture app;
    CInstallLog log;
    ASSERT_TRUE(log.CreateLog(app.Path("Tessfold.log")));
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // Four threads each write 50 lines in three pieces, yielding between pieces so that
        // another thread is likely to write in between.
        workers.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i) {
                const CInstallLog::CLineUnit line(log);
                log.Log(L"Updating 10.0.0.%d: ", t);
                std::this_thread::yield();
                log.Log(L"Sent %s, ", L"successful");
                std::this_thread::yield();
                log.Log(L"Device update %s\n", L"successful");
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    log.Log(L"All threads ended\n");
    log.CloseInstallLog();
    std::istringstream lines(app.Read("Tessfold.log"));
    std::string line;
    int whole = 0;
    while (std::getline(lines, line)) {
        // Only lines that begin with "Updating " are checked, which skips the banners and the
        // final line.
        if (line.rfind("Updating ", 0) != 0) continue;
        EXPECT_TRUE(
            std::regex_match(line, std::regex(R"(Updating 10\.0\.0\.\d: Sent successful, Device update successful)")))
            << line;
        ++whole;
    }
    // 4 threads times 50 lines gives 200 whole lines.
    EXPECT_EQ(whole, 200);
    // The line logged outside any unit, after all threads have joined, lands directly before the
    // end banner.
    EXPECT_NE(app.Read("Tessfold.log").find("All threads ended\n\nLogging ended"), std::string::npos);
}
