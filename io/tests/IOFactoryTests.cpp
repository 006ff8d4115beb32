/*
 * Checks how CIOFactory::CreateDeviceConnection picks a connection class for a fake device, and
 * how a CIONetwork refreshes its address through that device. The fakes are plain objects: between
 * calls, the tests set their public fields (secure, connectionType, installed, ipAddress,
 * rediscovery, refreshResult) and read refreshes to steer and observe each case. A null device, an
 * unsupported connection type or a failed initialisation makes the factory return null rather than
 * a half-made connection.
 */
#include <gtest/gtest.h>

#include "CIONetwork.h"
#include "devicemanager/testing/FakeDevices.h"
#include "io/CIOFactory.h"

using namespace ZRIOStack;
using ZRDeviceManager::testing::CFakeNetworkDevice;
using ZRDeviceManager::testing::CFakeUSBDevice;

TEST(IOFactory, PicksTheClassByConnectionType)
{
    CFakeNetworkDevice network;
    network.AddFunction(1, L"10.0.0.5");
    network.secure = true;
    IDeviceConnection* secure = CIOFactory::CreateDeviceConnection(&network, std::vector<DWORD>{1});
    ASSERT_NE(nullptr, secure);
    EXPECT_TRUE(secure->SupportsNavigate());
    EXPECT_EQ(DeviceConnectionType_Network, secure->GetConnectionType());
    // The function's address has no port, yet a secure device gets 443 and a navigable connection.
    EXPECT_STREQ(L"443", secure->GetPort());
    secure->Dispose();

    network.secure = false;
    // The overload taking an address text: the port comes from the text, and a device that is not
    // secure gives a raw connection without Navigate.
    IDeviceConnection* raw = CIOFactory::CreateDeviceConnection(&network, L"10.0.0.5:9100");
    ASSERT_NE(nullptr, raw);
    EXPECT_FALSE(raw->SupportsNavigate());
    EXPECT_STREQ(L"9100", raw->GetPort());
    raw->Dispose();

    // Type 4 on the network fake still gives a connection, one that reports itself as USB.
    network.connectionType = 4;
    IDeviceConnection* stub = CIOFactory::CreateDeviceConnection(&network, std::vector<DWORD>{1});
    ASSERT_NE(nullptr, stub);
    EXPECT_EQ(DeviceConnectionType_USB, stub->GetConnectionType());
    stub->Dispose();

    // Types 0 and 3 give no connection at all.
    for (DWORD type : {0u, 3u}) {
        network.connectionType = type;
        EXPECT_EQ(nullptr, CIOFactory::CreateDeviceConnection(&network, std::vector<DWORD>{1}));
    }
    EXPECT_EQ(nullptr, CIOFactory::CreateDeviceConnection(nullptr, std::vector<DWORD>{1}));
}

TEST(IOFactory, NotInstalledNetworkDeviceIsBoundToItsAddress)
{
    CFakeNetworkDevice network;
    network.AddFunction(1, L"10.0.0.5:8080");
    network.installed = false;
    // Not installed, the device is bound to ipAddress, not to the host of its function's address.
    network.ipAddress = L"10.0.0.9";
    IDeviceConnection* connection = CIOFactory::CreateDeviceConnection(&network, std::vector<DWORD>{1});
    ASSERT_NE(nullptr, connection);
    EXPECT_STREQ(L"10.0.0.9", connection->GetAddress());
    connection->Dispose();

    CFakeUSBDevice usb;  // no function of the types asked for: initialisation fails
    EXPECT_EQ(nullptr, CIOFactory::CreateDeviceConnection(&usb, std::vector<DWORD>{5}));
}

TEST(IOFactory, NetworkConnectionRefreshesItsAddressFromTheDevice)
{
    CFakeNetworkDevice network;
    network.AddFunction(1, L"10.0.0.5:8080");
    network.AddFunction(5, L"10.0.0.5");
    CIONetwork* connection = new CIONetwork();
    connection->AddRef();
    // Functions 5 and 1 are listed: the port 8080 shown comes from function 1's address, since
    // function 5's address carries none.
    ASSERT_EQ(S_OK, connection->Initialize(&network, {5, 1}));
    EXPECT_STREQ(L"8080", connection->GetPort());
    network.rediscovery = true;
    network.refreshResult = MakeHResult(0x83E8FAFBu);
    // With rediscovery on, a failed open asks the device for exactly one refresh, and a failing
    // refresh result is reported as IOError_DeviceNotAvailable.
    EXPECT_EQ(IOError_DeviceNotAvailable, connection->Open(nullptr));
    EXPECT_EQ(1, network.refreshes);
    network.refreshResult = S_OK;
    // The refresh now succeeds, but no function is left to give an address, so the open fails
    // plainly and the connection stays closed.
    network.functions.clear();
    EXPECT_EQ(IOError_Fail, connection->Open(nullptr)) << "no function answers the refresh";
    EXPECT_FALSE(connection->IsOpen());
    connection->Dispose();
}
