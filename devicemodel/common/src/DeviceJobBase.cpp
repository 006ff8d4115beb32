/*
 * Shared base for device jobs. It holds the device, the document factory, the cache, the HTTP
 * client, a jobs helper and a cache session. It keeps the client's time-outs raised to the job's
 * floor while the job holds that client.
 */
#include "devicemodel/common/DeviceJobBase.h"

#include <new>

namespace ZRDeviceModel {

// Order matters here: the session is closed while the cache is still held, and the time-outs go
// back while the client is still held.
CDeviceJobBase::~CDeviceJobBase()
{
    CallCloseSession();
    m_factory.Reset();
    m_pIXmlDocumentCache.Reset();
    m_timeouts.Restore(m_client.Get());
    m_client.Reset();
}

HRESULT CDeviceJobBase::InitializeJob(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                      IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    m_device = device;
    m_factory.Assign(factory);
    m_pIXmlDocumentCache.Assign(cache);
    if (client != m_client.Get()) {
        // Time-outs raised on an earlier client go back before another is raised.
        m_timeouts.Restore(m_client.Get());
        m_client.Assign(client);
    }
    m_timeouts.Raise(m_client.Get(), m_timeoutFloorMs);
    // Each call replaces any earlier jobs helper with a new one; a failed allocation gives
    // E_OUTOFMEMORY.
    m_jobs.reset(new (std::nothrow)
                     CFWJobsHelper(m_pIXmlDocumentCache.Get(), m_client.Get(), JobCategory_Print, true));
    return m_jobs ? S_OK : E_OUTOFMEMORY;
}

// A failed state read wins. Otherwise Unknown maps to E_FAIL, ProcessingError and Canceled map to
// their job errors, and any other state keeps the read's success code.
HRESULT CDeviceJobBase::StartedJobResult(HRESULT read, LONG state)
{
    if (FAILED(read)) return read;
    switch (state) {
    case JobState_Unknown: return E_FAIL;
    case JobState_ProcessingError: return JobError_ProcessingError;
    case JobState_Canceled: return JobError_Canceled;
    default: return read;
    }
}

void CDeviceJobBase::CallCloseSession()
{
    m_session.Close(m_pIXmlDocumentCache.Get());
}

}  // namespace ZRDeviceModel
