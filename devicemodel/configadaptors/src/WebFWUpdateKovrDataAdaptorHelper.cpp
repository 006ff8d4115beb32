/*
 * Drives a printer's firmware update through the fwudyn-schema FirmwareUpdateState and
 * FirmwareUpdateConfig resources. Reads go through the shared ReadDocument and ReadStateElement
 * steps. Writes build a payload on an empty cached document and PUT it with m_client through
 * PutPayload or PutXmlDocument. An availability check is handed to RunUpdateCheck with three
 * callbacks into this class: reading the state, resetting it with a reset action, and sending a
 * check action. CheckAndUpdateWebFWUpdateKovrAvailability reads the config first and writes it
 * only when a switch differs from the wanted one.
 */
#include "devicemodel/configadaptors/WebFWUpdateKovrDataAdaptorHelper.h"

#include "FirmwareUpdateSteps.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

using namespace FirmwareUpdate;
using Helper = CWebFWUpdateKovrDataAdaptorHelper;

constexpr auto StatusMapper = &MapperOf<ZRConfigXml::fwudyn::CUpdateStatusType, 13>;
constexpr auto ActionMapper = &MapperOf<ZRConfigXml::fwudyn::CUpdateActionType, 4>;
constexpr auto TypeMapper = &MapperOf<ZRConfigXml::fwudyn::CUpdateTypeType, 3>;
constexpr auto ErrorMapper = &MapperOf<ZRConfigXml::fwudyn::CUpdateErrorType, 11>;
constexpr auto EnableDisableMapper = &MapperOf<ZRConfigXml::dd::CEnableDisableType, 2>;

// Values of the action enumeration; EnumToString turns them into the UpdateAction text through
// ActionMapper.
constexpr LONG kActionCheck = 2;
constexpr LONG kActionReset = 4;

}  // namespace

Helper::CWebFWUpdateKovrDataAdaptorHelper(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
    : CWebFirmwareUpdateHelperBase(cache, client)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::CWebFWUpdateKovrDataAdaptorHelper");
}

Helper::~CWebFWUpdateKovrDataAdaptorHelper()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::~CWebFWUpdateKovrDataAdaptorHelper");
}

HRESULT Helper::GetCurrentWebFWUpdateKovrStateSettings(const std::wstring& resourceType, FWUpdateStateInfo& state,
                                                       ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::GetCurrentWebFWUpdateKovrStateSettings");
    // These literals are what ReadStateElement decodes the element with, and its result becomes
    // this method's result.
    const StateLiterals literals{StatusMapper(),
                                 TypeMapper(),
                                 ErrorMapper(),
                                 Available,
                                 {CheckFailed, DownloadFailed, InstallFailed},
                                 L"Unable to retrieve FirmeareUpdateStatus resource"};
    return zrLog.SetResult(ReadDocument(
        zrLog, m_cache.Get(), resourceType, std::wstring(), progress,
        L"Unable to retrieve FirmwaseUpdateState resource", [&](const ZRConfigXml::CZRConfigXml& config) {
            if (!config.FirmwareUpdateState.exists()) return DM_E_ELEMENT_MISSING;
            return ReadStateElement(zrLog, config.FirmwareUpdateState.first(), literals, state, m_lastUpdateError);
        }));
}

HRESULT Helper::GetCurrentWebFWUpdateConfigSettings(const std::wstring& resourceType,
                                                    FWUpdateConfigSwitches& switches, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::GetCurrentWebFWUpdateConfigSettings");
    return zrLog.SetResult(ReadDocument(
        zrLog, m_cache.Get(), resourceType, std::wstring(), progress,
        L"Unable to retrieve FirmwareUpdateConfig resource", [&](const ZRConfigXml::CZRConfigXml& config) {
            if (!config.FirmwareUpdateConfig.exists()) return DM_E_ELEMENT_MISSING;
            const auto root = config.FirmwareUpdateConfig.first();
            // hr starts as missing and each switch that is present overwrites it, so the last one
            // present decides. Example: if AutomaticCheck fails to map but AutomaticUpdate maps,
            // hr is S_OK; with neither present, it is DM_E_ELEMENT_MISSING.
            HRESULT hr = DM_E_ELEMENT_MISSING;
            LONG position = 0;
            if (root.AutomaticCheck.exists()) {
                hr = StringToEnum(EnableDisableMapper(), root.AutomaticCheck.first().GetValue(), position);
                // Position 1 is what ConstructFWUpdateConfigKovrPayload writes for enabled, so
                // only 1 reads as on; an unmapped value leaves the switch as the caller set it.
                if (SUCCEEDED(hr)) switches.AutomaticCheck = position == 1;
            }
            if (root.AutomaticUpdate.exists()) {
                hr = StringToEnum(EnableDisableMapper(), root.AutomaticUpdate.first().GetValue(), position);
                if (SUCCEEDED(hr)) switches.AutomaticUpdate = position == 1;
            }
            return hr;
        }));
}

HRESULT Helper::CheckWebFWUpdateKovrAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::CheckWebFWUpdateKovrAvailability");
    const CheckStatuses statuses{Idle, {Available, CheckFailed, NotAvailable}};
    // RunUpdateCheck gets the client and three callbacks bound to this object, one each to read
    // the state, reset it and send the check action; the statuses are passed through as given.
    return zrLog.SetResult(RunUpdateCheck(
        zrLog, state, progress, m_client.Get(), statuses,
        [this](FWUpdateStateInfo& s, ZRUtils::IProgress* p) {
            return GetCurrentWebFWUpdateKovrStateSettings(StateType, s, p);
        },
        [this](FWUpdateStateInfo& s, ZRUtils::IProgress* p) { return ResetWebFWUpdateKovrStatus(s, p); },
        [this](ZRUtils::IProgress* p) { return PutAction(kActionCheck, p); }));
}

HRESULT Helper::ResetWebFWUpdateKovrStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::ResetWebFWUpdateKovrStatus");
    HRESULT hr = PutAction(kActionReset, progress);
    // The state is read only after the reset action was accepted.
    if (SUCCEEDED(hr)) hr = GetCurrentWebFWUpdateKovrStateSettings(StateType, state, progress);
    // The printer must be idle on the first read after the request.
    if (SUCCEEDED(hr) && state.Status != Idle) hr = E_FAIL;
    return zrLog.SetResult(hr);
}

HRESULT Helper::CheckAndUpdateWebFWUpdateKovrAvailability(FWUpdateConfigSwitches wanted, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::CheckAndUpdateWebFWUpdateKovrAvailability");
    // The aggregator is made first and serves as the progress for both the config read and the
    // write.
    ZRUtils::CProgressAggregator steps(progress, kCheckSteps);
    if (!m_client) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    // A switch the printer's configuration lacks is compared as disabled.
    FWUpdateConfigSwitches current{false, false};
    HRESULT hr = GetCurrentWebFWUpdateConfigSettings(ConfigType, current, &steps);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
    // Example: a config that lacks both switches reads as {false, false}; if that is also what is
    // wanted, the call returns S_OK and nothing is written.
    if (current.AutomaticCheck == wanted.AutomaticCheck && current.AutomaticUpdate == wanted.AutomaticUpdate)
        return zrLog.SetResult(S_OK);
    CXmlDocumentRef payload;
    hr = ConstructFWUpdateConfigKovrPayload(wanted, &payload);
    // A built payload is sent whatever hr says; only a missing payload stops here, with the result
    // of building it.
    if (!payload) return zrLog.SetResult(hr);
    // The whole config with both switches is written, not just the switch that differs.
    hr = PutXmlDocument(m_cache->ResourceUris().GetURI(ConfigType), payload.get(), 0, 0, &steps);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to write FirmwareUpdateConfig, hr = 0x%08X", static_cast<unsigned>(hr));
        return zrLog.SetResult(hr);
    }
    // Cancelling after the write does not undo it; the call only reports DM_E_CANCELLED.
    if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
    return zrLog.SetResult(hr);
}

HRESULT Helper::PutXmlDocument(const std::wstring& uri, IXmlDocument* document, DWORD readTimeoutMs,
                               DWORD writeTimeoutMs, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::PutXmlDocument");
    return zrLog.SetResult(PutDocument(m_client.Get(), uri, document, readTimeoutMs, writeTimeoutMs, progress));
}

HRESULT Helper::PutAction(LONG action, ZRUtils::IProgress* progress)
{
    return PutPayload(
        ActionType, [&](IXmlDocument** out) { return ConstructWebFWUpdateKovrActionPayload(action, out); }, progress);
}

// *out is cleared first, so a failed mapping leaves it null, and a null payload is what stops
// PutPayload.
HRESULT Helper::ConstructWebFWUpdateKovrActionPayload(LONG action, IXmlDocument** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::ConstructWebFWUpdateKovrActionPayload");
    *out = nullptr;
    std::wstring text;
    const HRESULT hr = EnumToString(action, ActionMapper(), text);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // The action becomes a single UpdateAction element on an empty state-type document; PutAction
    // sends it to the action URI.
    return zrLog.SetResult(BuildPayload(
        m_cache.Get(), StateType, &ZRConfigXml::CZRConfigXml::FirmwareUpdateState,
        [&](const auto& root) { root.UpdateAction.append().SetValue(text); }, out));
}

HRESULT Helper::ConstructFWUpdateConfigKovrPayload(FWUpdateConfigSwitches switches, IXmlDocument** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWebFWUpdateKovrDataAdaptorHelper::ConstructFWUpdateConfigKovrPayload");
    *out = nullptr;
    std::wstring check;
    std::wstring update;
    // Enabled maps to position 1 and disabled to 2; both texts must map before the payload is
    // built, so if either fails, nothing is sent.
    HRESULT hr = EnumToString(switches.AutomaticCheck ? 1 : 2, EnableDisableMapper(), check);
    if (SUCCEEDED(hr)) hr = EnumToString(switches.AutomaticUpdate ? 1 : 2, EnableDisableMapper(), update);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    return zrLog.SetResult(BuildPayload(
        m_cache.Get(), ConfigType, &ZRConfigXml::CZRConfigXml::FirmwareUpdateConfig,
        [&](const auto& root) {
            root.AutomaticCheck.append().SetValue(check);
            root.AutomaticUpdate.append().SetValue(update);
        },
        out));
}

}  // namespace ZRDeviceModel
