// A private CUPS server (tests/e2e/cups.sh) and a simulated printer fleet
// shared by the tests of one suite: started before its first test, stopped
// after its last. When either cannot run here, `skip` says why, for the
// tests' ZR_FIXTURE_UNAVAILABLE (a skip, a failure under CI).
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "CupsFixture.h"
#include "FleetFixture.h"

namespace ZRDeviceManager::testing {

struct CCupsFleetSuite {
    void Start(const std::string& printers)
    {
        if (!ZRTest::CCupsFixture::Available()) {
            skip = "cupsd is not installed (scripts/bootstrap.sh installs it)";
            return;
        }
        cups = std::make_unique<ZRTest::CCupsFixture>();
        fleet = std::make_unique<ZRTest::CFleetFixture>(
            std::vector<std::string>{"--printers", printers, "--first-address",
                                     ZRTest::CFleetFixture::UniqueFirstAddress(), "--wsd-port", "0"});
        try {
            cups->Start();
            fleet->Start();
        } catch (const std::exception& e) {
            skip = e.what();
        }
    }
    void Stop()
    {
        fleet.reset();
        cups.reset();
    }

    std::unique_ptr<ZRTest::CCupsFixture> cups;
    std::unique_ptr<ZRTest::CFleetFixture> fleet;
    std::string skip;
};

}  // namespace ZRDeviceManager::testing
