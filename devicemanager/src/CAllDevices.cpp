/*
 * Builds one list of every installed device by filling a USB set and a network set, each owning
 * its devices, and copying their pointers into m_all, USB first, then network. An index into m_all
 * therefore maps onto the USB set, or onto the network set after subtracting the USB count, and
 * Clear and Detach keep all three in step.
 */
#include "CAllDevices.h"

#include <new>

#include "DeviceManagerLog.h"
#include "platform/winapi/ISpoolerApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

void CAllDevices::Clear()
{
    m_all.clear();
    m_usb.Clear();
    m_network.Clear();
}

HRESULT CAllDevices::Detach(DWORD index, IDevice** out)
{
    if (index >= m_all.size()) return DMError_InvalidArgument;
    const DWORD usbCount = m_usb.GetCount();
    // Example: with 3 USB and 2 network devices, index 4 becomes network index 1.
    HRESULT hr = index < usbCount ? m_usb.Detach(index, out) : m_network.Detach(index - usbCount, out);
    // m_all is changed only after the owning set has let the device go, so a failed Detach leaves
    // both lists matching.
    if (hr == S_OK) m_all.erase(m_all.begin() + index);
    return hr;
}

HRESULT CAllDevices::GetInstalledDevices(DWORD kinds, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CAllDevices::GetInstalledDevices");
    // A lock of the spooler held past one call's wait is not waited for again.
    const ZRWinApi::CSpoolerOperation operation;
    // Emptied before the check, so even a rejected call leaves the list empty.
    Clear();
    if (!(kinds & DeviceKind_Mask)) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        // One step per kind; a kind left out is still stepped, so progress always counts two
        // steps.
        CProgressAggregator steps(progress, 2);
        struct Kind {
            DWORD bit;
            CDevices* list;
        };
        for (const Kind& kind : {Kind{DeviceKind_USB, &m_usb}, Kind{DeviceKind_Network, &m_network}}) {
            if (kinds & kind.bit) {
                HRESULT hr = kind.list->GetInstalledDevices(&steps);
                if (hr != S_OK) return zrLog.SetResult(hr);
                for (DWORD i = 0; i < kind.list->GetCount(); ++i) m_all.push_back(kind.list->GetDevice(i));
            }
            if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        }
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        // Drops a partly built list, so the result is either complete or empty.
        Clear();
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

}  // namespace ZRDeviceManager
