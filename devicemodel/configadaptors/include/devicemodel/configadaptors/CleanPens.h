// Pen cleaning: the printer's cleaning pages of levels 1-3 and its cleaning
// verification page, each an internal print job on one shared engine (a
// start replaces the job the engine follows). Made by the job factory with
// the printer's supported page set.
#pragma once

#include "devicemodel/ConfigJobInterfaces.h"
#include "devicemodel/common/InternalPrintBase.h"

namespace ZRDeviceModel {

class CCleanPens : public ICleanPens, public CInternalPrintBase, public IDisposableImpl {
public:
    // The maximum level is the highest cleaning page the set lists; the
    // engine's 503 budget is 5000 ms.
    explicit CCleanPens(const SupportedPageSet& supportedPages);
    ~CCleanPens() override = default;

    // 0x83E8FFF6 when the printer lists no cleaning page.
    virtual HRESULT Initialize(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                               IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);

    HRESULT GetMaxCleanPensLevel(LONG* level) override;
    // Levels above the maximum, and levels the printer does not list, give
    // 0x83E8FFF6; levels below 1 E_INVALIDARG.
    HRESULT StartCleanPens(LONG level, ZRUtils::IProgress* progress) override;
    HRESULT CancelCleanPens(ZRUtils::IProgress* progress) override;
    HRESULT GetJobState(LONG* state) override;
    HRESULT WaitOnCleanPens(bool idle, DWORD maxTime, ZRUtils::IProgress* progress) override;
    HRESULT PrintCleanPensVerificationPage(ZRUtils::IProgress* progress) override;
    HRESULT WaitOnVerificationPage(bool idle, DWORD maxTime, ZRUtils::IProgress* progress) override;
    bool IsVerificationPageSupported() override { return m_verificationPage; }
    HRESULT CancelVerificationPage(ZRUtils::IProgress* progress) override;
    HRESULT Finish() override;
    void SetTransientBusyWaitTime(DWORD milliseconds) override;

private:
    LONG m_maxLevel = 0;
    bool m_verificationPage = false;
};

}  // namespace ZRDeviceModel
