// The print spooler of this platform: a file-backed store of printers (print
// queues), their printer data and job counts, printer drivers, port monitors
// and ports, behind the spooler facade.
//
// The store is the file "spooler.ini" in the folder TESSFOLD_SPOOLER_DIR
// (default $XDG_CONFIG_HOME/tessfold/spooler, else ~/.config/tessfold/spooler).
// The print queues of USB printers need no file entry: every print-queue node
// of the device tree has a queue, named after its driver description
// (" (Copy n)" for repeats), with printer data "PnPData"/"DeviceInstanceId" =
// the node's instance ID, its port (the node's "PortName", monitor "USB
// Monitor") and its driver. A file entry with the same "DeviceInstanceId"
// replaces that queue; a write to a derived queue stores it in the file.
//
// Thread-safe (one lock); writes replace the file atomically under an
// exclusive lock of "<folder>/spooler.lock", so processes share the store.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/winapi/ISpoolerApi.h"

namespace ZRDeviceManager {

struct SpoolerValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct SpoolerPrinter {
    std::wstring name;
    std::wstring port;
    std::wstring driver;
    DWORD jobs = 0;
    std::map<std::wstring, SpoolerValue> data;  // "KEY\VALUE" in upper case -> value
    bool derived = false;                        // from the device tree, not in the file
};

struct SpoolerDriver {
    std::wstring name;
    std::wstring monitor;
    std::wstring hardwareId;
    std::wstring manufacturer;
};

struct SpoolerPort {
    std::wstring name;
    std::wstring monitor;
    std::wstring description;
};

struct SpoolerState {
    std::vector<SpoolerPrinter> printers;
    std::vector<SpoolerDriver> drivers;
    std::vector<std::wstring> monitors;
    std::vector<SpoolerPort> ports;
};

class CSpoolerStore : public ZRWinApi::ISpoolerApi {
public:
    // An empty folder takes the default (read at every call, so tests may set
    // TESSFOLD_SPOOLER_DIR).
    explicit CSpoolerStore(std::string folder = {}) : m_folder(std::move(folder)) {}
    ~CSpoolerStore() override;

    BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) override;
    BOOL ClosePrinter(HANDLE printer) override;
    BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                       LPDWORD returned) override;
    DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, BYTE* data, DWORD size,
                            LPDWORD needed) override;
    DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, const BYTE* data,
                            DWORD size) override;
    BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                           LPDWORD needed) override;
    BOOL DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driverName, DWORD deleteFlag,
                                DWORD versionFlag) override;
    BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                                    LPDWORD needed) override;
    BOOL EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                             LPDWORD needed, LPDWORD returned) override;
    BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed) override;
    BOOL SetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD command) override;
    BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level, BYTE* buffer, DWORD bufferSize,
                   LPDWORD needed, LPDWORD returned) override;
    BOOL DeleteMonitorW(LPWSTR server, LPWSTR environment, LPWSTR monitorName) override;
    BOOL EnumPorts(LPWSTR server, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                   LPDWORD returned) override;

    // The folder in use and the state as the facade shows it (tests).
    std::string Folder() const;
    SpoolerState Load() const;
    bool Save(const SpoolerState& state) const;

private:
    struct Handle {
        bool transceive = false;  // ",XcvMonitor <name>" / ",XcvPort <name>"
        std::wstring name;
    };
    Handle* Lookup(HANDLE printer);
    // The printer a handle names: ERROR_SUCCESS or ERROR_INVALID_HANDLE.
    DWORD FindPrinter(HANDLE printer, SpoolerPrinter& found);
    // Loads, lets `change` edit the state and saves it when it answers true,
    // all under the file lock.
    template <typename F>
    DWORD Modify(F change);

    std::string m_folder;
    mutable std::recursive_mutex m_lock;
    std::set<Handle*> m_handles;
};

// The spooler facade the device manager calls: g_pSpoolerApi.
ZRWinApi::ISpoolerApi* SpoolerApi();

}  // namespace ZRDeviceManager
