// The base of a printer's data adaptor: reads the discovery tree once per
// service initialisation and registers every announced resource with the
// printer's document cache and its table of announced paths.
#pragma once

#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class IDataAdaptor : public virtual IDisposable {
public:
    virtual HRESULT Initialize(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs) = 0;
    virtual HRESULT CloseSession() = 0;

protected:
    virtual ~IDataAdaptor() = default;
};

class CDataAdaptorImpl : public IDisposableImpl, public IDataAdaptor {
public:
    // Takes a reference on each one given (either may be null).
    CDataAdaptorImpl(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);
    ~CDataAdaptorImpl() override;

    HRESULT Initialize(ZRUtils::IProgress* progress) override;
    HRESULT OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs) override;
    HRESULT CloseSession() override;

protected:
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

}  // namespace ZRDeviceModel
