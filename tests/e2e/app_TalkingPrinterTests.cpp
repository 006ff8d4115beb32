// A printer that talks back on its raw port, as real printers report their
// status there, and takes the firmware at its own pace: the update road
// with the real raw connection to a sink in the test that answers for the
// simulated printer's port 9100 and tells an orderly end from a reset.
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "UpdateRoad.h"
#include "platform/winapi/KernelApiWrapper.h"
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

// Holds the opening of the firmware file while closed: the transfer's
// first byte waits until the sink is ready for it.
class CFirmwareGate : public ZRWinApi::CKernelApiWrapper {
public:
    using CKernelApiWrapper::CKernelApiWrapper;

    HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                       DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) override
    {
        if (std::wstring_view(fileName).ends_with(L"fw.bin")) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
        }
        return CKernelApiWrapper::CreateFileW(fileName, desiredAccess, shareMode, attributes, creationDisposition,
                                              flagsAndAttributes, templateFile);
    }

    void Set(bool open)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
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

    // How the sink that answers for the printer's port 9100 behaves.
    struct Sink {
        double bytesPerSecond;  // its own pace
        int receiveBuffer = 0;  // its channel's size; 0: the kernel's own
        bool talks = true;      // at connect and halfway
        size_t unreadTail = 0;  // stops reading this many bytes before the end
        enum class End {
            Read,                // reads the end of the stream
            HalfCloseThenReset,  // ends its side at connect, resets halfway
            ResetAfterAll,       // reads every byte, then resets
            // Reads every byte and the end, then resets, its kernel muted
            // from before the first byte: it acknowledged none of them.
            ResetUnacknowledged,
        } end = End::Read;
        bool reportsNewVersion = false;  // before it resets after every byte
        int segment = 0;                 // the largest segment it takes; 0: the link's
    };

    // One update of the printer with `firmware`, whose port 9100 is `sink`.
    // Answers what the sink saw; `log` gets the install log's text of this
    // update.
    SinkView Update(const std::string& firmware, const Sink& behaviour, std::string& log)
    {
        const std::string address = fleet->Printers().at(0).address;
        const int listener = ZRWinApi::ListenTcp(1, nullptr, address.c_str(), 9100, 0, true);
        EXPECT_NE(ZRWinApi::INVALID_SOCKET, listener);
        // Inherited by the accepted socket: a slow printer holds little of the file.
        if (behaviour.receiveBuffer > 0)
            ZRWinApi::g_pWinSockApi->setsockopt(listener, SOL_SOCKET, SO_RCVBUF,
                                                reinterpret_cast<const char*>(&behaviour.receiveBuffer),
                                                sizeof behaviour.receiveBuffer);
        // Small segments: its window opens as it reads, not once per 64 KiB of loopback.
        if (behaviour.segment > 0)
            ZRWinApi::g_pWinSockApi->setsockopt(listener, IPPROTO_TCP, TCP_MAXSEG,
                                                reinterpret_cast<const char*>(&behaviour.segment),
                                                sizeof behaviour.segment);
        app.Write("fw.bin", firmware);
        const size_t logBefore = app.Read("Tessfold.log").size();

        SinkView view;
        const bool muted = behaviour.end == Sink::End::ResetUnacknowledged;
        gate.Set(!muted);
        std::thread sink([&] {
            const int fd = ZRWinApi::AcceptWithin(listener, 30000);
            view.accepted = fd != ZRWinApi::INVALID_SOCKET;
            if (!view.accepted) return;
            if (behaviour.talks) ZRWinApi::SendAll(fd, kTalk);
            if (muted) {
                // The file fits the window the sink announced at connect:
                // all of it and its end arrive unacknowledged.
                view.accepted = ZRWinApi::MuteSocket(fd, true);
                gate.Set(true);
                view.end = ZRWinApi::ReadToEnd(fd, 30000, &view.received);
                ResetAfterAll(fd, behaviour.reportsNewVersion, false);
                return;
            }
            if (behaviour.end == Sink::End::HalfCloseThenReset) ZRWinApi::g_pWinSockApi->shutdown(fd, SHUT_WR);
            const size_t stopAt = behaviour.end == Sink::End::HalfCloseThenReset
                                      ? firmware.size() / 2
                                      : firmware.size() - behaviour.unreadTail;
            const auto start = std::chrono::steady_clock::now();
            bool talkedHalfway = !behaviour.talks || behaviour.end == Sink::End::HalfCloseThenReset;
            std::vector<char> block(65536);
            int lost = 0;  // the error that ended its reads (a reset)
            while (view.received.size() < stopAt &&
                   (ZRWinApi::WaitForSocket(fd, POLLIN, 20000) & (POLLIN | POLLHUP | POLLERR))) {
                const int n = ZRWinApi::g_pWinSockApi->recv(
                    fd, block.data(), static_cast<int>(std::min(block.size(), stopAt - view.received.size())), 0);
                if (n <= 0) {
                    if (n < 0) lost = ZRWinApi::g_pWinSockApi->WSAGetLastError();
                    break;
                }
                view.received.append(block.data(), static_cast<size_t>(n));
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
                const auto due =
                    start + std::chrono::microseconds(static_cast<long long>(
                                static_cast<double>(view.received.size()) * 1e6 / behaviour.bytesPerSecond));
                std::this_thread::sleep_until(due);
            }
            const auto stopped = std::chrono::steady_clock::now();
            if (behaviour.end != Sink::End::Read) {
                ResetAfterAll(fd, behaviour.reportsNewVersion, true);
                return;
            }
            // No more reading until the stream ends: a reset shows as an error, an end only once read.
            if (behaviour.unreadTail > 0) ZRWinApi::WaitForSocket(fd, 0, 30000);
            view.end = lost != 0 ? ZRWinApi::StreamEnd{0, lost} : ZRWinApi::ReadToEnd(fd, 30000, &view.received);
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
        status = mediator.CopyDeviceList().at(0).status;
        const std::vector<FlashOutcome> outcomes = mediator.GetOutcomes();
        newVersion = outcomes.empty() ? L"" : outcomes.at(0).newVersion;
        return view;
    }

    // The sink's close: the printer reports its new version first when it
    // installs the file, and its kernel acknowledges what it read (unless
    // muted), then the close resets.
    void ResetAfterAll(int fd, bool reportsNewVersion, bool acknowledges)
    {
        if (reportsNewVersion) {
            std::string answer;
            fleet->Control("POST", "/printers/0/state", R"({"firmwareRevision": "FW_2025_02"})", answer);
        }
        const int on = 1;
        if (acknowledges)
            ZRWinApi::g_pWinSockApi->setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, reinterpret_cast<const char*>(&on),
                                                sizeof on);
        else
            ZRWinApi::MuteSocket(fd, false);
        const linger reset{1, 0};
        ZRWinApi::g_pWinSockApi->setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                                            sizeof reset);
        ZRWinApi::g_pWinSockApi->closesocket(fd);
    }

    CFirmwareGate gate{&kernel};
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> gateSwap{ZRWinApi::g_pKernelApi, &gate};
    int status = -1;          // the list's status of the printer after the last update
    std::wstring newVersion;  // the version it reported after the last update
    // The printer got every byte and an orderly end, and only then was the file called sent.
    static void ExpectWholeAndSent(const std::string& firmware, const SinkView& view, const std::string& log)
    {
        ASSERT_TRUE(view.accepted);
        EXPECT_EQ(0, view.end.error) << "the stream ends in order";
        EXPECT_EQ(firmware.size(), view.received.size());
        EXPECT_TRUE(view.received == firmware) << "byte-exact";
        if (view.sawSent) {
            EXPECT_EQ(firmware.size(), view.heldAtSent) << "called sent before the printer had every byte";
        }
        EXPECT_NE(log.find(": Sent successful, "), std::string::npos) << log;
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
        const SinkView view = Update(firmware, {8e6, 65536}, log);
        ExpectWholeAndSent(firmware, view, log);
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
    const SinkView view = Update(firmware, {16e6, 4096, true, unreadTail}, log);
    ASSERT_TRUE(view.accepted);
    EXPECT_EQ(ZRWinApi::WSAECONNRESET, view.end.error);
    EXPECT_LT(view.received.size(), firmware.size());
    EXPECT_TRUE(firmware.compare(0, view.received.size(), view.received) == 0);
    EXPECT_LT(view.stopToEnd.count(), 10000 + 5000) << "the write time-out (10 s) bounds the wait";
    EXPECT_NE(log.find(": Sent failed, Device update failed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sent successful"), std::string::npos) << log;
}

// A printer that reads slowly but steadily (one that writes its flash as
// the bytes come) gets its whole file and an orderly end, silent or
// talking, however much the kernel still held when the last write
// returned: the end waits as long as the printer takes bytes.
struct SteadyRow {
    const char* name;
    bool talks;
    double bytesPerSecond;
    size_t size;
};

void PrintTo(const SteadyRow& row, std::ostream* out)
{
    *out << row.name;
}

class SteadyPrinterTest : public TalkingPrinterTest, public ::testing::WithParamInterface<SteadyRow> {};

TEST_P(SteadyPrinterTest, GetsTheWholeFileWithAnOrderlyEnd)
{
    const SteadyRow& row = GetParam();
    const std::string firmware = Firmware(row.size);
    std::string log;
    Sink sink{row.bytesPerSecond};
    sink.talks = row.talks;
    const SinkView view = Update(firmware, sink, log);
    ExpectWholeAndSent(firmware, view, log);
}

// The slow rows take 21 s (1 MiB at 50 KB/s) and 85 s (24 MiB at 300 KB/s).
INSTANTIATE_TEST_SUITE_P(Rates, SteadyPrinterTest,
                         ::testing::Values(SteadyRow{"Silent50KBps1MiB", false, 50e3, 1u << 20},
                                           SteadyRow{"Talking50KBps1MiB", true, 50e3, 1u << 20},
                                           SteadyRow{"Silent300KBps24MiB", false, 300e3, 24u << 20},
                                           SteadyRow{"Talking300KBps24MiB", true, 300e3, 24u << 20},
                                           SteadyRow{"Silent4MBps24MiB", false, 4e6, 24u << 20},
                                           SteadyRow{"Talking4MBps24MiB", true, 4e6, 24u << 20}),
                         [](const ::testing::TestParamInfo<SteadyRow>& info) {
                             return std::string(info.param.name);
                         });

// A printer that keeps taking a few KiB, never nothing for the write
// time-out, would hold its transfer as long as its file lasts: the
// transfer's one bound, writes and end together (60 write time-outs plus
// one per 256 KiB of the file), cuts it with a reset and the file is not
// sent. The write time-out is shortened, and the bound with it.
TEST_F(TalkingPrinterTest, ATricklingPrinterIsCutAtTheTransfersBound)
{
    struct ShortWrites {
        ShortWrites() { setenv("TESSFOLD_FLASH_WRITE_TIMEOUT_MS", "500", 1); }
        ~ShortWrites() { unsetenv("TESSFOLD_FLASH_WRITE_TIMEOUT_MS"); }
    } shortWrites;
    const std::string firmware = Firmware(2u << 20);
    const auto bound = std::chrono::milliseconds(500 * (60 + 8));  // 34 s
    // As 2.5 KB/s with the 10 s time-out: the whole file would take 42 s.
    Sink sink{50e3, 8192};
    sink.segment = 1460;
    std::string log;
    const auto start = std::chrono::steady_clock::now();
    const SinkView view = Update(firmware, sink, log);
    const auto spent = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(view.accepted);
    EXPECT_EQ(ZRWinApi::WSAECONNRESET, view.end.error);
    EXPECT_LT(view.received.size(), firmware.size());
    EXPECT_TRUE(firmware.compare(0, view.received.size(), view.received) == 0);
    EXPECT_NE(log.find(": Sent failed, Device update failed\n"), std::string::npos) << log;
    // Not cut before, as a printer that took nothing would be.
    EXPECT_GE(spent, bound);
    EXPECT_LT(spent, bound + std::chrono::seconds(5));
}

// A printer that ends its side first and resets before it took the whole
// file: its reset is seen after its end, and the file is not sent.
TEST_F(TalkingPrinterTest, APrinterThatEndsItsSideThenResetsBeforeTheEndIsNotSent)
{
    const std::string firmware = Firmware(1u << 20);
    std::string log;
    Sink sink{1e6, 65536};
    sink.end = Sink::End::HalfCloseThenReset;
    const SinkView view = Update(firmware, sink, log);
    ASSERT_TRUE(view.accepted);
    EXPECT_LT(view.received.size(), firmware.size());
    EXPECT_NE(log.find(": Sent failed, Device update failed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sent successful"), std::string::npos) << log;
    EXPECT_EQ(DeviceStatus_UpdateFailed, status);
}

// A printer that took every byte and then resets (as embedded stacks close
// before they restart to flash): the file is sent, not confirmed, and the
// version the printer reports decides, in the log and in the list alike;
// also when it read the end and reset before its kernel acknowledged the
// last bytes (the acknowledgement in a reset does not count), silent or
// talking.
TEST_F(TalkingPrinterTest, APrinterThatResetsAfterEveryByteIsJudgedByItsVersion)
{
    const struct Case {
        const char* name;
        Sink::End end;
        bool talks;
        size_t size;
        bool reportsNewVersion;
        const char* verdict;
        int status;
    } cases[] = {
        {"reports the new version", Sink::End::ResetAfterAll, true, 1u << 20, true, "Device update successful\n",
         DeviceStatus_UpdateSuccessful},
        {"keeps its version", Sink::End::ResetAfterAll, true, 1u << 20, false,
         "FW validation timeout!\nDevice update failed\n", DeviceStatus_UpdateFailed},
        {"unacknowledged, talking, reports the new version", Sink::End::ResetUnacknowledged, true, 32u << 10, true,
         "Device update successful\n", DeviceStatus_UpdateSuccessful},
        {"unacknowledged, silent, reports the new version", Sink::End::ResetUnacknowledged, false, 32u << 10, true,
         "Device update successful\n", DeviceStatus_UpdateSuccessful},
    };
    std::string cannotMute;
    const bool canMute = ZRWinApi::CanMuteSockets(&cannotMute);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.end == Sink::End::ResetUnacknowledged && !canMute) continue;  // said at the end
        std::string answer;
        fleet->Control("POST", "/printers/0/state", R"({"firmwareRevision": "FW_2024_01"})", answer);
        const std::string firmware = Firmware(c.size);
        std::string log;
        Sink sink{8e6, 65536, c.talks};
        sink.end = c.end;
        sink.reportsNewVersion = c.reportsNewVersion;
        const SinkView view = Update(firmware, sink, log);
        ASSERT_TRUE(view.accepted);
        EXPECT_TRUE(view.received == firmware) << "byte-exact";
        if (c.end == Sink::End::ResetUnacknowledged) {
            EXPECT_EQ(0, view.end.error) << "the printer read the end";
        }
        EXPECT_NE(log.find(": Sent, not confirmed: the printer reset the connection after the whole file went out, " +
                           std::string(c.verdict)),
                  std::string::npos)
            << log;
        EXPECT_EQ(c.status, status);
        if (c.reportsNewVersion) {
            EXPECT_EQ(L"FW_2025_02", newVersion) << "the version was asked";
        }
    }
    if (!canMute) ZR_FIXTURE_UNAVAILABLE() << "the printers that reset unacknowledged did not run: " << cannotMute;
}

}  // namespace
