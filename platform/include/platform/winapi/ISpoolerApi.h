// The print spooler facade, reached through ZRWinApi::g_pSpoolerApi.
// Its operations are added by the components that first call them, each
// with its forwarder in CSpoolerApiWrapper.
//
// What every caller gets from the CUPS back end (the device manager's
// CCupsSpooler, chosen at start-up wherever the machine has CUPS):
// - Each call ends by its bound, 10 s by default (overshot by at most
//   0.05 s), with ERROR_TIMEOUT when the server stopped answering and
//   RPC_S_SERVER_UNAVAILABLE when it is gone; nothing waits longer.
//   WritePrinter's bound counts per call; EndDocPrinter and a
//   StartDocPrinterW that fails keep part of theirs (at most 2 s) to cancel
//   the job. Within one listing of the installed printers, the first
//   time-out ends the spooler calls of the rest of the listing at once.
// - A request the server's answer to which is not read while the call
//   still has time (a server under load answers in pieces; the connection
//   broke) is asked again on a fresh connection, at most six times in all,
//   each waiting for the pieces twice as long as the one before, but never
//   longer than a quarter of the call's time left. A request that only
//   reads is asked again at once. One that changes something is settled by
//   its effect, which the server is asked for first: it succeeded when done
//   and is asked again only when not done, so that nothing is done twice. A
//   queue's addition is done when the queue of its name carries the token it
//   sent, its removal when the queue of the handle's uuid is gone; a job's
//   creation when a job of the queue carries the uuid it sent (that job is
//   the page's: never a second one), its release when the job is no longer
//   held, its cancelling when the job is gone or ended. Not asked again: a
//   queue's change of device URI, a purge of its jobs, the document's bytes.
//   RPC_S_SERVER_UNAVAILABLE then means the server took no fresh connection,
//   kept failing the request so, or its effect could not be told.
// - A caller may bound its calls tighter for a while (CSpoolerCallLimit):
//   each then ends by the nearer of the two.
// - AddPrinterW keeps a part of its bound too (at most 2 s), to remove a
//   queue it made but cannot finish (its answer lost, its record not
//   written); what the server does not answer for then, a later call does.
// - A call may first finish what earlier calls, of this or any process,
//   left undone because the server did not answer (a job to cancel, a job
//   made after its Create-Job was given up, a queue whose addition or
//   removal was not answered), using at most half of its bound; it acts on
//   the job or queue they recorded only, never on work of a process that
//   still runs: a job by the uuid sent with its creation, a queue by its
//   uuid, or before that was known, by a random token sent with its
//   addition, which the server keeps as the queue's organizational unit. A
//   queue that carries neither is left alone, with a trace line. That
//   record is shared under a lock, waited for within that half only: past
//   it (another process finishing it, or one stopped while it holds the
//   lock) the call goes on without finishing it, and a call that must write
//   the record waits for the lock until its bound and fails with
//   ERROR_TIMEOUT past it. A call fails with ERROR_CANTREAD when that record
//   cannot be read, and with ERROR_CANTWRITE when it must write it and cannot; a
//   call that writes nothing (a listing) goes on without finishing it when
//   its folder cannot be written.
// - DeletePrinter, a purge (SetPrinterW, PRINTER_CONTROL_PURGE) and
//   EnumJobsW act only on the queue the program made, at that moment: of the
//   uuid its record holds, else the handle's (for its jobs, without any
//   record, only a USB queue of a device node). Another queue of that name is
//   left alone, its jobs kept and not listed, with a trace line, and the call
//   succeeds (DeletePrinter without a record of ours: ERROR_INVALID_HANDLE).
// - A job is held from StartDocPrinterW until its document is whole and
//   EndDocPrinter releases it; one whose document cannot be finished
//   (failed write, time-out, ClosePrinter without EndDocPrinter, the
//   process killed) is cancelled, by the same call or a later one, and
//   never prints. EndDocPrinter fails with ERROR_IO_PENDING when the
//   server took the document but did not confirm the job's release, nor
//   answered a look at it: the job may print, and is cancelled later only
//   if the server still holds it.
// - The locks of the spooler's shared records (the CUPS spooler's journal
//   and records, the file-backed store) are waited for within a call's
//   bound; past it the call fails with ERROR_TIMEOUT and a trace line names
//   the lock's file. Within one operation (CSpoolerOperation) only the
//   first such wait is made: the operation's later calls try each lock once.
#pragma once

#include <chrono>

#include "platform/WinTypes.h"

// ---- device manager: records of the spooler operations --------------------
constexpr DWORD PRINTER_ENUM_LOCAL = 0x2;
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x4;
constexpr DWORD PRINTER_ACCESS_USE = 0x8;
constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x1;
constexpr DWORD PRINTER_CONTROL_PURGE = 3;
constexpr DWORD DPD_DELETE_UNUSED_FILES = 0x1;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
constexpr DWORD ERROR_UNKNOWN_PRINT_MONITOR = 3000;
constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;
constexpr DWORD ERROR_PRINT_MONITOR_IN_USE = 3008;
constexpr DWORD ERROR_SUCCESS_REBOOT_REQUIRED = 3010;
constexpr DWORD ERROR_SUCCESS_RESTART_REQUIRED = 3011;

// ---- installation and jobs -------------------------------------------------
constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x4;
constexpr DWORD PRINTER_ENUM_NETWORK = 0x40;
constexpr DWORD PRINTER_STATUS_PAUSED = 0x1;
constexpr DWORD PRINTER_STATUS_PRINTING = 0x400;
constexpr DWORD JOB_STATUS_PAUSED = 0x1;
constexpr DWORD JOB_STATUS_ERROR = 0x2;
constexpr DWORD JOB_STATUS_SPOOLING = 0x8;
constexpr DWORD JOB_STATUS_PRINTING = 0x10;
constexpr DWORD JOB_STATUS_PRINTED = 0x80;
constexpr DWORD JOB_STATUS_DELETED = 0x100;
constexpr DWORD JOB_STATUS_COMPLETE = 0x1000;
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;
constexpr DWORD ERROR_UNKNOWN_PORT = 1796;
constexpr DWORD ERROR_PRINTER_ALREADY_EXISTS = 1802;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;
constexpr DWORD ERROR_SPL_NO_ADDJOB = 3004;

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;  // null or "RAW": the bytes as they are; else a MIME type
};

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    void* pDevMode;
    DWORD DesiredAccess;
};
struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    void* pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct DRIVER_INFO_1W {
    LPWSTR pName;
};
struct DRIVER_INFO_6W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
    FILETIME ftDriverDate;
    ULONGLONG dwlDriverVersion;
    LPWSTR pszMfgName;
    LPWSTR pszOEMUrl;
    LPWSTR pszHardwareID;
    LPWSTR pszProvider;
};
struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
struct PORT_INFO_2W {
    LPWSTR pPortName;
    LPWSTR pMonitorName;
    LPWSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};

namespace ZRWinApi {

class ISpoolerApi {
public:
    virtual ~ISpoolerApi() = default;

    // device manager
    virtual BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) = 0;
    virtual BOOL ClosePrinter(HANDLE printer) = 0;
    virtual BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                               LPDWORD returned) = 0;
    virtual DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, BYTE* data,
                                    DWORD size, LPDWORD needed) = 0;
    virtual DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, const BYTE* data,
                                    DWORD size) = 0;
    virtual BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                                   LPDWORD needed) = 0;
    virtual BOOL DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driverName, DWORD deleteFlag,
                                        DWORD versionFlag) = 0;
    virtual BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer,
                                            DWORD bufferSize, LPDWORD needed) = 0;
    virtual BOOL EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                                     LPDWORD needed, LPDWORD returned) = 0;
    virtual BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed) = 0;
    // Level 0 with PRINTER_CONTROL_PURGE drops the queue's jobs; level 2
    // (command 0) moves the queue to the PRINTER_INFO_2W's port and keeps
    // the rest of it.
    virtual BOOL SetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD command) = 0;
    virtual BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level, BYTE* buffer,
                           DWORD bufferSize, LPDWORD needed, LPDWORD returned) = 0;
    virtual BOOL DeleteMonitorW(LPWSTR server, LPWSTR environment, LPWSTR monitorName) = 0;
    virtual BOOL EnumPorts(LPWSTR server, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                           LPDWORD returned) = 0;

    // installation: a queue (level 2: name, port, driver) on a port, and its
    // removal; answers an open handle of the new queue, or null with the last
    // error (ERROR_PRINTER_ALREADY_EXISTS, ERROR_UNKNOWN_PORT ...).
    virtual HANDLE AddPrinterW(LPWSTR server, DWORD level, BYTE* info) = 0;
    virtual BOOL DeletePrinter(HANDLE printer) = 0;
    // A port monitor's transceive call on a ",XcvMonitor NAME" or ",XcvPort
    // NAME" handle; the monitor's answer is in *status, FALSE only when the
    // call itself failed (bad handle).
    virtual BOOL XcvDataW(HANDLE xcv, LPCWSTR dataName, const BYTE* input, DWORD inputSize, BYTE* output,
                          DWORD outputSize, LPDWORD outputNeeded, LPDWORD status) = 0;

    // jobs: one document per handle at a time; StartDocPrinterW answers the
    // job id (0 on failure). GetJobW of a job the spooler no longer knows fails
    // with ERROR_INVALID_PARAMETER.
    virtual DWORD StartDocPrinterW(HANDLE printer, DWORD level, BYTE* docInfo) = 0;
    virtual BOOL StartPagePrinter(HANDLE printer) = 0;
    virtual BOOL WritePrinter(HANDLE printer, const void* data, DWORD size, LPDWORD written) = 0;
    virtual BOOL EndPagePrinter(HANDLE printer) = 0;
    virtual BOOL EndDocPrinter(HANDLE printer) = 0;
    virtual BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD bufferSize,
                         LPDWORD needed) = 0;
};

extern ISpoolerApi* g_pSpoolerApi;

// Bounds the spooler calls this thread makes while it is in scope: each ends
// by the scope's deadline at the latest (with ERROR_TIMEOUT when the server
// has not answered by then), however long its own bound. Scopes nest; the
// nearest deadline holds.
class CSpoolerCallLimit {
public:
    explicit CSpoolerCallLimit(DWORD milliseconds);
    ~CSpoolerCallLimit();
    CSpoolerCallLimit(const CSpoolerCallLimit&) = delete;
    CSpoolerCallLimit& operator=(const CSpoolerCallLimit&) = delete;

    // A call's bound of `milliseconds` within this thread's limit: what is
    // left of it when that is less (0 once it has passed).
    static DWORD Bound(DWORD milliseconds);

private:
    std::chrono::steady_clock::time_point m_outer;  // the enclosing scope's deadline
};

// One operation of many spooler calls made by this thread while it is in
// scope: an install, an uninstall, a listing of the installed printers, a
// test page, a device's lookup, or a whole command that makes several. Once
// a call of the operation found a lock of the spooler's records held past its
// time for it (another process stopped while it holds it), the operation's
// later calls do not wait for a lock again: each tries it once and goes on
// as if it had waited in vain, so the operation spends at most one call's
// bound waiting for locks. Scopes nest: what an inner one
// found holds for the outer one, until the outermost ends. Per thread: the
// calls another thread makes for the operation are not in its scope.
class CSpoolerOperation {
public:
    CSpoolerOperation();
    ~CSpoolerOperation();
    CSpoolerOperation(const CSpoolerOperation&) = delete;
    CSpoolerOperation& operator=(const CSpoolerOperation&) = delete;

    // The deadline of a lock wait of this thread that would end at
    // `deadline`: now when the thread's operation found a lock held.
    static std::chrono::steady_clock::time_point LockDeadline(std::chrono::steady_clock::time_point deadline);
    // A lock wait of this thread ended at its deadline without the lock.
    static void LockHeld();
};

class CSpoolerApiWrapper : public ISpoolerApi {
public:
    explicit CSpoolerApiWrapper(ISpoolerApi* target = g_pSpoolerApi) : m_target(target) {}
    virtual ~CSpoolerApiWrapper() = default;

    // device manager
    BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) override
    {
        return Target()->OpenPrinterW(printerName, printer, defaults);
    }
    BOOL ClosePrinter(HANDLE printer) override { return Target()->ClosePrinter(printer); }
    BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                       LPDWORD returned) override
    {
        return Target()->EnumPrintersW(flags, name, level, buffer, bufferSize, needed, returned);
    }
    DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, BYTE* data, DWORD size,
                            LPDWORD needed) override
    {
        return Target()->GetPrinterDataExW(printer, keyName, valueName, type, data, size, needed);
    }
    DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, const BYTE* data,
                            DWORD size) override
    {
        return Target()->SetPrinterDataExW(printer, keyName, valueName, type, data, size);
    }
    BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                           LPDWORD needed) override
    {
        return Target()->GetPrinterDriverW(printer, environment, level, buffer, bufferSize, needed);
    }
    BOOL DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driverName, DWORD deleteFlag,
                                DWORD versionFlag) override
    {
        return Target()->DeletePrinterDriverExW(server, environment, driverName, deleteFlag, versionFlag);
    }
    BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                                    LPDWORD needed) override
    {
        return Target()->GetPrinterDriverDirectoryW(server, environment, level, buffer, bufferSize, needed);
    }
    BOOL EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                             LPDWORD needed, LPDWORD returned) override
    {
        return Target()->EnumPrinterDriversW(server, environment, level, buffer, bufferSize, needed, returned);
    }
    BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed) override
    {
        return Target()->GetPrinterW(printer, level, buffer, bufferSize, needed);
    }
    BOOL SetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD command) override
    {
        return Target()->SetPrinterW(printer, level, info, command);
    }
    BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level, BYTE* buffer, DWORD bufferSize,
                   LPDWORD needed, LPDWORD returned) override
    {
        return Target()->EnumJobsW(printer, firstJob, jobCount, level, buffer, bufferSize, needed, returned);
    }
    BOOL DeleteMonitorW(LPWSTR server, LPWSTR environment, LPWSTR monitorName) override
    {
        return Target()->DeleteMonitorW(server, environment, monitorName);
    }
    BOOL EnumPorts(LPWSTR server, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                   LPDWORD returned) override
    {
        return Target()->EnumPorts(server, level, buffer, bufferSize, needed, returned);
    }
    HANDLE AddPrinterW(LPWSTR server, DWORD level, BYTE* info) override
    {
        return Target()->AddPrinterW(server, level, info);
    }
    BOOL DeletePrinter(HANDLE printer) override { return Target()->DeletePrinter(printer); }
    BOOL XcvDataW(HANDLE xcv, LPCWSTR dataName, const BYTE* input, DWORD inputSize, BYTE* output, DWORD outputSize,
                  LPDWORD outputNeeded, LPDWORD status) override
    {
        return Target()->XcvDataW(xcv, dataName, input, inputSize, output, outputSize, outputNeeded, status);
    }
    DWORD StartDocPrinterW(HANDLE printer, DWORD level, BYTE* docInfo) override
    {
        return Target()->StartDocPrinterW(printer, level, docInfo);
    }
    BOOL StartPagePrinter(HANDLE printer) override { return Target()->StartPagePrinter(printer); }
    BOOL WritePrinter(HANDLE printer, const void* data, DWORD size, LPDWORD written) override
    {
        return Target()->WritePrinter(printer, data, size, written);
    }
    BOOL EndPagePrinter(HANDLE printer) override { return Target()->EndPagePrinter(printer); }
    BOOL EndDocPrinter(HANDLE printer) override { return Target()->EndDocPrinter(printer); }
    BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed) override
    {
        return Target()->GetJobW(printer, jobId, level, buffer, bufferSize, needed);
    }

protected:
    // The spooler called; a wrapper that picks it late overrides this.
    virtual ISpoolerApi* Target() const { return m_target; }

private:
    ISpoolerApi* m_target;
};

}  // namespace ZRWinApi
