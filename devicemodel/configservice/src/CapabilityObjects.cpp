/*
 * Implements the shared adaptor holder and the language, out-of-box and configuration-capability
 * objects. Each Initialize here checks its pointers, then keeps one reference to the service's
 * configuration data adaptor through Keep. The language and out-of-box operations run through
 * Forward, which answers the not-initialised code while no adaptor is held and otherwise returns
 * and logs the adaptor's own result. CConfigCapabilities instead answers a fixed type and caches
 * the pen-alignment mode and two page sets on the object. It reads each value from the adaptor, as
 * one step of the caller's progress, only while its cache still holds the not-read marker.
 */
#include "CapabilityObjects.h"

#include "ServiceModelLog.h"
#include "platform/utils/Progress.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

void CAdaptorHolder::Keep(CConfigDataAdaptor* dataAdaptor)
{
    // Every Initialize in this file calls this only after its own argument checks pass, so a
    // rejected call leaves the held adaptor as it was.
    adaptor.Assign(dataAdaptor);
}

HRESULT CLangCountryAndRegionInfo::Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CLangCountryAndRegionInfo::Initialize");
    if (dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    Keep(dataAdaptor);
    return zrLog.SetResult(S_OK);
}

HRESULT CLangCountryAndRegionInfo::GetSupportedCountryAndRegionNames(std::list<std::wstring>& names,
                                                                     ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CLangCountryAndRegionInfo::GetSupportedCountryAndRegionNames");
    return Forward(zrLog,
                   [&](CConfigDataAdaptor& a) { return a.GetSupportedCountryAndRegionNames(names, progress); });
}

HRESULT CLangCountryAndRegionInfo::GetSupportedLanguages(std::list<std::wstring>& languages,
                                                         ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CLangCountryAndRegionInfo::GetSupportedLanguages");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetSupportedLanguages(languages, progress); });
}

HRESULT CLangCountryAndRegionInfo::GetCountryAndRegionName(LONG& code, std::wstring& name,
                                                           ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CLangCountryAndRegionInfo::GetCountryAndRegionName");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetCountryAndRegionName(code, name, progress); });
}

HRESULT CLangCountryAndRegionInfo::GetDeviceLanguage(std::wstring& language, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CLangCountryAndRegionInfo::GetDeviceLanguage");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetDeviceLanguage(language, progress); });
}

HRESULT CLangCountryAndRegionInfo::SetCountryAndRegionName(const std::wstring& name, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CLangCountryAndRegionInfo::SetCountryAndRegionName");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.SetCountryAndRegionName(name, progress); });
}

HRESULT CLangCountryAndRegionInfo::SetDeviceLanguage(const std::wstring& language, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CLangCountryAndRegionInfo::SetDeviceLanguage");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.SetDeviceLanguage(language, progress); });
}

HRESULT CWOOBEState::Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWOOBEState::Initialize");
    if (dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    Keep(dataAdaptor);
    return zrLog.SetResult(S_OK);
}

HRESULT CWOOBEState::GetOobePhase(LONG& phase, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWOOBEState::GetOobePhase");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetOobePhase(phase, progress); });
}

HRESULT CWOOBEState::SetWOOBEState(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWOOBEState::SetWOOBEState");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.SetWOOBEState(progress); });
}

HRESULT CConfigCapabilities::Initialize(ZRDeviceManager::IDevice* newDevice, CConfigDataAdaptor* dataAdaptor)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigCapabilities::Initialize");
    // Both pointers are checked before either is stored, so a failed call changes nothing on the
    // object.
    if (newDevice == nullptr || dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    // Stored without a reference, so the pointer stays valid only while the caller's device lives.
    device = newDevice;
    Keep(dataAdaptor);
    return zrLog.SetResult(S_OK);
}

HRESULT CConfigCapabilities::GetCapabilitiesType(LONG* type)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigCapabilities::GetCapabilitiesType");
    // Nothing is read from the device for this answer, so neither an adaptor nor a progress is
    // needed.
    if (type == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *type = 3;
    return zrLog.SetResult(S_OK);
}

HRESULT CConfigCapabilities::GetPenAlignmentMode(LONG* mode, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigCapabilities::GetPenAlignmentMode");
    if (mode == nullptr) return zrLog.SetResult(E_INVALIDARG);
    HRESULT hr = S_OK;
    // 0 marks the mode as not read: the adaptor is asked only while the cache holds 0 and an
    // adaptor is held, so a device that reports 0 is asked again on every call.
    if (penAlignmentMode == 0 && adaptor) {
        // The read is reported to the caller's progress as a single step.
        ZRUtils::CProgressAggregator steps(progress, 1);
        LONG read = 0;
        hr = adaptor->GetPenAlignmentMode(read, &steps);
        // Only a successful read is cached, and after a failure the caller gets the cached 0 along
        // with the failing code. Example: a first call that reads 2 caches it, and later calls
        // return 2 and S_OK without touching the adaptor.
        if (SUCCEEDED(hr)) penAlignmentMode = read;
    }
    *mode = penAlignmentMode;
    return zrLog.SetResult(hr);
}

namespace {

// A set read through a one-step aggregator while the cache is empty and
// kept only when the read succeeded; copied out whatever the read gave.
template <class Read>
HRESULT CachedSet(std::set<int>& cached, std::set<int>& out, CConfigDataAdaptor* adaptor,
                  ZRUtils::IProgress* progress, Read read)
{
    HRESULT hr = S_OK;
    // An empty cache means not read, so a device whose set really is empty is read again on each
    // call.
    if (cached.empty()) {
        if (adaptor == nullptr) {
            // With no adaptor and nothing cached the result is E_FAIL, and out is emptied below.
            hr = E_FAIL;
        } else {
            ZRUtils::CProgressAggregator steps(progress, 1);
            // The read goes into a fresh set, so a failed or partial read never alters the cache.
            std::set<int> fresh;
            hr = read(*adaptor, fresh, &steps);
            if (SUCCEEDED(hr)) cached = std::move(fresh);
        }
    }
    // Copied out even on failure, which gives the caller the cached set, or an empty one if
    // nothing was ever read.
    out = cached;
    return hr;
}

}  // namespace

HRESULT CConfigCapabilities::GetInternalPrintPages(std::set<int>& pages, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigCapabilities::GetInternalPrintPages");
    // The lambda picks the adaptor read for this cache, and CachedSet supplies the fresh set and
    // the one-step aggregator.
    return zrLog.SetResult(CachedSet(internalPrintPages, pages, adaptor.Get(), progress,
                                     [](CConfigDataAdaptor& a, std::set<int>& fresh, ZRUtils::IProgress* p) {
                                         return a.GetSupportedInternalPrintPages(fresh, p);
                                     }));
}

HRESULT CConfigCapabilities::GetFrontPanelOnlyPages(std::set<int>& pages, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigCapabilities::GetFrontPanelOnlyPages");
    // The same cache rule as the internal print pages, kept in its own set.
    return zrLog.SetResult(CachedSet(frontPanelOnlyPages, pages, adaptor.Get(), progress,
                                     [](CConfigDataAdaptor& a, std::set<int>& fresh, ZRUtils::IProgress* p) {
                                         return a.GetSupportedFrontPanelPages(fresh, p);
                                     }));
}

}  // namespace ZRDeviceModel
