// The print spooler over CUPS (libcups): printers are CUPS queues, a printer's
// port is its queue's device URI and its driver the queue's make-and-model
// (or the driver the queue was added with), jobs are CUPS jobs.
//
// What CUPS has no place for is kept in a store of records of our own
// (CSpoolerStore without the device tree's queues, in "<spooler folder>/cups"):
// printer data by queue name, the driver a queue was added with, port
// monitors, their ports and drivers. A queue's record holds the uuid of the
// queue we made: another queue of that name is never taken for it, shown
// with it, removed or purged in its place, nor its jobs listed as its. A USB
// queue's "PnPData"/"DeviceInstanceId" is derived: the print-queue node of
// the device tree whose USB serial number is the queue's device URI "serial="
// value.
//
// Every call has its own connection and ends by the time-out given (10 s by
// default, overshot by at most 0.05 s): a server that stops answering gives
// ERROR_TIMEOUT, one that is gone RPC_S_SERVER_UNAVAILABLE; nothing waits
// longer. A job is held until its document is whole, and one whose document
// cannot be finished is cancelled. A release whose answer is lost is followed
// by a look at the job on a fresh connection: EndDocPrinterW succeeds when
// the server let it go, and fails with ERROR_IO_PENDING when it cannot be
// known (the job may print; it is cancelled later only if still held). What a call could not undo because the
// server did not answer (a job to cancel, a job whose creation was not
// answered, a queue whose addition or removal was not answered) is kept in
// the journal of the records folder (CSpoolerJournal), written before the
// request, and finished first by the next call of any process that the
// server answers. A queue addition that fails after it was sent removes the
// queue it may have made in the same call, in a part of its time kept for
// that, when the server answers and the queue carries the entry's token.
// Thread-safe; a handle's document is written by one thread at a time.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "spooler/CSpoolerJournal.h"
#include "spooler/CSpoolerStore.h"

struct _ipp_s;  // libcups' ipp_t

namespace ZRDeviceManager {

class CCupsSpooler : public ZRWinApi::ISpoolerApi {
public:
    // `server`: a host name, "host:port" or a socket path; empty takes
    // libcups' own choice (CUPS_SERVER, client.conf, the default socket).
    // `recordsFolder` empty: "<spooler store folder>/cups".
    CCupsSpooler(std::string server, std::string recordsFolder, DWORD timeoutMs = 10000);
    ~CCupsSpooler() override;

    // The server libcups would use by default.
    static std::string DefaultServer();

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

    const std::string& Server() const { return m_server; }

private:
    struct Handle;
    struct Queue;
    struct Job;
    class CConnection;

    Handle* Lookup(HANDLE printer);
    // A call's time: its bound, or less within the caller's limit.
    DWORD CallTime() const;
    // The queue a printer handle names: ERROR_SUCCESS or the error.
    DWORD FindQueue(Handle* handle, Queue& queue);
    DWORD QueryQueue(const std::wstring& name, Queue& queue);
    DWORD QueryQueues(std::vector<Queue>& queues);
    // The queue of that name, asked on the connection: ERROR_SUCCESS, or
    // `notFound` when there is none, or the error.
    static DWORD QueueOn(CConnection& connection, const std::string& name, DWORD notFound, Queue& queue);
    static std::vector<Queue> QueuesOf(::_ipp_s* response);
    // Job `id` of queue `name`, asked on the connection: ERROR_SUCCESS, or
    // `notFound` when the server has no such job, or the error.
    static DWORD JobOn(CConnection& connection, const std::string& name, int id, DWORD notFound, Job& job);
    // The jobs of this user on queue `name` not yet ended, asked on the connection.
    static DWORD JobsOn(CConnection& connection, const std::string& name, std::vector<Job>& jobs);
    static std::vector<Job> JobsOf(::_ipp_s* response);
    // The queue with our record of it, when the record is this queue's.
    SpoolerPrinter PrinterOf(const Queue& queue) const;
    // The uuid that proves a handle's queue the program's: the one our record
    // of it holds (`recorded`), else (a record of an earlier version, or
    // none) the handle's.
    std::string ProofOf(const Handle* handle, bool& recorded) const;
    // The same for the queue's jobs, which a purge reaches by the name alone:
    // without any record of ours, only a USB queue of a device node (the
    // program's by its device) is proven; empty when nothing proves it.
    std::string JobsProofOf(const Handle* handle) const;
    // Whether the queue that answers to `name` now, asked on the connection,
    // is the one of `uuid` (an empty one proves nothing): ERROR_SUCCESS with
    // `ours`, `notFound` when no queue answers, or the error. Another is left
    // alone, with a trace line that ends in `kept`.
    static DWORD Proven(CConnection& connection, const std::string& name, const std::string& uuid, DWORD notFound,
                        const char* kept, bool& ours);
    // What a release whose answer was lost did, asked on a fresh connection:
    // ERROR_SUCCESS when the server let the job go, `failed` when it holds
    // or dropped it, ERROR_IO_PENDING when it does not answer either.
    DWORD ReleaseOutcome(const std::string& name, int job, DWORD timeoutMs, DWORD failed);
    // Ends the handle's document, cancelling its job when asked to, within the time given.
    void EndDocument(Handle* handle, bool cancel, DWORD timeoutMs);
    // Cancels the job of the entry, within the time given; one the server
    // does not answer for stays in the journal.
    void CancelJob(const SpoolerUndo& entry, DWORD timeoutMs);
    // The start of every call that reaches the server: a connection that
    // ends by `timeoutMs` from now, on which what earlier calls left in the
    // journal is finished first (Settle). ERROR_SUCCESS, or why the call
    // cannot go on: the journal cannot be read or written, or the server
    // does not answer.
    DWORD Connect(std::unique_ptr<CConnection>& connection, DWORD timeoutMs);
    // Finishes the journal's entries on the connection until `until`, but
    // those of work still under way (here or in a live process); the rest
    // stays for a later call. The time-out of a server that does not answer;
    // a request that fails on a fresh connection too ends the finishing, and
    // the call goes on, on another fresh connection (each made, in place of
    // the one given, to end by the call's deadline), or fails with
    // RPC_S_SERVER_UNAVAILABLE when the server takes none.
    DWORD Settle(std::unique_ptr<CConnection>& connection, std::chrono::steady_clock::time_point until,
                 std::chrono::steady_clock::time_point deadline);
    // `later`: not now, while a live process may be making the job it would take.
    DWORD SettleEntry(CConnection& connection, const SpoolerUndo& entry, const std::vector<SpoolerUndo>& journal,
                      bool& later);
    // Entries of this process's work under way, which Settle leaves alone;
    // the journal's lock is waited for until the deadline.
    // ERROR_SUCCESS, ERROR_TIMEOUT (the lock not had) or ERROR_CANTWRITE.
    DWORD Begin(const SpoolerUndo& entry, std::chrono::steady_clock::time_point deadline);
    // `to` in the place of `from`, under way as it was.
    bool Replace(const SpoolerUndo& from, const SpoolerUndo& to, std::chrono::steady_clock::time_point deadline);
    void End(const SpoolerUndo& entry, bool done, std::chrono::steady_clock::time_point deadline);
    // This process's work, or another live process's.
    bool UnderWay(const SpoolerUndo& entry);
    // Ends the handle's queue addition: the queue has an owner now.
    void Owned(Handle* handle, std::chrono::steady_clock::time_point deadline);
    // Removes, within the time given and on a connection of its own, the
    // queue an addition that failed may have made, when it is proven the
    // entry's; false when the server did not answer (the entry stays for a
    // later call).
    bool UndoAdd(const SpoolerUndo& entry, DWORD timeoutMs);
    // The ids of the queue's jobs whose printing is under way: this
    // process's, and those of the journal (any process's).
    std::set<int> JobsUnderWay(const std::string& queue, const std::vector<SpoolerUndo>& journal);
    // A live process, this one or another, is making a job on the queue.
    bool CreatingOn(const std::string& queue, const std::vector<SpoolerUndo>& journal);

    std::string m_server;
    DWORD m_timeoutMs;
    CSpoolerStore m_records;
    std::mutex m_lock;
    std::set<Handle*> m_handles;
    CSpoolerJournal m_journal;
    std::vector<SpoolerUndo> m_working;
};

}  // namespace ZRDeviceManager
