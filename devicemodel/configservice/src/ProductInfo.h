// The printer's identity (firmware revision, download identifier, time
// stamp) and its product settings, each operation read anew through a
// product-configuration adaptor built for that call.
#pragma once

#include "CapabilityObjects.h"
#include "ConfigDataAdaptor.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"

namespace ZRDeviceModel {

// What both objects hold: the HTTP client and the adaptor (one reference
// each) and the session's document cache (no reference: the service keeps it
// alive while the session lasts).
class CProductObjectBase : public CHttpAdaptorHolder {
public:
    // E_INVALIDARG when any is null (nothing kept).
    HRESULT Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor, IXmlDocumentCache* cache);

protected:
    IXmlDocumentCache* m_documentCache = nullptr;
};

class CProductInfo : public IDisposableImpl, public IProductInfo, public CProductObjectBase {
public:
    HRESULT Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor, IXmlDocumentCache* cache);
    HRESULT GetProductInfo(ProductInformation& info, ZRUtils::IProgress* progress) override;
    // 0x83E8E8F9 before Initialize.
    HRESULT SetTimeStamp(const SYSTEMTIME& time, ZRUtils::IProgress* progress) override;
    HRESULT GetFirmwareDownloadId(std::vector<std::uint8_t>& id, ZRUtils::IProgress* progress) override;
};

class CProductSettings : public IDisposableImpl, public IProductSettings, public CProductObjectBase {
public:
    HRESULT Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor, IXmlDocumentCache* cache);
    HRESULT GetProductSettings(ProductSettingsInfo& settings, ZRUtils::IProgress* progress) override;
};

}  // namespace ZRDeviceModel
