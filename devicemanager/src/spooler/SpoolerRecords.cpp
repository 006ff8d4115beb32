/*
 * Provides helpers for the file-backed spooler: writing printers, jobs and ports into caller
 * buffers as Win32 info records, turning error codes into the BOOL-and-last-error form, building
 * printer-data keys, copying a stored value out, and reading a port name from XcvData input. Each
 * record writer first gathers every string it will store and hands them, with the record count, to
 * CRecordBuffer. When Begin returns FALSE the writer returns FALSE at once.
 */
#include "spooler/SpoolerRecords.h"

#include <cstring>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/DeviceTree.h"

namespace ZRDeviceManager {
BOOL Answer(DWORD error)
{
    // ERROR_SUCCESS gives TRUE; any other code becomes the thread's last error and gives FALSE.
    if (error == ERROR_SUCCESS) return TRUE;
    ZRWinApi::SetLastError(error);
    return FALSE;
}

BOOL WritePrinterRecords(DWORD level, const std::vector<SpoolerPrinter>& printers, const std::vector<DWORD>& status,
                         BYTE* buffer, DWORD size, LPDWORD needed, LPDWORD returned)
{
    std::vector<std::wstring> texts;
    for (const auto& p : printers) {
        texts.push_back(p.name);
        texts.push_back(p.port);
        // The driver text is gathered only for level 2, matching the strings passed to Text below.
        if (level == 2) texts.push_back(p.driver);
    }
    // Level 5 is handled first, and any level other than 5 or 2 is rejected.
    if (level == 5) {
        CRecordBuffer<PRINTER_INFO_5W> records(printers.size(), texts);
        if (!records.Begin(buffer, size, needed, returned)) return FALSE;
        for (size_t i = 0; i < printers.size(); ++i) {
            auto& r = records.Record(i);
            r.pPrinterName = records.Text(printers[i].name);
            r.pPortName = records.Text(printers[i].port);
        }
        return TRUE;
    }
    if (level != 2) return Answer(ERROR_INVALID_LEVEL);
    CRecordBuffer<PRINTER_INFO_2W> records(printers.size(), texts);
    if (!records.Begin(buffer, size, needed, returned)) return FALSE;
    for (size_t i = 0; i < printers.size(); ++i) {
        auto& r = records.Record(i);
        r.pPrinterName = records.Text(printers[i].name);
        r.pPortName = records.Text(printers[i].port);
        r.pDriverName = records.Text(printers[i].driver);
        r.cJobs = static_cast<DWORD>(printers[i].jobs.size());
        // The status comes from the parallel list, or 0 for printers past its end.
        r.Status = i < status.size() ? status[i] : 0;
    }
    return TRUE;
}

BOOL WriteJobRecords(DWORD level, const std::wstring& printer, const std::vector<SpoolerJob>& jobs, BYTE* buffer,
                     DWORD size, LPDWORD needed, LPDWORD returned)
{
    if (level != 1) return Answer(ERROR_INVALID_LEVEL);
    std::vector<std::wstring> texts;
    for (const auto& j : jobs) texts.insert(texts.end(), {printer, j.document});
    CRecordBuffer<JOB_INFO_1W> records(jobs.size(), texts);
    if (!records.Begin(buffer, size, needed, returned)) return FALSE;
    for (size_t i = 0; i < jobs.size(); ++i) {
        auto& r = records.Record(i);
        r.JobId = jobs[i].id;
        r.Status = jobs[i].status;
        // Positions are 1-based, in queue order.
        r.Position = static_cast<DWORD>(i + 1);
        r.pPrinterName = records.Text(printer);
        r.pDocument = records.Text(jobs[i].document);
    }
    return TRUE;
}

BOOL WritePortRecords(DWORD level, const std::vector<SpoolerPort>& ports, BYTE* buffer, DWORD size, LPDWORD needed,
                      LPDWORD returned)
{
    if (level != 2) return Answer(ERROR_INVALID_LEVEL);
    std::vector<std::wstring> texts;
    for (const auto& p : ports) texts.insert(texts.end(), {p.name, p.monitor, p.description});
    CRecordBuffer<PORT_INFO_2W> records(ports.size(), texts);
    if (!records.Begin(buffer, size, needed, returned)) return FALSE;
    for (size_t i = 0; i < ports.size(); ++i) {
        auto& r = records.Record(i);
        r.pPortName = records.Text(ports[i].name);
        // An empty monitor yields a null pointer rather than an empty string.
        r.pMonitorName = ports[i].monitor.empty() ? nullptr : records.Text(ports[i].monitor);
        r.pDescription = records.Text(ports[i].description);
    }
    return TRUE;
}

std::wstring PrinterDataKey(const std::wstring& key, const std::wstring& value)
{
    // Upper-casing makes lookups case-blind: "PnPData" and "DeviceInstanceId" give
    // "PNPDATA\DEVICEINSTANCEID".
    return ToUpper(key + L"\\" + value);
}

DWORD CopyPrinterData(const SpoolerValue& value, LPDWORD type, BYTE* data, DWORD size, LPDWORD needed)
{
    // The type and needed size are set even when the copy fails, so a null data pointer serves as
    // a size query and the caller can retry with a larger buffer.
    if (type) *type = value.type;
    *needed = static_cast<DWORD>(value.data.size());
    if (!data || size < *needed) return ERROR_MORE_DATA;
    std::memcpy(data, value.data.data(), value.data.size());
    return ERROR_SUCCESS;
}

std::wstring PortNameOfXcvInput(const BYTE* input, DWORD size)
{
    std::u16string units;
    // Whole UTF-16 units are read up to the first null or the end of the input, and an odd
    // trailing byte is dropped. For example, units 'A', 'B', 0 give L"AB".
    for (DWORD i = 0; input && i + 1 < size; i += 2) {
        char16_t unit;
        // memcpy reads each unit without assuming the input is aligned.
        std::memcpy(&unit, input + i, sizeof unit);
        if (unit == u'\0') break;
        units += unit;
    }
    return ZRUtils::Utf16ToWide(units);
}

}  // namespace ZRDeviceManager
