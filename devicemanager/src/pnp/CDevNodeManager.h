// Lists device nodes of a setup class or enumerator and the subtree below a
// node (through the devnode cache). Stateless: create one on the stack.
#pragma once

#include <string>
#include <vector>

#include "platform/utils/Progress.h"
#include "pnp/CDevNode.h"

namespace ZRDeviceManager {

class CDevNodeManager {
public:
    virtual ~CDevNodeManager() = default;
    // Appends every node (present or not) of the class or enumerator.
    virtual HRESULT GetDevices(const GUID* setupClass, const wchar_t* enumerator, std::vector<CDevNode>& nodes,
                               ZRUtils::IProgress* progress);
    // Appends the node's descendants in pre-order.
    virtual HRESULT GetDeviceChildren(const CDevNode& node, std::vector<CDevNode>& nodes,
                                      ZRUtils::IProgress* progress);
    // Removes the node and its subtree (deepest and latest nodes first).
    virtual HRESULT UninstallDevice(const CDevNode& node, ZRUtils::IProgress* progress);
    // Removes every node whose "ContainerID" equals the text exactly.
    virtual HRESULT UninstallDeviceContainerNodes(const std::wstring& containerId, ZRUtils::IProgress* progress);

    HRESULT RemoveDevNodes(const std::vector<CDevNode>& nodes, ZRUtils::IProgress* progress);
    HRESULT RemoveDevNode(const CDevNode& node);

    HRESULT MapWin32Error(DWORD error);
};

}  // namespace ZRDeviceManager
