/*
 * Implements the page template. Each operation opens a log scope named after its instantiation. It
 * then either refuses with ConfigError_NotSupported, when the page id was absent from the
 * supported set at construction, or hands off to the internal print engine base with the page's
 * job id. Support is fixed once in the constructor. The explicit instantiations at the end make
 * the six pages, and no other interface and id pair is built from these definitions.
 */
#include "InternalPrintPage.h"

#include <string>

#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

// The scope tracer under the instance's qualified name, for example
// "ZRDeviceModel::CInternalPrintPageT<class ZRDeviceModel::IDiagnosticPage,12>::StartPage".
template <class I, int PageId>
class CPageScope {
public:
    // The name is built on every call, for example "…<class
    // ZRDeviceModel::IWirelessNetworkPage,N>::StartPage" with N the job type value. __LINE__ is
    // this constructor's line, not the caller's.
    explicit CPageScope(const wchar_t* operation)
        : m_name(L"ZRDeviceModel::CInternalPrintPageT<class ZRDeviceModel::" +
                 std::wstring(InternalPrintPageNames<I>::InterfaceName) + L"," + std::to_wstring(PageId) + L">::" +
                 operation),
          m_log(zrLogModule_(), &zrLogSourceFile_, m_name.c_str(), __LINE__)
    {
    }
    HRESULT SetResult(HRESULT hr) { return m_log.SetResult(hr); }

private:
    // m_name is declared before m_log so that it is constructed first. m_log receives
    // m_name.c_str(), so swapping the two would give the logger a pointer into a string not yet
    // built.
    std::wstring m_name;
    ZRLogging::CLogFunction m_log;
};

}  // namespace

#define ZR_PAGE_SCOPE(operation) CPageScope<I, PageId> zrLog(operation)

// Support is decided once from whether the set contains PageId; the set is not consulted again
// afterwards.
template <class I, int PageId>
CInternalPrintPageT<I, PageId>::CInternalPrintPageT(const SupportedPageSet& supportedPages)
    : CInternalPrintBase(supportedPages), m_supported(supportedPages.count(PageId) != 0)
{
}

template <class I, int PageId>
HRESULT CInternalPrintPageT<I, PageId>::Initialize(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                                   IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    ZR_PAGE_SCOPE(L"Initialize");
    // Checked before the base Initialize, so an unsupported page keeps no device, factory, cache
    // or client.
    if (!m_supported) return zrLog.SetResult(ConfigError_NotSupported);
    return zrLog.SetResult(CInternalPrintBase::Initialize(device, factory, cache, client));
}

template <class I, int PageId>
HRESULT CInternalPrintPageT<I, PageId>::StartPage(ZRUtils::IProgress* progress)
{
    ZR_PAGE_SCOPE(L"StartPage");
    return zrLog.SetResult(m_supported ? StartInternalPrint(PageId, progress) : ConfigError_NotSupported);
}

template <class I, int PageId>
HRESULT CInternalPrintPageT<I, PageId>::CancelPage(ZRUtils::IProgress* progress)
{
    ZR_PAGE_SCOPE(L"CancelPage");
    return zrLog.SetResult(m_supported ? CancelInternalPrint(progress) : ConfigError_NotSupported);
}

template <class I, int PageId>
HRESULT CInternalPrintPageT<I, PageId>::GetJobState(LONG* state)
{
    ZR_PAGE_SCOPE(L"GetJobState");
    if (!m_supported) return zrLog.SetResult(ConfigError_NotSupported);
    // The pointer is checked only after support, so an unsupported page given a null state still
    // answers ConfigError_NotSupported.
    if (state == nullptr) return zrLog.SetResult(E_INVALIDARG);
    return zrLog.SetResult(CInternalPrintBase::GetJobState(*state));
}

template <class I, int PageId>
HRESULT CInternalPrintPageT<I, PageId>::WaitOnPage(bool idle, DWORD maxTime, ZRUtils::IProgress* progress)
{
    ZR_PAGE_SCOPE(L"WaitOnPage");
    return zrLog.SetResult(m_supported ? WaitOnInternalPrint(idle, maxTime, progress) : ConfigError_NotSupported);
}

template <class I, int PageId>
HRESULT CInternalPrintPageT<I, PageId>::Finish()
{
    ZR_PAGE_SCOPE(L"Finish");
    // Finish returns S_OK for an unsupported page, so tearing one down never fails.
    return zrLog.SetResult(m_supported ? CInternalPrintBase::Finish() : S_OK);
}

template <class I, int PageId>
void CInternalPrintPageT<I, PageId>::SetTransientBusyWaitTime(DWORD milliseconds)
{
    ZR_PAGE_SCOPE(L"SetTransientBusyWaitTime");
    // Passed through without a support check, even for an unsupported page.
    CInternalPrintBase::SetTransientBusyWaitTime(milliseconds);
}

template class CInternalPrintPageT<IPrinterStatusReport, JobType_ConfigurationPage>;
template class CInternalPrintPageT<IWirelessNetworkPage, JobType_WirelessNetworkPage>;
template class CInternalPrintPageT<IPrintQualityDiagnosticPage, JobType_PqDiagnosticsPage>;
template class CInternalPrintPageT<ILinefeedCalibrationPage, JobType_LineFeedCalibrationPage>;
template class CInternalPrintPageT<IRibCleanPrinter, JobType_RibSmearCleaningPage>;
template class CInternalPrintPageT<IDiagnosticPage, JobType_DiagnosticsPage>;

}  // namespace ZRDeviceModel
