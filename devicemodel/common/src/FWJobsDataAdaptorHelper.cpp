/*
 * Reads and writes the XML job resources of the device model through the document cache.
 * RefreshData fetches the Jobs list and turns each Job element into an FWJobInfo through
 * TransferData. GetJob does the same for one Job document. GetFWJobCmd builds a Job document that
 * carries a URL and a state. The two enumeration mappers turn state and category texts into
 * 1-based values. XML access failures become HRESULTs and are not thrown to the caller.
 */
#include "devicemodel/common/FWJobsDataAdaptorHelper.h"

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/FWJobsHelper.h"
#include "devicemodel/common/ResourceTypeRegistry.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

using ZRKovrXml::CZRKovrXml;
namespace jobs = ZRKovrXml::jobs;

// The expected counts 6 and 9 must match the sizes of the schema's enumeration lists, or every
// state or category lookup fails with E_FAIL.
CFWJobsDataAdaptorHelper::CFWJobsDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_jobState(jobs::CJobStateType::GetEnumerationValues(), 6),
      m_jobCategory(jobs::CJobCategoryType::GetEnumerationValues(), 9)
{
    m_cache.Assign(cache);
}

CFWJobsDataAdaptorHelper::~CFWJobsDataAdaptorHelper() = default;

// Throws CXmlNotAccessibleException when the element is absent; the callers catch it and map it to
// their own error.
jobs::CJobList CFWJobsDataAdaptorHelper::AccessFWJobs(const CZRKovrXml& document)
{
    if (!document.JobList.exists()) throw CXmlNotAccessibleException("AccessFWJobs");
    return document.JobList.first();
}

jobs::CJob CFWJobsDataAdaptorHelper::AccessFWJob(const CZRKovrXml& document)
{
    if (!document.Job.exists()) throw CXmlNotAccessibleException("AccessFWJob");
    return document.Job.first();
}

HRESULT CFWJobsDataAdaptorHelper::RefreshData(ZRUtils::IProgress* progress, std::vector<FWJobInfo>& jobList,
                                              std::wstring& etag)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CFWJobsDataAdaptorHelper::RefreshData");
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->GetDocument(ResourceTypes::Jobs.Name(), etag, &document, progress);
    // An empty or unchanged answer succeeds without touching jobList or etag, so the caller keeps
    // its previous list.
    if (hr == DM_E_HTTP_NO_CONTENT || hr == DM_E_HTTP_NOT_MODIFIED) return zrLog.SetResult(S_OK);
    if (FAILED(hr) || !document) return zrLog.SetResult(hr);
    try {
        const auto kovr = IXmlDocument::GetDocument<CZRKovrXml>(document.get());
        // The list is cleared only once a document is in hand; from here on, a missing JobList
        // root leaves the list empty with JobError_BadJobList.
        jobList.clear();
        const auto root = AccessFWJobs(kovr);
        if (root.Job.exists()) {
            jobList.reserve(root.Job.count());
            for (auto it = root.Job.all(); !it.atEnd(); it.next()) {
                FWJobInfo job;
                // The first job that fails to convert stops the walk. The jobs before it stay in
                // the list, and its error is returned.
                hr = TransferData(it.current(), job);
                if (FAILED(hr)) break;
                // After the loop, etag holds the JobStateUpdate of the last job added, and that
                // value goes into the next refresh's GetDocument.
                etag = job.JobStateUpdate;
                jobList.push_back(std::move(job));
            }
        }
    } catch (const CXmlNotAccessibleException& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught an CXmlNotAccessibleException on %S", e.what());
        hr = JobError_BadJobList;
    } catch (const std::exception& e) {
        // A malformed job list must not end the caller's thread.
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading the job list", e.what());
        hr = DM_E_PARSE;
    }
    return zrLog.SetResult(hr);
}

// Absent elements leave the matching fields of job as they were. The category is read only when
// the state mapped, so a bad state also leaves the category untouched.
HRESULT CFWJobsDataAdaptorHelper::TransferData(const jobs::CJob& element, FWJobInfo& job)
{
    HRESULT hr = S_OK;
    try {
        if (element.JobUrl.exists()) job.JobUrl = element.JobUrl.first().GetValue();
        if (element.JobStateUpdate.exists()) job.JobStateUpdate = element.JobStateUpdate.first().GetValue();
        if (element.JobState.exists())
            hr = StringToEnum(m_jobState, element.JobState.first().GetValue(), job.JobState);
        if (SUCCEEDED(hr) && element.JobCategory.exists())
            hr = StringToEnum(m_jobCategory, element.JobCategory.first().GetValue(), job.JobCategory);
    } catch (const CXmlNotAccessibleException& e) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_EXCEPTION, L"Caught an CXmlNotAccessibleException on %S", e.what());
        hr = JobError_BadJobList;
    }
    return hr;
}

HRESULT CFWJobsDataAdaptorHelper::GetJob(IXmlDocument* document, FWJobInfo& job)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CFWJobsDataAdaptorHelper::GetJob");
    if (document == nullptr) return zrLog.SetResult(E_INVALIDARG);
    HRESULT hr = S_OK;
    try {
        const auto kovr = IXmlDocument::GetDocument<CZRKovrXml>(document);
        // A document without a Job root throws inside AccessFWJob and becomes E_ACCESSDENIED.
        hr = TransferData(AccessFWJob(kovr), job);
    } catch (const CXmlNotAccessibleException& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught an CXmlNotAccessibleException on %S", e.what());
        hr = E_ACCESSDENIED;
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading a job", e.what());
        hr = DM_E_PARSE;
    }
    return zrLog.SetResult(hr);
}

HRESULT CFWJobsDataAdaptorHelper::GetFWJobCmd(IXmlDocument** out, const FWJobInfo& job)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CFWJobsDataAdaptorHelper::GetFWJobCmd");
    // Past this check, *out stays null on every failure. It is set, with one AddRef for the
    // caller, only after the document was filled.
    if (out == nullptr) return zrLog.SetResult(E_POINTER);
    *out = nullptr;
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->CreateEmptyDocument(ResourceTypes::Job.Name(), &document);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // A success with no document is reported as E_ACCESSDENIED.
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const auto kovr = IXmlDocument::GetDocument<CZRKovrXml>(document.get());
        // Reuses a Job root if the empty document already has one; otherwise it adds one.
        const auto root = kovr.Job.exists() ? kovr.Job.first() : kovr.Job.append();
        root.JobUrl.append().SetValue(job.JobUrl);
        std::wstring literal;
        // A state outside the mapper's range is left out of the command and does not fail it.
        if (SUCCEEDED(EnumToString(job.JobState, m_jobState, literal))) root.JobState.append().SetValue(literal);
    } catch (const CXmlNotAccessibleException& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught an CXmlNotAccessibleException on %S", e.what());
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    } catch (const std::exception& e) {
        // Handed up, a binding failure would end the canceller's caller.
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while building the job command", e.what());
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    }
    *out = document.get();
    (*out)->AddRef();
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceModel
