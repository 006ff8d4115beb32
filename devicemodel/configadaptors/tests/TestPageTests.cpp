// The test page: the program's page played into a printer device context of
// the file-backed spooler (a PDF comes out), and on a scripted spooler and
// device context the refusals, the failures that must not be hidden by later
// successes, the job wait (fake clock) and a stop through the progress.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DocumentTestSupport.h"
#include "devicemodel/configadaptors/ProgramResources.h"
#include "devicemodel/configadaptors/TestPage.h"
#include "platform/utils/testing/TestProgress.h"
#include "platform/winapi/CPrinterGdi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"
#include "spooler/CSpoolerStore.h"

using namespace ZRDeviceModel;

// Fontconfig keeps caches that it never frees (the PDF's fonts come through it);
// LeakSanitizer is told so when it runs.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr HRESULT kTimedOut = MakeHResult(0x83E8FFF5u);
constexpr HRESULT kStopped = MakeHResult(0x83E8FFFEu);

struct Page {
    Page() { p->AddRef(); }
    ~Page() { p->Release(); }
    CTestPage* p = new CTestPage();
};

TEST(TestPageTest, TheProgramCarriesTheMetafilePage)
{
    const BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(FindProgramResource(L"EMFDATA", TestPageResourceId, &data, &size));
    ASSERT_GE(size, 88u);
    EXPECT_EQ(1, data[0]);                                        // header record
    EXPECT_EQ(0, std::memcmp(data + 40, "\x20\x45\x4D\x46", 4));  // " EMF"
    EXPECT_FALSE(FindProgramResource(L"EMFDATA", TestPageResourceId + 1, &data, &size));
    EXPECT_FALSE(FindProgramResource(L"PNG", TestPageResourceId, &data, &size));
}

TEST(TestPageTest, PrintsAPdfThroughTheFileBackedSpooler)
{
    ZRDeviceModelTest::CTempFolder folder;
    ZRDeviceManager::CSpoolerStore store(folder.path.string(), false);
    ZRDeviceManager::SpoolerState state;
    state.printers.push_back({L"Desk Printer", L"FILE:", L"Desk Driver", {}, {}, false});
    ASSERT_TRUE(store.Save(state));
    ZRWinApi::CPrinterGdi gdi(&store);
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> spooler(ZRWinApi::g_pSpoolerApi, &store);
    ZRWinApi::CScopedApi<ZRWinApi::IGdiApi> swap(ZRWinApi::g_pGdiApi, &gdi);
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> kernel(ZRWinApi::g_pKernelApi, &clock);

    Page page;
    ASSERT_EQ(S_OK, page.p->PrintEMFPage(L"Desk Printer", TestPageResourceId, nullptr));
    std::ifstream printed(folder.path / "printed" / "1.prn", std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0u, pdf.rfind("%PDF-", 0));
    EXPECT_NE(std::string::npos, pdf.find("/Type /Page"));
}

// A spooler whose printer "Desk" exists and whose jobs answer as scripted.
class CScriptedSpooler : public ZRWinApi::CSpoolerApiWrapper {
public:
    CScriptedSpooler() : CSpoolerApiWrapper(nullptr) {}

    BOOL OpenPrinterW(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW*) override
    {
        ++opened;
        if (std::wstring(name) != L"Desk") {
            ZRWinApi::SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        *printer = this;
        return TRUE;
    }
    BOOL ClosePrinter(HANDLE) override { return TRUE; }
    BOOL GetJobW(HANDLE, DWORD jobId, DWORD, BYTE* buffer, DWORD size, LPDWORD needed) override
    {
        ++queries;
        EXPECT_EQ(7u, jobId);
        if (unanswered != 0) {
            if (unanswered > 0) --unanswered;
            // A spooler that waits out its bound, within the caller's limit.
            if (slow) slow->Advance(ZRWinApi::CSpoolerCallLimit::Bound(10000));
            ZRWinApi::SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
        if (gone) {
            ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *needed = sizeof(JOB_INFO_1W);
        if (buffer == nullptr || size < sizeof(JOB_INFO_1W)) {
            ZRWinApi::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        JOB_INFO_1W info{};
        info.JobId = jobId;
        info.Status = status                                              ? status
                      : completeAfter > 0 && queries >= 2 * completeAfter ? JOB_STATUS_COMPLETE
                                                                          : JOB_STATUS_PRINTING;
        std::memcpy(buffer, &info, sizeof info);
        return TRUE;
    }

    int opened = 0;
    int queries = 0;
    int completeAfter = 1;  // polls; 0 never
    bool gone = false;
    int unanswered = 0;                             // queries that time out first; -1 all
    ZRWinApi::CFakeClockKernelApi* slow = nullptr;  // the clock an unanswered query moves
    DWORD status = 0;                               // the job's status once answered, else as completeAfter says
};

// A device context whose steps fail as scripted (a failing step sets its
// own error code as the last error).
class CScriptedGdi : public ZRWinApi::IGdiApi {
public:
    enum Step { kCreate, kStartDoc, kStartPage, kBits, kPlay, kEndPage, kEndDoc, kDelete, kSteps };

    HDC CreateDCW(LPCWSTR, LPCWSTR, LPCWSTR, const void*) override
    {
        ++created;
        return Fails(kCreate) ? nullptr : reinterpret_cast<HDC>(this);
    }
    BOOL DeleteDC(HDC) override { return !Fails(kDelete); }
    int StartDocW(HDC, const DOCINFOW* info) override
    {
        EXPECT_EQ(20, info->cbSize);
        return Fails(kStartDoc) ? 0 : 7;
    }
    int EndDoc(HDC) override
    {
        if (endUnconfirmed) ZRWinApi::SetLastError(ERROR_IO_PENDING);
        return Fails(kEndDoc) ? -1 : endUnconfirmed ? 0 : 1;
    }
    int StartPage(HDC) override { return Fails(kStartPage) ? -1 : 1; }
    int EndPage(HDC) override { return Fails(kEndPage) ? -1 : 1; }
    int GetDeviceCaps(HDC, int index) override { return index == HORZRES ? 2000 : 3000; }
    HENHMETAFILE SetEnhMetaFileBits(UINT, const BYTE*) override
    {
        return Fails(kBits) ? nullptr : reinterpret_cast<HENHMETAFILE>(this);
    }
    BOOL PlayEnhMetaFile(HDC, HENHMETAFILE, const GdiRect* rect) override
    {
        EXPECT_EQ(2000, rect->right);
        EXPECT_EQ(3000, rect->bottom);
        return !Fails(kPlay);
    }
    BOOL DeleteEnhMetaFile(HENHMETAFILE) override { return TRUE; }

    bool fails[kSteps] = {};
    bool endUnconfirmed = false;  // the document was handed over, its release not confirmed
    int created = 0;

private:
    bool Fails(Step step)
    {
        if (fails[step]) ZRWinApi::SetLastError(1000 + step);
        return fails[step];
    }
};

class TestPageScriptedTest : public ::testing::Test {
protected:
    HRESULT Print(const wchar_t* printer = L"Desk", WORD id = TestPageResourceId,
                  ZRUtils::IProgress* progress = nullptr)
    {
        Page page;
        return page.p->PrintEMFPage(printer, id, progress);
    }

    CScriptedSpooler spooler;
    CScriptedGdi gdi;
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swapSpooler{ZRWinApi::g_pSpoolerApi, &spooler};
    ZRWinApi::CScopedApi<ZRWinApi::IGdiApi> swapGdi{ZRWinApi::g_pGdiApi, &gdi};
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swapKernel{ZRWinApi::g_pKernelApi, &clock};
};

TEST_F(TestPageScriptedTest, RefusesAMissingPageAndAnUnknownPrinterBeforeDrawing)
{
    EXPECT_EQ(E_FAIL, Print(L"Desk", TestPageResourceId + 1));
    EXPECT_EQ(0, spooler.opened);
    EXPECT_EQ(HResultFromWin32(ERROR_INVALID_PRINTER_NAME), Print(L"Nowhere"));
    EXPECT_EQ(0, gdi.created);
}

TEST_F(TestPageScriptedTest, ALaterSuccessNeverHidesAFailureAndALaterFailureReplacesIt)
{
    using S = CScriptedGdi::Step;
    struct Case {
        std::vector<S> failing;
        HRESULT expected;
        int jobQueries;  // the job is followed only when the page was played
    } cases[] = {
        {{S::kCreate}, HResultFromWin32(1000 + S::kCreate), 0},
        {{S::kStartDoc}, HResultFromWin32(1000 + S::kStartDoc), 0},
        {{S::kStartPage}, HResultFromWin32(1000 + S::kStartPage), 0},
        {{S::kBits}, E_FAIL, 0},
        {{S::kPlay}, E_FAIL, 0},
        {{S::kEndPage}, HResultFromWin32(1000 + S::kEndPage), 4},
        {{S::kEndPage, S::kEndDoc}, HResultFromWin32(1000 + S::kEndDoc), 4},
        {{S::kPlay, S::kEndDoc}, HResultFromWin32(1000 + S::kEndDoc), 0},
        {{S::kDelete}, HResultFromWin32(1000 + S::kDelete), 4},
        {{}, S_OK, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        gdi = CScriptedGdi();
        for (S step : c.failing) gdi.fails[step] = true;
        spooler.queries = 0;
        spooler.completeAfter = 2;
        EXPECT_EQ(c.expected, Print());
        EXPECT_EQ(c.jobQueries, spooler.queries);
    }
}

TEST_F(TestPageScriptedTest, TheJobWaitEndsWhenTheJobIsGoneOrAfterSixtySeconds)
{
    spooler.gone = true;  // removed before the first poll: the start's result stays
    EXPECT_EQ(S_OK, Print());
    EXPECT_EQ(1, spooler.queries);

    spooler.gone = false;
    spooler.completeAfter = 0;
    spooler.queries = 0;
    const DWORD start = clock.GetTickCount();
    EXPECT_EQ(kTimedOut, Print());
    EXPECT_EQ(60000u, clock.GetTickCount() - start);
    EXPECT_EQ(2 * 119, spooler.queries);  // none at 60 s, with no time left for it
}

// A spooler that takes its whole bound (10 s) for every poll it cannot
// answer: the wait still ends at 60 s, its last poll given only what is left.
TEST_F(TestPageScriptedTest, TheLastPollOfTheJobWaitGetsOnlyTheTimeThatIsLeft)
{
    spooler.unanswered = -1;
    spooler.slow = &clock;
    const DWORD start = clock.GetTickCount();
    EXPECT_EQ(kTimedOut, Print());
    // The tick count's time left rounds up by a millisecond.
    EXPECT_NEAR(60000.0, clock.GetTickCount() - start, 1.0);
    EXPECT_EQ(6, spooler.queries);
}

// A page the spooler may print is never reported failed: it is followed
// until its job's state is known, and "not known" when it never is.
TEST_F(TestPageScriptedTest, APageWhoseFateTheSpoolerCannotTellIsNotReportedFailed)
{
    struct Case {
        const char* what;
        bool endUnconfirmed;
        int unanswered;  // queries that time out first; -1 all
        DWORD status;
        bool gone;
        HRESULT expected;
    } cases[] = {
        {"polls unanswered, then printed", false, 3, JOB_STATUS_COMPLETE, false, S_OK},
        {"no poll answered", false, -1, 0, false, kTimedOut},
        {"release unconfirmed, then printed", true, 1, JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE, false, S_OK},
        {"release unconfirmed, then cancelled", true, 0, JOB_STATUS_DELETED, false, HResultFromWin32(ERROR_TIMEOUT)},
        {"release unconfirmed, job gone", true, 0, 0, true, kTimedOut},
        {"release unconfirmed, no poll answered", true, -1, 0, false, kTimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gdi.endUnconfirmed = c.endUnconfirmed;
        spooler.unanswered = c.unanswered;
        spooler.status = c.status;
        spooler.gone = c.gone;
        EXPECT_EQ(c.expected, Print());
    }
}

TEST_F(TestPageScriptedTest, AStopThroughTheProgressPrintsNothing)
{
    ZRUtils::CStopProgress stop;
    EXPECT_EQ(kStopped, Print(L"Desk", TestPageResourceId, &stop));
    EXPECT_EQ(0, spooler.queries);
}

}  // namespace
