// Finding network printers through the discovery library: the directed probe
// (HTTP POST to port 80 of the printer) against the simulated printer fleet.
#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "FixtureUnavailable.h"
#include "FleetFixture.h"

namespace ZRDeviceManager::testing {
namespace {

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class NetworkSearchSimTest : public CDeviceManagerTest {
protected:
    static void SetUpTestSuite()
    {
        s_fleet = new ZRTest::CFleetFixture(
            {"--printers", "2", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress(), "--wsd-port", "0"});
        try {
            s_fleet->Start();
        } catch (const std::exception& e) {
            s_skip = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_fleet;
        s_fleet = nullptr;
    }

    void SetUp() override
    {
        CDeviceManagerTest::SetUp();
        if (!s_skip.empty())
            ZR_FIXTURE_UNAVAILABLE() << "simulated printers not available (port 80 needs root): " << s_skip;
    }

    static inline ZRTest::CFleetFixture* s_fleet = nullptr;
    static inline std::string s_skip;
};

TEST_F(NetworkSearchSimTest, FindsPrinterByAddressWithItsIdentity)
{
    const ZRTest::FleetPrinter& printer = s_fleet->Printers()[1];
    INetworkDevice* device = nullptr;
    ASSERT_EQ(m_manager->FindNetworkDevice(Wide(printer.address).c_str(), &device, nullptr, false), S_OK);
    EXPECT_EQ(device->GetSerialNumber(), Wide(printer.serial));
    EXPECT_EQ(device->GetModelName(), L"QM Sim Printer 100");
    EXPECT_EQ(device->GetIPAddress(), Wide(printer.address));
    EXPECT_EQ(device->GetHostName(), L"sim-printer-2");
    EXPECT_EQ(device->GetGUID().rfind(L"urn:uuid:", 0), 0u) << device->GetGUID().c_str();
    EXPECT_TRUE(device->IsOnline());
    EXPECT_TRUE(device->HasFunction(DeviceFunction_Print));
    EXPECT_TRUE(device->HasFunction(DeviceFunction_REST));
    EXPECT_EQ(m_manager->CloseDevice(device), S_OK);
}

TEST_F(NetworkSearchSimTest, AddressWithoutPrinterIsNotFound)
{
    // One past the fleet: a loopback address nobody listens on.
    std::string address = s_fleet->Printers()[1].address;
    address = address.substr(0, address.rfind('.') + 1) + "250";
    INetworkDevice* device = nullptr;
    const HRESULT hr = m_manager->FindNetworkDevice(Wide(address).c_str(), &device, nullptr, false);
    EXPECT_TRUE(hr == DMError_DiscoveryFailed || hr == DMError_NothingFound) << std::hex << hr;
    EXPECT_EQ(device, nullptr);
}

}  // namespace
}  // namespace ZRDeviceManager::testing

namespace ZRDeviceManager::testing {
namespace {

// A host name: "localhost" names 127.0.0.1, where one printer answers the
// directed probe only (the other services stay off so that other fleets on
// this machine are not disturbed).
using NetworkHostNameTest = CDeviceManagerTest;

TEST_F(NetworkHostNameTest, FindsPrinterByHostName)
{
    // Port 80 of 127.0.0.1 is the only place "localhost" can be found: the tests
    // that need it take turns (the lock outlives the printer).
    ZRTest::CMachineLock localPort("127.0.0.1-80");
    ZRTest::CFleetFixture fleet({"--printers", "1", "--first-address", "127.0.0.1", "--http-port", "0",
                                 "--https-port", "0", "--raw-port", "0", "--wsd-port", "0"});
    try {
        localPort.Lock();
        fleet.Start();
    } catch (const std::exception& e) {
        ZR_FIXTURE_UNAVAILABLE() << "no printer on 127.0.0.1 port 80: " << e.what();
    }
    INetworkDevice* device = nullptr;
    ASSERT_EQ(m_manager->FindNetworkDevice(L"localhost", &device, nullptr, false), S_OK);
    EXPECT_EQ(device->GetSerialNumber(), L"SIM0000001");
    EXPECT_EQ(device->GetIPAddress(), L"127.0.0.1");
    EXPECT_EQ(m_manager->CloseDevice(device), S_OK);
}

}  // namespace
}  // namespace ZRDeviceManager::testing
