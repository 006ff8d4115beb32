#include "spooler/CSpoolerStore.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include "DeviceManagerLog.h"
#include "platform/utils/Environment.h"
#include "platform/utils/FileText.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueFd.h"
#include "pnp/DeviceTree.h"
#include "spooler/SpoolerRecords.h"
#include "spooler/SpoolerUndo.h"
#include "utils/NetworkRecordFolder.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

const wchar_t kUsbMonitor[] = L"USB Monitor";
// The port monitors of network printers, there without being installed: the
// maker's discovery monitor (one per model), the standard TCP/IP monitor, the
// local monitor and the WSD stack's.
const wchar_t kDiscoveryMonitorPrefix[] = L"QM Discovery Port Monitor (";
constexpr size_t kTcpIpPortDataSize = 964;

// A port of a monitor, or a device URI.
bool IsKnownPort(const SpoolerState& state, const std::wstring& port)
{
    if (port.find(L"://") != std::wstring::npos) return true;
    for (const auto& p : state.ports)
        if (EqualsNoCase(p.name, port)) return true;
    return false;
}

// A driver that queues name is listed once, without files of its own.
void AddDriverName(SpoolerState& state, const std::wstring& driver)
{
    for (const auto& d : state.drivers)
        if (EqualsNoCase(d.name, driver)) return;
    state.drivers.push_back({driver, L"", L"", L""});
}

bool IsBuiltInPortMonitor(const std::wstring& name)
{
    return (StartsWithNoCase(name, kDiscoveryMonitorPrefix) && name.back() == L')') ||
           EqualsNoCase(name, GetTcpIpPortMonitorName()) || EqualsNoCase(name, L"Local Port") ||
           EqualsNoCase(name, L"WSD Port Monitor");
}

std::string Hex(const std::vector<BYTE>& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : data) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

std::vector<BYTE> Unhex(const std::string& text)
{
    std::vector<BYTE> data;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        data.push_back(static_cast<BYTE>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return data;
}

SpoolerValue TextValue(const std::wstring& text)
{
    SpoolerValue v;
    v.type = REG_SZ;
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    v.data.resize(bytes);
    std::memcpy(v.data.data(), text.c_str(), bytes);
    return v;
}

// The queues of the print-queue nodes of the device tree.
void AddDerivedQueues(SpoolerState& state)
{
    CDeviceTree& tree = CDeviceTree::Instance();
    std::map<std::wstring, int> uses;
    for (const auto& p : state.printers) uses[ToUpper(p.name)] = 1;
    for (DWORD handle : tree.GetHandles()) {
        auto node = tree.GetNode(handle);
        if (!node || node->enumerator != L"USBPRINT") continue;
        auto desc = node->driverKey.find(L"DRIVERDESC");
        if (desc == node->driverKey.end() || desc->second.text.empty()) continue;
        const std::wstring key = PrinterDataKey(L"PnPData", L"DeviceInstanceId");
        bool inFile = false;
        for (const auto& p : state.printers) {
            auto id = p.data.find(key);
            if (id != p.data.end() && id->second.type == REG_SZ &&
                EqualsNoCase(reinterpret_cast<const wchar_t*>(id->second.data.data()), node->instanceId))
                inFile = true;
        }
        if (inFile) continue;
        SpoolerPrinter printer;
        const std::wstring& driver = desc->second.text;
        std::wstring name = driver;
        for (int copy = 1; uses[ToUpper(name)]; ++copy) name = driver + L" (Copy " + std::to_wstring(copy) + L")";
        uses[ToUpper(name)] = 1;
        printer.name = name;
        printer.driver = driver;
        printer.derived = true;
        auto port = node->deviceParameters.find(L"PORTNAME");
        if (port != node->deviceParameters.end()) printer.port = port->second.text;
        printer.data[key] = TextValue(node->instanceId);
        state.printers.push_back(printer);
        bool knownDriver = false;
        for (const auto& d : state.drivers) knownDriver = knownDriver || EqualsNoCase(d.name, driver);
        if (!knownDriver)
            state.drivers.push_back(
                {driver, L"", node->hardwareIds.empty() ? L"" : node->hardwareIds.front(), node->mfg});
        if (!printer.port.empty()) {
            bool knownPort = false;
            for (const auto& p : state.ports) knownPort = knownPort || EqualsNoCase(p.name, printer.port);
            if (!knownPort) state.ports.push_back({printer.port, kUsbMonitor, L"Virtual printer port for USB", {}});
        }
    }
    if (!state.ports.empty()) {
        bool knownMonitor = false;
        for (const auto& m : state.monitors) knownMonitor = knownMonitor || EqualsNoCase(m, kUsbMonitor);
        if (!knownMonitor) state.monitors.push_back(kUsbMonitor);
    }
}

// Removes the entry named `name` unless `inUse`; the spooler's answers.
template <typename T, typename NameOf>
DWORD RemoveUnlessUsed(std::vector<T>& list, const std::wstring& name, NameOf nameOf, bool inUse, DWORD inUseError,
                       DWORD unknownError, bool& save)
{
    if (inUse) return inUseError;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (EqualsNoCase(nameOf(*it), name)) {
            list.erase(it);
            save = true;
            return ERROR_SUCCESS;
        }
    return unknownError;
}

constexpr char kLock[] = "spooler.lock";

// An exclusive lock of the store folder for one read-modify-write, waited for
// `waitMs` at most: a process stopped while it holds the lock holds up
// nobody past a call's bound, and once an operation found it held, it is
// asked once only.
class CFolderLock {
public:
    CFolderLock(const std::string& folder, DWORD waitMs)
    {
        ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
        const ZRWinApi::CUniqueFd dir = ZRUtils::OpenFolderCreating(ZRUtils::Utf8ToWide(folder));
        if (!dir.IsValid()) return;
        m_fd.Reset(kernel.OpenFileAt(dir.Get(), kLock, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
        if (!m_fd.IsValid()) return;
        const auto deadline = ZRWinApi::CSpoolerOperation::LockDeadline(std::chrono::steady_clock::now() +
                                                                        std::chrono::milliseconds(waitMs));
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (kernel.LockDescriptor(m_fd.Get(), left.count() > 0 ? static_cast<DWORD>(left.count()) : 0) ||
            ZRWinApi::GetLastError() != ERROR_TIMEOUT)
            return;
        ZRWinApi::CSpoolerOperation::LockHeld();
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR,
                       L"Print spooler: the store's lock %S/%S is held by another thread or process past the time "
                       L"the call gives it",
                       PrintableBytes(folder).c_str(), kLock);
        m_timedOut = true;
    }
    // Another held the lock past the wait: nothing may be changed.
    bool TimedOut() const { return m_timedOut; }

private:
    ZRWinApi::CUniqueFd m_fd;
    bool m_timedOut = false;
};

}  // namespace

CSpoolerStore& DefaultSpoolerStore()
{
    static CSpoolerStore s_store;
    return s_store;
}

CSpoolerStore::~CSpoolerStore()
{
    for (Handle* h : m_handles) delete h;
}

std::string CSpoolerStore::Folder() const
{
    if (!m_folder.empty()) return m_folder;
    const auto variable = [](const wchar_t* name) { return ZRUtils::GetEnvironmentUtf8(name).value_or(""); };
    if (const std::string dir = variable(L"TESSFOLD_SPOOLER_DIR"); !dir.empty()) return dir;
    if (const std::string config = variable(L"XDG_CONFIG_HOME"); !config.empty()) return config + "/tessfold/spooler";
    const std::optional<std::string> home = ZRUtils::GetEnvironmentUtf8(L"HOME");
    return (home ? *home : std::string("/tmp")) + "/.config/tessfold/spooler";
}

SpoolerState CSpoolerStore::Load() const
{
    SpoolerState state;
    std::string text;
    ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(Folder() + "/spooler.ini"), text);  // none yet: an empty store
    std::istringstream file(text);
    std::string line, section;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            if (section == "Printer") state.printers.emplace_back();
            if (section == "Driver") state.drivers.emplace_back();
            if (section == "Port") state.ports.emplace_back();
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string raw = line.substr(eq + 1);
        const std::wstring value = ZRUtils::Utf8ToWide(raw);
        if (section == "Printer" && !state.printers.empty()) {
            auto& p = state.printers.back();
            if (key == "Name") p.name = value;
            if (key == "Port") p.port = value;
            if (key == "Driver") p.driver = value;
            if (key == "Jobs")  // a count of anonymous jobs
                for (unsigned long n = std::strtoul(raw.c_str(), nullptr, 10); n > 0 && n < 100000; --n)
                    p.jobs.push_back({state.nextJobId++, 0, L"Job"});
            if (key == "Job") {
                // <id>\t<status>\t<document>
                std::istringstream fields(raw);
                std::string id, status, document;
                std::getline(fields, id, '\t');
                std::getline(fields, status, '\t');
                std::getline(fields, document);
                SpoolerJob job{static_cast<DWORD>(std::strtoul(id.c_str(), nullptr, 10)),
                               static_cast<DWORD>(std::strtoul(status.c_str(), nullptr, 10)),
                               ZRUtils::Utf8ToWide(document)};
                if (job.id >= state.nextJobId) state.nextJobId = job.id + 1;
                p.jobs.push_back(job);
            }
            if (key == "Data") {
                // <key>\t<value name>\t<type>\t<hex data>
                std::istringstream fields(raw);
                std::string k, v, t, d;
                std::getline(fields, k, '\t');
                std::getline(fields, v, '\t');
                std::getline(fields, t, '\t');
                std::getline(fields, d, '\t');
                SpoolerValue sv;
                sv.type = static_cast<DWORD>(std::strtoul(t.c_str(), nullptr, 10));
                sv.data = Unhex(d);
                if (sv.type == REG_SZ)  // texts are kept in UTF-8 in the file
                    sv = TextValue(ZRUtils::Utf8ToWide(std::string(sv.data.begin(), sv.data.end())));
                p.data[PrinterDataKey(ZRUtils::Utf8ToWide(k), ZRUtils::Utf8ToWide(v))] = sv;
            }
        } else if (section == "Driver" && !state.drivers.empty()) {
            auto& d = state.drivers.back();
            if (key == "Name") d.name = value;
            if (key == "Monitor") d.monitor = value;
            if (key == "HardwareID") d.hardwareId = value;
            if (key == "Manufacturer") d.manufacturer = value;
        } else if (section == "Monitor" && key == "Name") {
            state.monitors.push_back(value);
        } else if (section == "Port" && !state.ports.empty()) {
            auto& p = state.ports.back();
            if (key == "Name") p.name = value;
            if (key == "Monitor") p.monitor = value;
            if (key == "Description") p.description = value;
            if (key == "Data") p.data = Unhex(raw);
        } else if (section == "Spooler" && key == "NextJob") {
            const DWORD next = static_cast<DWORD>(std::strtoul(raw.c_str(), nullptr, 10));
            if (next > state.nextJobId) state.nextJobId = next;
        }
    }
    if (m_deriveQueues) AddDerivedQueues(state);
    return state;
}

bool CSpoolerStore::Save(const SpoolerState& state) const
{
    const std::string folder = Folder();
    std::ostringstream out;
    out << "# Print queues, drivers, monitors and ports of Tessfold's spooler store.\n"
        << "[Spooler]\nNextJob=" << state.nextJobId << "\n";
    for (const auto& p : state.printers) {
        if (p.derived) continue;
        out << "[Printer]\nName=" << ZRUtils::WideToUtf8(p.name) << "\nPort=" << ZRUtils::WideToUtf8(p.port)
            << "\nDriver=" << ZRUtils::WideToUtf8(p.driver) << "\n";
        for (const auto& j : p.jobs)
            out << "Job=" << j.id << "\t" << j.status << "\t" << ZRUtils::WideToUtf8(j.document) << "\n";
        for (const auto& [name, value] : p.data) {
            const size_t slash = name.rfind(L'\\');
            std::vector<BYTE> bytes = value.data;
            if (value.type == REG_SZ) {
                std::string text = ZRUtils::WideToUtf8(reinterpret_cast<const wchar_t*>(value.data.data()));
                bytes.assign(text.begin(), text.end());
            }
            out << "Data=" << ZRUtils::WideToUtf8(name.substr(0, slash)) << "\t"
                << ZRUtils::WideToUtf8(name.substr(slash + 1)) << "\t" << value.type << "\t" << Hex(bytes) << "\n";
        }
    }
    for (const auto& d : state.drivers)
        out << "[Driver]\nName=" << ZRUtils::WideToUtf8(d.name) << "\nMonitor=" << ZRUtils::WideToUtf8(d.monitor)
            << "\nHardwareID=" << ZRUtils::WideToUtf8(d.hardwareId)
            << "\nManufacturer=" << ZRUtils::WideToUtf8(d.manufacturer) << "\n";
    for (const auto& m : state.monitors) out << "[Monitor]\nName=" << ZRUtils::WideToUtf8(m) << "\n";
    for (const auto& p : state.ports)
        out << "[Port]\nName=" << ZRUtils::WideToUtf8(p.name) << "\nMonitor=" << ZRUtils::WideToUtf8(p.monitor)
            << "\nDescription=" << ZRUtils::WideToUtf8(p.description) << "\nData=" << Hex(p.data) << "\n";
    const ZRWinApi::CUniqueFd dir = ZRUtils::OpenFolderCreating(ZRUtils::Utf8ToWide(folder));
    return dir.IsValid() && ZRUtils::ReplaceFileAt(dir.Get(), "spooler.ini", out.str());
}

template <typename F>
DWORD CSpoolerStore::Modify(F change)
{
    // This process's other calls hold m_lock for a bounded time only (their
    // own wait for the file's lock included).
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CFolderLock fileLock(Folder(), ZRWinApi::CSpoolerCallLimit::Bound(m_timeoutMs));
    if (fileLock.TimedOut()) return ERROR_TIMEOUT;
    SpoolerState state = Load();
    bool save = false;
    DWORD result = change(state, save);
    if (save && !Save(state)) return ERROR_CANTWRITE;
    return result;
}

DWORD CSpoolerStore::FindPrinter(HANDLE printer, SpoolerPrinter& found)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->transceive) return ERROR_INVALID_HANDLE;
    for (auto& p : Load().printers)
        if (EqualsNoCase(p.name, handle->name)) {
            found = std::move(p);
            return ERROR_SUCCESS;
        }
    return ERROR_INVALID_HANDLE;  // deleted meanwhile
}

CSpoolerStore::Handle* CSpoolerStore::Lookup(HANDLE printer)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_handles.find(static_cast<Handle*>(printer));
    return it == m_handles.end() ? nullptr : *it;
}

BOOL CSpoolerStore::OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW*)
{
    if (!printer || !printerName) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring name = printerName;
    auto handle = std::make_unique<Handle>();
    const SpoolerState state = Load();
    bool found = false;
    for (const wchar_t* prefix : {L",XcvMonitor ", L",XcvPort "})
        if (StartsWithNoCase(name, prefix)) {
            handle->transceive = true;
            handle->name = name.substr(std::wcslen(prefix));
            const bool monitor = prefix[4] == L'M';
            handle->monitor = monitor;
            if (monitor)
                found = IsBuiltInPortMonitor(handle->name) ||
                        std::any_of(state.monitors.begin(), state.monitors.end(),
                                    [&](const std::wstring& m) { return EqualsNoCase(m, handle->name); });
            else
                for (const auto& p : state.ports) found = found || EqualsNoCase(p.name, handle->name);
        }
    if (!handle->transceive)
        for (const auto& p : state.printers)
            if (EqualsNoCase(p.name, name)) {
                handle->name = p.name;
                found = true;
            }
    if (!found) {
        ZRWinApi::SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    *printer = handle.get();
    m_handles.insert(handle.release());
    return TRUE;
}

BOOL CSpoolerStore::ClosePrinter(HANDLE printer)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_handles.find(static_cast<Handle*>(printer));
    if (it == m_handles.end()) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Handle* handle = *it;
    m_handles.erase(it);
    if (handle->jobId != 0) DropJob(handle->name, handle->jobId);  // an unfinished document is abandoned
    delete handle;
    return TRUE;
}

BOOL CSpoolerStore::EnumPrintersW(DWORD flags, LPWSTR, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                                  LPDWORD returned)
{
    if (!(flags & PRINTER_ENUM_LOCAL)) return Answer(ERROR_INVALID_LEVEL);
    return WritePrinterRecords(level, Load().printers, {}, buffer, bufferSize, needed, returned);
}

DWORD CSpoolerStore::GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, BYTE* data,
                                       DWORD size, LPDWORD needed)
{
    if (!keyName || !valueName || !needed) return ERROR_INVALID_PARAMETER;
    SpoolerPrinter p;
    if (DWORD error = FindPrinter(printer, p)) return error;
    auto it = p.data.find(PrinterDataKey(keyName, valueName));
    if (it == p.data.end()) return ERROR_FILE_NOT_FOUND;
    return CopyPrinterData(it->second, type, data, size, needed);
}

DWORD CSpoolerStore::SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                                       const BYTE* data, DWORD size)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->transceive) return ERROR_INVALID_HANDLE;
    if (!keyName || !*keyName || !valueName || (!data && size)) return ERROR_INVALID_PARAMETER;
    const std::wstring name = handle->name;
    return Modify([&](SpoolerState& state, bool& save) -> DWORD {
        for (auto& p : state.printers) {
            if (!EqualsNoCase(p.name, name)) continue;
            SpoolerValue v;
            v.type = type;
            v.data.assign(data, data + size);
            p.data[PrinterDataKey(keyName, valueName)] = v;
            p.derived = false;  // a written queue is kept in the file
            save = true;
            return ERROR_SUCCESS;
        }
        return ERROR_INVALID_HANDLE;
    });
}

BOOL CSpoolerStore::GetPrinterDriverW(HANDLE printer, LPWSTR, DWORD level, BYTE* buffer, DWORD bufferSize,
                                      LPDWORD needed)
{
    SpoolerPrinter p;
    if (DWORD error = FindPrinter(printer, p)) return Answer(error);
    if (level != 1) return Answer(ERROR_INVALID_LEVEL);
    CRecordBuffer<DRIVER_INFO_1W> records(1, {p.driver});
    if (!records.Begin(buffer, bufferSize, needed, nullptr)) return FALSE;
    records.Record(0).pName = records.Text(p.driver);
    return TRUE;
}

BOOL CSpoolerStore::DeletePrinterDriverExW(LPWSTR, LPWSTR, LPWSTR driverName, DWORD, DWORD)
{
    if (!driverName) return Answer(ERROR_INVALID_PARAMETER);
    const std::wstring name = driverName;
    return Answer(Modify([&](SpoolerState& state, bool& save) -> DWORD {
        bool used = false;
        for (const auto& p : state.printers) used = used || EqualsNoCase(p.driver, name);
        return RemoveUnlessUsed(
            state.drivers, name, [](const SpoolerDriver& d) { return d.name; }, used, ERROR_PRINTER_DRIVER_IN_USE,
            ERROR_UNKNOWN_PRINTER_DRIVER, save);
    }));
}

BOOL CSpoolerStore::GetPrinterDriverDirectoryW(LPWSTR, LPWSTR, DWORD level, BYTE* buffer, DWORD bufferSize,
                                               LPDWORD needed)
{
    if (level != 1) {
        ZRWinApi::SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const std::wstring folder = ZRUtils::Utf8ToWide(Folder() + "/drivers");
    const DWORD bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
    if (needed) *needed = bytes;
    if (!buffer || bufferSize < bytes) {
        ZRWinApi::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, folder.c_str(), bytes);
    return TRUE;
}

BOOL CSpoolerStore::EnumPrinterDriversW(LPWSTR, LPWSTR, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                                        LPDWORD returned)
{
    if (level != 6) {
        ZRWinApi::SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const SpoolerState state = Load();
    std::vector<std::wstring> texts;
    for (const auto& d : state.drivers) texts.insert(texts.end(), {d.name, d.monitor, d.hardwareId, d.manufacturer});
    CRecordBuffer<DRIVER_INFO_6W> records(state.drivers.size(), texts);
    if (!records.Begin(buffer, bufferSize, needed, returned)) return FALSE;
    for (size_t i = 0; i < state.drivers.size(); ++i) {
        auto& r = records.Record(i);
        r.cVersion = 3;
        r.pName = records.Text(state.drivers[i].name);
        r.pMonitorName = records.Text(state.drivers[i].monitor);
        r.pszHardwareID = records.Text(state.drivers[i].hardwareId);
        r.pszMfgName = records.Text(state.drivers[i].manufacturer);
    }
    return TRUE;
}

BOOL CSpoolerStore::GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed)
{
    SpoolerPrinter p;
    if (DWORD error = FindPrinter(printer, p)) return Answer(error);
    if (level != 2) return Answer(ERROR_INVALID_LEVEL);
    return WritePrinterRecords(level, {p}, {}, buffer, bufferSize, needed, nullptr);
}

BOOL CSpoolerStore::SetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD command)
{
    Handle* handle = Lookup(printer);
    if (handle && !handle->transceive && level == 2 && command == 0) return SetPrinterPort(handle->name, info);
    if (!handle || handle->transceive || level != 0 || command != PRINTER_CONTROL_PURGE) {
        ZRWinApi::SetLastError(handle ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::wstring name = handle->name;
    return Answer(Modify([&](SpoolerState& state, bool& save) -> DWORD {
        for (auto& p : state.printers)
            if (EqualsNoCase(p.name, name)) {
                save = !p.jobs.empty();
                p.jobs.clear();
                return ERROR_SUCCESS;
            }
        return ERROR_INVALID_HANDLE;
    }));
}

BOOL CSpoolerStore::SetPrinterPort(const std::wstring& name, const BYTE* info)
{
    const auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    if (!in || !in->pPortName || !*in->pPortName) return Answer(ERROR_INVALID_PARAMETER);
    const std::wstring port = in->pPortName;
    return Answer(Modify([&](SpoolerState& state, bool& save) -> DWORD {
        if (!IsKnownPort(state, port)) return ERROR_UNKNOWN_PORT;
        for (auto& p : state.printers)
            if (EqualsNoCase(p.name, name)) {
                save = p.port != port || p.derived;
                p.port = port;
                p.derived = false;
                return ERROR_SUCCESS;
            }
        return ERROR_INVALID_HANDLE;
    }));
}

BOOL CSpoolerStore::EnumJobsW(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level, BYTE* buffer,
                              DWORD bufferSize, LPDWORD needed, LPDWORD returned)
{
    SpoolerPrinter p;
    if (DWORD error = FindPrinter(printer, p)) return Answer(error);
    const size_t first = firstJob < p.jobs.size() ? firstJob : p.jobs.size();
    const size_t count = jobCount < p.jobs.size() - first ? jobCount : p.jobs.size() - first;
    const std::vector<SpoolerJob> jobs(p.jobs.begin() + first, p.jobs.begin() + first + count);
    return WriteJobRecords(level, p.name, jobs, buffer, bufferSize, needed, returned);
}

BOOL CSpoolerStore::GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed)
{
    SpoolerPrinter p;
    if (DWORD error = FindPrinter(printer, p)) return Answer(error);
    for (const auto& j : p.jobs)
        if (j.id == jobId) return WriteJobRecords(level, p.name, {j}, buffer, bufferSize, needed, nullptr);
    return Answer(ERROR_INVALID_PARAMETER);
}

BOOL CSpoolerStore::DeleteMonitorW(LPWSTR, LPWSTR, LPWSTR monitorName)
{
    if (!monitorName) return Answer(ERROR_INVALID_PARAMETER);
    const std::wstring name = monitorName;
    return Answer(Modify([&](SpoolerState& state, bool& save) -> DWORD {
        bool used = false;
        for (const auto& p : state.ports) used = used || EqualsNoCase(p.monitor, name);
        return RemoveUnlessUsed(
            state.monitors, name, [](const std::wstring& m) { return m; }, used, ERROR_PRINT_MONITOR_IN_USE,
            ERROR_UNKNOWN_PRINT_MONITOR, save);
    }));
}

BOOL CSpoolerStore::EnumPorts(LPWSTR, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed, LPDWORD returned)
{
    return WritePortRecords(level, Load().ports, buffer, bufferSize, needed, returned);
}

// ---- records of another spooler's queues ----------------------------------------

bool CSpoolerStore::FindRecord(const std::wstring& printer, SpoolerPrinter& found) const
{
    for (auto& p : Load().printers)
        if (EqualsNoCase(p.name, printer)) {
            found = std::move(p);
            return true;
        }
    return false;
}

DWORD CSpoolerStore::SetRecord(const std::wstring& printer, const std::wstring* driver, LPCWSTR keyName,
                               LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size)
{
    if (keyName && (!*keyName || !valueName || (!data && size))) return ERROR_INVALID_PARAMETER;
    return Modify([&](SpoolerState& state, bool& save) -> DWORD {
        SpoolerPrinter* entry = nullptr;
        for (auto& p : state.printers)
            if (EqualsNoCase(p.name, printer)) entry = &p;
        if (!entry) {
            state.printers.emplace_back();
            entry = &state.printers.back();
            entry->name = printer;
        }
        if (driver) entry->driver = *driver;
        if (driver && !driver->empty()) AddDriverName(state, *driver);
        if (keyName) {
            SpoolerValue v;
            v.type = type;
            v.data.assign(data, data + size);
            entry->data[PrinterDataKey(keyName, valueName)] = v;
        }
        entry->derived = false;
        save = true;
        return ERROR_SUCCESS;
    });
}

DWORD CSpoolerStore::ForgetRecord(const std::wstring& printer)
{
    return Modify([&](SpoolerState& state, bool& save) -> DWORD {
        for (auto it = state.printers.begin(); it != state.printers.end(); ++it)
            if (EqualsNoCase(it->name, printer)) {
                state.printers.erase(it);
                save = true;
                break;
            }
        return ERROR_SUCCESS;
    });
}

// ---- installation ------------------------------------------------------------

HANDLE CSpoolerStore::AddPrinterW(LPWSTR, DWORD level, BYTE* info)
{
    if (level != 2) return Answer(ERROR_INVALID_LEVEL), nullptr;
    const auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    if (!in || !in->pPrinterName || !*in->pPrinterName) return Answer(ERROR_INVALID_PRINTER_NAME), nullptr;
    if (!in->pDriverName || !*in->pDriverName) return Answer(ERROR_UNKNOWN_PRINTER_DRIVER), nullptr;
    const std::wstring port = in->pPortName ? in->pPortName : L"";
    SpoolerPrinter added;
    added.name = in->pPrinterName;
    added.port = port;
    added.driver = in->pDriverName;
    const DWORD error = Modify([&](SpoolerState& state, bool& save) -> DWORD {
        for (const auto& p : state.printers)
            if (EqualsNoCase(p.name, added.name)) return ERROR_PRINTER_ALREADY_EXISTS;
        if (!IsKnownPort(state, port)) return ERROR_UNKNOWN_PORT;
        AddDriverName(state, added.driver);
        state.printers.push_back(added);
        save = true;
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS) return Answer(error), nullptr;
    HANDLE handle = nullptr;
    return OpenPrinterW(added.name.data(), &handle, nullptr) ? handle : nullptr;
}

BOOL CSpoolerStore::DeletePrinter(HANDLE printer)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->transceive) return Answer(ERROR_INVALID_HANDLE);
    const std::wstring name = handle->name;
    return Answer(Modify([&](SpoolerState& state, bool& save) -> DWORD {
        for (auto it = state.printers.begin(); it != state.printers.end(); ++it) {
            if (!EqualsNoCase(it->name, name)) continue;
            if (it->derived) return ERROR_NOT_SUPPORTED;  // the device tree's queue comes back with its node
            state.printers.erase(it);
            save = true;
            return ERROR_SUCCESS;
        }
        return ERROR_INVALID_HANDLE;
    }));
}

BOOL CSpoolerStore::XcvDataW(HANDLE xcv, LPCWSTR dataName, const BYTE* input, DWORD inputSize, BYTE* output,
                             DWORD outputSize, LPDWORD outputNeeded, LPDWORD status)
{
    Handle* handle = Lookup(xcv);
    if (!handle || !handle->transceive) return Answer(ERROR_INVALID_HANDLE);
    if (!dataName || !status) return Answer(ERROR_INVALID_PARAMETER);
    if (outputNeeded) *outputNeeded = 0;
    const std::wstring command = dataName;
    std::wstring port = PortNameOfXcvInput(input, inputSize);
    if (port.empty() && !handle->monitor) port = handle->name;
    const std::wstring monitor = handle->monitor ? handle->name : L"";
    *status = Modify([&](SpoolerState& state, bool& save) -> DWORD {
        auto found = state.ports.end();
        for (auto it = state.ports.begin(); it != state.ports.end(); ++it)
            if (EqualsNoCase(it->name, port)) found = it;
        if (command == L"AddPort") {
            if (!handle->monitor || port.empty()) return ERROR_INVALID_PARAMETER;
            if (found != state.ports.end()) return ERROR_ALREADY_EXISTS;
            state.ports.push_back({port, monitor, L"", std::vector<BYTE>(input, input + inputSize)});
            save = true;
            return ERROR_SUCCESS;
        }
        if (command == L"ConfigPort") {
            if (found == state.ports.end()) return ERROR_UNKNOWN_PORT;
            found->data.assign(input, input + inputSize);
            save = true;
            return ERROR_SUCCESS;
        }
        // A port's questions: whether the maker's discovery monitor keeps it,
        // and the standard TCP/IP monitor's record of it.
        if (command == L"IsQMDiscoPort" || command == L"GetConfigInfo") {
            if (found == state.ports.end()) return ERROR_UNKNOWN_PORT;
            const bool disco = StartsWithNoCase(found->monitor, kDiscoveryMonitorPrefix);
            if (command == L"IsQMDiscoPort") {
                if (outputNeeded) *outputNeeded = sizeof(DWORD);
                if (!output || outputSize < sizeof(DWORD)) return ERROR_INSUFFICIENT_BUFFER;
                const DWORD answer = disco ? 1 : 0;
                std::memcpy(output, &answer, sizeof(answer));
                return ERROR_SUCCESS;
            }
            if (!EqualsNoCase(found->monitor, GetTcpIpPortMonitorName()) || found->data.size() != kTcpIpPortDataSize)
                return ERROR_NOT_SUPPORTED;
            if (outputNeeded) *outputNeeded = kTcpIpPortDataSize;
            if (!output || outputSize < kTcpIpPortDataSize) return ERROR_INSUFFICIENT_BUFFER;
            std::memcpy(output, found->data.data(), kTcpIpPortDataSize);
            return ERROR_SUCCESS;
        }
        if (command == L"DeletePort") {
            if (found == state.ports.end()) return ERROR_UNKNOWN_PORT;
            for (const auto& p : state.printers)
                if (EqualsNoCase(p.port, port)) return ERROR_BUSY;
            state.ports.erase(found);
            save = true;
            return ERROR_SUCCESS;
        }
        return ERROR_NOT_SUPPORTED;
    });
    return TRUE;
}

// ---- jobs ----------------------------------------------------------------------

void CSpoolerStore::DropJob(const std::wstring& printer, DWORD jobId)
{
    Modify([&](SpoolerState& state, bool& save) -> DWORD {
        for (auto& p : state.printers)
            if (EqualsNoCase(p.name, printer))
                for (auto it = p.jobs.begin(); it != p.jobs.end(); ++it)
                    if (it->id == jobId) {
                        p.jobs.erase(it);
                        save = true;
                        return ERROR_SUCCESS;
                    }
        return ERROR_SUCCESS;
    });
}

DWORD CSpoolerStore::StartDocPrinterW(HANDLE printer, DWORD level, BYTE* docInfo)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->transceive) return Answer(ERROR_INVALID_HANDLE), 0;
    if (level != 1) return Answer(ERROR_INVALID_LEVEL), 0;
    if (handle->jobId != 0) return Answer(ERROR_INVALID_PARAMETER), 0;  // one document at a time
    const auto* doc = reinterpret_cast<const DOC_INFO_1W*>(docInfo);
    SpoolerJob job;
    job.status = JOB_STATUS_SPOOLING;
    job.document = doc && doc->pDocName ? doc->pDocName : L"";
    const std::wstring name = handle->name;
    const DWORD error = Modify([&](SpoolerState& state, bool& save) -> DWORD {
        for (auto& p : state.printers)
            if (EqualsNoCase(p.name, name)) {
                job.id = state.nextJobId++;
                p.jobs.push_back(job);
                p.derived = false;
                save = true;
                return ERROR_SUCCESS;
            }
        return ERROR_INVALID_HANDLE;
    });
    if (error != ERROR_SUCCESS) return Answer(error), 0;
    handle->jobId = job.id;
    handle->document.clear();
    return job.id;
}

BOOL CSpoolerStore::StartPagePrinter(HANDLE printer)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->transceive) return Answer(ERROR_INVALID_HANDLE);
    return Answer(handle->jobId != 0 ? ERROR_SUCCESS : ERROR_SPL_NO_STARTDOC);
}

BOOL CSpoolerStore::EndPagePrinter(HANDLE printer)
{
    return StartPagePrinter(printer);
}

BOOL CSpoolerStore::WritePrinter(HANDLE printer, const void* data, DWORD size, LPDWORD written)
{
    if (written) *written = 0;
    Handle* handle = Lookup(printer);
    if (!handle || handle->transceive) return Answer(ERROR_INVALID_HANDLE);
    if (handle->jobId == 0) return Answer(ERROR_SPL_NO_STARTDOC);
    if (!data && size) return Answer(ERROR_INVALID_PARAMETER);
    const BYTE* bytes = static_cast<const BYTE*>(data);
    handle->document.insert(handle->document.end(), bytes, bytes + size);
    if (written) *written = size;
    return TRUE;
}

BOOL CSpoolerStore::EndDocPrinter(HANDLE printer)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->transceive) return Answer(ERROR_INVALID_HANDLE);
    if (handle->jobId == 0) return Answer(ERROR_SPL_NO_STARTDOC);
    const DWORD jobId = handle->jobId;
    handle->jobId = 0;
    // The document is "printed" into the store's folder, written whole or not at all.
    const ZRWinApi::CUniqueFd folder = ZRUtils::OpenFolderCreating(ZRUtils::Utf8ToWide(Folder() + "/printed"));
    const bool written =
        folder.IsValid() && ZRUtils::ReplaceFileAt(folder.Get(), std::to_string(jobId) + ".prn",
                                                   std::string(handle->document.begin(), handle->document.end()));
    handle->document.clear();
    DropJob(handle->name, jobId);
    return Answer(written ? ERROR_SUCCESS : ERROR_CANTWRITE);
}

}  // namespace ZRDeviceManager
