// The update road with the real configuration service against simulated
// printers found by the device manager at their addresses: a query thread
// per printer fills the firmware version, target version, update file and
// status; after the transfer to port 9100 (one printer talks back there) the
// verification poll sees the new revision.
#include <gtest/gtest.h>

#include <thread>

#include "AppFakes.h"
#include "FleetFixture.h"
#include "UpdateRoad.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using namespace ZRTessfold;

namespace {

class ConfigServiceUpdateTest : public CUpdateRoadTest {
protected:
    void SetUp() override
    {
        // The second printer talks back on its raw port, as real printers do.
        StartFleet(R"([{"serialNumber": "SIMUP001"},
              {"serialNumber": "SIMUP002", "statuses": ["inPowerSave"],
               "knobs": {"rawTalkBack": "STATUS 10001 \"READY\" ONLINE=TRUE\r\n"}},
              {"serialNumber": "SIMUP003", "statuses": ["processing"]}])");
    }

    // The mediator's list with one entry per simulated printer.
    void AddPrinters()
    {
        for (ZRDeviceManager::INetworkDevice* device : found.devices) {
            DeviceEntry* entry = mediator.AddNewDeviceToList();
            entry->device = device;
            entry->serialNumber = device->GetSerialNumber();
            entry->address = device->GetIPAddress();
        }
    }

    CTessfoldMediator mediator;
};

TEST_F(ConfigServiceUpdateTest, QueryFillsEveryEntryAndTheUpdateIsVerified)
{
    // Long enough for the talking printer to speak during the transfer.
    app.Write("fw.bin", "SIMFW-REVISION=FW_2025_02\n" + std::string(1u << 20, 'x'));
    app.Write("Tessfold.ini",
              "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nFirmwareVersion=FW_2025_02\n"
              "TimeOut=5\n");
    mediator.SetCommandLine(L"Tessfold");
    mediator.Init();
    ASSERT_TRUE(mediator.InitFromFile());
    AddPrinters();

    mediator.SpawnKovrQueries();
    const std::vector<DeviceEntry> queried = mediator.CopyDeviceList();
    ASSERT_EQ(3u, queried.size());
    const int expectedStatus[3] = {DeviceStatus_Ready, DeviceStatus_Ready, DeviceStatus_Busy};
    for (std::size_t i = 0; i < queried.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(L"FW_2024_01", queried[i].firmwareVersion);
        EXPECT_EQ(L"FW_2025_02", queried[i].targetFirmwareVersion);
        EXPECT_NE(std::wstring::npos, queried[i].updateFile.find(L"fw.bin"));
        EXPECT_EQ(expectedStatus[i], queried[i].status);
    }

    // The two idle printers are updated.
    for (DeviceEntry* entry : *mediator.GetDeviceList()) entry->selected = entry->status == DeviceStatus_Ready;
    mediator.StartUpdate();
    EXPECT_EQ(0, mediator.Pellwright());
    const std::vector<DeviceEntry> updated = mediator.CopyDeviceList();
    EXPECT_EQ(DeviceStatus_UpdateSuccessful, updated[0].status);
    EXPECT_EQ(DeviceStatus_UpdateSuccessful, updated[1].status);
    EXPECT_EQ(DeviceStatus_Busy, updated[2].status);
    std::string state;
    fleet->Control("GET", "/printers/0", "", state);
    EXPECT_NE(std::string::npos, state.find("FW_2025_02")) << state;
    const std::string log = app.Read("Tessfold.log");
    std::size_t successes = 0;
    for (std::size_t at = log.find("Device update successful"); at != std::string::npos;
         at = log.find("Device update successful", at + 1))
        ++successes;
    EXPECT_EQ(2u, successes) << log;
}

TEST_F(ConfigServiceUpdateTest, APrinterThatIsNotThereFailsItsQueryOnly)
{
    app.Write("fw.bin", "firmware");
    app.Write("Tessfold.ini", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n");
    mediator.SetCommandLine(L"Tessfold");
    mediator.Init();
    ASSERT_TRUE(mediator.InitFromFile());
    AddPrinters();
    CFakeDevice absent(L"QM Sim 8600", L"SIMGONE", ZRDeviceManager::DeviceConnection_Network, L"127.0.0.1:9");
    DeviceEntry* gone = mediator.AddNewDeviceToList();
    gone->device = &absent;
    gone->serialNumber = L"SIMGONE";
    gone->status = DeviceStatus_Disconnected;
    std::string answer;
    fleet->Control("POST", "/printers/1/knobs", R"({"fail503": 1000})", answer);

    mediator.SpawnKovrQueries();
    const std::vector<DeviceEntry> queried = mediator.CopyDeviceList();
    EXPECT_EQ(L"FW_2024_01", queried[0].firmwareVersion);
    EXPECT_EQ(DeviceStatus_Ready, queried[0].status);
    // Printers whose revision could not be read are not offered for update.
    EXPECT_TRUE(queried[1].firmwareVersion.empty());  // busy throughout
    EXPECT_EQ(DeviceStatus_NotApplicable, queried[1].status);
    EXPECT_TRUE(queried[3].firmwareVersion.empty());
    EXPECT_EQ(DeviceStatus_NotApplicable, queried[3].status);
}

}  // namespace
