/*
 * Reads and writes a printer's calibration state and the manual calibration patterns of a
 * calibration session through the document cache, and PUTs the selected patterns with the HTTP
 * client. The state comes either from its own document or from an extension element inside a job
 * document; GetCalibrationInfo also takes the job's state and the session URI from that job.
 * Pattern documents sit under the session URI, so callers fetch it before reading or writing
 * patterns. One enumeration mapper over the calibration-state literals serves both reading and
 * building state values. XML access throws when elements are missing, and the public methods turn
 * these throws into HRESULTs.
 */
#include "devicemodel/configadaptors/CalibrationStateHelper.h"

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/FWJobsHelper.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocumentSender.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

// The cache reads and creates documents by these resource types. The two pattern types are also
// looked up in the manifest, which supplies the last segment of their path.
const wchar_t kStateType[] = L"cal:CalibrationType/CalibrationState";
const wchar_t kSupportedType[] = L"cal:CalibrationType/ManualSupportedPatterns";
const wchar_t kSelectedType[] = L"cal:CalibrationType/ManualSelectedPatterns";
constexpr LONG kStateCount = 7;
// The sender's result for a missing resource. When the PUT of the selected patterns ends in this
// result, it is reported as CalibrationError_NoSelectedPatterns.
constexpr HRESULT kHttpNotFound = MakeHResult(0x80190194u);

// Returns the first Job element of a document read as a Kovr document, and throws the
// not-accessible exception when the document has none.
ZRKovrXml::jobs::CJob JobOf(IXmlDocument* document)
{
    const auto kovr = IXmlDocument::GetDocument<ZRKovrXml::CZRKovrXml>(document);
    if (!kovr.Job.exists()) throw CXmlNotAccessibleException("AccessCalibrationStateAccess");
    return kovr.Job.first();
}

}  // namespace

// Keeps the cache and the client. The methods that read or create documents return
// DM_E_NOT_INITIALIZED when the cache is null.
CConfigDataAdaptorCalibrationStateHelper::CConfigDataAdaptorCalibrationStateHelper(
    IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client, const CManifestInformation& manifest)
    : m_states(ZRConfigXml::CCalibrationStateType::GetEnumerationValues(), kStateCount), m_manifest(manifest)
{
    m_cache.Assign(cache);
    m_client.Assign(client);
}

CConfigDataAdaptorCalibrationStateHelper::~CConfigDataAdaptorCalibrationStateHelper() = default;

// Returns the root CalibrationState element of a configuration document, and throws when the
// document lacks one.
ZRConfigXml::CCalibrationStateType CConfigDataAdaptorCalibrationStateHelper::AccessCalibrationState(
    IXmlDocument* document)
{
    const auto config = IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document);
    if (!config.CalibrationState.exists()) throw CXmlNotAccessibleException("AccessCalibrationState");
    return config.CalibrationState.first();
}

// Searches the Job's extension children for the calibration-state access element. Throws when
// there is no Job element or when the search fails.
ZRConfigXml::CCalibrationStateAccessType CConfigDataAdaptorCalibrationStateHelper::AccessCalibrationStateAccess(
    IXmlDocument* job)
{
    CJobWithCalibrationStateAccessElement element(JobOf(job));
    if (FAILED(element.Find(CJobWithCalibrationStateAccessElement::kFirstExtensionChild)))
        throw CXmlNotAccessibleException("AccessCalibrationStateAccess");
    return element.Element();
}

// Reads the printer-level state document. state is set to SCS_Unknown first and stays there on any
// failure. A literal the mapper does not know also yields SCS_Unknown, but the result stays S_OK,
// whereas a missing element yields E_FAIL. A cache that succeeds without handing back a document
// is reported as E_ACCESSDENIED.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetCalibrationState(LONG& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetCalibrationState");
    state = SCS_Unknown;
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->GetDocument(kStateType, &document, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        if (FAILED(StringToEnum(m_states, AccessCalibrationState(document.get()).GetValue(), state)))
            state = SCS_Unknown;
    } catch (const CXmlNotAccessibleException& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught an CXmlNotAccessibleException on %S", e.what());
        hr = E_FAIL;
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading the calibration state", e.what());
        hr = E_FAIL;
    }
    return zrLog.SetResult(hr);
}

// All three outputs are reset first, so a failed step leaves the later outputs unknown or empty.
// The job state, the calibration state and the session URI are filled in that order, and the first
// failure stops the chain. A cache read that succeeds without a document returns that success with
// every output still unknown.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetCalibrationInfo(const std::wstring& jobUrl, LONG& jobState,
                                                                     LONG& calibrationState, std::wstring& sessionUri)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetCalibrationInfo");
    jobState = JobState_Unknown;
    calibrationState = SCS_Unknown;
    sessionUri.clear();
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->GetDocument(ResourceTypes::Job.Name(), jobUrl, &document, nullptr);
    if (FAILED(hr) || !document) return zrLog.SetResult(hr);
    hr = EvaluateJobState(document.get(), jobState);
    if (SUCCEEDED(hr)) hr = GetCalibrationState(document.get(), calibrationState);
    if (SUCCEEDED(hr)) hr = GetSessionURI(document.get(), sessionUri);
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::EvaluateJobState(IXmlDocument* job, LONG& jobState)
{
    // The parser is built without a cache or client; it is handed the job document that has
    // already been read.
    CFWJobsHelper parser(nullptr, nullptr, JobCategory_Scan, false);
    FWJobInfo info;
    const HRESULT hr = parser.GetJob(job, info);
    // jobState is copied even when GetJob fails, so on failure it holds whatever info carries at
    // that point.
    jobState = info.JobState;
    return hr;
}

// Returns CalibrationError_NoStateAccess when the access element or its CalibrationState child is
// missing, or when any std::exception is raised. Otherwise returns the mapper's result.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetCalibrationState(IXmlDocument* job, LONG& state)
{
    if (job == nullptr) return E_INVALIDARG;
    try {
        const auto access = AccessCalibrationStateAccess(job);
        if (!access.CalibrationState.exists()) return CalibrationError_NoStateAccess;
        return StringToEnum(m_states, access.CalibrationState.first().GetValue(), state);
    } catch (const std::exception& e) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_EXCEPTION,
                       L"CConfigDataAdaptorCalibrationStateHelper::GetCalibrationState: Unable to access %S element "
                       L"of Job document",
                       e.what());
        return CalibrationError_NoStateAccess;
    }
}

// uri is cleared first, so it is empty on every failure. The call succeeds only when the access
// element carries a ResourceLink that has a ResourceURI.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetSessionURI(IXmlDocument* job, std::wstring& uri)
{
    uri.clear();
    if (job == nullptr) return E_INVALIDARG;
    try {
        const auto access = AccessCalibrationStateAccess(job);
        if (access.ResourceLink.exists() && access.ResourceLink.first().ResourceURI.exists()) {
            uri = access.ResourceLink.first().ResourceURI.first().GetValue();
            return S_OK;
        }
        return CalibrationError_NoStateAccess;
    } catch (const std::exception& e) {
        ZR_LOG_NOSCOPE(
            ZRLogging::LOG_EXCEPTION,
            L"CConfigDataAdaptorCalibrationStateHelper::GetSessionURI: Unable to access %S element of Job document",
            e.what());
        return CalibrationError_NoStateAccess;
    }
}

// Builds a new state document that holds the literal for state. A CalibrationState root is reused
// if the empty document already has one. The caller receives an added reference in *out, and the
// result returned is EnumToString's. A throw while building leaves *out null and returns
// DM_E_ELEMENT_MISSING.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetCalibrationStateCmd(LONG state, IXmlDocument** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetCalibrationStateCmd");
    if (out == nullptr) return zrLog.SetResult(E_POINTER);
    *out = nullptr;
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->CreateEmptyDocument(kStateType, &document);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const auto config = IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get());
        auto root =
            config.CalibrationState.exists() ? config.CalibrationState.first() : config.CalibrationState.append();
        std::wstring literal;
        hr = EnumToString(state, m_states, literal);
        root.SetValue(literal);
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while building the calibration state", e.what());
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    }
    *out = document.get();
    (*out)->AddRef();
    return zrLog.SetResult(hr);
}

// Joins the session URI with the last segment of the first manifest path listed for type. Example:
// a path "/a/b/Patterns" with session "/s/1" gives "/s/1/Patterns". No description, or a path
// without a slash, gives DM_E_INTERFACE_UNAVAILABLE.
HRESULT CConfigDataAdaptorCalibrationStateHelper::PatternUri(const std::wstring& type, const std::wstring& sessionUri,
                                                             std::wstring& uri) const
{
    std::vector<ResourceDescription> descriptions;
    if (FAILED(m_manifest.GetResourceDescription(type, descriptions)) || descriptions.empty())
        return DM_E_INTERFACE_UNAVAILABLE;
    const std::wstring& path = descriptions.front().ResourceURI;
    const std::size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) return DM_E_INTERFACE_UNAVAILABLE;
    uri = sessionUri + L"/" + path.substr(slash + 1);
    return S_OK;
}

// Fills only the fields that are present; the others keep the values the caller set. Id and
// StringId pass through uint32, so only the low 32 bits become the LONG. Any exception while
// parsing values gives E_FAIL.
HRESULT CConfigDataAdaptorCalibrationStateHelper::ParseIdentifier(const ZRConfigXml::CIdentifierType& element,
                                                                  CalibrationIdentifier& identifier)
{
    try {
        if (element.Id.exists())
            identifier.Id = static_cast<LONG>(static_cast<std::uint32_t>(element.Id.first().GetLongValue()));
        if (element.StringId.exists())
            identifier.StringId =
                static_cast<LONG>(static_cast<std::uint32_t>(element.StringId.first().GetLongValue()));
        if (element.EnglishString.exists()) identifier.EnglishString = element.EnglishString.first().GetValue();
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

// Appends to patterns without clearing it first. Patterns are skipped if they have no Identifier,
// an identifier that cannot be parsed, or no Choices. Choices with no identifier, or one that
// fails to parse, are dropped. A document without the root adds nothing and returns the cache's
// result.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetManualSupportedPatterns(
    const std::wstring& sessionUri, std::vector<CalibrationPattern>& patterns, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetManualSupportedPatterns");
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    std::wstring uri;
    HRESULT hr = PatternUri(kSupportedType, sessionUri, uri);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    CXmlDocumentRef document;
    std::wstring etag;
    hr = m_cache->GetDocument(kSupportedType, uri, etag, &document, progress);
    if (FAILED(hr) || !document) return zrLog.SetResult(hr);
    try {
        const auto config = IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get());
        if (!config.ManualSupportedPatterns.exists()) return zrLog.SetResult(hr);
        const auto root = config.ManualSupportedPatterns.first();
        for (auto it = root.SupportedPattern.all(); !it.atEnd(); it.next()) {
            const auto pattern = it.current();
            if (!pattern.Identifier.exists()) continue;
            CalibrationIdentifier identifier;
            hr = ParseIdentifier(pattern.Identifier.first(), identifier);
            if (FAILED(hr)) continue;
            // A pattern with no English name but an Id from 1 to 26 is named by its letter: Id 1
            // gives "A", Id 3 gives "C".
            if (identifier.EnglishString.empty() && identifier.Id >= 1 && identifier.Id <= 26)
                identifier.EnglishString = std::wstring(1, static_cast<wchar_t>(L'A' + identifier.Id - 1));
            if (!pattern.Choices.exists()) continue;
            CalibrationPattern entry;
            entry.Identifier = identifier;
            const auto choices = pattern.Choices.first();
            for (auto c = choices.Choice.all(); !c.atEnd(); c.next()) {
                if (!c.current().Identifier.exists()) continue;
                CalibrationIdentifier choice;
                hr = ParseIdentifier(c.current().Identifier.first(), choice);
                if (SUCCEEDED(hr)) entry.Choices.push_back(choice);
            }
            patterns.push_back(std::move(entry));
        }
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading the supported patterns", e.what());
        hr = E_FAIL;
    }
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::SetManualSelectedPatterns(
    const std::wstring& sessionUri, const std::vector<CalibrationPattern>& patterns, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptorCalibrationStateHelper::SetManualSelectedPatterns");
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    // An Id is a positive integer: a pattern without one, or one whose choice
    // was never made (-1), would make the printer refuse the whole document.
    for (const CalibrationPattern& pattern : patterns) {
        if (pattern.Identifier.Id < 1 || pattern.SelectedChoice.Id < 1) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Pattern %d has no chosen choice", static_cast<int>(pattern.Identifier.Id));
            return zrLog.SetResult(E_INVALIDARG);
        }
    }
    // The URI is resolved only after every pattern has passed the check above, so one bad pattern
    // means nothing is sent.
    std::wstring uri;
    HRESULT hr = PatternUri(kSelectedType, sessionUri, uri);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    CXmlDocumentRef document;
    hr = m_cache->CreateEmptyDocument(kSelectedType, &document);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const auto config = IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get());
        auto root = config.ManualSelectedPatterns.exists() ? config.ManualSelectedPatterns.first()
                                                           : config.ManualSelectedPatterns.append();
        for (const CalibrationPattern& pattern : patterns) {
            auto selected = root.SelectedPattern.append();
            // Each pattern becomes one SelectedPattern carrying its own Id and the Id of its
            // selected choice. Names and the other choices are not sent.
            selected.Identifier.append().Id.append().SetIntegerValue(pattern.Identifier.Id);
            selected.Choice.append().Identifier.append().Id.append().SetIntegerValue(pattern.SelectedChoice.Id);
        }
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while building the selected patterns", e.what());
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    }
    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    sender.Initialize(m_client.Get());
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    hr = sender.PutDocument(document.get(), uri, etag, location, headers, progress);
    // Only the not-found result is renamed; every other code from the sender passes through
    // unchanged.
    if (hr == kHttpNotFound) hr = CalibrationError_NoSelectedPatterns;
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
