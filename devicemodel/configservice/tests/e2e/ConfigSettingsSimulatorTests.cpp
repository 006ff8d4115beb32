// The printer's settings areas through the configuration service against a
// simulated printer: adapters and IP settings, Wi-Fi power, networks and the
// active profile, proxy, cloud registration, usage consent, subscription,
// media handling and disk drive. What the printer received is read back from
// the simulator's record of PUT bodies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimulatedFleetSuite.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/testing/ScopedRegistryFolder.h"

using namespace ZRDeviceModel;
using ZRDeviceModel::testing::Ref;

namespace {

// The Wi-Fi elements carry their own namespace ({io} and {wifi} below).
std::string Expand(std::string text)
{
    // Both placeholders expand to namespaces under this common base.
    const std::string base = "http://www.qm.example/schemas/imaging/con/";
    // After each replacement the search resumes past the inserted text, so it never looks for a
    // placeholder inside the text just put in.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{io}", base + "kovr/iomgmt/2008/11/30"},
                                   std::pair<std::string, std::string>{"{wifi}", base + "wifi/2009/06/26"}})
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

std::string WifiElement(const std::string& name, const std::string& value)
{
    // Each element declares its own default namespace as the {wifi} placeholder, which Expand
    // resolves when the expected document is built.
    return "<" + name + " xmlns=\"{wifi}\">" + value + "</" + name + ">";
}

// The head and tail wrap the Wi-Fi elements the same way as the profile the service sends; {io} is
// expanded later.
const std::string kProfileHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Profile xmlns=\"{io}\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"{io} IoMgmt.xsd\">"
    "<AdapterProfile><WifiProfile>";
const std::string kProfileTail = "</WifiProfile></AdapterProfile></Profile>\n";

// The JSON string value after the last `"key": ` in `json` (escapes undone).
std::string LastJsonString(const std::string& json, const std::string& key)
{
    // The match is the last one, so after several PUTs the most recent body is the one read.
    const std::size_t at = json.rfind("\"" + key + "\": \"");
    // A marker string instead of an empty one makes a missing key fail the comparison with a
    // readable message.
    if (at == std::string::npos) return "<none>";
    std::string out;
    // The pattern `"key": "` is key.size() + 5 characters long; for "body" that is 9, so i starts
    // at the value's first character.
    for (std::size_t i = at + key.size() + 5; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\') {
            out.push_back(json[i]);
            continue;
        }
        const char c = json[++i];
        if (c == 'u') {
            const unsigned code = static_cast<unsigned>(std::stoul(json.substr(i + 1, 4), nullptr, 16));
            out += ZRUtils::WideToUtf8(std::wstring(1, static_cast<wchar_t>(code)));
            i += 4;
        } else {
            // \n and \t are turned back into their characters; any other escaped character, such
            // as a quote or a backslash, is kept as itself.
            out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
        }
    }
    return out;
}

// Printer 0 finishes cloud registration after one poll; printer 1 offers no settings areas and its
// cloud registration ends in an error; printer 2 holds proxy credentials and a cloud id that the
// trace test looks for.
class ConfigSettingsSimulatorTest : public ZRDeviceModel::testing::TSimulatedFleetSuite<ConfigSettingsSimulatorTest> {
public:
    static std::string FleetPrinters()
    {
        return R"(
  {"serialNumber": "SIMNET01", "netConfig": {"cloud": {"registerPolls": 1}}},
  {"serialNumber": "SIMNET02", "netConfig": {"areas": [], "cloud": {"registerOutcome": "error"}}},
  {"serialNumber": "SIMNET03", "netConfig": {"cloud": {"registerPolls": 1, "printerId": "cl0ud-Id-Q4Z8"},
   "proxy": {"user": "ops", "password": "Pr0xy-Stored-Pw"}}})";
    }
};

TEST_F(ConfigSettingsSimulatorTest, AdaptersAndIpSettings)
{
    Ref<IConfigService> config;
    Open(0, config);
    Ref<INetworkConfig> network;
    ASSERT_EQ(S_OK, config.p->GetInterface(&network.p, nullptr));
    std::list<AdapterIPSettings> adapters;
    // Port types 2 and 7 are requested; two adapters come back, the wired one first.
    ASSERT_EQ(S_OK, network.p->GetIPSettings(std::set<LONG>{2, 7}, adapters, nullptr));
    ASSERT_EQ(2u, adapters.size());
    const AdapterIPSettings& wired = adapters.front();
    EXPECT_EQ(2, wired.ConnectivityPortType);
    EXPECT_EQ(L"io:IoMgmtResourceType/EthernetAdapter", wired.ResourceKey);
    EXPECT_EQ(L"02005E000001", wired.MacAddress);
    EXPECT_TRUE(wired.IsConnected);
    ASSERT_TRUE(wired.IPv4.Enabled);
    ASSERT_EQ(1u, wired.IPv4.Addresses.size());
    EXPECT_EQ(L"192.0.2.20", wired.IPv4.Addresses.front().IPv4Address);
    EXPECT_EQ(4, wired.IPv4.Addresses.front().ConfigMethod);  // DHCPv4
    EXPECT_EQ(L"192.0.2.53", wired.IPv4.DNSServerIPAddress);
    ASSERT_TRUE(wired.IPv6.Enabled);
    ASSERT_EQ(1u, wired.IPv6.Addresses.size());
    EXPECT_EQ(64, wired.IPv6.Addresses.front().IPAddressPrefixLength);
    EXPECT_EQ(L"io:IoMgmtResourceType/WifiAdapter", adapters.back().ResourceKey);

    // A wired adapter's method has no resource here: refused, nothing sent.
    AdapterIPSettings manual = wired;
    // Config method 6 has no resource on the wired adapter, so a code comes back and nothing is
    // sent.
    manual.IPv4.Addresses.front().ConfigMethod = 6;
    EXPECT_EQ(MakeHResult(0x83E8FFF6u), network.p->SetConfigMethod(manual, nullptr));
    // An adapter with no IPv4 address is refused as an invalid argument.
    manual.IPv4.Addresses.clear();
    EXPECT_EQ(E_INVALIDARG, network.p->SetConfigMethod(manual, nullptr));
    // Neither refused call put a network profile on the printer.
    EXPECT_EQ(std::string::npos, Puts(0).find("NetworkProfile"));

    AdapterIPSettings wifi = adapters.back();
    wifi.IPv4.Addresses.front().ConfigMethod = 4;
    EXPECT_EQ(S_OK, network.p->SetConfigMethod(wifi, nullptr));
    // The PUT record shows the method by name, so the number 4 was turned into the printer's term.
    EXPECT_NE(std::string::npos, Puts(0).find("\"ConfigMethod\": \"DHCPv4\""));
    config.p->CloseSession();
}

TEST_F(ConfigSettingsSimulatorTest, WifiPowerNetworksAndProfiles)
{
    // The radio is set off before the service opens, so the first search has to switch it on.
    State(0, R"({"netConfig": {"wifiPower": "off"}})");
    Ref<IConfigService> config;
    Open(0, config);
    Ref<IWifiConfig> wifi;
    ASSERT_EQ(S_OK, config.p->GetInterface(&wifi.p, nullptr));
    bool supported = false;
    EXPECT_EQ(S_OK, wifi.p->IsWifiSupported(supported, nullptr));
    EXPECT_TRUE(supported);
    // Seeded with true, so reading false proves the call wrote the flag.
    bool disabled = true;
    EXPECT_EQ(S_OK, wifi.p->IsWifiAdminDisabled(disabled, nullptr));
    EXPECT_FALSE(disabled);

    // The radio is off: the search switches it on first.
    std::list<WifiNetworkRecord> networks;
    ASSERT_EQ(S_OK, wifi.p->SearchForWifiNetworks(networks, L"", nullptr));
    ASSERT_EQ(2u, networks.size());
    EXPECT_EQ(L"Caf\u00e9-\u03a9", networks.front().SSID);
    EXPECT_EQ(4, networks.front().SignalStrength);
    EXPECT_EQ(-52, networks.front().dBm);
    EXPECT_EQ(3, networks.front().EncryptionType);  // WPA2
    EXPECT_NE(std::string::npos, Puts(0).find("\"Power\": \"on\""));

    // One network by its name, through the printer's path template.
    ASSERT_EQ(S_OK, wifi.p->SearchForWifiNetworks(networks, L"Caf\u00e9-\u03a9", nullptr));
    ASSERT_EQ(1u, networks.size());
    EXPECT_EQ(L"Caf\u00e9-\u03a9", networks.front().SSID);
    const std::string requests = Requests(0);
    // The name is sent in the path template percent-encoded from its UTF-8 bytes.
    EXPECT_NE(std::string::npos, requests.find("/WifiNetworks/SSID=Caf%C3%A9-%CE%A9")) << requests;

    WifiProfileRecord wpa;
    wpa.SSID = L"Caf\u00e9-\u03a9";
    wpa.CommunicationMode = 2;
    wpa.EncryptionType = 3;
    wpa.Key = L"correct horse";
    ASSERT_EQ(S_OK, wifi.p->SetActiveWifiProfile(wpa, nullptr));
    // Pass phrase "correct horse" as hexBinary of its bytes.
    EXPECT_EQ(LastJsonString(Puts(0), "body"),
              Expand(kProfileHead + WifiElement("SSID", "436166C3A92DCEA9") +
                     WifiElement("CommunicationMode", "infrastructure") + WifiElement("EncryptionType", "WPA2") +
                     WifiElement("AuthenticationMode", "WPA_PSK") + "<KeyInfo><WpaPassPhraseInfo>" +
                     WifiElement("RsnEncryption", "AESOrTKIP") + WifiElement("RsnAuthorization", "autoWPA") +
                     WifiElement("PassPhrase", "636F727265637420686F727365") + "</WpaPassPhraseInfo></KeyInfo>" +
                     kProfileTail));

    WifiProfileRecord wep = wpa;
    wep.SSID = L"Lab Net";
    wep.EncryptionType = 2;
    // Thirteen characters give a 104-bit key.
    wep.Key = L"abcdefghijklm";  // 13 ASCII characters: 104-bit key
    wep.KeyIndex = 3;
    ASSERT_EQ(S_OK, wifi.p->SetActiveWifiProfile(wep, nullptr));
    // The key's hex form "6162...6D" (26 digits), sent as hexBinary of its own bytes.
    EXPECT_EQ(LastJsonString(Puts(0), "body"),
              Expand(kProfileHead + WifiElement("SSID", "4C6162204E6574") +
                     WifiElement("CommunicationMode", "infrastructure") + WifiElement("EncryptionType", "WEP") +
                     WifiElement("AuthenticationMode", "openThenShared") + "<KeyInfo><WepKeys><WepKey>" +
                     WifiElement("WepKey", "3631363236333634363536363637363836393641364236433644") + "</WepKey>" +
                     WifiElement("WEPBitDepth", "WEP104") + WifiElement("WEPKeyIndex", "index3") +
                     "</WepKeys></KeyInfo>" + kProfileTail));

    WifiProfileRecord read;
    // The seeded KeyIndex survives the read, and no key is returned.
    read.KeyIndex = 9;
    ASSERT_EQ(S_OK, wifi.p->GetActiveWifiProfile(read, nullptr));
    EXPECT_EQ(L"Lab Net", read.SSID);
    EXPECT_EQ(2, read.EncryptionType);
    EXPECT_EQ(2, read.AuthenticationMode);  // openThenShared
    EXPECT_TRUE(read.Key.empty());
    EXPECT_EQ(9, read.KeyIndex);

    // A 7-character pass phrase is refused before anything is sent.
    const std::size_t before = Puts(0).size();
    wpa.Key = L"short12";
    EXPECT_EQ(E_INVALIDARG, wifi.p->SetActiveWifiProfile(wpa, nullptr));
    EXPECT_EQ(before, Puts(0).size());

    std::list<VsaCodeRecord> codes;
    // Two VSA codes are read; the first has severity 4 and rule number 12, the second severity 0.
    ASSERT_EQ(S_OK, wifi.p->GetVsaCodes(codes, nullptr));
    ASSERT_EQ(2u, codes.size());
    EXPECT_EQ(4, codes.front().Severity);  // Warning
    EXPECT_EQ(12, codes.front().RuleNumber);
    EXPECT_EQ(0, codes.back().Severity);
    config.p->CloseSession();
}

TEST_F(ConfigSettingsSimulatorTest, ProxyReadAndWrite)
{
    Ref<IConfigService> config;
    Open(0, config);
    Ref<INetAppsConfig> proxy;
    ASSERT_EQ(S_OK, config.p->GetInterface(&proxy.p, nullptr));
    bool supported = false;
    EXPECT_EQ(S_OK, proxy.p->IsProxySupported(supported, nullptr));
    EXPECT_TRUE(supported);
    ProxyInfo info;
    ASSERT_EQ(S_OK, proxy.p->GetProxyInfo(info, nullptr));
    EXPECT_EQ(L"proxy.sim.example", info.ResourceURI);
    EXPECT_EQ(L"3128", info.Port);

    info.Port = L"8080";
    info.UserName = L"admin";
    info.Password = L"s3cret-proxy-pw";
    // The written port, user name and password must all read back unchanged.
    ASSERT_EQ(S_OK, proxy.p->SetProxyInfo(info, nullptr));
    ProxyInfo back;
    ASSERT_EQ(S_OK, proxy.p->GetProxyInfo(back, nullptr));
    EXPECT_EQ(L"8080", back.Port);
    EXPECT_EQ(L"admin", back.UserName);
    EXPECT_EQ(L"s3cret-proxy-pw", back.Password);

    // A port that does not fit is refused whole, never cut to fit.
    info.Port = L"1234567890";
    EXPECT_EQ(E_INVALIDARG, proxy.p->SetProxyInfo(info, nullptr));
    // A printer value beyond nine characters is read whole.
    State(0, R"({"netConfig": {"proxy": {"port": 1000000000}}})");
    ASSERT_EQ(S_OK, proxy.p->GetProxyInfo(back, nullptr));
    EXPECT_EQ(L"1000000000", back.Port);
    config.p->CloseSession();
}

TEST_F(ConfigSettingsSimulatorTest, CloudRegistrationAndConsent)
{
    Ref<IConfigService> config;
    Open(0, config);
    Ref<IQuenpostConfig> cloud;
    ASSERT_EQ(S_OK, config.p->GetInterface(&cloud.p, nullptr));
    bool registration = false, optIn = false;
    // Both flags are seeded false, so true proves each was written.
    EXPECT_EQ(S_OK, cloud.p->IsCloudRegistrationSupported(registration, optIn, nullptr));
    EXPECT_TRUE(registration);
    EXPECT_TRUE(optIn);
    std::wstring printerId;
    // Printer 0 finishes after one poll; the id comes from the simulator, not from the fleet
    // entry.
    ASSERT_EQ(S_OK, cloud.p->RegisterForCloudServices(printerId, nullptr));
    EXPECT_EQ(L"sim-cloud-0001", printerId);
    bool registered = false, optInEnabled = false;
    std::wstring again;
    EXPECT_EQ(S_OK, cloud.p->IsRegisteredForCloudServices(registered, true, optInEnabled, again, nullptr));
    EXPECT_TRUE(registered);
    EXPECT_TRUE(optInEnabled);

    EXPECT_EQ(S_OK, cloud.p->SetUserConsent(L"optedIn", nullptr));
    std::wstring consent;
    EXPECT_EQ(S_OK, cloud.p->UserConsentState(consent, nullptr));
    EXPECT_EQ(L"optedIn", consent);
    EXPECT_EQ(S_OK, cloud.p->SetUserLocation(62, nullptr));
    // The exact indentation of the recorded JSON is part of the match.
    EXPECT_NE(std::string::npos, Puts(0).find("\"NumberOfEmployees\": {\n     \"Min\": \"500\"\n    }")) << Puts(0);
    config.p->CloseSession();
}

TEST_F(ConfigSettingsSimulatorTest, SubscriptionMediaHandlingAndDiskDrive)
{
    // The cloud state is set before the service opens.
    State(0, R"({"netConfig": {"cloud": {"state": "unregistered"}}})");
    Ref<IConfigService> config;
    Open(0, config);
    Ref<IMediaHandlingConfig> media;
    ASSERT_EQ(S_OK, config.p->GetInterface(&media.p, nullptr));
    // duplexer is seeded true, so false proves the call cleared it.
    bool adf = false, duplexer = true;
    EXPECT_EQ(S_OK, media.p->IsAdfandDuplexorSupported(adf, duplexer, nullptr));
    EXPECT_TRUE(adf);
    EXPECT_FALSE(duplexer);

    Ref<IDiskDriveInfo> disk;
    ASSERT_EQ(S_OK, config.p->GetInterface(&disk.p, nullptr));
    DiskDriveData data;
    ASSERT_EQ(S_OK, disk.p->GetDiskDriveData(data, nullptr));
    EXPECT_EQ(L"sim-host-7", data.DeviceId);
    EXPECT_TRUE(data.ClaimStatus);
    EXPECT_FALSE(data.ScanToNC);
    DiskDriveConfig diskConfig;
    ASSERT_EQ(S_OK, disk.p->GetDiskDriveConfig(diskConfig, nullptr));
    EXPECT_TRUE(diskConfig.Supported);
    EXPECT_EQ(64, diskConfig.MaxDeviceIdLength);

    Ref<IRillbrookAdvertisement> advertisement;
    ASSERT_EQ(S_OK, config.p->GetInterface(&advertisement.p, nullptr));
    bool enabled = false;
    EXPECT_EQ(S_OK, advertisement.p->IsAdvertismentEnabled(enabled, nullptr));
    EXPECT_TRUE(enabled);
    Ref<IInkSubscriptionInfo> subscription;
    ASSERT_EQ(S_OK, config.p->GetInterface(&subscription.p, nullptr));
    InkSubscriptionInfo info;
    // Only the fields are checked here, not the call's result.
    subscription.p->GetSubsCriptionInfo(info, nullptr);
    EXPECT_EQ(17, info.CurrentSequenceNumber);
    EXPECT_EQ(15, info.LastConnectionSequenceNumber);
    EXPECT_EQ(2026, info.ConnectionDate.wYear);
    EXPECT_EQ(5, info.ReceivedDate.wDay);
    EXPECT_EQ(250, info.EffectiveOutOfPages);
    EXPECT_TRUE(info.OutOfPagesExtensionAvailable);
    EXPECT_EQ(L"disconnected", info.ConnectionState);
    config.p->CloseSession();
}

TEST_F(ConfigSettingsSimulatorTest, APrinterWithoutTheAreasAnswersCodesNotCrashes)
{
    Ref<IConfigService> config;
    Open(1, config);
    Ref<IWifiConfig> wifi;
    ASSERT_EQ(S_OK, config.p->GetInterface(&wifi.p, nullptr));
    std::list<WifiNetworkRecord> networks;
    // Without the Wi-Fi area the search returns a code instead of an empty list.
    EXPECT_EQ(MakeHResult(0x83E8E8FBu), wifi.p->SearchForWifiNetworks(networks, L"", nullptr));
    Ref<IQuenpostConfig> cloud;
    ASSERT_EQ(S_OK, config.p->GetInterface(&cloud.p, nullptr));
    std::wstring id;
    EXPECT_EQ(MakeHResult(0x83E8E8FBu), cloud.p->RegisterForCloudServices(id, nullptr));
    Ref<INetAppsConfig> proxy;
    ASSERT_EQ(S_OK, config.p->GetInterface(&proxy.p, nullptr));
    ProxyInfo info;
    EXPECT_TRUE(FAILED(proxy.p->GetProxyInfo(info, nullptr)));
    Ref<IDiskDriveInfo> disk;
    ASSERT_EQ(S_OK, config.p->GetInterface(&disk.p, nullptr));
    DiskDriveConfig diskConfig;
    // Disk drive configuration still succeeds and reports itself as not supported.
    EXPECT_EQ(S_OK, disk.p->GetDiskDriveConfig(diskConfig, nullptr));
    EXPECT_FALSE(diskConfig.Supported);
    Ref<IInkSubscriptionInfo> subscription;
    // The subscription interface is not offered on this printer, and the pointer stays null.
    EXPECT_TRUE(FAILED(config.p->GetInterface(&subscription.p, nullptr)));
    EXPECT_EQ(nullptr, subscription.p);

    // The cloud service moves to "error" on the printer that has it.
    State(1, R"({"netConfig": {"areas": ["cloud"]}})");
    Ref<IConfigService> fresh;
    Open(1, fresh);
    Ref<IQuenpostConfig> cloud2;
    ASSERT_EQ(S_OK, fresh.p->GetInterface(&cloud2.p, nullptr));
    EXPECT_EQ(MakeHResult(0x83E8FFF5u), cloud2.p->RegisterForCloudServices(id, nullptr));
    config.p->CloseSession();
    fresh.p->CloseSession();
}

// Every trace category at the highest detail level, into one file, through a
// registry store of the test's own; tracing is off again afterwards.
class CVerboseTrace {
public:
    CVerboseTrace()
    {
        std::filesystem::create_directories(m_folder / "registry");
        m_file = (m_folder / "trace.log").string();
        // Every category bit is set at level 15, with the log file in the test's own folder.
        Set(0xFFFFFFFFu, 15, ZRUtils::Utf8ToWide(m_file));
    }
    ~CVerboseTrace()
    {
        // Tracing is switched off before the registry folder is restored.
        Set(0, 0, L"");
        m_registry.Restore();
        std::error_code ignored;
        // Setting ZR_KEEP_TRACE keeps the folder for inspection; a removal error is ignored.
        if (!std::getenv("ZR_KEEP_TRACE")) std::filesystem::remove_all(m_folder, ignored);
    }
    // The log so far, as UTF-8.
    std::string Text() const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The log file holds UTF-16LE text, which is converted here so tests can search it with
        // plain strings.
        return ZRUtils::WideToUtf8(ZRUtils::Utf16LEToWide(bytes.str()));
    }

private:
    // A value stored by this process is read at the modules' next record.
    static void Set(DWORD categories, DWORD level, const std::wstring& file)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  ZRWinApi::g_pRegistryApi->RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging", 0,
                                                            KEY_ALL_ACCESS, &key, nullptr));
        ZRWinApi::g_pRegistryApi->SetValue(key, L"LogInfoDetailLevel", REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&level), sizeof level);
        // The size counts the terminating null character as well as the text.
        ZRWinApi::g_pRegistryApi->SetValue(key, L"LogFileName", REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                                           static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
        ZRWinApi::g_pRegistryApi->SetValue(key, L"LogCategories", REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&categories), sizeof categories);
        ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    }

    // Log paths are lower-cased when read: a lower-case folder of its own.
    const std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() / ("zr-secret-trace-" + std::to_string(::getpid()));
    // Declared after m_folder, so it is built from the folder's path.
    ZRWinApi::CScopedRegistryFolder m_registry{(m_folder / "registry").string()};
    std::string m_file;
};

// The forms a secret can take on the way: as typed, and the hexBinary of its
// bytes in either case (Wi-Fi keys; a WEP key's hex form is hex-encoded again).
std::vector<std::string> Forms(const std::string& secret)
{
    // Each byte becomes two upper-case hex digits; "Az" gives upper "417A" and lower "417a".
    std::string upper, lower;
    for (unsigned char c : secret) {
        static const char digits[] = "0123456789ABCDEF";
        upper += digits[c >> 4];
        upper += digits[c & 15];
    }
    for (char c : upper) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return {secret, upper, lower};
}

TEST_F(ConfigSettingsSimulatorTest, SecretsNeverReachTheTraceAtItsMostVerbose)
{
    // The trace is set up before the service opens, so every exchange below is logged.
    CVerboseTrace trace;
    Ref<IConfigService> config;
    Open(2, config);

    // The proxy password the printer holds, then one written and read back.
    Ref<INetAppsConfig> proxy;
    ASSERT_EQ(S_OK, config.p->GetInterface(&proxy.p, nullptr));
    ProxyInfo info;
    ASSERT_EQ(S_OK, proxy.p->GetProxyInfo(info, nullptr));
    // The stored password comes from printer 2's fleet entry.
    EXPECT_EQ(L"Pr0xy-Stored-Pw", info.Password);
    info.Password = L"Pr0xy-Written-Pw";
    ASSERT_EQ(S_OK, proxy.p->SetProxyInfo(info, nullptr));
    ASSERT_EQ(S_OK, proxy.p->GetProxyInfo(info, nullptr));
    EXPECT_EQ(L"Pr0xy-Written-Pw", info.Password);

    // A WPA pass phrase and a WEP key (given as its 26 hex digits).
    Ref<IWifiConfig> wifi;
    ASSERT_EQ(S_OK, config.p->GetInterface(&wifi.p, nullptr));
    WifiProfileRecord profile;
    profile.SSID = L"Lab Net";
    profile.CommunicationMode = 2;
    profile.EncryptionType = 3;
    profile.Key = L"Wpa-Phrase-Zk93";
    ASSERT_EQ(S_OK, wifi.p->SetActiveWifiProfile(profile, nullptr));
    profile.EncryptionType = 2;
    // A 26-digit key is the hex form of a 104-bit WEP key.
    profile.Key = L"9F3C51A7E2B8046D1C5A7E93B2";
    ASSERT_EQ(S_OK, wifi.p->SetActiveWifiProfile(profile, nullptr));
    WifiProfileRecord read;
    ASSERT_EQ(S_OK, wifi.p->GetActiveWifiProfile(read, nullptr));

    // The printer's cloud identifier, from the registration and a later read.
    Ref<IQuenpostConfig> cloud;
    ASSERT_EQ(S_OK, config.p->GetInterface(&cloud.p, nullptr));
    std::wstring printerId;
    ASSERT_EQ(S_OK, cloud.p->RegisterForCloudServices(printerId, nullptr));
    EXPECT_EQ(L"cl0ud-Id-Q4Z8", printerId);
    bool registered = false, optIn = false;
    ASSERT_EQ(S_OK, cloud.p->IsRegisteredForCloudServices(registered, true, optIn, printerId, nullptr));
    EXPECT_TRUE(registered);
    config.p->CloseSession();

    // The log is read after the session closes, so it holds every exchange above.
    const std::string log = trace.Text();
    // The trace did carry the exchanges, with the secrets' elements masked.
    for (const char* masked : {"<dd:Password>********</dd:Password>", ">********</PassPhrase>", ">********</WepKey>",
                               "<qn:PrinterID>********</qn:PrinterID>"})
        EXPECT_NE(std::string::npos, log.find(masked)) << masked;
    // Each secret is checked as typed and as upper- and lower-case hexBinary.
    for (const std::string secret :
         {"Pr0xy-Stored-Pw", "Pr0xy-Written-Pw", "Wpa-Phrase-Zk93", "9F3C51A7E2B8046D1C5A7E93B2", "cl0ud-Id-Q4Z8"})
        for (const std::string& form : Forms(secret)) EXPECT_EQ(std::string::npos, log.find(form)) << form;
}

}  // namespace
