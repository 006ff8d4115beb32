// The engine of one internal print job: posts the page type to the
// printer's internal-print resource, learns the job's URL from the answer's
// Location, and follows, waits for and cancels that job through the job list.
// The internal print pages and pen cleaning derive from it.
//
// One object per job, used on one thread. A start opens a document-cache
// session and keeps it until a cancel, Finish, a failed start or the
// destructor. Initialize raises the connection's time-outs to 20000 ms; the
// destructor puts back what it raised.
#pragma once

#include <memory>
#include <string>

#include "devicemodel/common/DeviceJobBase.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/InternalPrintJobTypes.h"

namespace ZRDeviceModel {

// Results of an internal print start.
constexpr HRESULT HttpError_ServiceUnavailable = MakeHResult(0x801901F7u);  // 503 after the retries

class CInternalPrintBase : public CDeviceJobBase {
public:
    explicit CInternalPrintBase(SupportedPageSet supportedPages);
    virtual ~CInternalPrintBase();

    // Keeps the four and raises the time-outs (CDeviceJobBase::InitializeJob).
    HRESULT Initialize(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                       ZRIOStack::IHTTPClient* client);
    // Starts the page job `jobType` on an idle printer.
    HRESULT StartInternalPrint(int jobType, ZRUtils::IProgress* progress);
    HRESULT GetJobState(LONG& state);
    // Cancels the job, then closes the session.
    HRESULT CancelInternalPrint(ZRUtils::IProgress* progress);
    HRESULT WaitOnInternalPrint(bool idle, DWORD maxTime, ZRUtils::IProgress* progress);
    HRESULT Finish();
    void SetTransientBusyWaitTime(DWORD milliseconds) { m_transientBusyWaitTime = milliseconds; }

    const SupportedPageSet& SupportedPages() const noexcept { return m_supportedPages; }
    const std::wstring& JobUrl() const noexcept { return m_jobUrl; }

private:
    SupportedPageSet m_supportedPages;
    DWORD m_transientBusyWaitTime = 20000;
};

}  // namespace ZRDeviceModel
