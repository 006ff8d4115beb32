// The spooler over CUPS against a private CUPS server (tests/e2e/cups.sh) and
// the simulated printer fleet: queues, installation on a socket:// port, a job
// that reaches the printer's port 9100, USB queues found by serial number, a
// server that stops in the middle, and one that freezes during a job; the
// undo journal, damaged in every way, never acting on what we did not make.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CupsFleetSuite.h"
#include "CupsRequestProxy.h"
#include "FixtureTree.h"
#include "FixtureUnavailable.h"
#include "StoppedLockHolder.h"
#include "platform/logging/Log.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/CPrinterGdi.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/ScopedRegistryFolder.h"
#include "spooler/CCupsSpooler.h"
#include "spooler/CPrintUtil.h"
#include "spooler/CSpoolerJournal.h"
#include "spooler/SpoolerListing.h"

namespace ZRDeviceManager::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Narrow(const std::wstring& text)
{
    return ZRUtils::WideToUtf8(text);
}
std::wstring Wide(const std::string& text)
{
    return ZRUtils::Utf8ToWide(text);
}

// A buffer for the spooler's records, pointer-aligned.
struct Records {
    std::vector<std::uint64_t> words;
    BYTE* Resize(DWORD bytes)
    {
        words.assign(bytes / 8 + 1, 0);
        return reinterpret_cast<BYTE*>(words.data());
    }
    template <typename T>
    const T* As() const
    {
        return reinterpret_cast<const T*>(words.data());
    }
};

// The go-between for a job's release: it loses what the release should
// bring, its answer, every answer from the release on, or the release itself
// and every answer after it.
class CReleaseLosingProxy : public CCupsRequestProxy {
public:
    CReleaseLosingProxy(std::string server, std::string socket, Mode mode)
        : CCupsRequestProxy(std::move(server), std::move(socket), IPP_OP_RELEASE_JOB, mode)
    {
    }
    bool Released() const { return Seen(); }
};

class CupsSpoolerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_suite.Start("1"); }
    static void TearDownTestSuite() { s_suite.Stop(); }
    void SetUp() override
    {
        if (!s_suite.skip.empty()) ZR_FIXTURE_UNAVAILABLE() << s_suite.skip;
        if (s_suite.cups->Pid() <= 0) s_suite.cups->Start();  // a test stopped it
        m_records = fs::temp_directory_path() / ("zr-dm-cups-" + std::to_string(::getpid()));
        fs::remove_all(m_records);
        m_spooler = std::make_unique<CCupsSpooler>(s_suite.cups->Socket(), m_records.string(), 3000);
    }
    void TearDown() override
    {
        m_spooler.reset();
        std::error_code ignored;
        fs::remove_all(m_records, ignored);
    }

    std::string PrinterUri() const { return "socket://" + s_suite.fleet->Printers()[0].address + ":9100"; }

    HANDLE AddQueue(const std::wstring& name, const std::string& uri)
    {
        PRINTER_INFO_2W info{};
        std::wstring port = Wide(uri), driver = L"Office Driver";
        info.pPrinterName = const_cast<LPWSTR>(name.c_str());
        info.pPortName = port.data();
        info.pDriverName = driver.data();
        // Closed once: a queue its adder never ties to a device node is then
        // the adder's as it was made, out of the journal.
        HANDLE added = m_spooler->AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (!added) return nullptr;
        m_spooler->ClosePrinter(added);
        HANDLE queue = nullptr;
        return m_spooler->OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &queue, nullptr) ? queue : nullptr;
    }

    // Polls the job until `done` holds for its status or the spooler answers
    // an error; bounded.
    BOOL WaitForJob(HANDLE queue, DWORD job, DWORD& status)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            DWORD needed = 0;
            if (!m_spooler->GetJobW(queue, job, 1, nullptr, 0, &needed) &&
                ZRWinApi::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                return FALSE;
            Records buffer;
            if (!m_spooler->GetJobW(queue, job, 1, buffer.Resize(needed), needed, &needed)) return FALSE;
            status = buffer.As<JOB_INFO_1W>()->Status;
            if (status & (JOB_STATUS_COMPLETE | JOB_STATUS_DELETED) || Clock::now() > deadline) return TRUE;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Waits (bounded) until the server lists a job of the queue, as the one
    // it makes late; then the next use of the spooler, by a spooler of its own
    // as another process has. Answers what the server lists then.
    std::string JobsAfterTheNextUse(const std::string& queue)
    {
        std::string jobs;
        for (const auto deadline = Clock::now() + std::chrono::seconds(5); jobs.empty() && Clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(50)))
            s_suite.cups->Run({"lpstat", "-o", queue}, &jobs);
        NextUse();
        s_suite.cups->Run({"lpstat", "-o", queue}, &jobs);
        return jobs;
    }
    // Starts a document titled "Tessfold test page" on the queue: its held
    // job, and the journal's entry of it (the journal's only one), in `entry`.
    DWORD HeldJob(HANDLE queue, SpoolerUndo& entry)
    {
        DOC_INFO_1W doc{const_cast<LPWSTR>(L"Tessfold test page"), nullptr, nullptr};
        const DWORD job = m_spooler->StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc));
        const std::vector<SpoolerUndo> entries =
            CSpoolerJournal(m_records.string()).Entries().value_or(std::vector<SpoolerUndo>{});
        if (entries.size() == 1) entry = entries[0];
        return entries.size() == 1 && entry.job == static_cast<int>(job) ? job : 0;
    }

    // The entry of a job to cancel that a process gone long ago left on the queue.
    static SpoolerUndo JobLeftBehind(const std::string& queue)
    {
        return {.kind = SpoolerUndoKind::Job,
                .queue = queue,
                .process = 2147483000,
                .job = 999999,
                .time = std::time(nullptr),
                .title = "Gone",
                .user = "nobody",
                .deviceUri = {},
                .uuid = NewUuidUrn()};
    }

    // The error of the next use (a listing), ERROR_SUCCESS when it lists.
    DWORD NextUse()
    {
        CCupsSpooler next(s_suite.cups->Socket(), m_records.string(), 3000);
        DWORD needed = 0, count = 0;
        if (next.EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count)) return ERROR_SUCCESS;
        const DWORD error = ZRWinApi::GetLastError();
        return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_SUCCESS : error;
    }

    // An administrator's queue on file:///dev/null with a held job titled
    // "Quarterly report", made without the program; the job's id.
    std::string AdministratorsHeldJob(const std::string& queue)
    {
        std::string out;
        if (s_suite.cups->Run({"lpadmin", "-p", queue, "-E", "-v", "file:///dev/null", "-m", "raw"}, &out) != 0)
            return {};
        return AdministratorsHeldJob(queue, "Quarterly report");
    }
    // A held job of that title on the queue, made without the program; its id.
    std::string AdministratorsHeldJob(const std::string& queue, const std::string& title)
    {
        std::string out;
        const std::string document = m_records.string() + "-report.txt";
        std::ofstream(document) << "quarterly figures\n";
        s_suite.cups->Run({"lp", "-d", queue, "-H", "hold", "-t", title, document}, &out);
        fs::remove(document);
        const size_t id = out.find(queue + "-");
        return id == std::string::npos ? std::string()
                                       : std::to_string(std::atoi(out.c_str() + id + queue.size() + 1));
    }
    bool QueueListed(const std::string& queue) const
    {
        std::string out;
        s_suite.cups->Run({"lpstat", "-v", queue}, &out);
        return out.find("device for " + queue + ": ") != std::string::npos;
    }
    // A request of the test's own to the server; the response's attribute
    // `answer` as text, or its integer.
    static std::string Ask(ipp_t* request, const std::string& resource, const char* answer)
    {
        http_t* http = httpConnect2(s_suite.cups->Socket().c_str(), 0, nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
        if (!http) return ippDelete(request), std::string();
        ipp_t* response = cupsDoRequest(http, request, resource.c_str());
        ipp_attribute_t* found = response ? ippFindAttribute(response, answer, IPP_TAG_ZERO) : nullptr;
        const std::string text = !found                                     ? std::string()
                                 : ippGetValueTag(found) == IPP_TAG_INTEGER ? std::to_string(ippGetInteger(found, 0))
                                                                            : ippGetString(found, 0, nullptr);
        ippDelete(response);
        httpClose(http);
        return text;
    }
    // The queue's "printer-uuid", asked of the server directly.
    static std::string QueueUuid(const std::string& queue)
    {
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     ("ipp://localhost/printers/" + queue).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-uuid");
        return Ask(request, "/", "printer-uuid");
    }
    // The held job the server makes of a Create-Job of that uuid, as of one
    // whose answer was lost; its id.
    static std::string JobMadeOf(const std::string& queue, const std::string& uuid)
    {
        ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     ("ipp://localhost/printers/" + queue).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, uuid.c_str());
        return Ask(request, "/printers/" + queue, "job-id");
    }
    // The ids of every job of the queue, those ended included.
    std::set<DWORD> JobIds(const std::string& queue) const
    {
        std::string out;
        s_suite.cups->Run({"lpstat", "-W", "all", "-o", queue}, &out);
        std::set<DWORD> ids;
        for (size_t at = out.find(queue + "-"); at != std::string::npos; at = out.find("\n" + queue + "-", at + 1))
            ids.insert(static_cast<DWORD>(std::atol(out.c_str() + out.find('-', at) + 1)));
        return ids;
    }
    bool JobListed(const std::string& queue, const std::string& job) const
    {
        std::string out;
        s_suite.cups->Run({"lpstat", "-o", queue}, &out);
        return out.find(queue + "-" + job + " ") != std::string::npos;
    }
    void WriteJournal(const std::string& text) const
    {
        fs::create_directories(m_records);
        std::ofstream(m_records / "undo", std::ios::binary) << text;
    }
    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    static inline CCupsFleetSuite s_suite;
    fs::path m_records;
    std::unique_ptr<CCupsSpooler> m_spooler;
};

TEST_F(CupsSpoolerTest, QueuesAreListedWithDeviceUriAndModelAndAddedAndDeletedOnASocketPort)
{
    std::string out;
    ASSERT_EQ(s_suite.cups->Run({"lpadmin", "-p", "Listed", "-E", "-v", "file:///dev/null", "-m", "raw"}, &out), 0)
        << out;

    HANDLE queue = AddQueue(L"Installed", PrinterUri());
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    ASSERT_EQ(s_suite.cups->Run({"lpstat", "-v", "Installed"}, &out), 0);
    EXPECT_NE(out.find("device for Installed: " + PrinterUri()), std::string::npos) << out;
    EXPECT_EQ(AddQueue(L"installed", PrinterUri()), nullptr);
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
    struct Refused {
        const wchar_t* name;
        const char* uri;
        DWORD error;
    };
    for (const Refused& c : {Refused{L"Bad Name", "file:///dev/null", ERROR_INVALID_PRINTER_NAME},
                             Refused{L"../admin", "file:///dev/null", ERROR_INVALID_PRINTER_NAME},
                             Refused{L"NoPort", "not a uri", ERROR_UNKNOWN_PORT},
                             Refused{L"NoBackend", "nosuchscheme://x", ERROR_UNKNOWN_PORT}}) {
        EXPECT_EQ(AddQueue(c.name, c.uri), nullptr) << Narrow(c.name);
        EXPECT_EQ(ZRWinApi::GetLastError(), c.error) << Narrow(c.name);
    }

    DWORD needed = 0, count = 0;
    EXPECT_FALSE(m_spooler->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    Records buffer;
    ASSERT_TRUE(
        m_spooler->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.Resize(needed), needed, &needed, &count));
    std::map<std::wstring, const PRINTER_INFO_2W*> byName;
    for (DWORD i = 0; i < count; ++i)
        byName[buffer.As<PRINTER_INFO_2W>()[i].pPrinterName] = &buffer.As<PRINTER_INFO_2W>()[i];
    ASSERT_TRUE(byName.count(L"Listed") && byName.count(L"Installed"));
    EXPECT_STREQ(byName[L"Listed"]->pPortName, L"file:///dev/null");
    EXPECT_STREQ(byName[L"Listed"]->pDriverName, L"Local Raw Printer");  // its make-and-model
    EXPECT_EQ(Narrow(byName[L"Installed"]->pPortName), PrinterUri());
    EXPECT_STREQ(byName[L"Installed"]->pDriverName, L"Office Driver");  // as it was added

    // The ports are the queues' device URIs.
    EXPECT_FALSE(m_spooler->EnumPorts(nullptr, 2, nullptr, 0, &needed, &count));
    ASSERT_TRUE(m_spooler->EnumPorts(nullptr, 2, buffer.Resize(needed), needed, &needed, &count));
    bool listed = false;
    for (DWORD i = 0; i < count; ++i)
        listed = listed || Narrow(buffer.As<PORT_INFO_2W>()[i].pPortName) == PrinterUri();
    EXPECT_TRUE(listed);

    // Printer data lives in our records of the queue and goes with it.
    const std::wstring id = L"{0102}";
    EXPECT_EQ(m_spooler->SetPrinterDataExW(queue, L"PnPData", L"DeviceContainerID", REG_SZ,
                                           reinterpret_cast<const BYTE*>(id.c_str()),
                                           static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(m_spooler->GetPrinterDataExW(queue, L"pnpdata", L"devicecontainerid", &type, nullptr, 0, &needed),
              ERROR_MORE_DATA);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(m_spooler->GetPrinterDataExW(queue, L"PnPData", L"Other", &type, nullptr, 0, &needed),
              ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
    ASSERT_EQ(s_suite.cups->Run({"lpstat", "-v"}, &out), 0);
    EXPECT_EQ(out.find("Installed"), std::string::npos) << out;
    HANDLE gone = nullptr;
    EXPECT_FALSE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Installed"), &gone, nullptr));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_INVALID_PRINTER_NAME);
    ASSERT_NE(queue = AddQueue(L"Installed", "file:///dev/null"), nullptr);  // no data of the old queue
    EXPECT_EQ(m_spooler->GetPrinterDataExW(queue, L"PnPData", L"DeviceContainerID", &type, nullptr, 0, &needed),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
    s_suite.cups->Run({"lpadmin", "-x", "Listed"});
}

TEST_F(CupsSpoolerTest, AJobReachesThePrintersPortAndIsFollowedUntilComplete)
{
    HANDLE queue = AddQueue(L"Page", PrinterUri());
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    std::string body;
    s_suite.fleet->Control("DELETE", "/printers/0/requests", "", body);

    DOC_INFO_1W doc{const_cast<LPWSTR>(L"Test page"), nullptr, nullptr};
    const DWORD job = m_spooler->StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc));
    ASSERT_NE(job, 0u) << ZRWinApi::GetLastError();
    EXPECT_TRUE(m_spooler->StartPagePrinter(queue));
    const std::string page = "TESSFOLD-PAGE-0123456789";
    DWORD written = 0;
    ASSERT_TRUE(m_spooler->WritePrinter(queue, page.data(), static_cast<DWORD>(page.size()), &written));
    EXPECT_EQ(written, page.size());
    EXPECT_TRUE(m_spooler->EndPagePrinter(queue));
    ASSERT_TRUE(m_spooler->EndDocPrinter(queue)) << ZRWinApi::GetLastError();

    DWORD status = 0;
    ASSERT_TRUE(WaitForJob(queue, job, status)) << ZRWinApi::GetLastError();
    EXPECT_EQ(status, JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE);
    // The bytes arrived whole at the simulated printer.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (body.find("\"length\": " + std::to_string(page.size())) == std::string::npos && Clock::now() < deadline) {
        s_suite.fleet->Control("GET", "/printers/0/uploads", "", body);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(body.find("\"length\": " + std::to_string(page.size())), std::string::npos) << body;
    EXPECT_NE(body.find("\"complete\": true"), std::string::npos) << body;

    DWORD needed = 0;
    EXPECT_FALSE(m_spooler->GetJobW(queue, job + 1000, 1, nullptr, 0, &needed));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_INVALID_PARAMETER);
    HANDLE other = AddQueue(L"Other", "file:///dev/null");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(m_spooler->GetJobW(other, job, 1, nullptr, 0, &needed));  // not that queue's job
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(m_spooler->WritePrinter(queue, "x", 1, &written));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_SPL_NO_STARTDOC);
    for (HANDLE h : {queue, other}) {
        EXPECT_TRUE(m_spooler->DeletePrinter(h));
        EXPECT_TRUE(m_spooler->ClosePrinter(h));
    }
}

TEST_F(CupsSpoolerTest, UsbQueueIsFoundBySerialNumber)
{
    CFixtureTree tree("usb-printers");
    CDeviceTree::Instance().Rescan();
    std::string out;
    ASSERT_EQ(s_suite.cups->Run({"lpadmin", "-p", "Desk_Printer", "-E", "-v",
                                 "usb://QM/Tessera%204200?serial=SN0001AB", "-m", "raw"},
                                &out),
              0)
        << out;
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, m_spooler.get());
    std::wstring instance;
    ASSERT_EQ(CPrintUtil::GetPrinterDataValue(L"Desk_Printer", L"PnPData", L"DeviceInstanceId", instance), S_OK);
    EXPECT_TRUE(instance.starts_with(L"USBPRINT\\")) << Narrow(instance);
    std::wstring name;
    ASSERT_EQ(CPrintUtil::FindPrinterName(instance.c_str(), name), S_OK);
    EXPECT_EQ(name, L"Desk_Printer");
    s_suite.cups->Run({"lpadmin", "-x", "Desk_Printer"});
}

TEST_F(CupsSpoolerTest, AServerThatStopsGivesAnErrorWithinTheTimeOut)
{
    HANDLE queue = AddQueue(L"Midway", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    DOC_INFO_1W doc{const_cast<LPWSTR>(L"Unfinished"), nullptr, nullptr};
    const DWORD job = m_spooler->StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc));
    ASSERT_NE(job, 0u);

    // Frozen: every call gives up after the 3 s time-out.
    s_suite.cups->Pause();
    DWORD needed = 0, count = 0;
    auto start = Clock::now();
    EXPECT_FALSE(m_spooler->GetJobW(queue, job, 1, nullptr, 0, &needed));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
    EXPECT_FALSE(m_spooler->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));

    // Gone: the document cannot be finished, and nothing waits.
    s_suite.cups->Stop();
    start = Clock::now();
    std::string big(1 << 20, 'x');
    DWORD written = 0;
    const BOOL wrote = m_spooler->WritePrinter(queue, big.data(), static_cast<DWORD>(big.size()), &written) &&
                       m_spooler->EndDocPrinter(queue);
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(ZRWinApi::GetLastError() == RPC_S_SERVER_UNAVAILABLE || ZRWinApi::GetLastError() == ERROR_TIMEOUT)
        << ZRWinApi::GetLastError();
    EXPECT_FALSE(m_spooler->GetJobW(queue, job, 1, nullptr, 0, &needed));
    EXPECT_EQ(ZRWinApi::GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    HANDLE none = nullptr;
    EXPECT_FALSE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Midway"), &none, nullptr));
    EXPECT_EQ(ZRWinApi::GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));

    // Back again: the queue is still there.
    s_suite.cups->Start();
    ASSERT_TRUE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Midway"), &queue, nullptr));
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
}

TEST_F(CupsSpoolerTest, ADriverIsInUseOnlyWhileAQueueOfCupsUsesIt)
{
    for (const wchar_t* name : {L"Keeper", L"Dropped"}) {
        HANDLE queue = AddQueue(name, "file:///dev/null");
        ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
        m_spooler->ClosePrinter(queue);
    }
    wchar_t driver[] = L"Office Driver";
    EXPECT_FALSE(m_spooler->DeletePrinterDriverExW(nullptr, nullptr, driver, DPD_DELETE_UNUSED_FILES, 0));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
    // Removed by someone else: their records of the driver do not count.
    s_suite.cups->Run({"lpadmin", "-x", "Dropped"});
    EXPECT_FALSE(m_spooler->DeletePrinterDriverExW(nullptr, nullptr, driver, DPD_DELETE_UNUSED_FILES, 0));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
    s_suite.cups->Run({"lpadmin", "-x", "Keeper"});
    EXPECT_TRUE(m_spooler->DeletePrinterDriverExW(nullptr, nullptr, driver, DPD_DELETE_UNUSED_FILES, 0))
        << ZRWinApi::GetLastError();
}

TEST_F(CupsSpoolerTest, AServerThatFreezesDuringAJobEndsEachCallByTheLimitAndTheJobIsCancelled)
{
    HANDLE queue = AddQueue(L"Frozen", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    m_spooler->ClosePrinter(queue);

    // The test page's road, with the program's own limit of 10 s: the document
    // is written whole, then the server freezes before it takes the end.
    CCupsSpooler spooler(s_suite.cups->Socket(), m_records.string());
    ZRWinApi::CPrinterGdi gdi(&spooler);
    HDC dc = gdi.CreateDCW(nullptr, L"Frozen", nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << ZRWinApi::GetLastError();
    const DOCINFOW untitled{20, nullptr, nullptr, nullptr, 0};
    const int page = gdi.StartDocW(dc, &untitled);
    ASSERT_GT(page, 0) << ZRWinApi::GetLastError();
    ASSERT_GT(gdi.StartPage(dc), 0);
    ASSERT_GT(gdi.EndPage(dc), 0);
    HANDLE frozen = nullptr;
    ASSERT_TRUE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Frozen"), &frozen, nullptr));
    DWORD needed = 0;
    Records job;
    m_spooler->GetJobW(frozen, static_cast<DWORD>(page), 1, nullptr, 0, &needed);
    ASSERT_TRUE(m_spooler->GetJobW(frozen, static_cast<DWORD>(page), 1, job.Resize(needed), needed, &needed));
    EXPECT_STREQ(job.As<JOB_INFO_1W>()->pDocument, L"Tessfold test page");  // titled for the spooler's lists

    s_suite.cups->Pause();
    auto start = Clock::now();
    EXPECT_LE(gdi.EndDoc(dc), 0);
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(10100));
    EXPECT_TRUE(gdi.DeleteDC(dc));

    // A document the frozen server stops taking half-way (3 s limit here).
    DOC_INFO_1W doc{const_cast<LPWSTR>(L"Half written"), nullptr, nullptr};
    s_suite.cups->Resume();
    const DWORD half = m_spooler->StartDocPrinterW(frozen, 1, reinterpret_cast<BYTE*>(&doc));
    ASSERT_NE(half, 0u) << ZRWinApi::GetLastError();
    s_suite.cups->Pause();
    const std::string chunk(1 << 20, 'x');
    DWORD written = 0;
    start = Clock::now();
    BOOL wrote = TRUE;
    for (int i = 0; i < 64 && wrote; ++i)
        wrote = m_spooler->WritePrinter(frozen, chunk.data(), static_cast<DWORD>(chunk.size()), &written);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3400));
    start = Clock::now();
    EXPECT_FALSE(m_spooler->EndDocPrinter(frozen));
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3100));

    // Back again: the next call that the server answers cancels what could not be
    // cancelled before. Neither job is left held.
    s_suite.cups->Resume();
    DWORD count = 0;
    spooler.EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
    // The page's whole document reached the server before it froze, but a
    // job is held until its end is answered: a page reported failed never prints.
    DWORD status = 0;
    ASSERT_TRUE(WaitForJob(frozen, half, status)) << ZRWinApi::GetLastError();
    EXPECT_EQ(status, JOB_STATUS_DELETED);
    ASSERT_TRUE(WaitForJob(frozen, static_cast<DWORD>(page), status)) << ZRWinApi::GetLastError();
    EXPECT_EQ(status, JOB_STATUS_DELETED);
    std::string held;
    s_suite.cups->Run({"lpstat", "-o", "Frozen"}, &held);
    EXPECT_EQ(held, "");
    EXPECT_TRUE(m_spooler->DeletePrinter(frozen));
    EXPECT_TRUE(m_spooler->ClosePrinter(frozen));
}

TEST_F(CupsSpoolerTest, AServerFrozenBeforeAJobStartsEndsTheCallByTheLimitAndTheJobIsCancelledLater)
{
    HANDLE queue = AddQueue(L"Unstarted", "file://" + s_suite.cups->OutputFolder() + "/unstarted.prn");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();

    // The job's creation is not answered: the call ends by its 3 s limit, to
    // the tenth of a second, and makes no connection of libcups' own.
    s_suite.cups->Pause();
    DOC_INFO_1W doc{const_cast<LPWSTR>(L"Tessfold test page"), nullptr, nullptr};
    const auto start = Clock::now();
    EXPECT_EQ(m_spooler->StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
    const auto took = Clock::now() - start;
    EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(took, std::chrono::milliseconds(3100));

    // Back again, the server makes the job it was asked for; the next use of
    // the spooler, here by another spooler as another process has, cancels it.
    s_suite.cups->Resume();
    EXPECT_EQ(JobsAfterTheNextUse("Unstarted"), "");
    EXPECT_FALSE(fs::exists(s_suite.cups->OutputFolder() + "/unstarted.prn"));
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
}

TEST_F(CupsSpoolerTest, AJobMadeLateIsCancelledLaterWhateverItsTitle)
{
    HANDLE queue = AddQueue(L"Renamed", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    HANDLE unanswered = nullptr;
    ASSERT_TRUE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Renamed"), &unanswered, nullptr));
    CSpoolerJournal journal(m_records.string());
    // No title: the server names the job itself; a title of two lines.
    for (const wchar_t* title : {L"", L"First line\r\nsecond line"}) {
        SCOPED_TRACE(Narrow(title));
        // A request whose answer never came; the server makes its job later.
        DOC_INFO_1W doc{const_cast<LPWSTR>(title), nullptr, nullptr};
        s_suite.cups->Pause();
        EXPECT_EQ(m_spooler->StartDocPrinterW(unanswered, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
        EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
        s_suite.cups->Resume();
        const std::vector<SpoolerUndo> left = journal.Entries().value_or(std::vector<SpoolerUndo>{});
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].kind, SpoolerUndoKind::Create);
        // The server may make the job late, or never: made here as it would.
        const std::string job = JobMadeOf("Renamed", left[0].uuid);
        ASSERT_FALSE(job.empty());
        EXPECT_EQ(JobsAfterTheNextUse("Renamed"), "");
        EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{});
    }
    EXPECT_TRUE(m_spooler->ClosePrinter(unanswered));
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
}

TEST_F(CupsSpoolerTest, AJobMadeLateIsCancelledButNotAnotherProcesssJobOfTheSameTitle)
{
    HANDLE queue = AddQueue(L"Shared", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    SpoolerUndo ours;
    const DWORD job = HeldJob(queue, ours);
    ASSERT_NE(job, 0u) << ZRWinApi::GetLastError();
    // The job is another live process's (pid 1), and a process gone long ago
    // (no such pid) left a Create-Job of the same title unanswered.
    CSpoolerJournal journal(m_records.string());
    EXPECT_EQ(ours.kind, SpoolerUndoKind::Job);
    EXPECT_EQ(ours.title, "Tessfold test page");
    SpoolerUndo others = ours;
    others.process = 1;
    SpoolerUndo gone = ours;
    gone.kind = SpoolerUndoKind::Create;
    gone.process = 2147483000;
    gone.job = 0;
    journal.Remove(ours);
    ASSERT_TRUE(journal.Add(others));
    ASSERT_TRUE(journal.Add(gone));

    NextUse();
    EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{others});
    DWORD needed = 0;
    Records held;
    m_spooler->GetJobW(queue, job, 1, nullptr, 0, &needed);
    ASSERT_TRUE(m_spooler->GetJobW(queue, job, 1, held.Resize(needed), needed, &needed));
    EXPECT_EQ(held.As<JOB_INFO_1W>()->Status, static_cast<DWORD>(JOB_STATUS_PAUSED));
    journal.Remove(others);
    DWORD written = 0;
    EXPECT_TRUE(m_spooler->WritePrinter(queue, "page", 4, &written));
    EXPECT_TRUE(m_spooler->EndDocPrinter(queue)) << ZRWinApi::GetLastError();
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
}

TEST_F(CupsSpoolerTest, ARemovalThatCannotFinishWhatWasLeftLeavesTheQueueForGood)
{
    HANDLE queue = AddQueue(L"Staying", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    // A job a process gone long ago could not cancel; the server then stops.
    CSpoolerJournal journal(m_records.string());
    ASSERT_TRUE(journal.Add(JobLeftBehind("Staying")));
    s_suite.cups->Stop();
    EXPECT_FALSE(m_spooler->DeletePrinter(queue));
    EXPECT_EQ(ZRWinApi::GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));

    // Back again, the next use of the spooler finishes the job and removes nothing.
    s_suite.cups->Start();
    NextUse();
    EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{});
    ASSERT_TRUE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Staying"), &queue, nullptr)) << ZRWinApi::GetLastError();
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
}

// A queue's addition whose answer is lost while the connection stays: the
// call fails by its limit and removes, in the time it kept for that, the
// queue the server made (it carries the token of the call's entry). An
// administrator's queue of that name and device URI, made by hand in place
// of ours before the call looks, carries none and stays.
TEST_F(CupsSpoolerTest, AQueueWhoseAdditionWentUnansweredIsRemovedByTheSameCallWhenProvenOurs)
{
    const std::string uri = "file:///dev/null";
    for (const bool remade : {false, true}) {
        SCOPED_TRACE(remade ? "an administrator's queue made in its place" : "the answer lost");
        const std::string socket = s_suite.cups->Socket() + ".proxy";
        bool madeByHand = false;
        CCupsRequestProxy proxy(
            s_suite.cups->Socket(), socket, IPP_OP_CUPS_ADD_MODIFY_PRINTER, CCupsRequestProxy::kLoseItsAnswer, [&] {
                if (!remade) return;
                madeByHand = s_suite.cups->Run({"lpadmin", "-x", "Unanswered"}) == 0 &&
                             s_suite.cups->Run({"lpadmin", "-p", "Unanswered", "-E", "-v", uri, "-m", "raw"}) == 0;
            });
        CCupsSpooler spooler(socket, m_records.string(), 2000);
        std::wstring name = L"Unanswered", port = Wide(uri), driver = L"Office Driver";
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        info.pDriverName = driver.data();
        const auto start = Clock::now();
        EXPECT_EQ(spooler.AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info)), nullptr);
        EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2200));
        EXPECT_TRUE(proxy.Seen());
        EXPECT_EQ(madeByHand, remade);
        EXPECT_EQ(QueueListed("Unanswered"), remade);
        EXPECT_EQ(CSpoolerJournal(m_records.string()).Entries(), std::vector<SpoolerUndo>{});
        s_suite.cups->Run({"lpadmin", "-x", "Unanswered"});
    }
}

// A server that answers in pieces (its answer's body well after its head, as
// under a heavy load), or that ends a connection before it took a request, or
// after it did but before its answer went out, answers within the call: the
// request gets its answer, never "unavailable" (1722) while the call has time
// and the server takes a fresh connection. Each row acts at the first request
// of one operation, whatever call of the spooler makes it; a request that
// changes something is asked again only when the server shows it was not
// done: a test page is made, printed or cancelled once, its job never twice.
TEST_F(CupsSpoolerTest, ARequestWhoseAnswerComesInPiecesIsAnsweredWithinTheCall)
{
    const std::string job = AdministratorsHeldJob("Pieces");
    ASSERT_FALSE(job.empty());
    std::wstring name = L"Piecemeal", port = L"file:///dev/null", driver = L"Office Driver";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    struct Case {
        const char* what;
        int operation;
        std::function<BOOL(CCupsSpooler&)> call;
        std::vector<DWORD> pages = {};  // the status, in the end, of each job the call made
    };
    const auto open = [](CCupsSpooler& spooler, const wchar_t* queue, const std::function<BOOL(HANDLE)>& then) {
        HANDLE handle = nullptr;
        if (!spooler.OpenPrinterW(const_cast<LPWSTR>(queue), &handle, nullptr)) return FALSE;
        const BOOL done = then(handle);
        const DWORD error = ZRWinApi::GetLastError();
        spooler.ClosePrinter(handle);
        ZRWinApi::SetLastError(error);
        return done;
    };
    // A test page; one not ended is cancelled as its queue is closed.
    const auto page = [&](bool ended) {
        return [&, ended](CCupsSpooler& spooler) {
            return open(spooler, L"Pieces", [&](HANDLE queue) {
                DOC_INFO_1W doc{const_cast<LPWSTR>(L"Tessfold test page"), nullptr, nullptr};
                DWORD written = 0;
                return spooler.StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)) != 0 &&
                               spooler.WritePrinter(queue, "page", 4, &written) &&
                               (!ended || spooler.EndDocPrinter(queue))
                           ? TRUE
                           : FALSE;
            });
        };
    };
    constexpr DWORD kPrinted = JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE;
    const Case cases[] = {
        {"listing", IPP_OP_CUPS_GET_PRINTERS,
         [](CCupsSpooler& spooler) {
             DWORD needed = 0, count = 0;
             Records buffer;
             spooler.EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
             return spooler.EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.Resize(needed), needed, &needed,
                                          &count);
         }},
        {"opening a queue", IPP_OP_GET_PRINTER_ATTRIBUTES,
         [&](CCupsSpooler& spooler) { return open(spooler, L"Pieces", [](HANDLE) { return TRUE; }); }},
        {"a job's status", IPP_OP_GET_JOB_ATTRIBUTES,
         [&](CCupsSpooler& spooler) {
             return open(spooler, L"Pieces", [&](HANDLE queue) {
                 DWORD needed = 0;
                 Records buffer;
                 spooler.GetJobW(queue, std::stoul(job), 1, nullptr, 0, &needed);
                 return spooler.GetJobW(queue, std::stoul(job), 1, buffer.Resize(needed), needed, &needed);
             });
         }},
        {"adding a queue", IPP_OP_CUPS_ADD_MODIFY_PRINTER,
         [&](CCupsSpooler& spooler) {
             HANDLE added = spooler.AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
             return added ? spooler.ClosePrinter(added) : FALSE;
         }},
        {"removing a queue", IPP_OP_CUPS_DELETE_PRINTER,
         [&](CCupsSpooler& spooler) {
             if (s_suite.cups->Run({"lpadmin", "-p", "Doomed", "-E", "-v", "file:///dev/null", "-m", "raw"}) != 0)
                 return FALSE;
             return open(spooler, L"Doomed", [&](HANDLE queue) { return spooler.DeletePrinter(queue); });
         }},
        {"a test page's creation", IPP_OP_CREATE_JOB, page(true), {kPrinted}},
        {"a test page's release", IPP_OP_RELEASE_JOB, page(true), {kPrinted}},
        {"a test page's cancelling", IPP_OP_CANCEL_JOB, page(false), {JOB_STATUS_DELETED}},
    };
    HANDLE pieces = nullptr;
    ASSERT_TRUE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Pieces"), &pieces, nullptr));
    using Proxy = CCupsRequestProxy;
    const std::map<Proxy::Mode, const char*> modes = {{Proxy::kSlowItsBody, "its answer in pieces"},
                                                      {Proxy::kDropItsConnection, "its connection ended"},
                                                      {Proxy::kDropItsAnswer, "its answer's connection ended"}};
    for (const auto& [mode, what] : modes) {
        SCOPED_TRACE(what);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::set<DWORD> before = JobIds("Pieces");
            const std::string socket = s_suite.cups->Socket() + ".proxy";
            Proxy proxy(s_suite.cups->Socket(), socket, c.operation, mode);
            CCupsSpooler spooler(socket, m_records.string(), 3000);
            const auto start = Clock::now();
            EXPECT_TRUE(c.call(spooler)) << ZRWinApi::GetLastError();
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
            EXPECT_TRUE(proxy.Seen());
            EXPECT_EQ(CSpoolerJournal(m_records.string()).Entries(), std::vector<SpoolerUndo>{});
            std::vector<DWORD> pages;
            for (const DWORD job : JobIds("Pieces")) {
                DWORD status = 0;
                if (!before.count(job)) pages.push_back(WaitForJob(pieces, job, status) ? status : 0);
            }
            EXPECT_EQ(pages, c.pages);
        }
        EXPECT_TRUE(QueueListed("Piecemeal"));
        EXPECT_FALSE(QueueListed("Doomed"));
        s_suite.cups->Run({"lpadmin", "-x", "Piecemeal"});
    }
    m_spooler->ClosePrinter(pieces);
    s_suite.cups->Run({"lpadmin", "-x", "Pieces"});
}

// Within one listing, a frozen server costs one time-out: the listing's
// later calls give up at once. Outside a listing each call waits its own.
TEST_F(CupsSpoolerTest, AListingGivesUpOnAFrozenServerAfterItsFirstTimeOut)
{
    HANDLE queue = AddQueue(L"Listed", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    s_suite.cups->Pause();
    DWORD needed = 0, count = 0;
    for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "in a listing" : "outside a listing");
        std::optional<CSpoolerListing> scope;
        if (listing) scope.emplace();
        EXPECT_FALSE(m_spooler->EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count));
        EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
        const auto start = Clock::now();
        HANDLE again = nullptr;
        EXPECT_FALSE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Listed"), &again, nullptr));
        EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_TIMEOUT);
        const auto took = Clock::now() - start;
        if (listing)
            EXPECT_LT(took, std::chrono::milliseconds(500));
        else
            EXPECT_GT(took, std::chrono::milliseconds(2500));
    }
    s_suite.cups->Resume();
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
}

// The journal is input: whatever it holds, damaged, cut, huge or unreadable,
// the next use of the spooler never acts through it on the administrator's
// queue or held job, and ends within its time-out.
TEST_F(CupsSpoolerTest, NoJournalContentActsOnAQueueOrJobTheProgramDidNotMake)
{
    const std::string job = AdministratorsHeldJob("Admin");
    ASSERT_FALSE(job.empty());
    ASSERT_TRUE(JobListed("Admin", job));
    const std::string lastVersionJob = "job\tAdmin\t2147483000\t" + job;
    SpoolerUndo making{.kind = SpoolerUndoKind::Create,
                       .queue = "Admin",
                       .process = 2147483000,
                       .job = 0,
                       .time = 0,
                       .title = "Quarterly report",
                       .user = cupsUser(),
                       .deviceUri = {},
                       .uuid = NewUuidUrn()};
    std::string cut = EncodeUndo(making);
    cut.pop_back();
    std::string many;
    for (int i = 0; i < 4000; ++i) {
        SpoolerUndo gone = making;
        gone.kind = SpoolerUndoKind::Job;
        gone.job = 100000 + i;
        many += EncodeUndo(gone);
    }
    struct Row {
        const char* what;
        std::string journal;
        DWORD error;        // of the next use
        const char* aside;  // where the journal's lines went
    };
    const Row rows[] = {
        {"a damaged kind", "qeue\tAdmin\t2147483000\n", ERROR_SUCCESS, "undo.rejected"},
        {"a damaged kind of this version", "ad\tqueue=Admin\tpid=2147483000\turi=file:///dev/null\n", ERROR_SUCCESS,
         "undo.rejected"},
        {"a cut last line", lastVersionJob, ERROR_SUCCESS, "undo.rejected"},
        {"a cut last line of this version", cut, ERROR_SUCCESS, "undo.rejected"},
        {"a job entry of the last version for the administrator's held job", lastVersionJob + "\n", ERROR_SUCCESS,
         "undo.rejected"},
        {"a whole job entry without a uuid for the administrator's held job",
         "job\tqueue=Admin\tpid=2147483000\tjob=" + job + "\ttime=0\ttitle=Quarterly%20report\tuser=" + making.user +
             "\n",
         ERROR_SUCCESS, "undo.rejected"},
        {"a process id \"2...\"",
         "job\tqueue=Admin\tpid=2abc\tjob=" + job + "\ttime=0\ttitle=Quarterly%20report\tuser=" + making.user + "\n",
         ERROR_SUCCESS, "undo.rejected"},
        {"garbage bytes", std::string("\x01\xff\x1b[2J\tAdmin\t\x80\x00z\n", 16), ERROR_SUCCESS, "undo.rejected"},
        {"a huge file", lastVersionJob + "\n" + std::string(CSpoolerJournal::kMaxBytes, 'x') + "\n", ERROR_SUCCESS,
         "undo.too-large"},
        {"4,000 entries", many, ERROR_SUCCESS, nullptr},
        {"an unreadable journal", "", ERROR_CANTREAD, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(m_records);
        if (row.error == ERROR_CANTREAD) {
            fs::create_directories(m_records / "undo" / "in");  // no file: never read as empty
        } else {
            WriteJournal(row.journal);
        }
        const auto start = Clock::now();
        EXPECT_EQ(NextUse(), row.error);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
        EXPECT_TRUE(QueueListed("Admin"));
        EXPECT_TRUE(JobListed("Admin", job));
        if (row.error == ERROR_CANTREAD) {
            EXPECT_TRUE(fs::is_directory(m_records / "undo" / "in"));
            continue;
        }
        if (!row.aside) continue;
        const std::string aside = ReadFile(m_records / row.aside);
        const std::string first = row.journal.substr(0, row.journal.find('\n'));
        EXPECT_EQ(aside.substr(0, first.size()), first);
        EXPECT_EQ(CSpoolerJournal(m_records.string()).Entries(), std::vector<SpoolerUndo>{});
    }
    s_suite.cups->Run({"cancel", "Admin-" + job});
    s_suite.cups->Run({"lpadmin", "-x", "Admin"});
}

// An entry acts on what it recorded only: a job and a queue by their uuid.
// The administrator's job of that id and queue of that name are left alone;
// ours go.
TEST_F(CupsSpoolerTest, AnEntryActsOnlyOnTheJobOrQueueItRecorded)
{
    const std::string job = AdministratorsHeldJob("Admin");
    ASSERT_FALSE(job.empty());
    HANDLE ours = AddQueue(L"Ours", "file:///dev/null");
    ASSERT_NE(ours, nullptr) << ZRWinApi::GetLastError();
    ASSERT_TRUE(m_spooler->ClosePrinter(ours));
    HANDLE queue = AddQueue(L"OursToo", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    SpoolerUndo ourJob;
    const DWORD held = HeldJob(queue, ourJob);
    ASSERT_NE(held, 0u) << ZRWinApi::GetLastError();
    CSpoolerJournal journal(m_records.string());

    // All of a process gone long ago.
    ourJob.process = 2147483000;
    SpoolerUndo theirJob = ourJob;
    theirJob.queue = "Admin";
    theirJob.job = std::atoi(job.c_str());
    SpoolerUndo theirQueue{.kind = SpoolerUndoKind::Delete,
                           .queue = "Admin",
                           .process = 2147483000,
                           .job = 0,
                           .time = 0,
                           .title = {},
                           .user = {},
                           .deviceUri = "socket://192.0.2.1:9100",
                           .uuid = NewUuidUrn()};
    SpoolerUndo theirAdd = theirQueue;
    theirAdd.kind = SpoolerUndoKind::Add;
    SpoolerUndo theirAddBeforeItsUuid = theirAdd;  // proven by a token alone
    theirAddBeforeItsUuid.uuid.clear();
    theirAddBeforeItsUuid.token = NewUuidUrn();
    SpoolerUndo ourQueue = theirQueue;
    ourQueue.queue = "Ours";
    ourQueue.deviceUri = "file:///dev/null";
    ourQueue.uuid = QueueUuid("Ours");
    ASSERT_TRUE(IsUuidUrn(ourQueue.uuid));
    ASSERT_EQ(journal.Change([&](std::vector<SpoolerUndo>& entries) {
        entries = {theirJob, theirQueue, theirAdd, theirAddBeforeItsUuid, ourQueue, ourJob};
        return true;
    }),
              ERROR_SUCCESS);

    EXPECT_EQ(NextUse(), ERROR_SUCCESS);
    EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{});
    EXPECT_TRUE(QueueListed("Admin"));
    EXPECT_TRUE(JobListed("Admin", job));
    EXPECT_FALSE(QueueListed("Ours"));
    DWORD status = 0;
    ASSERT_TRUE(WaitForJob(queue, held, status)) << ZRWinApi::GetLastError();
    EXPECT_EQ(status, static_cast<DWORD>(JOB_STATUS_DELETED));
    m_spooler->EndDocPrinter(queue);
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
    s_suite.cups->Run({"cancel", "Admin-" + job});
    s_suite.cups->Run({"lpadmin", "-x", "Admin"});
}

// What the journal names may come to answer to an administrator's queue or
// job: the queue of a removal that went unanswered during an outage, made
// again by hand with the same name and device URI once it was gone; a held job of the id, title, user and time a job
// entry recorded; a held job titled as the test page, by the same user, after a Create-Job that was never answered.
// None of them is touched, nor is the queue by a removal through a handle of
// it: our record of that name holds another uuid, and goes.
TEST_F(CupsSpoolerTest, AnAdministratorsQueueOrJobIsNeverTakenForOneTheProgramMade)
{
    HANDLE queue = AddQueue(L"Remade", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    s_suite.cups->Stop();
    EXPECT_FALSE(m_spooler->DeletePrinter(queue));
    EXPECT_EQ(ZRWinApi::GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
    s_suite.cups->Start();
    CSpoolerJournal journal(m_records.string());
    ASSERT_EQ(journal.Entries().value_or(std::vector<SpoolerUndo>{}).size(), 1u);
    // Gone meanwhile (removed by hand, as the server may have carried the
    // removal out), then made again.
    ASSERT_EQ(s_suite.cups->Run({"lpadmin", "-x", "Remade"}), 0);

    const long long before = std::time(nullptr) - 5;
    const std::string remadeJob = AdministratorsHeldJob("Remade");
    ASSERT_FALSE(remadeJob.empty());
    // The jobs on a queue of their own, each to be seen apart from the queue's fate.
    const std::string report = AdministratorsHeldJob("Admin");
    ASSERT_FALSE(report.empty());
    const std::string page = AdministratorsHeldJob("Admin", "Tessfold test page");
    ASSERT_FALSE(page.empty());
    const SpoolerUndo recorded{.kind = SpoolerUndoKind::Job,
                               .queue = "Admin",
                               .process = 2147483000,
                               .job = std::atoi(report.c_str()),
                               .time = before,
                               .title = "Quarterly report",
                               .user = cupsUser(),
                               .deviceUri = {},
                               .uuid = NewUuidUrn()};
    SpoolerUndo unanswered = recorded;
    unanswered.kind = SpoolerUndoKind::Create;
    unanswered.job = 0;
    unanswered.title = "Tessfold test page";
    unanswered.uuid = NewUuidUrn();
    ASSERT_TRUE(journal.Add(recorded));
    ASSERT_TRUE(journal.Add(unanswered));

    EXPECT_EQ(NextUse(), ERROR_SUCCESS);
    EXPECT_TRUE(QueueListed("Remade"));
    EXPECT_TRUE(JobListed("Remade", remadeJob));
    EXPECT_TRUE(JobListed("Admin", report));
    EXPECT_TRUE(JobListed("Admin", page));
    EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{});
    HANDLE remade = nullptr;
    ASSERT_TRUE(m_spooler->OpenPrinterW(const_cast<LPWSTR>(L"Remade"), &remade, nullptr)) << ZRWinApi::GetLastError();
    EXPECT_TRUE(m_spooler->DeletePrinter(remade)) << ZRWinApi::GetLastError();
    EXPECT_TRUE(m_spooler->ClosePrinter(remade));
    EXPECT_TRUE(QueueListed("Remade"));
    SpoolerPrinter record;
    EXPECT_FALSE(CSpoolerStore(m_records.string(), false).FindRecord(L"Remade", record));
    for (const char* admins : {"Remade", "Admin"}) {
        s_suite.cups->Run({"cancel", "-a", admins});
        s_suite.cups->Run({"lpadmin", "-x", admins});
    }
}

// A queue's jobs are listed and purged through a handle only while the queue
// is, at that moment, the one the program made: of the uuid its record holds,
// or without a record, a USB queue of a device node. An administrator's queue
// made in place of ours (before the handle was opened or after), or one the
// program holds no record of, keeps its held job; both calls succeed.
TEST_F(CupsSpoolerTest, AQueuesJobsAreListedAndPurgedOnlyWhileItIsTheQueueTheProgramMade)
{
    CFixtureTree tree("usb-printers");
    CDeviceTree::Instance().Rescan();
    struct Case {
        const char* what;
        const char* uri;                 // of the queue first made
        bool ours;                       // added by the program, else made by hand
        bool remadeBefore, remadeAfter;  // an administrator's queue made in its place, before or after the open
        bool listed;                     // its job listed and purged through the handle
    };
    const Case cases[] = {
        {"the program's queue", "file:///dev/null", true, false, false, true},
        {"an administrator's queue made in place of the program's", "file:///dev/null", true, true, false, false},
        {"an administrator's queue made in its place once the handle was open", "file:///dev/null", true, false, true,
         false},
        {"a USB queue of a device node", "usb://QM/Tessera%204200?serial=SN0001AB", false, false, false, true},
        {"a queue the program holds no record of", "file:///dev/null", false, false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Purged" + std::to_string(++n);
        const auto remade = [&] {
            s_suite.cups->Run({"lpadmin", "-x", name});
            return AdministratorsHeldJob(name);
        };
        if (c.ours) {
            HANDLE made = AddQueue(Wide(name), c.uri);
            ASSERT_NE(made, nullptr) << ZRWinApi::GetLastError();
            m_spooler->ClosePrinter(made);
        } else {
            ASSERT_EQ(s_suite.cups->Run({"lpadmin", "-p", name, "-E", "-v", c.uri, "-m", "raw"}), 0);
        }
        std::string job = AdministratorsHeldJob(name, "Quarterly report");
        if (c.remadeBefore) job = remade();
        HANDLE queue = nullptr;
        ASSERT_TRUE(m_spooler->OpenPrinterW(Wide(name).data(), &queue, nullptr)) << ZRWinApi::GetLastError();
        if (c.remadeAfter) job = remade();
        ASSERT_FALSE(job.empty());

        DWORD needed = 0, count = 0;
        const DWORD listing = m_spooler->EnumJobsW(queue, 0, 1, 1, nullptr, 0, &needed, &count)
                                  ? ERROR_SUCCESS
                                  : ZRWinApi::GetLastError();
        EXPECT_EQ(listing, c.listed ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS);  // a job listed asks for room
        EXPECT_EQ(needed != 0, c.listed);
        EXPECT_TRUE(m_spooler->SetPrinterW(queue, 0, nullptr, PRINTER_CONTROL_PURGE)) << ZRWinApi::GetLastError();
        EXPECT_EQ(JobListed(name, job), !c.listed);
        EXPECT_TRUE(QueueListed(name));
        m_spooler->ClosePrinter(queue);
        s_suite.cups->Run({"cancel", "-a", name});
        s_suite.cups->Run({"lpadmin", "-x", name});
    }
}

// A process stopped while it holds the journal's lock (Ctrl-Z in a terminal)
// holds up the calls of another only within their limit: a listing goes on
// without finishing the journal, a call that must write to it fails with the
// time-out; all goes on as ever once the holder is gone.
TEST_F(CupsSpoolerTest, AStoppedHolderOfTheJournalsLockHoldsUpACallOnlyUntilItsLimit)
{
    fs::create_directories(m_records);
    CStoppedLockHolder holder((m_records / "undo.lock").string());
    ASSERT_TRUE(holder.Stopped()) << "the holder should have stopped with the lock held";

    struct Call {
        const char* what;
        std::function<DWORD()> run;
        DWORD error;
    };
    const Call calls[] = {
        {"a listing", [&] { return NextUse(); }, ERROR_SUCCESS},
        {"an addition",
         [&] {
             HANDLE added = AddQueue(L"Held", "file:///dev/null");
             return added ? ERROR_SUCCESS : ZRWinApi::GetLastError();
         },
         ERROR_TIMEOUT},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        const auto start = Clock::now();
        auto done = std::async(std::launch::async, call.run);
        if (done.wait_for(std::chrono::milliseconds(3200)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting for the lock after the call's limit";
            holder.LetGo();
            done.wait();
            break;
        }
        EXPECT_EQ(done.get(), call.error);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3100));
    }
    holder.LetGo();
    EXPECT_EQ(NextUse(), ERROR_SUCCESS);
    EXPECT_FALSE(QueueListed("Held"));
}

// A kernel on which no file opens for writing, as in a records folder of
// another user's or on a read-only disk.
class CReadOnlyKernel : public ZRWinApi::CKernelApiWrapper {
public:
    int OpenFileAt(int folder, LPCSTR name, DWORD access, DWORD disposition) override
    {
        if (access & GENERIC_WRITE) {
            ZRWinApi::SetLastError(ERROR_ACCESS_DENIED);
            return -1;
        }
        return CKernelApiWrapper::OpenFileAt(folder, name, access, disposition);
    }
};

// A records folder that cannot be written: a listing reads the journal and
// lists without finishing it; a call that must write an entry fails.
TEST_F(CupsSpoolerTest, AListingGoesOnWithoutFinishingTheJournalWhenItsFolderCannotBeWritten)
{
    const SpoolerUndo left = JobLeftBehind("Gone");
    CSpoolerJournal journal(m_records.string());
    ASSERT_TRUE(journal.Add(left));
    {
        CReadOnlyKernel readOnly;
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &readOnly);
        EXPECT_EQ(NextUse(), ERROR_SUCCESS);
        EXPECT_EQ(AddQueue(L"Unwritten", "file:///dev/null"), nullptr);
        EXPECT_EQ(ZRWinApi::GetLastError(), ERROR_CANTWRITE);
    }
    EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{left});
    EXPECT_FALSE(QueueListed("Unwritten"));
    EXPECT_EQ(NextUse(), ERROR_SUCCESS);
    EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{});
}

// A live process between its Create-Job's answer and its job entry has only
// its create entry in the journal: the Create-Job of a process gone long ago,
// of the same title, waits until it is done rather than take its job.
TEST_F(CupsSpoolerTest, AJobALiveProcessIsMakingIsNotTakenForOneLeftByAProcessGone)
{
    HANDLE queue = AddQueue(L"Making", "file:///dev/null");
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    SpoolerUndo making;
    const DWORD job = HeldJob(queue, making);
    ASSERT_NE(job, 0u) << ZRWinApi::GetLastError();
    CSpoolerJournal journal(m_records.string());
    // The live process: pid 1.
    making.kind = SpoolerUndoKind::Create;
    making.process = 1;
    making.job = 0;
    SpoolerUndo gone = making;
    gone.process = 2147483000;
    gone.time -= 1;
    ASSERT_EQ(journal.Change([&](std::vector<SpoolerUndo>& entries) {
        entries = {gone, making};
        return true;
    }),
              ERROR_SUCCESS);

    EXPECT_EQ(NextUse(), ERROR_SUCCESS);
    DWORD needed = 0;
    Records record;
    m_spooler->GetJobW(queue, job, 1, nullptr, 0, &needed);
    ASSERT_TRUE(m_spooler->GetJobW(queue, job, 1, record.Resize(needed), needed, &needed));
    EXPECT_EQ(record.As<JOB_INFO_1W>()->Status, static_cast<DWORD>(JOB_STATUS_PAUSED));
    EXPECT_EQ(journal.Entries(), (std::vector<SpoolerUndo>{gone, making}));

    // Once it is done, the entry left by the process gone is finished.
    DWORD written = 0;
    EXPECT_TRUE(m_spooler->WritePrinter(queue, "page", 4, &written));
    EXPECT_TRUE(m_spooler->EndDocPrinter(queue)) << ZRWinApi::GetLastError();
    journal.Remove(making);
    EXPECT_EQ(NextUse(), ERROR_SUCCESS);
    EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{});
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
}

// An entry whose line the journal could not read back (too long, a field it
// refuses) is refused when it is written, never set aside later with the job it kept.
TEST(SpoolerJournalTest, AnEntryTooLongToReadBackIsNotWritten)
{
    const fs::path folder = fs::temp_directory_path() / ("zr-dm-journal-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    CSpoolerJournal journal(folder.string());
    SpoolerUndo entry;
    entry.kind = SpoolerUndoKind::Create;
    entry.queue = "Long";
    entry.process = 1;
    entry.time = 1700000000;
    entry.user = "someone";
    entry.title = std::string(kMaxUndoLine, 'x');
    EXPECT_FALSE(journal.Add(entry));
    entry.title = "Short";
    entry.user.clear();  // a field the reader refuses
    EXPECT_FALSE(journal.Add(entry));
    entry.user = "someone";
    entry.title = "Short";
    EXPECT_TRUE(journal.Add(entry));
    EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{entry});
    fs::remove_all(folder);
}

// Lines set aside are kept for inspection, the latest of them: added to
// "undo.rejected", which past its bound becomes "undo.rejected.1" (the one
// before goes), so the two stay bounded however many come.
TEST(SpoolerJournalTest, LinesSetAsideAreKeptWithinABound)
{
    const fs::path folder = fs::temp_directory_path() / ("zr-dm-rejected-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    CSpoolerJournal journal(folder.string());
    const std::string filler(1000, 'x');
    std::string last;
    for (int round = 0; round < 100; ++round) {
        std::string lines;
        for (int i = 0; i < 10; ++i)
            lines += last = "garbage " + std::to_string(round * 10 + i) + " " + filler + "\n";
        std::ofstream(folder / "undo", std::ios::binary) << lines;
        ASSERT_EQ(journal.Change([](std::vector<SpoolerUndo>&) { return false; }), ERROR_SUCCESS);
        EXPECT_EQ(journal.Entries(), std::vector<SpoolerUndo>{});
    }
    const auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    const std::string kept = read(folder / "undo.rejected"), before = read(folder / "undo.rejected.1");
    EXPECT_LE(kept.size(), CSpoolerJournal::kRejectedBytes + 10 * last.size());
    EXPECT_GE(before.size(), CSpoolerJournal::kRejectedBytes);
    EXPECT_LE(before.size(), CSpoolerJournal::kRejectedBytes + 10 * last.size());
    EXPECT_EQ(kept.substr(kept.size() - last.size()), last);  // the latest, whole
    EXPECT_EQ(before.back(), '\n');
    fs::remove_all(folder);
}

// Lines set aside never reach a file elsewhere through a hard link, and
// when "undo.rejected" cannot become "undo.rejected.1" (a folder in the
// way) it keeps its bound all the same: the lines are dropped, and the
// trace says so once.
TEST(SpoolerJournalTest, LinesSetAsideStayInTheirOwnBoundedFile)
{
    const fs::path folder = fs::temp_directory_path() / ("zr-dm-aside-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    const struct {
        const char* what;
        std::function<void(const fs::path& records)> plant;
    } cases[] = {
        {"a hard link to a file elsewhere",
         [&](const fs::path& records) {
             std::ofstream(folder / "elsewhere") << "kept";
             fs::create_hard_link(folder / "elsewhere", records / "undo.rejected");
         }},
        {"a folder in the way of the rotation",
         [](const fs::path& records) {
             fs::create_directories(records / "undo.rejected.1" / "inside");
             std::ofstream(records / "undo.rejected") << std::string(CSpoolerJournal::kRejectedBytes, 'r') << "\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        const fs::path records = folder / "records";
        fs::create_directories(records);
        // Errors of the trace to a file of the test's own.
        fs::create_directories(folder / "registry");
        ZRWinApi::CScopedRegistryFolder registry((folder / "registry").string());
        HKEY key = nullptr;
        ASSERT_EQ(ZRWinApi::g_pRegistryApi->RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging", 0,
                                                            KEY_ALL_ACCESS, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD errors = ZRLogging::LOG_ERROR;
        const std::wstring trace = ZRUtils::Utf8ToWide((folder / "trace.log").string());
        ZRWinApi::g_pRegistryApi->SetValue(key, L"LogCategories", REG_DWORD, reinterpret_cast<const BYTE*>(&errors),
                                           sizeof errors);
        ZRWinApi::g_pRegistryApi->SetValue(key, L"LogFileName", REG_SZ, reinterpret_cast<const BYTE*>(trace.c_str()),
                                           static_cast<DWORD>((trace.size() + 1) * sizeof(wchar_t)));
        ZRWinApi::g_pRegistryApi->RegCloseKey(key);
        c.plant(records);

        CSpoolerJournal journal(records.string());
        const std::string filler(1000, 'x');
        for (int round = 0; round < 100; ++round) {
            std::string lines;
            for (int i = 0; i < 10; ++i) lines += "garbage " + std::to_string(round * 10 + i) + " " + filler + "\n";
            std::ofstream(records / "undo", std::ios::binary) << lines;
            ASSERT_EQ(journal.Change([](std::vector<SpoolerUndo>&) { return false; }), ERROR_SUCCESS);
        }
        if (fs::exists(folder / "elsewhere")) {
            EXPECT_EQ(read(folder / "elsewhere"), "kept");
        }
        EXPECT_LE(fs::file_size(records / "undo.rejected"), CSpoolerJournal::kRejectedBytes + 10 * 1024);
        const std::wstring traced = ZRUtils::Utf16LEToWide(read(folder / "trace.log"));
        size_t rotations = 0;
        for (size_t at = traced.find(L"cannot become"); at != std::wstring::npos;
             at = traced.find(L"cannot become", at + 1))
            ++rotations;
        EXPECT_EQ(rotations, fs::exists(folder / "elsewhere") ? 0u : 1u) << ZRUtils::WideToUtf8(traced);
        registry.Restore();
    }
    fs::remove_all(folder);
}

// The answer to a job's release lost, or the server gone quiet right after
// the release, or before it: the page is reported printed only when it
// prints, failed never when it may print, and "not known" when it cannot be
// told; a job the server still holds is cancelled by the next use.
TEST_F(CupsSpoolerTest, AReleaseWhoseAnswerIsLostIsFollowedUpAndNeverReportedFailedWhileTheJobMayPrint)
{
    using Proxy = CReleaseLosingProxy;
    struct Case {
        const char* what;
        Proxy::Mode mode;
        BOOL ended;         // what the end of the document answers
        DWORD error;        // and its error
        DWORD finalStatus;  // the job's status in the end
    } cases[] = {
        {"its answer lost", Proxy::kLoseItsAnswer, TRUE, ERROR_SUCCESS, JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE},
        {"frozen after it", Proxy::kFreezeAfterIt, FALSE, ERROR_IO_PENDING, JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE},
        {"frozen before it", Proxy::kSwallowItAndFreeze, FALSE, ERROR_IO_PENDING, JOB_STATUS_DELETED},
    };
    const std::string sink = s_suite.cups->OutputFolder() + "/released.prn";
    HANDLE queue = AddQueue(L"Released", "file://" + sink);
    ASSERT_NE(queue, nullptr) << ZRWinApi::GetLastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string socket = s_suite.cups->Socket() + ".proxy";
        DWORD job = 0;
        {
            Proxy proxy(s_suite.cups->Socket(), socket, c.mode);
            CCupsSpooler spooler(socket, m_records.string(), 2000);
            HANDLE through = nullptr;
            ASSERT_TRUE(spooler.OpenPrinterW(const_cast<LPWSTR>(L"Released"), &through, nullptr));
            DOC_INFO_1W doc{const_cast<LPWSTR>(L"Tessfold test page"), nullptr, nullptr};
            job = spooler.StartDocPrinterW(through, 1, reinterpret_cast<BYTE*>(&doc));
            ASSERT_NE(job, 0u) << ZRWinApi::GetLastError();
            DWORD written = 0;
            ASSERT_TRUE(spooler.WritePrinter(through, "page", 4, &written));
            const auto start = Clock::now();
            const BOOL ended = spooler.EndDocPrinter(through);
            const DWORD error = ended ? ERROR_SUCCESS : ZRWinApi::GetLastError();
            EXPECT_EQ(ended, c.ended);
            EXPECT_EQ(error, c.error);
            // The 2 s limit; libcups may wait up to a second more for the
            // answer of the look at the job on its fresh connection.
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3300));
            EXPECT_TRUE(proxy.Released());
            spooler.ClosePrinter(through);
        }
        NextUse();  // the server answers again
        DWORD status = 0;
        ASSERT_TRUE(WaitForJob(queue, job, status)) << ZRWinApi::GetLastError();
        EXPECT_EQ(status, c.finalStatus);
        EXPECT_EQ(CSpoolerJournal(m_records.string()).Entries(), std::vector<SpoolerUndo>{});
    }
    EXPECT_TRUE(m_spooler->DeletePrinter(queue));
    EXPECT_TRUE(m_spooler->ClosePrinter(queue));
}

}  // namespace
}  // namespace ZRDeviceManager::testing
