#include "spooler/CCupsSpooler.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "DeviceManagerLog.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/DeviceTree.h"
#include "spooler/SpoolerListing.h"
#include "spooler/SpoolerRecords.h"
#include "spooler/SpoolerUndo.h"
#include "utils/LiveProcess.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

struct CCupsSpooler::Queue {
    std::wstring name;
    std::wstring deviceUri;
    std::wstring makeAndModel;
    std::string uuid;   // its "printer-uuid"
    std::string token;  // its "printer-organizational-unit": an add entry's token when we made it
    int state = IPP_PSTATE_IDLE;
    int jobs = 0;
};

struct CCupsSpooler::Job {
    int id = 0;
    int state = 0;
    std::string uuid;  // its "job-uuid": the one its creation sent, when we made it
};

namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpClose>;
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDelete>;

const char* const kQueueAttributes[] = {
    "printer-name",     "device-uri",   "printer-make-and-model",     "printer-state",
    "queued-job-count", "printer-uuid", "printer-organizational-unit"};
const char* const kJobAttributes[] = {"job-id", "job-state", "job-name", "job-printer-uri"};
// What tells a job of ours from anyone else's: its uuid.
const char* const kOwnJobAttributes[] = {"job-id", "job-state", "job-uuid"};
const wchar_t kUsbMonitor[] = L"USB Monitor";
// The printer data value of a queue's record that holds the queue's uuid
// (ASCII): what ties the record to the queue we made, and to no other queue
// of that name made since.
const wchar_t kRecordKey[] = L"CUPS";
const wchar_t kRecordUuid[] = L"printer-uuid";

// How long libcups waits at once before it asks whether to go on waiting:
// the granularity of a call's time-out, which it overshoots by at most that.
constexpr double kWaitSliceSeconds = 0.05;

using Clock = std::chrono::steady_clock;

// What is left of a call's time until its deadline, in milliseconds.
DWORD Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

// The deadline of a call given `ms` from now.
Clock::time_point DeadlineIn(DWORD ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Milliseconds since `start`.
long long Elapsed(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The part of a call's time-out kept for cancelling its job.
DWORD CancelTime(DWORD timeoutMs)
{
    return timeoutMs / 4 < 2000 ? timeoutMs / 4 : 2000;
}

// Never ask anyone for a password: the program runs without a terminal.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*)
{
    return nullptr;
}

// The one translation of CUPS answers into the spooler's errors. `response`
// null means the request did not complete: refused (authorisation), timed
// out, or the server gone.
DWORD ErrorOf(http_t* http, bool timedOut, ipp_t* response, DWORD notFound)
{
    // The last status libcups keeps is an earlier request's when this one gave up.
    if (!response && timedOut) return ERROR_TIMEOUT;
    const ipp_status_t status = response ? ippGetStatusCode(response) : cupsLastError();
    if (response && status <= IPP_STATUS_OK_EVENTS_COMPLETE) return ERROR_SUCCESS;
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND: return notFound;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return ERROR_ACCESS_DENIED;
    case IPP_STATUS_ERROR_BAD_REQUEST:
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
    case IPP_STATUS_ERROR_NOT_POSSIBLE: return ERROR_INVALID_PARAMETER;
    default: break;
    }
    if (response) return ERROR_GEN_FAILURE;
    return http && httpError(http) == ETIMEDOUT ? ERROR_TIMEOUT : RPC_S_SERVER_UNAVAILABLE;
}

// The job status bits of an IPP job state.
DWORD JobStatusOf(int state)
{
    switch (state) {
    case IPP_JSTATE_HELD: return JOB_STATUS_PAUSED;
    case IPP_JSTATE_PROCESSING: return JOB_STATUS_PRINTING;
    case IPP_JSTATE_STOPPED: return JOB_STATUS_ERROR;
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED: return JOB_STATUS_DELETED;
    case IPP_JSTATE_COMPLETED: return JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE;
    default:  // pending: queued
        return 0;
    }
}

std::string Narrow(const std::wstring& text)
{
    return ZRUtils::WideToUtf8(text);
}
std::wstring Wide(const char* text)
{
    return text ? ZRUtils::Utf8ToWide(text) : std::wstring();
}

std::string PrinterUri(const std::string& name)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     name.c_str());
    return uri;
}

IppPtr NewRequest(ipp_op_t op, const std::string* printer)
{
    IppPtr request(ippNewRequest(op));
    if (printer)
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     PrinterUri(*printer).c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

template <size_t N>
void RequestAttributes(ipp_t* request, const char* const (&names)[N])
{
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(N), nullptr,
                  names);
}

// Calls `group` with each group of attributes of the tag in a response.
template <typename F>
void ForEachGroup(ipp_t* response, ipp_tag_t tag, F group)
{
    ipp_attribute_t* a = ippFirstAttribute(response);
    while (a) {
        while (a && ippGetGroupTag(a) != tag) a = ippNextAttribute(response);
        if (!a) break;
        std::map<std::string, ipp_attribute_t*> attributes;
        for (; a && ippGetGroupTag(a) == tag; a = ippNextAttribute(response))
            if (ippGetName(a)) attributes[ippGetName(a)] = a;
        group(attributes);
    }
}

std::wstring TextOf(const std::map<std::string, ipp_attribute_t*>& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? std::wstring() : Wide(ippGetString(it->second, 0, nullptr));
}

int NumberOf(const std::map<std::string, ipp_attribute_t*>& attributes, const char* name, int missing)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? missing : ippGetInteger(it->second, 0);
}

// PRINTER_INFO_2's status of a CUPS printer state.
DWORD PrinterStatusOf(int state)
{
    return state == IPP_PSTATE_STOPPED      ? PRINTER_STATUS_PAUSED
           : state == IPP_PSTATE_PROCESSING ? PRINTER_STATUS_PRINTING
                                            : 0;
}

// The "serial=" value of a USB device URI.
std::wstring SerialOfUri(const std::wstring& uri)
{
    if (!StartsWithNoCase(uri, L"usb:")) return {};
    const size_t query = uri.find(L'?');
    if (query == std::wstring::npos) return {};
    for (size_t at = query + 1; at < uri.size();) {
        size_t end = uri.find(L'&', at);
        if (end == std::wstring::npos) end = uri.size();
        if (StartsWithNoCase(uri.substr(at, end - at), L"serial=")) return uri.substr(at + 7, end - at - 7);
        at = end + 1;
    }
    return {};
}

// The instance ID of the print-queue node of the USB device with that
// serial number (its nodes share one container ID).
std::wstring PrintNodeOfSerial(const std::wstring& serial)
{
    if (serial.empty()) return {};
    CDeviceTree& tree = CDeviceTree::Instance();
    std::wstring container;
    for (DWORD handle : tree.GetHandles()) {
        auto node = tree.GetNode(handle);
        if (!node || node->enumerator != L"USB" || node->instanceId.find(L"&MI_") != std::wstring::npos) continue;
        const size_t slash = node->instanceId.rfind(L'\\');
        auto id = node->hardwareKey.find(L"CONTAINERID");
        if (slash != std::wstring::npos && EqualsNoCase(node->instanceId.substr(slash + 1), serial) &&
            id != node->hardwareKey.end())
            container = id->second.text;
    }
    for (DWORD handle : tree.GetHandles()) {
        auto node = tree.GetNode(handle);
        if (!node || node->enumerator != L"USBPRINT" || container.empty()) continue;
        auto id = node->hardwareKey.find(L"CONTAINERID");
        if (id != node->hardwareKey.end() && EqualsNoCase(id->second.text, container)) return node->instanceId;
    }
    return {};
}

// The queue's uuid a record holds; empty in records of earlier versions.
std::string RecordedUuid(const SpoolerPrinter& record)
{
    auto it = record.data.find(PrinterDataKey(kRecordKey, kRecordUuid));
    return it == record.data.end() ? std::string() : std::string(it->second.data.begin(), it->second.data.end());
}

std::string RecordsFolder(std::string folder)
{
    return folder.empty() ? CSpoolerStore().Folder() + "/cups" : folder;
}

}  // namespace

// One connection to the server. Each spooler call on it ends by its
// deadline: libcups waits in short slices (its socket time-outs too) and asks
// between them whether the call still has time.
class CCupsSpooler::CConnection {
public:
    // What a request whose answer was not read did, asked on a fresh connection.
    enum class Effect { Done, NotDone, Unknown };
    using EffectCheck = std::function<Effect(CConnection&)>;

    // Connects; the call that does so has `timeoutMs` from now.
    CConnection(const std::string& server, DWORD timeoutMs) : m_server(server)
    {
        Renew(timeoutMs);
        Open(timeoutMs, kWaitSliceSeconds);
    }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    http_t* Get() const { return m_http.get(); }
    explicit operator bool() const { return m_http != nullptr; }

    // The next call on the connection has `timeoutMs` from now.
    void Renew(DWORD timeoutMs)
    {
        m_deadline = DeadlineIn(timeoutMs);
        m_timedOut = false;
    }

    // The spooler error of a request's response (null: it did not complete).
    DWORD ErrorOf(ipp_t* response, DWORD notFound) const
    {
        return ZRDeviceManager::ErrorOf(m_http.get(), m_timedOut, response, notFound);
    }

    // Sends a request and answers the response, or null with `error`: the
    // failure, or success when the response of a request that changes
    // something was lost but `effect` found the change made. A request
    // libcups gives up on before the call's time is up (under load a
    // server's answer comes in pieces, and libcups waits for the next piece
    // only one of its short slices; or the connection broke) is asked again
    // on a fresh connection, with longer slices, while the call has time: a
    // request that only reads at once; one that changes something only once
    // `effect` found that it did not (when it did, it succeeded).
    IppPtr Do(IppPtr request, const char* resource, DWORD notFound, DWORD& error, const EffectCheck& effect = {})
    {
        const ipp_op_t operation = ippGetOperation(request.get());
        const bool reads = operation == IPP_OP_GET_PRINTER_ATTRIBUTES || operation == IPP_OP_CUPS_GET_PRINTERS ||
                           operation == IPP_OP_GET_JOB_ATTRIBUTES || operation == IPP_OP_GET_JOBS;
        double slice = kWaitSliceSeconds;
        for (int asked = 1;; ++asked) {
            if (!m_http) {
                error = RPC_S_SERVER_UNAVAILABLE;
                return nullptr;
            }
            IppPtr again = (reads || effect) && asked < kAskedAtMost ? Copy(request.get()) : nullptr;
            const auto start = Clock::now();
            IppPtr response(cupsDoRequest(m_http.get(), request.release(), resource));
            error = ErrorOf(response.get(), notFound);
            if (error == ERROR_SUCCESS) return response;
            if (error != RPC_S_SERVER_UNAVAILABLE) return nullptr;
            const DWORD left = Remaining(m_deadline);
            ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING,
                           L"Print spooler: libcups gave up on request 0x%04X after %d ms, %d ms before the call's "
                           L"time is up: %S (IPP status 0x%04X, errno %d)%S",
                           static_cast<unsigned>(operation), static_cast<int>(Elapsed(start)), static_cast<int>(left),
                           cupsLastErrorString() ? cupsLastErrorString() : "", static_cast<unsigned>(cupsLastError()),
                           m_http ? httpError(m_http.get()) : 0,
                           again && left > 0 ? ", asked again on a fresh connection" : "");
            if (!again || left == 0) return nullptr;
            slice = std::min(slice * 2, std::max(kWaitSliceSeconds, left / 4000.0));
            Open(left, slice);
            if (!m_http) return nullptr;  // not even a connection: the server is not there
            if (!reads) {
                const Effect done = effect(*this);
                if (done == Effect::Done) {
                    error = ERROR_SUCCESS;
                    return nullptr;
                }
                if (m_timedOut) error = ERROR_TIMEOUT;
                if (done != Effect::NotDone || m_timedOut) return nullptr;
            }
            request = std::move(again);
        }
    }

    // Checks a request's effect on queue `name` by what answers to that name
    // now: `effect` tells it from that queue, or from none (null).
    static EffectCheck OnQueue(std::string name, std::function<Effect(const Queue* now)> effect)
    {
        return [name = std::move(name), effect = std::move(effect)](CConnection& connection) {
            Queue now;
            const DWORD error = QueueOn(connection, name, ERROR_INVALID_PRINTER_NAME, now);
            if (error == ERROR_INVALID_PRINTER_NAME) return effect(nullptr);
            return error == ERROR_SUCCESS ? effect(&now) : Effect::Unknown;
        };
    }
    // The same for job `id` of queue `name`: from its state, or from none (null).
    static EffectCheck OnJob(std::string name, int id, std::function<Effect(const Job* now)> effect)
    {
        return [name = std::move(name), id, effect = std::move(effect)](CConnection& connection) {
            Job now;
            const DWORD error = JobOn(connection, name, id, ERROR_FILE_NOT_FOUND, now);
            if (error == ERROR_FILE_NOT_FOUND) return effect(nullptr);
            return error == ERROR_SUCCESS ? effect(&now) : Effect::Unknown;
        };
    }

    // A release's effect, by the job's state: let go, still held, or gone
    // (it never prints: the release cannot be told done).
    static Effect Released(const Job* now)
    {
        if (!now || now->state == IPP_JSTATE_CANCELED || now->state == IPP_JSTATE_ABORTED) return Effect::Unknown;
        return now->state == IPP_JSTATE_HELD ? Effect::NotDone : Effect::Done;
    }

    // Cancels job `id` of queue `name` (one the server has not is no error),
    // asked again only while the job is there and not ended.
    DWORD Cancel(const std::string& name, int id)
    {
        IppPtr request = NewRequest(IPP_OP_CANCEL_JOB, &name);
        ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
        DWORD error = ERROR_SUCCESS;
        Do(std::move(request), "/jobs/", ERROR_SUCCESS, error, OnJob(name, id, [](const Job* now) {
               return !now || now->state >= IPP_JSTATE_CANCELED ? Effect::Done : Effect::NotDone;
           }));
        return error;
    }

private:
    // A request given up on is asked at most this many times in all.
    static constexpr int kAskedAtMost = 6;

    void Open(DWORD timeoutMs, double slice)
    {
        std::string host = m_server.empty() ? cupsServer() : m_server;
        int port = ippPort();
        const size_t colon = host.rfind(':');
        if (host[0] != '/' && colon != std::string::npos && host.find(']', colon) == std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.resize(colon);
        }
        m_http.reset(httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                  static_cast<int>(timeoutMs), nullptr));
        if (m_http) httpSetTimeout(m_http.get(), slice, &CConnection::GoOn, this);
    }

    // A request as it was before libcups took it (and freed it).
    static IppPtr Copy(ipp_t* request)
    {
        IppPtr copy(ippNew());
        ippSetOperation(copy.get(), ippGetOperation(request));
        ippSetRequestId(copy.get(), ippGetRequestId(request));
        int minor = 0;
        const int major = ippGetVersion(request, &minor);
        ippSetVersion(copy.get(), major, minor);
        ippCopyAttributes(copy.get(), request, 0, nullptr, nullptr);
        return copy;
    }

    static int GoOn(http_t*, void* data)
    {
        auto* self = static_cast<CConnection*>(data);
        if (Clock::now() < self->m_deadline) return 1;
        self->m_timedOut = true;
        CSpoolerListing::TimedOut();
        return 0;
    }

    std::string m_server;
    HttpPtr m_http;
    Clock::time_point m_deadline;
    bool m_timedOut = false;
};

struct CCupsSpooler::Handle {
    HANDLE records = nullptr;               // a port or monitor handle of the records store
    std::wstring name;                      // the queue's name as CUPS spells it
    std::string deviceUri;                  // the queue's, as last known here
    std::string uuid;                       // the queue's "printer-uuid"
    std::unique_ptr<CConnection> document;  // the job being written
    int jobId = 0;
    SpoolerUndo entry;             // the job's entry in the journal
    DWORD failed = ERROR_SUCCESS;  // why the server stopped taking the document
    // The queue's addition, kept in the journal until the queue names its
    // device node: a process killed before that leaves a queue nobody owns.
    SpoolerUndo adding;
    SpoolerUndo creating;  // the job's Create-Job entry, as written before it was sent
};

CCupsSpooler::CCupsSpooler(std::string server, std::string recordsFolder, DWORD timeoutMs)
    : m_server(std::move(server)),
      m_timeoutMs(timeoutMs),
      m_records(RecordsFolder(std::move(recordsFolder)), false, timeoutMs),
      m_journal(m_records.Folder())
{
    cupsSetPasswordCB2(NoPassword, nullptr);
}

CCupsSpooler::~CCupsSpooler()
{
    for (Handle* h : m_handles) {
        if (h->records) m_records.ClosePrinter(h->records);
        delete h;
    }
}

DWORD CCupsSpooler::CallTime() const
{
    return ZRWinApi::CSpoolerCallLimit::Bound(m_timeoutMs);
}

std::string CCupsSpooler::DefaultServer()
{
    return cupsServer();
}

CCupsSpooler::Handle* CCupsSpooler::Lookup(HANDLE printer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_handles.find(static_cast<Handle*>(printer));
    return it == m_handles.end() ? nullptr : *it;
}

DWORD CCupsSpooler::QueryQueue(const std::wstring& name, Queue& queue)
{
    const std::string narrow = Narrow(name);
    if (!ValidQueueName(narrow)) return ERROR_INVALID_PRINTER_NAME;
    std::unique_ptr<CConnection> connection;
    const DWORD error = Connect(connection, CallTime());
    return error ? error : QueueOn(*connection, narrow, ERROR_INVALID_PRINTER_NAME, queue);
}

DWORD CCupsSpooler::QueueOn(CConnection& connection, const std::string& name, DWORD notFound, Queue& queue)
{
    IppPtr request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, &name);
    RequestAttributes(request.get(), kQueueAttributes);
    DWORD error = ERROR_SUCCESS;
    IppPtr response = connection.Do(std::move(request), "/", notFound, error);
    const std::vector<Queue> queues = response ? QueuesOf(response.get()) : std::vector<Queue>();
    if (error == ERROR_SUCCESS && queues.empty()) error = notFound;
    if (error == ERROR_SUCCESS) queue = queues.front();
    return error;
}

DWORD CCupsSpooler::JobOn(CConnection& connection, const std::string& name, int id, DWORD notFound, Job& job)
{
    IppPtr request = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES, &name);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    RequestAttributes(request.get(), kOwnJobAttributes);
    DWORD error = ERROR_SUCCESS;
    IppPtr response = connection.Do(std::move(request), "/", notFound, error);
    const std::vector<Job> jobs = response ? JobsOf(response.get()) : std::vector<Job>();
    if (error == ERROR_SUCCESS && jobs.empty()) error = notFound;
    if (error == ERROR_SUCCESS) job = jobs.front();
    return error;
}

DWORD CCupsSpooler::JobsOn(CConnection& connection, const std::string& name, std::vector<Job>& jobs)
{
    IppPtr request = NewRequest(IPP_OP_GET_JOBS, &name);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddBoolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
    RequestAttributes(request.get(), kOwnJobAttributes);
    DWORD error = ERROR_SUCCESS;
    // No job at all is "not found" to CUPS.
    IppPtr response = connection.Do(std::move(request), "/", ERROR_SUCCESS, error);
    if (response) jobs = JobsOf(response.get());
    return error;
}

std::vector<CCupsSpooler::Job> CCupsSpooler::JobsOf(ipp_t* response)
{
    std::vector<Job> jobs;
    ForEachGroup(response, IPP_TAG_JOB, [&](const auto& a) {
        jobs.push_back({NumberOf(a, "job-id", 0), NumberOf(a, "job-state", 0), Narrow(TextOf(a, "job-uuid"))});
    });
    return jobs;
}

DWORD CCupsSpooler::QueryQueues(std::vector<Queue>& queues)
{
    IppPtr request = NewRequest(IPP_OP_CUPS_GET_PRINTERS, nullptr);
    RequestAttributes(request.get(), kQueueAttributes);
    std::unique_ptr<CConnection> connection;
    DWORD error = Connect(connection, CallTime());
    // No queue at all is "not found" to CUPS.
    IppPtr response = error ? nullptr : connection->Do(std::move(request), "/", ERROR_SUCCESS, error);
    if (error != ERROR_SUCCESS) return error;
    if (response) queues = QueuesOf(response.get());
    return ERROR_SUCCESS;
}

std::vector<CCupsSpooler::Queue> CCupsSpooler::QueuesOf(ipp_t* response)
{
    std::vector<Queue> queues;
    ForEachGroup(response, IPP_TAG_PRINTER, [&](const auto& a) {
        Queue q;
        q.name = TextOf(a, "printer-name");
        q.deviceUri = TextOf(a, "device-uri");
        q.makeAndModel = TextOf(a, "printer-make-and-model");
        q.uuid = Narrow(TextOf(a, "printer-uuid"));
        q.token = Narrow(TextOf(a, "printer-organizational-unit"));
        q.state = NumberOf(a, "printer-state", IPP_PSTATE_IDLE);
        q.jobs = NumberOf(a, "queued-job-count", 0);
        if (!q.name.empty()) queues.push_back(q);
    });
    return queues;
}

DWORD CCupsSpooler::FindQueue(Handle* handle, Queue& queue)
{
    if (!handle || handle->records) return ERROR_INVALID_HANDLE;
    const DWORD error = QueryQueue(handle->name, queue);
    return error == ERROR_INVALID_PRINTER_NAME ? ERROR_INVALID_HANDLE : error;  // deleted meanwhile
}

SpoolerPrinter CCupsSpooler::PrinterOf(const Queue& queue) const
{
    SpoolerPrinter printer;
    // A record of another queue's uuid is not this queue's: someone made a
    // queue of that name after ours was gone. Without a uuid (an earlier
    // version's record) the name decides.
    if (m_records.FindRecord(queue.name, printer) && !RecordedUuid(printer).empty() &&
        RecordedUuid(printer) != queue.uuid)
        printer = {};
    printer.name = queue.name;
    printer.port = queue.deviceUri;
    if (printer.driver.empty()) printer.driver = queue.makeAndModel;
    printer.jobs.resize(static_cast<size_t>(queue.jobs > 0 ? queue.jobs : 0));
    return printer;
}

std::string CCupsSpooler::ProofOf(const Handle* handle, bool& recorded) const
{
    SpoolerPrinter record;
    const std::string uuid = m_records.FindRecord(handle->name, record) ? RecordedUuid(record) : std::string();
    recorded = !uuid.empty();
    return recorded ? uuid : handle->uuid;
}

std::string CCupsSpooler::JobsProofOf(const Handle* handle) const
{
    SpoolerPrinter record;
    if (!m_records.FindRecord(handle->name, record) &&
        PrintNodeOfSerial(SerialOfUri(Wide(handle->deviceUri.c_str()))).empty())
        return {};
    bool recorded = false;
    return ProofOf(handle, recorded);
}

DWORD CCupsSpooler::Proven(CConnection& connection, const std::string& name, const std::string& uuid, DWORD notFound,
                           const char* kept, bool& ours)
{
    Queue now;
    const DWORD error = QueueOn(connection, name, notFound, now);
    ours = error == ERROR_SUCCESS && !uuid.empty() && now.uuid == uuid;
    if (error == ERROR_SUCCESS && !ours)
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING,
                       L"Print spooler: queue %S is not the one the program made (another uuid): %S",
                       PrintableBytes(name).c_str(), kept);
    return error;
}

BOOL CCupsSpooler::OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults)
{
    if (!printer || !printerName) return Answer(ERROR_INVALID_PARAMETER);
    auto handle = std::make_unique<Handle>();
    if (printerName[0] == L',') {  // a port monitor's or port's transceive handle: ours
        if (!m_records.OpenPrinterW(printerName, &handle->records, defaults)) return FALSE;
    } else {
        Queue queue;
        if (DWORD error = QueryQueue(printerName, queue)) return Answer(error);
        handle->name = queue.name;
        handle->deviceUri = Narrow(queue.deviceUri);
        handle->uuid = queue.uuid;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    *printer = handle.get();
    m_handles.insert(handle.release());
    return TRUE;
}

namespace {

bool Unanswered(DWORD error)
{
    return error == ERROR_TIMEOUT || error == RPC_S_SERVER_UNAVAILABLE;
}

}  // namespace

namespace {

SpoolerUndo QueueEntry(SpoolerUndoKind kind, const std::string& name, const std::string& uri, const std::string& uuid)
{
    SpoolerUndo entry;
    entry.kind = kind;
    entry.queue = name;
    entry.process = ThisProcess();
    entry.deviceUri = uri;
    entry.uuid = uuid;
    return entry;
}

SpoolerUndo CreateEntry(const std::string& name, const std::string& title)
{
    SpoolerUndo entry;
    entry.kind = SpoolerUndoKind::Create;
    entry.queue = name;
    entry.process = ThisProcess();
    entry.time = std::time(nullptr);
    entry.title = title;
    entry.user = cupsUser();
    // Sent as the job's "job-uuid", which the server keeps: what proves a job
    // the server made of this request.
    entry.uuid = NewUuidUrn();
    return entry;
}

// The job a Create-Job made: what its entry recorded, and the job's id.
SpoolerUndo JobEntry(const SpoolerUndo& creating, int job)
{
    SpoolerUndo entry = creating;
    entry.kind = SpoolerUndoKind::Job;
    entry.job = job;
    return entry;
}

// What a trace may show of an entry.
std::string Described(const SpoolerUndo& entry)
{
    return PrintableBytes(EncodeUndo(entry));
}

// The job the entry's Create-Job made: the one with its uuid.
bool MadeFor(const std::string& jobUuid, const SpoolerUndo& entry)
{
    return !entry.uuid.empty() && jobUuid == entry.uuid;
}

}  // namespace

DWORD CCupsSpooler::Begin(const SpoolerUndo& entry, Clock::time_point deadline)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_working.push_back(entry);
    }
    DWORD error = ERROR_SUCCESS;
    if (m_journal.Add(entry, deadline, &error)) return ERROR_SUCCESS;
    End(entry, false, deadline);
    ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Print spooler: cannot write the journal in %S, err = %d",
                   PrintableBytes(m_records.Folder()).c_str(), static_cast<int>(error));
    // Its lock not had in time: the call's time-out; else it cannot be written.
    return error == ERROR_TIMEOUT ? ERROR_TIMEOUT : ERROR_CANTWRITE;
}

bool CCupsSpooler::Replace(const SpoolerUndo& from, const SpoolerUndo& to, Clock::time_point deadline)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_working.push_back(to);
    }
    // In the journal first: Settle leaves both alone meanwhile.
    const bool replaced = m_journal.Replace(from, to, deadline);
    End(replaced ? from : to, false, deadline);
    return replaced;
}

void CCupsSpooler::End(const SpoolerUndo& entry, bool done, Clock::time_point deadline)
{
    // Out of the journal before out of m_working: an entry Settle finds in
    // neither is done, one still in the journal is left over.
    if (done) m_journal.Remove(entry, deadline);
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = std::find(m_working.begin(), m_working.end(), entry);
    if (it != m_working.end()) m_working.erase(it);
}

void CCupsSpooler::Owned(Handle* handle, Clock::time_point deadline)
{
    if (handle->adding.queue.empty()) return;
    End(handle->adding, true, deadline);
    handle->adding = {};
}

bool CCupsSpooler::UnderWay(const SpoolerUndo& entry)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (std::find(m_working.begin(), m_working.end(), entry) != m_working.end()) return true;
    }
    return OtherLiveProcess(entry.process);
}

void CCupsSpooler::CancelJob(const SpoolerUndo& entry, DWORD timeoutMs)
{
    const auto deadline = DeadlineIn(timeoutMs);
    DWORD error = RPC_S_SERVER_UNAVAILABLE;
    if (timeoutMs > 0) {
        // Its own connection, without the journal's preamble: it finishes
        // what this call started, within what is left of the call's time.
        CConnection connection(m_server, timeoutMs);
        error = connection.Cancel(entry.queue, entry.job);
    }
    // One the server did not answer for stays in the journal for the next call.
    End(entry, !Unanswered(error), deadline);
}

std::set<int> CCupsSpooler::JobsUnderWay(const std::string& queue, const std::vector<SpoolerUndo>& journal)
{
    std::set<int> jobs;
    const auto add = [&](const SpoolerUndo& e) {
        if (e.kind == SpoolerUndoKind::Job && e.queue == queue) jobs.insert(e.job);
    };
    std::for_each(journal.begin(), journal.end(), add);
    std::lock_guard<std::mutex> lock(m_lock);
    std::for_each(m_working.begin(), m_working.end(), add);
    return jobs;
}

bool CCupsSpooler::CreatingOn(const std::string& queue, const std::vector<SpoolerUndo>& journal)
{
    for (const SpoolerUndo& e : journal)
        if (e.kind == SpoolerUndoKind::Create && e.queue == queue && UnderWay(e)) return true;
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_working.begin(), m_working.end(),
                       [&](const SpoolerUndo& e) { return e.kind == SpoolerUndoKind::Create && e.queue == queue; });
}

DWORD CCupsSpooler::Connect(std::unique_ptr<CConnection>& connection, DWORD timeoutMs)
{
    if (CSpoolerListing::GaveUp()) {
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(1), L"Print spooler: timed out earlier in this listing, not asked again");
        return ERROR_TIMEOUT;
    }
    if (timeoutMs == 0) {
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(1), L"Print spooler: no time left for the call, not asked");
        return ERROR_TIMEOUT;
    }
    const auto start = Clock::now();
    connection = std::make_unique<CConnection>(m_server, timeoutMs);
    // At most half of the call's time goes to what earlier calls left, the
    // records' lock included.
    const ZRWinApi::CSpoolerCallLimit share(timeoutMs / 2);
    return Settle(connection, start + std::chrono::milliseconds(timeoutMs / 2),
                  start + std::chrono::milliseconds(timeoutMs));
}

DWORD CCupsSpooler::Settle(std::unique_ptr<CConnection>& connection, Clock::time_point until,
                           Clock::time_point deadline)
{
    DWORD failure = ERROR_SUCCESS;
    bool read = false;
    const auto start = Clock::now();
    int finished = 0, asked = 0;
    // The journal is read once and stays locked throughout: no process makes a
    // job meanwhile that an entry of another could be taken for.
    const DWORD error = m_journal.Change(
        [&](std::vector<SpoolerUndo>& entries, std::vector<SpoolerUndo>& aside) {
            read = true;
            const std::vector<SpoolerUndo> journal = entries;
            entries.clear();
            for (const SpoolerUndo& entry : journal) {
                // Work under way, here or in another process that still runs, is
                // never settled; nor anything once the server does not answer or
                // the call's share of time for it is spent.
                if (failure != ERROR_SUCCESS || Clock::now() >= until || UnderWay(entry)) {
                    entries.push_back(entry);
                    continue;
                }
                // Without the uuid of what it recorded, or the token of a queue
                // it was adding, whatever answers to its name may be anyone's:
                // never acted on.
                if (entry.uuid.empty() && entry.token.empty()) {
                    aside.push_back(entry);
                    continue;
                }
                bool later = false;
                ++asked;
                DWORD result = SettleEntry(*connection, entry, journal, later);
                if (result == RPC_S_SERVER_UNAVAILABLE && Clock::now() < until) {
                    // A connection the server ended, or that broke mid-request,
                    // is no server gone: asked once more on a fresh one.
                    ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING,
                                   L"Print spooler: no answer while finishing the journal, at its entry %d after "
                                   L"%d ms: asked again on a fresh connection",
                                   asked, static_cast<int>(Elapsed(start)));
                    connection = std::make_unique<CConnection>(m_server, Remaining(deadline));
                    result = SettleEntry(*connection, entry, journal, later);
                }
                if (Unanswered(result)) failure = result;
                if (Unanswered(result) || later) {
                    entries.push_back(entry);
                    continue;
                }
                ZR_LOG_NOSCOPE(ZRLogging::LogInfo(1),
                               L"Print spooler: finished what an earlier call left: %S, err = %d",
                               Described(entry).c_str(), static_cast<int>(result));
                ++finished;
            }
            // What took the call's time, when the journal took any of it.
            if (asked > 0)
                ZR_LOG_NOSCOPE(failure ? ZRLogging::LOG_WARNING : ZRLogging::LogInfo(1),
                               L"Print spooler: finishing the journal took %d ms of the call: %d of its %d entries "
                               L"finished, %d left, err = %d",
                               static_cast<int>(Elapsed(start)), finished, static_cast<int>(journal.size()),
                               static_cast<int>(entries.size()), static_cast<int>(failure));
            return entries.size() != journal.size();
        },
        until);
    if (error == ERROR_TIMEOUT && !read) {
        // Held by another (finishing the journal itself, or stopped while it
        // holds the lock): this call goes on without finishing it; one that
        // must write an entry waits for the lock until its own limit.
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING,
                       L"Print spooler: the journal is not finished by this call: its lock was not had within "
                       L"half of the call's time");
        return failure;
    }
    if (error == ERROR_CANTWRITE && !read) {
        // A records folder this process cannot write: nothing is finished,
        // and a call that writes nothing goes on (one that must write an
        // entry fails then).
        const std::optional<std::vector<SpoolerUndo>> entries = m_journal.Entries();
        if (!entries) return ERROR_CANTREAD;
        static std::atomic<bool> s_said{false};  // once a process, as the lock's own line
        ZR_LOG_NOSCOPE(s_said.exchange(true) ? ZRLogging::LogInfo(1) : ZRLogging::LOG_WARNING,
                       L"Print spooler: the journal's folder %S cannot be written: its %d entries are read, not "
                       L"finished",
                       PrintableBytes(m_journal.Folder()).c_str(), static_cast<int>(entries->size()));
        return failure;
    }
    if (error == ERROR_SUCCESS && failure == RPC_S_SERVER_UNAVAILABLE && Remaining(deadline) > 0) {
        // Twice no answer to a settling request while the server may well be
        // there: under a server slowed to a crawl, libcups now and then fails
        // a request it cannot read the answer of (an internal error, EINVAL)
        // without the server having ended the connection. What is left stays
        // for a later call; a server that takes a fresh connection is there,
        // and the call goes on on it (one that does not fails the call before
        // it changes anything).
        connection = std::make_unique<CConnection>(m_server, Remaining(deadline));
        if (!*connection) return failure;
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING,
                       L"Print spooler: the journal is not finished by this call: its server did not answer; the "
                       L"call goes on, on a fresh connection");
        return ERROR_SUCCESS;
    }
    return error != ERROR_SUCCESS ? error : failure;
}

DWORD CCupsSpooler::SettleEntry(CConnection& connection, const SpoolerUndo& entry,
                                const std::vector<SpoolerUndo>& journal, bool& later)
{
    DWORD error = ERROR_SUCCESS;
    if (entry.kind == SpoolerUndoKind::Job) {
        // The job of that id, if it is still the one the entry recorded.
        Job now;
        error = JobOn(connection, entry.queue, entry.job, ERROR_FILE_NOT_FOUND, now);
        if (error != ERROR_SUCCESS) return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
        if (now.id != entry.job || !MadeFor(now.uuid, entry)) {
            ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING,
                           L"Print spooler: job %d is not the one the journal names (another uuid), left alone",
                           entry.job);
            return ERROR_SUCCESS;
        }
        return now.state >= IPP_JSTATE_CANCELED ? ERROR_SUCCESS : connection.Cancel(entry.queue, entry.job);
    }
    if (entry.kind == SpoolerUndoKind::Create) {
        // The job a Create-Job made after its caller gave up: held, of the
        // uuid it sent; none that a process, this one or another, still
        // writes. While a process that runs
        // is making a job on the queue, it may be that one: later.
        if (CreatingOn(entry.queue, journal)) {
            later = true;
            return ERROR_SUCCESS;
        }
        std::vector<Job> jobs;
        error = JobsOn(connection, entry.queue, jobs);
        if (error != ERROR_SUCCESS) return error;
        const std::set<int> underWay = JobsUnderWay(entry.queue, journal);
        for (const Job& job : jobs) {
            if (job.id <= 0 || job.state != IPP_JSTATE_HELD || !MadeFor(job.uuid, entry) || underWay.count(job.id))
                continue;
            error = connection.Cancel(entry.queue, job.id);
            if (Unanswered(error)) return error;
        }
        return ERROR_SUCCESS;
    }
    // A queue whose addition or removal was not answered: the one the entry
    // names, of the uuid it recorded, or before the uuid was known, carrying
    // its token (anyone else's queue of that name, even on the same device
    // URI, is left alone); one we hold no record of (never known to be made),
    // or that names no device node (its process ended before it tied the
    // queue to one), or were removing, goes.
    Queue now;
    error = QueueOn(connection, entry.queue, ERROR_INVALID_PRINTER_NAME, now);
    const std::wstring name = Wide(entry.queue.c_str());
    const bool byUuid = !entry.uuid.empty();
    if (error == ERROR_SUCCESS &&
        (byUuid ? now.uuid != entry.uuid : entry.token.empty() || now.token != entry.token)) {
        ZR_LOG_NOSCOPE(
            ZRLogging::LOG_WARNING, L"Print spooler: queue %S is not the one the journal names (%S), left alone",
            PrintableBytes(entry.queue).c_str(), byUuid ? "another uuid" : "it does not carry the entry's token");
        return ERROR_SUCCESS;
    }
    SpoolerPrinter record;
    const bool owned = entry.kind != SpoolerUndoKind::Delete && m_records.FindRecord(name, record) &&
                       record.data.count(PrinterDataKey(L"PnPData", L"DeviceInstanceId"));
    if (error == ERROR_SUCCESS && !owned)
        connection.Do(NewRequest(IPP_OP_CUPS_DELETE_PRINTER, &entry.queue), "/admin/", ERROR_INVALID_PRINTER_NAME,
                      error);
    if (error == ERROR_SUCCESS || error == ERROR_INVALID_PRINTER_NAME) {
        if (!owned) m_records.ForgetRecord(name);
        return ERROR_SUCCESS;
    }
    return error;
}

void CCupsSpooler::EndDocument(Handle* handle, bool cancel, DWORD timeoutMs)
{
    if (!handle->document) return;
    const SpoolerUndo entry = handle->entry;
    handle->document.reset();
    handle->jobId = 0;
    handle->failed = ERROR_SUCCESS;
    if (cancel)
        CancelJob(entry, timeoutMs);
    else
        End(entry, true, DeadlineIn(timeoutMs));
}

BOOL CCupsSpooler::ClosePrinter(HANDLE printer)
{
    Handle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_handles.find(static_cast<Handle*>(printer));
        if (it == m_handles.end()) return Answer(ERROR_INVALID_HANDLE);
        handle = *it;
        m_handles.erase(it);
    }
    std::unique_ptr<Handle> owned(handle);
    if (handle->records) return m_records.ClosePrinter(handle->records);
    const DWORD timeoutMs = CallTime();
    EndDocument(handle, true, timeoutMs);  // an unfinished document is abandoned
    // A queue its caller did not tie to a node stays as made.
    Owned(handle, DeadlineIn(timeoutMs));
    return TRUE;
}

BOOL CCupsSpooler::EnumPrintersW(DWORD flags, LPWSTR, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                                 LPDWORD returned)
{
    if (!(flags & PRINTER_ENUM_LOCAL)) return Answer(ERROR_INVALID_LEVEL);
    std::vector<Queue> queues;
    if (DWORD error = QueryQueues(queues)) return Answer(error);
    std::vector<SpoolerPrinter> printers;
    std::vector<DWORD> status;
    for (const auto& q : queues) {
        printers.push_back(PrinterOf(q));
        status.push_back(PrinterStatusOf(q.state));
    }
    return WritePrinterRecords(level, printers, status, buffer, bufferSize, needed, returned);
}

BOOL CCupsSpooler::GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed)
{
    Queue q;
    if (DWORD error = FindQueue(Lookup(printer), q)) return Answer(error);
    if (level != 2) return Answer(ERROR_INVALID_LEVEL);
    return WritePrinterRecords(level, {PrinterOf(q)}, {PrinterStatusOf(q.state)}, buffer, bufferSize, needed,
                               nullptr);
}

DWORD CCupsSpooler::GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, BYTE* data,
                                      DWORD size, LPDWORD needed)
{
    if (!keyName || !valueName || !needed) return ERROR_INVALID_PARAMETER;
    Queue q;
    if (DWORD error = FindQueue(Lookup(printer), q)) return error;
    SpoolerPrinter p = PrinterOf(q);
    auto it = p.data.find(PrinterDataKey(keyName, valueName));
    if (it != p.data.end()) return CopyPrinterData(it->second, type, data, size, needed);
    if (PrinterDataKey(keyName, valueName) == PrinterDataKey(L"PnPData", L"DeviceInstanceId")) {
        const std::wstring id = PrintNodeOfSerial(SerialOfUri(q.deviceUri));
        if (!id.empty()) {
            SpoolerValue value;
            value.type = REG_SZ;
            value.data.resize((id.size() + 1) * sizeof(wchar_t));
            std::memcpy(value.data.data(), id.c_str(), value.data.size());
            return CopyPrinterData(value, type, data, size, needed);
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

DWORD CCupsSpooler::SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                                      const BYTE* data, DWORD size)
{
    if (!keyName || !*keyName || !valueName || (!data && size)) return ERROR_INVALID_PARAMETER;
    Handle* handle = Lookup(printer);
    const ZRWinApi::CSpoolerCallLimit limit(CallTime());  // the records' lock within the call's time too
    Queue q;
    if (DWORD error = FindQueue(handle, q)) return error;
    const DWORD error = m_records.SetRecord(q.name, nullptr, keyName, valueName, type, data, size);
    // Tied to its node, the queue is the node's owner's to remove.
    if (error == ERROR_SUCCESS &&
        PrinterDataKey(keyName, valueName) == PrinterDataKey(L"PnPData", L"DeviceInstanceId"))
        Owned(handle, DeadlineIn(CallTime()));
    return error;
}

BOOL CCupsSpooler::GetPrinterDriverW(HANDLE printer, LPWSTR, DWORD level, BYTE* buffer, DWORD bufferSize,
                                     LPDWORD needed)
{
    Queue q;
    if (DWORD error = FindQueue(Lookup(printer), q)) return Answer(error);
    if (level != 1) return Answer(ERROR_INVALID_LEVEL);
    const std::wstring driver = PrinterOf(q).driver;
    CRecordBuffer<DRIVER_INFO_1W> records(1, {driver});
    if (!records.Begin(buffer, bufferSize, needed, nullptr)) return FALSE;
    records.Record(0).pName = records.Text(driver);
    return TRUE;
}

BOOL CCupsSpooler::DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driverName, DWORD deleteFlag,
                                          DWORD versionFlag)
{
    if (!driverName) return Answer(ERROR_INVALID_PARAMETER);
    const ZRWinApi::CSpoolerCallLimit limit(CallTime());  // the records' lock within the call's time too
    // A driver is in use while a queue of CUPS uses it: the records of queues
    // CUPS no longer has (removed by someone else, or made again by someone
    // else: another uuid) hold nothing.
    std::vector<Queue> queues;
    if (DWORD error = QueryQueues(queues)) return Answer(error);
    for (const SpoolerPrinter& record : m_records.Load().printers) {
        const auto listed = std::find_if(queues.begin(), queues.end(),
                                         [&](const Queue& q) { return EqualsNoCase(q.name, record.name); });
        const std::string uuid = RecordedUuid(record);
        if (listed != queues.end() && (uuid.empty() || uuid == listed->uuid)) continue;
        if (listed != queues.end())
            ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING,
                           L"Print spooler: queue %s is not the one the program made (another uuid): left alone, "
                           L"its records dropped",
                           record.name.c_str());
        m_records.ForgetRecord(record.name);
    }
    for (const auto& q : queues)
        if (EqualsNoCase(PrinterOf(q).driver, driverName)) return Answer(ERROR_PRINTER_DRIVER_IN_USE);
    return m_records.DeletePrinterDriverExW(server, environment, driverName, deleteFlag, versionFlag);
}

BOOL CCupsSpooler::GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer,
                                              DWORD bufferSize, LPDWORD needed)
{
    return m_records.GetPrinterDriverDirectoryW(server, environment, level, buffer, bufferSize, needed);
}

BOOL CCupsSpooler::EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, BYTE* buffer, DWORD bufferSize,
                                       LPDWORD needed, LPDWORD returned)
{
    return m_records.EnumPrinterDriversW(server, environment, level, buffer, bufferSize, needed, returned);
}

BOOL CCupsSpooler::SetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD command)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->records) return Answer(ERROR_INVALID_HANDLE);
    const std::string name = Narrow(handle->name);
    std::unique_ptr<CConnection> connection;
    DWORD error = Connect(connection, CallTime());
    if (error != ERROR_SUCCESS) return Answer(error);
    if (level == 2 && command == 0) {
        // The queue moves to another device URI; the rest of it stays.
        const auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(info);
        const std::string uri = in && in->pPortName ? Narrow(in->pPortName) : std::string();
        if (!IsDeviceUri(uri)) return Answer(ERROR_UNKNOWN_PORT);
        IppPtr request = NewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, &name);
        ippAddString(request.get(), IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, uri.c_str());
        connection->Do(std::move(request), "/admin/", ERROR_INVALID_HANDLE, error);
        if (error == ERROR_INVALID_PARAMETER) error = ERROR_UNKNOWN_PORT;  // CUPS refused the device URI
        if (error == ERROR_SUCCESS) handle->deviceUri = uri;
        return Answer(error);
    }
    if (level != 0 || command != PRINTER_CONTROL_PURGE) return Answer(ERROR_INVALID_PARAMETER);
    // Only the jobs of the queue proven ours now, as a removal: another queue
    // of that name (an administrator's made in place of ours) keeps its jobs.
    bool ours = false;
    error = Proven(*connection, name, JobsProofOf(handle), ERROR_INVALID_HANDLE, "its jobs left alone", ours);
    if (error == ERROR_SUCCESS && ours)
        connection->Do(NewRequest(IPP_OP_PURGE_JOBS, &name), "/admin/", ERROR_INVALID_HANDLE, error);
    return Answer(error);
}

BOOL CCupsSpooler::EnumJobsW(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level, BYTE* buffer,
                             DWORD bufferSize, LPDWORD needed, LPDWORD returned)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->records) return Answer(ERROR_INVALID_HANDLE);
    const std::string name = Narrow(handle->name);
    IppPtr request = NewRequest(IPP_OP_GET_JOBS, &name);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    RequestAttributes(request.get(), kJobAttributes);
    std::unique_ptr<CConnection> connection;
    DWORD error = Connect(connection, CallTime());
    // The jobs of the queue proven ours now: another queue of that name lists
    // none, so that a purge that lists first never waits on its jobs.
    bool ours = false;
    if (error == ERROR_SUCCESS)
        error = Proven(*connection, name, JobsProofOf(handle), ERROR_INVALID_HANDLE, "its jobs not listed", ours);
    IppPtr response = error || !ours ? nullptr : connection->Do(std::move(request), "/", ERROR_INVALID_HANDLE, error);
    if (error != ERROR_SUCCESS) return Answer(error);
    std::vector<SpoolerJob> jobs;
    if (response)
        ForEachGroup(response.get(), IPP_TAG_JOB, [&](const auto& a) {
            jobs.push_back({static_cast<DWORD>(NumberOf(a, "job-id", 0)),
                            JobStatusOf(NumberOf(a, "job-state", IPP_JSTATE_PENDING)), TextOf(a, "job-name")});
        });
    const size_t first = firstJob < jobs.size() ? firstJob : jobs.size();
    const size_t count = jobCount < jobs.size() - first ? jobCount : jobs.size() - first;
    return WriteJobRecords(level, handle->name,
                           std::vector<SpoolerJob>(jobs.begin() + first, jobs.begin() + first + count), buffer,
                           bufferSize, needed, returned);
}

BOOL CCupsSpooler::GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->records) return Answer(ERROR_INVALID_HANDLE);
    if (jobId == 0 || jobId > 0x7FFFFFFF) return Answer(ERROR_INVALID_PARAMETER);
    const std::string name = Narrow(handle->name);
    IppPtr request = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES, &name);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(jobId));
    RequestAttributes(request.get(), kJobAttributes);
    std::unique_ptr<CConnection> connection;
    DWORD error = Connect(connection, CallTime());
    IppPtr response = error ? nullptr : connection->Do(std::move(request), "/", ERROR_INVALID_PARAMETER, error);
    if (error != ERROR_SUCCESS) return Answer(error);
    std::vector<SpoolerJob> jobs;
    ForEachGroup(response.get(), IPP_TAG_JOB, [&](const auto& a) {
        // A job of another queue is not one of this printer's.
        const std::wstring owner = TextOf(a, "job-printer-uri");
        if (!EndsWithNoCase(owner, L"/printers/" + handle->name)) return;
        jobs.push_back({jobId, JobStatusOf(NumberOf(a, "job-state", IPP_JSTATE_PENDING)), TextOf(a, "job-name")});
    });
    if (jobs.empty()) return Answer(ERROR_INVALID_PARAMETER);
    return WriteJobRecords(level, handle->name, jobs, buffer, bufferSize, needed, nullptr);
}

BOOL CCupsSpooler::DeleteMonitorW(LPWSTR server, LPWSTR environment, LPWSTR monitorName)
{
    return m_records.DeleteMonitorW(server, environment, monitorName);
}

BOOL CCupsSpooler::EnumPorts(LPWSTR server, DWORD level, BYTE* buffer, DWORD bufferSize, LPDWORD needed,
                             LPDWORD returned)
{
    if (level != 2) return Answer(ERROR_INVALID_LEVEL);
    (void)server;
    std::vector<Queue> queues;
    if (DWORD error = QueryQueues(queues)) return Answer(error);
    // The monitors' ports, then each device URI in use.
    std::vector<SpoolerPort> ports = m_records.Load().ports;
    for (const auto& q : queues) {
        bool known = q.deviceUri.empty();
        for (const auto& p : ports) known = known || EqualsNoCase(p.name, q.deviceUri);
        if (!known)
            ports.push_back({q.deviceUri, StartsWithNoCase(q.deviceUri, L"usb:") ? kUsbMonitor : L"", L"", {}});
    }
    return WritePortRecords(level, ports, buffer, bufferSize, needed, returned);
}

bool CCupsSpooler::UndoAdd(const SpoolerUndo& entry, DWORD timeoutMs)
{
    if (timeoutMs == 0) return false;
    // Any record of that name is of an earlier queue: it ties the queue to no node.
    m_records.ForgetRecord(Wide(entry.queue.c_str()));
    // Its own connection, without the journal's preamble, as a cancel's.
    CConnection connection(m_server, timeoutMs);
    bool later = false;
    const DWORD error = SettleEntry(connection, entry, {}, later);
    const bool unanswered = Unanswered(error);
    ZR_LOG_NOSCOPE(unanswered ? ZRLogging::LOG_WARNING : ZRLogging::LogInfo(1),
                   L"Print spooler: the addition of queue %S that failed is %S, err = %d",
                   PrintableBytes(entry.queue).c_str(), unanswered ? "left for a later call to undo" : "undone",
                   static_cast<int>(error));
    return !unanswered;
}

HANDLE CCupsSpooler::AddPrinterW(LPWSTR, DWORD level, BYTE* info)
{
    if (level != 2) return Answer(ERROR_INVALID_LEVEL), nullptr;
    const auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    if (!in || !in->pPrinterName || !ValidQueueName(Narrow(in->pPrinterName)))
        return Answer(ERROR_INVALID_PRINTER_NAME), nullptr;
    if (!in->pDriverName || !*in->pDriverName) return Answer(ERROR_UNKNOWN_PRINTER_DRIVER), nullptr;
    // The port of a CUPS queue is its device URI.
    const std::string uri = in->pPortName ? Narrow(in->pPortName) : std::string();
    if (!IsDeviceUri(uri)) return Answer(ERROR_UNKNOWN_PORT), nullptr;
    const std::string name = Narrow(in->pPrinterName);
    // One connection and one time-out for the whole call, the records' lock
    // included, but for a part kept to remove a queue it made and cannot finish.
    const DWORD timeoutMs = CallTime();
    const auto deadline = DeadlineIn(timeoutMs);
    const DWORD keep = CancelTime(timeoutMs);
    const ZRWinApi::CSpoolerCallLimit limit(timeoutMs - keep);
    std::unique_ptr<CConnection> connection;
    DWORD error = Connect(connection, timeoutMs - keep);
    if (error != ERROR_SUCCESS) return Answer(error), nullptr;
    IppPtr query = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, &name);
    RequestAttributes(query.get(), kQueueAttributes);
    connection->Do(std::move(query), "/", ERROR_INVALID_PRINTER_NAME, error);
    if (error == ERROR_SUCCESS) return Answer(ERROR_PRINTER_ALREADY_EXISTS), nullptr;
    if (error != ERROR_INVALID_PRINTER_NAME) return Answer(error), nullptr;

    IppPtr request = NewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, &name);
    // No PPD: a raw queue, the bytes go to the device as they are.
    ippAddString(request.get(), IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, uri.c_str());
    ippAddBoolean(request.get(), IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request.get(), IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    // Written down first: a queue made after we gave up on the answer, or
    // whose record we could not write, is removed. Its uuid is not known
    // before it is made; until the entry has it, the entry's token, which the
    // queue carries from its making on (as its organizational unit, which
    // nothing else here uses), proves the queue ours.
    SpoolerUndo adding = QueueEntry(SpoolerUndoKind::Add, name, uri, {});
    adding.token = NewUuidUrn();
    ippAddString(request.get(), IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-organizational-unit", nullptr,
                 adding.token.c_str());
    if (const DWORD failed = Begin(adding, deadline)) return Answer(failed), nullptr;
    // Asked again only where no queue of the name is there: one that carries the
    // token is the one it made.
    connection->Do(std::move(request), "/admin/", ERROR_INVALID_PRINTER_NAME, error,
                   CConnection::OnQueue(name, [&](const Queue* now) {
                       using Effect = CConnection::Effect;
                       return !now ? Effect::NotDone : now->token == adding.token ? Effect::Done : Effect::Unknown;
                   }));
    if (error == ERROR_INVALID_PARAMETER) error = ERROR_UNKNOWN_PORT;  // CUPS refused the device URI
    bool settled = !Unanswered(error);
    if (error == ERROR_SUCCESS) {
        // The queue's uuid, recorded in the token's place: the queue's lasting proof.
        IppPtr made = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, &name);
        RequestAttributes(made.get(), kQueueAttributes);
        IppPtr response = connection->Do(std::move(made), "/", ERROR_INVALID_PRINTER_NAME, error);
        const std::vector<Queue> queues = response ? QueuesOf(response.get()) : std::vector<Queue>();
        SpoolerUndo known = adding;
        known.token.clear();
        // Only of the queue that carries the token: never another made meanwhile.
        known.uuid = queues.empty() || queues.front().token != adding.token ? std::string() : queues.front().uuid;
        if (error == ERROR_SUCCESS && !IsUuidUrn(known.uuid)) error = ERROR_GEN_FAILURE;
        if (error == ERROR_SUCCESS && !Replace(adding, known, deadline)) error = ERROR_CANTWRITE;
        if (error == ERROR_SUCCESS) adding = known;
        settled = false;  // a queue made: removed unless its record is written
    }
    if (error == ERROR_SUCCESS) {
        const std::wstring driver = in->pDriverName;
        m_records.ForgetRecord(in->pPrinterName);  // nothing of an earlier queue of that name
        error = m_records.SetRecord(in->pPrinterName, &driver, kRecordKey, kRecordUuid, REG_BINARY,
                                    reinterpret_cast<const BYTE*>(adding.uuid.data()),
                                    static_cast<DWORD>(adding.uuid.size()));
        settled = error == ERROR_SUCCESS;
    }
    if (error != ERROR_SUCCESS || !settled) {
        if (!settled) settled = UndoAdd(adding, Remaining(deadline));
        End(adding, settled, deadline);
        return Answer(error), nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->name = in->pPrinterName;
    handle->deviceUri = uri;
    handle->uuid = adding.uuid;
    handle->adding = adding;
    std::lock_guard<std::mutex> lock(m_lock);
    m_handles.insert(handle.get());
    return handle.release();
}

BOOL CCupsSpooler::DeletePrinter(HANDLE printer)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->records) return Answer(ERROR_INVALID_HANDLE);
    const std::string name = Narrow(handle->name);
    const DWORD timeoutMs = CallTime();
    const auto deadline = DeadlineIn(timeoutMs);
    const ZRWinApi::CSpoolerCallLimit limit(timeoutMs);  // the records' lock within the call's time too
    std::unique_ptr<CConnection> connection;
    DWORD error = Connect(connection, timeoutMs);
    if (error != ERROR_SUCCESS) return Answer(error);
    // Removed only when proven ours now. Another queue of that name is left
    // alone, and the record of ours, gone, dropped.
    bool recorded = false;
    // Written down first: a removal the server does not answer now is finished
    // later (a queue an install could not tie to its node relies on that), of
    // the queue of that uuid, never another of that name.
    const SpoolerUndo deleting =
        QueueEntry(SpoolerUndoKind::Delete, name, handle->deviceUri, ProofOf(handle, recorded));
    if (const DWORD failed = Begin(deleting, deadline)) return Answer(failed);
    bool ours = false;
    error = Proven(*connection, name, deleting.uuid, ERROR_INVALID_HANDLE,
                   recorded ? "left alone, its records dropped" : "left alone", ours);
    if (error == ERROR_SUCCESS && !ours) {
        End(deleting, true, deadline);
        return Answer(recorded ? m_records.ForgetRecord(handle->name) : ERROR_INVALID_HANDLE);
    }
    // Done once no queue of the proven uuid answers to the name.
    if (error == ERROR_SUCCESS)
        connection->Do(NewRequest(IPP_OP_CUPS_DELETE_PRINTER, &name), "/admin/", ERROR_INVALID_HANDLE, error,
                       CConnection::OnQueue(name, [&](const Queue* now) {
                           const bool gone = !now || (!deleting.uuid.empty() && now->uuid != deleting.uuid);
                           return gone ? CConnection::Effect::Done : CConnection::Effect::NotDone;
                       }));
    const DWORD forgotten = error == ERROR_SUCCESS ? m_records.ForgetRecord(handle->name) : ERROR_SUCCESS;
    End(deleting, !Unanswered(error), deadline);
    if (error == ERROR_SUCCESS) Owned(handle, deadline);
    // The queue is gone but not its records (their lock not had): the call
    // fails, so that an uninstall is finished later rather than forgotten.
    return Answer(error == ERROR_SUCCESS ? forgotten : error);
}

BOOL CCupsSpooler::XcvDataW(HANDLE xcv, LPCWSTR dataName, const BYTE* input, DWORD inputSize, BYTE* output,
                            DWORD outputSize, LPDWORD outputNeeded, LPDWORD status)
{
    Handle* handle = Lookup(xcv);
    if (!handle || !handle->records) return Answer(ERROR_INVALID_HANDLE);
    return m_records.XcvDataW(handle->records, dataName, input, inputSize, output, outputSize, outputNeeded, status);
}

DWORD CCupsSpooler::StartDocPrinterW(HANDLE printer, DWORD level, BYTE* docInfo)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->records) return Answer(ERROR_INVALID_HANDLE), 0;
    if (level != 1) return Answer(ERROR_INVALID_LEVEL), 0;
    if (handle->document) return Answer(ERROR_INVALID_PARAMETER), 0;  // one document at a time
    const auto* doc = reinterpret_cast<const DOC_INFO_1W*>(docInfo);
    // The job's name, one line of at most the 255 bytes the server keeps of
    // a name, so that what it lists is what was sent. The journal's entry
    // records it for the reader; the job's uuid, never its name, tells it apart.
    std::string jobName = doc && doc->pDocName ? Narrow(doc->pDocName) : std::string();
    std::replace_if(
        jobName.begin(), jobName.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // Cut on a character's start.
    if (jobName.size() > 255) {
        size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(jobName[cut]) & 0xC0) == 0x80) --cut;
        jobName.resize(cut);
    }
    if (jobName.empty()) jobName = "Untitled";
    // "RAW" and no type: CUPS finds the type of the bytes itself.
    std::string format = doc && doc->pDatatype ? Narrow(doc->pDatatype) : std::string();
    if (format.find('/') == std::string::npos) format = CUPS_FORMAT_AUTO;
    const std::string name = Narrow(handle->name);
    // Some of the call's time is kept for cancelling a job that cannot start.
    const DWORD timeoutMs = CallTime();
    const auto deadline = DeadlineIn(timeoutMs);
    const DWORD keep = CancelTime(timeoutMs);
    std::unique_ptr<CConnection> connection;
    // The job is made by a request of ours on this connection: libcups'
    // cupsCreateJob first looks the queue up on connections of its own,
    // which know nothing of the call's time-out. The job stays held until its
    // document is whole, so that one we cannot finish never prints.
    DWORD error = Connect(connection, timeoutMs - keep);
    if (error != ERROR_SUCCESS) return Answer(error), 0;
    // Written down first: a job made after we gave up on the answer is cancelled later.
    const SpoolerUndo creating = CreateEntry(name, jobName);
    IppPtr request = NewRequest(IPP_OP_CREATE_JOB, &name);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
    ippAddString(request.get(), IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
    ippAddString(request.get(), IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, creating.uuid.c_str());
    if (const DWORD failed = Begin(creating, deadline)) return Answer(failed), 0;
    // Asked again only where no job carries the creation's uuid: one that
    // does is the one it made, never made twice.
    int made = 0;
    IppPtr created = connection->Do(std::move(request), ("/printers/" + name).c_str(), ERROR_INVALID_HANDLE, error,
                                    [&](CConnection& on) {
                                        using Effect = CConnection::Effect;
                                        std::vector<Job> jobs;
                                        if (JobsOn(on, name, jobs) != ERROR_SUCCESS) return Effect::Unknown;
                                        for (const Job& j : jobs)
                                            if (MadeFor(j.uuid, creating)) made = j.id;
                                        return made > 0 ? Effect::Done : Effect::NotDone;
                                    });
    ipp_attribute_t* id = created ? ippFindAttribute(created.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
    const int job = id ? ippGetInteger(id, 0) : made;
    const SpoolerUndo jobEntry = JobEntry(creating, job);
    if (job > 0) {
        if (const DWORD failed = Begin(jobEntry, deadline)) error = failed;
    }
    End(creating, !Unanswered(error), deadline);
    if (job <= 0 && error == ERROR_SUCCESS) error = ERROR_GEN_FAILURE;
    if (error != ERROR_SUCCESS) {
        if (job > 0) CancelJob(jobEntry, Remaining(deadline));
        return Answer(error), 0;
    }
    if (cupsStartDocument(connection->Get(), name.c_str(), job, jobName.c_str(), format.c_str(), 1) !=
        HTTP_STATUS_CONTINUE) {
        error = connection->ErrorOf(nullptr, ERROR_INVALID_HANDLE);
        connection.reset();
        CancelJob(jobEntry, Remaining(deadline));
        return Answer(error), 0;
    }
    handle->document = std::move(connection);
    handle->jobId = job;
    handle->entry = jobEntry;
    handle->creating = creating;
    return static_cast<DWORD>(job);
}

BOOL CCupsSpooler::StartPagePrinter(HANDLE printer)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->records) return Answer(ERROR_INVALID_HANDLE);
    return Answer(handle->document ? ERROR_SUCCESS : ERROR_SPL_NO_STARTDOC);
}

BOOL CCupsSpooler::EndPagePrinter(HANDLE printer)
{
    return StartPagePrinter(printer);
}

BOOL CCupsSpooler::WritePrinter(HANDLE printer, const void* data, DWORD size, LPDWORD written)
{
    if (written) *written = 0;
    Handle* handle = Lookup(printer);
    if (!handle || handle->records) return Answer(ERROR_INVALID_HANDLE);
    if (!handle->document) return Answer(ERROR_SPL_NO_STARTDOC);
    if (!data && size) return Answer(ERROR_INVALID_PARAMETER);
    // A document the server stopped taking takes nothing more.
    if (handle->failed) return Answer(handle->failed);
    handle->document->Renew(CallTime());
    if (size &&
        cupsWriteRequestData(handle->document->Get(), static_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE) {
        handle->failed = handle->document->ErrorOf(nullptr, ERROR_INVALID_HANDLE);
        return Answer(handle->failed);
    }
    if (written) *written = size;
    return TRUE;
}

BOOL CCupsSpooler::EndDocPrinter(HANDLE printer)
{
    Handle* handle = Lookup(printer);
    if (!handle || handle->records) return Answer(ERROR_INVALID_HANDLE);
    if (!handle->document) return Answer(ERROR_SPL_NO_STARTDOC);
    // A document that cannot be finished is cancelled in the same call.
    const DWORD timeoutMs = CallTime();
    const auto deadline = DeadlineIn(timeoutMs);
    const bool finishing = handle->failed == ERROR_SUCCESS;
    const DWORD keep = finishing ? CancelTime(timeoutMs) : timeoutMs;
    DWORD error = handle->failed;
    if (finishing) {
        handle->document->Renew(timeoutMs - keep);
        // The response decides (cupsFinishDocument's status would be that of an
        // earlier request when this one gave up): it ends the document's data too.
        IppPtr response(cupsGetResponse(handle->document->Get(), ("/printers/" + Narrow(handle->name)).c_str()));
        error = handle->document->ErrorOf(response.get(), ERROR_INVALID_HANDLE);
    }
    if (error == ERROR_SUCCESS) {
        // The document is whole: the job may print now.
        const std::string name = Narrow(handle->name);
        IppPtr release = NewRequest(IPP_OP_RELEASE_JOB, &name);
        ippAddInteger(release.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", handle->jobId);
        handle->document->Renew(Remaining(deadline - std::chrono::milliseconds(keep)));
        // Asked again only while the job is still held.
        handle->document->Do(std::move(release), "/jobs/", ERROR_INVALID_HANDLE, error,
                             CConnection::OnJob(name, handle->jobId, CConnection::Released));
        // The release may have reached the server: what became of the job
        // decides, never the lost answer.
        if (Unanswered(error)) error = ReleaseOutcome(name, handle->jobId, Remaining(deadline) / 2, error);
    }
    if (error == ERROR_IO_PENDING) {
        // Not known: the job is cancelled later only if the server still holds it.
        if (!m_journal.Add(handle->creating, deadline))
            ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Print spooler: cannot write the journal in %S",
                           PrintableBytes(m_records.Folder()).c_str());
        ZR_LOG_NOSCOPE(ZRLogging::LOG_WARNING,
                       L"Print spooler: the server did not confirm the release of job %d of %s: it may print",
                       handle->jobId, handle->name.c_str());
        EndDocument(handle, false, Remaining(deadline));
        return Answer(error);
    }
    EndDocument(handle, error != ERROR_SUCCESS, Remaining(deadline));
    return Answer(error);
}

DWORD CCupsSpooler::ReleaseOutcome(const std::string& name, int job, DWORD timeoutMs, DWORD failed)
{
    DWORD error = RPC_S_SERVER_UNAVAILABLE;
    Job now;
    if (timeoutMs > 0) {
        CConnection connection(m_server, timeoutMs);
        error = JobOn(connection, name, job, ERROR_INVALID_PARAMETER, now);
    }
    if (Unanswered(error)) return ERROR_IO_PENDING;
    // Still held, or gone: it never prints.
    const bool released = error == ERROR_SUCCESS && CConnection::Released(&now) == CConnection::Effect::Done;
    return released ? ERROR_SUCCESS : failed;
}

}  // namespace ZRDeviceManager
