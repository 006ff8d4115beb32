#include "spooler/CSpoolerStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/DeviceTree.h"

namespace ZRDeviceManager {
namespace {
CSpoolerStore& Store()
{
    static CSpoolerStore s_store;
    return s_store;
}
}  // namespace
}  // namespace ZRDeviceManager

namespace ZRWinApi {
// The process-wide spooler facade: the store.
ISpoolerApi* g_pSpoolerApi = &ZRDeviceManager::Store();
}  // namespace ZRWinApi

namespace ZRDeviceManager {
namespace {

const wchar_t kUsbMonitor[] = L"USB Monitor";

std::wstring DataKey(const std::wstring& key, const std::wstring& value) { return ToUpper(key + L"\\" + value); }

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
        const std::wstring key = DataKey(L"PnPData", L"DeviceInstanceId");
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
            state.drivers.push_back({driver, L"", node->hardwareIds.empty() ? L"" : node->hardwareIds.front(), node->mfg});
        if (!printer.port.empty()) {
            bool knownPort = false;
            for (const auto& p : state.ports) knownPort = knownPort || EqualsNoCase(p.name, printer.port);
            if (!knownPort) state.ports.push_back({printer.port, kUsbMonitor, L"Virtual printer port for USB"});
        }
    }
    if (!state.ports.empty()) {
        bool knownMonitor = false;
        for (const auto& m : state.monitors) knownMonitor = knownMonitor || EqualsNoCase(m, kUsbMonitor);
        if (!knownMonitor) state.monitors.push_back(kUsbMonitor);
    }
}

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
    DWORD Needed() const { return static_cast<DWORD>(m_needed); }
    // False (ERROR_INSUFFICIENT_BUFFER) when the caller's buffer is short.
    bool Begin(BYTE* buffer, DWORD size)
    {
        if (!buffer || size < m_needed) {
            ZRWinApi::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        std::memset(buffer, 0, m_needed);
        m_buffer = buffer;
        m_next = m_count * sizeof(T);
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

template <typename T>
BOOL Finish(CRecordBuffer<T>& records, BYTE* buffer, DWORD size, LPDWORD needed, LPDWORD returned, DWORD count)
{
    if (needed) *needed = records.Needed();
    if (returned) *returned = 0;
    if (count == 0) return TRUE;
    if (!records.Begin(buffer, size)) return FALSE;
    if (returned) *returned = count;
    return TRUE;
}

// The facade's BOOL answer: TRUE for ERROR_SUCCESS, else FALSE with the error
// as the thread's last error.
BOOL Answer(DWORD error)
{
    if (error == ERROR_SUCCESS) return TRUE;
    ZRWinApi::SetLastError(error);
    return FALSE;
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

// An exclusive lock of the store folder for one read-modify-write.
class CFolderLock {
public:
    explicit CFolderLock(const std::string& folder)
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        m_fd = ::open((folder + "/spooler.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~CFolderLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

ZRWinApi::ISpoolerApi* SpoolerApi()
{
    return ZRWinApi::g_pSpoolerApi ? ZRWinApi::g_pSpoolerApi : &Store();
}

CSpoolerStore::~CSpoolerStore()
{
    for (Handle* h : m_handles) delete h;
}

std::string CSpoolerStore::Folder() const
{
    if (!m_folder.empty()) return m_folder;
    if (const char* dir = std::getenv("TESSFOLD_SPOOLER_DIR"); dir && *dir) return dir;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/tessfold/spooler";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.config/tessfold/spooler";
}

SpoolerState CSpoolerStore::Load() const
{
    SpoolerState state;
    std::ifstream file(Folder() + "/spooler.ini");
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
            if (key == "Jobs") p.jobs = static_cast<DWORD>(std::strtoul(raw.c_str(), nullptr, 10));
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
                p.data[DataKey(ZRUtils::Utf8ToWide(k), ZRUtils::Utf8ToWide(v))] = sv;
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
        }
    }
    AddDerivedQueues(state);
    return state;
}

bool CSpoolerStore::Save(const SpoolerState& state) const
{
    const std::string folder = Folder();
    std::ostringstream out;
    out << "# Print queues, drivers, monitors and ports of Tessfold's spooler store.\n";
    for (const auto& p : state.printers) {
        if (p.derived) continue;
        out << "[Printer]\nName=" << ZRUtils::WideToUtf8(p.name) << "\nPort=" << ZRUtils::WideToUtf8(p.port)
            << "\nDriver=" << ZRUtils::WideToUtf8(p.driver) << "\nJobs=" << p.jobs << "\n";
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
            << "\nDescription=" << ZRUtils::WideToUtf8(p.description) << "\n";
    const std::string path = folder + "/spooler.ini", temp = path + ".tmp";
    {
        std::ofstream file(temp, std::ios::trunc);
        file << out.str();
        if (!file.flush()) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

template <typename F>
DWORD CSpoolerStore::Modify(F change)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CFolderLock fileLock(Folder());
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
            if (monitor)
                for (const auto& m : state.monitors) found = found || EqualsNoCase(m, handle->name);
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
    delete *it;
    m_handles.erase(it);
    return TRUE;
}

BOOL CSpoolerStore::EnumPrintersW(DWORD flags, LPWSTR, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                                  LPDWORD returned)
{
    if (level != 5 || !(flags & PRINTER_ENUM_LOCAL)) {
        ZRWinApi::SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const SpoolerState state = Load();
    std::vector<std::wstring> texts;
    for (const auto& p : state.printers) {
        texts.push_back(p.name);
        texts.push_back(p.port);
    }
    CRecordBuffer<PRINTER_INFO_5W> records(state.printers.size(), texts);
    if (!Finish(records, buffer, bufferSize, needed, returned, static_cast<DWORD>(state.printers.size())))
        return FALSE;
    for (size_t i = 0; i < state.printers.size(); ++i) {
        auto& r = records.Record(i);
        r.pPrinterName = records.Text(state.printers[i].name);
        r.pPortName = records.Text(state.printers[i].port);
    }
    return TRUE;
}

DWORD CSpoolerStore::GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, BYTE* data,
                                       DWORD size, LPDWORD needed)
{
    if (!keyName || !valueName || !needed) return ERROR_INVALID_PARAMETER;
    SpoolerPrinter p;
    if (DWORD error = FindPrinter(printer, p)) return error;
    auto it = p.data.find(DataKey(keyName, valueName));
    if (it == p.data.end()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = it->second.type;
    *needed = static_cast<DWORD>(it->second.data.size());
    if (!data || size < *needed) return ERROR_MORE_DATA;
    std::memcpy(data, it->second.data.data(), it->second.data.size());
    return ERROR_SUCCESS;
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
            p.data[DataKey(keyName, valueName)] = v;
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
    if (!Finish(records, buffer, bufferSize, needed, nullptr, 1)) return FALSE;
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
    if (!Finish(records, buffer, bufferSize, needed, returned, static_cast<DWORD>(state.drivers.size())))
        return FALSE;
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
    CRecordBuffer<PRINTER_INFO_2W> records(1, {p.name, p.port, p.driver});
    if (!Finish(records, buffer, bufferSize, needed, nullptr, 1)) return FALSE;
    auto& r = records.Record(0);
    r.pPrinterName = records.Text(p.name);
    r.pPortName = records.Text(p.port);
    r.pDriverName = records.Text(p.driver);
    r.cJobs = p.jobs;
    return TRUE;
}

BOOL CSpoolerStore::SetPrinterW(HANDLE printer, DWORD level, BYTE*, DWORD command)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->transceive || level != 0 || command != PRINTER_CONTROL_PURGE) {
        ZRWinApi::SetLastError(handle ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::wstring name = handle->name;
    return Answer(Modify([&](SpoolerState& state, bool& save) -> DWORD {
        for (auto& p : state.printers)
            if (EqualsNoCase(p.name, name)) {
                save = p.jobs != 0;
                p.jobs = 0;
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
    if (level != 1) return Answer(ERROR_INVALID_LEVEL);
    const DWORD first = firstJob < p.jobs ? firstJob : p.jobs;
    const DWORD count = jobCount < p.jobs - first ? jobCount : p.jobs - first;
    std::vector<std::wstring> texts;
    for (DWORD i = 0; i < count; ++i) texts.insert(texts.end(), {p.name, L"Job " + std::to_wstring(first + i + 1)});
    CRecordBuffer<JOB_INFO_1W> records(count, texts);
    if (!Finish(records, buffer, bufferSize, needed, returned, count)) return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        auto& r = records.Record(i);
        r.JobId = first + i + 1;
        r.Position = first + i + 1;
        r.pPrinterName = records.Text(p.name);
        r.pDocument = records.Text(L"Job " + std::to_wstring(first + i + 1));
    }
    return TRUE;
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
    if (level != 2) {
        ZRWinApi::SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const SpoolerState state = Load();
    std::vector<std::wstring> texts;
    for (const auto& p : state.ports) texts.insert(texts.end(), {p.name, p.monitor, p.description});
    CRecordBuffer<PORT_INFO_2W> records(state.ports.size(), texts);
    if (!Finish(records, buffer, bufferSize, needed, returned, static_cast<DWORD>(state.ports.size()))) return FALSE;
    for (size_t i = 0; i < state.ports.size(); ++i) {
        auto& r = records.Record(i);
        r.pPortName = records.Text(state.ports[i].name);
        r.pMonitorName = state.ports[i].monitor.empty() ? nullptr : records.Text(state.ports[i].monitor);
        r.pDescription = records.Text(state.ports[i].description);
    }
    return TRUE;
}

}  // namespace ZRDeviceManager
