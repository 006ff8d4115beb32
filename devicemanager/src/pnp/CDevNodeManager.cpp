/*
 * Lists, walks and removes device nodes through the object SetupApi() returns, turning its error
 * codes into DMError results and passing every result through the log scope. GetDevices copies one
 * class or enumerator listing; GetDeviceChildren walks the devnode cache depth-first, first child
 * and then each sibling. UninstallDevice and UninstallDeviceContainerNodes gather nodes and hand
 * them to RemoveDevNodes, which removes them last-first through RemoveDevNode's DIF_REMOVE call.
 * Long steps report to a CProgressAggregator, and a false return from it ends the work with
 * ProgressError_Cancelled.
 */
#include "pnp/CDevNodeManager.h"

#include <new>

#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/CDevNodeCache.h"
#include "pnp/CSysfsSetupApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

// Each listed code maps to its DMError value; any other code, zero included, gives
// DMError_Unexpected.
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
    // DIGCF_ALLCLASSES is added only without a class, as a null class without it is rejected
    // (CSysfsSetupApi fails it with ERROR_INVALID_PARAMETER). No DIGCF_PRESENT, so nodes not
    // present are listed too.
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
        // Nodes are appended to what the caller's vector already holds; it is not cleared.
        for (; api->SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            // Progress is checked before each node; on cancel the nodes added so far stay in the
            // vector.
            if (!steps.Update(0)) {
                hr = ZRUtils::ProgressError_Cancelled;
                break;
            }
            nodes.emplace_back(data.DevInst);
        }
        // One step for the whole listing; a cancel here replaces only an S_OK result.
        if (hr == S_OK && !steps.Step(0)) hr = ZRUtils::ProgressError_Cancelled;
    } catch (const std::bad_alloc&) {
        hr = DMError_OutOfMemory;
    } catch (...) {
        // Any other exception is reported as DMError_NotInitialized. Only the loop is inside the
        // try, so the listing is destroyed on every path once it was created.
        hr = DMError_NotInitialized;
    }
    if (!api->SetupDiDestroyDeviceInfoList(set))
        ZR_LOG(ZRLogging::LOG_ERROR, L"DestroyDeviceInfoList failed, err=%d",
               static_cast<int>(ZRWinApi::GetLastError()));
    return zrLog.SetResult(hr);
}

// Needs a node with a device ID. Pushes the first child, recurses into it, then collects the chain
// of following siblings from the cache and recurses into each. For A with children B and C, where
// B has child D, this appends B, D, C. A node with no child gives S_OK and appends nothing. An
// error from a subtree ends the walk and leaves the vector partly filled.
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
        // A null cache, while the library is not initialised, yields no siblings; otherwise each
        // sibling found becomes the start of the next GetSibling call.
        for (auto cache = GetDevNodeCache(); cache && cache->GetSibling(current, next); current = next)
            siblings.emplace_back(next);
        // At least one nested step, so a node with no siblings still has a count above zero.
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

// Handle 0 gives DMError_NotFound. The list starts with the node, so after the walk it is in
// pre-order; removing it in reverse removes every node after all of its descendants: [A, B, D, C]
// goes C, D, B, A.
HRESULT CDevNodeManager::UninstallDevice(const CDevNode& node, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDevNodeManager::UninstallDevice");
    if (node.GetHandle() == 0) return zrLog.SetResult(DMError_NotFound);
    try {
        ZRUtils::CProgressAggregator steps(progress, 2);
        std::vector<CDevNode> nodes{node};
        // The walk gets no progress object, so only the two outer steps are reported.
        HRESULT hr = GetDeviceChildren(node, nodes, nullptr);
        if (hr != S_OK) return zrLog.SetResult(hr);
        if (!steps.Step(0)) return zrLog.SetResult(ZRUtils::ProgressError_Cancelled);
        hr = RemoveDevNodes(nodes, &steps);
        // DMError_RestartRequired counts as success here, and a cancel at the last step replaces
        // it.
        if ((hr == S_OK || hr == DMError_RestartRequired) && !steps.Step(0)) hr = ZRUtils::ProgressError_Cancelled;
        return zrLog.SetResult(hr);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    } catch (...) {
        return zrLog.SetResult(DMError_NotInitialized);
    }
}

// ContainerID is compared with exact, case-sensitive equality. A value that can't be read skips
// the node. A listing that fails gives S_OK with nothing removed.
HRESULT CDevNodeManager::UninstallDeviceContainerNodes(const std::wstring& containerId, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDevNodeManager::UninstallDeviceContainerNodes");
    try {
        ZRUtils::CProgressAggregator steps(progress, 1);
        ZRWinApi::ISetupApi* api = SetupApi();
        HDEVINFO set = api->SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
        if (set == INVALID_HDEVINFO) return zrLog.SetResult(S_OK);
        std::vector<CDevNode> nodes;
        bool stopped = false;
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof(data);
        for (DWORD i = 0; api->SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            if (!steps.Update(0)) {
                stopped = true;
                break;
            }
            std::wstring container;
            CDevNode node(data.DevInst);
            if (node.GetDeviceKeyValue(L"ContainerID", container) && container == containerId) nodes.push_back(node);
        }
        api->SetupDiDestroyDeviceInfoList(set);
        if (stopped) return zrLog.SetResult(ZRUtils::ProgressError_Cancelled);
        // Nodes are removed in reverse listing order.
        HRESULT hr = RemoveDevNodes(nodes, &steps);
        if ((hr == S_OK || hr == DMError_RestartRequired) && !steps.Step(0)) hr = ZRUtils::ProgressError_Cancelled;
        return zrLog.SetResult(hr);
    } catch (...) {
        return zrLog.SetResult(DMError_NotInitialized);
    }
}

// An empty list gives S_OK without any progress steps. Nodes are removed from last to first.
// DMError_RestartRequired is remembered and the loop goes on; any other failure stops it and
// leaves earlier removals done. With three nodes where one needs a restart, the result is
// DMError_RestartRequired.
HRESULT CDevNodeManager::RemoveDevNodes(const std::vector<CDevNode>& nodes, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDevNodeManager::RemoveDevNodes");
    if (nodes.empty()) return zrLog.SetResult(S_OK);
    ZRUtils::CProgressAggregator steps(progress, static_cast<unsigned>(nodes.size()));
    bool restart = false;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        HRESULT hr = RemoveDevNode(*it);
        if (hr == DMError_RestartRequired)
            restart = true;
        else if (hr != S_OK)
            return zrLog.SetResult(hr);
        if (!steps.Step(0)) return zrLog.SetResult(ZRUtils::ProgressError_Cancelled);
    }
    return zrLog.SetResult(restart ? DMError_RestartRequired : S_OK);
}

// A node without an instance ID gives S_OK. A fresh list is opened for the node's class, or for no
// class, and the node is opened into it by instance ID. A failure to set the DIF_REMOVE parameters
// is only logged, and the class installer is still called.
HRESULT CDevNodeManager::RemoveDevNode(const CDevNode& node)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDevNodeManager::RemoveDevNode");
    std::wstring id;
    if (!node.GetInstanceId(id)) return zrLog.SetResult(S_OK);
    GUID setupClass{};
    const bool hasClass = node.GetSetupClass(setupClass);
    ZRWinApi::ISetupApi* api = SetupApi();
    HDEVINFO set = api->SetupDiCreateDeviceInfoList(hasClass ? &setupClass : nullptr, nullptr);
    if (set == INVALID_HDEVINFO) {
        const DWORD error = ZRWinApi::GetLastError();
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateDeviceInfoList failed, err=%d", static_cast<int>(error));
        return zrLog.SetResult(MapWin32Error(error));
    }
    HRESULT hr = S_OK;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    if (!api->SetupDiOpenDeviceInfoW(set, id.c_str(), nullptr, 0, &data)) {
        const DWORD error = ZRWinApi::GetLastError();
        ZR_LOG(ZRLogging::LOG_ERROR, L"OpenDeviceInfo(%s) failed, err=%d", id.c_str(), static_cast<int>(error));
        hr = MapWin32Error(error);
    } else {
        SP_REMOVEDEVICE_PARAMS params{};
        params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
        params.ClassInstallHeader.InstallFunction = DIF_REMOVE;
        params.Scope = DI_REMOVEDEVICE_GLOBAL;
        params.HwProfile = 0;
        if (!api->SetupDiSetClassInstallParamsW(set, &data, &params.ClassInstallHeader, sizeof(params)))
            ZR_LOG(ZRLogging::LOG_ERROR, L"SetClassInstallParams failed, err=%d",
                   static_cast<int>(ZRWinApi::GetLastError()));
        // After a successful removal, DI_NEEDRESTART or DI_NEEDREBOOT in the install parameters
        // turns the result into DMError_RestartRequired.
        if (api->SetupDiCallClassInstaller(DIF_REMOVE, set, &data)) {
            SP_DEVINSTALL_PARAMS_W install{};
            install.cbSize = sizeof(install);
            if (api->SetupDiGetDeviceInstallParamsW(set, &data, &install) &&
                (install.Flags & (DI_NEEDRESTART | DI_NEEDREBOOT)))
                hr = DMError_RestartRequired;
        } else {
            const DWORD error = ZRWinApi::GetLastError();
            ZR_LOG(ZRLogging::LOG_ERROR, L"CallClassInstaller(DIF_REMOVE) failed, err=%d", static_cast<int>(error));
            // ERROR_NO_SUCH_DEVINST means the node is already gone, so it counts as success; this
            // keeps a batch going when a node was removed along with an earlier one.
            hr = error == ERROR_NO_SUCH_DEVINST ? S_OK : MapWin32Error(error);
        }
    }
    // Runs on both branches, so the list is freed whether or not the open succeeded.
    if (!api->SetupDiDestroyDeviceInfoList(set))
        ZR_LOG(ZRLogging::LOG_ERROR, L"DestroyDeviceInfoList failed, err=%d",
               static_cast<int>(ZRWinApi::GetLastError()));
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceManager
