// The class installers of root-enumerated nodes, one per setup class. The
// setup facade runs a node's installer at DIF_INSTALLDEVICE, once the node is
// stored and its driver key written, and again at DIF_REMOVE before the node
// goes. Results are Win32 error codes. Installers are process-wide objects,
// called from whichever thread installs.
#pragma once

#include <string>

#include "pnp/DeviceTree.h"

namespace ZRDeviceManager {

class IClassInstaller {
public:
    virtual ~IClassInstaller() = default;
    virtual DWORD Install(const DeviceTreeNode& node) = 0;
    virtual DWORD Remove(const DeviceTreeNode& node) = 0;
};

// The installer of a setup class by name (case ignored), null for a class
// without one. "Image" (the scanner node alone) is built in; the layers
// above register theirs (the spooler's print queues for "Printer") when the
// library installs its back ends.
IClassInstaller* FindClassInstaller(const std::wstring& className);
// Registers (null: drops) the installer of a class.
void RegisterClassInstaller(const std::wstring& className, IClassInstaller* installer);
// Tests: replaces a class's installer; null restores the registered one.
void SetClassInstaller(const std::wstring& className, IClassInstaller* installer);

}  // namespace ZRDeviceManager
