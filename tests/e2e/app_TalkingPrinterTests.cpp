// A printer that talks back on its raw port, as real printers report their
// status there, and takes the firmware at its own pace: the update road
// with the real raw connection to a sink in the test that answers for the
// simulated printer's port 9100 and tells an orderly end from a reset.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <random>
#include <thread>

#include "UpdateRoad.h"
#include "platform/winapi/testing/TestSockets.h"
#include "tessfold/TessfoldMediator.h"

using namespace ZRTessfoldTest;
using namespace ZRTessfold;

namespace {

const std::string kTalk = "STATUS 10001 \"READY\" ONLINE=TRUE\r\n";  // 33 bytes, as a printer's status line

// What the sink saw of one transfer.
struct SinkView {
    std::string received;
    ZRWinApi::StreamEnd end;
    bool sawSent = false;   // "Sent successful" in the log while the sink was reading
    size_t heldAtSent = 0;  // bytes the sink had read or held unread when it first saw it
    bool accepted = false;
    std::chrono::milliseconds stopToEnd{0};  // from the sink's last read to the end of the stream
};

class TalkingPrinterTest : public CUpdateRoadTest {
protected:
    void SetUp() override
    {
        // The simulated printer answers HTTP; its raw port is the sink's.
        StartFleet(R"([{"serialNumber": "SIMTB001", "transports": {"raw": false}}])");
        if (IsSkipped() || HasFatalFailure()) return;
        app.Write("Tessfold.ini",
                  "[ModelName]\n1=QM Sim 8600\n[DeviceInfo]\nUpdateFile=fw.bin\nFirmwareVersion=FW_2025_02\n"
                  "TimeOut=1\n");
    }

    // One update of the printer with `firmware`, whose port 9100 is a sink
    // that reads at `bytesPerSecond` with a receive buffer of
    // `receiveBuffer`, talks back at connect and halfway, and stops reading
    // `unreadTail` bytes before the end. Answers what the sink saw; `log`
    // gets the install log's text of this update.
    SinkView Update(const std::string& firmware, double bytesPerSecond, int receiveBuffer, size_t unreadTail,
                    std::string& log)
    {
        const std::string address = fleet->Printers().at(0).address;
        const int listener = ZRWinApi::ListenTcp(1, nullptr, address.c_str(), 9100, 0, true);
        EXPECT_NE(ZRWinApi::INVALID_SOCKET, listener);
        // Inherited by the accepted socket: a slow printer holds little of the file.
        ZRWinApi::g_pWinSockApi->setsockopt(listener, SOL_SOCKET, SO_RCVBUF,
                                            reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
        app.Write("fw.bin", firmware);
        const size_t logBefore = app.Read("Tessfold.log").size();

        SinkView view;
        std::thread sink([&] {
            const int fd = ZRWinApi::AcceptWithin(listener, 30000);
            view.accepted = fd != ZRWinApi::INVALID_SOCKET;
            if (!view.accepted) return;
            ZRWinApi::SendAll(fd, kTalk);
            const size_t stopAt = firmware.size() - unreadTail;
            const auto start = std::chrono::steady_clock::now();
            bool talkedHalfway = false;
            char block[65536];
            while (view.received.size() < stopAt &&
                   (ZRWinApi::WaitForSocket(fd, POLLIN, 20000) & (POLLIN | POLLHUP | POLLERR))) {
                const int n = ZRWinApi::g_pWinSockApi->recv(
                    fd, block, static_cast<int>(std::min(sizeof block, stopAt - view.received.size())), 0);
                if (n <= 0) break;
                view.received.append(block, static_cast<size_t>(n));
                if (!talkedHalfway && view.received.size() >= firmware.size() / 2)
                    talkedHalfway = ZRWinApi::SendAll(fd, kTalk);
                if (!view.sawSent &&
                    app.Read("Tessfold.log").find("Sent successful", logBefore) != std::string::npos) {
                    int unread = 0;
                    ::ioctl(fd, FIONREAD, &unread);
                    view.sawSent = true;
                    view.heldAtSent = view.received.size() + static_cast<size_t>(unread);
                }
                // The printer's own pace.
                const auto due = start + std::chrono::microseconds(static_cast<long long>(
                                             static_cast<double>(view.received.size()) * 1e6 / bytesPerSecond));
                std::this_thread::sleep_until(due);
            }
            const auto stopped = std::chrono::steady_clock::now();
            // No more reading until the stream ends: a reset shows as an error, an end only once read.
            if (unreadTail > 0) ZRWinApi::WaitForSocket(fd, 0, 30000);
            view.end = ZRWinApi::ReadToEnd(fd, 30000, &view.received);
            view.stopToEnd =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
            ZRWinApi::g_pWinSockApi->closesocket(fd);
        });

        CTessfoldMediator mediator;
        mediator.SetCommandLine(L"Tessfold");
        mediator.Init();
        EXPECT_TRUE(mediator.InitFromFile());
        DeviceEntry* entry = mediator.AddNewDeviceToList();
        ZRDeviceManager::INetworkDevice* device = found.devices.at(0);
        entry->device = device;
        entry->serialNumber = device->GetSerialNumber();
        entry->address = ZRUtils::Utf8ToWide(address);
        mediator.SpawnKovrQueries();
        for (DeviceEntry* listed : *mediator.GetDeviceList()) listed->selected = true;
        mediator.StartUpdate();
        EXPECT_EQ(0, mediator.Pellwright());
        sink.join();
        ZRWinApi::g_pWinSockApi->closesocket(listener);
        log = app.Read("Tessfold.log").substr(logBefore);
        return view;
    }

    static std::string Firmware(size_t size)
    {
        std::string firmware = "SIMFW-REVISION=FW_2025_02\n";
        std::mt19937 random(56);
        firmware.reserve(size);
        while (firmware.size() < size) firmware += static_cast<char>(random());
        return firmware;
    }
};

// The printer gets every byte and an orderly end, however much it says and
// however slowly it reads, and the file counts as sent only once the
// printer holds its last byte.
TEST_F(TalkingPrinterTest, ASlowPrinterThatTalksBackGetsTheWholeFileBeforeItIsCalledSent)
{
    const struct Case {
        const char* name;
        size_t size;
    } cases[] = {{"1 MiB", 1u << 20}, {"24 MiB", 24u << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string firmware = Firmware(c.size);
        std::string log;
        const SinkView view = Update(firmware, 8e6, 65536, 0, log);
        ASSERT_TRUE(view.accepted);
        EXPECT_EQ(0, view.end.error) << "the stream ends in order";
        EXPECT_EQ(firmware.size(), view.received.size());
        EXPECT_TRUE(view.received == firmware) << "byte-exact";
        if (view.sawSent) {
            EXPECT_EQ(firmware.size(), view.heldAtSent) << "called sent before the printer had every byte";
        }
        EXPECT_NE(log.find(": Sent successful, "), std::string::npos) << log;
    }
}

// A printer that stops reading before the end of a file its channel could
// hold whole: the transfer ends with a reset within the write time-out,
// never in order, and the file is not called sent.
TEST_F(TalkingPrinterTest, APrinterThatStopsReadingBeforeTheEndIsResetAndTheFileIsNotSent)
{
    const std::string firmware = Firmware(1u << 20);
    const size_t unreadTail = 64u << 10;
    std::string log;
    const SinkView view = Update(firmware, 16e6, 4096, unreadTail, log);
    ASSERT_TRUE(view.accepted);
    EXPECT_EQ(ZRWinApi::WSAECONNRESET, view.end.error);
    EXPECT_LT(view.received.size(), firmware.size());
    EXPECT_TRUE(firmware.compare(0, view.received.size(), view.received) == 0);
    EXPECT_LT(view.stopToEnd.count(), 10000 + 5000) << "the write time-out (10 s) bounds the wait";
    EXPECT_NE(log.find(": Sent failed, Device update failed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sent successful"), std::string::npos) << log;
}

}  // namespace
