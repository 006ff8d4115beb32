// The per-device query: the roads from the printer's answers to an entry's
// status, target version and update file.
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using namespace ZRTessfold;

namespace {

// Two firmware folders (2.1 for identifier 0AFF, 3.0 for BEEF) and the
// configuration's own file and version.
void ConfigureIn(CAppFixture& app, CTessfoldMediator& mediator, bool checkOn)
{
    // VerifyDownloadID is the only thing checkOn changes. Each folder's ini maps one download
    // identifier to its own update file and version, and the top ini lists both folders and also
    // gives its own base.bin and 9.9.
    app.Write("base.bin", "b");
    app.Write("FW1/one.bin", "1");
    app.Write("FW2/two.bin", "2");
    app.Write("FW1/Tessfold.ini", "[DeviceInfo]\nUpdateFile=one.bin\nFirmwareVersion=2.1\n[DownloadID]\n1=0AFF\n");
    app.Write("FW2/Tessfold.ini", "[DeviceInfo]\nUpdateFile=two.bin\nFirmwareVersion=3.0\n[DownloadID]\n1=BEEF\n");
    app.Write("Tessfold.ini", std::string("[ModelName]\n1=M\n[DeviceInfo]\nUpdateFile=base.bin\nFirmwareVersion=9.9\n"
                                          "VerifyDownloadID=") +
                                  (checkOn ? "1" : "0") + "\n[FolderList]\n1=FW1\n2=FW2\n");
    mediator.SetCommandLine(L"Tessfold");
    mediator.Init();
    ASSERT_TRUE(mediator.InitFromFile());
}

class QueryTest : public ::testing::Test {
protected:
    void Configure(bool checkOn) { ConfigureIn(app, mediator, checkOn); }
    // Links a new entry to the fake device and copies the device's serial number into it; the
    // printer's script is left for the test to set.
    DeviceEntry* Add(CFakeDevice* device)
    {
        DeviceEntry* entry = mediator.AddNewDeviceToList();
        entry->device = device;
        entry->serialNumber = device->GetSerialNumber();
        return entry;
    }

    CAppFixture app;
    CTessfoldMediator mediator;
    // The printer scripts are keyed by device address, so this one object stands for the same
    // printer in every road.
    CFakeDevice device{L"M", L"S1"};
};

// One row: what the printer answers (download identifier bytes, revision, status codes) and what
// the entry must show afterwards. An empty updateFile means no file is expected.
struct Road {
    const char* name;
    bool checkOn;
    std::vector<std::uint8_t> downloadId;
    std::wstring revision;
    std::vector<int> statuses;
    int status;
    std::wstring target;
    const char* updateFile;
};

TEST_F(QueryTest, RoadsOfTheQuery)
{
    // Bytes 0A FF match FW1 and BE EF match FW2. With statuses {200,130} the result is Ready and
    // with {130,200} it is Busy, so the last status decides. If no folder matches, a revision
    // equal to a configured version (2.1) gives UpToDate and any other gives NotApplicable. With
    // the check off the configuration's own file and version are used.
    const Road roads[] = {
        {"identifier found, last status ready",
         true,
         {0x0A, 0xFF},
         L"1.0",
         {200, 130},
         DeviceStatus_Ready,
         L"2.1",
         "FW1/one.bin"},
        {"identifier found, last status busy",
         true,
         {0x0A, 0xFF},
         L"1.0",
         {130, 200},
         DeviceStatus_Busy,
         L"2.1",
         "FW1/one.bin"},
        {"identifier found, power save is idle",
         true,
         {0xBE, 0xEF},
         L"1.0",
         {71},
         DeviceStatus_Ready,
         L"3.0",
         "FW2/two.bin"},
        {"identifier not found, revision configured", true, {0x01}, L"2.1", {130}, DeviceStatus_UpToDate, L"", ""},
        {"identifier not found, other revision", true, {0x01}, L"1.0", {130}, DeviceStatus_NotApplicable, L"", ""},
        {"check off: configuration's file and version",
         false,
         {0x0A, 0xFF},
         L"1.0",
         {200},
         DeviceStatus_Busy,
         L"9.9",
         "base.bin"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh fixture and mediator for each road, so no configuration or printer script
        // carries over from the road before.
        CAppFixture fixture;
        CTessfoldMediator fresh;
        ConfigureIn(fixture, fresh, road.checkOn);
        PrinterScript& script = fixture.service.printers[&device];
        script.downloadId = road.downloadId;
        script.revisions = {road.revision};
        script.statuses = road.statuses;
        DeviceEntry* entry = fresh.AddNewDeviceToList();
        entry->device = &device;
        entry->serialNumber = L"S1";

        // The results are read right after this call, so the test relies on it waiting for every
        // query it starts.
        fresh.SpawnKovrQueries();

        const DeviceEntry result = fresh.CopyDeviceList().at(0);
        EXPECT_EQ(result.status, road.status);
        EXPECT_EQ(result.firmwareVersion, road.revision);
        EXPECT_EQ(result.targetFirmwareVersion, road.target);
        // Expected paths lie under the fixture's folder.
        EXPECT_EQ(result.updateFile, *road.updateFile ? fixture.Path(road.updateFile) : std::wstring());
    }
}

TEST_F(QueryTest, DownloadIdentifierTextIsUpperCaseHex)
{
    Configure(true);
    // The identifier is written in lower case. Bytes 0A FF still find no folder, because the text
    // they are compared as is upper-case hex.
    app.Write("FW1/Tessfold.ini", "[DeviceInfo]\nUpdateFile=one.bin\nFirmwareVersion=2.1\n[DownloadID]\n1=0aff\n");
    CTessfoldMediator lower;
    lower.SetCommandLine(L"Tessfold");
    lower.Init();
    ASSERT_TRUE(lower.InitFromFile());
    app.service.printers[&device].downloadId = {0x0A, 0xFF};
    DeviceEntry* entry = lower.AddNewDeviceToList();
    entry->device = &device;
    lower.SpawnKovrQueries();
    EXPECT_EQ(lower.CopyDeviceList().at(0).status, DeviceStatus_NotApplicable);
}

TEST_F(QueryTest, UnregisteredServiceFailsEveryQuery)
{
    Configure(true);
    // Both real entries become NotApplicable, and the entry whose status is already NotFound keeps
    // it. The printers map stays empty, which the test takes as no printer having been asked for.
    app.service.registered = false;
    CFakeDevice second(L"M", L"S2");
    Add(&device);
    Add(&second);
    DeviceEntry* missing = mediator.AddNewDeviceToList();
    missing->status = DeviceStatus_NotFound;
    mediator.SpawnKovrQueries();
    const auto entries = mediator.CopyDeviceList();
    EXPECT_EQ(entries[0].status, DeviceStatus_NotApplicable);
    EXPECT_EQ(entries[1].status, DeviceStatus_NotApplicable);
    EXPECT_EQ(entries[2].status, DeviceStatus_NotFound);
    EXPECT_EQ(app.service.printers.size(), 0u) << "no service is requested while unregistered";
}

// A printer whose revision could not be read is not offered for an update,
// whether the download-identifier check is on or off.
TEST_F(QueryTest, FailedQueryIsNotOfferedWhateverTheCheck)
{
    for (const bool checkOn : {false, true}) {
        CAppFixture fixture;
        CTessfoldMediator fresh;
        ConfigureIn(fixture, fresh, checkOn);
        CFakeDevice printer(L"M", L"S1");
        // Every create attempt fails with this result; after three attempts the entry drops from
        // Busy to NotApplicable.
        fixture.service.printers[&printer].createResult = MakeHResult(0x83E8E8FAu);  // transient: three attempts
        DeviceEntry* entry = fresh.AddNewDeviceToList();
        entry->device = &printer;
        entry->serialNumber = L"S1";
        entry->status = DeviceStatus_Busy;
        fresh.SpawnKovrQueries();
        EXPECT_EQ(fresh.CopyDeviceList().at(0).status, DeviceStatus_NotApplicable) << checkOn;
        EXPECT_EQ(fixture.service.printers[&printer].createCalls, 3);
    }
}

TEST_F(QueryTest, SessionIsRetriedThreeTimes)
{
    Configure(false);
    // Two session failures followed by success on the third attempt; status 200 then reads as
    // Busy, as in the roads.
    app.service.printers[&device].openSessionFailures = 2;
    app.service.printers[&device].statuses = {200};
    Add(&device);
    mediator.SpawnKovrQueries();
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_Busy);
}

TEST_F(QueryTest, ManyQueriesAreAllWaitedFor)
{
    Configure(false);
    std::vector<std::unique_ptr<CFakeDevice>> devices;
    // A hundred devices, each answering 200; every entry showing Busy proves the call waited for
    // all of their queries.
    for (int i = 0; i < 100; ++i) {
        devices.push_back(std::make_unique<CFakeDevice>(L"M", L"S" + std::to_wstring(i)));
        app.service.printers[devices.back().get()].statuses = {200};
        Add(devices.back().get());
    }
    mediator.SpawnKovrQueries();
    for (const DeviceEntry& entry : mediator.CopyDeviceList()) EXPECT_EQ(entry.status, DeviceStatus_Busy);
}

}  // namespace
