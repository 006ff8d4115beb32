// Auto-off and region reset log under the configuration adaptors' module.
#include "CapabilityObjects.h"
#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

HRESULT CAutoOffSettings::Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CAutoOffSettings::Initialize");
    // A null adaptor fails before the support probe, so the object is left holding nothing.
    if (dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    bool supported = false;
    // The printer is asked about auto-off before anything is kept, and a failed probe returns its
    // own code unchanged.
    const HRESULT hr = dataAdaptor->IsAutoOffSupported(supported, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // On an unsupported printer no adaptor is kept, so any later operation on this object gets the
    // not-initialised code from Forward.
    if (!supported) return zrLog.SetResult(ConfigError_NotSupported);
    Keep(dataAdaptor);
    return zrLog.SetResult(S_OK);
}

HRESULT CAutoOffSettings::GetSupportedIntervals(std::set<LONG>& intervals, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CAutoOffSettings::GetSupportedIntervals");
    // Emptied before forwarding, so with no adaptor held the caller gets an empty set rather than
    // its old contents.
    intervals.clear();
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetSupportedIntervals(intervals, progress); });
}

HRESULT CAutoOffSettings::GetAutoOff(LONG& code, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CAutoOffSettings::GetAutoOff");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetAutoOff(code, progress); });
}

HRESULT CAutoOffSettings::SetAutoOff(LONG code, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CAutoOffSettings::SetAutoOff");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.SetAutoOff(code, progress); });
}

HRESULT CResetRegion::Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CResetRegion::Initialize");
    // Unlike auto-off, region reset keeps any non-null adaptor without asking the printer about
    // support, and the progress is not used.
    if (dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    Keep(dataAdaptor);
    return zrLog.SetResult(S_OK);
}

HRESULT CResetRegion::GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CResetRegion::GetRegionResetInfo");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetRegionResetInfo(info, progress); });
}

HRESULT CResetRegion::ResetRegion(const std::wstring& region, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CResetRegion::ResetRegion");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.ResetRegion(region, progress); });
}

}  // namespace ZRDeviceModel
