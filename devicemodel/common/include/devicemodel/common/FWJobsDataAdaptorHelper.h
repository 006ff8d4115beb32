// Reads the printer's job list and single job documents into FWJobInfo
// records and builds the document that sets a job's state. Built on the
// caller's stack for one operation.
#pragma once

#include <vector>

#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/FWJobInfo.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CFWJobsDataAdaptorHelper {
public:
    // Takes a reference on the cache (may be null for parsing only).
    explicit CFWJobsDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CFWJobsDataAdaptorHelper();
    CFWJobsDataAdaptorHelper(const CFWJobsDataAdaptorHelper&) = delete;
    CFWJobsDataAdaptorHelper& operator=(const CFWJobsDataAdaptorHelper&) = delete;

    // Reads the job list (If-None-Match `etag`). 204 and 304 answers leave
    // `jobs` as it was and succeed; on a document `jobs` is rebuilt and
    // `etag` becomes the JobStateUpdate of the last job read.
    HRESULT RefreshData(ZRUtils::IProgress* progress, std::vector<FWJobInfo>& jobs, std::wstring& etag);
    // One job document into `job`; E_INVALIDARG for null, E_ACCESSDENIED for
    // a document without a job.
    HRESULT GetJob(IXmlDocument* document, FWJobInfo& job);
    // Copies the present children of a job element into `job`.
    HRESULT TransferData(const ZRKovrXml::jobs::CJob& element, FWJobInfo& job);
    // The document that writes `job`'s URL and state.
    HRESULT GetFWJobCmd(IXmlDocument** out, const FWJobInfo& job);

    // The root element, or CXmlNotAccessibleException.
    static ZRKovrXml::jobs::CJobList AccessFWJobs(const ZRKovrXml::CZRKovrXml& document);
    static ZRKovrXml::jobs::CJob AccessFWJob(const ZRKovrXml::CZRKovrXml& document);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    CEnumerationMapper m_jobState;
    CEnumerationMapper m_jobCategory;
};

}  // namespace ZRDeviceModel
