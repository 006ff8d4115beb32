// The six internal print pages: one template over the internal print engine
// that first checks that the printer lists the page. A page the printer does
// not list refuses every operation with 0x83E8FFF6 (Finish does nothing).
#pragma once

#include "devicemodel/ConfigJobInterfaces.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/InternalPrintBase.h"

namespace ZRDeviceModel {

// Names of a page interface in log texts.
template <class I>
struct InternalPrintPageNames;

#define ZR_PAGE_NAMES(Interface, Class)                                 \
    template <>                                                         \
    struct InternalPrintPageNames<Interface> {                          \
        static constexpr const wchar_t* InterfaceName = L## #Interface; \
        static constexpr const wchar_t* ClassName = L## #Class;         \
    };
ZR_PAGE_NAMES(IPrinterStatusReport, CPrinterStatusReport)
ZR_PAGE_NAMES(IWirelessNetworkPage, CWirelessNetworkPage)
ZR_PAGE_NAMES(IPrintQualityDiagnosticPage, CPrintQualityDiagnosticPage)
ZR_PAGE_NAMES(ILinefeedCalibrationPage, CLinefeedCalibrationPage)
ZR_PAGE_NAMES(IRibCleanPrinter, CRibCleanPrinter)
ZR_PAGE_NAMES(IDiagnosticPage, CDiagnosticPage)
#undef ZR_PAGE_NAMES

template <class I, int PageId>
class CInternalPrintPageT : public I, public CInternalPrintBase, public IDisposableImpl {
public:
    explicit CInternalPrintPageT(const SupportedPageSet& supportedPages);
    ~CInternalPrintPageT() override = default;

    // 0x83E8FFF6 without keeping anything when the page is not supported.
    virtual HRESULT Initialize(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                               IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);

    HRESULT StartPage(ZRUtils::IProgress* progress) override;
    HRESULT CancelPage(ZRUtils::IProgress* progress) override;
    HRESULT GetJobState(LONG* state) override;
    HRESULT WaitOnPage(bool idle, DWORD maxTime, ZRUtils::IProgress* progress) override;
    HRESULT Finish() override;
    void SetTransientBusyWaitTime(DWORD milliseconds) override;

    bool IsSupported() const noexcept { return m_supported; }

private:
    bool m_supported;
};

// Made for the six pages in InternalPrintPage.cpp.
using CPrinterStatusReport = CInternalPrintPageT<IPrinterStatusReport, JobType_ConfigurationPage>;
using CWirelessNetworkPage = CInternalPrintPageT<IWirelessNetworkPage, JobType_WirelessNetworkPage>;
using CPrintQualityDiagnosticPage = CInternalPrintPageT<IPrintQualityDiagnosticPage, JobType_PqDiagnosticsPage>;
using CLinefeedCalibrationPage = CInternalPrintPageT<ILinefeedCalibrationPage, JobType_LineFeedCalibrationPage>;
using CRibCleanPrinter = CInternalPrintPageT<IRibCleanPrinter, JobType_RibSmearCleaningPage>;
using CDiagnosticPage = CInternalPrintPageT<IDiagnosticPage, JobType_DiagnosticsPage>;

}  // namespace ZRDeviceModel
