// Configuration file, firmware-folder files, device file and the write
// time-out the environment may shorten.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "AppFakes.h"
#include "FixtureUnavailable.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using ZRTessfold::CTessfoldMediator;

namespace {

// Holds one application folder and one mediator for each test. The mediator's Init reads the -c
// device file named on the command line. Each test calls InitFromFile afterwards to read
// Tessfold.ini.
class ConfigFileTest : public ::testing::Test {
protected:
    // Runs Init with the given arguments (program name first).
    void Init(const wchar_t* commandLine = L"Tessfold")
    {
        mediator.SetCommandLine(commandLine);
        mediator.Init();
    }
    // Reads the whole install log, so a find also matches lines that earlier steps of the same
    // test wrote.
    std::string Log() const { return app.Read("Tessfold.log"); }

    CAppFixture app;
    CTessfoldMediator mediator;
};

// Each TimeOut text is read as its leading number: "abc" as 0 and "12min" as 12. A number below 5
// is stored as "5" and one above 60 as "60". A number in range keeps the text as written, so
// "12min" is stored unchanged.
TEST_F(ConfigFileTest, TimeOutIsClampedToFiveToSixtyMinutes)
{
    struct Case {
        const char* value;
        const wchar_t* stored;
        const char* logLines;
    };
    const Case cases[] = {
        {"abc", L"5", "Timeout: 0\nTimeout is set too low! Adjusted to 5 mins (min timeout value)\n"},
        {"0", L"5", "Timeout: 0\nTimeout is set too low! Adjusted to 5 mins (min timeout value)\n"},
        {"4", L"5", "Timeout: 4\nTimeout is set too low! Adjusted to 5 mins (min timeout value)\n"},
        {"5", L"5", "Timeout: 5\nVerifyDownloadID"},
        {"60", L"60", "Timeout: 60\nVerifyDownloadID"},
        {"61", L"60", "Timeout: 61\nTimeout is set too high! Adjust to 60 mins (max timeout value)\n"},
        {"12min", L"12min", "Timeout: 12\nVerifyDownloadID"},
    };
    app.Write("fw.bin", "x");
    Init();
    // The same mediator reads the rewritten file on every pass. VerifyDownloadID=0 keeps the
    // folder list out of each run.
    for (const Case& c : cases) {
        app.Write("Tessfold.ini", std::string("[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=") +
                                      c.value + "\nVerifyDownloadID=0\n");
        ASSERT_TRUE(mediator.InitFromFile()) << c.value;
        EXPECT_EQ(mediator.GetTimeOut(), c.stored) << c.value;
        EXPECT_NE(Log().find(c.logLines), std::string::npos) << c.value;
    }
}

// Only the value 1 turns the check on. "true" logs false, and no folder list is read.
TEST_F(ConfigFileTest, VerifyDownloadIdIsOnOnlyForExactlyOne)
{
    app.Write("fw.bin", "x");
    app.Write("Tessfold.ini", "[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nVerifyDownloadID=true\n");
    Init();
    ASSERT_TRUE(mediator.InitFromFile());
    EXPECT_NE(Log().find("VerifyDownloadID: false\n"), std::string::npos);
    EXPECT_TRUE(mediator.GetFolderList().empty());
}

// Model keys 1, 2, 3 and 5 are given; reading stops at the missing 4, so C is left out. The second
// B is dropped, and the sort by code unit puts "B" (0x42) before "a" (0x61). The first model in
// the sorted list becomes the model name.
TEST_F(ConfigFileTest, ModelsAreSortedByCodeUnitAndStopAtTheFirstGap)
{
    app.Write("fw.bin", "x");
    app.Write("Tessfold.ini", "[ModelName]\n1=B\n2=a\n3=B\n5=C\n[DeviceInfo]\nUpdateFile=fw.bin\n");
    Init();
    ASSERT_TRUE(mediator.InitFromFile());
    EXPECT_EQ(mediator.GetModelList(), (std::vector<std::wstring>{L"B", L"a"}));
    EXPECT_EQ(*mediator.GetModelName(), L"B");
    EXPECT_NE(Log().find("Printer model: B\n"), std::string::npos);
}

TEST_F(ConfigFileTest, UnusableConfigurationsFailWithTheirMessages)
{
    struct Case {
        const char* ini;
        const char* expected;
    };
    // Each configuration lacks one piece: the models, an existing update file, the DeviceInfo
    // section, the folder list, or, inside a folder, the version, the download IDs or an existing
    // file.
    const Case cases[] = {
        {"[DeviceInfo]\nUpdateFile=fw.bin\n", "Missing printer modelname! Please check the configuration file\n"},
        {"[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=missing.bin\n",
         "Invalid firmware file specified.\nFailed to read configuration!\nPlease check the configuration file.\n"},
        {"[ModelName]\n1=M\n", "Invalid firmware file specified.\n"},
        {"[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nVerifyDownloadID=1\n",
         "Empty folder list! Please check the configuration file\n"},
        {"[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nVerifyDownloadID=1\n[FolderList]\n1=NoVersion\n",
         "Missing firmware version! Please check the configuration file\n"},
        {"[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nVerifyDownloadID=1\n[FolderList]\n1=NoIds\n",
         "Missing download ID! Please check the configuration file\n"},
        {"[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\nVerifyDownloadID=1\n[FolderList]\n1=BadFile\n",
         "Invalid firmware file specified.\n"},
    };
    app.Write("fw.bin", "x");
    // Folder configurations that each lack one thing the check of VerifyDownloadID=1 needs.
    app.Write("NoVersion/Tessfold.ini", "[DownloadID]\n1=AA\n");
    app.Write("NoIds/Tessfold.ini", "[DeviceInfo]\nFirmwareVersion=2.0\n");
    app.Write("BadFile/Tessfold.ini", "[DeviceInfo]\nFirmwareVersion=3.0\nUpdateFile=gone.bin\n[DownloadID]\n1=AA\n");
    for (const Case& c : cases) {
        // A fresh mediator keeps no state from an earlier case. Removing the log keeps an earlier
        // case's message from satisfying this case's find.
        CTessfoldMediator fresh;
        std::remove((app.folder + "/Tessfold.log").c_str());
        fresh.SetCommandLine(L"Tessfold");
        fresh.Init();
        app.Write("Tessfold.ini", c.ini);
        EXPECT_FALSE(fresh.InitFromFile()) << c.ini;
        EXPECT_NE(Log().find(c.expected), std::string::npos) << c.ini << "\n" << Log();
    }
}

// FW1 gives both IDs and its own file. FW2's DownloadID keys are 1 and 3, so reading stops at the
// missing 2 and keeps only CC. FW2 has no UpdateFile, so it takes FW1's file. The firmware version
// reported is the last folder's.
TEST_F(ConfigFileTest, FolderFilesMapVersionsToIdsAndFiles)
{
    app.Write("base.bin", "b");
    app.Write("FW1/one.bin", "1");
    app.Write(
        "Tessfold.ini",
        "[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=base.bin\nVerifyDownloadID=1\n[FolderList]\n1=FW1\n2=FW2\n");
    app.Write("FW1/Tessfold.ini",
              "[DeviceInfo]\nUpdateFile=one.bin\nFirmwareVersion=1.0\n[DownloadID]\n1=0AFF\n2=BB\n");
    // No UpdateFile: the version maps to the file of the folder before it.
    app.Write("FW2/Tessfold.ini", "[DeviceInfo]\nFirmwareVersion=2.0\n[DownloadID]\n1=CC\n3=DD\n");
    Init();
    ASSERT_TRUE(mediator.InitFromFile());
    // IDs are kept as the text written, so "0AFF" keeps its leading zero.
    EXPECT_EQ(mediator.GetDownloadIdMap().at(L"1.0"), (std::vector<std::wstring>{L"0AFF", L"BB"}));
    EXPECT_EQ(mediator.GetDownloadIdMap().at(L"2.0"), (std::vector<std::wstring>{L"CC"}));
    EXPECT_EQ(mediator.GetUpdateFileMap().at(L"1.0"), app.Path("FW1/one.bin"));
    EXPECT_EQ(mediator.GetUpdateFileMap().at(L"2.0"), app.Path("FW1/one.bin"));
    EXPECT_EQ(*mediator.GetFirmwareVersion(), L"2.0");
    EXPECT_NE(Log().find("VerifyDownloadID: true\nFirmware version: 1.0\nFirmware version: 2.0\n"),
              std::string::npos);
}

TEST_F(ConfigFileTest, DeviceFileIsFoundBesideTheExecutableAndReadOnce)
{
    app.Write("printers.ini",
              "[IPAddress]\n1=10.0.0.1\n2=10.0.0.2\n3=10.0.0.1\n[Hostname]\n1=printer-a\n2=printer-a\n");
    Init(L"Tessfold -c printers.ini -silent");
    EXPECT_TRUE(mediator.IsUserMode());
    EXPECT_FALSE(mediator.IsSilent());
    EXPECT_EQ(mediator.GetAddressList(), (std::vector<std::wstring>{L"10.0.0.1", L"10.0.0.2", L"printer-a"}));
    EXPECT_EQ(mediator.GetHostNameList(), (std::vector<std::wstring>{L"printer-a"}));
    const std::string expected =
        "PLW is running in user mode\nUser-specified file path is captured as " + app.folder +
        "/printers.ini\nReading IP addreses from user-specified file\n" + std::string(44, '*') +
        "\n10.0.0.1\n10.0.0.2\nReading hostnames from user-specified file\n" + std::string(42, '*') + "\nprinter-a\n";
    EXPECT_NE(Log().find(expected), std::string::npos) << Log();
}

TEST_F(ConfigFileTest, DeviceFileWithAFolderPartIsUsedAsGiven)
{
    // The "%d" in the folder name stays as literal text in the path used and logged.
    app.Write("sub%d/printers.ini", "[IPAddress]\n1=10.0.0.9\n");
    const std::wstring commandLine = L"Tessfold -c " + app.Path("sub%d/printers.ini");
    Init(commandLine.c_str());
    EXPECT_EQ(mediator.GetAddressList(), (std::vector<std::wstring>{L"10.0.0.9"}));
    EXPECT_NE(Log().find("captured as " + app.folder + "/sub%d/printers.ini\n"), std::string::npos);
}

// Both sections are present but empty, so no device is listed. InitFromFile then fails with the
// message about quoting a path.
TEST_F(ConfigFileTest, EmptyDeviceFileFailsTheInitialisation)
{
    app.Write("fw.bin", "x");
    app.Write("Tessfold.ini", "[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\n");
    app.Write("printers.ini", "[IPAddress]\n[Hostname]\n");
    Init(L"Tessfold -c printers.ini");
    EXPECT_FALSE(mediator.InitFromFile());
    EXPECT_NE(Log().find("Failed to read user-specified file!\nPlease check the user-specified file.\nRemember to "
                         "enclose the full path that contains space with double quote, for e.g -c \"C:\\My "
                         "Document\\printer.txt\"\n"),
              std::string::npos);
}

TEST_F(ConfigFileTest, UserSpecifiedDevicesBecomeEntriesOrNotFoundRows)
{
    CFakeDevice good(L"QM 1", L"SER1", ZRDeviceManager::DeviceConnection_Network, L"10.0.0.1", L"h1");
    CFakeDevice other(L"QM 9", L"SER9", ZRDeviceManager::DeviceConnection_Network, L"10.0.0.2", L"h2");
    app.library.manager.byAddress = {{L"10.0.0.1", &good}, {L"10.0.0.2", &other}};
    app.Write("fw.bin", "x");
    app.Write("Tessfold.ini", "[ModelName]\n1=QM 1\n2=QM 2\n[DeviceInfo]\nUpdateFile=fw.bin\n");
    app.Write("printers.ini", "[IPAddress]\n1=10.0.0.1\n2=10.0.0.2\n3=10.0.0.3\n[Hostname]\n1=gone-host\n");
    Init(L"Tessfold -c printers.ini");
    ASSERT_TRUE(mediator.InitFromFile());
    ASSERT_TRUE(mediator.SetupDeviceManager());
    mediator.UpdateUserSpecifiedDevices(nullptr);

    const auto entries = mediator.CopyDeviceList();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].serialNumber, L"SER1");
    EXPECT_EQ(entries[0].address, L"10.0.0.1");
    EXPECT_EQ(entries[0].hostName, L"h1");
    EXPECT_EQ(entries[1].serialNumber, L"Unknown0");
    EXPECT_EQ(entries[1].address, L"10.0.0.3");
    EXPECT_EQ(entries[1].status, ZRTessfold::DeviceStatus_NotFound);
    EXPECT_EQ(entries[2].serialNumber, L"Unknown1");
    EXPECT_EQ(entries[2].hostName, L"gone-host");
    EXPECT_TRUE(entries[2].address.empty());
    EXPECT_NE(Log().find("Validating IP addresses and hostnames\n" + std::string(37, '*') +
                         "\n10.0.0.1 found\nh2 (10.0.0.2) found but reported as QM 9\nh2 (10.0.0.2) found but "
                         "reported as QM 9\n10.0.0.3 not found\ngone-host not found\n"),
              std::string::npos)
        << Log();
    // The device of an unlisted model goes back; the kept one is closed by Deinit.
    EXPECT_EQ(app.library.manager.closed, (std::vector<ZRDeviceManager::IDevice*>{&other}));
    // Deinit closes the one kept device, so closed grows to two and the list empties.
    mediator.Deinit();
    EXPECT_EQ(app.library.manager.closed.size(), 2u);
    EXPECT_TRUE(mediator.CopyDeviceList().empty());
}

}  // namespace

// A configuration or device file that another local user could have written
// is ignored: the run fails as if it were empty.
TEST_F(ConfigFileTest, FilesOthersCanWriteAreIgnored)
{
    namespace fs = std::filesystem;
    app.Write("fw.bin", "x");
    app.Write("Tessfold.ini", "[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=fw.bin\n");
    app.Write("printers.ini", "[IPAddress]\n1=10.0.0.1\n");
    // With group write added, the device file is ignored: the address list stays empty and
    // InitFromFile fails as for an empty file.
    fs::permissions(app.Path("printers.ini"), fs::perms::group_write, fs::perm_options::add);
    Init(L"Tessfold -c printers.ini");
    EXPECT_TRUE(mediator.GetAddressList().empty());
    EXPECT_FALSE(mediator.InitFromFile());
    EXPECT_NE(Log().find("Failed to read user-specified file!\n"), std::string::npos) << Log();

    // The device file is readable again. Tessfold.ini is now writable by others, so it is ignored
    // and the run fails as if no model were listed.
    fs::permissions(app.Path("printers.ini"), fs::perms::group_write, fs::perm_options::remove);
    fs::permissions(app.Path("Tessfold.ini"), fs::perms::others_write, fs::perm_options::add);
    CTessfoldMediator fresh;
    fresh.SetCommandLine(L"Tessfold -c printers.ini");
    fresh.Init();
    EXPECT_EQ(fresh.GetAddressList(), std::vector<std::wstring>{L"10.0.0.1"});
    EXPECT_FALSE(fresh.InitFromFile());
    EXPECT_NE(Log().find("Missing printer modelname! Please check the configuration file\n"), std::string::npos);

    if (::geteuid() != 0) ZR_FIXTURE_UNAVAILABLE() << "a file of another user needs root to make";
    fs::permissions(app.Path("Tessfold.ini"), fs::perms::others_write, fs::perm_options::remove);
    // Only root can give the file an owner other than the running user. Such a file also fails
    // InitFromFile.
    ASSERT_EQ(0, ::chown((app.folder + "/Tessfold.ini").c_str(), 65534, 65534));
    CTessfoldMediator foreign;
    foreign.SetCommandLine(L"Tessfold");
    foreign.Init();
    EXPECT_FALSE(foreign.InitFromFile());
}

// The tests' shorter write time-out is taken only from a whole number of
// milliseconds below the 10 seconds: anything else, even with a number in
// front, leaves the 10 seconds.
TEST(FlashWriteTimeoutTest, OnlyDigitsBelowTenSecondsShortenIt)
{
    // null leaves the variable unset. ms is the time-out FlashWriteTimeout must answer.
    const struct Case {
        const char* text;  // null: not set
        DWORD ms;
    } cases[] = {
        {"500", 500},          {"9999", 9999},  {"0500", 500},    {"5000x", 10000}, {"5000 ", 10000},
        {" 500", 10000},       {"+500", 10000}, {"-1", 10000},    {"0", 10000},     {"10000", 10000},
        {"4294967796", 10000}, {"", 10000},     {nullptr, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(not set)");
        if (c.text)
            setenv("TESSFOLD_FLASH_WRITE_TIMEOUT_MS", c.text, 1);
        else
            unsetenv("TESSFOLD_FLASH_WRITE_TIMEOUT_MS");
        // Read again on every call, so each case sees its own setting. "0500" gives 500.
        // "4294967796" is 2^32 + 500, so it still leaves 10000 rather than wrapping to 500.
        EXPECT_EQ(c.ms, CTessfoldMediator::FlashWriteTimeout());
    }
    // Unset so that later tests get the 10 seconds again.
    unsetenv("TESSFOLD_FLASH_WRITE_TIMEOUT_MS");
}
