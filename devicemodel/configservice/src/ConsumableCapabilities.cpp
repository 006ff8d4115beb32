// Capability objects that refuse to exist where the printer lacks the area:
// anti-theft, ink subscription and its advertisement.
#include "CapabilityObjects.h"
#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

// Asks the adaptor whether the printer has anti-theft. A failed query returns its own code and a
// false answer returns ConfigError_NotSupported. Only a true answer keeps the adaptor, so a
// refused object holds no adaptor.
HRESULT CAntiTheft::Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CAntiTheft::Initialize");
    if (dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    bool supported = false;
    const HRESULT hr = dataAdaptor->IsAntiTheftSupported(supported, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!supported) return zrLog.SetResult(ConfigError_NotSupported);
    Keep(dataAdaptor);
    return zrLog.SetResult(S_OK);
}
ZR_CAPABILITY_FORWARD(CAntiTheft, SetAntiTheftMode, (bool enable, ZRUtils::IProgress* progress), (enable, progress))
ZR_CAPABILITY_FORWARD(CAntiTheft, GetAntiTheftMode, (bool& enabled, ZRUtils::IProgress* progress),
                      (enabled, progress))

namespace {

// The subscription manifest first (its failure is returned), then the probe:
// a failing probe and a false answer both refuse the object.
template <class Probe>
HRESULT ProbeSubscription(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress, Probe probe)
{
    if (dataAdaptor == nullptr) return E_INVALIDARG;
    CManifestInformation manifest;
    HRESULT hr = dataAdaptor->GetSubscriptionManifest(manifest, progress);
    if (FAILED(hr)) return hr;
    bool answer = false;
    hr = probe(*dataAdaptor, answer);
    // The probe's own failure code is dropped here: a probe returning E_FAIL and one answering
    // false both give ConfigError_NotSupported, while a manifest failure above keeps its code.
    return FAILED(hr) || !answer ? ConfigError_NotSupported : S_OK;
}

}  // namespace

HRESULT CConsumableSubscription::Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableSubscription::Initialize");
    // The lambda captures the caller's progress and hands it to IsSubscriptionActive. The manifest
    // is read first, so a printer whose subscription manifest cannot be read fails with that
    // read's code.
    const HRESULT hr = ProbeSubscription(dataAdaptor, progress, [&](CConfigDataAdaptor& a, bool& active) {
        return a.IsSubscriptionActive(active, progress);
    });
    // The adaptor is kept only when the manifest read and the probe both succeeded.
    if (SUCCEEDED(hr)) Keep(dataAdaptor);
    return zrLog.SetResult(hr);
}
HRESULT CConsumableSubscription::GetSubsCriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableSubscription::GetSubsCriptionInfo");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetInkSubscriptionInfo(info, progress); });
}

HRESULT CRillbrookAdvertisement::Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CRillbrookAdvertisement::Initialize");
    // Gated by the same subscription manifest as CConsumableSubscription, so the advertisement
    // object can exist only where that manifest reads; the probe here is IsAdvertismentEnabled.
    const HRESULT hr = ProbeSubscription(dataAdaptor, progress, [&](CConfigDataAdaptor& a, bool& enabled) {
        return a.IsAdvertismentEnabled(enabled, progress);
    });
    if (SUCCEEDED(hr)) Keep(dataAdaptor);
    return zrLog.SetResult(hr);
}
ZR_CAPABILITY_FORWARD(CRillbrookAdvertisement, IsAdvertismentEnabled, (bool& enabled, ZRUtils::IProgress* progress),
                      (enabled, progress))

}  // namespace ZRDeviceModel
