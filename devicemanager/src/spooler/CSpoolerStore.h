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
// Jobs: a document is queued from StartDocPrinterW (status spooling) and, at
// EndDocPrinterW, "printed": its bytes are written to
// "<folder>/printed/<job id>.prn" and the job leaves the queue. Nothing but
// the program makes the store's queues: a purge, as a removal, goes by name.
//
// Thread-safe (one lock); writes replace the file atomically under an
// exclusive lock of "<folder>/spooler.lock", so processes share the store.
// That lock is waited for within a call's bound (the store's time-out, or
// less within the caller's CSpoolerCallLimit), and tried once only in an
// operation that found a lock held (CSpoolerOperation): past it a call that
// changes the store fails with ERROR_TIMEOUT, with a trace line naming the
// file. Reads take no lock.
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

struct SpoolerJob {
    DWORD id = 0;
    DWORD status = 0;  // JOB_STATUS_* bits
    std::wstring document;
};

struct SpoolerPrinter {
    std::wstring name;
    std::wstring port;
    std::wstring driver;
    std::vector<SpoolerJob> jobs;               // queued, in order
    std::map<std::wstring, SpoolerValue> data;  // "KEY\VALUE" in upper case -> value
    bool derived = false;                       // from the device tree, not in the file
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
    std::vector<BYTE> data;  // the monitor's record of the port ("AddPort" input)
};

struct SpoolerState {
    std::vector<SpoolerPrinter> printers;
    std::vector<SpoolerDriver> drivers;
    std::vector<std::wstring> monitors;
    std::vector<SpoolerPort> ports;
    DWORD nextJobId = 1;
};

class CSpoolerStore : public ZRWinApi::ISpoolerApi {
public:
    // An empty folder takes the default (read at every call, so tests may set
    // TESSFOLD_SPOOLER_DIR).
    // Without `deriveQueues` the device tree's USB queues are left out (a
    // store that only keeps records of another spooler's queues).
    // `timeoutMs`: a call's bound for the folder's lock.
    explicit CSpoolerStore(std::string folder = {}, bool deriveQueues = true, DWORD timeoutMs = 10000)
        : m_folder(std::move(folder)), m_deriveQueues(deriveQueues), m_timeoutMs(timeoutMs)
    {
    }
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
    HANDLE AddPrinterW(LPWSTR server, DWORD level, BYTE* info) override;
    BOOL DeletePrinter(HANDLE printer) override;
    BOOL XcvDataW(HANDLE xcv, LPCWSTR dataName, const BYTE* input, DWORD inputSize, BYTE* output, DWORD outputSize,
                  LPDWORD outputNeeded, LPDWORD status) override;
    DWORD StartDocPrinterW(HANDLE printer, DWORD level, BYTE* docInfo) override;
    BOOL StartPagePrinter(HANDLE printer) override;
    BOOL WritePrinter(HANDLE printer, const void* data, DWORD size, LPDWORD written) override;
    BOOL EndPagePrinter(HANDLE printer) override;
    BOOL EndDocPrinter(HANDLE printer) override;
    BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed) override;

    // Records of a queue kept by name, for a spooler that has no place for
    // them (printer data, the driver a queue was added with). SetRecord makes
    // the entry when missing and lists a driver it names among the drivers,
    // so that the driver can be removed once no queue uses it; ForgetRecord
    // removes the entry. Both answer ERROR_SUCCESS or why not.
    bool FindRecord(const std::wstring& printer, SpoolerPrinter& found) const;
    DWORD SetRecord(const std::wstring& printer, const std::wstring* driver, LPCWSTR keyName, LPCWSTR valueName,
                    DWORD type, const BYTE* data, DWORD size);
    DWORD ForgetRecord(const std::wstring& printer);

    // The folder in use and the state as the facade shows it (tests).
    std::string Folder() const;
    SpoolerState Load() const;
    bool Save(const SpoolerState& state) const;

private:
    struct Handle {
        bool transceive = false;  // ",XcvMonitor <name>" / ",XcvPort <name>"
        bool monitor = false;     // ",XcvMonitor <name>"
        std::wstring name;
        DWORD jobId = 0;  // the document in progress
        std::vector<BYTE> document;
    };
    Handle* Lookup(HANDLE printer);
    // The printer a handle names: ERROR_SUCCESS or ERROR_INVALID_HANDLE.
    DWORD FindPrinter(HANDLE printer, SpoolerPrinter& found);
    // Loads, lets `change` edit the state and saves it when it answers true,
    // all under the file lock; ERROR_TIMEOUT when that lock is not had.
    template <typename F>
    DWORD Modify(F change);

    // SetPrinterW level 2: the queue moves to the info's port.
    BOOL SetPrinterPort(const std::wstring& name, const BYTE* info);
    // Removes a job from its printer's queue.
    void DropJob(const std::wstring& printer, DWORD jobId);

    std::string m_folder;
    bool m_deriveQueues = true;
    DWORD m_timeoutMs = 10000;
    mutable std::recursive_mutex m_lock;
    std::set<Handle*> m_handles;
};

// The process's store (the file-backed spooler when it is chosen).
CSpoolerStore& DefaultSpoolerStore();

}  // namespace ZRDeviceManager
