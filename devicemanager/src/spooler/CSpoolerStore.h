// The print queues the device manager sees. On this platform the queues of
// USB printers are the print-queue nodes of the device tree, present or not:
// one queue per node, named after its driver description (" (Copy n)" for
// repeats, as the system names them), with printer data
// "PnPData"/"DeviceInstanceId" = the node's instance ID.
#pragma once

#include <string>
#include <vector>

namespace ZRDeviceManager {

struct SpoolerPrinter {
    std::wstring name;
    std::wstring port;
    std::wstring driver;
    std::wstring deviceInstanceId;
};

std::vector<SpoolerPrinter> EnumSpoolerPrinters();

}  // namespace ZRDeviceManager
