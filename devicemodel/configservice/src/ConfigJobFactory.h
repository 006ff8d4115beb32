// Creates the device jobs of one printer, each initialised with the
// service's document factory, document cache and HTTP client. Obtained only
// through the program's export Create_Config_JobFactory; used on the thread
// of the service's caller. Every CreateInterface makes a new job whose
// reference goes to the caller.
#pragma once

#include "ConfigDataAdaptor.h"
#include "devicemodel/ConfigJobInterfaces.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CConfigJobFactory : public IConfigJobFactory, public IDisposableImpl {
public:
    // The device is kept without a reference and handed to the jobs.
    explicit CConfigJobFactory(ZRDeviceManager::IDevice* device) : m_device(device) {}
    ~CConfigJobFactory() override;

    HRESULT Initialize(IXmlDocumentFactory* documentFactory, IXmlDocumentCache* documentCache,
                       ZRIOStack::IHTTPClient* httpClient, CConfigDataAdaptor* dataAdaptor) override;
    HRESULT CreateInterface(IPrinterStatusReport** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateInterface(IRibCleanPrinter** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateInterface(IWirelessNetworkPage** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateInterface(IPrintQualityDiagnosticPage** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateInterface(ILinefeedCalibrationPage** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateInterface(ITestPage** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateInterface(IDiagnosticPage** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateInterface(ICleanPens** out, ZRUtils::IProgress* progress) override;
    HRESULT CreateInterface(IPenAlignment** out, ZRUtils::IProgress* progress) override;

private:
    // A job over the supported page set: an internal print page or pen cleaning.
    template <class TObject, class TInterface>
    HRESULT CreatePageJob(TInterface** out, ZRUtils::IProgress* progress, const char* className,
                          const char* interfaceName);

    ZRDeviceManager::IDevice* m_device;
    // Declared in the reverse of the order they are released in.
    ZRUtils::CRef<CConfigDataAdaptor> m_dataAdaptor;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_httpClient;
    ZRUtils::CRef<IXmlDocumentCache> m_documentCache;
    ZRUtils::CRef<IXmlDocumentFactory> m_documentFactory;
};

}  // namespace ZRDeviceModel
