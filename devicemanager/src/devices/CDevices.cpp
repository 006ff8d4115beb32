#include "devices/CDevices.h"

#include <new>

#include "DeviceManagerLog.h"
#include "pnp/CDevNodeManager.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

void DeleteDevice(IDevice* device)
{
    delete dynamic_cast<CDevice*>(device);
}

HRESULT CUSBDevices::GetInstalledDevices(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CUSBDevices::GetInstalledDevices");
    try {
        CProgressAggregator steps(progress, 2);
        Clear();
        if (!steps.Update(DeviceProgress_ListDevices)) return zrLog.SetResult(ProgressError_Cancelled);
        std::vector<CDevNode> nodes;
        CDevNodeManager manager;
        HRESULT hr = manager.GetDevices(nullptr, L"USB", nodes, nullptr);
        if (hr != S_OK) return zrLog.SetResult(hr);
        if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        CProgressAggregator nested(&steps, static_cast<unsigned>(nodes.empty() ? 1 : nodes.size()));
        for (const auto& node : nodes) {
            auto* device = new CUSBDevice();
            hr = device->Init(node, &nested);
            if (hr == S_OK) {
                Append(device);
            } else {
                delete device;
                if (hr == DMError_OutOfMemory || hr == ProgressError_Cancelled) return zrLog.SetResult(hr);
            }
            if (!nested.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        }
        if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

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
    HRESULT hr = index < usbCount ? m_usb.Detach(index, out) : m_network.Detach(index - usbCount, out);
    if (hr == S_OK) m_all.erase(m_all.begin() + index);
    return hr;
}

HRESULT CAllDevices::GetInstalledDevices(DWORD kinds, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CAllDevices::GetInstalledDevices");
    Clear();
    if (!(kinds & DeviceKind_Mask)) return zrLog.SetResult(DMError_InvalidArgument);
    try {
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
        Clear();
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

}  // namespace ZRDeviceManager
