/*
 * Drives a printer's pen-alignment calibration through XML session jobs that are sent over HTTP,
 * with a shared base and manual, semi-automatic and automatic variants. The base keeps the session
 * in m_inSession, m_jobUrl, m_sessionUri, m_eJobState and m_eCalState, which ReadSessionJob
 * refreshes through the calibration helper built in Initialize. A run opens the config session and
 * clears a stale one in StartPenAlignment, polls in WaitOnAlignment, and then closes through
 * FinishAlignment or CancelPenAlignment. HandleSession is the single path that sends a calibration
 * state: it POSTs a new job when no session is tracked and PUTs to m_sessionUri otherwise.
 */
#include "devicemodel/configadaptors/PenAlignment.h"

#include <new>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/InternalPrintBase.h"
#include "devicemodel/common/PrinterLocationPath.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocumentSender.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IKernelApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

constexpr ULONG kTimeoutFloorMs = 10000;
// Passed to the document sender as its transient-busy wait for every session POST and PUT.
constexpr DWORD kSessionBusyWaitMs = 5000;
// Poll interval for both wait loops, also used to size WaitOnAlignment's progress steps.
constexpr DWORD kPollMs = 500;
// Upper bound on how long WaitForInactiveCalibrationState keeps polling.
constexpr DWORD kInactiveWaitMs = 10000;
// Registry key whose URI receives the POST that starts a new calibration session job.
const wchar_t kSessionType[] = L"cal:CalibrationType/CalibrationSession";
// Session path that manual GetAlignmentOptions falls back to when no session URI is known, kept
// for later SetAligmentParameters calls.
const wchar_t kFirstSession[] = L"/Calibration/Session/1";

// States from which WaitOnAlignment's calibration branch may start; any other state,
// SCS_ParmsRequested included, makes it return E_FAIL at once.
bool IsCalibrationWaitState(LONG state)
{
    return state == SCS_CalibrationRequired || state == SCS_Printing || state == SCS_ScanRequested ||
           state == SCS_ScanError || state == SCS_Scanning || state == SCS_CalibrationValid;
}

}  // namespace

// The mode is reported by GetPenAlignmentMode, and WaitOnAlignment reads it to decide whether a
// completed job ends the tracked session.
CPenAlignmentBase::CPenAlignmentBase(LONG mode) : CDeviceJobBase(kTimeoutFloorMs), m_mode(mode) {}

CPenAlignmentBase::~CPenAlignmentBase() = default;

HRESULT CPenAlignmentBase::Initialize(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                      IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                                      const CManifestInformation& manifest)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::Initialize");
    // The manifest must be stored before the helper is built, because the helper is constructed
    // from m_manifest. A second Initialize keeps the helper that already exists.
    m_manifest = manifest;
    const HRESULT hr = InitializeJob(device, factory, cache, client);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!m_calibration) {
        m_calibration.reset(new (std::nothrow) CConfigDataAdaptorCalibrationStateHelper(m_pIXmlDocumentCache.Get(),
                                                                                        m_client.Get(), m_manifest));
        if (!m_calibration) return zrLog.SetResult(E_OUTOFMEMORY);
    }
    return zrLog.SetResult(S_OK);
}

HRESULT CPenAlignmentBase::GetPenAlignmentMode(LONG* mode)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::GetPenAlignmentMode");
    if (mode == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *mode = m_mode;
    return zrLog.SetResult(S_OK);
}

// Uses two progress steps, one after opening and one after reading the state, and cancels after
// either. Callers size their aggregator to include them: StartPenAlignment uses 4 (2 here plus 2
// of its own) and StartAlignmentScan uses 3 (2 plus 1).
HRESULT CPenAlignmentBase::OpenSessionAndReadState(ZRUtils::CProgressAggregator& steps, LONG& state)
{
    HRESULT hr = CallOpenSession(&steps, 0);
    if (SUCCEEDED(hr) && !steps.Step(0)) hr = DM_E_CANCELLED;
    if (SUCCEEDED(hr)) {
        hr = GetCalibrationState(&state, nullptr);
        if (SUCCEEDED(hr) && !steps.Step(0)) hr = DM_E_CANCELLED;
    }
    return hr;
}

HRESULT CPenAlignmentBase::CallOpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::CallOpenSession");
    // Opening an already open session is reported as success, so callers can call this without
    // checking first.
    if (m_session.IsOpen()) {
        ZR_LOG(ZRLogging::LOG_WARNING, L"OpenSession was already called since m_openSessionCalled is true");
        return zrLog.SetResult(S_OK);
    }
    if (!m_pIXmlDocumentCache) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to call OpenSession - m_pIXmlDocumentCache is NULL");
        return zrLog.SetResult(E_FAIL);
    }
    return zrLog.SetResult(m_session.Open(m_pIXmlDocumentCache.Get(), progress, retryPeriodMs));
}

// Resets only the locally tracked session fields and talks to neither the device nor the config
// session. CancelPenAlignment pairs it with CallCloseSession.
void CPenAlignmentBase::EndSession()
{
    m_inSession = false;
    m_eJobState = JobState_Unknown;
    m_eCalState = SCS_Unknown;
    m_jobUrl.clear();
    m_sessionUri.clear();
}

HRESULT CPenAlignmentBase::GetDeviceState(bool& idle, ZRUtils::IProgress* progress)
{
    // idle stays false on any failure. Without a jobs list this returns E_INVALIDARG without
    // logging.
    idle = false;
    if (!m_jobs) return E_INVALIDARG;
    const HRESULT hr = m_jobs->RefreshData(progress);
    if (SUCCEEDED(hr)) idle = m_jobs->IsJobCategoryIdle();
    return hr;
}

HRESULT CPenAlignmentBase::GetJobState(LONG* state)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::GetJobState");
    if (state == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *state = JobState_Unknown;
    // Without a jobs list the caller gets JobState_Unknown together with S_OK, not an error.
    if (!m_jobs) return zrLog.SetResult(S_OK);
    FWJobInfo job;
    const HRESULT hr = m_jobs->GetJob(m_jobUrl, job);
    if (SUCCEEDED(hr)) *state = job.JobState;
    return zrLog.SetResult(hr);
}

HRESULT CPenAlignmentBase::GetCalibrationState(LONG* state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::GetCalibrationState");
    if (state == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *state = SCS_Unknown;
    // state has already been set to SCS_Unknown, so callers that ignore the HRESULT see Unknown.
    if (!m_calibration) return zrLog.SetResult(E_POINTER);
    return zrLog.SetResult(m_calibration->GetCalibrationState(*state, progress));
}

HRESULT CPenAlignmentBase::ReadSessionJob(std::wstring& sessionUri)
{
    // WaitOnAlignment and HandleSession read m_eJobState and m_eCalState right after this call to
    // decide what happened to the job.
    return m_calibration->GetCalibrationInfo(m_jobUrl, m_eJobState, m_eCalState, sessionUri);
}

// A start POSTs the payload to uri, and the response location is rewritten in place into a printer
// location path. StartTransactedJob passes m_jobUrl as location, so the GetJobState call below
// already looks up the new job. An update PUTs to uri and ignores the location.
HRESULT CPenAlignmentBase::HandleTransactedJob(bool start, IXmlDocument* payload, const std::wstring& uri,
                                               std::wstring& location)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::HandleTransactedJob");
    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    sender.SetTransientBusyWaitTime(kSessionBusyWaitMs);
    sender.Initialize(m_client.Get());
    std::wstring etag;
    ZRIOStack::ResponseHeaderMap headers;
    HRESULT hr = start ? sender.PostDocument(payload, uri, etag, location, headers, nullptr)
                       : sender.PutDocument(payload, uri, etag, location, headers, nullptr);
    // A 503 from the device is reported as a transient printer-busy error instead of a raw HTTP
    // error.
    if (hr == HttpError_ServiceUnavailable) hr = PrintError_TransientBusy;
    if (SUCCEEDED(hr) && !location.empty()) hr = ToPrinterLocationPath(location, m_client.Get());
    if (SUCCEEDED(hr) && start) {
        LONG state = JobState_Unknown;
        const HRESULT read = GetJobState(&state);
        hr = StartedJobResult(read, state);
    }
    return zrLog.SetResult(hr);
}

HRESULT CPenAlignmentBase::StartTransactedJob(IXmlDocument* payload, const std::wstring& uri, std::wstring& location)
{
    return HandleTransactedJob(true, payload, uri, location);
}

HRESULT CPenAlignmentBase::UpdateTransactedJob(IXmlDocument* payload, const std::wstring& uri)
{
    std::wstring location;
    return HandleTransactedJob(false, payload, uri, location);
}

// The command payload for state comes from the helper. Whether it is PUT or POSTed depends only on
// m_inSession. With no document cache the POST target is an empty URI.
HRESULT CPenAlignmentBase::HandleSession(LONG state, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::HandleSession");
    if (!m_calibration) return zrLog.SetResult(E_POINTER);
    CXmlDocumentRef payload;
    HRESULT hr = m_calibration->GetCalibrationStateCmd(state, &payload);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (m_inSession) {
        hr = UpdateTransactedJob(payload.get(), m_sessionUri);
    } else {
        const std::wstring uri =
            m_pIXmlDocumentCache ? m_pIXmlDocumentCache->ResourceUris().GetURI(kSessionType) : L"";
        hr = StartTransactedJob(payload.get(), uri, m_jobUrl);
    }
    // JobError_ProcessingError still refreshes the session info, because the job exists on the
    // device and m_sessionUri must be read for later calls.
    if (SUCCEEDED(hr) || hr == JobError_ProcessingError) {
        HRESULT info = ReadSessionJob(m_sessionUri);
        const bool ended = m_eJobState == JobState_Completed || m_eJobState == JobState_Canceled;
        // A completed or cancelled job may no longer expose calibration state. Missing access or
        // S_FALSE is then accepted rather than overriding hr.
        if (ended && (info == CalibrationError_NoStateAccess || info == S_FALSE)) info = S_OK;
        if (FAILED(info)) hr = info;
    }
    // ProcessingError still counts as being in session, so the next HandleSession PUTs to
    // m_sessionUri instead of posting a new job.
    m_inSession = SUCCEEDED(hr) || hr == JobError_ProcessingError;
    return zrLog.SetResult(hr);
}

// BeginSession and UpdateSession both route to HandleSession, so m_inSession decides POST or PUT,
// not which of the two is called.
HRESULT CPenAlignmentBase::BeginSession(LONG state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::BeginSession");
    return zrLog.SetResult(HandleSession(state, progress));
}

HRESULT CPenAlignmentBase::UpdateSession(LONG state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::UpdateSession");
    return zrLog.SetResult(HandleSession(state, progress));
}

HRESULT CPenAlignmentBase::StartPenAlignment(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::StartPenAlignment");
    // Clears fields left by an earlier run before any state is read, so FindActiveSession and the
    // first HandleSession start from a blank session.
    EndSession();
    ZRUtils::CProgressAggregator steps(progress, 4);
    LONG state = SCS_Unknown;
    HRESULT hr = OpenSessionAndReadState(steps, state);
    if (SUCCEEDED(hr) && (state == SCS_ScanRequested || state == SCS_ParmsRequested)) {
        // A session of an earlier run still waits for the user: end it first.
        if (SUCCEEDED(FindActiveSession(nullptr))) CancelPenAlignment(nullptr);
        EndSession();
        // Reopened because CancelPenAlignment closes the config session and clears the session
        // fields.
        hr = CallOpenSession(nullptr, 0);
    }
    if (SUCCEEDED(hr)) {
        bool idle = false;
        hr = GetDeviceState(idle, nullptr);
        // A reachable but non-idle device fails the start with PrinterBusy before any calibration
        // job is posted.
        if (SUCCEEDED(hr) && !idle) hr = PrintError_PrinterBusy;
    }
    if (SUCCEEDED(hr) && !steps.Step(0)) hr = DM_E_CANCELLED;
    if (SUCCEEDED(hr)) {
        hr = BeginSession(SCS_Printing, &steps);
        if (SUCCEEDED(hr) && !steps.Step(0)) hr = DM_E_CANCELLED;
    }
    // A ProcessingError leaves the config session open, matching HandleSession, which keeps
    // m_inSession true in that case.
    if (FAILED(hr) && hr != JobError_ProcessingError) CallCloseSession();
    return zrLog.SetResult(hr);
}

// Walks active jobs from index 1 while GetActiveJob returns true, loading each into m_jobUrl and
// m_sessionUri. It stops at the first job whose session info can be read. On failure, m_jobUrl
// holds the last job tried.
HRESULT CPenAlignmentBase::FindActiveSession(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::FindActiveSession");
    if (!m_jobs || !m_calibration) return zrLog.SetResult(E_FAIL);
    ZRUtils::CProgressAggregator steps(progress, 1);
    HRESULT hr = m_jobs->RefreshData(&steps);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
    m_jobs->LockActiveJobs();
    FWJobInfo job;
    for (int n = 1; m_jobs->GetActiveJob(n, job); ++n) {
        m_jobUrl = job.JobUrl;
        if (SUCCEEDED(ReadSessionJob(m_sessionUri))) return zrLog.SetResult(S_OK);
    }
    return zrLog.SetResult(E_FAIL);
}

// Polls every 500 ms until the state is CalibrationRequired or CalibrationValid, a read fails, or
// the timer elapses. That allows about 10000 / 500 = 20 sleeps at most. Callers continue whatever
// the outcome, because nothing is returned.
void CPenAlignmentBase::WaitForInactiveCalibrationState()
{
    if (!m_calibration) {
        ZR_LOG_NOSCOPE(
            ZRLogging::LOG_WARNING,
            L"CPenAlignmentBase::WaitForInactiveCalibrationState: Calibration state still %d after wait for idle.",
            0);
        return;
    }
    LONG state = SCS_Unknown;
    HRESULT hr = m_calibration->GetCalibrationState(state, nullptr);
    ZRUtils::CTickCountHelper timer(kInactiveWaitMs);
    int waited = 0;
    while (SUCCEEDED(hr) && state != SCS_CalibrationRequired && state != SCS_CalibrationValid &&
           !timer.IsPeriodElapsed()) {
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(4), L"WaitForInactiveCalibrationState: have now waited %d milliseconds",
                       waited);
        ZRWinApi::g_pKernelApi->Sleep(kPollMs);
        waited += static_cast<int>(kPollMs);
        hr = m_calibration->GetCalibrationState(state, nullptr);
    }
    if (state != SCS_CalibrationRequired && state != SCS_CalibrationValid)
        ZR_LOG_NOSCOPE(
            ZRLogging::LOG_WARNING,
            L"CPenAlignmentBase::WaitForInactiveCalibrationState: Calibration state still %d after wait for idle.",
            static_cast<int>(state));
}

HRESULT CPenAlignmentBase::WaitOnAlignment(bool calibrationWait, DWORD maxTime, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::WaitOnAlignment");
    // The plain wait delegates to the jobs list with idle set to false and skips all
    // calibration-state checks.
    if (!calibrationWait) {
        if (!m_jobs) return zrLog.SetResult(E_FAIL);
        return zrLog.SetResult(m_jobs->WaitUntilJobState(m_jobUrl, false, maxTime, progress));
    }
    if (!m_calibration || !IsCalibrationWaitState(m_eCalState)) return zrLog.SetResult(E_FAIL);
    LONG previous = m_eCalState;
    // One progress step per poll plus one. For example, maxTime 30000 gives 30000 / 500 + 1 = 61
    // steps.
    ZRUtils::CProgressAggregator steps(progress, maxTime / kPollMs + 1);
    ZRUtils::CTickCountHelper timer(maxTime);
    bool done = false;
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr)) {
        // A done pass exits here without sleeping. CalibrationRequired as the final state counts
        // as failure even after an accepted transition, so Printing to CalibrationRequired ends as
        // StillRequired.
        if (done) {
            if (m_eCalState == SCS_CalibrationRequired) hr = CalibrationError_StillRequired;
            break;
        }
        std::wstring session;
        const HRESULT info = ReadSessionJob(session);
        // Missing state access is tolerated, so the job state below is still examined with
        // whatever values were left.
        if (FAILED(info) && info != CalibrationError_NoStateAccess) {
            hr = info;
            break;
        }
        switch (m_eJobState) {
        case JobState_Unknown:
        case JobState_ProcessingError:
            hr = m_eJobState == JobState_Unknown ? E_FAIL : JobError_ProcessingError;
            ZR_LOG(ZRLogging::LOG_ERROR, L"Bad Job state: m_eJobState %d", static_cast<int>(m_eJobState));
            break;
        case JobState_Canceled:
            m_sessionUri.clear();
            m_inSession = false;
            WaitForInactiveCalibrationState();
            hr = JobError_Canceled;
            ZR_LOG(ZRLogging::LOG_ERROR, L"Bad Job state: m_eJobState %d", static_cast<int>(m_eJobState));
            break;
        case JobState_Completed:
            done = true;
            // Manual mode keeps m_sessionUri and m_inSession after completion.
            // CPenAlignmentManual::CancelPenAlignment relies on this to send a further state into
            // the same session.
            if (m_mode != PenAlignmentMode_Manual) {
                m_sessionUri.clear();
                m_inSession = false;
            }
            break;
        default: break;
        }
        // Only changes out of Printing or Scanning are judged. A change from any other state just
        // becomes the new baseline.
        if (SUCCEEDED(hr) && m_eCalState != previous) {
            if (previous == SCS_Printing) {
                if (m_eCalState == SCS_CalibrationRequired || m_eCalState == SCS_ScanRequested ||
                    m_eCalState == SCS_ParmsRequested || m_eCalState == SCS_CalibrationValid) {
                    done = true;
                } else {
                    ZR_LOG(ZRLogging::LOG_ERROR, L"Bad Calibration state after SCS_Printing: m_eCalState %d",
                           static_cast<int>(m_eCalState));
                    hr = CalibrationError_UnexpectedState;
                }
            } else if (previous == SCS_Scanning) {
                if (m_eCalState == SCS_CalibrationRequired || m_eCalState == SCS_CalibrationValid) {
                    done = true;
                } else if (m_eCalState == SCS_ScanError) {
                    ZR_LOG(ZRLogging::LOG_ERROR, L"Calibration scan failed.");
                    hr = CalibrationError_ScanFailed;
                } else {
                    ZR_LOG(ZRLogging::LOG_ERROR, L"Bad Calibration state after SCS_Scanning: m_eCalState %d",
                           static_cast<int>(m_eCalState));
                    hr = CalibrationError_UnexpectedState;
                }
            }
            previous = m_eCalState;
        }
        if (FAILED(hr)) break;
        // After done, the loop goes straight back to the check at its top without sleeping or
        // counting a progress step.
        if (done) continue;
        if (!steps.Step(0)) {
            hr = DM_E_CANCELLED;
            break;
        }
        if (timer.IsPeriodElapsed()) {
            hr = JobError_IdleTimeout;
            break;
        }
        ZRWinApi::g_pKernelApi->Sleep(kPollMs);
    }
    return zrLog.SetResult(hr);
}

// The base answers E_NOTIMPL here and in SetAligmentParameters and StartAlignmentScan. The manual
// variant overrides the first two, and the semi-automatic variant overrides the scan.
HRESULT CPenAlignmentBase::GetAlignmentOptions(std::vector<CalibrationPattern>& /*patterns*/,
                                               ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::GetAlignmentOptions");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CPenAlignmentBase::SetAligmentParameters(const std::vector<CalibrationPattern>& /*patterns*/,
                                                 ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::SetAligmentParameters");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CPenAlignmentBase::ClearAlignmentOptions(std::vector<CalibrationPattern>& patterns)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::ClearAlignmentOptions");
    patterns.clear();
    return zrLog.SetResult(S_OK);
}

HRESULT CPenAlignmentBase::StartAlignmentScan(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::StartAlignmentScan");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CPenAlignmentBase::CancelPenAlignment(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::CancelPenAlignment");
    HRESULT hr = S_OK;
    // Waiting for an inactive state happens only after a successful cancel. The session fields are
    // cleared and the config session is closed in every case, and the cancel result is returned.
    if (m_jobs) {
        hr = m_jobs->CancelJob(m_jobUrl, true, nullptr);
        if (SUCCEEDED(hr)) WaitForInactiveCalibrationState();
    }
    EndSession();
    CallCloseSession();
    return zrLog.SetResult(hr);
}

// Closes the config session but leaves the tracked session fields untouched. StartPenAlignment
// clears them at its next run.
HRESULT CPenAlignmentBase::FinishAlignment()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentBase::FinishAlignment");
    CallCloseSession();
    return zrLog.SetResult(S_OK);
}

// ---- manual -------------------------------------------------------------------

HRESULT CPenAlignmentManual::CancelPenAlignment(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentManual::CancelPenAlignment");
    // Once the job has completed, the manual session stays open (see WaitOnAlignment), so
    // cancelling sends CalibrationRequired into it instead of cancelling the finished job.
    if (m_eJobState == JobState_Completed) return zrLog.SetResult(HandleSession(SCS_CalibrationRequired, progress));
    return zrLog.SetResult(CPenAlignmentBase::CancelPenAlignment(progress));
}

HRESULT CPenAlignmentManual::GetAlignmentOptions(std::vector<CalibrationPattern>& patterns,
                                                 ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentManual::GetAlignmentOptions");
    if (!m_calibration) return zrLog.SetResult(E_POINTER);
    if (m_sessionUri.empty()) m_sessionUri = kFirstSession;
    return zrLog.SetResult(m_calibration->GetManualSupportedPatterns(m_sessionUri, patterns, progress));
}

HRESULT CPenAlignmentManual::SetAligmentParameters(const std::vector<CalibrationPattern>& patterns,
                                                   ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentManual::SetAligmentParameters");
    if (!m_calibration) return zrLog.SetResult(E_POINTER);
    // Writes to the same m_sessionUri that GetAlignmentOptions filled in or fell back to.
    return zrLog.SetResult(m_calibration->SetManualSelectedPatterns(m_sessionUri, patterns, progress));
}

// ---- semi-automatic -----------------------------------------------------------

HRESULT CPenAlignmentSemiAutomatic::StartPenAlignment(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentSemiAutomatic::StartPenAlignment");
    // Without a tracked session the full base start runs. Otherwise, two steps re-read the state
    // and PUT Printing only if the device is not already printing, since m_inSession makes
    // UpdateSession a PUT.
    if (!m_inSession || m_sessionUri.empty()) return zrLog.SetResult(CPenAlignmentBase::StartPenAlignment(progress));
    ZRUtils::CProgressAggregator steps(progress, 2);
    LONG state = SCS_Unknown;
    HRESULT hr = GetCalibrationState(&state, &steps);
    if (SUCCEEDED(hr) && !steps.Step(0)) hr = DM_E_CANCELLED;
    if (SUCCEEDED(hr) && state != SCS_Printing) hr = UpdateSession(SCS_Printing, &steps);
    return zrLog.SetResult(hr);
}

HRESULT CPenAlignmentSemiAutomatic::StartAlignmentScan(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentSemiAutomatic::StartAlignmentScan");
    // Three steps: two inside OpenSessionAndReadState and one after the scan state is sent.
    ZRUtils::CProgressAggregator steps(progress, 3);
    LONG state = SCS_Unknown;
    HRESULT hr = OpenSessionAndReadState(steps, state);
    if (SUCCEEDED(hr)) {
        switch (state) {
        // A scan cannot be requested while the pattern is still printing.
        case SCS_Printing: hr = E_FAIL; break;
        case SCS_ScanRequested:
            hr = FindActiveSession(nullptr);
            if (hr == S_FALSE)
                ZR_LOG(ZRLogging::LOG_WARNING,
                       L"StartAlignmentScan: For SCS_ScanRequested, FindActiveSession returned "
                       L"S_FALSE... the state or session was not available");
            if (SUCCEEDED(hr)) {
                // Set before HandleSession so that it PUTs Scanning to the session just found
                // instead of posting a new job.
                m_inSession = true;
                hr = HandleSession(SCS_Scanning, &steps);
                if (FAILED(hr))
                    ZR_LOG(
                        ZRLogging::LOG_ERROR,
                        L"CPenAlignmentSemiAutomatic::StartAlignmentScan: HandleSession SCS_Scanning failed 0x%08x",
                        static_cast<unsigned>(hr));
                else if (!steps.Step(0))
                    hr = DM_E_CANCELLED;
            }
            break;
        case SCS_Scanning:
            hr = FindActiveSession(nullptr);
            if (hr == S_FALSE)
                ZR_LOG(ZRLogging::LOG_WARNING,
                       L"StartAlignmentScan: For SCS_Scanning, FindActiveSession returned "
                       L"S_FALSE... the state or session was not available");
            // A scan already running is adopted without sending any state.
            if (SUCCEEDED(hr)) m_inSession = true;
            break;
        default:
            // For any other state, m_inSession left by earlier calls decides whether Scanning is
            // PUT to the known session or POSTed as a new job.
            hr = BeginSession(SCS_Scanning, &steps);
            if (FAILED(hr))
                ZR_LOG(ZRLogging::LOG_ERROR,
                       L"CPenAlignmentSemiAutomatic::StartAlignmentScan: BeginSession SCS_Scanning failed 0x%08x",
                       static_cast<unsigned>(hr));
            else if (!steps.Step(0))
                hr = DM_E_CANCELLED;
            break;
        }
    }
    // Any failure closes the config session, including a JobError_ProcessingError, unlike
    // StartPenAlignment.
    if (FAILED(hr)) CallCloseSession();
    return zrLog.SetResult(hr);
}

// ---- automatic ----------------------------------------------------------------

HRESULT CPenAlignmentAutomatic::WaitOnAlignment(bool idle, DWORD maxTime, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CPenAlignmentAutomatic::WaitOnAlignment");
    if (!m_jobs) return zrLog.SetResult(E_FAIL);
    ZRUtils::CProgressAggregator steps(progress, 2);
    HRESULT hr = m_jobs->WaitUntilJobState(m_jobUrl, idle, maxTime, &steps);
    if (SUCCEEDED(hr) && !steps.Step(0)) hr = DM_E_CANCELLED;
    if (SUCCEEDED(hr)) {
        LONG state = SCS_Unknown;
        hr = GetCalibrationState(&state, nullptr);
        if (SUCCEEDED(hr) && state != SCS_CalibrationValid) hr = E_FAIL;
    }
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
