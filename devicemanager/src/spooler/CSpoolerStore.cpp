#include "spooler/CSpoolerStore.h"

#include <map>

#include "pnp/DeviceTree.h"

namespace ZRDeviceManager {

std::vector<SpoolerPrinter> EnumSpoolerPrinters()
{
    CDeviceTree& tree = CDeviceTree::Instance();
    std::vector<SpoolerPrinter> printers;
    std::map<std::wstring, int> uses;
    for (DWORD handle : tree.GetHandles()) {
        auto node = tree.GetNode(handle);
        if (!node || node->enumerator != L"USBPRINT") continue;
        auto desc = node->driverKey.find(L"DRIVERDESC");
        if (desc == node->driverKey.end() || desc->second.text.empty()) continue;
        SpoolerPrinter printer;
        const int copy = uses[ToUpper(desc->second.text)]++;
        printer.name = copy == 0 ? desc->second.text : desc->second.text + L" (Copy " + std::to_wstring(copy) + L")";
        printer.driver = desc->second.text;
        auto port = node->deviceParameters.find(L"PORTNAME");
        if (port != node->deviceParameters.end()) printer.port = port->second.text;
        printer.deviceInstanceId = node->instanceId;
        printers.push_back(printer);
    }
    return printers;
}

}  // namespace ZRDeviceManager
