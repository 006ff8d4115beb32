// What a device job (an internal print, a pen alignment) keeps of its
// printer: the device, the document factory and cache, the HTTP client with
// its connection's time-outs raised to the job's floor, the job-list helper
// (Print jobs), the job's URL and the document-cache session.
//
// One object per job, used on one thread. The destructor closes the session,
// releases the factory and the cache, puts back the raised time-outs and
// releases the client, in that order.
#pragma once

#include <memory>
#include <string>

#include "devicemodel/common/ConnectionTimeouts.h"
#include "devicemodel/common/DocumentCacheSession.h"
#include "devicemodel/common/FWJobsHelper.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "devicemodel/common/XsdFactory.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceManager {
class IDevice;
}

namespace ZRDeviceModel {

class CDeviceJobBase {
public:
    CDeviceJobBase(const CDeviceJobBase&) = delete;
    CDeviceJobBase& operator=(const CDeviceJobBase&) = delete;

    void CallCloseSession();

protected:
    explicit CDeviceJobBase(ULONG timeoutFloorMs) : m_timeoutFloorMs(timeoutFloorMs) {}
    ~CDeviceJobBase();

    // Keeps the four (references added), raises the client's time-outs to
    // the floor (those raised on an earlier client go back first) and makes
    // the job-list helper. E_OUTOFMEMORY leaves no helper.
    HRESULT InitializeJob(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                          ZRIOStack::IHTTPClient* client);
    // The answer of a start from the new job's state as read (`read` the
    // read's result): a failed read, E_FAIL for an unknown state,
    // JobError_ProcessingError or JobError_Canceled; else the read's result.
    static HRESULT StartedJobResult(HRESULT read, LONG state);

    ZRDeviceManager::IDevice* m_device = nullptr;
    ZRUtils::CRef<IXmlDocumentFactory> m_factory;
    ZRUtils::CRef<IXmlDocumentCache> m_pIXmlDocumentCache;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
    std::unique_ptr<CFWJobsHelper> m_jobs;
    std::wstring m_jobUrl;
    CDocumentCacheSession m_session;

private:
    ULONG m_timeoutFloorMs;
    CConnectionTimeouts m_timeouts;
};

}  // namespace ZRDeviceModel
