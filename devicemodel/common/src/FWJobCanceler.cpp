/*
 * Cancels the active jobs of one job category. It reads the job list and locks the active jobs of
 * that category. It then asks the device to cancel each cancellable job and reads the job back to
 * confirm it reached Canceled. A new jobs helper is built on every call, so no job data carries
 * over between calls.
 */
#include "devicemodel/common/FWJobCanceler.h"

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/FWJobsHelper.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

// Only these states can be cancelled; an unknown state is left alone.
bool IsCancellable(LONG state)
{
    // An inclusive range over the state values from Processing to Suspended.
    return state >= JobState_Processing && state <= JobState_Suspended;
}

}  // namespace

CFWJobCanceler::~CFWJobCanceler() = default;

HRESULT CFWJobCanceler::Initialize(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client, LONG jobCategory)
{
    m_cache.Assign(cache);
    m_client.Assign(client);
    m_jobCategory = jobCategory;
    return S_OK;
}

HRESULT CFWJobCanceler::CancelActiveJob(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CFWJobCanceler::CancelActiveJob");
    CFWJobsHelper jobs(m_cache.Get(), m_client.Get(), m_jobCategory, true);
    // There are two progress checks, one after the list refresh and one after all jobs were tried;
    // a refused step gives DM_E_CANCELLED.
    ZRUtils::CProgressAggregator steps(progress, 2);
    HRESULT hr = jobs.RefreshData(&steps);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
    jobs.LockActiveJobs();
    // The first failure is the answer: a later job's success must not hide it.
    HRESULT result = S_OK;
    FWJobInfo job;
    // Active jobs are numbered from 1 until GetActiveJob reports no more.
    for (int n = 1; jobs.GetActiveJob(n, job); ++n) {
        if (!IsCancellable(job.JobState)) continue;
        hr = jobs.CancelJob(job.JobUrl, true, &steps);
        if (SUCCEEDED(hr)) {
            FWJobInfo after;
            hr = jobs.GetJob(job.JobUrl, after);
            // A job that answers with success but does not read back as Canceled counts as a
            // failure.
            if (SUCCEEDED(hr) && after.JobState != JobState_Canceled) hr = E_FAIL;
        }
        if (FAILED(hr)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Cancelling job %s failed, HR = 0x%08X", job.JobUrl.c_str(),
                   static_cast<unsigned>(hr));
            if (SUCCEEDED(result)) result = hr;
        }
    }
    if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
    return zrLog.SetResult(result);
}

}  // namespace ZRDeviceModel
