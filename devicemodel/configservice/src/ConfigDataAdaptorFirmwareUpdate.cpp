// The printer's own firmware update, both flavours: each operation reads the
// flavour's manifest once per session, then runs one helper built for the
// call over the session's document cache and HTTP client.
#include "ConfigDataAdaptor.h"
#include "ServiceModelLog.h"
#include "devicemodel/configadaptors/WebFWUpdateKovrDataAdaptorHelper.h"
#include "devicemodel/configadaptors/WebFirmwareUpdateStateDataAdaptorHelper.h"

// Nine public operations forward to one of two firmware-update helpers: six use the web-state
// helper through WithWebFWUpdateHelper, and three use the other helper through
// WithKovrFWUpdateHelper. Each operation passes a lambda that captures its arguments by reference.
// The lambda calls the matching helper method with the step progress it receives;
// CheckFWUpdateKovrAvailability calls the helper's check-and-update method instead. Each wrapper
// passes its inner lambda to AfterManifest under the flavour's Manifest value. The HRESULT that
// comes back goes through zrLog.SetResult and is returned.
ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

// The helper is built inside the inner lambda, so it exists only if AfterManifest invokes that
// lambda, and it lasts only for that invocation. Both helpers read through the adaptor's document
// cache and send through its HTTP client.
template <class Call>
HRESULT CConfigDataAdaptor::WithWebFWUpdateHelper(ZRUtils::IProgress* progress, Call call)
{
    return AfterManifest(Manifest::WebFWUpdate, progress, [&](ZRUtils::IProgress* step) {
        CWebFirmwareUpdateStateDataAdaptorHelper helper(m_cache.Get(), m_client.Get());
        return call(helper, step);
    });
}

// This uses the same pattern under Manifest::WebFWUpdateKovr. That manifest's row in kManifests
// names a fallback manifest type, which is read when the printer has not registered the primary
// type.
template <class Call>
HRESULT CConfigDataAdaptor::WithKovrFWUpdateHelper(ZRUtils::IProgress* progress, Call call)
{
    return AfterManifest(Manifest::WebFWUpdateKovr, progress, [&](ZRUtils::IProgress* step) {
        CWebFWUpdateKovrDataAdaptorHelper helper(m_cache.Get(), m_client.Get());
        return call(helper, step);
    });
}

using WebHelper = CWebFirmwareUpdateStateDataAdaptorHelper;
using KovrHelper = CWebFWUpdateKovrDataAdaptorHelper;

HRESULT CConfigDataAdaptor::CheckWebFWUpdateAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::CheckWebFWUpdateAvailability");
    return zrLog.SetResult(WithWebFWUpdateHelper(progress, [&](WebHelper& helper, ZRUtils::IProgress* step) {
        return helper.CheckWebFWUpdateAvailability(state, step);
    }));
}

HRESULT CConfigDataAdaptor::SetAutoWebFWUpdates(bool enable, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetAutoWebFWUpdates");
    return zrLog.SetResult(WithWebFWUpdateHelper(progress, [&](WebHelper& helper, ZRUtils::IProgress* step) {
        return helper.SetAutoWebFWUpdates(enable, step);
    }));
}

HRESULT CConfigDataAdaptor::StartWebFWDownload(std::wstring& sessionUrl, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::StartWebFWDownload");
    return zrLog.SetResult(WithWebFWUpdateHelper(progress, [&](WebHelper& helper, ZRUtils::IProgress* step) {
        return helper.StartWebFWDownload(sessionUrl, step);
    }));
}

// sessionUrl arrives by value here, while StartWebFWDownload fills its own string through a
// reference. The lambda captures this local copy.
HRESULT CConfigDataAdaptor::WaitForWebFWDownload(std::wstring sessionUrl, FWUpdateStateInfo& state,
                                                 ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::WaitForWebFWDownload");
    return zrLog.SetResult(WithWebFWUpdateHelper(progress, [&](WebHelper& helper, ZRUtils::IProgress* step) {
        return helper.WaitForWebFWDownload(sessionUrl, state, step);
    }));
}

HRESULT CConfigDataAdaptor::ResetWebFWUpdateStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ResetWebFWUpdateStatus");
    return zrLog.SetResult(WithWebFWUpdateHelper(progress, [&](WebHelper& helper, ZRUtils::IProgress* step) {
        return helper.ResetWebFWUpdateStatus(state, step);
    }));
}

// timeoutMs and pollIntervalMs reach the helper unchanged. No range check is made on them at this
// level.
HRESULT CConfigDataAdaptor::WaitForFWUpdateInstallState(FWUpdateStateInfo& state, DWORD timeoutMs,
                                                        DWORD pollIntervalMs, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::WaitForFWUpdateInstallState");
    return zrLog.SetResult(WithWebFWUpdateHelper(progress, [&](WebHelper& helper, ZRUtils::IProgress* step) {
        return helper.WaitForFWUpdateInstallState(state, timeoutMs, pollIntervalMs, step);
    }));
}

HRESULT CConfigDataAdaptor::CheckWebFWUpdateKovrAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::CheckWebFWUpdateKovrAvailability");
    return zrLog.SetResult(WithKovrFWUpdateHelper(progress, [&](KovrHelper& helper, ZRUtils::IProgress* step) {
        return helper.CheckWebFWUpdateKovrAvailability(state, step);
    }));
}

// The switches in wanted are passed by value to the helper's check-and-update method rather than
// to a plain availability check.
HRESULT CConfigDataAdaptor::CheckFWUpdateKovrAvailability(FWUpdateConfigSwitches wanted, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::CheckFWUpdateKovrAvailability");
    return zrLog.SetResult(WithKovrFWUpdateHelper(progress, [&](KovrHelper& helper, ZRUtils::IProgress* step) {
        return helper.CheckAndUpdateWebFWUpdateKovrAvailability(wanted, step);
    }));
}

HRESULT CConfigDataAdaptor::ResetWebFWUpdateKovrStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ResetWebFWUpdateKovrStatus");
    return zrLog.SetResult(WithKovrFWUpdateHelper(progress, [&](KovrHelper& helper, ZRUtils::IProgress* step) {
        return helper.ResetWebFWUpdateKovrStatus(state, step);
    }));
}

}  // namespace ZRDeviceModel
