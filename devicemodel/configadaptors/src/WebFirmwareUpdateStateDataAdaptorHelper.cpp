/*
 * Drives a firmware update through the fwu-schema WebFirmwareUpdateState resource and through a
 * download session that the printer creates on request. State reads go through ReadDocument with
 * m_sessionUrl; CSessionUrlScope fills it only for the length of WaitForWebFWDownload and empties
 * it on every return. StartWebFWDownload POSTs to the session resource and gets the session's path
 * back. WaitForWebFWDownload then follows the download through FollowDownload and, if following
 * fails, reads the state resource instead. Check and reset requests, the install wait and the
 * auto-update switch all use the state resource, and actions and switches are sent as payloads
 * built on an empty state document.
 */
#include "devicemodel/configadaptors/WebFirmwareUpdateStateDataAdaptorHelper.h"

#include "FirmwareUpdateSteps.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/PrinterLocationPath.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocumentSender.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IKernelApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

using namespace FirmwareUpdate;
using Helper = CWebFirmwareUpdateStateDataAdaptorHelper;

// A session POST may meet a printer busy preparing the download.
constexpr DWORD kSessionBusyBudgetMs = 20000;
// A step of the download's aggregator per rise of this many percent.
constexpr std::uint32_t kPercentPerStep = 5;
// 100 percent split into rises of kPercentPerStep: a download that climbs steadily from 0 to 100
// takes 20 steps.
constexpr unsigned kDownloadSteps = 20;

constexpr auto StatusMapper = &MapperOf<ZRConfigXml::fwu::CUpdateStatusType, 12>;
constexpr auto ActionMapper = &MapperOf<ZRConfigXml::fwu::CUpdateActionType, 3>;
constexpr auto TypeMapper = &MapperOf<ZRConfigXml::fwu::CUpdateTypeType, 3>;
constexpr auto ErrorMapper = &MapperOf<ZRConfigXml::fwu::CUpdateErrorType, 11>;
constexpr auto EnableDisableMapper = &MapperOf<ZRConfigXml::dd::CEnableDisableType, 2>;

constexpr LONG kActionCheck = 2;
constexpr LONG kActionReset = 3;

// Empties the followed session's URL on every way out of a wait.
class CSessionUrlScope {
public:
    CSessionUrlScope(std::wstring& member, std::wstring url) : m_member(member) { m_member = std::move(url); }
    ~CSessionUrlScope() { m_member.clear(); }
    CSessionUrlScope(const CSessionUrlScope&) = delete;
    CSessionUrlScope& operator=(const CSessionUrlScope&) = delete;

private:
    std::wstring& m_member;
};

}  // namespace

Helper::CWebFirmwareUpdateStateDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
    : CWebFirmwareUpdateHelperBase(cache, client)
{
    ZR_LOG_SCOPE(
        L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::CWebFirmwareUpdateStateDataAdaptorHelper");
}

Helper::~CWebFirmwareUpdateStateDataAdaptorHelper()
{
    ZR_LOG_SCOPE(
        L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::~CWebFirmwareUpdateStateDataAdaptorHelper");
}

HRESULT Helper::GetCurrentWebFWUpdateStateSettings(const std::wstring& resourceType, FWUpdateStateInfo& state,
                                                   ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::GetCurrentWebFWUpdateStateSettings");
    const StateLiterals literals{StatusMapper(),
                                 TypeMapper(),
                                 ErrorMapper(),
                                 Available,
                                 {CheckFailed, DownloadFailed, InstallFailed},
                                 L"Unable to retrieve WebFWUpdateStatus resource"};
    // Passing m_sessionUrl means a read made during a download wait carries the session path;
    // outside a wait the string is empty.
    return zrLog.SetResult(ReadDocument(
        zrLog, m_cache.Get(), resourceType, m_sessionUrl, progress,
        L"Unable to retrieve WebFirmwaseUpdateState resource", [&](const ZRConfigXml::CZRConfigXml& config) {
            if (!config.WebFirmwareUpdateState.exists()) return DM_E_ELEMENT_MISSING;
            const auto root = config.WebFirmwareUpdateState.first();
            HRESULT hr = ReadStateElement(zrLog, root, literals, state, m_lastUpdateError);
            // The switch is required in the document, so a document that has
            // it counts as read even when its status did not map.
            if (root.AutomaticUpdate.exists()) {
                LONG automatic = 0;
                if (SUCCEEDED(
                        StringToEnum(EnableDisableMapper(), root.AutomaticUpdate.first().GetValue(), automatic)))
                    state.AutomaticUpdate = automatic == 1;
                // Example: a status that does not map, with AutomaticUpdate present, still yields
                // S_OK; if the switch itself fails to map, state.AutomaticUpdate is left
                // untouched.
                hr = S_OK;
            }
            return hr;
        }));
}

HRESULT Helper::CheckWebFWUpdateAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::CheckWebFWUpdateAvailability");
    const CheckStatuses statuses{Idle, {Available, CheckFailed, NotAvailable}};
    return zrLog.SetResult(RunUpdateCheck(
        zrLog, state, progress, m_client.Get(), statuses,
        [this](FWUpdateStateInfo& s, ZRUtils::IProgress* p) {
            return GetCurrentWebFWUpdateStateSettings(StateType, s, p);
        },
        [this](FWUpdateStateInfo& s, ZRUtils::IProgress* p) { return ResetWebFWUpdateStatus(s, p); },
        [this](ZRUtils::IProgress* p) { return PutAction(kActionCheck, p); }));
}

HRESULT Helper::ResetWebFWUpdateStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::ResetWebFWUpdateStatus");
    HRESULT hr = PutAction(kActionReset, progress);
    if (SUCCEEDED(hr)) hr = GetCurrentWebFWUpdateStateSettings(StateType, state, progress);
    // The printer must be idle on the first read after the request.
    if (SUCCEEDED(hr) && state.Status != Idle) hr = E_FAIL;
    return zrLog.SetResult(hr);
}

// sessionUrl receives the session path, which is later passed to WaitForWebFWDownload.
HRESULT Helper::StartWebFWDownload(std::wstring& sessionUrl, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::StartWebFWDownload");
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    return zrLog.SetResult(
        CreateWebFWDownloadSession(m_cache->ResourceUris().GetURI(SessionType), sessionUrl, progress));
}

HRESULT Helper::CreateWebFWDownloadSession(const std::wstring& uri, std::wstring& location,
                                           ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::CreateWebFWDownloadSession");
    // A client without a connection cannot post, so the call fails before any request is made.
    if (!m_client || m_client->GetConnection() == nullptr) return zrLog.SetResult(E_UNEXPECTED);
    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    sender.SetTransientBusyWaitTime(kSessionBusyBudgetMs);
    HRESULT hr = sender.Initialize(m_client.Get());
    std::wstring etag;
    ZRIOStack::ResponseHeaderMap headers;
    // The POST uses an empty etag; location receives the session's address, which the next step
    // cuts down to a path.
    if (SUCCEEDED(hr)) hr = sender.PostDocument(uri, etag, location, headers, progress);
    // The session is read through this printer's connection: its path only.
    if (SUCCEEDED(hr) && !location.empty()) hr = ToPrinterLocationPath(location, m_client.Get());
    if (FAILED(hr))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to create the firmware download session, hr = 0x%08X",
               static_cast<unsigned>(hr));
    return zrLog.SetResult(hr);
}

HRESULT Helper::WaitForWebFWDownload(std::wstring sessionUrl, FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload");
    // The scope is built first, so even the not-initialized return below empties m_sessionUrl
    // again.
    const CSessionUrlScope session(m_sessionUrl, std::move(sessionUrl));
    ZRUtils::CProgressAggregator steps(progress, kDownloadSteps);
    if (!m_client) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    // The first read goes to the session resource type with the session path set.
    HRESULT hr = GetCurrentWebFWUpdateStateSettings(SessionType, state, &steps);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR,
               L"Unable to read the firmware update state of the download session, not monitoring it, hr = 0x%08X",
               static_cast<unsigned>(hr));
        return zrLog.SetResult(hr);
    }
    // A first read showing Cancelling or Idle means the printer is not downloading for this
    // session; that reports DM_E_CANCELLED, as the caller's stop does.
    if (!steps.Step(0) || state.Status == Cancelling || state.Status == Idle) return zrLog.SetResult(DM_E_CANCELLED);
    // FollowDownload succeeds once the status leaves Downloading, so the final status decides the
    // result below.
    const HRESULT failure = FollowDownload(state, steps);
    // A printer that drops the download while it is followed has abandoned it
    // as much as one that never started.
    if (SUCCEEDED(failure))
        return zrLog.SetResult(state.Status == Cancelling || state.Status == Idle ? DM_E_CANCELLED : S_OK);

    // The session could not be followed to its end: ask the state resource.
    ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to read the firmware update state from the session URL, hr = 0x%08X",
           static_cast<unsigned>(failure));
    // The state is reset and the session path cleared, so the fallback read goes to the state
    // resource and keeps none of the session's values.
    state = FWUpdateStateInfo();
    m_sessionUrl.clear();
    hr = GetCurrentWebFWUpdateStateSettings(StateType, state, &steps);
    // The caller's stop and the time-out keep their codes whatever the state
    // resource says: a stalled download is no success.
    if (failure == DM_E_CANCELLED || failure == E_TIMED_OUT) return zrLog.SetResult(failure);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR,
               L"Unable to read the firmware update state from the state resource either, hr = 0x%08X",
               static_cast<unsigned>(hr));
        // Any failure of the fallback read is reported as the single code E_STATE_UNREADABLE.
        return zrLog.SetResult(E_STATE_UNREADABLE);
    }
    if (!steps.Step(0) || state.Status == Cancelling || state.Status == Idle) return zrLog.SetResult(DM_E_CANCELLED);
    return zrLog.SetResult(S_OK);
}

HRESULT Helper::FollowDownload(FWUpdateStateInfo& state, ZRUtils::CProgressAggregator& steps)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::FollowDownload");
    // The no-progress timer restarts on every change of the percentage, so kStateTimeoutMs bounds
    // a stall, not the whole download.
    ZRUtils::CTickCountHelper noProgress(kStateTimeoutMs);
    std::uint32_t lastStepped = 0;
    std::int32_t lastSeen = 0;
    while (state.Status == Downloading) {
        const std::int32_t percent = state.ProgressPercentage;
        // A rise of 5 % or more steps, and so does any fall (unsigned difference).
        if (static_cast<std::uint32_t>(percent) - lastStepped >= kPercentPerStep) {
            lastStepped = static_cast<std::uint32_t>(percent);
            if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
        }
        // lastSeen starts at 0, so a download that stays at 0 percent from its first read is timed
        // from entry.
        if (percent != lastSeen) {
            lastSeen = percent;
            noProgress.Reset(kStateTimeoutMs);
        } else if (noProgress.IsPeriodElapsed()) {
            ZR_LOG(ZRLogging::LOG_ERROR,
                   L"CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload: Time out - no progress in "
                   L"dowlowding");
            return zrLog.SetResult(E_TIMED_OUT);
        }
        // Polls pass no progress, so only the aggregator steps above report movement.
        const HRESULT hr = GetCurrentWebFWUpdateStateSettings(SessionType, state, nullptr);
        if (FAILED(hr)) return zrLog.SetResult(hr);
        // The sleep is skipped once the status has changed, so the loop ends right after that
        // read.
        if (state.Status == Downloading) ZRWinApi::g_pKernelApi->Sleep(kPollIntervalMs);
    }
    return zrLog.SetResult(S_OK);
}

HRESULT Helper::WaitForFWUpdateInstallState(FWUpdateStateInfo& state, DWORD timeoutMs, DWORD pollIntervalMs,
                                            ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::WaitForFWUpdateInstallState");
    if (!m_client) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    // Each round starts from a default state, and a failed read is retried rather than returned;
    // the result is E_TIMED_OUT unless InstallSuccess or InstallFailed is read before the timer
    // runs out.
    const ZRUtils::CTickCountHelper timer(timeoutMs);
    while (!timer.IsPeriodElapsed()) {
        state = FWUpdateStateInfo();
        const HRESULT hr = GetCurrentWebFWUpdateStateSettings(StateType, state, progress);
        if (SUCCEEDED(hr) && (state.Status == InstallSuccess || state.Status == InstallFailed))
            return zrLog.SetResult(hr);
        // The last sleep can run past timeoutMs, because the timer is only checked at the top of
        // the loop.
        ZRWinApi::g_pKernelApi->Sleep(pollIntervalMs);
    }
    return zrLog.SetResult(E_TIMED_OUT);
}

HRESULT Helper::SetAutoWebFWUpdates(bool enable, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::SetAutoWebFWUpdates");
    if (!m_client) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    // The switch is PUT to the state resource's URI, the same type the state is read from.
    return zrLog.SetResult(PutPayload(
        StateType, [&](IXmlDocument** out) { return ConstructAutoWebFWUpdatePayload(enable, out); }, progress));
}

HRESULT Helper::PutXmlDocument(const std::wstring& uri, IXmlDocument* document, DWORD readTimeoutMs,
                               DWORD writeTimeoutMs, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::PutXmlDocument");
    return zrLog.SetResult(PutDocument(m_client.Get(), uri, document, readTimeoutMs, writeTimeoutMs, progress));
}

HRESULT Helper::PutAction(LONG action, ZRUtils::IProgress* progress)
{
    // Actions are built on a state document but sent to the action resource's URI.
    return PutPayload(
        ActionType, [&](IXmlDocument** out) { return ConstructWebFWUpdateActionPayload(action, out); }, progress);
}

HRESULT Helper::ConstructAutoWebFWUpdatePayload(bool enable, IXmlDocument** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::ConstructAutoWebFWUpdatePayload");
    *out = nullptr;
    std::wstring text;
    // Enabled maps to position 1 and disabled to 2, matching the read in
    // GetCurrentWebFWUpdateStateSettings, where only 1 reads as on.
    const HRESULT hr = EnumToString(enable ? 1 : 2, EnableDisableMapper(), text);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    return zrLog.SetResult(BuildPayload(
        m_cache.Get(), StateType, &ZRConfigXml::CZRConfigXml::WebFirmwareUpdateState,
        [&](const auto& root) { root.AutomaticUpdate.append().SetValue(text); }, out));
}

HRESULT Helper::ConstructWebFWUpdateActionPayload(LONG action, IXmlDocument** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::ConstructWebFWUpdateActionPayload");
    *out = nullptr;
    std::wstring text;
    const HRESULT hr = EnumToString(action, ActionMapper(), text);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // The payload holds a single UpdateAction element; no other state fields are sent.
    return zrLog.SetResult(BuildPayload(
        m_cache.Get(), StateType, &ZRConfigXml::CZRConfigXml::WebFirmwareUpdateState,
        [&](const auto& root) { root.UpdateAction.append().SetValue(text); }, out));
}

}  // namespace ZRDeviceModel
