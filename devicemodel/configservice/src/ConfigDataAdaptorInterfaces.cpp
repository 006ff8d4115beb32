// The operations that combine several helpers into one record (region
// reset, ink subscription).
#include "ConfigDataAdaptor.h"
#include "ServiceModelLog.h"
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"

// Builds two records that no single helper supplies, by calling several reads of this adaptor in
// turn. The region-reset record takes its region data from the product-config helper and ink
// identifiers from the supply list. The subscription record is filled step by step from
// subscription, page-count, cloud and supply reads. In both records the supply lists are cleared
// first and then filled only from ink supplies. The supply read's HRESULT, not the page count's,
// becomes the result.
ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

// Only these four consumable types count as ink. Supplies of any other type add nothing to either
// record's lists.
bool IsInkSupply(const InkSupplyInfo& supply)
{
    return supply.ConsumableType == ConsumableTypes::Ink || supply.ConsumableType == ConsumableTypes::InkCartridge ||
           supply.ConsumableType == ConsumableTypes::IntroInkSupply ||
           supply.ConsumableType == ConsumableTypes::IntroInkCartridge;
}

}  // namespace

// Records combined from several helpers -----------------------------------

HRESULT CConfigDataAdaptor::GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetRegionResetInfo");
    HRESULT hr;
    {
        // The helper lives only inside this block, so it is destroyed before the supply and
        // page-count reads run.
        CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
        hr = helper.GetRegionResetInfo(info, progress);
    }
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // Both lists are cleared before filling, so a repeated call on the same record does not append
    // duplicates. Each ink supply pushes exactly one identifier and one colour, which keeps the
    // two lists parallel by index.
    info.SupplyIdentifiers.clear();
    info.SupplyColors.clear();
    InkSupplyInfos supplies;
    hr = GetInkSupplyInfos(supplies, progress);
    for (const InkSupplyInfo& supply : supplies.Supplies) {
        if (!IsInkSupply(supply)) continue;
        // Only a family name of exactly L"TIJ2" sets Tij2 and contributes ConsumableId; any other
        // family contributes SerialNumber. Example: a TIJ2 ink plus one other cartridge gives
        // identifiers [its ConsumableId, the other's SerialNumber] and two colours. Tij2 is only
        // ever set true here.
        if (supply.FamilyName == L"TIJ2") {
            info.Tij2 = true;
            info.SupplyIdentifiers.push_back(supply.ConsumableId);
        } else {
            info.SupplyIdentifiers.push_back(supply.SerialNumber);
        }
        info.SupplyColors.push_back(supply.Color);
    }
    // A page-count failure is logged as a warning but does not change the returned result.
    const HRESULT pageResult = GatherPageCount(info.PageCount, progress);
    if (FAILED(pageResult))
        ZR_LOG(ZRLogging::LOG_WARNING, L"Failed to get the page count value from productUsageDyn hr= %08x",
               static_cast<unsigned>(pageResult));
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::GetInkSubscriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSubscriptionInfo");
    // Each part is read whatever the previous one gave.
    GetInkSubcriptionInfo(info, progress);
    LONGLONG pageCount = 0;
    GatherPageCount(pageCount, progress);
    // The 64-bit count keeps only its low 32 bits. For example, 5,000,000,000 becomes 705,032,704.
    info.PageCount = static_cast<LONG>(static_cast<std::uint32_t>(pageCount));
    GatherSubscriptionPageCountAndPPPCOunt(info.SubscriptionPageCount, info.PppCount, progress);
    // This registers the Quenpost resources before GetCloudConnectioState runs. That call builds
    // its helper directly rather than through AfterManifest, so it depends on this step.
    ParseManifest(Manifest::Quenpost, progress);
    GetCloudConnectioState(info.ConnectionState, progress);
    InkSupplyInfos supplies;
    // Only the supply read's HRESULT is returned. The results of the earlier steps are discarded.
    const HRESULT hr = GetInkSupplyInfos(supplies, progress);
    info.SupplySubscriptionStates.clear();
    info.SupplyColors.clear();
    for (const InkSupplyInfo& supply : supplies.Supplies) {
        if (!IsInkSupply(supply)) continue;
        info.SupplySubscriptionStates.push_back(supply.IsSubscription);
        info.SupplyColors.push_back(supply.Color);
    }
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
