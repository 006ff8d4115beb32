/*
 * Runs a device internal print job on top of the shared job base, with a time-out floor of 20000
 * ms. StartInternalPrint opens a cache session, checks that the watched category is idle, posts
 * the command and reads the new job's state. The job's URL, kept in m_jobUrl, is what the later
 * wait, cancel and state calls use. A failed start, CancelInternalPrint and Finish each close the
 * cache session; a successful start leaves it open.
 */
#include "devicemodel/common/InternalPrintBase.h"

#include <new>

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/DocumentCacheSession.h"
#include "devicemodel/common/InternalPrintDataAdaptorHelpers.h"
#include "devicemodel/common/PrinterLocationPath.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocumentSender.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

// The floor for the client's open, read and write time-outs while this job holds the client, in
// milliseconds.
constexpr ULONG kJobTimeoutFloorMs = 20000;

}  // namespace

CInternalPrintBase::CInternalPrintBase(SupportedPageSet supportedPages)
    : CDeviceJobBase(kJobTimeoutFloorMs), m_supportedPages(std::move(supportedPages))
{
}

CInternalPrintBase::~CInternalPrintBase() = default;

HRESULT CInternalPrintBase::Initialize(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                       IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInternalPrintBase::Initialize");
    return zrLog.SetResult(InitializeJob(device, factory, cache, client));
}

HRESULT CInternalPrintBase::StartInternalPrint(int jobType, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInternalPrintBase::StartInternalPrint");
    ZRUtils::CProgressAggregator steps(progress, 1);
    // All three come from Initialize; without them nothing is sent.
    if (!m_pIXmlDocumentCache || !m_jobs || !m_factory) {
        ZR_LOG(ZRLogging::LOG_ERROR,
               L"CInternalPrintBase::StartInternalPrint called without having been initialized.");
        return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    }
    HRESULT hr = S_OK;
    // A session that is already open is reused: the warning is logged and the start goes on with
    // that session.
    if (m_session.IsOpen()) {
        ZR_LOG(
            ZRLogging::LOG_WARNING,
            L"Unable to call OpenSession - either m_pIXmlDocumentCache is NULL or m_openSessionCalled (%d) is true",
            static_cast<int>(m_session.IsOpen()));
    } else {
        hr = m_session.Open(m_pIXmlDocumentCache.Get(), &steps, 0);
        // This single progress step is the one point where the caller can cancel the start, before
        // any job data is read.
        if (SUCCEEDED(hr) && !steps.Step(0)) hr = DM_E_CANCELLED;
    }
    if (SUCCEEDED(hr)) {
        hr = m_jobs->RefreshData(nullptr);
        // Any active job of the watched category fails the start with PrintError_PrinterBusy
        // before any command is built.
        if (SUCCEEDED(hr) && !m_jobs->IsJobCategoryIdle()) hr = PrintError_PrinterBusy;
    }
    CXmlDocumentRef payload;
    if (SUCCEEDED(hr)) {
        CInternalPrintDynDataAdaptorHelper helper(m_factory.Get());
        hr = helper.GetInternalPrintCmd(&payload, jobType);
    }
    if (SUCCEEDED(hr)) {
        CXmlDocumentSender sender;
        sender.SetNoAutoDelete(true);
        sender.SetTransientBusyWaitTime(m_transientBusyWaitTime);
        sender.Initialize(m_client.Get());
        std::wstring etag;
        ZRIOStack::ResponseHeaderMap headers;
        const std::wstring uri = m_pIXmlDocumentCache->ResourceUris().GetURI(ResourceTypes::InternalPrintDyn.Name());
        // The Location of the created job arrives in m_jobUrl; a Service Unavailable answer
        // becomes PrintError_TransientBusy.
        hr = sender.PostDocument(payload.get(), uri, etag, m_jobUrl, headers, nullptr);
        if (hr == HttpError_ServiceUnavailable) hr = PrintError_TransientBusy;
    }
    // Skipped when the device returned no Location.
    if (SUCCEEDED(hr) && !m_jobUrl.empty()) hr = ToPrinterLocationPath(m_jobUrl, m_client.Get());
    if (SUCCEEDED(hr)) {
        LONG state = JobState_Unknown;
        const HRESULT read = GetJobState(state);
        // A job that already reads Unknown, ProcessingError or Canceled turns the start into a
        // failure.
        hr = StartedJobResult(read, state);
    }
    payload.Reset();
    // A failed start closes the session, including one that was already open and reused above.
    if (FAILED(hr)) CallCloseSession();
    return zrLog.SetResult(hr);
}

HRESULT CInternalPrintBase::GetJobState(LONG& state)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInternalPrintBase::GetJobState");
    state = JobState_Unknown;
    if (!m_jobs) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CInternalPrintBase::GetJobState called without having been initialized.");
        return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    }
    FWJobInfo job;
    const HRESULT hr = m_jobs->GetJob(m_jobUrl, job);
    if (SUCCEEDED(hr)) state = job.JobState;
    return zrLog.SetResult(hr);
}

HRESULT CInternalPrintBase::CancelInternalPrint(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInternalPrintBase::CancelInternalPrint");
    HRESULT hr = S_OK;
    // The session is closed even when there is no jobs helper or the cancel fails.
    if (m_jobs) hr = m_jobs->CancelJob(m_jobUrl, true, nullptr);
    CallCloseSession();
    return zrLog.SetResult(hr);
}

HRESULT CInternalPrintBase::WaitOnInternalPrint(bool idle, DWORD maxTime, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInternalPrintBase::WaitOnInternalPrint");
    if (!m_jobs) return zrLog.SetResult(E_FAIL);
    return zrLog.SetResult(m_jobs->WaitUntilJobState(m_jobUrl, idle, maxTime, progress));
}

HRESULT CInternalPrintBase::Finish()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInternalPrintBase::Finish");
    CallCloseSession();
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceModel
