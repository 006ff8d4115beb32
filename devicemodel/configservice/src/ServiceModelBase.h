// The generic part of a service: for one device it builds the connection,
// the HTTP client, the on-disk file cache, the document-factory aggregator,
// the document cache and the data adaptor, and releases them again.
//
// TFunctionTypes packs up to eight device-function types, one per 4-bit
// nibble, lowest first; nibbles other than 1, 3, 4, 5 and 8 are skipped.
// The first type kept names the function whose friendly name the service
// reports (type 1 reports the print function's, 5).
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "devicemanager/IDevice.h"
#include "devicemanager/IDeviceFunction.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/DataAdaptor.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "devicemodel/common/XmlFileCache.h"
#include "devicemodel/common/XsdFactory.h"
#include "io/CIOFactory.h"
#include "io/IHTTPClient.h"
#include "platform/logging/CLogFunction.h"
#include "platform/utils/Progress.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

template <class TInterface, class TFactoryAggregator, class TDataAdaptor, std::uint32_t TFunctionTypes>
class TServiceModelBase : public TInterface {
public:
    TServiceModelBase()
    {
        for (unsigned nibble = 0; nibble < 8; ++nibble) {
            const int type = static_cast<int>((TFunctionTypes >> (4 * nibble)) & 0xF);
            if (type != 1 && type != 3 && type != 4 && type != 5 && type != 8) continue;
            if (functionTypes.empty()) friendlyNameFunctionType = type == 1 ? 5 : type;
            functionTypes.push_back(type);
        }
    }
    ~TServiceModelBase() override { Cleanup(); }

    HRESULT Initialize(ZRDeviceManager::IDevice* device, ZRUtils::IProgress* progress,
                       FunctionTypeList types) override;
    HRESULT OpenSession(ZRUtils::IProgress* progress, int retryPeriodMs) override;
    HRESULT CloseSession() override;
    HRESULT GetDevice(ZRDeviceManager::IDevice** out) override;
    HRESULT GetHTTPClient(ZRIOStack::IHTTPClient** out) override;
    HRESULT GetFriendlyName(std::wstring& out) override;
    HRESULT GetFunctionTypes(FunctionTypeList& out) override;
    HRESULT PurgeXmlFileCache() override;

protected:
    virtual HRESULT CreateXmlDocumentFactoryAggregator(IXmlDocumentFactory** out);
    virtual HRESULT CreateDataAdaptor(IDataAdaptor** out);
    // Releases everything Initialize built, in a fixed order: the file cache
    // is terminated first and the HTTP session closed before its client goes.
    void Cleanup();

    ZRDeviceManager::IDevice* device = nullptr;  // no reference: the caller keeps it alive
    ZRUtils::CRef<ZRIOStack::IDeviceConnection> connection;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> httpClient;
    ZRUtils::CRef<IDataAdaptor> dataAdaptor;
    ZRUtils::CRef<IXmlFileCache> fileCache;
    ZRUtils::CRef<IXmlDocumentCache> documentCache;
    ZRUtils::CRef<IXmlDocumentFactory> documentFactory;
    ZRUtils::CRef<TDataAdaptor> configDataAdaptor;
    int friendlyNameFunctionType = 0;
    FunctionTypeList functionTypes;

private:
    // Initialize's steps; the caller cleans up after a failure.
    HRESULT Build(ZRLogging::CLogFunction& zrLog, ZRDeviceManager::IDevice* newDevice,
                  ZRUtils::CProgressAggregator& steps, FunctionTypeList types);
};
// The member functions are defined in ServiceModelBase.cpp, which
// instantiates the configuration service's base.

}  // namespace ZRDeviceModel
