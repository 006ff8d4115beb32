// Construction and the operations served by the product configuration,
// capability and status helpers of the document layer.
#include "ConfigDataAdaptor.h"

#include "ServiceModelLog.h"
#include "devicemodel/common/InternalPrintDataAdaptorHelpers.h"
#include "devicemodel/common/ProductConfigCapDataAdaptorHelper.h"
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"

// Sends the log lines of every operation below to the configuration service's log module. The
// ZR_LOG_SCOPE in each method declares the zrLog object that its SetResult calls use.
ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

// Only hands the cache and client to the base class, which keeps them as m_cache and m_client for
// every operation. Manifest states start pending and m_diskDriveAnnounced starts false through
// their member initializers, so nothing is read from the printer until Initialize runs.
CConfigDataAdaptor::CConfigDataAdaptor(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
    : CDataAdaptorImpl(cache, client)
{
}

// Defaulted, because each helper lives only on the stack of a single call and the adaptor holds
// nothing of its own that needs releasing.
CConfigDataAdaptor::~CConfigDataAdaptor() = default;

// Status and alerts ------------------------------------------------------

HRESULT CConfigDataAdaptor::GetStatusAndAlerts(std::vector<DeviceStatus>& statuses, AlertTable& alerts,
                                               ZRUtils::IProgress* progress)
{
    // Each operation below has the same shape: a logging scope, a helper built over the cache for
    // this call, and the helper's HRESULT passed through zrLog.SetResult and returned.
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetStatusAndAlerts");
    // Built with the raw cache pointer from Get(), so the helper must not outlive this call. No
    // helper state carries over from one operation to the next.
    CProductStatusDynDataAdaptorHelper helper(m_cache.Get());
    // A single helper call fills both outputs, so statuses and alerts come from the same read of
    // the status document.
    return zrLog.SetResult(helper.GetStatusAndAlerts(statuses, alerts, progress));
}

HRESULT CConfigDataAdaptor::GetStatus(std::vector<DeviceStatus>& statuses, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetStatus");
    CProductStatusDynDataAdaptorHelper helper(m_cache.Get());
    // Fills only the statuses; GetStatusAndAlerts is the call to use when the alerts are also
    // needed.
    return zrLog.SetResult(helper.GetStatus(statuses, progress));
}

HRESULT CConfigDataAdaptor::GetAlerts(AlertTable& alerts, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetAlerts");
    CProductStatusDynDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetAlerts(alerts, progress));
}

HRESULT CConfigDataAdaptor::GetAlertActionAcknowledgmentPayload(const std::vector<DeviceAlertAction>& actions,
                                                                IXmlDocument** payload)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetAlertActionAcknowledgmentPayload");
    // No HTTP client is passed, so this only builds the acknowledgement document into `payload`
    // for the caller; sending it is left to the caller.
    CProductStatusDynDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetAlertActionAcknowledgmentPayload(actions, payload));
}

// Product configuration ----------------------------------------------------

HRESULT CConfigDataAdaptor::GetAutoOff(LONG& code, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetAutoOff");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    // Getters take only the cache, so they read documents and never write to the printer.
    return zrLog.SetResult(helper.GetAutoOff(code, progress));
}

HRESULT CConfigDataAdaptor::SetAutoOff(LONG code, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetAutoOff");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    // Setters also get the HTTP client, so the helper can write the value back to the printer. Per
    // the class comment, the PUT target comes from the paths this printer announced.
    return zrLog.SetResult(helper.SetAutoOff(m_client.Get(), code, progress));
}

HRESULT CConfigDataAdaptor::GetOobePhase(LONG& code, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetOobePhase");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    // The phase is returned as a code in `code`.
    return zrLog.SetResult(helper.GetOobePhase(code, progress));
}

HRESULT CConfigDataAdaptor::SetWOOBEState(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetWOOBEState");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    // Takes no value: the helper decides what state to write and sends it through the client.
    return zrLog.SetResult(helper.SetWOOBEState(m_client.Get(), progress));
}

HRESULT CConfigDataAdaptor::GetCountryAndRegionName(LONG& code, std::wstring& name, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCountryAndRegionName");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    // A single read fills both the numeric code and the name.
    return zrLog.SetResult(helper.GetCountryAndRegionName(code, name, progress));
}

HRESULT CConfigDataAdaptor::SetCountryAndRegionName(const std::wstring& name, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetCountryAndRegionName");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    // Only the name is sent, not a code.
    return zrLog.SetResult(helper.SetCountryAndRegionName(m_client.Get(), name, progress));
}

HRESULT CConfigDataAdaptor::GetDeviceLanguage(std::wstring& language, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetDeviceLanguage");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetDeviceLanguage(language, progress));
}

HRESULT CConfigDataAdaptor::SetDeviceLanguage(const std::wstring& language, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetDeviceLanguage");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    // The language string is passed through to the helper unchanged.
    return zrLog.SetResult(helper.SetDeviceLanguage(m_client.Get(), language, progress));
}

HRESULT CConfigDataAdaptor::ResetRegion(const std::wstring& region, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ResetRegion");
    CProductConfigDynDataAdaptorHelper helper(m_cache.Get());
    // Writes through the client like the other setters.
    return zrLog.SetResult(helper.ResetRegion(m_client.Get(), region, progress));
}

// Product configuration capabilities ---------------------------------------

HRESULT CConfigDataAdaptor::IsAutoOffSupported(bool& supported, ZRUtils::IProgress* /*progress*/)
{
    // The caller's progress is ignored here and nullptr is passed on, so this check never reports
    // progress and cannot be cancelled through it.
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAutoOffSupported");
    CProductConfigCapDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.IsAutoOffSupported(supported, nullptr));
}

HRESULT CConfigDataAdaptor::GetSupportedIntervals(std::set<LONG>& intervals, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedIntervals");
    CProductConfigCapDataAdaptorHelper helper(m_cache.Get());
    // Capability reads go through the capability helper, while the current value (GetAutoOff)
    // comes from the dynamic helper.
    return zrLog.SetResult(helper.GetSupportedIntervals(intervals, progress));
}

HRESULT CConfigDataAdaptor::GetSupportedCountryAndRegionNames(std::list<std::wstring>& names,
                                                              ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedCountryAndRegionNames");
    CProductConfigCapDataAdaptorHelper helper(m_cache.Get());
    // Fills a list with the supported country and region names.
    return zrLog.SetResult(helper.GetSupportedCountryAndRegionNames(names, progress));
}

HRESULT CConfigDataAdaptor::GetSupportedLanguages(std::list<std::wstring>& languages, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedLanguages");
    CProductConfigCapDataAdaptorHelper helper(m_cache.Get());
    // Fills a list with the supported languages.
    return zrLog.SetResult(helper.GetSupportedLanguages(languages, progress));
}

// Internal printing ----------------------------------------------------------

HRESULT CConfigDataAdaptor::GetSupportedFrontPanelPages(std::set<int>& pages, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedFrontPanelPages");
    // Front panel pages come from the internal print capability helper.
    // GetSupportedInternalPrintPages fetches its document directly instead.
    CInternalPrintCapDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetSupportedFrontPanelPages(pages, progress));
}

}  // namespace ZRDeviceModel
