// The records the configuration data adaptor fills or takes for the
// configuration interfaces: consumables, usage, network, cloud, firmware
// update, Wi-Fi, disk drive and ink subscription (the region-reset record is
// declared with the configuration interfaces). Enumerated
// values are 1-based positions in the schema's literal lists (0 = unknown).
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/utils/SystemTime.h"

namespace ZRDeviceModel {

// Consumables -----------------------------------------------------------

struct SupportedConsumableEntry {
    std::wstring SelectabilityNumber;
    std::int32_t UsageType = 0;
};

struct InkSupplyStateEntry {
    std::int32_t Key = 0;  // a colour in the numbering of InkSupplyInfo::Color
    double Value = 0.0;
    bool ProductMarked = false;
    bool ConsumableMarked = false;
    bool ProductNonGenuine = false;
    bool ConsumableNonGenuine = false;
};

// One installed consumable.
struct InkSupplyInfo {
    std::int32_t ConsumableType = 0;
    std::int32_t ConsumableState = 0;
    std::int32_t Color = 0;
    std::int32_t IconShape = 0;
    std::int32_t IconRotation = 0;
    std::int32_t FillColor = -1;  // 0x00BBGGRR
    std::int32_t OutlineColor = -1;
    std::int32_t BackgroundColor = -1;
    std::int32_t TextColor = -1;
    std::wstring IconLabel;
    std::wstring FamilyName;
    std::int32_t Brand = 0;
    std::wstring ProductNumber;
    std::wstring SerialNumber;
    std::wstring ConsumableId;
    bool IsIntroductory = false;
    std::int32_t StationNumber = 0;
    std::wstring Station;
    bool AcknowledgeRequired = false;
    std::vector<SupportedConsumableEntry> SupportedConsumables;
    std::wstring SelectabilityNumber;
    std::int32_t Capacity = 0;  // microliters
    std::int32_t PercentRemaining = 0;
    ZRUtils::SystemTimeWrapper ExpirationDate{};
    std::vector<InkSupplyStateEntry> PersistentStates;
    std::int32_t SupportMessageType = 0;
    std::int32_t SupportMessageValue = 0;
    std::int32_t SupportMessageAction = 0;
    std::int32_t IsSubscription = -1;
};

// The result of one read of the consumables document.
struct InkSupplyInfos {
    std::int32_t MarkingAgentSubscriptionLevel = 0;
    std::vector<InkSupplyInfo> Supplies;
};

// Consumable types and colours the adaptor itself tests.
namespace ConsumableTypes {
constexpr std::int32_t Ink = 9, InkCartridge = 10, Printhead = 16, IntroInkSupply = 21, IntroInkCartridge = 22,
                       IntroPrinthead = 23;
}

// One decision the printer waits for.
struct PendingConsumableAction {
    std::int32_t Color = 0;
    std::int32_t ConsumableState = 0;
    std::set<std::int32_t> SupportedActions;
    std::int32_t DefaultAction = 0;
    std::int32_t Kind = 0;  // 1 consumable-state actions, 2 support-message actions
};

// One decision sent back.
struct ConsumableActionAcknowledgment {
    std::int32_t Color = 0;
    std::int32_t ConsumableState = 0;
    std::int32_t SelectedAction = 0;
    std::int32_t Kind = 0;
    std::int32_t SupportMessageType = 0;
};

// Product usage ---------------------------------------------------------

struct CartridgeCountEntry {
    std::uint32_t MarkerColor = 0;  // MarkerColorBits
    std::int32_t ConsumableType = 0;
    std::int32_t Color = 0;
    std::wstring ColorText;
    std::int32_t CumulativeCount = 0;
};

// Network ---------------------------------------------------------------

struct ProxyInfo {
    std::wstring ResourceURI;
    std::wstring Port;
    std::wstring UserName;
    std::wstring Password;  // never logged
};

struct VsaCodeRecord {
    std::int32_t Severity = 0;
    std::int32_t RuleNumber = 0;
};

struct IPv4AddressRecord {
    std::wstring IPv4Address;
    std::wstring SubnetMask;
    std::wstring DefaultGateway;
    std::int32_t ConfigMethod = 0;
};

struct IPv6AddressRecord {
    std::wstring IPv6Address;
    std::int32_t IPAddressPrefixLength = 0;
};

template <class AddressRecord>
struct ProtocolSettings {
    bool Enabled = false;
    std::wstring DHCPServerIPAddress;
    std::wstring DNSServerIPAddress;
    std::wstring SecondaryDNSServerIPAddress;
    std::wstring WINSServerName;
    std::wstring SecondaryWINSServerName;
    std::list<AddressRecord> Addresses;
};

struct AdapterIPSettings {
    std::int32_t ConnectivityPortType = 0;
    std::wstring MacAddress;
    bool IsConnected = false;
    ProtocolSettings<IPv4AddressRecord> IPv4;
    ProtocolSettings<IPv6AddressRecord> IPv6;
    std::wstring ResourceKey;
};

struct WifiNetworkRecord {
    std::wstring SSID;
    std::wstring BSSID;
    std::int32_t CommunicationMode = 0;
    std::int64_t Channel = 0;
    std::int32_t SignalStrength = 0;
    std::int32_t dBm = -200;
    std::int32_t Compatibility = 0;
    std::int32_t EncryptionType = 0;
};

struct WifiProfileRecord {
    std::wstring SSID;
    std::int32_t CommunicationMode = 0;
    std::int32_t EncryptionType = 0;
    std::int32_t AuthenticationMode = 0;
    std::wstring Key;  // never read back from the printer
    std::int32_t KeyIndex = 0;
};

// Firmware update -------------------------------------------------------

struct FWUpdateStateInfo {
    std::int32_t Status = 0;
    std::int32_t Type = 0;
    bool AutomaticUpdate = false;
    std::int32_t ProgressPercentage = 0;
};

struct FWUpdateConfigSwitches {
    bool AutomaticCheck = false;
    bool AutomaticUpdate = false;
};

// Disk drive ------------------------------------------------------------

struct DiskDriveData {
    std::wstring DeviceId;
    bool ClaimStatus = false;
    bool ScanToNC = false;
};

// What the printer's disk drive allows: whether it announced one, and the
// longest identifier of a claiming device.
struct DiskDriveConfig {
    bool Supported = false;
    std::int32_t MaxDeviceIdLength = 0;
};

// Ink subscription -------------------------------------

struct InkSubscriptionInfo {
    std::wstring ConnectionState;
    SYSTEMTIME ConnectionDate{};
    std::int32_t PageCount = 0;
    std::int32_t PppCount = 0;
    std::int64_t SubscriptionPageCount = 0;
    std::int64_t CurrentSequenceNumber = 0;
    std::int64_t LastConnectionSequenceNumber = 0;
    SYSTEMTIME ReceivedDate{};
    std::int64_t EffectiveOutOfPages = 0;
    bool OutOfPagesExtensionAvailable = false;
    std::vector<std::int32_t> SupplyColors;
    std::vector<std::int32_t> SupplySubscriptionStates;
};

}  // namespace ZRDeviceModel
