// The configuration service against simulated network printers, the way the
// update application uses it: a service per printer from the service-model
// factory, a session, the product information and status, and the session
// closed again; a busy or broken printer gives result codes, never a crash.
#include <gtest/gtest.h>

#include "SimulatedFleetSuite.h"
#include "devicemodel/common/ProductStatusDynDataAdaptorHelper.h"

using namespace ZRDeviceModel;

namespace {

using ZRDeviceModel::testing::CSimulatedPrinter;
using ZRDeviceModel::testing::Ref;

// The suite supplies the simulated fleet from FleetPrinters, reachable through Printer, Knobs and
// Puts by each printer's index in that list.
class ConfigServiceSimulatorTest : public ZRDeviceModel::testing::TSimulatedFleetSuite<ConfigServiceSimulatorTest> {
public:
    static std::string FleetPrinters()
    {
        // Printer 0 carries one alert with a sequence number and user actions, and a custom path
        // for the status resource; printer 1 is minimal and is used for the failure tests.
        return R"(
  {"serialNumber": "SIMCS001", "model": "QM Sim 8600", "firmwareRevision": "FW_2024_01", "firmwareDownloadId": "0A1B2C3D",
   "statuses": ["inPowerSave", "ready"],
   "alerts": [{"id": "cartridgeLow", "severity": "Warning", "sequence": 7,
               "details": {"markerColor": ["Cyan"], "userAction": ["acknowledgeConsumableState"]}}],
   "paths": {"kovr:qmKovrProductStatusDyn": "/Status/Now.xml"}},
  {"serialNumber": "SIMCS002", "firmwareRevision": "FW_B", "statuses": ["ready"]})";
    }

protected:
    // The application's road, for a printer of the test's own.
    static HRESULT Open(CSimulatedPrinter& printer, Ref<IConfigService>& config)
    {
        // A failure is returned as a code and the test checks it; config.p stays null then, so the
        // Ref destructor has nothing to release.
        return ZRDeviceModel::testing::CreateConfigService(printer, config);
    }
};

TEST_F(ConfigServiceSimulatorTest, SessionWithRevisionDownloadIdStatusAlertsAndAcknowledgement)
{
    CSimulatedPrinter printer(Printer(0).address, L"SIMCS001");
    Ref<IConfigService> config;
    ASSERT_EQ(S_OK, Open(printer, config));
    ASSERT_EQ(S_OK, config.p->OpenSession(nullptr, 1500));

    Ref<IProductInfo> info;
    ASSERT_EQ(S_OK, config.p->GetInterface(&info.p, nullptr));
    ProductInformation product;
    EXPECT_EQ(S_OK, info.p->GetProductInfo(product, nullptr));
    EXPECT_EQ(L"FW_2024_01", product.Revision);
    EXPECT_EQ(L"SIMCS001", product.SerialNumber);
    std::vector<std::uint8_t> id;
    EXPECT_EQ(S_OK, info.p->GetFirmwareDownloadId(id, nullptr));
    // The download id string from the fleet arrives as its four bytes, in order.
    EXPECT_EQ((std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D}), id);

    Ref<IProductStatusInfo> status;
    ASSERT_EQ(S_OK, config.p->GetInterface(&status.p, nullptr));
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    ASSERT_EQ(S_OK, status.p->GetStatusAndAlerts(statuses, alerts, nullptr));
    ASSERT_EQ(2u, statuses.size());
    // The statuses come back in the order the printer lists them.
    EXPECT_EQ(StatusCategory_InPowerSave, statuses[0].StatusCategory);
    EXPECT_EQ(StatusCategory_Ready, statuses[1].StatusCategory);
    ASSERT_EQ(1u, alerts.Alerts.size());
    EXPECT_EQ(7, alerts.Alerts[0].SequenceNumber);

    // Acknowledged at the path the printer announced; the alert is gone then.
    std::vector<DeviceAlertAction> actions(1);
    actions[0].Alert = alerts.Alerts[0];
    // The user action is taken from the alert detail whose Kind is 12; the assertion after the
    // loop makes sure one was found.
    for (const AlertDetail& detail : alerts.Alerts[0].AlertDetails)
        if (detail.Kind == 12) actions[0].UserAction = detail.UserAction;
    ASSERT_NE(0, actions[0].UserAction);
    EXPECT_EQ(S_OK, status.p->AcknowledgeAlertActions(actions, nullptr));
    const std::string puts = Puts(0);
    // The PUT record must contain the path from the fleet's "paths" entry, not a default path.
    EXPECT_NE(std::string::npos, puts.find("/Status/Now.xml")) << puts;
    ASSERT_EQ(S_OK, status.p->GetAlerts(alerts, nullptr));
    // Reading again after the acknowledgement shows that the simulator removed the alert.
    EXPECT_TRUE(alerts.Alerts.empty());

    // The job factory comes from the export this program links.
    Ref<IConfigJobFactory> jobs;
    EXPECT_EQ(S_OK, config.p->GetInterface(&jobs.p, nullptr));
    EXPECT_NE(nullptr, jobs.p);

    EXPECT_EQ(S_OK, config.p->CloseSession());
}

TEST_F(ConfigServiceSimulatorTest, ABusyPrinterGivesCodesAndRecovers)
{
    CSimulatedPrinter printer(Printer(1).address, L"SIMCS002");
    // Busy while the service reads the discovery tree: no service.
    Knobs(1, R"({"fail503": 1000})");
    Ref<IConfigService> refused;
    // E_FAIL is returned and the Ref stays empty.
    EXPECT_EQ(E_FAIL, Open(printer, refused));
    EXPECT_EQ(nullptr, refused.p);

    // Clearing the knob makes printer 1 answer normally again.
    Knobs(1, R"({"fail503": null})");
    Ref<IConfigService> config;
    ASSERT_EQ(S_OK, Open(printer, config));
    ASSERT_EQ(S_OK, config.p->OpenSession(nullptr, 1500));
    Ref<IProductInfo> info;
    ASSERT_EQ(S_OK, config.p->GetInterface(&info.p, nullptr));
    ProductInformation product;
    // One failing answer: the first read fails, and the read straight after succeeds without any
    // reset.
    Knobs(1, R"({"fail503": 1})");
    EXPECT_EQ(E_FAIL, info.p->GetProductInfo(product, nullptr));  // reads are not retried
    // A failed read leaves the product record untouched.
    EXPECT_TRUE(product.Revision.empty());
    EXPECT_EQ(S_OK, info.p->GetProductInfo(product, nullptr));
    EXPECT_EQ(L"FW_B", product.Revision);
    config.p->CloseSession();
}

TEST_F(ConfigServiceSimulatorTest, ADroppedConnectionGivesCodesAndNoPrinterCannotBeOpened)
{
    CSimulatedPrinter printer(Printer(1).address, L"SIMCS002");
    Ref<IConfigService> config;
    ASSERT_EQ(S_OK, Open(printer, config));
    ASSERT_EQ(S_OK, config.p->OpenSession(nullptr, 1500));
    Ref<IProductStatusInfo> status;
    ASSERT_EQ(S_OK, config.p->GetInterface(&status.p, nullptr));
    // The simulator drops the connection partway through the body; once the knob is cleared the
    // same status object reads normally again.
    Knobs(1, R"({"closeMidBody": true})");
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    EXPECT_EQ(E_FAIL, status.p->GetStatusAndAlerts(statuses, alerts, nullptr));
    Knobs(1, R"({"closeMidBody": null})");
    EXPECT_EQ(S_OK, status.p->GetStatusAndAlerts(statuses, alerts, nullptr));
    config.p->CloseSession();

    // Nothing listens at this address.
    CSimulatedPrinter absent("127.0.0.1", L"SIMCS404");
    // Port 9 is set explicitly so the connection attempt finds no listener.
    absent.ipAddress = L"127.0.0.1:9";
    Ref<IConfigService> none;
    // The code from the failed connection is passed through Open as it stands.
    EXPECT_EQ(MakeHResult(0x83E8E8FAu), Open(absent, none));
}

}  // namespace
