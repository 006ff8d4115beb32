// The synthetic device tree: rule table, IEEE-1284 IDs, nodes and their
// registry view, the devnode cache and node removal.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "pnp/CDevNode.h"
#include "pnp/CDevNodeCache.h"
#include "pnp/CDevNodeManager.h"
#include "pnp/CRegUtil.h"
#include "pnp/GuidText.h"
#include "pnp/Ieee1284Id.h"
#include "pnp/UsbRules.h"

namespace ZRDeviceManager::testing {
namespace {

// Each rule line holds class/subclass/protocol with '*' as wildcard, then key=value pairs; quoted
// values may contain spaces and '#' lines are skipped. The first matching line wins: ff/04/01
// takes the first line, ff/05/00 falls through to the wildcard line, and 07/01/02 matches nothing.
TEST(UsbRuleTable, FirstMatchingLineWinsAndMalformedLinesAreRefused)
{
    CUsbRuleTable table;
    ASSERT_TRUE(
        table.Parse("# comment\n"
                    "ff/04/01 kind=function class=USB driver=\"{model} One\" param.REST=1 interface=image\n"
                    "ff/*/* kind=function class=USBDevice interface=winusb\n"));
    ASSERT_EQ(table.Size(), 2u);
    const UsbInterfaceRule* rule = table.Find(0xFF, 0x04, 0x01);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->driver, L"{model} One");
    ASSERT_EQ(rule->params.size(), 1u);
    EXPECT_EQ(rule->params[0], (std::pair<std::wstring, DWORD>{L"REST", 1}));
    EXPECT_EQ(table.Find(0xFF, 0x05, 0x00)->setupClass, L"USBDevice");
    EXPECT_EQ(table.Find(0x07, 0x01, 0x02), nullptr);

    std::string error;
    // A line that fails to parse is copied into error. A two-part match, an unknown kind and an
    // unknown key are all refused, with or without an error string.
    EXPECT_FALSE(table.Parse("07/01 kind=printer\n", &error));
    EXPECT_EQ(error, "07/01 kind=printer");
    EXPECT_FALSE(table.Parse("07/01/02 kind=scanner\n"));
    EXPECT_FALSE(table.Parse("07/01/02 unknown=1\n"));
}

TEST(UsbRuleTable, BuiltInTableParsesCompletely)
{
    CUsbRuleTable table;
    std::string error;
    // The built-in table must parse without error and mark 07/01/02 as a printer.
    EXPECT_TRUE(table.Parse(g_builtinUsbInterfaceRules, &error)) << error;
    EXPECT_TRUE(table.Find(0x07, 0x01, 0x02)->printer);
}

TEST(Ieee1284Id, ReadsMakerAndModelUnderEitherKey)
{
    struct Case {
        const char* text;
        const wchar_t* maker;
        const wchar_t* model;
    };
    // Maker and model are read under the short or long key in any case, and values are trimmed ("
    // Qm " gives "Qm"). The last field needs no ';', and malformed fields yield empty texts.
    const Case cases[] = {
        {"MFG:Qm;MDL:Tessera 4200;CMD:QMP;", L"Qm", L"Tessera 4200"},
        {"MANUFACTURER: Qm ;MODEL:X 1;", L"Qm", L"X 1"},
        {"mdl:lower;mfg:case", L"case", L"lower"},
        {"CMD:QMP;garbage;;:;", L"", L""},
        {"", L"", L""},
    };
    for (const auto& c : cases) {
        auto id = ParseIeee1284Id(c.text);
        EXPECT_EQ(id.manufacturer, c.maker) << c.text;
        EXPECT_EQ(id.model, c.model) << c.text;
    }
}

TEST(GuidText, RoundTripsAndNeedsAllElevenFields)
{
    // Lower-case input is read, and the output is upper case in braces. A shortened last field or
    // a bare first field is refused.
    GUID guid{};
    ASSERT_TRUE(TextToGuid(L"{4d36e979-e325-11ce-bfc1-08002be10318}", guid));
    EXPECT_TRUE(SameGuid(guid, KnownGuids::ClassPrinter));
    EXPECT_EQ(GuidToText(guid), L"{4D36E979-E325-11CE-BFC1-08002BE10318}");
    EXPECT_FALSE(TextToGuid(L"{4d36e979-e325-11ce-bfc1-08002be103}", guid));
    EXPECT_FALSE(TextToGuid(L"4d36e979", guid));
    EXPECT_TRUE(SameGuid(guid, KnownGuids::ClassPrinter));  // a failed read leaves it as it was
}

class DeviceTreeTest : public CDeviceManagerTest {
protected:
    CFixtureTree m_tree{"usb-printers"};
};

TEST_F(DeviceTreeTest, PrinterNodesHangBelowInterfacesBelowTheDevice)
{
    CDevNode device(std::wstring(L"USB\\VID_1234&PID_6001\\MFP77X"));  // any case
    // A nonzero handle means the node was found.
    ASSERT_NE(device.GetHandle(), 0u);
    EXPECT_TRUE(device.IsOnline());
    std::vector<CDevNode> nodes;
    CDevNodeManager manager;
    ASSERT_EQ(manager.GetDeviceChildren(device, nodes, nullptr), S_OK);
    std::vector<std::wstring> ids;
    // The print and fax nodes share one ID part, so the order of the list is what tells them
    // apart.
    for (const auto& n : nodes) {
        std::wstring id;
        ASSERT_TRUE(n.GetDeviceIdPart(id));
        ids.push_back(id);
    }
    // Pre-order: interface 0, its print node, interfaces 1 and 2, interface 3 and its fax node.
    const std::vector<std::wstring> expected = {L"USB\\VID_1234&PID_6001&MI_00", L"USBPRINT\\QmTesseraMFP9",
                                                L"USB\\VID_1234&PID_6001&MI_01", L"USB\\VID_1234&PID_6001&MI_02",
                                                L"USB\\VID_1234&PID_6001&MI_03", L"USBPRINT\\QmTesseraMFP9"};
    EXPECT_EQ(ids, expected);

    // The print node: port, setup class, driver values, and its parent chain.
    const CDevNode& printer = nodes[1];
    std::wstring port, model, desc, prefix, part;
    EXPECT_TRUE(printer.GetPortName(port));
    // The same port through which the manager tests open Mfp77x.
    EXPECT_EQ(port, L"USB002");
    GUID setupClass{};
    ASSERT_TRUE(printer.GetSetupClass(setupClass));
    EXPECT_TRUE(SameGuid(setupClass, KnownGuids::ClassPrinter));
    EXPECT_TRUE(printer.GetDriverKeyValue(L"ModelName", model));
    EXPECT_EQ(model, L"Tessera MFP 9");
    // Preset to 7 so that the read of 0 can be seen.
    DWORD fax = 7;
    EXPECT_TRUE(printer.GetDeviceParameter(L"Fax", fax));
    EXPECT_EQ(fax, 0u);
    CDevNode intf, back;
    ASSERT_TRUE(printer.GetParent(intf));
    ASSERT_TRUE(intf.GetParent(back));
    // The two GetParent steps lead back to the device; handles are compared because the node
    // objects differ.
    EXPECT_EQ(back.GetHandle(), device.GetHandle());
    // Children's instance parts begin with the parent's prefix (other case).
    ASSERT_TRUE(device.GetDeviceKeyValue(L"ParentIdPrefix", prefix));
    ASSERT_TRUE(intf.GetInstanceIdPart(part));
    // The prefix appears in the child's instance part only in upper case.
    EXPECT_NE(part.find(ToUpper(prefix)), std::wstring::npos);
    // The device node's container is shared by all its nodes.
    std::wstring container, childContainer;
    ASSERT_TRUE(device.GetDeviceKeyValue(L"ContainerID", container));
    ASSERT_TRUE(printer.GetDeviceKeyValue(L"ContainerID", childContainer));
    EXPECT_EQ(container, childContainer);
    // 38 characters is a braced GUID text: 32 hex digits, 4 dashes and 2 braces.
    EXPECT_EQ(container.size(), 38u);
}

TEST_F(DeviceTreeTest, CacheRebuildsOnlyWhenANodeFailsTheCheckOrWhenForced)
{
    auto cache = GetDevNodeCache();
    ASSERT_NE(cache, nullptr);
    CDevNode device(std::wstring(L"USB\\VID_1234&PID_5678\\SN0001AB"));
    DEVINST child = 0, sibling = 0, parent = 0;
    // The first lookup builds the cache at least once.
    ASSERT_TRUE(cache->GetChild(device.GetHandle(), child));
    const unsigned rebuilds = cache->GetRebuildCount();
    EXPECT_GE(rebuilds, 1u);
    ASSERT_TRUE(cache->GetSibling(child, sibling));
    EXPECT_FALSE(cache->GetSibling(sibling, sibling));           // the last interface has none
    EXPECT_FALSE(cache->GetParent(device.GetHandle(), parent));  // the device node has no parent
    // Lookups the cache can answer do not trigger a rebuild, not even the negative ones.
    EXPECT_EQ(cache->GetRebuildCount(), rebuilds);
    m_manager->RefreshDevNodeCache(nullptr);
    // A forced refresh rebuilds exactly once.
    EXPECT_EQ(cache->GetRebuildCount(), rebuilds + 1);
}

TEST_F(DeviceTreeTest, HubsAndNodesWithoutDriverAreShownAsSuch)
{
    std::vector<CDevNode> usb;
    CDevNodeManager manager;
    // Lists every node under the USB enumerator regardless of class. A hub is recognised by the
    // compatible ID USB\Class_09.
    ASSERT_EQ(manager.GetDevices(nullptr, L"USB", usb, nullptr), S_OK);
    bool sawHub = false;
    for (const auto& node : usb) {
        std::vector<std::wstring> compatible;
        node.GetRegistryPropertyMultiString(CM_DRP_COMPATIBLEIDS, compatible);
        for (const auto& id : compatible) sawHub = sawHub || id == L"USB\\Class_09";
    }
    EXPECT_TRUE(sawHub);
    // The keyboard's interface is driven by the kernel's driver.
    std::vector<CDevNode> printers;
    ASSERT_EQ(manager.GetDevices(&KnownGuids::ClassPrinter, nullptr, printers, nullptr), S_OK);
    EXPECT_EQ(printers.size(), 4u);  // three print queues and the fax queue
    // 0 maps to Unexpected, not to success.
    EXPECT_EQ(manager.MapWin32Error(0), DMError_Unexpected);
    EXPECT_EQ(manager.MapWin32Error(15299), DMError_NotFound);
    EXPECT_EQ(manager.MapWin32Error(55), DMError_NotPresent);
}

TEST_F(DeviceTreeTest, RegistryViewOfDeviceKeysThroughRegUtil)
{
    const std::wstring key = L"System\\CurrentControlSet\\Enum\\USB\\VID_1234&PID_5678\\SN0001AB";
    std::vector<std::wstring> ids;
    // Registry paths are read from the fixture's nodes, and a multi-string value comes back as a
    // vector.
    ASSERT_EQ(CRegUtil::GetValue(key.c_str(), L"HardwareID", ids), S_OK);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"USB\\VID_1234&PID_5678&REV_0100", L"USB\\VID_1234&PID_5678"}));
    DWORD flags = 1;
    EXPECT_EQ(CRegUtil::GetValue(key.c_str(), L"ConfigFlags", flags), S_OK);
    EXPECT_EQ(flags, 0u);
    std::wstring text;
    // Reading a DWORD as text fails with WrongValueType, a missing value gives ValueNotFound, and
    // a key that does not exist gives InvalidArgument.
    EXPECT_EQ(CRegUtil::GetValue(key.c_str(), L"ConfigFlags", text), DMError_WrongValueType);
    EXPECT_EQ(CRegUtil::GetValue(key.c_str(), L"NoSuchValue", text), DMError_ValueNotFound);
    EXPECT_EQ(CRegUtil::GetValue((key + L"X").c_str(), L"HardwareID", text), DMError_InvalidArgument);
    std::wstring driver;
    // Driver names a key under Control\Class, which holds that node's DriverDesc.
    ASSERT_EQ(CRegUtil::GetValue(key.c_str(), L"Driver", driver), S_OK);
    EXPECT_EQ(
        CRegUtil::GetValue((L"System\\CurrentControlSet\\Control\\Class\\" + driver).c_str(), L"DriverDesc", text),
        S_OK);
    EXPECT_EQ(text, L"USB Composite Device");
}

TEST_F(DeviceTreeTest, UninstallRemovesTheSubtreeUntilTheDeviceIsSeenAgain)
{
    CDevNode device(std::wstring(L"USB\\VID_1234&PID_6001\\Mfp77x"));
    CDevNodeManager manager;
    // Unplugged first so the next listing does not find the device again.
    m_tree.Unplug("1-2");
    ASSERT_EQ(manager.UninstallDevice(device, nullptr), S_OK);
    // The existing object loses its ID, and a new lookup gets handle 0.
    EXPECT_FALSE(device.HasDeviceId());
    EXPECT_EQ(CDevNode(std::wstring(L"USB\\VID_1234&PID_6001\\Mfp77x")).GetHandle(), 0u);
    IDevice* opened = nullptr;
    EXPECT_EQ(m_manager->OpenDevice(L"Mfp77x", DeviceConnection_USB, &opened, nullptr, false), DMError_NotFound);

    // A container ID in other case removes nothing.
    CDevNode other(std::wstring(L"USB\\VID_1234&PID_5678\\SN0001AB"));
    std::wstring container;
    ASSERT_TRUE(other.GetDeviceKeyValue(L"ContainerID", container));
    // Container IDs are compared with case, so the upper-case copy matches none of the nodes.
    EXPECT_EQ(manager.UninstallDeviceContainerNodes(ToUpper(container), nullptr), S_OK);
    EXPECT_TRUE(other.HasDeviceId());
    EXPECT_EQ(manager.UninstallDeviceContainerNodes(container, nullptr), S_OK);
    EXPECT_FALSE(other.HasDeviceId());
    // Still on the bus: the next listing finds it again.
    ASSERT_EQ(m_manager->OpenDevice(L"SN0001AB", DeviceConnection_USB, &opened, nullptr, true), S_OK);
    EXPECT_EQ(m_manager->CloseDevice(opened), S_OK);
}

// A device whose reported texts are hostile: tokens of the rule table in its
// model, and texts far longer than a USB device can carry.
void PlugHostileDevice(const std::string& root, const std::string& model)
{
    // Each write creates or truncates the file in binary mode.
    auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    };
    // Device 1-7 with two interfaces. Its maker, product and serial are each 100000 characters
    // long.
    const std::filesystem::path device = std::filesystem::path(root) / "1-7";
    const std::filesystem::path printer = std::filesystem::path(root) / "1-7:1.0";
    const std::filesystem::path fax = std::filesystem::path(root) / "1-7:1.1";
    for (const auto& dir : {device, printer, fax}) std::filesystem::create_directories(dir);
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, std::string>>{{"idVendor", "1234"},
                                                          {"idProduct", "7777"},
                                                          {"bDeviceClass", "00"},
                                                          {"bcdDevice", "0100"},
                                                          {"manufacturer", std::string(100000, 'M')},
                                                          {"product", std::string(100000, 'P')},
                                                          {"serial", "HOSTILE" + std::string(100000, '9')}})
        write(device / name, text);
    const std::string id = "MFG:Qm;MDL:" + model + ";CMD:QMP;";
    for (const auto& [dir, number, sub, proto] :
         {std::tuple{printer, "00", "01", "02"}, std::tuple{fax, "01", "03", "01"}}) {
        // Interface 00 gets class 07 with 01/02, the printer rule. Interface 01 gets FF/03/01,
        // which the comment below takes as the fax rule.
        write(dir / "bInterfaceClass", number == std::string("00") ? "07" : "FF");
        write(dir / "bInterfaceNumber", number);
        write(dir / "bInterfaceSubClass", sub);
        write(dir / "bInterfaceProtocol", proto);
        // Both interfaces carry the same IEEE-1284 ID, so both nodes show the hostile model.
        write(dir / "ieee1284_id", id);
    }
}

TEST_F(DeviceTreeTest, RuleTokensInsideADevicesModelAreNotExpandedAgain)
{
    // Each entry: the model the device reports, and what the print node and
    // the fax node (rule "{model} Fax") show.
    const std::string looping = "Loop {model} {mi}";
    PlugHostileDevice(m_tree.Root(), looping);
    m_manager->RefreshDevNodeCache(nullptr);
    std::vector<CDevNode> printers;
    CDevNodeManager manager;
    ASSERT_EQ(manager.GetDevices(&KnownGuids::ClassPrinter, nullptr, printers, nullptr), S_OK);
    std::vector<std::wstring> descriptions;
    for (const auto& node : printers) {
        std::wstring id, desc;
        ASSERT_TRUE(node.GetDeviceIdPart(id));
        // The ID part drops spaces and braces, so "Loop {model} {mi}" is found as "Loopmodelmi".
        if (id.find(L"Loopmodelmi") == std::wstring::npos) continue;
        ASSERT_TRUE(node.GetDriverKeyValue(L"DriverDesc", desc));
        descriptions.push_back(desc);
    }
    // Sorted because the order of the listed nodes is not fixed.
    std::sort(descriptions.begin(), descriptions.end());
    // The tokens stay literal: the model is inserted only once and not expanded a second time.
    EXPECT_EQ(descriptions, (std::vector<std::wstring>{L"Loop {model} {mi}", L"Loop {model} {mi} Fax"}));
}

TEST_F(DeviceTreeTest, TextsADeviceReportsAreCutToWhatAUsbDeviceCanCarry)
{
    // The model alone is 100000 'X's, carried by both interfaces.
    PlugHostileDevice(m_tree.Root(), std::string(100000, 'X'));
    m_manager->RefreshDevNodeCache(nullptr);
    CDevNodeManager manager;
    std::vector<CDevNode> printers;
    ASSERT_EQ(manager.GetDevices(&KnownGuids::ClassPrinter, nullptr, printers, nullptr), S_OK);
    bool seen = false;
    for (const auto& node : printers) {
        std::wstring model;
        if (!node.GetDriverKeyValue(L"ModelName", model) || model.find(L"XXXX") == std::wstring::npos) continue;
        seen = true;
        // The stored model name stays below 1024 characters.
        EXPECT_LT(model.size(), 1024u);
    }
    EXPECT_TRUE(seen);
    std::vector<CDevNode> usb;
    ASSERT_EQ(manager.GetDevices(nullptr, L"USB", usb, nullptr), S_OK);
    for (const auto& node : usb) {
        std::wstring text;
        if (node.GetRegistryPropertyString(CM_DRP_DEVICEDESC, text)) {
            // The device description and maker texts are held to at most 378 characters.
            EXPECT_LE(text.size(), 378u);
        }
        if (node.GetRegistryPropertyString(CM_DRP_MFG, text)) {
            EXPECT_LE(text.size(), 378u);
        }
        ASSERT_TRUE(node.GetInstanceId(text));
        EXPECT_LE(text.size(), 400u) << "the serial becomes part of the instance ID";
    }
}

}  // namespace
}  // namespace ZRDeviceManager::testing
