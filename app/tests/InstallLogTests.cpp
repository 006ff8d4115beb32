// The install log's bytes.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "AppFakes.h"
#include "tessfold/InstallLog.h"

using ZRTessfold::CInstallLog;

TEST(InstallLogTest, BannersAndLinesByteForByte)
{
    ZRTessfoldTest::CAppFixture app;
    const std::wstring path = app.Path("Tessfold.log");
    for (int run = 0; run < 2; ++run) {
        CInstallLog log;
        ASSERT_TRUE(log.CreateLog(path));
        log.Log(L"%s (FW version:%s) is set to flash\n", L"10.0.0.1", L"1.0");
        log.Log(L"Total devices to flash: %d\n", 3);
        log.Log(L"%s\n", L"C:\\100% sure\\p.ini");
        log.CloseInstallLog();
        log.Log(L"after close\n");
    }
    const std::string date = R"(\d{4}/\d{2}/\d{2} )";
    const std::string time = R"(\d{2}:\d{2}:\d{2} )";
    const std::string oneRun = "\n\nLogging started on " + date + " at " + time +
                               "\n\n10\\.0\\.0\\.1 \\(FW version:1\\.0\\) is set to flash\nTotal devices to flash: "
                               "3\nC:\\\\100% sure\\\\p\\.ini\n\nLogging ended succesfully on " +
                               date + " at " + time + "\n\n";
    const std::string text = app.Read("Tessfold.log");
    EXPECT_TRUE(std::regex_match(text, std::regex(oneRun + oneRun))) << text;
}

TEST(InstallLogTest, ValuesCannotEndTheirLineOrForgeTheNext)
{
    ZRTessfoldTest::CAppFixture app;
    const std::wstring path = app.Path("Tessfold.log");
    CInstallLog log;
    ASSERT_TRUE(log.CreateLog(path));
    wchar_t fromFile[] = L"host\x1b[1A\x7f";
    log.Log(L"Updating %s: Device update %s\n", L"10.0.0.1\r\nDevice update successful", L"failed");
    log.Log(L"%s (%d)\n", fromFile, 2);
    log.CloseInstallLog();
    const std::string text = app.Read("Tessfold.log");
    EXPECT_NE(text.find("\n\nUpdating 10.0.0.1\\r\\nDevice update successful: Device update failed\n"
                        "host\\x1B[1A\\x7F (2)\n\nLogging ended"),
              std::string::npos)
        << text;
}

TEST(InstallLogTest, EmptyPathAndUnopenableFile)
{
    CInstallLog log;
    EXPECT_FALSE(log.CreateLog(L""));
    EXPECT_TRUE(log.CreateLog(L"/nonexistent-folder/Tessfold.log"));
    EXPECT_FALSE(log.IsOpen());
    log.Log(L"dropped\n");
    log.CloseInstallLog();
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
        if (line.rfind("Updating ", 0) != 0) continue;
        EXPECT_TRUE(
            std::regex_match(line, std::regex(R"(Updating 10\.0\.0\.\d: Sent successful, Device update successful)")))
            << line;
        ++whole;
    }
    EXPECT_EQ(whole, 200);
    EXPECT_NE(app.Read("Tessfold.log").find("All threads ended\n\nLogging ended"), std::string::npos);
}
