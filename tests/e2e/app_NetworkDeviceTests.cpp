// The real Tessfold program with the scripted test user interface against
// simulated network printers: in user mode ("-c printers.ini") the printers
// the device file names by address and by host name; in the normal run the
// printers that answer a WS-Discovery search in a network namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "TessfoldProcess.h"
#include "discovery_NamespaceFleet.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs a private copy of the program (its files are named after it) with
// the scripted user interface, behind `launcher` (e.g. a command that enters
// a network namespace); answers the exit code.
int RunTessfold(const std::string& folder, std::vector<std::string> args, const std::string& script,
                std::vector<std::string> launcher = {})
{
    std::ofstream(folder + "/script.txt") << script;
    // A launcher into a namespace names the namespace's own interfaces.
    ZRTest::TessfoldRun run;
    run.folder = folder;
    run.args = std::move(args);
    run.env = {"TESSFOLD_TEST_UI_SCRIPT=" + folder + "/script.txt",
               "TESSFOLD_TEST_UI_RECORD=" + folder + "/record.txt"};
    run.launcher = std::move(launcher);
    return ZRTest::WaitForTessfold(ZRTest::StartTessfold(run));
}

class NetworkDeviceRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tessfold-net-XXXXXX";
        m_folder = mkdtemp(pattern);
        fs::copy_file(ZR_TESSFOLD_EXE, m_folder + "/Tessfold");
        fs::create_directories(m_folder + "/runtime");
        fs::permissions(m_folder + "/runtime", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void Write(const std::string& name, const std::string& text) { std::ofstream(m_folder + "/" + name) << text; }

    std::string m_folder;
};

TEST_F(NetworkDeviceRunTest, UserModeListsPrintersOfTheDeviceFile)
{
    const std::string first = ZRTest::CFleetFixture::UniqueFirstAddress();
    const std::string prefix = first.substr(0, first.rfind('.') + 1);
    Write("fleet.json", "{\"firstAddress\": \"" + first +
                            "\", \"defaults\": {\"transports\": {\"wsd\": false, \"https\": false}},"
                            " \"printers\": [{\"model\": \"QM Sim 8600\"}, {\"model\": \"QM Unlisted 1\"}]}");
    ZRTest::CFleetFixture fleet({"--fleet", m_folder + "/fleet.json"});
    // The host name: "localhost" names 127.0.0.1, where a printer answers
    // only the directed probe.
    Write("local.json",
          "[{\"address\": \"127.0.0.1\", \"serialNumber\": \"SIMLOCAL1\", \"model\": \"QM Sim 8600\","
          " \"hostname\": \"sim-local\", \"transports\": {\"http\": false, \"https\": false,"
          " \"raw\": false, \"wsd\": false}}]");
    // Port 80 of 127.0.0.1 is the only place "localhost" can be found: the tests
    // that need it take turns (the lock outlives the printer).
    ZRTest::CMachineLock localPort("127.0.0.1-80");
    ZRTest::CFleetFixture local({"--fleet", m_folder + "/local.json"});
    try {
        localPort.Lock();
        fleet.Start();
        local.Start();
    } catch (const std::exception& e) {
        ZR_FIXTURE_UNAVAILABLE() << "simulated printers not available: " << e.what();
    }
    const std::string listed = fleet.Printers().at(0).address;
    const std::string unlisted = fleet.Printers().at(1).address;
    const std::string silent = prefix + "250";
    Write("Tessfold.ini",
          "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\n"
          "TimeOut=5\n");
    Write("fw.bin", "firmware");
    Write("printers.ini",
          "[IPAddress]\n1=" + listed + "\n2=" + unlisted + "\n3=" + silent + "\n[Hostname]\n1=localhost\n");

    EXPECT_EQ(RunTessfold(m_folder, {"-c", "printers.ini", "-uiDll", ZR_TEST_UI_LIBRARY}, "main\n"), 0);

    const std::string log = ReadFile(m_folder + "/Tessfold.log");
    EXPECT_NE(log.find("PLW is running in user mode\n"), std::string::npos) << log;
    EXPECT_NE(log.find(listed + " found\n"), std::string::npos) << log;
    EXPECT_NE(log.find("127.0.0.1 found\n"), std::string::npos) << log;
    EXPECT_NE(log.find(silent + " not found\n"), std::string::npos) << log;
    EXPECT_NE(log.find("sim-printer-2 (" + unlisted + ") found but reported as QM Unlisted 1\n"), std::string::npos)
        << log;

    const std::string record = ReadFile(m_folder + "/record.txt");
    EXPECT_NE(record.find("device SIM0000001 status="), std::string::npos) << record;
    EXPECT_NE(record.find(" address=" + listed + " host=sim-printer-1 "), std::string::npos) << record;
    EXPECT_NE(record.find("device SIMLOCAL1 status="), std::string::npos) << record;
    EXPECT_NE(record.find(" address=127.0.0.1 host=sim-local "), std::string::npos) << record;
    EXPECT_NE(record.find("device Unknown0 status=10 fw= address=" + silent + " host= "), std::string::npos)
        << record;
    EXPECT_EQ(record.find("SIM0000002"), std::string::npos) << "the unlisted model is not listed";
}

// Found by address, queried, flashed over port 9100 and verified by the
// revision the printers report afterwards.
TEST_F(NetworkDeviceRunTest, UserModeUpdatesThePrintersItFound)
{
    Write("fleet.json", "{\"firstAddress\": \"" + ZRTest::CFleetFixture::UniqueFirstAddress() +
                            "\", \"defaults\": {\"model\": \"QM Sim 8600\", \"installSeconds\": 1,"
                            " \"transports\": {\"wsd\": false, \"https\": false}}, \"printers\": 2}");
    ZRTest::CFleetFixture fleet({"--fleet", m_folder + "/fleet.json"});
    try {
        fleet.Start();
    } catch (const std::exception& e) {
        ZR_FIXTURE_UNAVAILABLE() << "simulated printers not available: " << e.what();
    }
    Write("Tessfold.ini", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n");
    Write("fw.bin", "SIMFW-REVISION=NET.2\nfirmware");
    Write("printers.ini",
          "[IPAddress]\n1=" + fleet.Printers().at(0).address + "\n2=" + fleet.Printers().at(1).address + "\n");

    EXPECT_EQ(RunTessfold(m_folder, {"-c", "printers.ini", "-uiDll", ZR_TEST_UI_LIBRARY}, "main select-all update\n"),
              0);

    const std::string log = ReadFile(m_folder + "/Tessfold.log");
    EXPECT_NE(log.find("Total devices to flash: 2\n"), std::string::npos) << log;
    size_t successes = 0;
    for (size_t at = log.find("Device update successful"); at != std::string::npos;
         at = log.find("Device update successful", at + 1))
        ++successes;
    EXPECT_EQ(successes, 2u) << log;
    const std::string record = ReadFile(m_folder + "/record.txt");
    EXPECT_NE(record.find("device SIM0000001 status=5 fw=NET.2 "), std::string::npos) << record;
    EXPECT_NE(record.find("device SIM0000002 status=5 fw=NET.2 "), std::string::npos) << record;
}

// Three printers in a namespace of their own, two of the configured model:
// the normal run finds the two by WS-Discovery and lists them.
TEST_F(NetworkDeviceRunTest, NormalRunListsThePrintersOfItsModelThatAnswerTheSearch)
{
    ZRTest::CNamespaceFleet fleet(
        {{"NS-A1", "QM Sim 8600", ""}, {"NS-A2", "QM Sim 8600", ""}, {"NS-B1", "QM Sim 4100", ""}});
    if (!fleet.SkipReason().empty()) ZR_FIXTURE_UNAVAILABLE() << fleet.SkipReason();
    Write("Tessfold.ini", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n");
    Write("fw.bin", "firmware");

    EXPECT_EQ(RunTessfold(m_folder, {"-uiDll", ZR_TEST_UI_LIBRARY}, "main\n", fleet.InClient({})), 0);

    const std::string log = ReadFile(m_folder + "/Tessfold.log");
    EXPECT_NE(log.find("PLW is running in normal mode.\n"), std::string::npos) << log;
    const std::string record = ReadFile(m_folder + "/record.txt");
    for (size_t i : {0u, 1u}) {
        EXPECT_NE(record.find(std::string("device NS-A") + char('1' + i) + " status="), std::string::npos) << record;
        // The first answer wins: the one to the IPv4 or to the IPv6 probe.
        EXPECT_TRUE(record.find(" address=" + fleet.PrinterAddress(i) + " ") != std::string::npos ||
                    record.find(" address=" + fleet.PrinterAddress6(i) + " ") != std::string::npos)
            << record;
    }
    EXPECT_EQ(record.find("NS-B1"), std::string::npos) << "another model is not listed\n" << record;
}

}  // namespace
