/*
 * Builds the USB device collection: the tree's USB nodes are listed, each is offered to a new
 * CUSBDevice, and those it accepts are appended in node order. DeleteDevice releases a device
 * handed out through IDevice.
 */
#include "devices/CDevices.h"

#include <new>

#include "DeviceManagerLog.h"
#include "platform/winapi/ISpoolerApi.h"
#include "pnp/CDevNodeManager.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using ZRUtils::CProgressAggregator;
using ZRUtils::ProgressError_Cancelled;

void DeleteDevice(IDevice* device)
{
    // Cross-cast from the IDevice side to the CDevice side so its virtual destructor runs; a null
    // device gives a null pointer, and deleting that does nothing.
    delete dynamic_cast<CDevice*>(device);
}

HRESULT CUSBDevices::GetInstalledDevices(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CUSBDevices::GetInstalledDevices");
    // A lock of the spooler held past one call's wait is not waited for again.
    const ZRWinApi::CSpoolerOperation operation;
    try {
        CProgressAggregator steps(progress, 2);
        Clear();
        if (!steps.Update(DeviceProgress_ListDevices)) return zrLog.SetResult(ProgressError_Cancelled);
        std::vector<CDevNode> nodes;
        CDevNodeManager manager;
        HRESULT hr = manager.GetDevices(nullptr, L"USB", nodes, nullptr);
        if (hr != S_OK) return zrLog.SetResult(hr);
        if (!steps.Step(0)) return zrLog.SetResult(ProgressError_Cancelled);
        // At least one step, so an empty node list still gives a valid nested count.
        CProgressAggregator nested(&steps, static_cast<unsigned>(nodes.empty() ? 1 : nodes.size()));
        for (const auto& node : nodes) {
            auto* device = new CUSBDevice();
            hr = device->Init(node, &nested);
            if (hr == S_OK) {
                Append(device);
            } else {
                delete device;
                // A rejected node is skipped; only out-of-memory and cancellation end the whole
                // listing.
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

}  // namespace ZRDeviceManager
