/*
 * Builds the device jobs that the configuration service hands out. Initialize stores the document
 * factory, document cache, HTTP client and data adaptor, and it must come before the page and
 * pen-alignment requests, because these read m_dataAdaptor and answer E_FAIL when it is null. Page
 * jobs go through CreatePageJob, which first reads the supported internal print pages. Pen
 * alignment reads the calibration manifest and the alignment mode to choose its class. Both paths
 * end in HandOutJob, which initialises the new job and queries the requested interface. The test
 * page is made without the data adaptor and without any Initialize call.
 */
#include "ConfigJobFactory.h"

#include <new>

#include "InternalPrintPage.h"
#include "ServiceModelLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/DocumentCacheSession.h"
#include "devicemodel/configadaptors/CleanPens.h"
#include "devicemodel/configadaptors/PenAlignment.h"
#include "devicemodel/configadaptors/TestPage.h"
#include "platform/utils/Ref.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

// Initialises a new job (null: its allocation failed), queries `out` from it
// and traces a failure by its code; the construction reference goes either way.
template <class TInterface, class TObject, class Initialize>
HRESULT HandOutJob(ZRLogging::CLogFunction& zrLog, TObject* object, Initialize initialize, TInterface** out,
                   const char* className, const char* interfaceName)
{
    // `held` takes the construction reference and drops it when the function returns, so on
    // success only the reference queried into `out` outlives this call.
    ZRUtils::CRef<TObject> held;
    held.Assign(object);
    // This default is what a null `object` yields: the nothrow allocation failed and neither
    // initialise nor the query is run.
    HRESULT hr = E_OUTOFMEMORY;
    if (held) {
        hr = initialize(*object);
        // The interface is queried only after a successful initialise, so a half-initialised job
        // is never handed out.
        if (SUCCEEDED(hr)) hr = QueryInterface<TInterface>(static_cast<IDisposable*>(object), out);
    }
    // The trace is chosen by code alone: E_NOINTERFACE names the class and interface,
    // E_OUTOFMEMORY names the class, and every other failure, including one returned by
    // initialise, gets the last line.
    if (hr == E_NOINTERFACE)
        ZR_LOG(ZRLogging::LOG_ERROR, L"%S did not support %S interface", className, interfaceName);
    else if (hr == E_OUTOFMEMORY)
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to alloc memory for %S", className);
    else if (FAILED(hr))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Other failure of QueryInterface<%S>", interfaceName);
    return hr;
}

}  // namespace

// Members are destroyed in the reverse of their declaration order, so the document factory is
// released first and the data adaptor last.
CConfigJobFactory::~CConfigJobFactory() = default;

// No argument is checked: a null data adaptor is stored as given and later makes the page and
// pen-alignment requests fail with E_FAIL.
HRESULT CConfigJobFactory::Initialize(IXmlDocumentFactory* documentFactory, IXmlDocumentCache* documentCache,
                                      ZRIOStack::IHTTPClient* httpClient, CConfigDataAdaptor* dataAdaptor)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigJobFactory::Initialize");
    m_documentFactory.Assign(documentFactory);
    m_documentCache.Assign(documentCache);
    m_httpClient.Assign(httpClient);
    m_dataAdaptor.Assign(dataAdaptor);
    return zrLog.SetResult(S_OK);
}

template <class TObject, class TInterface>
HRESULT CConfigJobFactory::CreatePageJob(TInterface** out, ZRUtils::IProgress* progress, const char* className,
                                         const char* interfaceName)
{
    // The scope carries the public method's name, so traces show the CreateInterface entry point
    // rather than this helper.
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigJobFactory::CreateInterface");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    if (!m_dataAdaptor) return zrLog.SetResult(E_FAIL);
    SupportedPageSet pages;
    // The page set feeds the job's constructor, so a failed read ends the request before anything
    // is allocated.
    HRESULT hr = m_dataAdaptor->GetSupportedInternalPrintPages(pages, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // The device is passed on without a reference, as the factory holds it; the other three are
    // borrowed from this factory's references.
    auto initialize = [this](TObject& object) {
        return object.Initialize(m_device, m_documentFactory.Get(), m_documentCache.Get(), m_httpClient.Get());
    };
    // A null result from the nothrow new is handled inside HandOutJob, which turns it into
    // E_OUTOFMEMORY.
    return zrLog.SetResult(
        HandOutJob(zrLog, new (std::nothrow) TObject(pages), initialize, out, className, interfaceName));
}

// Each expansion defines one overload and passes the names as strings for the trace lines. For
// example, ZR_PAGE_JOB(ICleanPens, CCleanPens) becomes CreatePageJob<CCleanPens>(out, progress,
// "CCleanPens", "ICleanPens"), with TInterface deduced from `out`.
#define ZR_PAGE_JOB(Interface, Class)                                                         \
    HRESULT CConfigJobFactory::CreateInterface(Interface** out, ZRUtils::IProgress* progress) \
    {                                                                                         \
        return CreatePageJob<Class>(out, progress, #Class, #Interface);                       \
    }
ZR_PAGE_JOB(IPrinterStatusReport, CPrinterStatusReport)
ZR_PAGE_JOB(IRibCleanPrinter, CRibCleanPrinter)
ZR_PAGE_JOB(IWirelessNetworkPage, CWirelessNetworkPage)
ZR_PAGE_JOB(IPrintQualityDiagnosticPage, CPrintQualityDiagnosticPage)
ZR_PAGE_JOB(ILinefeedCalibrationPage, CLinefeedCalibrationPage)
ZR_PAGE_JOB(IDiagnosticPage, CDiagnosticPage)
ZR_PAGE_JOB(ICleanPens, CCleanPens)
#undef ZR_PAGE_JOB

HRESULT CConfigJobFactory::CreateInterface(ITestPage** out, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigJobFactory::CreateInterface");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    // The test page takes no page set and no Initialize call; `page` drops its construction
    // reference on return.
    ZRUtils::CRef<CTestPage> page;
    page.Assign(new (std::nothrow) CTestPage());
    if (!page) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to alloc memory");
        return zrLog.SetResult(E_OUTOFMEMORY);
    }
    const HRESULT hr = QueryInterface<ITestPage>(static_cast<IDisposable*>(page.Get()), out);
    if (hr == E_NOINTERFACE)
        ZR_LOG(ZRLogging::LOG_ERROR, L"%S did not support %S interface", "CTestPage", "ITestPage");
    else if (FAILED(hr))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Other failure of QueryInterface<%S>", "ITestPage");
    return zrLog.SetResult(hr);
}

HRESULT CConfigJobFactory::CreateInterface(IPenAlignment** out, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigJobFactory::CreateInterface");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    // `steps` divides the caller's progress into 2 parts, and the manifest read reports into it.
    ZRUtils::CProgressAggregator steps(progress, 2);
    if (!m_dataAdaptor) return zrLog.SetResult(E_FAIL);
    CManifestInformation manifest;
    HRESULT hr = m_dataAdaptor->GetCalibrationManifest(manifest, &steps);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // Cancellation is checked between the two reads; a false Step(0) ends the request with
    // DM_E_CANCELLED before the mode is read.
    if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
    LONG mode = 0;
    // The mode read reports no progress.
    hr = m_dataAdaptor->GetPenAlignmentMode(mode, nullptr);
    // A printer whose data lacks the mode element counts as not supporting pen alignment, not as a
    // failure.
    if (hr == DM_E_ELEMENT_MISSING) return zrLog.SetResult(ConfigError_NotSupported);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    CPenAlignmentBase* alignment = nullptr;
    const char* className = nullptr;
    // The mode picks the class: PenAlignmentMode_Automatic allocates CPenAlignmentAutomatic, while
    // any value outside the three cases returns ConfigError_NotSupported before anything is
    // allocated.
    switch (mode) {
    case PenAlignmentMode_Manual:
        alignment = new (std::nothrow) CPenAlignmentManual();
        className = "CPenAlignmentManual";
        break;
    case PenAlignmentMode_SemiAutomatic:
        alignment = new (std::nothrow) CPenAlignmentSemiAutomatic();
        className = "CPenAlignmentSemiAutomatic";
        break;
    case PenAlignmentMode_Automatic:
        alignment = new (std::nothrow) CPenAlignmentAutomatic();
        className = "CPenAlignmentAutomatic";
        break;
    default: return zrLog.SetResult(ConfigError_NotSupported);
    }
    // `manifest` is captured by reference; it lives until HandOutJob returns, which is the only
    // place the lambda runs.
    auto initialize = [this, &manifest](CPenAlignmentBase& job) {
        return job.Initialize(m_device, m_documentFactory.Get(), m_documentCache.Get(), m_httpClient.Get(), manifest);
    };
    // All three classes go through the one IPenAlignment query.
    return zrLog.SetResult(HandOutJob(zrLog, alignment, initialize, out, className, "IPenAlignment"));
}

}  // namespace ZRDeviceModel
