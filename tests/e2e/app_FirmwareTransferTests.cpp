// The firmware transfer over the real raw connection to a simulated
// printer's port 9100: bytes arrive unchanged, an empty file counts as sent,
// a transfer cut short arrives as a reset, a vanished file fails the
// printer's update.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <thread>

#include "AppFakes.h"
#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using namespace ZRTessfold;

namespace {

std::string Sha256Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

class FirmwareTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            fleet.Start();
        } catch (const std::exception& e) {
            ZR_FIXTURE_UNAVAILABLE() << "simulated printer not available: " << e.what();
        }
        address = ZRUtils::Utf8ToWide(fleet.Printers().at(0).address);
        device =
            std::make_unique<CFakeDevice>(L"QM Sim 8600", L"SIM", ZRDeviceManager::DeviceConnection_Network, address);
    }

    // The uploads the printer recorded, once `count` of them are there.
    std::string Uploads(size_t count)
    {
        std::string body;
        for (int i = 0; i < 500; ++i) {
            fleet.Control("GET", "/printers/0/uploads", "", body);
            size_t seen = 0;
            for (size_t at = body.find("\"length\""); at != std::string::npos; at = body.find("\"length\"", at + 1))
                ++seen;
            if (seen >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return body;
    }

    ZRTest::CFleetFixture fleet{{"--printers", "1", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()}};
    CAppFixture app;
    ZRWinApi::CScopedApi<IFlashConnector> realConnector{g_pFlashConnector, app.connectorSwap.Previous()};
    CTessfoldMediator mediator;
    std::wstring address;
    std::unique_ptr<CFakeDevice> device;
};

TEST_F(FirmwareTransferTest, BytesArriveUnchangedAndAnEmptyFileCountsAsSent)
{
    std::string firmware;
    for (int i = 0; i < 100000; ++i) firmware += static_cast<char>((i * 131) ^ (i >> 8));
    app.Write("fw.bin", firmware);
    app.Write("empty.bin", "");
    ASSERT_EQ(CTessfoldMediator::SendResult::Sent, mediator.FlashDevice(device.get(), app.Path("fw.bin")));
    const std::string first = Uploads(1);
    EXPECT_NE(first.find("\"length\": " + std::to_string(firmware.size())), std::string::npos) << first;
    EXPECT_NE(first.find(Sha256Hex(firmware)), std::string::npos) << first;

    EXPECT_EQ(CTessfoldMediator::SendResult::Sent, mediator.FlashDevice(device.get(), app.Path("empty.bin")));
}

// A printer that stops taking data for longer than the write time-out: the
// transfer fails, and the printer sees the connection reset after the
// bytes that came, never an orderly end it would take for a whole file.
TEST_F(FirmwareTransferTest, ATransferCutByTheWriteTimeOutReachesThePrinterAsAReset)
{
    std::string answer;
    fleet.Control("POST", "/printers/0/knobs", R"({"uploadStallSeconds": 12})", answer);
    const size_t size = 32u << 20;  // far more than the sockets buffer
    app.Write("fw.bin", "SIMFW-REVISION=CUT.2\n" + std::string(size - 21, 'c'));
    // The write time-out runs on the real clock.
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> realKernel{ZRWinApi::g_pKernelApi, app.kernelSwap.Previous()};
    EXPECT_EQ(CTessfoldMediator::SendResult::Failed, mediator.FlashDevice(device.get(), app.Path("fw.bin")));
    const std::string uploads = Uploads(1);
    EXPECT_NE(uploads.find("\"complete\": false"), std::string::npos) << uploads;
    EXPECT_EQ(uploads.find("\"complete\": true"), std::string::npos) << uploads;
    EXPECT_NE(uploads.find("\"installs\": null"), std::string::npos) << uploads;
}

TEST_F(FirmwareTransferTest, VanishedFileFailsTheUpdate)
{
    app.Write("fw.bin", "firmware");
    app.Write("Tessfold.ini", "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n");
    mediator.SetCommandLine(L"Tessfold");
    mediator.Init();
    ASSERT_TRUE(mediator.InitFromFile());
    DeviceEntry* entry = mediator.AddNewDeviceToList();
    entry->device = device.get();
    entry->serialNumber = L"SIM";
    entry->address = address;
    entry->selected = true;
    mediator.SpawnKovrQueries();
    std::remove((app.folder + "/fw.bin").c_str());
    mediator.StartUpdate();
    EXPECT_EQ(mediator.Pellwright(), 0);
    EXPECT_EQ(mediator.CopyDeviceList().at(0).status, DeviceStatus_UpdateFailed);
    EXPECT_NE(app.Read("Tessfold.log").find("Sent failed, Device update failed\n"), std::string::npos);
}

}  // namespace
