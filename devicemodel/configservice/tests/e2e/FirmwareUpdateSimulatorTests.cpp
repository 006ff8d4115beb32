// The printer's own firmware update through the configuration service
// against simulated printers: check, download with progress, install and the
// new revision; a stalled, failed and cancelled download; the Kovr flavour's
// check, switches and reset. The program's 4 s polls run 40 times faster:
// the clock the code sees moves by the full poll while the test waits a
// fortieth of it.
#include <gtest/gtest.h>

#include <atomic>

#include "SimulatedFleetSuite.h"
#include "platform/utils/testing/TestProgress.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

using namespace ZRDeviceModel;
using ZRDeviceModel::testing::Ref;
using ZRUtils::CRecordingProgress;

namespace {

constexpr HRESULT kTimedOut = MakeHResult(0x83E8FFF5u);
constexpr DWORD kTimeScale = 40;

// Sleeps a fortieth of each sleep; the tick count moves by all of it, and
// with real time otherwise (so the connection's own time-outs still work).
class CScaledClock : public ZRWinApi::CKernelApiWrapper {
public:
    CScaledClock() : CKernelApiWrapper(ZRWinApi::g_pKernelApi) {}
    DWORD GetTickCount() override { return Target()->GetTickCount() + m_skipped.load(); }
    void Sleep(DWORD milliseconds) override
    {
        Target()->Sleep(milliseconds / kTimeScale);
        m_skipped.fetch_add(milliseconds - milliseconds / kTimeScale);
    }

private:
    std::atomic<DWORD> m_skipped{0};
};

class FirmwareUpdateSimulatorTest : public ZRDeviceModel::testing::TSimulatedFleetSuite<FirmwareUpdateSimulatorTest> {
public:
    static std::string FleetPrinters()
    {
        return R"(
  {"serialNumber": "SIMFW001", "firmwareRevision": "FW_2024_01", "nextRevision": "FW_2025_07",
   "firmwareUpdate": {}},
  {"serialNumber": "SIMFW002", "firmwareUpdate": {"interfaces": ["kovr"],
   "kovrManifestKey": "qmFirmwareUpdateManifest"}})";
    }

protected:
    // Gives printer `i` a fresh update service as `json` describes it.
    static void Service(int i, const std::string& json)
    {
        State(i, R"({"firmwareRevision": "FW_2024_01", "firmwareUpdate": )" + json + "}");
    }

    // A session on printer `i` and its interface T.
    template <class T>
    void Open(int i, Ref<T>& out)
    {
        ASSERT_NO_FATAL_FAILURE(TSimulatedFleetSuite::Open(i, config));
        ASSERT_EQ(S_OK, config.p->GetInterface(&out.p, nullptr));
    }
    void TearDown() override
    {
        if (config.p != nullptr) config.p->CloseSession();
    }

    // The web flavour up to a running download.
    void StartDownload(Ref<IFWUpdateConfig>& update)
    {
        Open(0, update);
        FWUpdateStateInfo state;
        ASSERT_EQ(S_OK, update.p->CheckWebFWUpdateAvailability(state, nullptr));
        ASSERT_EQ(1, state.Status);  // available
        ASSERT_EQ(S_OK, update.p->StartWebFWDownload(nullptr));
    }

    CScaledClock clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap{ZRWinApi::g_pKernelApi, &clock};
    Ref<IConfigService> config;
};

TEST_F(FirmwareUpdateSimulatorTest, CheckDownloadInstallAndTheNewRevision)
{
    Service(0, R"({"checkSeconds": 0.3, "installSeconds": 0.5,
                   "download": {"stepPercent": 20, "stepSeconds": 0.3}})");
    Ref<IFWUpdateConfig> update;
    StartDownload(update);
    FWUpdateStateInfo state;
    CRecordingProgress progress;
    ASSERT_EQ(S_OK, update.p->WaitForWebFWDownload(state, &progress));
    EXPECT_EQ(10, state.Status);  // installReady
    // The progress rose in several steps to its end.
    ASSERT_FALSE(progress.reports.empty());
    std::size_t rises = 0;
    for (std::size_t i = 1; i < progress.reports.size(); ++i) rises += progress.reports[i] > progress.reports[i - 1];
    EXPECT_LE(4u, rises);
    EXPECT_DOUBLE_EQ(100.0, progress.reports.back());

    ASSERT_EQ(S_OK, update.p->WaitForFWUpdateInstallState(state, 120000, 4000, nullptr));
    EXPECT_EQ(11, state.Status);  // installSuccess
    Ref<IProductInfo> info;
    ASSERT_EQ(S_OK, config.p->GetInterface(&info.p, nullptr));
    ProductInformation product;
    ASSERT_EQ(S_OK, info.p->GetProductInfo(product, nullptr));
    EXPECT_EQ(L"FW_2025_07", product.Revision);

    // The automatic-update switch, and back to idle.
    ASSERT_EQ(S_OK, update.p->SetAutoWebFWUpdates(true, nullptr));
    EXPECT_NE(std::string::npos, Details(0).find(R"("AutomaticUpdate": "enabled")")) << Details(0);
    ASSERT_EQ(S_OK, update.p->ResetWebFWUpdateStatus(state, nullptr));
    EXPECT_EQ(7, state.Status);  // idle
}

TEST_F(FirmwareUpdateSimulatorTest, StalledFailedAndCancelledDownloadsEndWithTheirCodes)
{
    struct Case {
        const char* name;
        const char* download;
        double stopAbove;
        HRESULT result;
        LONG status;
    } cases[] = {
        {"stalled", R"({"stepPercent": 20, "stepSeconds": 0.1, "stallAt": 40})", -1, kTimedOut, 6},
        {"failed", R"({"stepPercent": 20, "stepSeconds": 0.1, "failAt": 60, "error": "NoBlobFound"})", -1, S_OK, 5},
        // Stopped about 40 % into the download (the wait's steps fill the upper half).
        {"cancelled", R"({"stepPercent": 10, "stepSeconds": 0.2})", 60, DM_E_CANCELLED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service(0, std::string(R"({"checkSeconds": 0.1, "download": )") + c.download + "}");
        Ref<IFWUpdateConfig> update;
        StartDownload(update);
        FWUpdateStateInfo state;
        CRecordingProgress progress(c.stopAbove);
        const auto started = clock.GetTickCount();
        EXPECT_EQ(c.result, update.p->WaitForWebFWDownload(state, &progress));
        if (c.status != 0) {
            EXPECT_EQ(c.status, state.Status);
        }
        if (c.result == kTimedOut) {
            EXPECT_LE(120000u, clock.GetTickCount() - started);
        }
        config.p->CloseSession();
        config.p->Release();
        config.p = nullptr;
    }
}

TEST_F(FirmwareUpdateSimulatorTest, KovrFlavourChecksSetsTheSwitchesAndResets)
{
    Service(1, R"({"interfaces": ["kovr"], "kovrManifestKey": "qmFirmwareUpdateManifest", "checkSeconds": 0.2,
                   "status": "downloadPreparation", "automaticCheck": null, "automaticUpdate": "disabled"})");
    Ref<IWebFWUpdateKovrConfig> update;
    Open(1, update);
    FWUpdateStateInfo state;
    ASSERT_EQ(S_OK, update.p->CheckWebFWUpdateKovrAvailability(state, nullptr));
    EXPECT_EQ(1, state.Status);  // available
    EXPECT_EQ(3, state.Type);    // recommended

    // Only the update switch is offered: wanting the check off too writes nothing.
    ASSERT_EQ(S_OK, update.p->CheckFWUpdateKovrAvailability({false, false}, nullptr));
    EXPECT_EQ(std::string::npos, Details(1).find("FirmwareUpdate/Config.xml")) << Details(1);
    ASSERT_EQ(S_OK, update.p->CheckFWUpdateKovrAvailability({true, true}, nullptr));
    const std::string details = Details(1);
    EXPECT_NE(std::string::npos, details.find(R"("AutomaticCheck": "enabled")")) << details;
    EXPECT_NE(std::string::npos, details.find(R"("AutomaticUpdate": "enabled")")) << details;

    ASSERT_EQ(S_OK, update.p->ResetWebFWUpdateKovrStatus(state, nullptr));
    EXPECT_EQ(8, state.Status);  // idle
    // The preparing printer was reset before it was asked to check.
    const std::size_t reset = details.find(R"("reset")");
    ASSERT_NE(std::string::npos, reset) << details;
    EXPECT_NE(std::string::npos, details.find(R"("check")", reset)) << details;

    // This printer offers no web flavour.
    Ref<IFWUpdateConfig> web;
    ASSERT_EQ(S_OK, config.p->GetInterface(&web.p, nullptr));
    EXPECT_EQ(MakeHResult(0x83E8E8FBu), web.p->CheckWebFWUpdateAvailability(state, nullptr));
}

}  // namespace
