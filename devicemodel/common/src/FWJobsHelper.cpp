/*
 * Follows the device's job list for one watched job category, and acts on single jobs by URL.
 * RefreshData reloads m_jobList through the data adaptor and passes m_etag along with the request.
 * LockActiveJobs copies the active jobs of the watched category into m_lockedJobs, which later
 * refreshes keep current and GetActiveJob walks by a 1-based index. GetJob, WaitUntilJobState and
 * CancelJob fetch one job document by URL, and CancelJob puts back a Canceled state. m_currentJob
 * holds the last state seen while waiting.
 */
#include "devicemodel/common/FWJobsHelper.h"

#include <iterator>

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/FWJobsDataAdaptorHelper.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocumentSender.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IKernelApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

// The pause between two polls of a job's state while waiting, in milliseconds.
constexpr DWORD kJobPollMs = 500;

bool IsEmptyAnswer(HRESULT hr)
{
    return hr == DM_E_HTTP_NO_CONTENT || hr == DM_E_HTTP_NOT_MODIFIED;
}

}  // namespace

CFWJobsHelper::CFWJobsHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client, LONG watchedCategory,
                             bool refreshBeforeCancel)
    : m_watchedCategory(watchedCategory), m_refreshBeforeCancel(refreshBeforeCancel)
{
    m_cache.Assign(cache);
    m_client.Assign(client);
}

CFWJobsHelper::~CFWJobsHelper()
{
    m_lockedJobs.clear();
}

HRESULT CFWJobsHelper::RefreshData(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CFWJobsHelper::RefreshData");
    CFWJobsDataAdaptorHelper adaptor(m_cache.Get());
    const HRESULT hr = adaptor.RefreshData(progress, m_jobList, m_etag);
    if (SUCCEEDED(hr)) {
        // Only jobs already locked are updated. New active jobs join only on the next
        // LockActiveJobs, and locked jobs missing from the new list keep their last data.
        for (const FWJobInfo& job : m_jobList) {
            const auto locked = m_lockedJobs.find(job.JobUrl);
            if (locked != m_lockedJobs.end()) locked->second = job;
        }
    }
    return zrLog.SetResult(hr);
}

void CFWJobsHelper::LockActiveJobs()
{
    m_lockedJobs.clear();
    for (const FWJobInfo& job : m_jobList) {
        if (job.JobCategory == m_watchedCategory && IsActiveJobState(job.JobState))
            m_lockedJobs.insert_or_assign(job.JobUrl, job);
    }
}

bool CFWJobsHelper::GetActiveJob(int index, FWJobInfo& job) const
{
    // Index 1 is the first entry in the map's iteration order; 0, negative values and values past
    // the count give false.
    if (index < 1 || static_cast<std::size_t>(index) > m_lockedJobs.size()) return false;
    job = std::next(m_lockedJobs.begin(), index - 1)->second;
    return true;
}

bool CFWJobsHelper::IsJobCategoryIdle() const
{
    for (const FWJobInfo& job : m_jobList) {
        if (job.JobCategory == m_watchedCategory && IsActiveJobState(job.JobState)) return false;
    }
    return true;
}

HRESULT CFWJobsHelper::GetJob(IXmlDocument* document, FWJobInfo& job)
{
    CFWJobsDataAdaptorHelper adaptor(m_cache.Get());
    return adaptor.GetJob(document, job);
}

HRESULT CFWJobsHelper::GetJobDocument(const std::wstring& url, std::wstring& etag, IXmlDocument** out)
{
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!m_cache) return DM_E_NOT_INITIALIZED;
    return m_cache->GetDocument(ResourceTypes::Job.Name(), url, etag, out, nullptr);
}

HRESULT CFWJobsHelper::GetJob(const std::wstring& url, FWJobInfo& job)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CFWJobsHelper::GetJob");
    job = FWJobInfo();
    CXmlDocumentRef document;
    std::wstring etag;
    const HRESULT hr = GetJobDocument(url, etag, &document);
    // An empty or unchanged answer succeeds, with job left at its default values.
    if (IsEmptyAnswer(hr)) return zrLog.SetResult(S_OK);
    if (FAILED(hr) || !document) return zrLog.SetResult(hr);
    return zrLog.SetResult(GetJob(document.get(), job));
}

HRESULT CFWJobsHelper::WaitUntilJobState(const std::wstring& url, bool idle, DWORD maxTime,
                                         ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CFWJobsHelper::WaitUntilJobState");
    // Two progress steps per poll plus two spare; with maxTime 5000, 5000 / 500 * 2 + 2 gives 22.
    ZRUtils::CProgressAggregator steps(progress, maxTime / kJobPollMs * 2 + 2);
    ZRUtils::CTickCountHelper timer(maxTime);
    // done starts as the opposite of idle, so the loop runs at least once. With idle true, it
    // waits until the job reads Completed; with idle false, it stops at the first read that is not
    // Completed.
    bool done = !idle;
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr) && done != idle) {
        if (!steps.Step(0)) {
            hr = DM_E_CANCELLED;
            break;
        }
        hr = GetJob(url, m_currentJob);
        if (FAILED(hr)) break;
        // Canceled and ProcessingError end the wait at once with their job errors, whichever way
        // it waits.
        if (m_currentJob.JobState == JobState_Canceled) {
            hr = JobError_Canceled;
            break;
        }
        if (m_currentJob.JobState == JobState_ProcessingError) {
            hr = JobError_ProcessingError;
            break;
        }
        done = m_currentJob.JobState == JobState_Completed;
        if (done == idle) break;
        // The timer is checked only after a read that did not end the wait, so a time-out is
        // reported only after one more state read.
        if (timer.IsPeriodElapsed()) {
            hr = idle ? JobError_IdleTimeout : JobError_ActiveTimeout;
            // The text has four conversions ("% 0x" is one); each gets an argument.
            ZR_LOG(ZRLogging::LOG_ERROR,
                   L"CFWJobsHelper::WaitUntilJobState tickCountTimer.IsPeriodElapsed HR % 0x%08X , bIdle %d "
                   L"dwMaxTime %d",
                   static_cast<unsigned>(hr), static_cast<unsigned>(hr), static_cast<int>(idle),
                   static_cast<int>(maxTime));
            break;
        }
        ZRWinApi::g_pKernelApi->Sleep(kJobPollMs);
        // A refusal after the sleep also ends the loop, because the loop condition checks hr.
        if (!steps.Step(0)) hr = DM_E_CANCELLED;
    }
    return zrLog.SetResult(hr);
}

HRESULT CFWJobsHelper::CancelJob(const std::wstring& url, bool drain, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CFWJobsHelper::CancelJob");
    // A URL whose last waited-on state is no longer active is treated as done, and no request is
    // sent.
    if (url == m_currentJob.JobUrl && !IsActiveJobState(m_currentJob.JobState)) return zrLog.SetResult(S_OK);
    FWJobInfo job;
    HRESULT hr = S_OK;
    if (m_refreshBeforeCancel) {
        hr = GetJob(url, job);
        if (FAILED(hr)) return zrLog.SetResult(hr);
    }
    // With a refresh, a job that is no longer active needs no cancel, and the call succeeds.
    if (!IsActiveJobState(job.JobState)) return zrLog.SetResult(S_OK);
    job.JobUrl = url;
    job.JobState = JobState_Canceled;
    CXmlDocumentRef payload;
    {
        CFWJobsDataAdaptorHelper adaptor(m_cache.Get());
        hr = adaptor.GetFWJobCmd(&payload, job);
    }
    if (FAILED(hr) || !payload) return zrLog.SetResult(hr);
    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    sender.Initialize(m_client.Get());
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    // The PUT goes to the job's own URL, and drain is passed through to the sender.
    hr = sender.PutDocument(payload.get(), url, drain, etag, location, headers, progress);
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
