// A USB printer's address in the device list is its print queue's port; with
// CUPS answering, the spooler is CUPS and the port is the queue's device URI.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "AppFakes.h"
#include "CupsFixture.h"
#include "FixtureUnavailable.h"
#include "tessfold/TessfoldMediator.h"

namespace {

TEST(UsbPortNameCups, APrivateCupsServerIsChosenAndGivesTheQueuesDeviceUri)
{
    if (!ZRTest::CCupsFixture::Available())
        ZR_FIXTURE_UNAVAILABLE() << "cupsd is not installed (scripts/bootstrap.sh)";
    ZRTest::CCupsFixture cups;
    cups.Start();
    const std::string uri = "usb://QM/Tessera%204200?serial=SN0001AB";
    std::string out;
    ASSERT_EQ(cups.Run({"lpadmin", "-p", "Desk_Printer", "-E", "-v", uri, "-m", "raw"}, &out), 0) << out;
    // Before the spooler's first call, which makes the one choice of the process.
    ::setenv("CUPS_SERVER", cups.Socket().c_str(), 1);
    ::unsetenv("TESSFOLD_SPOOLER");

    ZRTessfoldTest::CAppFixture app;
    ZRTessfold::CTessfoldMediator mediator;
    std::wstring port = L"unchanged";
    EXPECT_TRUE(mediator.GetUSBPortName(L"desk_printer", port));
    EXPECT_EQ(port, std::wstring(uri.begin(), uri.end()));
    port = L"unchanged";
    EXPECT_FALSE(mediator.GetUSBPortName(L"Missing", port));
    EXPECT_EQ(port, L"unchanged");
    ::unsetenv("CUPS_SERVER");
}

}  // namespace
