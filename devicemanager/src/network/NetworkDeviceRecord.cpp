// The record file of a network device: section "DeviceInfo" (identity and
// search options) and the sections of the installed services.
#include <algorithm>
#include <list>

#include "DeviceManagerLog.h"
#include "network/CNetworkDevice.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringHelpers.h"
#include "platform/utils/SystemVersion.h"
#include "pnp/CDevNode.h"
#include "pnp/DeviceTree.h"
#include "spooler/CPrintUtil.h"
#include "utils/NetworkRecordFolder.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

namespace {

// Section name shared by the load and save code and by the "Unfinished" lookups in the node checks
// below.
constexpr wchar_t kDeviceInfo[] = L"DeviceInfo";

// Gives the text that LoadDeviceInfo parses back case-insensitively; any value other than the two
// known types is saved as "Unknown", which loads as NetworkType_Unknown.
const wchar_t* NetworkTypeText(DWORD type)
{
    return type == NetworkType_Ethernet ? L"Ethernet" : type == NetworkType_Wireless ? L"Wireless" : L"Unknown";
}

}  // namespace

// Removes every CR and LF, not just trailing ones, so each saved value stays on a single line of
// the record file; for example "AB\r\nC" becomes "ABC".
std::wstring CNetworkDevice::OneLine(std::wstring text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }),
               text.end());
    return text;
}

// On Windows 7 or later, a leading "urn:uuid:" in any case is dropped and the rest is wrapped in
// braces, so "urn:uuid:1234" gives "{1234}"; on older systems m_containerId is left unchanged.
void CNetworkDevice::SetContainerIdFromGuid()
{
    if (!ZRUtils::IsWindows7OrLater()) return;
    const std::wstring prefix = L"urn:uuid:";
    m_containerId = L"{" + (StartsWithNoCase(m_guid, prefix) ? m_guid.substr(prefix.size()) : m_guid) + L"}";
}

bool CNetworkDevice::LoadDeviceInfo()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::LoadDeviceInfo");
    const ZRUtils::CIniFile& f = m_recordFile;
    // The nine identity and search keys are required, and the chain stops at the first one that
    // fails.
    bool ok = f.GetString(kDeviceInfo, L"SerialNumber", m_serialNumber) &&
              f.GetString(kDeviceInfo, L"ModelName", m_modelName) && f.GetString(kDeviceInfo, L"GUID", m_guid) &&
              f.GetString(kDeviceInfo, L"MAC", m_mac) && f.GetString(kDeviceInfo, L"HostName", m_hostName) &&
              f.GetString(kDeviceInfo, L"IPAddress", m_ipAddress) &&
              f.GetBool(kDeviceInfo, L"OffSubNet", m_offSubNet) &&
              f.GetBool(kDeviceInfo, L"MulticastEnabled", m_multicastEnabled) &&
              f.GetBool(kDeviceInfo, L"DefaultToSearchByIP", m_defaultToSearchByIP);
    if (!ok) return false;
    // WSDInstall and NetworkType are optional; when either is missing, its member keeps its
    // current value.
    f.GetBool(kDeviceInfo, L"WSDInstall", m_wsdInstall);
    std::wstring type;
    if (f.GetString(kDeviceInfo, L"NetworkType", type))
        m_networkType = EqualsNoCase(type, L"Ethernet")   ? NetworkType_Ethernet
                        : EqualsNoCase(type, L"Wireless") ? NetworkType_Wireless
                                                          : NetworkType_Unknown;
    // Runs after the GUID is read, because PrinterNodeBelongs matches nodes against the container
    // ID.
    SetContainerIdFromGuid();
    return true;
}

bool CNetworkDevice::SaveDeviceInfo()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::SaveDeviceInfo");
    const std::wstring path = m_recordFile.GetFilePath();
    // An empty path means no record file is set, so nothing is written.
    if (path.empty()) return false;
    // The record's folder is created only when the file does not exist yet; an existing file
    // implies the folder exists.
    if (!ZRUtils::CFileUtils::FileExists(path) &&
        !ZRUtils::CFileUtils::CreateDirectoryW(ZRUtils::CPathUtils::StripFilename(path)))
        return false;
    ZRUtils::CIniFile& f = m_recordFile;
    // WSDInstall is not written here. The writes stop at the first failure, which can leave the
    // section partly updated.
    const bool ok = f.SetString(kDeviceInfo, L"SerialNumber", OneLine(m_serialNumber)) &&
                    f.SetString(kDeviceInfo, L"ModelName", OneLine(m_modelName)) &&
                    f.SetString(kDeviceInfo, L"GUID", OneLine(m_guid)) &&
                    f.SetString(kDeviceInfo, L"MAC", OneLine(m_mac)) &&
                    f.SetString(kDeviceInfo, L"HostName", OneLine(m_hostName)) &&
                    f.SetString(kDeviceInfo, L"IPAddress", OneLine(m_ipAddress)) &&
                    f.SetStringText(kDeviceInfo, L"NetworkType", NetworkTypeText(m_networkType)) &&
                    f.SetBool(kDeviceInfo, L"OffSubNet", m_offSubNet) &&
                    f.SetBool(kDeviceInfo, L"MulticastEnabled", m_multicastEnabled) &&
                    f.SetBool(kDeviceInfo, L"DefaultToSearchByIP", m_defaultToSearchByIP);
    if (!ok) return false;
    // Refreshed only after a full save, so the container ID follows the saved GUID.
    SetContainerIdFromGuid();
    return true;
}

bool CNetworkDevice::SavePrinterInfo()
{
    // Only the instance ID is stored; the port name is read back from the device node on load.
    return m_recordFile.SetString(L"PrinterInfo", L"DeviceInstanceId", OneLine(m_printerInstanceId));
}

void CNetworkDevice::RemoveFunction(DWORD type)
{
    // Clearing the slot keeps it from being freed twice; on an already empty slot, deleting
    // nullptr does nothing.
    delete m_functions[type];
    m_functions[type] = nullptr;
}

void CNetworkDevice::SetFunction(DWORD type, const std::wstring& friendlyName, const std::wstring& driverName,
                                 const std::wstring& address)
{
    // Ensures the slot for this type holds an object, which the next line dereferences.
    AddFunction(type, L"", L"", L"");
    m_functions[type]->Init(friendlyName.c_str(), driverName.c_str(), address.c_str());
}

// Shared by printer and fax loading. A missing DeviceInstanceId removes the function and returns
// false. A node that fails the checks clears the ids and sets m_badDevNode, but the function is
// still set, with empty names, and true is returned.
bool CNetworkDevice::LoadQueueInfo(const wchar_t* section, DWORD type, std::wstring& instanceId,
                                   std::wstring& portName, bool (CNetworkDevice::*belongs)(const CDevNode&) const)
{
    if (!m_recordFile.GetString(section, L"DeviceInstanceId", instanceId)) {
        RemoveFunction(type);
        return false;
    }
    CDevNode node(instanceId);
    // No port name on the node leaves portName empty, which enables the unfinished-install check.
    if (!node.GetPortName(portName)) portName.clear();
    std::wstring friendlyName, driverName;
    // A node an install stored before it named its port is the install's.
    if ((this->*belongs)(node) || (portName.empty() && NodeOfUnfinishedInstall(node, instanceId))) {
        CPrintUtil::FindPrinterName(instanceId.c_str(), friendlyName);
        if (!node.GetDriverKeyValue(L"DriverDesc", driverName)) driverName.clear();
    } else {
        instanceId.clear();
        portName.clear();
        m_badDevNode = true;
    }
    // Every queue function is addressed by the device's IP address.
    SetFunction(type, friendlyName, driverName, m_ipAddress);
    return true;
}

// A WSD-installed queue belongs by container ID, any other by its port,
// which is named after the serial number.
bool CNetworkDevice::PrinterNodeBelongs(const CDevNode& node) const
{
    // When called from LoadPrinterInfo, m_printerPortName is the portName just read from the node.
    if (!m_wsdInstall) return EqualsNoCase(m_printerPortName, m_serialNumber);
    std::wstring container;
    // The braced container ID is matched as a case-insensitive substring of the node's ContainerID
    // value.
    return node.GetDeviceKeyValue(L"ContainerID", container) && ContainsNoCase(container, m_containerId);
}

// Accepts the node only when this record has an "Unfinished" key, whose value is ignored, and no
// other .ini record in the network devices folder lists the same instance ID as a printer, fax or
// scanner. An empty folder path lists no files, so the node is accepted.
bool CNetworkDevice::NodeOfUnfinishedInstall(const CDevNode& node, const std::wstring& instanceId) const
{
    std::wstring unfinished;
    if (!node.HasDeviceId() || !m_recordFile.GetString(kDeviceInfo, L"Unfinished", unfinished)) return false;
    std::list<std::wstring> files;
    const std::wstring folder = GetNetworkDevicesFolder();
    if (!folder.empty()) ZRUtils::CFileUtils::ListFilesInFolder(folder, L"*.ini", files);
    for (const std::wstring& file : files) {
        ZRUtils::CIniFile other;
        // Skips this device's own record and any file that cannot be opened.
        if (file == m_recordFile.GetFilePath() || !other.SetFilePath(file)) continue;
        for (const wchar_t* section : {L"PrinterInfo", L"FaxInfo", L"ScannerInfo"}) {
            std::wstring id;
            if (other.GetString(section, L"DeviceInstanceId", id) && EqualsNoCase(id, instanceId)) return false;
        }
    }
    return true;
}

bool CNetworkDevice::FaxNodeBelongs(const CDevNode&) const
{
    // The node is unused; the port just read into m_faxPortName must contain the serial number.
    return ContainsNoCase(m_faxPortName, m_serialNumber);
}

bool CNetworkDevice::LoadPrinterInfo()
{
    // Passing the members lets LoadQueueInfo fill them in place.
    return LoadQueueInfo(L"PrinterInfo", DeviceFunction_Print, m_printerInstanceId, m_printerPortName,
                         &CNetworkDevice::PrinterNodeBelongs);
}

bool CNetworkDevice::LoadFaxInfo()
{
    return LoadQueueInfo(L"FaxInfo", DeviceFunction_Fax, m_faxInstanceId, m_faxPortName,
                         &CNetworkDevice::FaxNodeBelongs);
}

bool CNetworkDevice::LoadScannerInfo()
{
    if (!m_recordFile.GetString(L"ScannerInfo", L"DeviceInstanceId", m_scannerInstanceId)) {
        RemoveFunction(DeviceFunction_Scan);
        return false;
    }
    CDevNode node(m_scannerInstanceId);
    std::wstring friendlyName, driverName;
    std::wstring unfinished;
    // A scanner has no port to match, so its node is kept when it has a device ID and either no
    // install is unfinished or the node belongs to that unfinished install.
    if (node.HasDeviceId() && (!m_recordFile.GetString(kDeviceInfo, L"Unfinished", unfinished) ||
                               NodeOfUnfinishedInstall(node, m_scannerInstanceId))) {
        if (!node.GetDriverKeyValue(L"FriendlyName", friendlyName)) friendlyName.clear();
        if (!node.GetDriverKeyValue(L"DriverDesc", driverName)) driverName.clear();
    } else {
        m_scannerInstanceId.clear();
        m_badDevNode = true;
    }
    SetFunction(DeviceFunction_Scan, friendlyName, driverName, m_ipAddress);
    return true;
}

bool CNetworkDevice::LoadConfigInfo()
{
    // The REST function exists only while ConfigInfo has a PortNumber.
    if (!m_recordFile.GetString(L"ConfigInfo", L"PortNumber", m_configPortNumber)) {
        RemoveFunction(DeviceFunction_REST);
        return false;
    }
    std::wstring host, port, address;
    if (ZRUtils::SplitHostPort(m_ipAddress, host, port)) {
        if (port.empty()) port = m_configPortNumber;
        address = (ZRUtils::IsIPv6Literal(host) ? L"[" + host + L"]:" : host + L":") + port;
    }
    // The model name serves as both friendly name and driver name.
    SetFunction(DeviceFunction_REST, m_modelName, m_modelName, address);
    return true;
}

}  // namespace ZRDeviceManager
