// A network device's own searches: it finds itself again by its id or its
// addresses, and an installed one by the address its port stands for. They
// build on the device (network/) and the discovery client (search/).
#include <cstdarg>
#include <memory>
#include <new>

#include "DeviceManagerLog.h"
#include "network/CNetworkDevice.h"
#include "platform/winapi/ISpoolerApi.h"
#include "search/CDeviceDiscovery.h"
#include "utils/NetworkRecordFolder.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

// Tries the record file for the identifier first; an empty record path resets the device instead.
// Failing that, the port's addresses are resolved and searched, IPv4 before IPv6, into a separate
// device. When both fail, the address is set by hand with default functions and a model name from
// the identifier.
HRESULT CNetworkDevice::Init(const wchar_t* identifier, ZRUtils::IProgress* progress, bool)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::Init");
    if (!identifier || !*identifier) return zrLog.SetResult(DMError_InvalidArgument);
    // Reading the printer's records and queues makes many spooler calls: a
    // held lock is waited for once in all (once in the whole of an operation
    // the caller has begun).
    const ZRWinApi::CSpoolerOperation operation;
    try {
        const std::wstring id = identifier;
        const std::wstring record = MakeNetworkRecordPath(id);
        HRESULT fromFile = DMError_NotFound;
        if (record.empty())
            Reset();
        else
            fromFile = InitFromFile(record, nullptr, progress);
        if (fromFile == S_OK) return zrLog.SetResult(S_OK);

        std::wstring ip, ipv6;
        // Without a resolvable port address, the file's result is returned, which is
        // DMError_NotFound when no path was made.
        if (!ResolvePortAddress(id, ip, ipv6)) return zrLog.SetResult(fromFile);

        auto found = std::make_unique<CNetworkDevice>();
        CDeviceDiscovery discovery(nullptr);
        bool manual = false;
        if (!ip.empty() && discovery.SearchByAddress(ip.c_str(), found.get()) == S_OK) {
            ZR_LOG(ZRLogging::LOG_INFO, L"Rediscovered device by address.");
        } else if (!ipv6.empty()) {
            // An IPv6 search counts only when it left the found device an IP address.
            if (discovery.SearchByAddress(ipv6.c_str(), found.get()) == S_OK && !found->GetIPAddress().empty()) {
                ZR_LOG(ZRLogging::LOG_INFO, L"Rediscovered device by IPV6 address.");
            } else {
                ZR_LOG(ZRLogging::LOG_ERROR, L"Device Discovery failed, mannually set IPV6 and everything.");
                manual = true;
                // The manual address is the IPv6 one here; in the branch below, ip may be empty.
                ip = ipv6;
            }
        } else {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Device Discovery failed, mannually set everything.");
            manual = true;
        }
        if (manual) {
            found->SetIPAddress(ip.c_str());
            found->CreateDefaultFunctions();
            found->InitModelName(id.c_str());
        }
        Init(*found);
        // Set after Init(*found) so these values hold whatever Init did; a device set up by hand
        // is kept from rediscovery.
        m_serialNumber = id;
        m_forceSearchByAddress = true;
        if (manual) m_rediscoveryEnabled = false;
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CNetworkDevice::SearchByAddresses(ZRUtils::IProgress* progress)
{
    CProgressAggregator nested(progress, 2);
    CDeviceDiscoveryProgress forward(&nested);
    CDeviceDiscovery discovery(&forward);
    // m_defaultToSearchByIP decides whether the IP address or the host name is tried first.
    const std::wstring first = m_defaultToSearchByIP ? m_ipAddress : m_hostName;
    const std::wstring second = m_defaultToSearchByIP ? m_hostName : m_ipAddress;
    HRESULT hr = discovery.SearchByAddress(first.c_str(), this);
    if (hr == S_OK) return hr;
    // The aggregator steps between the two searches, and a cancel there returns
    // ProgressError_Cancelled before the second search.
    if (!nested.Step(0)) return ProgressError_Cancelled;
    return discovery.SearchByAddress(second.c_str(), this);
}

HRESULT CNetworkDevice::Refresh(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::Refresh");
    try {
        CProgressAggregator steps(progress, 1);
        if (!steps.Update(DeviceProgress_RefreshDevice)) return zrLog.SetResult(ProgressError_Cancelled);
        HRESULT hr = S_OK;
        // A search by GUID needs the device on the subnet, multicast enabled and no forced address
        // search. Init(identifier) sets that force, so a device set up from a port address
        // searches by address.
        if (!m_offSubNet && m_multicastEnabled && !m_forceSearchByAddress) {
            CDeviceDiscoveryProgress forward(&steps);
            CDeviceDiscovery discovery(&forward);
            const std::wstring guid = m_guid;
            hr = discovery.SearchById(guid.c_str(), this);
        } else {
            hr = SearchByAddresses(&steps);
        }
        // On failure an installed device is set up again from its serial, and the device is marked
        // offline either way.
        if (hr != S_OK) {
            if (IsInstalled()) {
                // Copied because Init(identifier) assigns m_serialNumber from its argument.
                const std::wstring serial = m_serialNumber;
                if (Init(serial.c_str(), nullptr, false) != S_OK) ZR_LOG(ZRLogging::LOG_WARNING, L"Init failed");
            }
            SetOnline(false);
        }
        return zrLog.SetResult(hr);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

void CNetworkDevice::CDeviceDiscoveryProgress::OnAddDevice(IDevice*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::CDeviceDiscoveryProgress::OnAddDevice");
}

void CNetworkDevice::CDeviceDiscoveryProgress::OnRemoveDevice(IDevice*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::CDeviceDiscoveryProgress::OnRemoveDevice");
}

void CNetworkDevice::CDeviceDiscoveryProgress::OnSearchComplete()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::CDeviceDiscoveryProgress::OnSearchComplete");
}

void CNetworkDevice::CDeviceDiscoveryProgress::OnSearchFailed(HRESULT)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CNetworkDevice::CDeviceDiscoveryProgress::OnSearchFailed");
}

bool CNetworkDevice::CDeviceDiscoveryProgress::OnSearchProgress(double percent, DWORD code, ...)
{
    // Without a progress sink the search goes on; otherwise the sink's answer decides, with the
    // extra arguments passed through as a va_list.
    if (!m_progress) return true;
    va_list args;
    va_start(args, code);
    const bool go = m_progress->OnProgress(percent, code, args);
    va_end(args);
    return go;
}

}  // namespace ZRDeviceManager
