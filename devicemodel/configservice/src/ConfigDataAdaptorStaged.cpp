// Operations whose document helpers are not built yet: each answers
// E_NOTIMPL.
#include "ConfigDataAdaptor.h"

#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

HRESULT CConfigDataAdaptor::GetPenAlignmentMode(LONG& /*mode*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenAlignmentMode");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetPenSlotDirectionality(LONG& /*direction*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenSlotDirectionality");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetSupportedConsumableCategories(std::set<LONG>& /*categories*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedConsumableCategories");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsAntiTheftSupported(bool& /*supported*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAntiTheftSupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetSupportedFrontPanelPages(std::set<int>& /*pages*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedFrontPanelPages");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetSupportedInternalPrintPages(std::set<int>& /*pages*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedInternalPrintPages");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetConsumablesCount(LONG& /*count*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetConsumablesCount");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetInkSupplyCount(LONG& /*count*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyCount");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetPenCount(LONG& /*count*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenCount");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetInkSupplyInfos(InkSupplyInfos& /*infos*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyInfos");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetPendingConsumableActions(std::vector<PendingConsumableAction>& /*actions*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPendingConsumableActions");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetInkSupplyInfoAndActions(InkSupplyInfos& /*infos*/, std::vector<PendingConsumableAction>& /*actions*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyInfoAndActions");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetConsumableActionAcknowledgmentPayload(const std::vector<ConsumableActionAcknowledgment>& /*actions*/, IXmlDocument** /*payload*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetConsumableActionAcknowledgmentPayload");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetExtendedWarrantyKey(std::wstring& /*key*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetExtendedWarrantyKey");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetAntiTheftMode(bool& /*enabled*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetAntiTheftMode");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetAntiTheftMode(bool /*enable*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetAntiTheftMode");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetShopForSuppliesXml(std::string& /*xml*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetShopForSuppliesXml");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetShopForSuppliesXml(const std::wstring& /*referrerType*/, const std::wstring& /*referrer*/, std::string& /*xml*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetShopForSuppliesXml");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetCumulativeInkUsage(std::vector<InkSupplyInfo>& /*supplies*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCumulativeInkUsage");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetCartridgeCounts(std::vector<CartridgeCountEntry>& /*counts*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCartridgeCounts");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsProxySupported(bool& /*supported*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsProxySupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetProxyInfo(ProxyInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetProxyInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetProxyInfo(const ProxyInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetProxyInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsAdfandDuplexorSupported(bool& /*adf*/, bool& /*duplexer*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdfandDuplexorSupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsSubscriptionActive(bool& /*active*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsSubscriptionActive");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsAdvertismentEnabled(bool& /*enabled*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdvertismentEnabled");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GatherPageCount(LONGLONG& /*pageCount*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GatherPageCount");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GatherSubscriptionPageCountAndPPPCOunt(LONGLONG& /*subscriptionPageCount*/,
                                                                   LONG& /*pppCount*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GatherSubscriptionPageCountAndPPPCOunt");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetInkSubcriptionInfo(InkSubscriptionInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSubcriptionInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetCloudConnectioState(std::wstring& /*state*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCloudConnectioState");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetWifiPower(LONG& /*powerState*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetWifiPower");
    return zrLog.SetResult(E_NOTIMPL);
}

}  // namespace ZRDeviceModel
