/*
 * Defines the members of TServiceModelBase and instantiates them once, for the configuration
 * service. Initialize first releases whatever an earlier call built, then Build creates the stack
 * in dependency order. That order is: the device's connection for the wanted function types, an
 * HTTP client over it, the file cache, the document-factory aggregator, the document cache over
 * factory and file cache, and the data adaptor over document cache and client. Build ends by
 * opening a device session, initialising the adaptor and closing the session again. Any failure
 * makes Initialize call Cleanup. The accessors and session calls only read these members or
 * forward to them.
 */
#include "ServiceModelBase.h"

#include "ConfigDataAdaptor.h"
#include "ConfigXmlDocumentFactoryAggregator.h"
#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

// The one instantiation's name as the trace log shows it.
#define ZR_CONFIG_BASE_NAME(operation)                                             \
    L"ZRDeviceModel::TServiceModelBase<class ZRDeviceModel::IConfigService,class " \
    L"ZRDeviceModel::CConfigXmlDocumentFactoryAggregator,class "                   \
    L"ZRDeviceModel::CConfigDataAdaptor,276513>::" operation

namespace ZRDeviceModel {

// These two macros spell out the template head and the class name once for each out-of-class
// definition below.
#define ZR_SERVICE_BASE_TEMPLATE \
    template <class TInterface, class TFactoryAggregator, class TDataAdaptor, std::uint32_t TFunctionTypes>
#define ZR_SERVICE_BASE TServiceModelBase<TInterface, TFactoryAggregator, TDataAdaptor, TFunctionTypes>

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::Initialize(ZRDeviceManager::IDevice* newDevice, ZRUtils::IProgress* progress,
                                    FunctionTypeList types)
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"Initialize"));
    // A second Initialize would otherwise drop the references of the first.
    Cleanup();
    // There are two progress steps: Build advances one after the session opens and one after the
    // adaptor has initialised.
    ZRUtils::CProgressAggregator steps(progress, 2);
    const HRESULT hr = Build(zrLog, newDevice, steps, std::move(types));
    // Cleanup after a failed Build also clears the device pointer, which Build stores before
    // checking it for null.
    if (FAILED(hr)) Cleanup();
    return zrLog.SetResult(hr);
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::Build(ZRLogging::CLogFunction& zrLog, ZRDeviceManager::IDevice* newDevice,
                               ZRUtils::CProgressAggregator& steps, FunctionTypeList types)
{
    // A caller that has already asked to stop gets DM_E_CANCELLED before any member is touched.
    if (!steps.Update(0)) return DM_E_CANCELLED;
    device = newDevice;
    if (device == nullptr) return E_INVALIDARG;
    const std::wstring modelName = device->GetModelName();
    const std::wstring serialNumber = device->GetSerialNumber();

    // An empty list keeps the types the constructor decoded from TFunctionTypes, and reading them
    // back through GetFunctionTypes gives the wanted list either way.
    if (!types.empty()) functionTypes = std::move(types);
    FunctionTypeList wanted;
    GetFunctionTypes(wanted);
    const std::vector<DWORD> wantedTypes(wanted.begin(), wanted.end());
    // The device must offer at least one wanted type, or no connection is attempted.
    if (!device->HasFunctionIn(wantedTypes)) return ConfigError_NoFunctionType;

    ZR_LOG(ZRLogging::LogInfo(0), L"Calling CIOFactory::CreateDeviceConnection (%s)", serialNumber.c_str());
    connection.Reset(ZRIOStack::CIOFactory::CreateDeviceConnection(device, wantedTypes));
    if (!connection) return ConfigError_NoConnection;
    httpClient.Reset(ZRIOStack::CHTTPClientFactory::CreateHTTPClient(connection.Get()));
    if (!httpClient) return ConfigError_NoHttpClient;

    auto* newFileCache = new (std::nothrow) CXmlFileCache();
    if (newFileCache == nullptr) return ConfigError_NoFileCache;
    // The cache is reached through QueryInterface. If that fails the object was never counted, so
    // it is deleted directly.
    HRESULT hr = QueryInterface<IXmlFileCache>(static_cast<IDisposable*>(newFileCache), fileCache.Out());
    if (FAILED(hr)) {
        delete newFileCache;  // never counted
        return hr;
    }
    // The file cache is keyed by the device's model name and serial number, and it is given the
    // connection and client made above.
    hr = fileCache->Initialize(modelName, serialNumber, connection.Get(), httpClient.Get());
    if (FAILED(hr)) return hr;

    if (FAILED(CreateXmlDocumentFactoryAggregator(documentFactory.Out())) || !documentFactory)
        return ConfigError_NoDocumentFactory;
    if (FAILED(documentFactory->Initialize())) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to initialize ConfigXmlFactory");
        return ConfigError_DocumentFactoryInit;
    }

    // The document cache needs the factory and the file cache, so it has to come after both.
    auto* newDocumentCache = new (std::nothrow) CXmlDocumentCache(documentFactory.Get(), fileCache.Get());
    if (newDocumentCache == nullptr) return ConfigError_NoDocumentCache;
    hr = QueryInterface<IXmlDocumentCache>(static_cast<IDisposable*>(newDocumentCache), documentCache.Out());
    if (FAILED(hr)) {
        delete newDocumentCache;
        return hr;
    }

    // CreateDataAdaptor builds the adaptor over documentCache and httpClient, which is why it is
    // the last object made.
    if (FAILED(CreateDataAdaptor(dataAdaptor.Out())) || !dataAdaptor) return ConfigError_NoDataAdaptor;
    // This initialisation session is opened with a retry period of 0.
    hr = dataAdaptor->OpenSession(&steps, 0);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to open session with device for initialization, hr = %d", hr);
        return hr;
    }
    if (!steps.Step(0)) return DM_E_CANCELLED;

    // A cancel noticed after a successful initialisation still turns the result into
    // DM_E_CANCELLED.
    hr = dataAdaptor->Initialize(&steps);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to initialize ConfigDataAdaptor, hr = %d", hr);
    } else if (!steps.Step(0)) {
        hr = DM_E_CANCELLED;
    }
    // The session is closed whether or not initialisation worked. A close failure is only logged
    // and does not change the returned result.
    const HRESULT closed = dataAdaptor->CloseSession();
    if (FAILED(closed))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to close device session for initialization, hr = %d", closed);
    return hr;
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::CreateXmlDocumentFactoryAggregator(IXmlDocumentFactory** out)
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"CreateXmlDocumentFactoryAggregator"));
    *out = nullptr;
    ZR_LOG(ZRLogging::LogInfo(0), L"Allocating CXmlDocumentFactoryAggregator, %d bytes",
           static_cast<int>(sizeof(TFactoryAggregator)));
    ZRUtils::CRef<TFactoryAggregator> aggregator;
    // A failed nothrow allocation and a failed or empty QueryInterface both report
    // ConfigError_NoDocumentFactory, with *out left null.
    aggregator.Assign(new (std::nothrow) TFactoryAggregator());
    if (!aggregator) return zrLog.SetResult(ConfigError_NoDocumentFactory);
    const HRESULT hr = QueryInterface<IXmlDocumentFactory>(static_cast<IDisposable*>(aggregator.Get()), out);
    if (FAILED(hr) || *out == nullptr) {
        *out = nullptr;
        return zrLog.SetResult(ConfigError_NoDocumentFactory);
    }
    return zrLog.SetResult(S_OK);
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::CreateDataAdaptor(IDataAdaptor** out)
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"CreateDataAdaptor"));
    *out = nullptr;
    ZR_LOG(ZRLogging::LogInfo(0), L"Allocating DataAdaptor, %d bytes", static_cast<int>(sizeof(TDataAdaptor)));
    // The concrete adaptor is kept in configDataAdaptor, while *out receives its IDataAdaptor
    // interface, which Build stores in dataAdaptor. It is built over documentCache and httpClient,
    // so those must already exist.
    configDataAdaptor.Assign(new (std::nothrow) TDataAdaptor(documentCache.Get(), httpClient.Get()));
    if (!configDataAdaptor) return zrLog.SetResult(ConfigError_NoDataAdaptor);
    const HRESULT hr = QueryInterface<IDataAdaptor>(static_cast<IDisposable*>(configDataAdaptor.Get()), out);
    if (FAILED(hr) || *out == nullptr) {
        *out = nullptr;
        return zrLog.SetResult(ConfigError_NoDataAdaptor);
    }
    return zrLog.SetResult(S_OK);
}

ZR_SERVICE_BASE_TEMPLATE
void ZR_SERVICE_BASE::Cleanup()
{
    // Terminate runs before the file cache is released, and its failure is only logged.
    if (fileCache) {
        const HRESULT hr = fileCache->Terminate();
        if (FAILED(hr))
            ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Xml file cache returned %ld from Terminate ()",
                           static_cast<long>(hr));
        fileCache.Reset();
    }
    documentFactory.Reset();
    documentCache.Reset();
    dataAdaptor.Reset();
    connection.Reset();
    if (httpClient) {
        // The HTTP session is closed before the client reference goes, and the result is logged
        // whatever it is.
        const HRESULT hr = httpClient->CloseSession();
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(0), L"********** HTTP CloseSession returned 0x%08X **********", hr);
        httpClient.Reset();
    }
    // The device was never referenced, so it is only forgotten.
    device = nullptr;
    configDataAdaptor.Reset();
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::OpenSession(ZRUtils::IProgress* progress, int retryPeriodMs)
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"OpenSession"));
    // dataAdaptor is empty before Initialize and after any failed Initialize, so the session calls
    // return E_UNEXPECTED in those states.
    if (!dataAdaptor) return zrLog.SetResult(E_UNEXPECTED);
    return zrLog.SetResult(dataAdaptor->OpenSession(progress, static_cast<ULONG>(retryPeriodMs)));
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::CloseSession()
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"CloseSession"));
    if (!dataAdaptor) return zrLog.SetResult(E_UNEXPECTED);
    return zrLog.SetResult(dataAdaptor->CloseSession());
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::GetDevice(ZRDeviceManager::IDevice** out)
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"GetDevice"));
    // The device pointer is returned without an added reference and is null before Initialize.
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = device;
    return zrLog.SetResult(S_OK);
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::GetHTTPClient(ZRIOStack::IHTTPClient** out)
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"GetHTTPClient"));
    // The client pointer is returned without an added reference and is null before Initialize or
    // after Cleanup.
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = httpClient.Get();
    return zrLog.SetResult(S_OK);
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::GetFriendlyName(std::wstring& out)
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"GetFriendlyName"));
    if (device == nullptr) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    const auto type = static_cast<DWORD>(friendlyNameFunctionType);
    ZRDeviceManager::IDeviceFunction* function = nullptr;
    // The function type chosen in the constructor must be present, GetFunction must return exactly
    // S_OK, and the function must be non-null. Otherwise the call returns
    // ConfigError_NoFunctionType.
    if (!device->HasFunction(type) || device->GetFunction(type, &function) != S_OK || function == nullptr)
        return zrLog.SetResult(ConfigError_NoFunctionType);
    out = function->GetFriendlyName();
    return zrLog.SetResult(S_OK);
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::GetFunctionTypes(FunctionTypeList& out)
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"GetFunctionTypes"));
    out = functionTypes;
    return zrLog.SetResult(S_OK);
}

ZR_SERVICE_BASE_TEMPLATE
HRESULT ZR_SERVICE_BASE::PurgeXmlFileCache()
{
    ZR_LOG_SCOPE(ZR_CONFIG_BASE_NAME(L"PurgeXmlFileCache"));
    // Without a file cache, which is the case until Initialize succeeds, there is nothing to
    // purge.
    if (!fileCache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    return zrLog.SetResult(fileCache->PurgeCache());
}

// This is the only instantiation: the member definitions live in this file, so other template
// arguments would not link.
template class TServiceModelBase<IConfigService, CConfigXmlDocumentFactoryAggregator, CConfigDataAdaptor, 276513>;

}  // namespace ZRDeviceModel
