// The printer's consumables: counts and capabilities read once for the life
// of the object, supplies and actions read anew on every call.
#pragma once

#include "CapabilityObjects.h"

namespace ZRDeviceModel {

// A value read once for the life of an object: while `cached` holds
// `notRead`, `read` (value out) is called and its value kept only when it
// succeeded; `out` gets the kept value, or what the failed read left.
template <class Read>
HRESULT ReadOnce(LONG& cached, LONG notRead, LONG& out, Read read)
{
    if (cached != notRead) {
        out = cached;
        return S_OK;
    }
    LONG value = notRead;
    const HRESULT hr = read(value);
    if (SUCCEEDED(hr)) cached = value;
    out = value;
    return hr;
}

class CConsumablesInfo : public IDisposableImpl, public IConsumablesInfo, public CAdaptorHolder {
public:
    HRESULT Initialize(ZRDeviceManager::IDevice* device, CConfigDataAdaptor* dataAdaptor);

    // The counts and the directionality are read until a read succeeds; a
    // failed read is answered with its code and not kept.
    HRESULT GetPenCount(LONG& count, ZRUtils::IProgress* progress) override;
    HRESULT GetInkSupplyCount(LONG& count, ZRUtils::IProgress* progress) override;
    HRESULT GetConsumablesCount(LONG& count, ZRUtils::IProgress* progress) override;
    // Emptied first.
    HRESULT GetInkSupplies(InkSupplyInfos& supplies, ZRUtils::IProgress* progress) override;
    HRESULT GetShopForSupplies(const std::wstring& referrerType, const std::wstring& referrer, std::string& xml,
                               ZRUtils::IProgress* progress) override;
    HRESULT GetShopForSupplies(std::string& xml, ZRUtils::IProgress* progress) override;
    HRESULT GetPenSlotDirectionality(LONG& direction, ZRUtils::IProgress* progress) override;
    // E_FAIL while nothing is kept and there is no adaptor.
    HRESULT GetSupportedConsumableCategories(std::set<LONG>& categories, ZRUtils::IProgress* progress) override;
    HRESULT GetInkSuppliesEx(InkSupplyInfos& supplies, ZRUtils::IProgress* progress) override;
    HRESULT GetCartridgeCounts(std::vector<CartridgeCountEntry>& counts, ZRUtils::IProgress* progress) override;
    HRESULT GetExtendedWarrantyKey(std::wstring& key, ZRUtils::IProgress* progress) override;
    HRESULT GetInkSupplyInfoAndActions(InkSupplyInfos& supplies, std::vector<PendingConsumableAction>& actions,
                                       ZRUtils::IProgress* progress) override;

private:
    // ReadOnce through the adaptor with a one-step progress.
    template <class Read>
    HRESULT CachedRead(LONG& cached, LONG notRead, LONG& out, ZRUtils::IProgress* progress, Read read);

    ZRDeviceManager::IDevice* device = nullptr;  // no reference
    LONG penCount = -1;                          // -1: not read
    LONG inkSupplyCount = -1;
    LONG consumablesCount = -1;
    LONG penSlotDirectionality = 0;      // 0: not read
    std::set<LONG> supportedCategories;  // empty: not read
};

}  // namespace ZRDeviceModel
