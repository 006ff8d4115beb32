/*
 * Implements the GetInterface overloads of CConfigService. Each overload checks and nulls `out`,
 * then runs one creation routine. The routines differ only in what the new object's Initialize
 * receives: the device, the HTTP client, the document cache, the data adaptor or the caller's
 * progress. All of them end in CreateObject, which allocates the object, initialises it and
 * queries the interface. Job interfaces take a longer path: GetInterfaceHelperJobFactory obtains a
 * new job factory through the IConfigJobFactory overload, which builds it from the export and
 * initialises it with this service's members, and then asks that factory for the job.
 */
#include "ConfigService.h"

#include <new>

#include "CapabilityObjects.h"
#include "ConfigJobMetaFactory.h"
#include "ConsumablesInfo.h"
#include "ProductInfo.h"
#include "ProductStatusInfo.h"
#include "ServiceModelLog.h"
#include "devicemodel/common/FWJobCanceler.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

// Creates the object, lets `init` initialise it and hands out the interface:
// a failed object is destroyed, a handed-out one carries the caller's
// reference only.
template <class TObject, class TInterface, class Init>
HRESULT CreateObject(TInterface** out, Init init)
{
    // `object` holds the construction reference and releases it on return, so an object whose init
    // or query failed is destroyed here.
    ZRUtils::CRef<TObject> object;
    object.Assign(new (std::nothrow) TObject());
    // The allocation failed, so init is never called.
    if (!object) return E_OUTOFMEMORY;
    // On a failed init, `out` is not touched here; every caller has already set it to null.
    HRESULT hr = init(*object.Get());
    if (SUCCEEDED(hr)) {
        hr = QueryInterface<TInterface>(static_cast<IDisposable*>(object.Get()), out);
        // A failed query leaves `out` null even if the query wrote to it.
        if (FAILED(hr)) *out = nullptr;
    }
    return hr;
}

}  // namespace

template <class TObject, class TInterface>
HRESULT CConfigService::GetInterfaceHelperDevice(TInterface** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterfaceHelperDevice");
    // The device pointer goes to Initialize unchecked.
    return zrLog.SetResult(CreateObject<TObject>(
        out, [&](TObject& object) { return object.Initialize(device, configDataAdaptor.Get()); }));
}

template <class TObject, class TInterface>
HRESULT CConfigService::GetInterfaceHelperHttp(TInterface** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterfaceHelperHttp");
    return zrLog.SetResult(CreateObject<TObject>(
        out, [&](TObject& object) { return object.Initialize(httpClient.Get(), configDataAdaptor.Get()); }));
}

template <class TObject, class TInterface>
HRESULT CConfigService::GetInterfaceHelper(TInterface** out, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterfaceHelper");
    // This is the only CreateObject routine that forwards the caller's progress to the object's
    // Initialize.
    return zrLog.SetResult(CreateObject<TObject>(
        out, [&](TObject& object) { return object.Initialize(configDataAdaptor.Get(), progress); }));
}

template <class TObject, class TInterface>
HRESULT CConfigService::GetInterfaceHelperHttpDocCache(TInterface** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterfaceHelperHttpDocCache");
    return zrLog.SetResult(CreateObject<TObject>(out, [&](TObject& object) {
        return object.Initialize(httpClient.Get(), configDataAdaptor.Get(), documentCache.Get());
    }));
}

template <class TInterface>
HRESULT CConfigService::GetInterfaceHelperJobFactory(TInterface** out, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterfaceHelperJobFactory");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    ZRUtils::CRef<IConfigJobFactory> factory;
    // This resolves to the IConfigJobFactory overload below, so every job request builds and
    // initialises a new factory, without progress.
    HRESULT hr = GetInterface(factory.Out(), nullptr);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // The export made no factory (allocation failure): nothing to create with.
    if (!factory) return zrLog.SetResult(E_OUTOFMEMORY);
    // The overload is chosen by the type of `out`; for example, ITestPage** reaches the factory's
    // ITestPage overload. The factory's reference is dropped on return.
    hr = factory->CreateInterface(out, progress);
    if (FAILED(hr)) *out = nullptr;
    return zrLog.SetResult(hr);
}

// `progress` is marked maybe_unused because the Device, Http and HttpDocCache routines never
// receive it.
#define ZR_GET_INTERFACE(Interface) \
    HRESULT CConfigService::GetInterface(Interface** out, [[maybe_unused]] ZRUtils::IProgress* progress)

// For example, ZR_CREATED_BY(IDiskDriveInfo, GetInterfaceHelperDevice<CDiskDriveInfo>, out)
// defines GetInterface(IDiskDriveInfo**, progress) returning
// GetInterfaceHelperDevice<CDiskDriveInfo>(out), with TInterface deduced from `out`.
#define ZR_CREATED_BY(Interface, Routine, ...)                        \
    ZR_GET_INTERFACE(Interface)                                       \
    {                                                                 \
        ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterface"); \
        if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);     \
        *out = nullptr;                                               \
        return zrLog.SetResult(Routine(__VA_ARGS__));                 \
    }

ZR_CREATED_BY(IDiskDriveInfo, GetInterfaceHelperDevice<CDiskDriveInfo>, out)
ZR_CREATED_BY(IRillbrookAdvertisement, GetInterfaceHelper<CRillbrookAdvertisement>, out, progress)
ZR_CREATED_BY(IInkSubscriptionInfo, GetInterfaceHelper<CConsumableSubscription>, out, progress)
ZR_CREATED_BY(ILangCountryAndRegionInfo, GetInterfaceHelper<CLangCountryAndRegionInfo>, out, progress)
ZR_CREATED_BY(IWOOBEState, GetInterfaceHelper<CWOOBEState>, out, progress)
ZR_CREATED_BY(IAntiTheft, GetInterfaceHelper<CAntiTheft>, out, progress)
ZR_CREATED_BY(IMediaHandlingConfig, GetInterfaceHelper<CMediaHandlingConfig>, out, progress)
ZR_CREATED_BY(IWebFWUpdateKovrConfig, GetInterfaceHelperHttp<CWebFWUpdateKovrConfig>, out)
ZR_CREATED_BY(IFWUpdateConfig, GetInterfaceHelperHttp<CFWUpdateConfig>, out)
ZR_CREATED_BY(IQuenpostConfig, GetInterfaceHelperHttp<CQuenpostConfig>, out)
ZR_CREATED_BY(INetAppsConfig, GetInterfaceHelper<CNetAppsConfig>, out, progress)
ZR_CREATED_BY(IPrinterStatusReport, GetInterfaceHelperJobFactory, out, progress)
ZR_CREATED_BY(IAutoOffSettings, GetInterfaceHelper<CAutoOffSettings>, out, progress)
ZR_CREATED_BY(IResetRegion, GetInterfaceHelper<CResetRegion>, out, progress)
ZR_CREATED_BY(IProductSettings, GetInterfaceHelperHttpDocCache<CProductSettings>, out)
ZR_CREATED_BY(IProductInfo, GetInterfaceHelperHttpDocCache<CProductInfo>, out)
ZR_CREATED_BY(INetworkConfig, GetInterfaceHelper<CNetworkConfig>, out, progress)
ZR_CREATED_BY(IWifiConfig, GetInterfaceHelper<CWifiConfig>, out, progress)
// Built directly: the canceler accepts a service that is not initialised.
ZR_GET_INTERFACE(IFWJobCanceler)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterface");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    // The canceler gets only the cache and the HTTP client, and neither is checked here.
    return zrLog.SetResult(CreateObject<CFWJobCanceler>(out, [&](CFWJobCanceler& canceler) {
        return canceler.Initialize(documentCache.Get(), httpClient.Get(), 1);
    }));
}
// The job interfaces below all go through a new job factory.
ZR_CREATED_BY(IProductStatusInfo, GetInterfaceHelperHttp<CProductStatusInfo>, out)
ZR_CREATED_BY(IWirelessNetworkPage, GetInterfaceHelperJobFactory, out, progress)
ZR_CREATED_BY(IPrintQualityDiagnosticPage, GetInterfaceHelperJobFactory, out, progress)
ZR_CREATED_BY(ILinefeedCalibrationPage, GetInterfaceHelperJobFactory, out, progress)
ZR_CREATED_BY(IRibCleanPrinter, GetInterfaceHelperJobFactory, out, progress)
ZR_CREATED_BY(IDiagnosticPage, GetInterfaceHelperJobFactory, out, progress)
ZR_CREATED_BY(ITestPage, GetInterfaceHelperJobFactory, out, progress)
ZR_CREATED_BY(ICleanPens, GetInterfaceHelperJobFactory, out, progress)
ZR_CREATED_BY(IPenAlignment, GetInterfaceHelperJobFactory, out, progress)

ZR_GET_INTERFACE(IConfigJobFactory)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterface");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    // With no device there is nothing to hand the export, so the factory is not built.
    if (device == nullptr) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CConfigJobMetaFactory metaFactory;
    ZRUtils::CRef<IConfigJobFactory> factory;
    // Reset takes over the export's reference without adding another.
    factory.Reset(metaFactory.Initialize(device));
    // Without a factory this reports S_OK with `out` null; GetInterfaceHelperJobFactory turns that
    // into E_OUTOFMEMORY.
    if (!factory) return zrLog.SetResult(S_OK);

    ZRUtils::CRef<IXmlDocumentFactory> queriedFactory;
    ZRUtils::CRef<IXmlDocumentCache> queriedCache;
    // The stored document factory and cache are queried as their interfaces. A failed query skips
    // Initialize, and the factory is released unreturned.
    HRESULT hr = QueryInterface<IXmlDocumentFactory>(documentFactory.Get(), queriedFactory.Out());
    if (SUCCEEDED(hr)) hr = QueryInterface<IXmlDocumentCache>(documentCache.Get(), queriedCache.Out());
    if (SUCCEEDED(hr))
        hr = factory->Initialize(queriedFactory.Get(), queriedCache.Get(), httpClient.Get(), configDataAdaptor.Get());
    // A factory that failed its initialisation is not handed out.
    if (SUCCEEDED(hr)) *out = factory.Detach();
    return zrLog.SetResult(hr);
}

// Both objects are initialised with the device and the data adaptor.
ZR_CREATED_BY(IConfigCapabilities, GetInterfaceHelperDevice<CConfigCapabilities>, out)
ZR_CREATED_BY(IConsumablesInfo, GetInterfaceHelperDevice<CConsumablesInfo>, out)

}  // namespace ZRDeviceModel
