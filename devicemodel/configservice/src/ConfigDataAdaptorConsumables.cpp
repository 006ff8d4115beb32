// The operations served by the consumable, shop-for-supplies and product
// usage helpers of the configuration adaptors.
#include "ConfigDataAdaptor.h"
#include "ServiceModelLog.h"
#include "devicemodel/configadaptors/ConfigDataAdaptorHelper.h"
#include "devicemodel/configadaptors/ConsumableConfigCapDataAdaptorHelper.h"
#include "devicemodel/configadaptors/ConsumableConfigDynDataAdaptorHelper.h"
#include "devicemodel/configadaptors/ProductUsageDynDataAdaptorHelper_Config.h"
#include "devicemodel/configadaptors/ShopForSuppliesDataAdaptorHelper.h"

// Sends this file's log lines to the configuration service's log module.
ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

// Consumable capabilities ------------------------------------------------

HRESULT CConfigDataAdaptor::GetPenAlignmentMode(LONG& mode, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenAlignmentMode");
    // Capability reads use the consumable capability helper over the cache; none of them write to
    // the printer.
    CConsumableConfigCapDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetPenAlignmentMode(mode, progress));
}

HRESULT CConfigDataAdaptor::GetPenSlotDirectionality(LONG& direction, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenSlotDirectionality");
    CConsumableConfigCapDataAdaptorHelper helper(m_cache.Get());
    // The direction is returned as a code in `direction`.
    return zrLog.SetResult(helper.GetPenSlotDirectionality(direction, progress));
}

HRESULT CConfigDataAdaptor::GetSupportedConsumableCategories(std::set<LONG>& categories, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedConsumableCategories");
    CConsumableConfigCapDataAdaptorHelper helper(m_cache.Get());
    // The categories go into a set, so each category appears at most once.
    return zrLog.SetResult(helper.GetSupportedConsumableCategories(categories, progress));
}

HRESULT CConfigDataAdaptor::IsAntiTheftSupported(bool& supported, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAntiTheftSupported");
    CConsumableConfigCapDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.IsAntiTheftSupported(supported, nullptr));
}

// Consumables state and actions ----------------------------------------------

namespace {

// Runs `read`; an exception of the document's reading ends here as
// E_ACCESSDENIED, logged with the operation's name.
template <class Log, class Read>
HRESULT AccessDeniedOnException(Log& zrLog, const wchar_t* operation, Read read)
{
    // Any HRESULT that `read` returns, a failure included, goes back unchanged. Only thrown
    // exceptions are turned into E_ACCESSDENIED.
    try {
        return read();
    } catch (const CXmlNotAccessibleException& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"CConfigDataAdaptor::%s caught an CXmlNotAccessibleException on %S",
               operation, e.what());
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"CConfigDataAdaptor::%s caught an exception on %S", operation, e.what());
    }
    // Reached only after one of the two handlers has logged the exception.
    return E_ACCESSDENIED;
}

// The installed consumables of `types` (0 unless read).
template <class Log>
HRESULT CountByType(Log& zrLog, IXmlDocumentCache* cache, const std::set<LONG>& types, LONG& count,
                    const wchar_t* operation, ZRUtils::IProgress* progress)
{
    // Set before the read so that a thrown exception leaves the caller with 0 rather than whatever
    // `count` held before.
    count = 0;
    // The lambda captures by reference. The helper is built inside the try block, so an exception
    // thrown while constructing it is also turned into E_ACCESSDENIED.
    return AccessDeniedOnException(zrLog, operation, [&] {
        // Built over the raw cache pointer and destroyed when the lambda returns.
        CConfigDataAdaptorHelper dictionary(cache);
        return dictionary.GetConsumableCountByType(types, count, progress);
    });
}

}  // namespace

HRESULT CConfigDataAdaptor::GetConsumablesCount(LONG& count, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetConsumablesCount");
    CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
    // Unlike the ink and pen counts, this goes through the dynamic helper with no exception
    // wrapper, so a thrown exception reaches the caller. `count` is passed by address.
    return zrLog.SetResult(helper.GetConsumablesCount(&count, progress));
}

HRESULT CConfigDataAdaptor::GetInkSupplyCount(LONG& count, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyCount");
    // The ink types make up the set. For example, an installed printhead is counted by GetPenCount
    // and not here.
    const std::set<LONG> inks = {ConsumableTypes::Ink, ConsumableTypes::InkCartridge, ConsumableTypes::IntroInkSupply,
                                 ConsumableTypes::IntroInkCartridge};
    // The operation name is used only in the exception log line, so it has to match this method.
    return zrLog.SetResult(CountByType(zrLog, m_cache.Get(), inks, count, L"GetInkSupplyCount", progress));
}

HRESULT CConfigDataAdaptor::GetPenCount(LONG& count, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenCount");
    // Printheads, including the intro kind, are counted by the same path as inks.
    const std::set<LONG> pens = {ConsumableTypes::Printhead, ConsumableTypes::IntroPrinthead};
    return zrLog.SetResult(CountByType(zrLog, m_cache.Get(), pens, count, L"GetPenCount", progress));
}

HRESULT CConfigDataAdaptor::GetInkSupplyInfos(InkSupplyInfos& infos, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyInfos");
    CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
    // Unlike GetInkSupplyInfoAndActions, this returns only the infos; the infos are passed by
    // address.
    return zrLog.SetResult(helper.GetInkSupplyInfos(&infos, progress));
}

HRESULT CConfigDataAdaptor::GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                                        ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPendingConsumableActions");
    CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetPendingConsumableActions(actions, progress));
}

HRESULT CConfigDataAdaptor::GetInkSupplyInfoAndActions(InkSupplyInfos& infos,
                                                       std::vector<PendingConsumableAction>& actions,
                                                       ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyInfoAndActions");
    CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
    // A single helper call fills both outputs from the same read.
    return zrLog.SetResult(helper.GetInkSupplyInfoAndActions(infos, actions, progress));
}

HRESULT CConfigDataAdaptor::GetConsumableActionAcknowledgmentPayload(
    const std::vector<ConsumableActionAcknowledgment>& actions, IXmlDocument** payload)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetConsumableActionAcknowledgmentPayload");
    CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
    // Like the alert payload, this only builds the document; no client is passed, so nothing is
    // sent.
    return zrLog.SetResult(helper.GetConsumableActionAcknowledgmentPayload(actions, payload));
}

HRESULT CConfigDataAdaptor::GetExtendedWarrantyKey(std::wstring& key, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetExtendedWarrantyKey");
    CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetExtendedWarrantyKey(key, progress));
}

HRESULT CConfigDataAdaptor::GetAntiTheftMode(bool& enabled, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetAntiTheftMode");
    CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetAntiTheftMode(&enabled, progress));
}

HRESULT CConfigDataAdaptor::SetAntiTheftMode(bool enable, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetAntiTheftMode");
    CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
    // The only consumable operation that writes; it gets the HTTP client for that.
    return zrLog.SetResult(helper.SetAntiTheftMode(m_client.Get(), enable, progress));
}

HRESULT CConfigDataAdaptor::GetSupportedInternalPrintPages(std::set<int>& pages, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedInternalPrintPages");
    // The same string is used both as the document type and as the key into the printer's table of
    // announced paths.
    const std::wstring type = L"ipcap:InternalPrintCap";
    CXmlDocumentRef document;
    // The URI is looked up in this printer's own table. A failed fetch is returned unchanged.
    HRESULT hr = m_cache->GetDocument(type, m_cache->ResourceUris().GetURI(type), &document, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // A successful fetch that still yields no document is reported as E_ACCESSDENIED, the same
    // code a thrown read gives, so callers cannot tell the two cases apart.
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    // Only extracting the data from the document is wrapped, so a throw while parsing becomes
    // E_ACCESSDENIED.
    return zrLog.SetResult(AccessDeniedOnException(zrLog, L"GetSupportedInternalPrintPages", [&] {
        CConsumableConfigDynDataAdaptorHelper helper(m_cache.Get());
        // `document` is captured by reference and outlives the lambda, so the raw pointer from
        // get() stays valid for the whole extraction.
        return helper.ExtractDataFromDoc(document.get(), pages);
    }));
}

// Shop for supplies ------------------------------------------------------

HRESULT CConfigDataAdaptor::GetShopForSuppliesXml(std::string& xml, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetShopForSuppliesXml");
    // Returns the document's bytes in a narrow string, exactly as the printer serves them, with no
    // conversion.
    CShopForSuppliesDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetShopForSuppliesXml(xml, progress));
}

HRESULT CConfigDataAdaptor::GetShopForSuppliesXml(const std::wstring& referrerType, const std::wstring& referrer,
                                                  std::string& xml, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetShopForSuppliesXml");
    // Same as the overload above, except the referrer type and referrer are passed on to the
    // helper.
    CShopForSuppliesDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetShopForSuppliesXml(referrerType, referrer, xml, progress));
}

// Product usage ----------------------------------------------------------

HRESULT CConfigDataAdaptor::GetCumulativeInkUsage(std::vector<InkSupplyInfo>& supplies, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCumulativeInkUsage");
    // Product usage figures come from the configuration flavour of the product usage helper.
    CProductUsageDynDataAdaptorHelper_Config helper(m_cache.Get());
    return zrLog.SetResult(helper.GetCumulativeInkUsage(supplies, progress));
}

HRESULT CConfigDataAdaptor::GetCartridgeCounts(std::vector<CartridgeCountEntry>& counts, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCartridgeCounts");
    CProductUsageDynDataAdaptorHelper_Config helper(m_cache.Get());
    // Fills a vector of cartridge count entries.
    return zrLog.SetResult(helper.GetCartridgeCounts(counts, progress));
}

HRESULT CConfigDataAdaptor::GatherPageCount(LONGLONG& pageCount, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GatherPageCount");
    // Private; it serves the usage figures that other operations of the adaptor combine.
    CProductUsageDynDataAdaptorHelper_Config helper(m_cache.Get());
    return zrLog.SetResult(helper.GatherPageCount(pageCount, progress));
}

HRESULT CConfigDataAdaptor::GatherSubscriptionPageCountAndPPPCOunt(LONGLONG& subscriptionPageCount, LONG& pppCount,
                                                                   ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GatherSubscriptionPageCountAndPPPCOunt");
    CProductUsageDynDataAdaptorHelper_Config helper(m_cache.Get());
    // A single helper call fills both the subscription page count and the other count.
    return zrLog.SetResult(helper.GatherSubscriptionPageCountAndPPPCOunt(subscriptionPageCount, pppCount, progress));
}

}  // namespace ZRDeviceModel
