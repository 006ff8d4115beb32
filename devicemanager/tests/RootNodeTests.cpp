// Root-enumerated device nodes: made through the setup facade, kept in the
// registry store, seen by the device nodes and removed with their keys.
#include <gtest/gtest.h>

#include "InstallFixture.h"
#include "install/SafeNames.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/CDevNode.h"
#include "pnp/CDevNodeManager.h"
#include "pnp/CSysfsSetupApi.h"
#include "pnp/ClassInstallers.h"
#include "pnp/GuidText.h"

namespace ZRDeviceManager::testing {
namespace {

using RootNodeTest = InstallTest;

// Makes and installs one node as the installation does; its instance ID.
std::wstring InstallNode(const GUID* setupClass, const wchar_t* name, const std::wstring& hardwareId)
{
    // Runs the setup steps in order: create the set and element, give it hardware IDs, register
    // it, write PortID into its driver key, pick the best compatible driver, ask whether install
    // is allowed, then install. The instance ID is read before the driver list and the set are
    // destroyed.
    ZRWinApi::ISetupApi* api = SetupApi();
    HDEVINFO set = api->SetupDiCreateDeviceInfoList(setupClass, nullptr);
    SP_DEVINFO_DATA element{};
    element.cbSize = sizeof(element);
    EXPECT_TRUE(
        api->SetupDiCreateDeviceInfoW(set, name, setupClass, L"QM Vennor 400", nullptr, DICD_GENERATE_ID, &element));
    // A multi-string needs its own zero plus the empty string that ends the list. Hence two zeros
    // are appended and counted in the byte size; a single zero is refused, as
    // BadNamesAndPropertiesAreRefused shows.
    std::wstring ids = hardwareId;
    ids.append(2, L'\0');
    EXPECT_EQ(api->CM_Set_DevNode_Registry_PropertyW(element.DevInst, CM_DRP_HARDWAREID, ids.data(),
                                                     static_cast<ULONG>(ids.size() * sizeof(wchar_t)), 0),
              CR_SUCCESS);
    EXPECT_TRUE(api->SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &element));
    HKEY key = api->SetupDiCreateDevRegKeyW(set, &element, DICS_FLAG_GLOBAL, 0, DIREG_DRV);
    EXPECT_NE(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    const std::wstring value = L"10.0.0.9";
    ZRWinApi::g_pRegistryApi->SetValue(key, L"PortID", REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    EXPECT_TRUE(api->SetupDiBuildDriverInfoList(set, &element, SPDIT_COMPATDRIVER));
    EXPECT_TRUE(api->SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, set, &element));
    // DIF_ALLOW_INSTALL returning FALSE with ERROR_DI_DO_DEFAULT is the setup convention for "no
    // objection, take the default action", so the install goes on.
    EXPECT_FALSE(api->SetupDiCallClassInstaller(DIF_ALLOW_INSTALL, set, &element));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_DI_DO_DEFAULT);
    EXPECT_TRUE(api->SetupDiCallClassInstaller(DIF_INSTALLDEVICE, set, &element));
    // The array has 201 units but only 200 are offered, so a zero always follows whatever is
    // written.
    wchar_t id[201] = {};
    EXPECT_EQ(api->CM_Get_Device_IDW(element.DevInst, id, 200, 0), CR_SUCCESS);
    api->SetupDiDestroyDriverInfoList(set, &element, SPDIT_COMPATDRIVER);
    api->SetupDiDestroyDeviceInfoList(set);
    return id;
}

TEST_F(RootNodeTest, InstalledNodeIsKeptInTheStoreAndSeenByItsDeviceNode)
{
    // DICD_GENERATE_ID numbers nodes per name starting at 0000, so the first Scanner becomes
    // ROOT\SCANNER\0000.
    const std::wstring id = InstallNode(&KnownGuids::ClassImage, L"Scanner", L"MF\\Vennor_400&WSD&IP_SCAN");
    EXPECT_EQ(id, L"ROOT\\SCANNER\\0000");

    // Another process (a tree built anew) finds it in the store.
    CDeviceTree::Instance().Reset((m_root / "no-usb").string());
    // The tree was reset just before, so this lookup comes from the registry store, not from the
    // tree that made the node. The description given at creation comes back as DriverDesc.
    CDevNode node(id);
    ASSERT_TRUE(node.HasDeviceId());
    std::vector<std::wstring> ids;
    ASSERT_TRUE(node.GetRegistryPropertyMultiString(CM_DRP_HARDWAREID, ids));
    EXPECT_EQ(ids, std::vector<std::wstring>{L"MF\\Vennor_400&WSD&IP_SCAN"});
    GUID setupClass{};
    ASSERT_TRUE(node.GetSetupClass(setupClass));
    EXPECT_TRUE(SameGuid(setupClass, KnownGuids::ClassImage));
    std::wstring value;
    EXPECT_TRUE(node.GetDriverKeyValue(L"DriverDesc", value));
    EXPECT_EQ(value, L"QM Vennor 400");
    EXPECT_TRUE(node.GetDriverKeyValue(L"PortID", value));
    EXPECT_EQ(value, L"10.0.0.9");
    EXPECT_TRUE(node.IsOnline());

    // A second node takes the next number.
    EXPECT_EQ(InstallNode(&KnownGuids::ClassImage, L"Scanner", L"MF\\X&WSD&IP_SCAN"), L"ROOT\\SCANNER\\0001");

    // Uninstalling 0000 removes its Enum key from the registry store and leaves node 0001 in
    // place.
    CDevNodeManager manager;
    ASSERT_EQ(manager.UninstallDevice(CDevNode(id), nullptr), S_OK);
    CDeviceTree::Instance().Reset((m_root / "no-usb").string());
    EXPECT_FALSE(CDevNode(id).HasDeviceId());
    HKEY key = nullptr;
    EXPECT_EQ(m_registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Enum\\ROOT\\SCANNER\\0000",
                                       KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(CDevNode(L"ROOT\\SCANNER\\0001").HasDeviceId());
}

TEST_F(RootNodeTest, ElementNeverRegisteredGoesWithItsSet)
{
    ZRWinApi::ISetupApi* api = SetupApi();
    HDEVINFO set = api->SetupDiCreateDeviceInfoList(nullptr, nullptr);
    SP_DEVINFO_DATA element{};
    element.cbSize = sizeof(element);
    ASSERT_TRUE(api->SetupDiCreateDeviceInfoW(set, L"Printer", nullptr, L"m", nullptr, DICD_GENERATE_ID, &element));
    // The element shows up as a node as soon as it is created, before any registration.
    EXPECT_TRUE(CDevNode(L"ROOT\\PRINTER\\0000").HasDeviceId());
    // Not installable without hardware IDs.
    EXPECT_TRUE(api->SetupDiBuildDriverInfoList(set, &element, SPDIT_COMPATDRIVER));
    // With no hardware IDs set, the compatible driver list offers nothing, so selection fails with
    // ERROR_NO_COMPAT_DRIVERS.
    EXPECT_FALSE(api->SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, set, &element));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_NO_COMPAT_DRIVERS);
    // Destroying the set drops the element, which was never registered, so its node is gone
    // afterwards.
    ASSERT_TRUE(api->SetupDiDestroyDeviceInfoList(set));
    EXPECT_FALSE(CDevNode(L"ROOT\\PRINTER\\0000").HasDeviceId());
}

TEST_F(RootNodeTest, BadNamesAndPropertiesAreRefused)
{
    ZRWinApi::ISetupApi* api = SetupApi();
    HDEVINFO set = api->SetupDiCreateDeviceInfoList(nullptr, nullptr);
    SP_DEVINFO_DATA element{};
    element.cbSize = sizeof(element);
    // Each name is refused: a parent reference, either path separator, or an empty name.
    for (const wchar_t* name : {L"../x", L"a\\b", L"a/b", L""})
        EXPECT_FALSE(api->SetupDiCreateDeviceInfoW(set, name, nullptr, L"m", nullptr, DICD_GENERATE_ID, &element))
            << name;
    ASSERT_TRUE(api->SetupDiCreateDeviceInfoW(set, L"Printer", nullptr, L"m", nullptr, DICD_GENERATE_ID, &element));
    // A multi-string without its final zero.
    const wchar_t unterminated[] = {L'M', L'F', L'\0'};
    // sizeof counts the three units M, F and one zero, so the list lacks its closing empty string.
    EXPECT_EQ(api->CM_Set_DevNode_Registry_PropertyW(element.DevInst, CM_DRP_HARDWAREID, unterminated,
                                                     sizeof(unterminated), 0),
              CR_INVALID_POINTER);
    api->SetupDiDestroyDeviceInfoList(set);
}

TEST(SafeNamesTest, PrinterTextsBecomeSafeNamesAndAddresses)
{
    // Built with an explicit length so that the embedded zero stays inside the string.
    const std::wstring nul(L"a\0b", 3);
    struct Case {
        std::wstring text;
        std::wstring name;
    };
    // Slashes, backslashes, control characters, the zero, $, parentheses, ; and backquotes each
    // become one '_', as does a dot in first place. A lone "/" gives an empty name.
    const Case names[] = {
        {L"SN-0001_a.b", L"SN-0001_a.b"},
        {L"../../etc/passwd", L"_._.._etc_passwd"},
        {L"a/b\\c", L"a_b_c"},
        {L"x\r\ny", L"x__y"},
        {nul, L"a_b"},
        {L"$(reboot);`id`", L"__reboot___id_"},
        {L"/", L""},
        {L".hidden", L"_hidden"},
    };
    for (const Case& c : names) EXPECT_EQ(SafeName(c.text, 64), c.name) << c.text.size();
    // Longer text is cut to the limit given, here 64 units.
    EXPECT_EQ(SafeName(std::wstring(1000, L'x'), 64).size(), 64u);

    struct Uri {
        std::wstring text;
        std::wstring uri;
    };
    // Only an IPv4 or IPv6 literal becomes a URI, with or without a port. Any port given is
    // replaced by 9100 and IPv6 is bracketed. A host name, a path, a newline, trailing words or an
    // overlong text each give an empty string.
    const Uri uris[] = {
        {L"127.0.0.2", L"socket://127.0.0.2:9100"},
        {L"127.0.0.2:8080", L"socket://127.0.0.2:9100"},
        {L"fd00::2", L"socket://[fd00::2]:9100"},
        {L"[fd00::2]:80", L"socket://[fd00::2]:9100"},
        {L"printer.example", L""},
        {L"127.0.0.2/../x", L""},
        {L"127.0.0.2\n", L""},
        {L"1.2.3.4; rm -rf /", L""},
        {std::wstring(1000, L'1'), L""},
    };
    for (const Uri& u : uris) EXPECT_EQ(SocketDeviceUri(u.text), u.uri) << u.text.substr(0, 40);
}

}  // namespace
}  // namespace ZRDeviceManager::testing
