// The job-list logic a device job holds: reads the printer's job list,
// locks the active jobs of one category, waits for a job to reach or leave
// Completed and cancels a job by writing its state. One thread at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/FWJobInfo.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Results of the job waits.
constexpr HRESULT JobError_Canceled = ZRResult::Error_CancelledOnDevice;

class CFWJobsHelper {
public:
    // Takes a reference on the cache and the client (either may be null).
    CFWJobsHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client, LONG watchedCategory,
                  bool refreshBeforeCancel);
    virtual ~CFWJobsHelper();
    CFWJobsHelper(const CFWJobsHelper&) = delete;
    CFWJobsHelper& operator=(const CFWJobsHelper&) = delete;

    // Re-reads the job list; locked jobs still listed take their new record.
    HRESULT RefreshData(ZRUtils::IProgress* progress);
    // The active jobs of the watched category become the locked jobs.
    void LockActiveJobs();
    // The index-th (from 1) locked job in ascending order of job URL.
    bool GetActiveJob(int index, FWJobInfo& job) const;
    // No active job of the watched category in the job list.
    bool IsJobCategoryIdle() const;
    HRESULT GetJob(IXmlDocument* document, FWJobInfo& job);
    // Reads the job at `url`; no content / not modified give 0 and an empty record.
    HRESULT GetJob(const std::wstring& url, FWJobInfo& job);
    HRESULT GetJobDocument(const std::wstring& url, std::wstring& etag, IXmlDocument** out);
    // Polls the job every 500 ms until it is Completed (`idle`) or anything
    // else (`!idle`), within `maxTime` ms.
    HRESULT WaitUntilJobState(const std::wstring& url, bool idle, DWORD maxTime, ZRUtils::IProgress* progress);
    // Writes the state Canceled to the job at `url`.
    HRESULT CancelJob(const std::wstring& url, bool drain, ZRUtils::IProgress* progress);

    const std::vector<FWJobInfo>& JobList() const noexcept { return m_jobList; }
    const FWJobInfo& CurrentJob() const noexcept { return m_currentJob; }

private:
    FWJobInfo m_currentJob;
    std::vector<FWJobInfo> m_jobList;
    std::map<std::wstring, FWJobInfo> m_lockedJobs;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    LONG m_watchedCategory;
    std::wstring m_etag;
    bool m_refreshBeforeCancel;
};

}  // namespace ZRDeviceModel
