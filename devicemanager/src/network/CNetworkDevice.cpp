/*
 * Builds a network printer's state either from its record file or from a discovery answer, and
 * writes changes back to that record. InitFromFile is where both paths meet: it resets the device,
 * binds the record path, then either loads the record's sections or copies the answer's fields and
 * derives functions from the services the answer advertises. The setters for address, host name
 * and model name go through Persist, which saves only when the record file exists and then
 * re-initialises by serial number, so memory matches the file. ResolvePortAddress and
 * AskPortMonitor turn a spooler port name into an address: first from the monitor's registry key,
 * then from the monitor itself, then by DNS.
 */
#include "network/CNetworkDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "DeviceManagerLog.h"
#include "devicemanager/NetworkUtils.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/ISpoolerApi.h"
#include "pnp/CRegUtil.h"
#include "pnp/DeviceTree.h"
#include "utils/NetworkRecordFolder.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRDiscovery::IDiscoveredDevice;
using ZRUtils::CNetworkUtils;
using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

namespace {

// Any adapter type other than 1 or 2, for example 0 or 3, gives NetworkType_Unknown.
DWORD NetworkTypeOf(int adapterType)
{
    return adapterType == 1 ? NetworkType_Ethernet : adapterType == 2 ? NetworkType_Wireless : NetworkType_Unknown;
}

// Building a std::wstring from a null pointer is undefined, so a null text from an answer becomes
// an empty string here.
std::wstring TextOf(const wchar_t* text)
{
    return text ? text : L"";
}

}  // namespace

// A device counts as installed only while its record file is bound and present on disk. A device
// that was reset and never bound, or whose file was deleted, is not installed.
bool CNetworkDevice::IsInstalled() const
{
    const std::wstring path = m_recordFile.GetFilePath();
    return !path.empty() && ZRUtils::CFileUtils::FileExists(path);
}

// Returns this object itself; the reference count is not touched.
HRESULT CNetworkDevice::QueryNetworkDevice(INetworkDevice** out)
{
    if (!out) return DMError_InvalidArgument;
    *out = this;
    return S_OK;
}

// Returns every field to its default so that the Init that follows starts from nothing. The
// reference count goes back to 1, and the base class is reset last.
void CNetworkDevice::Reset()
{
    m_online = false;
    m_guid.clear();
    m_mac.clear();
    m_hostName.clear();
    m_ipAddress.clear();
    m_networkType = NetworkType_Unknown;
    for (std::wstring* s : {&m_printerInstanceId, &m_printerPortName, &m_faxInstanceId, &m_faxPortName,
                            &m_scannerInstanceId, &m_configPortNumber})
        s->clear();
    m_offSubNet = false;
    m_multicastEnabled = true;
    m_refCount = 1;
    CDeviceT<INetworkDevice>::Reset();
}

// Stores the address together with whether it lies off the local subnet, so the two change at the
// same time.
void CNetworkDevice::SetAddressFields(const std::wstring& address)
{
    m_ipAddress = address;
    m_offSubNet = !CNetworkUtils::IsOnSubnet(address.c_str());
}

// A device with no record file is changed in memory only, and the call still returns S_OK.
// Otherwise the record is saved and reloaded by serial number.
HRESULT CNetworkDevice::Persist()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::Persist");
    if (!IsInstalled()) return zrLog.SetResult(S_OK);
    if (!SaveDeviceInfo()) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"SaveDeviceInfo failed");
        return zrLog.SetResult(DMError_Unexpected);
    }
    // The serial is copied so that the identifier passed to Init does not point into a member that
    // Init may change.
    const std::wstring serial = m_serialNumber;
    return zrLog.SetResult(Init(serial.c_str(), nullptr, false));
}

HRESULT CNetworkDevice::SetIPAddress(const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::SetIPAddress");
    // The new address is applied before Persist runs, so if saving fails, memory is ahead of the
    // record.
    if (!address || !*address) return zrLog.SetResult(DMError_InvalidArgument);
    SetAddressFields(address);
    return zrLog.SetResult(Persist());
}

HRESULT CNetworkDevice::SetHostName(const wchar_t* hostName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::SetHostName");
    if (!hostName || !*hostName) return zrLog.SetResult(DMError_InvalidArgument);
    m_hostName = hostName;
    return zrLog.SetResult(Persist());
}

HRESULT CNetworkDevice::InitModelName(const wchar_t* modelName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::InitModelName");
    if (!modelName || !*modelName) return zrLog.SetResult(DMError_InvalidArgument);
    m_modelName = modelName;
    return zrLog.SetResult(Persist());
}

// Unlike the other setters, this one saves but does not reload, and it reports a save failure only
// to the log.
void CNetworkDevice::SetMulticastEnabled(bool enabled)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::SetMulticastEnabled");
    m_multicastEnabled = enabled;
    if (!IsInstalled()) return;
    if (SaveDeviceInfo())
        ZR_LOG(ZRLogging::LOG_INFO, L"SetMulticastEnabled -- SavedDeviceInfo");
    else
        ZR_LOG(ZRLogging::LOG_ERROR, L"SetMulticastEnabled -- SaveDeviceInfo failed");
}

// Adds REST, fax and print functions at the current address, whatever the device offers, and
// always returns S_OK.
HRESULT CNetworkDevice::CreateDefaultFunctions()
{
    for (DWORD type : {DeviceFunction_REST, DeviceFunction_Fax, DeviceFunction_Print})
        AddFunction(type, L"", L"", m_ipAddress);
    return S_OK;
}

// `m` is the answer's service bit mask. When the mask is 0, the device still gets print and REST.
// A mask holding only DeviceServiceRestScan gives a scan function alone.
void CNetworkDevice::CreateFunctionsFromServices(int m)
{
    using namespace ZRDiscovery;
    if ((m & DeviceServicePrint9100) || m == 0) AddFunction(DeviceFunction_Print, L"", L"", m_ipAddress);
    if (m & DeviceServiceRestScan) AddFunction(DeviceFunction_Scan, L"", L"", m_ipAddress);
    if ((m & DeviceServiceDSD) || m == 0) AddFunction(DeviceFunction_REST, L"", L"", m_ipAddress);
    if (m & DeviceServiceFax) AddFunction(DeviceFunction_Fax, L"", L"", m_ipAddress);
}

// Only the function types carry over; each function is rebuilt with empty texts at the copied
// address. The record binding and the per-function instance IDs and port names are not copied.
HRESULT CNetworkDevice::Init(const CNetworkDevice& other)
{
    m_serialNumber = other.m_serialNumber;
    m_modelName = other.m_modelName;
    m_guid = other.m_guid;
    m_mac = other.m_mac;
    m_hostName = other.m_hostName;
    m_ipAddress = other.m_ipAddress;
    m_offSubNet = other.m_offSubNet;
    m_forceSearchByAddress = other.m_forceSearchByAddress;
    m_networkType = other.m_networkType;
    ReleaseFunctions();
    for (DWORD type : {DeviceFunction_Print, DeviceFunction_Scan, DeviceFunction_REST, DeviceFunction_Fax})
        if (other.HasFunction(type)) AddFunction(type, L"", L"", m_ipAddress);
    m_online = true;
    return S_OK;
}

HRESULT CNetworkDevice::Init(IDiscoveredDevice* device, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::Init");
    // A device without an ID is rejected because the device list finds devices by that ID.
    if (!device || !device->GetId() || !*device->GetId()) return zrLog.SetResult(DMError_InvalidArgument);
    // An installed printer's records and queues are read: a held lock is waited for once.
    const ZRWinApi::CSpoolerOperation operation;
    try {
        const std::wstring serial = TextOf(device->GetSerialNumber());
        ZR_LOG(ZRLogging::LOG_INFO, L"Serial number: %s", OneLine(serial).c_str());
        // A std::bad_alloc raised while building the record path is reported as
        // DMError_OutOfMemory.
        return zrLog.SetResult(InitFromFile(MakeNetworkRecordPath(serial), device, progress));
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CNetworkDevice::InitFromFile(const std::wstring& path, IDiscoveredDevice* device,
                                     ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::InitFromFile");
    try {
        CProgressAggregator steps(progress, 1);
        Reset();
        // No path (no records folder): the device is what its answer says.
        const bool recorded = !path.empty();
        // With a path, the record file must accept it. Without a path, an answer is required,
        // since nothing could be read.
        if (recorded ? !m_recordFile.SetFilePath(path) : !device) return zrLog.SetResult(DMError_InvalidArgument);
        if (!steps.Update(0)) return zrLog.SetResult(ProgressError_Cancelled);
        // A readable record takes priority. A live answer then supplies only the address, host
        // name and adapter type, while the identity and model stay as recorded. With no readable
        // record, the answer alone is used; with no answer either, the result is DMError_NotFound.
        if (recorded && LoadDeviceInfo()) {
            if (device) {
                SetAddressFields(TextOf(device->GetIPAddress()));
                m_hostName = TextOf(device->GetHostName());
                m_networkType = NetworkTypeOf(device->GetAdapterType());
            }
            // Each section is optional: a failed load only skips the log line and does not fail
            // the init.
            if (LoadPrinterInfo()) ZR_LOG(ZRLogging::LOG_DEBUG, L"LoadPrinterInfo succeeded");
            if (LoadFaxInfo()) ZR_LOG(ZRLogging::LOG_DEBUG, L"LoadFaxInfo succeeded");
            if (LoadScannerInfo()) ZR_LOG(ZRLogging::LOG_DEBUG, L"LoadScannerInfo succeeded");
            if (LoadConfigInfo()) ZR_LOG(ZRLogging::LOG_DEBUG, L"LoadConfigInfo succeeded");
        } else if (!device) {
            return zrLog.SetResult(DMError_NotFound);
        } else {
            m_serialNumber = TextOf(device->GetSerialNumber());
            const std::wstring mdl = TextOf(device->GetMDL());
            const std::wstring mfg = TextOf(device->GetMFG());
            if (!mdl.empty()) {
                m_modelName = mdl;
                // The maker's name is prefixed unless the model already starts with it and a
                // blank. For example, MFG "Maker" with MDL "X100" gives "Maker X100", while MDL
                // "maker X100" is kept as it is.
                if (!mfg.empty() && !StartsWithNoCase(m_modelName, mfg + L" "))
                    m_modelName = mfg + L" " + m_modelName;
            }
            m_guid = TextOf(device->GetId());
            m_mac = TextOf(device->GetHardwareAddress());
            m_hostName = TextOf(device->GetHostName());
            SetAddressFields(TextOf(device->GetIPAddress()));
            m_networkType = NetworkTypeOf(device->GetAdapterType());
            CreateFunctionsFromServices(device->GetServices());
        }
        // A device read from its record alone stays offline until an answer for it arrives.
        m_online = device != nullptr;
        const std::wstring configured = GetConfiguredModelName();
        // A device whose model differs from the configured one is returned as DMError_FilteredOut
        // only after it is fully built, so a caller may still keep it.
        if (!configured.empty() && !EqualsNoCase(configured, m_modelName))
            return zrLog.SetResult(DMError_FilteredOut);
        if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

bool CNetworkDevice::ResolvePortAddress(const std::wstring& port, std::wstring& ip, std::wstring& ipv6)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::ResolvePortAddress");
    std::wstring host;
    // The port's key lives under the TCP/IP monitor whose name GetTcpIpPortMonitorName gives.
    // Missing values leave the strings as they were.
    const std::wstring key =
        L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + GetTcpIpPortMonitorName() + L"\\Ports\\" + port;
    CRegUtil::GetValue(key.c_str(), L"HostName", host);
    CRegUtil::GetValue(key.c_str(), L"IPAddress", ip);
    std::vector<std::wstring> v6;
    // Only the first entry of the IPv6 list is used.
    if (CRegUtil::GetValue(key.c_str(), L"IPV6AddressEx", v6) == S_OK && !v6.empty()) {
        ipv6 = v6.front();
        ZR_LOG(ZRLogging::LOG_INFO, L"IPV6 address is %s", ipv6.c_str());
    }
    // The monitor is asked only when the registry gave neither an address nor a host.
    if (ip.empty() && host.empty()) AskPortMonitor(port, ip, host);
    if (ip.empty() && !host.empty()) {
        std::wstring v4;
        std::vector<std::wstring> v6s;
        CNetworkUtils::GetIpAddrByHost(v4, v6s, host);
        // DNS prefers the IPv4 answer and otherwise takes the last IPv6 one, so `ip` may end up
        // holding an IPv6 address.
        ip = !v4.empty() ? v4 : v6s.empty() ? L"" : v6s.back();
        ZR_LOG(ZRLogging::LOG_INFO, L"DNS lookup: %s to %s", host.c_str(), ip.c_str());
    }
    ZR_LOG(ZRLogging::LOG_INFO, L"Resolved IP address: %s", ip.c_str());
    // Succeeds when either address is known, even if only `ipv6` came from the registry.
    return !ip.empty() || !ipv6.empty();
}

void CNetworkDevice::AskPortMonitor(const std::wstring& port, std::wstring& ip, std::wstring& host)
{
    // The standard TCP/IP monitor's port data, version 1.
    constexpr DWORD kConfigSize = 964, kRequestSize = 132;
    constexpr size_t kPortNameChars = 64, kHostOffset = 144, kHostChars = 49, kIpOffset = 378, kIpChars = 16;
    ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"Try XcvPort on %s", OneLine(port).c_str());
    // A name that does not fit the record's port-name field is not asked for:
    // cut short it could name another port.
    if (port.size() >= kPortNameChars) return;
    std::wstring name = L",XcvPort " + port;
    HANDLE xcv = nullptr;
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    // If the port's transceiver handle cannot be opened, the caller's strings stay untouched.
    if (!spooler->OpenPrinterW(name.data(), &xcv, nullptr)) return;
    ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"OpenPrinter to XcvPort succeeded");
    DWORD flag = 0, needed = 0, status = 0;
    // A port that answers 1 to this query belongs to the discovery monitor, and its configuration
    // is not read.
    if (spooler->XcvDataW(xcv, L"IsQMDiscoPort", nullptr, 0, reinterpret_cast<BYTE*>(&flag), sizeof(flag), &needed,
                          &status) &&
        status == ERROR_SUCCESS && flag == 1) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"%s is an QM discovery port", OneLine(port).c_str());
    } else {
        std::vector<BYTE> request(kRequestSize, 0), config(kConfigSize, 0);
        const DWORD version = 1;
        std::memcpy(request.data() + 128, &version, sizeof(version));
        const std::u16string field = ZRUtils::WideToUtf16(port);
        // The name is copied without a terminator; the zero-filled buffer ends it, and the size
        // check above keeps it inside its field.
        std::memcpy(config.data(), field.data(), field.size() * sizeof(char16_t));
        if (spooler->XcvDataW(xcv, L"GetConfigInfo", request.data(), kRequestSize, config.data(), kConfigSize,
                              &needed, &status) &&
            status == ERROR_SUCCESS) {
            ZR_LOG_NOSCOPE(ZRLogging::LOG_INFO, L"XcvData GetConfigInfo succeeded");
            // Each field is read as fixed-length UTF-16 and cut at its first NUL. A field filled
            // to the end has no NUL, so find returns npos and min keeps all of its characters, for
            // example 16 for the IP.
            auto text = [&config](size_t offset, size_t chars) {
                std::u16string value(reinterpret_cast<const char16_t*>(config.data() + offset), chars);
                value.resize(std::min(value.find(u'\0'), chars));
                return OneLine(ZRUtils::Utf16ToWide(value));
            };
            const std::wstring fromIp = text(kIpOffset, kIpChars), fromHost = text(kHostOffset, kHostChars);
            // An empty field does not overwrite what the caller already holds.
            if (!fromIp.empty()) ip = fromIp;
            if (!fromHost.empty()) host = fromHost;
        }
    }
    // This close is reached on every path after a successful open; a failed close is only logged.
    if (!spooler->ClosePrinter(xcv)) ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING, L"ClosePrinter to XcvPort failed.");
}

}  // namespace ZRDeviceManager
