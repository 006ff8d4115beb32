// The configuration service (service id 2): the service base for one
// printer plus the capability objects and device jobs it hands out.
#pragma once

#include "ConfigDataAdaptor.h"
#include "ConfigXmlDocumentFactoryAggregator.h"
#include "ServiceModelBase.h"

namespace ZRDeviceModel {

// Function types 1, 8, 3, 4 (0x43821, nibbles lowest first), friendly name of 5.
using TConfigServiceBase =
    TServiceModelBase<IConfigService, CConfigXmlDocumentFactoryAggregator, CConfigDataAdaptor, 276513>;

// Every GetInterface sets out to null first and hands out an object only when
// its initialisation succeeded. The job factory comes from the program's
// export Create_Config_JobFactory, the jobs from the job factory.
class CConfigService : public TConfigServiceBase, public IDisposableImpl {
public:
    // There is no state of its own; the device, HTTP client, document objects and data adaptor
    // these methods use belong to the base.
    CConfigService() = default;
    ~CConfigService() override = default;

    // Overloads are chosen by the type of `out`. Which creation routine each one uses fixes what
    // the new object is initialised with.
    HRESULT GetInterface(IDiskDriveInfo** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IRillbrookAdvertisement** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IInkSubscriptionInfo** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(ILangCountryAndRegionInfo** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IWOOBEState** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IAntiTheft** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IMediaHandlingConfig** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IWebFWUpdateKovrConfig** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IFWUpdateConfig** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IQuenpostConfig** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(INetAppsConfig** out, ZRUtils::IProgress* progress) override;
    // This is the first of the job interfaces: it is answered by a new job factory, not built by
    // the service.
    HRESULT GetInterface(IPrinterStatusReport** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IAutoOffSettings** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IResetRegion** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IProductSettings** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IProductInfo** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(INetworkConfig** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IWifiConfig** out, ZRUtils::IProgress* progress) override;
    // The canceler is built here directly, with the document cache and HTTP client.
    HRESULT GetInterface(IFWJobCanceler** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IProductStatusInfo** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IWirelessNetworkPage** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IPrintQualityDiagnosticPage** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(ILinefeedCalibrationPage** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IRibCleanPrinter** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IDiagnosticPage** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(ITestPage** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(ICleanPens** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IPenAlignment** out, ZRUtils::IProgress* progress) override;
    // Each call builds a new factory from the export. It answers DM_E_NOT_INITIALIZED without a
    // device, and S_OK with `out` null when the export returns none.
    HRESULT GetInterface(IConfigJobFactory** out, ZRUtils::IProgress* progress) override;
    // The capabilities are initialised with the device and the data adaptor.
    HRESULT GetInterface(IConfigCapabilities** out, ZRUtils::IProgress* progress) override;
    HRESULT GetInterface(IConsumablesInfo** out, ZRUtils::IProgress* progress) override;

private:
    // The creation routines, by what the object's Initialize receives.
    template <class TObject, class TInterface>
    HRESULT GetInterfaceHelperDevice(TInterface** out);
    // Initialize receives the HTTP client and the data adaptor.
    template <class TObject, class TInterface>
    HRESULT GetInterfaceHelperHttp(TInterface** out);
    // Initialize receives the data adaptor and the caller's progress.
    template <class TObject, class TInterface>
    HRESULT GetInterfaceHelper(TInterface** out, ZRUtils::IProgress* progress);
    // Initialize receives the HTTP client, the data adaptor and the document cache.
    template <class TObject, class TInterface>
    HRESULT GetInterfaceHelperHttpDocCache(TInterface** out);
    // Takes no object type: the job factory's CreateInterface overload, chosen by TInterface,
    // decides what is built.
    template <class TInterface>
    HRESULT GetInterfaceHelperJobFactory(TInterface** out, ZRUtils::IProgress* progress);
};

}  // namespace ZRDeviceModel
