// The spooler's print queues with their ports (EnumPrintersW, local,
// connections and network, level 5).
#pragma once

#include <string>
#include <vector>

namespace ZRDeviceManager {

struct PrinterListEntry {
    std::wstring name;
    std::wstring port;
};

// False when there are no printers or the second call fails.
bool ListPrinters(std::vector<PrinterListEntry>& printers);

}  // namespace ZRDeviceManager
