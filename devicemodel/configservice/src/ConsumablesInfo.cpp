/*
 * Serves the printer's consumables through the kept config data adaptor. Initialize refuses a null
 * adaptor before storing anything, then stores the device pointer and keeps the adaptor. The three
 * counts and the pen slot directionality go through CachedRead and ReadOnce, so the first
 * successful read is kept in a field and later calls answer from it. The category set is kept the
 * same way once a read succeeds. Supply lists, shop-for-supplies XML, cartridge counts, the
 * warranty key and pending actions are asked of the adaptor on every call.
 */
#include "ConsumablesInfo.h"

#include "ServiceModelLog.h"
#include "platform/utils/Progress.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

HRESULT CConsumablesInfo::Initialize(ZRDeviceManager::IDevice* newDevice, CConfigDataAdaptor* dataAdaptor)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::Initialize");
    if (dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    device = newDevice;
    Keep(dataAdaptor);
    return zrLog.SetResult(S_OK);
}

// The adaptor sets a count to 0 before a read that may fail; only a value
// read successfully is kept, so a failure does not become a lasting 0.
template <class Read>
HRESULT CConsumablesInfo::CachedRead(LONG& cached, LONG notRead, LONG& out, ZRUtils::IProgress* progress, Read read)
{
    // With no adaptor and nothing kept, the not-read marker itself is answered with S_OK, for
    // example -1 for the pen count; once a value is kept, the call falls through and ReadOnce
    // answers from the field without touching the adaptor.
    if (!adaptor && cached == notRead) {
        out = cached;
        return S_OK;
    }
    // One step over the caller's progress, captured by the lambda and handed to the adaptor's
    // read; it lives until ReadOnce returns.
    ZRUtils::CProgressAggregator steps(progress, 1);
    // Example: penCount is -1 and the adaptor reads 2 successfully, so 2 is kept and returned and
    // later calls skip the adaptor; if the read fails instead, penCount stays -1 and the next call
    // reads again.
    return ReadOnce(cached, notRead, out, [&](LONG& value) { return read(*adaptor.Get(), value, &steps); });
}

HRESULT CConsumablesInfo::GetPenCount(LONG& count, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetPenCount");
    return zrLog.SetResult(CachedRead(
        penCount, -1, count, progress,
        [](CConfigDataAdaptor& a, LONG& value, ZRUtils::IProgress* p) { return a.GetPenCount(value, p); }));
}

HRESULT CConsumablesInfo::GetInkSupplyCount(LONG& count, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetInkSupplyCount");
    return zrLog.SetResult(CachedRead(
        inkSupplyCount, -1, count, progress,
        [](CConfigDataAdaptor& a, LONG& value, ZRUtils::IProgress* p) { return a.GetInkSupplyCount(value, p); }));
}

HRESULT CConsumablesInfo::GetConsumablesCount(LONG& count, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetConsumablesCount");
    return zrLog.SetResult(CachedRead(
        consumablesCount, -1, count, progress,
        [](CConfigDataAdaptor& a, LONG& value, ZRUtils::IProgress* p) { return a.GetConsumablesCount(value, p); }));
}

HRESULT CConsumablesInfo::GetPenSlotDirectionality(LONG& direction, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetPenSlotDirectionality");
    // Directionality uses 0 as not read, so a printer that reports 0 is asked again on every call,
    // because the kept 0 still equals the marker.
    return zrLog.SetResult(CachedRead(penSlotDirectionality, 0, direction, progress,
                                      [](CConfigDataAdaptor& a, LONG& value, ZRUtils::IProgress* p) {
                                          return a.GetPenSlotDirectionality(value, p);
                                      }));
}

HRESULT CConsumablesInfo::GetSupportedConsumableCategories(std::set<LONG>& categories, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetSupportedConsumableCategories");
    HRESULT hr = S_OK;
    // An empty set means not read, so a printer whose successful answer is empty is asked again on
    // each call.
    if (supportedCategories.empty()) {
        if (!adaptor) {
            hr = E_FAIL;
        } else {
            std::set<LONG> fresh;
            hr = adaptor->GetSupportedConsumableCategories(fresh, progress);
            if (SUCCEEDED(hr)) supportedCategories = std::move(fresh);
        }
    }
    // Copied on success and on failure alike: after a failed first read the caller gets an empty
    // set along with the error.
    categories = supportedCategories;
    return zrLog.SetResult(hr);
}

HRESULT CConsumablesInfo::GetInkSupplies(InkSupplyInfos& supplies, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetInkSupplies");
    supplies = InkSupplyInfos{};
    ZRUtils::CProgressAggregator steps(progress, 1);
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetInkSupplyInfos(supplies, &steps); });
}

HRESULT CConsumablesInfo::GetInkSuppliesEx(InkSupplyInfos& supplies, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetInkSuppliesEx");
    ZRUtils::CProgressAggregator steps(progress, 2);
    HRESULT hr = GetInkSupplies(supplies, &steps);
    // Cancellation is checked after the supplies read, and DM_E_CANCELLED replaces whatever that
    // read returned.
    if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
    // Cumulative usage is written into the supplies list just read, so it is asked for only when
    // that read succeeded.
    if (SUCCEEDED(hr)) hr = adaptor->GetCumulativeInkUsage(supplies.Supplies, &steps);
    return zrLog.SetResult(hr);
}

HRESULT CConsumablesInfo::GetShopForSupplies(const std::wstring& referrerType, const std::wstring& referrer,
                                             std::string& xml, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetShopForSupplies");
    return Forward(
        zrLog, [&](CConfigDataAdaptor& a) { return a.GetShopForSuppliesXml(referrerType, referrer, xml, progress); });
}
HRESULT CConsumablesInfo::GetShopForSupplies(std::string& xml, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumablesInfo::GetShopForSupplies");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetShopForSuppliesXml(xml, progress); });
}
ZR_CAPABILITY_FORWARD(CConsumablesInfo, GetCartridgeCounts,
                      (std::vector<CartridgeCountEntry> & counts, ZRUtils::IProgress* progress), (counts, progress))
ZR_CAPABILITY_FORWARD(CConsumablesInfo, GetExtendedWarrantyKey, (std::wstring & key, ZRUtils::IProgress* progress),
                      (key, progress))
ZR_CAPABILITY_FORWARD(CConsumablesInfo, GetInkSupplyInfoAndActions,
                      (InkSupplyInfos & supplies, std::vector<PendingConsumableAction>& actions,
                       ZRUtils::IProgress* progress),
                      (supplies, actions, progress))

}  // namespace ZRDeviceModel
