// The shared C++ fleet fixture against the real simulator.
#include "FleetFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(FleetFixtureTest, StartsServesAndStopsAFleet)
{
    // Two simulated printers, started from the address that UniqueFirstAddress supplies.
    ZRTest::CFleetFixture fleet({"--printers", "2", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress()});
    fleet.Start();
    ASSERT_EQ(fleet.Printers().size(), 2u);
    const auto& p = fleet.Printers()[1];
    // Printers()[1] is the second printer, so its serial ends in 2.
    EXPECT_EQ(p.serial, "SIM0000002");
    ASSERT_NE(p.Port("http"), 0);
    EXPECT_EQ(access(fleet.CertificatePath().c_str(), R_OK), 0) << fleet.CertificatePath();

    std::string body;
    EXPECT_EQ(
        ZRTest::CFleetFixture::HttpRequest(p.address, p.Port("http"), "GET", "/DevMgmt/DiscoveryTree.xml", "", body),
        200);
    EXPECT_NE(body.find("DiscoveryTree"), std::string::npos);

    EXPECT_TRUE(ZRTest::CFleetFixture::SendRaw(p.address, p.Port("raw"), std::string(5000, 'f')));
    std::string uploads;
    // The upload is polled up to 50 times, 20 ms apart (about one second), and the loop stops as
    // soon as the control server lists a 5000-byte upload.
    for (int i = 0; i < 50 && uploads.find("\"length\": 5000") == std::string::npos; ++i) {
        ASSERT_EQ(fleet.Control("GET", "/printers/1/uploads", "", uploads), 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(uploads.find("\"length\": 5000"), std::string::npos) << uploads;

    // The address and port are kept before Stop so the request below can use them; a stopped
    // printer must give 0.
    const std::string address = p.address;
    const int port = p.Port("http");
    fleet.Stop();
    EXPECT_EQ(ZRTest::CFleetFixture::HttpRequest(address, port, "GET", "/", "", body), 0);
}

TEST(FleetFixtureTest, MissingLauncherFailsToStart)
{
    // The launcher path does not exist, so Start is expected to throw.
    ZRTest::CFleetFixture fleet({"--printers", "1"}, std::chrono::seconds(5), "/nonexistent/printer-sim/run");
    EXPECT_THROW(fleet.Start(), std::runtime_error);
}

}  // namespace
