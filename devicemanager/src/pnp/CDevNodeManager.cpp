#include "pnp/CDevNodeManager.h"

#include <new>

#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/CDevNodeCache.h"
#include "pnp/CSysfsSetupApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

HRESULT CDevNodeManager::MapWin32Error(DWORD error)
{
    switch (error) {
    case 5: return DMError_AccessDenied;
    case 8:
    case 14: return DMError_OutOfMemory;
    case 20:
    case 15299: return DMError_NotFound;
    case 55: return DMError_NotPresent;
    case 87: return DMError_InvalidArgument;
    default: return DMError_Unexpected;
    }
}

HRESULT CDevNodeManager::GetDevices(const GUID* setupClass, const wchar_t* enumerator, std::vector<CDevNode>& nodes,
                                    ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDevNodeManager::GetDevices");
    ZRUtils::CProgressAggregator steps(progress, 1);
    ZRWinApi::ISetupApi* api = SetupApi();
    HDEVINFO set = api->SetupDiGetClassDevsW(setupClass, enumerator, nullptr,
                                             DIGCF_PROFILE | (setupClass ? 0 : DIGCF_ALLCLASSES));
    if (set == INVALID_HDEVINFO) {
        const DWORD error = ZRWinApi::GetLastError();
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetClassDevs failed, err=%d", static_cast<int>(error));
        return zrLog.SetResult(MapWin32Error(error));
    }
    HRESULT hr = S_OK;
    try {
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof(data);
        DWORD i = 0;
        for (; api->SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            if (!steps.Update(0)) {
                hr = ZRUtils::ProgressError_Cancelled;
                break;
            }
            nodes.emplace_back(data.DevInst);
        }
        if (hr == S_OK && !steps.Step(0)) hr = ZRUtils::ProgressError_Cancelled;
    } catch (const std::bad_alloc&) {
        hr = DMError_OutOfMemory;
    } catch (...) {
        hr = DMError_NotInitialized;
    }
    if (!api->SetupDiDestroyDeviceInfoList(set))
        ZR_LOG(ZRLogging::LOG_ERROR, L"DestroyDeviceInfoList failed, err=%d",
               static_cast<int>(ZRWinApi::GetLastError()));
    return zrLog.SetResult(hr);
}

HRESULT CDevNodeManager::GetDeviceChildren(const CDevNode& node, std::vector<CDevNode>& nodes,
                                           ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDevNodeManager::GetDeviceChildren");
    if (!node.HasDeviceId()) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        ZRUtils::CProgressAggregator steps(progress, 3);
        CDevNode child;
        if (!node.GetChild(child)) return zrLog.SetResult(S_OK);
        if (!steps.Step(0)) return zrLog.SetResult(ZRUtils::ProgressError_Cancelled);
        nodes.push_back(child);
        HRESULT hr = GetDeviceChildren(child, nodes, &steps);
        if (hr != S_OK) return zrLog.SetResult(hr);
        if (!steps.Step(0)) return zrLog.SetResult(ZRUtils::ProgressError_Cancelled);
        std::vector<CDevNode> siblings;
        DEVINST current = child.GetHandle(), next = 0;
        for (auto cache = GetDevNodeCache(); cache && cache->GetSibling(current, next); current = next)
            siblings.emplace_back(next);
        ZRUtils::CProgressAggregator nested(&steps, static_cast<unsigned>(siblings.size() ? siblings.size() : 1));
        for (const auto& sibling : siblings) {
            nodes.push_back(sibling);
            hr = GetDeviceChildren(sibling, nodes, &nested);
            if (hr != S_OK) return zrLog.SetResult(hr);
            if (!nested.Step(0)) return zrLog.SetResult(ZRUtils::ProgressError_Cancelled);
        }
        if (!steps.Step(0)) return zrLog.SetResult(ZRUtils::ProgressError_Cancelled);
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    } catch (...) {
        return zrLog.SetResult(DMError_NotInitialized);
    }
}

HRESULT CDevNodeManager::UninstallDevice(const CDevNode&, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDevNodeManager::UninstallDevice");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CDevNodeManager::UninstallDeviceContainerNodes(const std::wstring&, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDevNodeManager::UninstallDeviceContainerNodes");
    return zrLog.SetResult(E_NOTIMPL);
}

}  // namespace ZRDeviceManager
