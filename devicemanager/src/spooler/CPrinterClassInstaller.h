// The class installer of "Printer" device nodes: a print queue through the
// spooler facade, on the device URI "socket://ADDRESS:9100" of the printer
// that the node's port ("Device Parameters" "PortName") stands for, with the
// printer data "PnPData" "DeviceInstanceId" and "HardwareID" of the node.
// A queue of the node that exists already is kept and moved to the node's
// port; removal deletes the node's queue (none is fine).
#pragma once

#include "pnp/ClassInstallers.h"

namespace ZRDeviceManager {

class CPrinterClassInstaller : public IClassInstaller {
public:
    DWORD Install(const DeviceTreeNode& node) override;
    DWORD Remove(const DeviceTreeNode& node) override;

    // The device URI of a port: the port itself when it is a URI, else the
    // address of the network printer whose serial number names the port (the
    // maker's discovery port monitor names ports so; a fax port carries
    // "_FAX" after it). Empty when no numeric address is known.
    static std::wstring DeviceUriOfPort(const std::wstring& port);
};

IClassInstaller* PrinterClassInstaller();

}  // namespace ZRDeviceManager
