#include "ConfigXmlDocumentFactoryAggregator.h"

#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

CConfigXmlDocumentFactoryAggregator::CConfigXmlDocumentFactoryAggregator()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigXmlDocumentFactoryAggregator::CConfigXmlDocumentFactoryAggregator");
}

CConfigXmlDocumentFactoryAggregator::~CConfigXmlDocumentFactoryAggregator()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigXmlDocumentFactoryAggregator::~CConfigXmlDocumentFactoryAggregator");
}

HRESULT CConfigXmlDocumentFactoryAggregator::Initialize()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigXmlDocumentFactoryAggregator::Initialize");
    return zrLog.SetResult(E_NOTIMPL);
}

}  // namespace ZRDeviceModel
