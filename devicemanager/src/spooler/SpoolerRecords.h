// The spooler's answers as the facade lays them out, shared by the spooler
// implementations: enumeration records followed by their texts in the
// caller's buffer, and BOOL answers with the thread's last error.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/winapi/KernelObjects.h"
#include "spooler/CSpoolerStore.h"

namespace ZRDeviceManager {

// Lays out records of type T followed by their texts, as the spooler's
// enumerations do.
template <typename T>
class CRecordBuffer {
public:
    CRecordBuffer(size_t count, const std::vector<std::wstring>& texts) : m_count(count)
    {
        m_needed = count * sizeof(T);
        for (const auto& t : texts) m_needed += (t.size() + 1) * sizeof(wchar_t);
    }
    // False (ERROR_INSUFFICIENT_BUFFER) when the caller's buffer is short;
    // fills *needed and *returned either way.
    bool Begin(BYTE* buffer, DWORD size, LPDWORD needed, LPDWORD returned)
    {
        if (needed) *needed = static_cast<DWORD>(m_needed);
        if (returned) *returned = 0;
        if (m_count == 0) return true;
        if (!buffer || size < m_needed) {
            ZRWinApi::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        std::memset(buffer, 0, m_needed);
        m_buffer = buffer;
        m_next = m_count * sizeof(T);
        if (returned) *returned = static_cast<DWORD>(m_count);
        return true;
    }
    T& Record(size_t i) { return reinterpret_cast<T*>(m_buffer)[i]; }
    LPWSTR Text(const std::wstring& text)
    {
        auto* out = reinterpret_cast<wchar_t*>(m_buffer + m_next);
        std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        m_next += (text.size() + 1) * sizeof(wchar_t);
        return out;
    }

private:
    size_t m_count;
    size_t m_needed = 0;
    BYTE* m_buffer = nullptr;
    size_t m_next = 0;
};

// TRUE for ERROR_SUCCESS, else FALSE with the error as the last error.
BOOL Answer(DWORD error);

// Each fills *needed (and *returned); with a short buffer FALSE and
// ERROR_INSUFFICIENT_BUFFER. Unknown levels give ERROR_INVALID_LEVEL.
// Printers at levels 2 and 5; `status` is PRINTER_INFO_2's Status per printer
// (zero when empty).
BOOL WritePrinterRecords(DWORD level, const std::vector<SpoolerPrinter>& printers, const std::vector<DWORD>& status,
                         BYTE* buffer, DWORD size, LPDWORD needed, LPDWORD returned);
// Jobs at level 1, all of one printer.
BOOL WriteJobRecords(DWORD level, const std::wstring& printer, const std::vector<SpoolerJob>& jobs, BYTE* buffer,
                     DWORD size, LPDWORD needed, LPDWORD returned);
// Ports at level 2.
BOOL WritePortRecords(DWORD level, const std::vector<SpoolerPort>& ports, BYTE* buffer, DWORD size, LPDWORD needed,
                      LPDWORD returned);

// The key of a printer data value in SpoolerPrinter::data.
std::wstring PrinterDataKey(const std::wstring& key, const std::wstring& value);
// GetPrinterDataExW's answer for a value found.
DWORD CopyPrinterData(const SpoolerValue& value, LPDWORD type, BYTE* data, DWORD size, LPDWORD needed);

// The port name a port monitor's "AddPort"/"DeletePort" input starts with
// (UTF-16 text, alone or as the first field of the monitor's record).
std::wstring PortNameOfXcvInput(const BYTE* input, DWORD size);

}  // namespace ZRDeviceManager
