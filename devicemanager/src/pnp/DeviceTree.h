// The synthetic Plug-and-Play tree built from sysfs (/sys/bus/usb/devices, or
// the root of a fixture tree). It presents what a Windows device tree shows
// for USB printers:
//   USB\VID_xxxx&PID_yyyy\<serial>                the USB device node
//     USB\VID_xxxx&PID_yyyy&MI_nn\<prefix>&nnnn   one node per interface
//       USBPRINT\<model>\<prefix>&USBnnn          the print-queue node of a
//                                                 printer-class interface
// with consistent "ParentIdPrefix" values, hardware/compatible IDs, setup
// class, driver key and its values (from the rule table), Device Parameters,
// "ConfigFlags", container ID and device-interface paths.
//
// Nodes are never forgotten within the process: a device that leaves the bus
// stays as a phantom node (not present), as Windows keeps nodes of
// disconnected devices. Handles (DEVINST) are stable for the process.
// Thread-safe: one lock guards the node store.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "pnp/UsbRules.h"
#include "utils/NoCase.h"

namespace ZRDeviceManager {

struct DeviceTreeValue {
    DWORD type = 0;  // REG_SZ, REG_MULTI_SZ or REG_DWORD
    std::wstring text;
    std::vector<std::wstring> texts;
    DWORD number = 0;
};
using DeviceTreeValues = std::map<std::wstring, DeviceTreeValue>;  // names in upper case

struct DeviceTreeInterface {
    GUID interfaceClass{};
    std::wstring path;
};

struct DeviceTreeNode {
    DWORD handle = 0;
    std::wstring instanceId;
    std::wstring enumerator;  // "USB", "USBPRINT"
    std::string sysfsPath;    // directory whose existence means present
    std::string presenceKey;  // vid/pid/serial the directory must still show
    bool present = false;
    GUID classGuid{};
    bool hasClass = false;
    std::wstring className;
    std::wstring service;
    std::wstring deviceDesc;
    std::wstring friendlyName;
    std::wstring mfg;
    std::wstring driverKeyName;  // "{class guid}\nnnn", empty without driver
    std::vector<std::wstring> hardwareIds;
    std::vector<std::wstring> compatibleIds;
    DWORD configFlags = 0;
    DeviceTreeValues hardwareKey;       // "ParentIdPrefix", "ContainerID" ...
    DeviceTreeValues deviceParameters;  // "PortName", "REST", "Fax" ...
    DeviceTreeValues driverKey;         // "DriverDesc", "MatchingDeviceId", "ModelName" ...
    std::vector<DeviceTreeInterface> interfaces;
    bool root = false;        // root-enumerated: made by an installer, kept in the registry store
    bool registered = false;  // a root node that DIF_REGISTERDEVICE has persisted
};

class CDeviceTree {
public:
    // The process-wide tree over the configured root (TESSFOLD_SYSFS_USB_ROOT,
    // default /sys/bus/usb/devices).
    static CDeviceTree& Instance();

    explicit CDeviceTree(std::string root, CUsbRuleTable rules);

    // Points the tree at another root and forgets every node (tests).
    void Reset(const std::string& root);
    // Replaces the rule table (tests); takes effect at the next Rescan.
    void SetRules(CUsbRuleTable rules);
    const std::string& GetRoot() const { return m_root; }

    // Re-reads sysfs: new devices get nodes, known ones are refreshed, those
    // gone become phantoms.
    void Rescan();

    // Copies of nodes (the store may change under the caller).
    std::optional<DeviceTreeNode> GetNode(DWORD handle) const;
    std::optional<DeviceTreeNode> FindNode(const std::wstring& instanceId) const;
    // Whether the node's device is on the bus now (checks sysfs).
    bool IsPresent(DWORD handle) const;
    // Forgets the node; false when it is not known. A device still on the
    // bus gets new nodes at the next Rescan.
    bool RemoveNode(DWORD handle);
    // Handles of every node in tree order (device, interfaces, print nodes).
    std::vector<DWORD> GetHandles() const;
    // The node that holds the driver key "{class}\nnnn".
    std::optional<DeviceTreeNode> FindByDriverKey(const std::wstring& driverKeyName) const;

    // Root-enumerated nodes ("ROOT\<NAME>\nnnn"), the software nodes that
    // installers create (RootNodes.cpp). They live in the registry store
    // (g_pRegistryApi, HKLM): the hardware key under
    // "System\CurrentControlSet\Enum\ROOT\...", with its "Device Parameters",
    // and the driver key under "System\CurrentControlSet\Control\Class\{class}\nnnn".
    // They are always present; every Rescan reloads them from the store.
    //
    // A new node with the next free number; not in the store until registered.
    // 0 when `name` holds anything but letters, digits and "_".
    DWORD CreateRootNode(const std::wstring& name, const GUID* classGuid, const std::wstring& className,
                         const std::wstring& description);
    // Applies `change` to a root node and stores the hardware key when the
    // node is registered; false for a node that is not a root node.
    template <typename F>
    bool UpdateRootNode(DWORD handle, F change)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        DeviceTreeNode* node = RootNodeLocked(handle);
        if (!node) return false;
        change(*node);
        return !node->registered || StoreRootNodeLocked(*node);
    }
    // Stores a root node for the first time; false when it is not a root
    // node, is registered already or the store refuses.
    bool RegisterRootNode(DWORD handle);
    // The registry path (under HKLM) of a root node's hardware key and of its
    // driver key; the driver key is assigned when the node has none. Empty
    // when the node is not a registered root node.
    std::wstring RootHardwareKeyPath(DWORD handle) const;
    std::wstring RootDriverKeyPath(DWORD handle);

private:
    void ScanDevice(const std::string& name, const std::vector<std::string>& entries,
                    std::vector<DeviceTreeNode>& out);
    DWORD Merge(DeviceTreeNode node);
    bool CheckPresent(const DeviceTreeNode& node) const;
    void LoadRootNodesLocked();
    DeviceTreeNode* RootNodeLocked(DWORD handle);
    bool StoreRootNodeLocked(const DeviceTreeNode& node);
    void ForgetLocked(DWORD handle);
    bool DriverKeyUsedLocked(const std::wstring& driverKeyName) const;

    mutable std::mutex m_lock;
    std::string m_root;
    CUsbRuleTable m_rules;
    std::vector<std::unique_ptr<DeviceTreeNode>> m_nodes;  // handle = index + 1; null once removed
    std::map<std::wstring, DWORD> m_byId;                  // upper-case instance ID -> handle
    std::map<std::wstring, DWORD> m_driverIndex;           // upper-case instance ID -> driver number
    std::map<std::wstring, DWORD> m_nextDriverIndex;       // class -> next driver number
};

// The setup classes the tree knows, by name (case ignored) and by GUID.
bool SetupClassByName(const std::wstring& name, GUID& guid);
std::wstring SetupClassName(const GUID& guid);

}  // namespace ZRDeviceManager
