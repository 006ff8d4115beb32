/*
 * Reads the spooler's print queues with their ports by calling EnumPrintersW twice, first with no
 * buffer to learn the size and then into a buffer of that size, and appends the PRINTER_INFO_5W
 * records to the caller's list without clearing it first.
 */
#include "spooler/PrinterList.h"

#include <cstdint>

#include "platform/winapi/ISpoolerApi.h"

namespace ZRDeviceManager {

bool ListPrinters(std::vector<PrinterListEntry>& printers)
{
    constexpr DWORD flags = 0x46;  // local, connections and network
    DWORD needed = 0, count = 0;
    ZRWinApi::g_pSpoolerApi->EnumPrintersW(flags, nullptr, 5, nullptr, 0, &needed, &count);
    if (needed == 0) return false;
    // The buffer is made of 64-bit units so the records are aligned, and one extra unit covers a
    // size that is not a multiple of eight.
    std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
    if (!ZRWinApi::g_pSpoolerApi->EnumPrintersW(flags, nullptr, 5, reinterpret_cast<BYTE*>(buffer.data()), needed,
                                                &needed, &count))
        return false;
    const auto* records = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        printers.push_back({records[i].pPrinterName ? records[i].pPrinterName : L"",
                            records[i].pPortName ? records[i].pPortName : L""});
    return true;
}

}  // namespace ZRDeviceManager
