// The simulated printer fleet one test suite shares, and the road by which
// the application reaches a printer's configuration service.
//
//   class MySimulatorTest : public TSimulatedFleetSuite<MySimulatorTest> {
//   public:
//       static std::string FleetPrinters() { return R"({"serialNumber": "SIM01"})"; }
//   };
//
// FleetPrinters gives the entries of the fleet file's "printers" array. The
// fleet starts once for the suite on addresses of this process's own; where it
// cannot start, every test of the suite skips and says why.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "DocumentTestSupport.h"
#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "SimulatedPrinter.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "devicemodel/configservice/ServiceModelFactory.h"
#include "platform/utils/StringUtils.h"

namespace ZRDeviceModel::testing {

// Service id 2 for `printer` with its function types, as the application asks
// for it; no session yet. On failure no object comes out.
inline HRESULT CreateConfigService(ZRDeviceManager::IDevice& printer, Ref<IConfigService>& config)
{
    CServiceModelFactory factory;
    factory.SetNoAutoDelete(true);
    Ref<IServiceModelBase> base;
    const HRESULT hr = factory.CreateServiceAccess(ServiceId_ConfigService, &printer, nullptr, &base.p, {1, 3, 4, 5});
    if (FAILED(hr)) {
        EXPECT_EQ(nullptr, base.p);
        return hr;
    }
    return QueryInterface<IConfigService>(base.p, &config.p);
}

template <class Suite>
class TSimulatedFleetSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(RegisterConfigService());
        fleetFile = std::make_unique<ZRDeviceModelTest::CTempFolder>();
        const std::string file = (fleetFile->path / "fleet.json").string();
        std::ofstream(file) << R"({"firstAddress": ")" + ZRTest::CFleetFixture::UniqueFirstAddress() +
                                   R"(", "printers": [)" + Suite::FleetPrinters() + "]}";
        fleet = std::make_unique<ZRTest::CFleetFixture>(std::vector<std::string>{"--fleet", file});
        try {
            fleet->Start();
        } catch (const std::exception& e) {
            skipReason = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        fleet.reset();
        fleetFile.reset();
    }
    void SetUp() override
    {
        if (!skipReason.empty()) ZR_FIXTURE_UNAVAILABLE() << "simulated printers not available: " << skipReason;
    }

    static const ZRTest::FleetPrinter& Printer(int i) { return fleet->Printers().at(static_cast<std::size_t>(i)); }

    // The control channel: `json` posted to printer i's state or knobs.
    static void State(int i, const std::string& json) { Post(i, "/state", json); }
    static void Knobs(int i, const std::string& json) { Post(i, "/knobs", json); }
    // The documents printer i received, the requests it served, all it holds.
    static std::string Puts(int i) { return Get(i, "/puts"); }
    static std::string Requests(int i) { return Get(i, "/requests"); }
    static std::string Details(int i) { return Get(i, ""); }

    // A service with an open session for printer i, known by the serial
    // number the fleet reported.
    void Open(int i, Ref<IConfigService>& config)
    {
        printer = std::make_unique<CSimulatedPrinter>(Printer(i).address, ZRUtils::Utf8ToWide(Printer(i).serial));
        ASSERT_EQ(S_OK, CreateConfigService(*printer, config));
        ASSERT_EQ(S_OK, config.p->OpenSession(nullptr, 1500));
    }

    static inline std::unique_ptr<ZRDeviceModelTest::CTempFolder> fleetFile;
    static inline std::unique_ptr<ZRTest::CFleetFixture> fleet;
    static inline std::string skipReason;
    std::unique_ptr<CSimulatedPrinter> printer;

private:
    static void Post(int i, const std::string& what, const std::string& json)
    {
        std::string answer;
        ASSERT_EQ(200, fleet->Control("POST", "/printers/" + std::to_string(i) + what, json, answer)) << answer;
    }
    static std::string Get(int i, const std::string& what)
    {
        std::string answer;
        fleet->Control("GET", "/printers/" + std::to_string(i) + what, "", answer);
        return answer;
    }
};

}  // namespace ZRDeviceModel::testing
