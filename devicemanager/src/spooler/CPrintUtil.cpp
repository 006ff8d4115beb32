/*
 * Printer helpers over the spooler interface in ZRWinApi::g_pSpoolerApi. Each one opens what it
 * needs, asks for the size first and then fills a buffer of that size, maps the spooler's errors
 * to DMError results, and closes the handle before it returns. FindPrinterName reads each local
 * printer's PnPData/DeviceInstanceId through GetPrinterDataValue. UninstallPrinterDriver ends by
 * calling UninstallMonitor for the driver's monitor. CPortData and CPortNameData hold a port's
 * transceive payload: a buffer of 64-unit UTF-16 fields when CreateBuffer is called before the
 * data is set, or else the port name alone as a zero-ended UTF-16 string.
 */
#include "spooler/CPrintUtil.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/NetworkUtils.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/DeviceTree.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

// Closes a printer handle; a failure is traced and changes no result.
void ClosePrinterTraced(ZRLogging::CLogFunction& zrLog, HANDLE printer)
{
    // GetLastError is read straight after the failed close, before anything else can change it.
    if (!ZRWinApi::g_pSpoolerApi->ClosePrinter(printer))
        ZR_LOG(ZRLogging::LOG_ERROR, L"ClosePrinter failed with err = %d",
               static_cast<int>(ZRWinApi::GetLastError()));
}

// Copies a text into a 64-unit UTF-16 field, cut to 63 units plus the zero.
void PutField(BYTE* field, const std::wstring& text)
{
    std::u16string units = ZRUtils::WideToUtf16(text);
    if (units.size() > 63) units.resize(63);
    // The field is 128 bytes, which is 64 UTF-16 units. Zeroing it first keeps every unit after
    // the text at zero; for example, a 10-unit name leaves units 10 to 63 zero, so the last unit
    // is always the terminator.
    std::memset(field, 0, 128);
    std::memcpy(field, units.data(), units.size() * sizeof(char16_t));
}

}  // namespace

HRESULT CPrintUtil::FindPrinterName(const wchar_t* instanceId, std::wstring& printerName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::FindPrinterName");
    if (!instanceId || !*instanceId) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        DWORD needed = 0, count = 0;
        // This call passes no buffer, so it only learns the size, and its BOOL result is ignored.
        // `needed` stays 0 both when the probe fails without a size and when there is no local
        // printer, and either case gives DMError_Unexpected, not DMError_NotFound.
        ZRWinApi::g_pSpoolerApi->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
        if (needed == 0) return zrLog.SetResult(DMError_Unexpected);
        // The buffer is made of 64-bit words so the PRINTER_INFO_5W records at its start are
        // aligned for their pointers. The extra word rounds the size up: for example, needed 100
        // gives 13 words, which is 104 bytes.
        std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
        if (!ZRWinApi::g_pSpoolerApi->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5,
                                                    reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count))
            return zrLog.SetResult(DMError_Unexpected);
        const auto* printers = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
        // The first printer whose device instance id matches, ignoring case, is taken. A printer
        // whose value cannot be read is skipped rather than failing the search.
        for (DWORD i = 0; i < count; ++i) {
            std::wstring id;
            if (!printers[i].pPrinterName ||
                GetPrinterDataValue(printers[i].pPrinterName, L"PnPData", L"DeviceInstanceId", id) != S_OK ||
                !EqualsNoCase(id, instanceId))
                continue;
            printerName = printers[i].pPrinterName;
            return zrLog.SetResult(S_OK);
        }
        return zrLog.SetResult(DMError_NotFound);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CPrintUtil::GetPrinterDataValue(const wchar_t* printerName, const wchar_t* keyName, const wchar_t* valueName,
                                        std::wstring& value)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::GetPrinterDataValue");
    if (!printerName || !*printerName || !keyName || !*keyName || !valueName || !*valueName) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - Invalid parameter");
        return zrLog.SetResult(DMError_InvalidArgument);
    }
    HANDLE printer = nullptr;
    // A printer that cannot be opened is reported as a bad argument, whatever the spooler's error
    // was.
    if (!ZRWinApi::g_pSpoolerApi->OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - OpenPrinter(%s) failed", printerName);
        return zrLog.SetResult(DMError_InvalidArgument);
    }
    // This result stays only when the first answer matches no branch below, including
    // ERROR_SUCCESS on the empty probe or a failed second read.
    HRESULT hr = DMError_Unexpected;
    DWORD type = 0, size = 0;
    // The probe passes no buffer, so a present value answers ERROR_MORE_DATA with its type and
    // byte size, and these pick the branch below.
    const DWORD answer =
        ZRWinApi::g_pSpoolerApi->GetPrinterDataExW(printer, keyName, valueName, &type, nullptr, 0, &size);
    if (answer == ERROR_ACCESS_DENIED) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - GetPrinterDataEx() failed : Access denied");
        hr = DMError_AccessDenied;
    } else if (answer == ERROR_FILE_NOT_FOUND) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - GetPrinterDataEx() failed : file not found");
        hr = DMError_ValueNotFound;
    } else if (answer == ERROR_MORE_DATA && type == REG_SZ && size > 0) {
        try {
            std::vector<BYTE> data(size);
            if (ZRWinApi::g_pSpoolerApi->GetPrinterDataExW(printer, keyName, valueName, &type, data.data(), size,
                                                           &size) != ERROR_SUCCESS) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - GetPrinterDataEx() failed the 2nd time");
            } else {
                const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
                size_t units = size / sizeof(wchar_t);
                // The byte size becomes a count of wchar_t units, and one trailing zero is
                // dropped, so a value stored with its terminator comes back without it.
                if (units > 0 && text[units - 1] == L'\0') --units;
                value.assign(text, units);
                hr = S_OK;
            }
        } catch (const std::bad_alloc&) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - GetPrinterDataEx() exception thrown");
            hr = DMError_OutOfMemory;
        }
    } else if (answer == ERROR_MORE_DATA && type == REG_SZ) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - GetPrinterDataEx() failed : cbData == 0");
        value.clear();
        hr = S_OK;
    } else if (answer == ERROR_MORE_DATA) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - GetPrinterDataEx() failed : Wrong data type");
        hr = DMError_WrongValueType;
    }
    ClosePrinterTraced(zrLog, printer);
    return zrLog.SetResult(hr);
}

HRESULT CPrintUtil::SetPrinterDataValue(const GUID& containerId, const wchar_t* printerName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::SetPrinterDataValue");
    if (!printerName || !*printerName) return zrLog.SetResult(DMError_InvalidArgument);
    // The printer is opened for administration here, unlike in the read helpers.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    if (!ZRWinApi::g_pSpoolerApi->OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults))
        return zrLog.SetResult(DMError_InvalidArgument);
    // The GUID's 16 bytes are stored as they lie in memory, as REG_BINARY under
    // PnPData/DeviceContainerID.
    const DWORD answer = ZRWinApi::g_pSpoolerApi->SetPrinterDataExW(
        printer, L"PnPData", L"DeviceContainerID", REG_BINARY, reinterpret_cast<const BYTE*>(&containerId), 16);
    // The handle is closed before the answer is mapped, so every case below returns with it
    // already closed.
    ClosePrinterTraced(zrLog, printer);
    switch (answer) {
    case ERROR_SUCCESS: return zrLog.SetResult(S_OK);
    case ERROR_ACCESS_DENIED: return zrLog.SetResult(DMError_AccessDenied);
    case ERROR_INVALID_PARAMETER: return zrLog.SetResult(DMError_InvalidArgument);
    default: return zrLog.SetResult(DMError_Unexpected);
    }
}

HRESULT CPrintUtil::GetPrinterDriverName(const wchar_t* printerName, std::wstring& driverName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::GetPrinterDriverName");
    if (!printerName || !*printerName) return zrLog.SetResult(DMError_InvalidArgument);
    HANDLE printer = nullptr;
    if (!ZRWinApi::g_pSpoolerApi->OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr))
        return zrLog.SetResult(DMError_InvalidArgument);
    HRESULT hr = DMError_Unexpected;
    try {
        DWORD needed = 0;
        // This is a size probe; if `needed` comes back 0, hr stays DMError_Unexpected.
        ZRWinApi::g_pSpoolerApi->GetPrinterDriverW(printer, nullptr, 1, nullptr, 0, &needed);
        if (needed > 0) {
            std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
            if (ZRWinApi::g_pSpoolerApi->GetPrinterDriverW(printer, nullptr, 1,
                                                           reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) {
                const auto* info = reinterpret_cast<const DRIVER_INFO_1W*>(buffer.data());
                // A driver record with no name gives an empty name and still returns S_OK.
                driverName = info->pName ? info->pName : L"";
                hr = S_OK;
            }
        }
    } catch (const std::bad_alloc&) {
        hr = DMError_OutOfMemory;
    }
    ClosePrinterTraced(zrLog, printer);
    return zrLog.SetResult(hr);
}

HRESULT CPrintUtil::DeleteAllPrintJobs(const wchar_t* printerName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::DeleteAllPrintJobs");
    if (!printerName || !*printerName) return zrLog.SetResult(DMError_InvalidArgument);
    // The result becomes S_OK once a purge succeeds or the queue is seen empty. It stays
    // DMError_Unexpected only if neither happens.
    HRESULT hr = DMError_Unexpected;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    if (!ZRWinApi::g_pSpoolerApi->OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults))
        return zrLog.SetResult(hr);
    // The size one job record needs; 0 means the queue is empty.
    auto queued = [&]() {
        DWORD needed = 0, count = 0;
        const BOOL ok = ZRWinApi::g_pSpoolerApi->EnumJobsW(printer, 0, 1, 1, nullptr, 0, &needed, &count);
        if (ok && needed == 0) {
            hr = S_OK;
            return false;
        }
        return needed != 0;
    };
    bool jobs = queued();
    // There are at most 10 purges, each followed by up to 10 polls one second apart, so a queue
    // that never empties holds this call for about 100 seconds.
    for (int round = 0; jobs && round < 10; ++round) {
        ZR_LOG(ZRLogging::LogInfo(0), L"Attempting to delete print jobs for printer %s", printerName);
        if (ZRWinApi::g_pSpoolerApi->SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PURGE))
            hr = S_OK;
        else
            ZR_LOG(ZRLogging::LOG_ERROR, L"SetPrinter failed with err = %d",
                   static_cast<int>(ZRWinApi::GetLastError()));
        for (int poll = 0; jobs && poll < 10; ++poll) {
            ZRWinApi::g_pKernelApi->Sleep(1000);
            jobs = queued();
        }
    }
    ClosePrinterTraced(zrLog, printer);
    return zrLog.SetResult(hr);
}

HRESULT CPrintUtil::UninstallPrinterDriver(const wchar_t* driverName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::UninstallPrinterDriver");
    if (!driverName || !*driverName) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        DWORD needed = 0, count = 0;
        // No driver at all: that one is not there either, which an uninstall
        // finishing an earlier one relies on.
        if (ZRWinApi::g_pSpoolerApi->EnumPrinterDriversW(nullptr, nullptr, 6, nullptr, 0, &needed, &count))
            return zrLog.SetResult(DMError_NotFound);
        // A probe that fails and gives no size leaves nothing to allocate.
        if (needed == 0) return zrLog.SetResult(DMError_Unexpected);
        std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
        if (!ZRWinApi::g_pSpoolerApi->EnumPrinterDriversW(nullptr, nullptr, 6, reinterpret_cast<BYTE*>(buffer.data()),
                                                          needed, &needed, &count))
            return zrLog.SetResult(DMError_NotFound);
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
        const DRIVER_INFO_6W* driver = nullptr;
        // Names are compared ignoring case, and the first match is taken.
        for (DWORD i = 0; i < count && !driver; ++i)
            if (drivers[i].pName && EqualsNoCase(drivers[i].pName, driverName)) driver = &drivers[i];
        if (!driver) return zrLog.SetResult(DMError_NotFound);
        const std::wstring monitor = driver->pMonitorName ? driver->pMonitorName : L"";
        const std::wstring hardwareId = driver->pszHardwareID ? driver->pszHardwareID : L"";

        // hr starts as DMError_AccessDenied so the loop runs at least once. Only a driver in use
        // sets it to that value again, which allows up to 5 tries 2 seconds apart, 8 seconds of
        // waiting in all.
        HRESULT hr = DMError_AccessDenied;
        for (int attempt = 0; attempt < 5 && hr == DMError_AccessDenied; ++attempt) {
            if (attempt > 0) ZRWinApi::g_pKernelApi->Sleep(2000);
            if (ZRWinApi::g_pSpoolerApi->DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(driverName),
                                                                DPD_DELETE_UNUSED_FILES, 0)) {
                // When the deletion succeeds and the driver names a monitor, the monitor's removal
                // decides the result. UninstallMonitor never returns DMError_AccessDenied, so the
                // loop then ends.
                hr = monitor.empty() ? S_OK : UninstallMonitor(monitor.c_str());
                continue;
            }
            const DWORD error = ZRWinApi::GetLastError();
            if (error == ERROR_PRINTER_DRIVER_IN_USE) {
                ZR_LOG(ZRLogging::LOG_WARNING, L"DeletePrinterDriverEx(%s) returned ERROR_PRINTER_DRIVER_IN_USE",
                       driverName);
                hr = DMError_AccessDenied;
            } else if (error == ERROR_SUCCESS_REBOOT_REQUIRED || error == ERROR_SUCCESS_RESTART_REQUIRED) {
                hr = DMError_RestartRequired;
            } else {
                ZR_LOG(ZRLogging::LOG_ERROR, L"DeletePrinterDriverEx(%s) failed with err = %d", driverName,
                       static_cast<int>(error));
                hr = DMError_Unexpected;
            }
        }

        // The driver's own folder in the driver directory goes whatever happened above.
        const size_t slash = hardwareId.rfind(L'\\');
        // The folder name is the hardware id's last part after a backslash, with '&' changed to
        // '_'. For example, "A\B&C" gives the folder "B_C".
        std::wstring part = slash == std::wstring::npos ? hardwareId : hardwareId.substr(slash + 1);
        DWORD size = 0;
        // The probe has to fail and give a size before the folder is looked for; an empty hardware
        // id skips the folder removal.
        if (!part.empty() &&
            !ZRWinApi::g_pSpoolerApi->GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &size) &&
            size > 0) {
            // The buffer is zero-filled with one spare unit, so the directory text is zero-ended
            // even when the returned size has no room for a terminator.
            std::vector<wchar_t> directory(size / sizeof(wchar_t) + 1, L'\0');
            if (ZRWinApi::g_pSpoolerApi->GetPrinterDriverDirectoryW(
                    nullptr, nullptr, 1, reinterpret_cast<BYTE*>(directory.data()), size, &size) &&
                directory[0] != L'\0') {
                std::replace(part.begin(), part.end(), L'&', L'_');
                // The part names one folder inside the directory, never a path.
                if (part != L"." && part != L".." && part.find(L'/') == std::wstring::npos) {
                    // The part cannot hold a backslash, since it was taken after the last one, and
                    // '/' was checked above, so the joined path stays one level inside the
                    // directory.
                    const std::wstring folder = std::wstring(directory.data()) + L"/" + part;
                    if (ZRUtils::CPathUtils::DirectoryExists(folder))
                        ZRUtils::CFileUtils::DeleteFolderTree(folder, true);
                }
            }
        }
        // The result is the driver deletion's outcome; removing the folder never changes it.
        return zrLog.SetResult(hr);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CPrintUtil::UninstallMonitor(const wchar_t* monitorName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::UninstallMonitor");
    if (!monitorName || !*monitorName) return zrLog.SetResult(DMError_InvalidArgument);
    if (ZRWinApi::g_pSpoolerApi->DeleteMonitorW(nullptr, nullptr, const_cast<LPWSTR>(monitorName)))
        return zrLog.SetResult(S_OK);
    const DWORD error = ZRWinApi::GetLastError();
    // A monitor that is still in use is left in place and counted as success, so it does not fail
    // a driver uninstall.
    if (error == ERROR_PRINT_MONITOR_IN_USE) return zrLog.SetResult(S_OK);
    if (error == ERROR_SUCCESS_REBOOT_REQUIRED || error == ERROR_SUCCESS_RESTART_REQUIRED)
        return zrLog.SetResult(DMError_RestartRequired);
    ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to delete monitor %s with err = %d", monitorName, static_cast<int>(error));
    return zrLog.SetResult(DMError_Unexpected);
}

bool CPrintUtil::IsWSDPrinter(std::wstring portName)
{
    // This returns true only when the port's monitor can be found and is named "WSD Port Monitor",
    // ignoring case.
    ZR_LOG_SCOPE_BOOL(L"ZRDeviceManager::CPrintUtil::IsWSDPrinter");
    std::wstring monitor;
    return zrLog.SetReturn(ZRUtils::CPrintUtils::GetMonitorNameFromPortName(portName, monitor) == S_OK &&
                           EqualsNoCase(monitor, L"WSD Port Monitor"));
}

DWORD CPrintUtil::SpoolerState()
{
    // An enumeration with no buffer checks whether the spooler answers. ERROR_INSUFFICIENT_BUFFER
    // means it answered with printers to list, so both that and success give ERROR_SUCCESS; any
    // other error is returned unchanged.
    DWORD needed = 0, count = 0;
    if (ZRWinApi::g_pSpoolerApi->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count))
        return ERROR_SUCCESS;
    const DWORD error = ZRWinApi::GetLastError();
    return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_SUCCESS : error;
}

// ---- transceive data ---------------------------------------------------------

CPortData::~CPortData()
{
    if (m_buffer) {
        // The buffer is zeroed before it is freed, so the port name, serial number and model it
        // held do not stay in released memory.
        std::memset(m_buffer, 0, BufferSize);
        delete[] m_buffer;
    }
}

void CPortData::CreateBuffer()
{
    // The buffer is value-initialised, so every field starts at zero. A second call keeps the
    // existing buffer and its contents.
    if (!m_buffer) m_buffer = new BYTE[BufferSize]();
}

void CPortData::SetData(const std::wstring& portName, const std::wstring& serialNumber, const std::wstring& modelName)
{
    // The name is always kept. The three fields, at byte offsets 0, 128 and 256, are written only
    // if CreateBuffer came first; a buffer made later starts with all fields empty.
    m_portName = portName;
    m_portNameData = ZRUtils::WideToUtf16(portName);
    if (!m_buffer) return;
    PutField(m_buffer, portName);
    PutField(m_buffer + 128, serialNumber);
    PutField(m_buffer + 256, modelName);
}

DWORD CPortData::GetDataSize() const
{
    // Without a buffer, the size includes the terminator: for example, a 5-unit name gives (5+1)*2
    // = 12 bytes.
    return m_buffer ? BufferSize : static_cast<DWORD>((m_portNameData.size() + 1) * sizeof(char16_t));
}

const BYTE* CPortData::GetData() const
{
    return m_buffer ? m_buffer : reinterpret_cast<const BYTE*>(m_portNameData.c_str());
}

HRESULT CPortData::OpenTransceiveInterface(std::wstring monitor)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPortData::OpenTransceiveInterface");
    // The form of the payload picks the interface: a buffer goes to the transceive interface of
    // the monitor passed in, and a bare name goes to the local port one.
    m_interfaceName = m_buffer ? L",XcvMonitor QM Discovery Port Monitor (" + monitor + L")"
                               : std::wstring(L",XcvMonitor Local Port");
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!ZRWinApi::g_pSpoolerApi->OpenPrinterW(const_cast<LPWSTR>(m_interfaceName.c_str()), &m_handle, &defaults)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"OpenPrinter for '%s' failed with err = %d", m_interfaceName.c_str(),
               static_cast<int>(ZRWinApi::GetLastError()));
        // On failure the handle is cleared, so a later ClosePrinter gets a null handle rather than
        // whatever the failed open left behind.
        m_handle = nullptr;
        return zrLog.SetResult(DMError_Unexpected);
    }
    return zrLog.SetResult(S_OK);
}

void CPortData::ClosePrinter()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPortData::ClosePrinter");
    // This closes whatever m_handle holds, even a null handle, and clears the handle whether or
    // not the close worked.
    if (!ZRWinApi::g_pSpoolerApi->ClosePrinter(m_handle))
        ZR_LOG(ZRLogging::LOG_ERROR, L"ClosePrinter for '%s' failed with err = %d", m_interfaceName.c_str(),
               static_cast<int>(ZRWinApi::GetLastError()));
    m_handle = nullptr;
}

CPortNameData::~CPortNameData()
{
    if (m_buffer) {
        // The buffer is zeroed before it is freed, in the same way as in CPortData.
        std::memset(m_buffer, 0, BufferSize);
        delete[] m_buffer;
    }
}

void CPortNameData::CreateBuffer()
{
    // The buffer is value-initialised, and a second call keeps the existing buffer and its
    // contents.
    if (!m_buffer) m_buffer = new BYTE[BufferSize]();
}

void CPortNameData::SetPortName(const std::wstring& portName)
{
    m_portName = portName;
    m_portNameData = ZRUtils::WideToUtf16(portName);
    // Only the first field is written. The rest of the buffer stays as CreateBuffer or earlier
    // calls left it.
    if (m_buffer) PutField(m_buffer, portName);
}

DWORD CPortNameData::GetDataSize() const
{
    // Without a buffer, the size counts the name's UTF-16 units plus the terminator, in bytes.
    return m_buffer ? BufferSize : static_cast<DWORD>((m_portNameData.size() + 1) * sizeof(char16_t));
}

const BYTE* CPortNameData::GetData() const
{
    // Without a buffer, the payload points into m_portNameData, so it is valid only until the next
    // SetPortName.
    return m_buffer ? m_buffer : reinterpret_cast<const BYTE*>(m_portNameData.c_str());
}

}  // namespace ZRDeviceManager
