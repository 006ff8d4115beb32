/*
 * Prints one EMF page to a named Windows printer and waits for the spooler to report that the job
 * finished. PrintEMFPage finds the page among the program's resources and hands its bytes to
 * SendEMF. SendEMF opens the printer and plays the metafile onto a printer device context between
 * StartDoc/StartPage and EndPage/EndDoc, then deletes the context. Only when the page actually
 * played does SendEMF call WaitForJob, which polls GetJob level 1 until a done status bit appears,
 * the wait runs out or the caller cancels. Every stage folds its error into one HRESULT through
 * Keep.
 */
#include "devicemodel/configadaptors/TestPage.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "devicemodel/configadaptors/ProgramResources.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IGdiApi.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

// The job wait is bounded at 60000 ms in all, and the spooler is polled every 500 ms, the last
// poll shortened to what remains.
constexpr DWORD kJobWaitMs = 60000;
constexpr DWORD kJobPollMs = 500;
// Any one of these bits ends the wait; WaitForJob then sets a job that was only deleted apart when
// EndDoc went unconfirmed.
constexpr DWORD kJobDone = JOB_STATUS_PRINTED | JOB_STATUS_DELETED | JOB_STATUS_COMPLETE;
constexpr int kDocInfoSize = 20;

// A later failure may replace the result; a later success never hides an
// earlier failure.
void Keep(HRESULT& result, HRESULT next)
{
    if (FAILED(next)) result = next;
}

// The spooler did not answer: the job's state is not known.
bool Unanswered(DWORD error)
{
    return error == ERROR_TIMEOUT || error == RPC_S_SERVER_UNAVAILABLE;
}

// Traces `format` with the thread's last error and keeps it as the result.
#define ZR_SENDEMF_FAILED(hr, format)                    \
    do {                                                 \
        const DWORD failure_ = ZRWinApi::GetLastError(); \
        ZR_LOG(ZRLogging::LOG_ERROR, format, failure_);  \
        Keep(hr, HResultFromWin32(failure_));            \
    } while (false)

}  // namespace

HRESULT CTestPage::PrintEMFPage(const std::wstring& printerName, WORD resourceId, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CTestPage::PrintEMFPage");
    // The page's bytes are part of the program image: once found they are
    // loaded and locked for the program's lifetime.
    const BYTE* page = nullptr;
    DWORD size = 0;
    if (!FindProgramResource(L"EMFDATA", resourceId, &page, &size)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"PrintEMFPage: Failed to find EMF page resource");
        return zrLog.SetResult(E_FAIL);
    }
    // The job is started with an empty document name.
    const HRESULT hr = SendEMF(printerName, page, size, progress, std::wstring());
    if (FAILED(hr)) ZR_LOG(ZRLogging::LOG_ERROR, L"PrintEMFPage: SendEMF failed with HR = 0x%08X", hr);
    return zrLog.SetResult(hr);
}

HRESULT CTestPage::SendEMF(const std::wstring& printerName, const BYTE* emf, DWORD size, ZRUtils::IProgress* progress,
                           const std::wstring& documentName)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CTestPage::SendEMF");
    // A lock of the spooler held past one call's wait is not waited for again.
    const ZRWinApi::CSpoolerOperation operation;
    ZRUtils::CProgressAggregator steps(progress, 2);
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    ZRWinApi::IGdiApi* gdi = ZRWinApi::g_pGdiApi;
    std::wstring name = printerName;
    HANDLE printer = nullptr;
    // The copy gives OpenPrinterW a writable buffer; on failure nothing is open yet, so the
    // function returns without the cleanup below.
    if (!spooler->OpenPrinterW(name.data(), &printer, nullptr)) {
        const DWORD error = ZRWinApi::GetLastError();
        ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: OpenPrinter failed , err = %lu", error);
        return zrLog.SetResult(HResultFromWin32(error));
    }
    HRESULT hr = S_OK;
    // A CreateDC failure skips printing, but the printer is still closed below.
    HDC dc = gdi->CreateDCW(nullptr, name.c_str(), nullptr, nullptr);
    if (dc == nullptr) {
        const DWORD error = ZRWinApi::GetLastError();
        ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: failed to create device context, err = %lu", error);
        hr = HResultFromWin32(error);
    } else {
        // The job is started under documentName with no output file or data type given.
        const DOCINFOW info{kDocInfoSize, documentName.c_str(), nullptr, nullptr, 0};
        bool played = false, unconfirmed = false;
        DWORD jobId = 0;
        // Cancellation is checked once before StartDoc, so a cancelled call creates no job.
        if (!steps.Step(0)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: cancelled by user");
            hr = DM_E_CANCELLED;
        } else {
            const int job = gdi->StartDocW(dc, &info);
            if (job <= 0) {
                ZR_SENDEMF_FAILED(hr, L"SendEMF: StartDoc failed, err = %lu");
            } else {
                // A positive StartDoc result is the spooler's job id; WaitForJob queries the job
                // by this id.
                jobId = static_cast<DWORD>(job);
                if (gdi->StartPage(dc) <= 0) {
                    ZR_SENDEMF_FAILED(hr, L"SendEMF: StartPage failed, err = %lu");
                } else {
                    // A null or empty EMF still produces one blank page, but played stays false,
                    // so SendEMF returns without waiting for the job.
                    if (emf != nullptr && size != 0) {
                        // The metafile is stretched over the device's printable area in pixels,
                        // from (0,0) to HORZRES by VERTRES.
                        const GdiRect area{0, 0, gdi->GetDeviceCaps(dc, HORZRES), gdi->GetDeviceCaps(dc, VERTRES)};
                        HENHMETAFILE metafile = gdi->SetEnhMetaFileBits(size, emf);
                        if (metafile != nullptr) {
                            if (gdi->PlayEnhMetaFile(dc, metafile, &area)) {
                                played = true;
                            } else {
                                ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: PlayEnhMetaFile failed");
                                Keep(hr, E_FAIL);
                            }
                            // The metafile handle is released whether or not playback succeeded.
                            gdi->DeleteEnhMetaFile(metafile);
                        } else {
                            ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: SetEnhMetaFileBits failed");
                            Keep(hr, E_FAIL);
                        }
                    }
                    if (gdi->EndPage(dc) <= 0) {
                        ZR_SENDEMF_FAILED(hr, L"SendEMF: EndPage failed, err = %lu");
                    }
                }
                // EndDoc runs whenever StartDoc succeeded, even after a StartPage failure, so an
                // opened job is always closed.
                if (gdi->EndDoc(dc) <= 0) {
                    // Handed over, but whether it prints is not known yet:
                    // no failure, the job's state decides.
                    if (ZRWinApi::GetLastError() == ERROR_IO_PENDING) {
                        ZR_LOG(ZRLogging::LOG_WARNING,
                               L"SendEMF: EndDoc: the spooler did not confirm the job; it may print");
                        unconfirmed = true;
                    } else {
                        ZR_SENDEMF_FAILED(hr, L"SendEMF: EndDoc failed, err = %lu");
                    }
                }
            }
        }
        if (!gdi->DeleteDC(dc)) {
            ZR_SENDEMF_FAILED(hr, L"SendEMF: DeleteDC failed, err = %lu");
        }
        // WaitForJob gets hr and only adds failures to it, so an earlier error such as a failed
        // EndPage or DeleteDC is still returned after the job completes.
        if (played) hr = WaitForJob(printer, jobId, steps, hr, unconfirmed);
    }
    // A ClosePrinter failure is only logged and never changes the result.
    if (!spooler->ClosePrinter(printer))
        ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: ClosePrinter failed, err = %lu", ZRWinApi::GetLastError());
    return zrLog.SetResult(hr);
}

HRESULT CTestPage::WaitForJob(HANDLE printer, DWORD jobId, ZRUtils::CProgressAggregator& steps, HRESULT hr,
                              bool unconfirmed)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CTestPage::WaitForJob");
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    // The timer starts once the document was handed over, so the 60000 ms bound covers only the
    // polling.
    ZRUtils::CTickCountHelper timer(kJobWaitMs);
    // A poll the spooler did not answer is no failure: the job may print meanwhile.
    bool unanswered = false;
    // Gone before its release was confirmed: whether it printed is not known.
    const auto gone = [&] {
        if (unconfirmed) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: the job's outcome is not known: it may print");
            Keep(hr, Error_OperationTimeout);
        }
        return hr;
    };
    for (;;) {
        // Example: with 1200 ms left the thread sleeps 500 ms; with 300 ms left it sleeps only
        // 300, so the wait does not overshoot its bound by a whole poll.
        ZRWinApi::g_pKernelApi->Sleep(std::min(kJobPollMs, timer.GetTimeLeft()));
        // A poll gets what is left of the wait, never its own full bound past it.
        const DWORD left = timer.GetTimeLeft();
        // Running out tells an unknown outcome, after an unconfirmed EndDoc or an unanswered poll,
        // from a job that simply never finished; both keep Error_OperationTimeout.
        if (left == 0) {
            if (unconfirmed || unanswered)
                ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: the job's outcome is not known: it may print");
            else
                ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: timeout while waiting for job to complete");
            Keep(hr, Error_OperationTimeout);
            return hr;
        }
        const ZRWinApi::CSpoolerCallLimit limit(left);
        DWORD needed = 0;
        // This first call only asks for the size of the JOB_INFO_1 record; if it succeeds, that is
        // logged and the loop polls again rather than reading a record from no buffer.
        if (spooler->GetJobW(printer, jobId, 1, nullptr, 0, &needed)) {
            ZR_LOG(ZRLogging::LOG_WARNING,
                   L"SendEMF: GetJob returned unexpected result from buffer size query, err = %lu", 0u);
        } else if (const DWORD error = ZRWinApi::GetLastError(); error == ERROR_INVALID_PARAMETER) {
            ZR_LOG(ZRLogging::LOG_WARNING,
                   L"SendEMF: GetJob returned ERROR_INVALID_PARAMETER from buffer size query.");
            return gone();
        } else if (Unanswered(error)) {
            ZR_LOG(ZRLogging::LOG_WARNING, L"SendEMF: GetJob got no answer, err = %lu", error);
            unanswered = true;
        } else if (error != ERROR_INSUFFICIENT_BUFFER) {
            ZR_LOG(ZRLogging::LOG_ERROR,
                   L"SendEMF: GetJob returned unexpected result from buffer size query, err = %lu", error);
            Keep(hr, HResultFromWin32(error));
            return hr;
        } else {
            std::vector<std::uint64_t> buffer;  // aligned for the record's pointers
            try {
                // Rounds the byte count up to whole 8-byte words plus one: needed 100 gives 13
                // words, 104 bytes, and needed 96 also gives 13, so the buffer always holds at
                // least needed bytes.
                buffer.resize(needed / sizeof(std::uint64_t) + 1);
            } catch (const std::bad_alloc&) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: failed to allocate memory for JOB_INFO_1 object");
                Keep(hr, E_OUTOFMEMORY);
                return hr;
            }
            ZR_LOG(ZRLogging::LOG_INFO, L"SendEMF: Calling GetJob(jobid: %d, bufsize: %lu)", jobId, needed);
            auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
            // The second call passes needed as the buffer size; its errors are sorted as in the
            // size query, except that ERROR_INSUFFICIENT_BUFFER now counts as a failure.
            if (!spooler->GetJobW(printer, jobId, 1, bytes, needed, &needed)) {
                const DWORD failure = ZRWinApi::GetLastError();
                if (failure == ERROR_INVALID_PARAMETER) {
                    ZR_LOG(ZRLogging::LOG_WARNING,
                           L"SendEMF: GetJob returned ERROR_INVALID_PARAMETER from job query.");
                    return gone();
                }
                if (Unanswered(failure)) {
                    ZR_LOG(ZRLogging::LOG_WARNING, L"SendEMF: GetJob got no answer, err = %lu", failure);
                    unanswered = true;
                } else {
                    ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: GetJob failed, HR = 0x%08X", hr);
                    Keep(hr, HResultFromWin32(failure));
                    return hr;
                }
            } else {
                // Each answered poll moves progress and gives the caller a chance to cancel;
                // unanswered polls do not.
                if (!steps.Update(0)) {
                    ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: cancelled by user");
                    Keep(hr, DM_E_CANCELLED);
                    return hr;
                }
                const DWORD status = reinterpret_cast<const JOB_INFO_1W*>(bytes)->Status;
                ZR_LOG(ZRLogging::LOG_INFO, L"SendEMF: job status 0x%08X", status);
                // Example: JOB_STATUS_PRINTED ends the wait with hr unchanged, while a status with
                // none of the three bits keeps polling.
                if ((status & kJobDone) != 0) {
                    ZR_LOG(ZRLogging::LOG_INFO, L"SendEMF: Print job reported as complete.");
                    // Cancelled, not printed, when its release never took.
                    if (unconfirmed && !(status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE))) {
                        ZR_LOG(ZRLogging::LOG_ERROR, L"SendEMF: the job was never let go and did not print");
                        Keep(hr, HResultFromWin32(ERROR_TIMEOUT));
                    }
                    return hr;
                }
            }
        }
    }
}

}  // namespace ZRDeviceModel
#undef ZR_SENDEMF_FAILED
