// How a USB device turns its device nodes into functions and flags.
#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "devices/CDeviceFunction.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/ScopedApi.h"
#include "pnp/CSysfsSetupApi.h"

namespace ZRDeviceManager::testing {
namespace {

// Reports a ConfigFlags value for the nodes whose instance ID contains a text.
class ConfigFlagsSetupApi : public ZRWinApi::CSetupApiWrapper {
public:
    // Wraps the process's SetupApi(), so each call it does not override reaches the same store the
    // fixture built. The match text is copied into a std::wstring, so the caller's text need not
    // outlive the fake.
    ConfigFlagsSetupApi(const wchar_t* match, DWORD flags)
        : CSetupApiWrapper(SetupApi()), m_match(match), m_flags(flags)
    {
    }
    // Answers only CM_DRP_CONFIGFLAGS, only for a node whose device ID contains m_match, and only
    // when the caller's buffer holds at least a DWORD. Any other property, another node or a
    // too-short buffer falls through to the wrapped API, so a short buffer never receives the fake
    // value.
    CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, ULONG* type, void* buffer,
                                                ULONG* length, ULONG flags) override
    {
        // The buffer is zero-filled, and 200 is also the length handed to CM_Get_Device_IDW, so
        // the std::wstring built from it stops at a terminator.
        wchar_t id[200] = {};
        if (property == CM_DRP_CONFIGFLAGS && CM_Get_Device_IDW(devInst, id, 200, 0) == CR_SUCCESS &&
            std::wstring(id).find(m_match) != std::wstring::npos && buffer && length && *length >= sizeof(DWORD)) {
            *type = REG_DWORD;
            *static_cast<DWORD*>(buffer) = m_flags;
            *length = sizeof(DWORD);
            return CR_SUCCESS;
        }
        return CSetupApiWrapper::CM_Get_DevNode_Registry_PropertyW(devInst, property, type, buffer, length, flags);
    }

private:
    std::wstring m_match;
    DWORD m_flags;
};

// m_tree is a member constructed with the "usb-printers" fixture name, so it is in place before
// each test body opens a serial from it.
class UsbDeviceTest : public CDeviceManagerTest {
protected:
    // Returns the device pointer as OpenDevice left it, starting from null. A failed open is
    // recorded by EXPECT_EQ without ending the test, and the caller's ASSERT_NE then stops on the
    // null.
    IDevice* Open(const wchar_t* serial)
    {
        IDevice* device = nullptr;
        EXPECT_EQ(m_manager->OpenDevice(serial, DeviceConnection_USB, &device, nullptr, false), S_OK);
        return device;
    }

    CFixtureTree m_tree{"usb-printers"};
};

// Each pass gives the node whose ID contains "&MI_01" the case's flags. 0x20000 must leave the
// device good; 0x400 and 0x1 must mark it bad with exactly one entry in the bad-node list.
TEST_F(UsbDeviceTest, ConfigFlagsOtherThanZeroOrReinstallMarkTheDeviceBad)
{
    struct Case {
        DWORD flags;
        bool bad;
    };
    for (const Case c : {Case{0x20000, false}, Case{0x400, true}, Case{0x1, true}}) {
        ConfigFlagsSetupApi fake(L"&MI_01", c.flags);
        // swap is declared after fake, so it is destroyed first at the end of each pass.
        // g_pSetupApi is therefore restored before the fake it points at goes away.
        ZRWinApi::CScopedApi<ZRWinApi::ISetupApi> swap(ZRWinApi::g_pSetupApi, &fake);
        IDevice* device = Open(L"SN0001AB");
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->HasBadDevNode(), c.bad) << c.flags;
        EXPECT_FALSE(device->IsDriverMissing());
        IUSBDevice* usb = nullptr;
        ASSERT_EQ(device->QueryUSBDevice(&usb), S_OK);
        // The bad state shows up twice, as HasBadDevNode and as the USB view's list, and the two
        // must agree: one ID when bad, none otherwise.
        EXPECT_EQ(usb->GetBadDevNodeInstanceIDList().size(), c.bad ? 1u : 0u);
        // A faulty node is still scanned for its function.
        EXPECT_TRUE(device->HasFunction(DeviceFunction_RESTWinUSB));
        // Each pass closes its device before the next pass opens the same serial again under other
        // flags.
        EXPECT_EQ(m_manager->CloseDevice(device), S_OK);
    }
}

TEST_F(UsbDeviceTest, RulesDecideFunctionsAndMissingPathsMarkTheDeviceBad)
{
    // Kovr HTTP without an imaging interface or file name; fax channel as stub;
    // the printer interface of the single-function printer left to no rule.
    CUsbRuleTable rules;
    // The whole rule table is parsed from one newline-separated text. A line that fails to parse
    // stops the test here, before any device is opened.
    ASSERT_TRUE(
        rules.Parse("07/01/01 kind=function class=USB\n"
                    "07/01/*  kind=printer driver=\"{model}\" param.Fax=2\n"
                    "FF/04/02 kind=function class=USB driver=\"{model} K\" param.REST=1\n"
                    "FF/03/01 kind=function class=USB driver=\"{model} F\" param.FaxStub=1\n"));
    // Installs the table on the CDeviceTree singleton before the opens below, so they are
    // classified by it.
    CDeviceTree::Instance().SetRules(rules);

    IDevice* mfp = Open(L"Mfp77x");
    ASSERT_NE(mfp, nullptr);
    IDeviceFunction* function = nullptr;
    ASSERT_EQ(mfp->GetFunction(DeviceFunction_REST, &function), S_OK);
    // The REST function exists but with an empty name and address. That missing path is what makes
    // HasBadDevNode true on the next check.
    EXPECT_EQ(function->GetFriendlyName(), L"");
    EXPECT_EQ(function->GetAddress(), L"");
    EXPECT_TRUE(mfp->HasBadDevNode());
    EXPECT_FALSE(mfp->HasFunction(DeviceFunction_Print));  // "Fax" 2 adds nothing
    ASSERT_EQ(mfp->GetFunction(DeviceFunction_Fax, &function), S_OK);
    EXPECT_EQ(function->GetFriendlyName(), L"FaxStub");
    EXPECT_EQ(function->GetAddress(), L"");  // the stub's parent offers no printing interface
    // Without a print function the model comes from the first driver name in type order.
    EXPECT_EQ(mfp->GetModelName(), L"Tessera MFP 9 K");
    EXPECT_EQ(m_manager->CloseDevice(mfp), S_OK);

    // An interface without rule and without a kernel driver has no driver.
    IDevice* other = Open(L"OTHER1");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->IsDriverMissing());
    EXPECT_TRUE(other->HasBadDevNode());
    // With no driver, asking for print gives DMError_NotPresent rather than S_OK with an empty
    // function.
    EXPECT_EQ(other->GetFunction(DeviceFunction_Print, &function), DMError_NotPresent);
    EXPECT_EQ(m_manager->CloseDevice(other), S_OK);
}

// Init takes null for all three texts and leaves them empty. Reset clears the texts set by a later
// Init. Neither call changes the type given at construction.
TEST(DeviceFunction, InitWithNullTextsAndResetKeepTheType)
{
    CDeviceFunction function(DeviceFunction_Scan);
    function.Init(nullptr, nullptr, nullptr);
    EXPECT_EQ(function.GetFunctionType(), DWORD{DeviceFunction_Scan});
    EXPECT_TRUE(function.GetFriendlyName().empty() && function.GetDriverName().empty() &&
                function.GetAddress().empty());
    function.Init(L"a", L"b", L"c");
    function.Reset();
    EXPECT_EQ(function.GetFunctionType(), DWORD{DeviceFunction_Scan});
    EXPECT_TRUE(function.GetAddress().empty());
}

// Shows the order of outcomes on one device. Install on an installed device gives
// DMError_AlreadyInstalled. After node 1-1 is unplugged and uninstalled, Install gives
// DMError_NotSupported and a second Uninstall gives DMError_NotPresent. Once the device is closed,
// the serial no longer opens (DMError_NotFound).
TEST_F(UsbDeviceTest, UninstallRemovesTheNodesAndInstallIsRefused)
{
    IDevice* device = Open(L"SN0001AB");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Install(nullptr), DMError_AlreadyInstalled);
    m_tree.Unplug("1-1");
    EXPECT_EQ(device->Uninstall(nullptr, 0), S_OK);
    EXPECT_FALSE(device->IsInstalled());
    EXPECT_EQ(device->Install(nullptr), DMError_NotSupported);
    EXPECT_EQ(device->Uninstall(nullptr, 0), DMError_NotPresent);
    EXPECT_EQ(m_manager->CloseDevice(device), S_OK);
    EXPECT_EQ(m_manager->OpenDevice(L"SN0001AB", DeviceConnection_USB, &device, nullptr, false), DMError_NotFound);
}

}  // namespace
}  // namespace ZRDeviceManager::testing
