/*
 * Reads and writes the Quenpost configuration resources held by an XML document cache. The
 * capability helper reports whether cloud registration and admin opt-in are supported. The dynamic
 * helper reads the connection, opt-in and registration state and drives a registration. Reads go
 * through ReadConfig, which fetches a document by resource type and passes its bound configuration
 * view to a lambda. RegisterForCloudServices builds a payload with
 * ConstructCloudRegistrationPayload, puts it to the printer through the HTTP client, then polls
 * IsRegisteredForCloudServices, which stores the last parsed registration state in m_lastState for
 * the polling loops to test.
 */
#include "devicemodel/configadaptors/QuenpostConfigDataAdaptorHelpers.h"

#include "ConfigDocumentSupport.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "io/TraceSecrets.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IKernelApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

// Resource types passed to the cache as document keys; kDyn also selects the URI that
// RegisterForCloudServices puts its payload to.
const wchar_t* const kCap = L"qn:QuenpostResourceType/QuenpostConfigCap";
const wchar_t* const kDyn = L"qn:QuenpostResourceType/QuenpostConfigDyn";
// The registration timer starts only after the payload is put. With a 4000 ms poll, 120000 ms
// allows roughly 30 sleeps before IsPeriodElapsed ends the wait with Error_OperationTimeout.
constexpr DWORD kRegistrationTimeoutMs = 120000;
constexpr DWORD kPollMs = 4000;
// Step count given to the progress aggregator that wraps the caller's progress during registration
// polling.
constexpr unsigned kRegistrationSteps = 62;

// Each mapper turns enumeration text into a position. Registration state text becomes m_lastState,
// and for the enable/disable mapper every reader here treats position 1 as enabled.
const CEnumerationMapper s_registrationState(ZRConfigXml::qn::CRegistrationStateType::GetEnumerationValues(), 4);
const CEnumerationMapper s_enableDisable(ZRConfigXml::dd::CEnableDisableType::GetEnumerationValues(), 2);

// Prefix joined by literal concatenation to the messages IsRegisteredForCloudServices logs while
// checking a registered printer.
#define ZR_REGISTER_LINE L"CQuenpostConfigDynDataAdaptorHelper::RegisterForCloudServices "

// Fetch, log and check of the reads; `read` walks the configuration document.
template <class Read>
HRESULT ReadConfig(IXmlDocumentCache* cache, const wchar_t* type, const wchar_t* failureLine,
                   ZRUtils::IProgress* progress, bool logAndCheck, ZRLogging::CLogFunction& zrLog, Read read)
{
    // A missing cache is reported before any fetch, so the lambda never runs and its out
    // parameters keep the values the caller reset.
    if (cache == nullptr) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef document;
    const HRESULT hr = cache->GetDocument(type, &document, progress);
    // With logAndCheck, a failed fetch is logged and returned, and a success without a document
    // becomes E_ACCESSDENIED. Without it, a missing document returns the fetch's result unlogged,
    // and a document present after a failed fetch is still read.
    if (logAndCheck) {
        if (FAILED(hr)) {
            ZR_LOG(ZRLogging::LOG_ERROR, failureLine);
            return hr;
        }
        if (!document) return E_ACCESSDENIED;
    } else if (!document) {
        return hr;
    }
    // Only an inaccessible-element exception is turned into DM_E_ELEMENT_MISSING; otherwise the
    // lambda's own return value is the result.
    try {
        return read(ConfigDocumentOf(document.get()));
    } catch (const CXmlNotAccessibleException&) {
        return DM_E_ELEMENT_MISSING;
    }
}

}  // namespace

// Capabilities ---------------------------------------------------------------

CQuenpostConfigCapDataAdaptorHelper::CQuenpostConfigCapDataAdaptorHelper(IXmlDocumentCache* cache)
{
    m_cache.Assign(cache);
}

CQuenpostConfigCapDataAdaptorHelper::~CQuenpostConfigCapDataAdaptorHelper() = default;

// registrationSupported is reset, but optInSupported is only ever set to true, so the caller must
// initialise it. Success needs RegistrationStateSupport, while AllowedServicesSupport is optional.
HRESULT CQuenpostConfigCapDataAdaptorHelper::IsCloudRegistrationSupported(bool& registrationSupported,
                                                                          bool& optInSupported,
                                                                          ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CQuenpostConfigCapDataAdaptorHelper::IsCloudRegistrationSupported");
    registrationSupported = false;
    return zrLog.SetResult(ReadConfig(m_cache.Get(), kCap, L"Unable to retrieve QuenpostConfigCap resource", progress,
                                      true, zrLog, [&](const CZRConfigXml& config) {
                                          if (!config.QuenpostConfigCap.exists()) return DM_E_ELEMENT_MISSING;
                                          const auto cap = config.QuenpostConfigCap.first();
                                          if (!cap.RegistrationStateSupport.exists()) return DM_E_ELEMENT_MISSING;
                                          registrationSupported = true;
                                          if (cap.AllowedServicesSupport.exists()) optInSupported = true;
                                          return S_OK;
                                      }));
}

// Succeeds only when AllowedServicesSupport is present under the capability root; otherwise
// supported stays false and DM_E_ELEMENT_MISSING is returned.
HRESULT CQuenpostConfigCapDataAdaptorHelper::IsAdminOptInSupported(bool& supported, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CQuenpostConfigCapDataAdaptorHelper::IsAdminOptInSupported");
    supported = false;
    return zrLog.SetResult(ReadConfig(m_cache.Get(), kCap, L"Unable to retrieve QuenpostConfigCap resource", progress,
                                      true, zrLog, [&](const CZRConfigXml& config) {
                                          if (!config.QuenpostConfigCap.exists() ||
                                              !config.QuenpostConfigCap.first().AllowedServicesSupport.exists())
                                              return DM_E_ELEMENT_MISSING;
                                          supported = true;
                                          return S_OK;
                                      }));
}

// Dynamic resource -------------------------------------------------------------

CQuenpostConfigDynDataAdaptorHelper::CQuenpostConfigDynDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                         ZRIOStack::IHTTPClient* client)
{
    m_cache.Assign(cache);
    m_client.Assign(client);
}

CQuenpostConfigDynDataAdaptorHelper::~CQuenpostConfigDynDataAdaptorHelper() = default;

// Reads without logging or the document check, so a missing document yields the fetch's own
// result. state is left as the caller passed it unless XMPPConnectionState is present.
HRESULT CQuenpostConfigDynDataAdaptorHelper::GetCloudConnectioState(std::wstring& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CQuenpostConfigDynDataAdaptorHelper::GetCloudConnectioState");
    return zrLog.SetResult(
        ReadConfig(m_cache.Get(), kDyn, L"", progress, false, zrLog, [&](const CZRConfigXml& config) {
            if (!config.QuenpostConfigDyn.exists() || !config.QuenpostConfigDyn.first().XMPPConnectionState.exists())
                return DM_E_ELEMENT_MISSING;
            state = config.QuenpostConfigDyn.first().XMPPConnectionState.first().GetValue();
            return S_OK;
        }));
}

HRESULT CQuenpostConfigDynDataAdaptorHelper::IsAdminOptInEnabled(bool& enabled, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CQuenpostConfigDynDataAdaptorHelper::IsAdminOptInEnabled");
    // Defaults to enabled: it becomes false only when OptIn maps to a position other than 1, and
    // text the mapper rejects still returns S_OK with enabled true.
    enabled = true;
    return zrLog.SetResult(
        ReadConfig(m_cache.Get(), kDyn, L"Unable to retrieve QuenpostConfigDyn resource", progress, true, zrLog,
                   [&](const CZRConfigXml& config) {
                       if (!config.QuenpostConfigDyn.exists()) return DM_E_ELEMENT_MISSING;
                       const auto dyn = config.QuenpostConfigDyn.first();
                       if (!dyn.AllowedServices.exists() || !dyn.AllowedServices.first().OptIn.exists())
                           return DM_E_ELEMENT_MISSING;
                       LONG position = 0;
                       if (SUCCEEDED(StringToEnum(s_enableDisable,
                                                  dyn.AllowedServices.first().OptIn.first().GetValue(), position)))
                           enabled = position == 1;
                       return S_OK;
                   }));
}

HRESULT CQuenpostConfigDynDataAdaptorHelper::IsRegisteredForCloudServices(bool& registered, bool readOptIn,
                                                                          bool& optInEnabled, std::wstring& printerId,
                                                                          ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CQuenpostConfigDynDataAdaptorHelper::IsRegisteredForCloudServices");
    // m_lastState changes only when the registration state text maps, so an absent or unparseable
    // element leaves the previous value for the polling loops. registered is true only for the
    // Registered position.
    registered = false;
    return zrLog.SetResult(ReadConfig(
        m_cache.Get(), kDyn, L"Unable to retrieve QuenpostConfigDyn resource", progress, true, zrLog,
        [&](const CZRConfigXml& config) {
            if (!config.QuenpostConfigDyn.exists()) return DM_E_ELEMENT_MISSING;
            const auto dyn = config.QuenpostConfigDyn.first();
            HRESULT hr = S_OK;
            if (dyn.RegistrationState.exists()) {
                if (SUCCEEDED(
                        StringToEnum(s_registrationState, dyn.RegistrationState.first().GetValue(), m_lastState)))
                    registered = m_lastState == RegistrationStates::Registered;
                // printerId is filled only when the printer is registered, BeaconState maps to
                // position 1 and PrinterID is present; every other path leaves it untouched.
                if (registered) {
                    ZR_LOG(ZRLogging::LOG_ERROR, ZR_REGISTER_LINE L" - Printer is registered");
                    if (dyn.BeaconState.exists()) {
                        LONG beacon = 0;
                        if (FAILED(StringToEnum(s_enableDisable, dyn.BeaconState.first().GetValue(), beacon))) {
                            ZR_LOG(ZRLogging::LOG_ERROR, ZR_REGISTER_LINE L" - Failed to evaluate BeaconState");
                        } else {
                            ZR_LOG(ZRLogging::LOG_ERROR, ZR_REGISTER_LINE L" - Got Beacon State");
                            if (beacon != 1) {
                                ZR_LOG(ZRLogging::LOG_ERROR, ZR_REGISTER_LINE L" - BeaconState is disabled");
                            } else if (dyn.PrinterID.exists()) {
                                printerId = dyn.PrinterID.first().GetValue();
                                ZRIOStack::RegisterTraceSecret(printerId);
                                // The identifier is the printer's cloud credential: never logged.
                                ZR_LOG(ZRLogging::LogInfo(0), ZR_REGISTER_LINE L"PrinterID: %s", L"********");
                            } else {
                                ZR_LOG(ZRLogging::LOG_ERROR, ZR_REGISTER_LINE L" - PrinterID not available");
                            }
                        }
                    }
                }
            }
            // hr stays S_OK unless readOptIn is set and the OptIn text fails to map. Failures to
            // map the registration state or BeaconState never reach the result.
            if (readOptIn && dyn.AllowedServices.exists() && dyn.AllowedServices.first().OptIn.exists()) {
                LONG position = 0;
                hr = StringToEnum(s_enableDisable, dyn.AllowedServices.first().OptIn.first().GetValue(), position);
                if (SUCCEEDED(hr)) optInEnabled = position == 1;
            }
            return hr;
        }));
}

HRESULT CQuenpostConfigDynDataAdaptorHelper::ConstructCloudRegistrationPayload(LONG state, IXmlDocument** payload)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CQuenpostConfigDynDataAdaptorHelper::ConstructCloudRegistrationPayload");
    *payload = nullptr;
    std::wstring text;
    HRESULT hr = EnumToString(state, s_registrationState, text);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    hr = m_cache->CreateEmptyDocument(kDyn, &document);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        if (!config.QuenpostConfigDyn.exists()) return zrLog.SetResult(E_ACCESSDENIED);
        // The empty document's root receives a single RegistrationState element that carries the
        // mapped text.
        config.QuenpostConfigDyn.first().RegistrationState.append().SetValue(text);
    } catch (const std::exception&) {
        return zrLog.SetResult(E_ACCESSDENIED);
    }
    *payload = document.get();
    (*payload)->AddRef();
    return zrLog.SetResult(S_OK);
}

HRESULT CQuenpostConfigDynDataAdaptorHelper::RegisterForCloudServices(std::wstring& printerId,
                                                                      ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CQuenpostConfigDynDataAdaptorHelper::RegisterForCloudServices");
    // Only the client is checked here. A null cache makes ConstructCloudRegistrationPayload fail
    // with DM_E_NOT_INITIALIZED, so m_cache is non-null by the time its URI is read below.
    if (!m_client) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef payload;
    HRESULT hr = ConstructCloudRegistrationPayload(RegistrationStates::Registering, &payload);
    // A success that produced no document returns that success code without putting anything.
    if (FAILED(hr) || !payload) return zrLog.SetResult(hr);
    hr = PutConfigDocument(m_client.Get(), m_cache->ResourceUris().GetURI(kDyn), payload.get(), 0, 0, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);

    // Reads during polling report through this aggregator. A false return from Step(0) is treated
    // as cancellation and ends the registration with DM_E_CANCELLED.
    ZRUtils::CProgressAggregator steps(progress, kRegistrationSteps);
    ZRUtils::CTickCountHelper timer(kRegistrationTimeoutMs);
    bool registered = false;
    bool optIn = false;
    // One immediate read before any sleep sets m_lastState, registered and printerId, so a printer
    // that has already left Unregistered skips the first loop.
    hr = IsRegisteredForCloudServices(registered, true, optIn, printerId, &steps);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // The printer may take a moment to take up the request.
    while (m_lastState == RegistrationStates::Unregistered) {
        if (timer.IsPeriodElapsed()) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Cloud registration timer elapsed, last result 0x%08X", hr);
            return zrLog.SetResult(Error_OperationTimeout);
        }
        ZRWinApi::g_pKernelApi->Sleep(kPollMs);
        hr = IsRegisteredForCloudServices(registered, true, optIn, printerId, &steps);
        if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
        if (FAILED(hr)) return zrLog.SetResult(hr);
    }
    // Second phase: polling continues only while the state reads Registering. Example:
    // Registering, then Registered on the next poll, returns that read's hr. A state that is
    // neither, such as Unregistered again, returns Error_OperationTimeout without waiting.
    while (!registered) {
        if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
        hr = IsRegisteredForCloudServices(registered, true, optIn, printerId, &steps);
        if (m_lastState == RegistrationStates::Registering) {
            if (timer.IsPeriodElapsed()) {
                ZR_LOG(ZRLogging::LOG_ERROR, L"Cloud registration timer elapsed, last result 0x%08X", hr);
                return zrLog.SetResult(Error_OperationTimeout);
            }
            ZRWinApi::g_pKernelApi->Sleep(kPollMs);
            if (!steps.Step(0)) return zrLog.SetResult(DM_E_CANCELLED);
            if (FAILED(hr)) return zrLog.SetResult(hr);
            continue;
        }
        if (FAILED(hr)) return zrLog.SetResult(hr);
        return zrLog.SetResult(registered ? hr : Error_OperationTimeout);
    }
    // Reached only when the first phase already left registered true, and it returns the result of
    // the last read.
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
