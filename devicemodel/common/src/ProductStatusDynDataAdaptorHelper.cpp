/*
 * Reads the cached ProductStatusDyn document into device status entries and an alert table, and
 * builds an acknowledgement document from alert actions. The three public getters all go through
 * Read, which empties the outputs, fetches the document from the cache given at construction, and
 * passes the status elements and the alert table to ParseStatus and ParseAlertTable. Enumerated
 * text becomes numbers through per-field mappers built in the constructor, and the acknowledgement
 * path uses the same mappers in reverse. Marker colours travel as bit values, translated from and
 * to literals by MarkerColorToBits and MarkerColorFromBits.
 */
#include "devicemodel/common/ProductStatusDynDataAdaptorHelper.h"

#include <cwchar>
#include <map>

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "schemas/binding/ChildrenByMember.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

using ZRKovrXml::CZRKovrXml;
namespace ad = ZRKovrXml::ad;
namespace dd = ZRKovrXml::dd;

// Resource-type key the document cache is asked for, both when reading and when creating the
// acknowledgement document.
const wchar_t* const kProductStatusDyn = L"kovr:qmKovrProductStatusDyn";

// Literals missing from this map give 0 through MarkerColorToBits. Several literals share one
// value, such as "CyanMagenta" and "Magenta+Cyan", so the reverse lookup has to pick one of them.
// The map is a function-local static, built on the first call.
const std::map<std::wstring, std::uint32_t>& MarkerColorTable()
{
    using namespace MarkerColorBits;
    static const std::map<std::wstring, std::uint32_t> table = {
        {L"Black", Black},
        {L"Blue", Blue},
        {L"BrightYellow", BrightYellow},
        {L"Cyan", Cyan},
        {L"DarkGray", DarkGray},
        {L"DarkMagenta", DarkMagenta},
        {L"FlourescentPink", FlourescentPink},
        {L"FlourescentYellow", FlourescentYellow},
        {L"GlossyBlack", GlossyBlack},
        {L"Gray", Gray},
        {L"Green", Green},
        {L"LightCyan", LightCyan},
        {L"LightGray", LightGray},
        {L"LightMagenta", LightMagenta},
        {L"LightYellow", LightYellow},
        {L"Magenta", Magenta},
        {L"MatteBlack", MatteBlack},
        {L"MediumCyan", MediumCyan},
        {L"MediumGray", MediumGray},
        {L"Orange", Orange},
        {L"PhotoBlack", PhotoBlack},
        {L"Red", Red},
        {L"ReflexBlue", ReflexBlue},
        {L"RhodamineRed", RhodamineRed},
        {L"Transparent", Transparent},
        {L"Violet", Violet},
        {L"White", White},
        {L"Yellow", Yellow},
        {L"BlackCyanMagentaYellow", 0x8008009},
        {L"Magenta+Cyan+Yellow+Black", 0x8008009},
        {L"BlackYellow", 0x8000001},
        {L"Black+Yellow", 0x8000001},
        {L"CyanMagenta", 0x8008},
        {L"Magenta+Cyan", 0x8008},
        {L"CyanMagentaYellow", 0x8008008},
        {L"Cyan+Magenta+Yellow", 0x8008008},
        {L"PhotoBlackBlackCyanMagentaYellow", 0x8108009},
        {L"PhotoBlack+Magenta+Cyan+Yellow+Black", 0x8108009},
        {L"PhotoBlackCyanMagenta", 0x108008},
    };
    return table;
}

// The bits of each marker colour literal, by 1-based position.
std::uint32_t MarkerColorBitsAt(LONG position)
{
    // Built once, in the schema's enumeration order, so index i holds the bits of the literal at
    // position i+1 as the marker-colour mapper reports it; a literal absent from MarkerColorTable
    // contributes 0.
    static const std::vector<std::uint32_t> bits = [] {
        std::vector<std::uint32_t> table;
        for (const auto& literal : dd::CMarkerColorType::GetEnumerationValues())
            table.push_back(MarkerColorToBits(literal));
        return table;
    }();
    // at() throws std::out_of_range for a position below 1 or past the last literal; in
    // ParseAlertTable that exception reaches Read, which reports DM_E_PARSE.
    return bits.at(static_cast<std::size_t>(position - 1));
}

// Keeps only the low 32 bits and reinterprets them as LONG: 0x100000005 gives 5, 0xFFFFFFFF gives
// -1.
LONG Low32(std::uint64_t value)
{
    return static_cast<LONG>(static_cast<std::uint32_t>(value));
}

// Converts an element's text through a mapper and writes the status to hr; callers share one hr
// across many lookups, so it holds the result of the last lookup that ran.
template <class Element>
LONG Lookup(const CEnumerationMapper& mapper, const Element& element, HRESULT& hr)
{
    // Starts at 0, so whatever the mapper leaves unwritten reads as 0.
    LONG value = 0;
    hr = StringToEnum(mapper, element, value);
    return value;
}

// MarkerLocationNumber -1 means no station number; only the marker-location fallback in
// ParseAlertTable replaces it.
AlertDetail Detail(LONG kind)
{
    AlertDetail detail;
    detail.Kind = kind;
    detail.MarkerLocationNumber = -1;
    return detail;
}

}  // namespace

// Unknown literals give 0, which MarkerColorFromBits refuses, so they never round-trip.
std::uint32_t MarkerColorToBits(const std::wstring& literal)
{
    const auto& table = MarkerColorTable();
    const auto it = table.find(literal);
    return it == table.end() ? 0 : it->second;
}

// Returns the first enumeration literal, in schema order, whose bits equal the value, skipping the
// three names below. A value of 0, or one that no literal maps to, gives false and leaves literal
// untouched.
bool MarkerColorFromBits(std::uint32_t bits, std::wstring& literal)
{
    if (bits == 0) return false;
    for (const auto& candidate : dd::CMarkerColorType::GetEnumerationValues()) {
        // These three read as colours but are never written.
        if (candidate == L"BlackCyanMagentaYellow" || candidate == L"CyanMagenta" ||
            candidate == L"PhotoBlackBlackCyanMagentaYellow")
            continue;
        if (MarkerColorToBits(candidate) == bits) {
            literal = candidate;
            return true;
        }
    }
    return false;
}

// Each mapper is built from a schema enumeration's values plus a number passed as given. The cache
// may be null, and then every call reports DM_E_NOT_INITIALIZED.
CProductStatusDynDataAdaptorHelper::CProductStatusDynDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_statusCategory(ZRKovrXml::pscat::CStatusCategoryType::GetEnumerationValues(), 190),
      m_alertId(ad::CProductStatusAlertIDType::GetEnumerationValues(), 164),
      m_severity(ad::CSeverityType::GetEnumerationValues(), 4),
      m_markerColor(dd::CMarkerColorType::GetEnumerationValues(), 52),
      m_locationType(dd::CLocationTypeEnumType::GetEnumerationValues(), 11),
      m_outputBin(ad::CAlertDetailsOutputBinType::GetEnumerationValues(), 1),
      m_inputBin(ad::CAlertDetailsInputBinType::GetEnumerationValues(), 12),
      m_mediaType(ad::CAlertDetailsMediaTypeType::GetEnumerationValues(), 52),
      m_mediaSize(ad::CAlertDetailsMediaSizeType::GetEnumerationValues(), 122),
      m_doorCover(ad::CAlertDetailsDoorCoverLocationType::GetEnumerationValues(), 9),
      m_jamLocation(ad::CAlertDetailsJamLocationType::GetEnumerationValues(), 12),
      m_jamClearAccess(ad::CAlertDetailsJamClearAccessLocationType::GetEnumerationValues(), 12),
      m_userAction(ad::CAlertDetailsUserActionType::GetEnumerationValues(), 6)
{
    m_cache.Assign(cache);
}

CProductStatusDynDataAdaptorHelper::~CProductStatusDynDataAdaptorHelper() = default;

// Fills both outputs from one document fetch; GetStatus and GetAlerts below pass null for the part
// they skip.
HRESULT CProductStatusDynDataAdaptorHelper::GetStatusAndAlerts(std::vector<DeviceStatus>& statuses,
                                                               AlertTable& alerts, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusDynDataAdaptorHelper::GetStatusAndAlerts");
    return zrLog.SetResult(Read(&statuses, &alerts, progress));
}

HRESULT CProductStatusDynDataAdaptorHelper::GetStatus(std::vector<DeviceStatus>& statuses,
                                                      ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusDynDataAdaptorHelper::GetStatus");
    return zrLog.SetResult(Read(&statuses, nullptr, progress));
}

HRESULT CProductStatusDynDataAdaptorHelper::GetAlerts(AlertTable& alerts, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusDynDataAdaptorHelper::GetAlerts");
    return zrLog.SetResult(Read(nullptr, &alerts, progress));
}

HRESULT CProductStatusDynDataAdaptorHelper::Read(std::vector<DeviceStatus>* statuses, AlertTable* alerts,
                                                 ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusDynDataAdaptorHelper::Read");
    // The outputs are emptied before any check, so on every failure path the caller sees empty
    // results, not stale ones.
    if (statuses != nullptr) statuses->clear();
    if (alerts != nullptr) *alerts = AlertTable();
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    // A failure code from the fetch is returned unchanged.
    HRESULT hr = m_cache->GetDocument(kProductStatusDyn, &document, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!document) return zrLog.SetResult(E_POINTER);
    try {
        const auto kovr = IXmlDocument::GetDocument<CZRKovrXml>(document.get());
        // A document without the root element counts as a missing element, not as an empty
        // success.
        if (!kovr.ProductStatusDyn.exists()) return zrLog.SetResult(DM_E_ELEMENT_MISSING);
        const auto root = kovr.ProductStatusDyn.first();
        // A root without Status or AlertTable leaves that output empty and hr at the fetch's
        // result. When both outputs are requested, hr ends as the alert table's result.
        if (statuses != nullptr && root.Status.exists()) hr = ParseStatus(*statuses, root.Status.all());
        if (alerts != nullptr && root.AlertTable.exists()) hr = ParseAlertTable(root.AlertTable.first(), *alerts);
    } catch (const CXmlNotAccessibleException&) {
        hr = DM_E_ELEMENT_MISSING;
    } catch (const std::exception& e) {
        // A malformed value from the printer must not end the query thread.
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading ProductStatusDyn", e.what());
        hr = DM_E_PARSE;
    } catch (...) {
        // Exceptions of non-standard types are also reported as parse errors.
        hr = DM_E_PARSE;
    }
    return zrLog.SetResult(hr);
}

HRESULT CProductStatusDynDataAdaptorHelper::ParseStatus(std::vector<DeviceStatus>& statuses,
                                                        ZRXmlBinding::ElementIterator<ZRKovrXml::psdyn::CStatus> it)
{
    // Cleared here as well, so the vector is also empty when this is called directly.
    statuses.clear();
    HRESULT hr = S_OK;
    for (; !it.atEnd(); it.next()) {
        const auto status = it.current();
        const auto category = status.StatusCategory.first();
        // A status without a category stops the walk; entries parsed so far stay in statuses, and
        // the error goes back through Read.
        if (!category.GetNode()) return DM_E_ELEMENT_MISSING;
        DeviceStatus entry;
        // A failed category lookup does not stop the walk; it only sets hr.
        entry.StatusCategory = Lookup(m_statusCategory, category, hr);
        // Optional children: an absent one leaves its field at the DeviceStatus default, and lang
        // is read only when the LocString carries it.
        if (const auto text = status.LocString.first(); text.GetNode()) {
            entry.LocString = text.GetValue();
            if (text.lang.exists()) entry.Lang = text.lang.get();
        }
        if (const auto englishString = status.EnglishString.first(); englishString.GetNode())
            entry.EnglishString = englishString.GetValue();
        if (const auto stringId = status.StringId.first(); stringId.GetNode())
            entry.StringId = Low32(stringId.GetIntegerValue());
        statuses.push_back(std::move(entry));
    }
    return hr;
}

HRESULT CProductStatusDynDataAdaptorHelper::ParseAlertTable(const ZRKovrXml::psdyn::CAlertTable& table,
                                                            AlertTable& alerts)
{
    alerts = AlertTable();
    HRESULT hr = S_OK;
    // Each member is looked up once: first() gives an empty object when it is absent.
    if (const auto modificationNumber = table.ModificationNumber.first(); modificationNumber.GetNode())
        alerts.ModificationNumber = Low32(modificationNumber.GetIntegerValue());
    // A table holds many alerts with many members each: the children of an
    // alert and of its details are sorted by member in one walk.
    const ZRKovrXml::psdyn::CAlert alertType;
    // alertType and detailsType serve only so that the addresses of their members can key the
    // sorted children; both sorters are built once, outside the loop, and filled again by Walk for
    // each alert or details element.
    ZRXmlBinding::ChildrenByMember<8> alertChildren(
        {&alertType.ProductStatusAlertID, &alertType.Severity, &alertType.StringId, &alertType.SequenceNumber,
         &alertType.AlertPriority, &alertType.AlertDetails, &alertType.ResourceURI, &alertType.ResourceType});
    const ad::CAlertDetails detailsType;
    ZRXmlBinding::ChildrenByMember<12> detailChildren(
        {&detailsType.AlertDetailsMarkerColor, &detailsType.AlertDetailsMarkerLocation,
         &detailsType.AlertDetailsOutputBin, &detailsType.AlertDetailsInputBin, &detailsType.AlertDetailsMediaType,
         &detailsType.AlertDetailsMediaSize, &detailsType.AlertDetailsErrorCode,
         &detailsType.AlertDetailsDoorCoverLocation, &detailsType.AlertDetailsLocation,
         &detailsType.AlertDetailsJamLocation, &detailsType.AlertDetailsJamClearAccessLocation,
         &detailsType.AlertDetailsUserAction});
    // count() sizes the vector once for every alert in the table.
    alerts.Alerts.reserve(static_cast<std::size_t>(table.Alert.count()));
    for (auto it = table.Alert.all(); !it.atEnd(); it.next()) {
        const auto alert = it.current();
        // Sorts this alert's children; the First calls below read from that sort, so it must come
        // first.
        alertChildren.Walk(alert);
        DeviceAlert entry;
        // Each single-valued member takes its first child only; an absent one leaves the
        // DeviceAlert default.
        if (const auto productStatusAlertID = alertChildren.First(alert.ProductStatusAlertID);
            productStatusAlertID.GetNode())
            entry.ProductStatusAlertID = Lookup(m_alertId, productStatusAlertID, hr);
        if (const auto severity = alertChildren.First(alert.Severity); severity.GetNode())
            entry.Severity = Lookup(m_severity, severity, hr);
        if (const auto stringId = alertChildren.First(alert.StringId); stringId.GetNode())
            entry.StringId = Low32(stringId.GetIntegerValue());
        if (const auto sequenceNumber = alertChildren.First(alert.SequenceNumber); sequenceNumber.GetNode())
            entry.SequenceNumber = Low32(sequenceNumber.GetIntegerValue());
        if (const auto alertPriority = alertChildren.First(alert.AlertPriority); alertPriority.GetNode())
            entry.AlertPriority = Low32(alertPriority.GetIntegerValue());
        if (const auto details = alertChildren.First(alert.AlertDetails); details.GetNode()) {
            detailChildren.Walk(details);
            // At most one detail per child; growing would leave a trail of
            // small freed blocks that the allocator must merge again later.
            entry.AlertDetails.reserve(detailChildren.Count());
            // Marker colours may repeat. Each literal the mapper accepts becomes a kind-1 detail
            // carrying bits; a rejected literal adds no detail but leaves the failure in hr.
            detailChildren.ForEach(details.AlertDetailsMarkerColor, [&](const dd::CMarkerColorType& color) {
                const LONG position = Lookup(m_markerColor, color, hr);
                if (SUCCEEDED(hr)) {
                    AlertDetail detail = Detail(1);
                    // The text is the literal at that position.
                    detail.MarkerColor = MarkerColorBitsAt(position);
                    entry.AlertDetails.push_back(detail);
                }
            });
            detailChildren.ForEach(
                details.AlertDetailsMarkerLocation, [&](const dd::CConsumableStationType& location) {
                    AlertDetail detail = Detail(2);
                    detail.MarkerLocationType = Lookup(m_locationType, location, hr);
                    // Fallback when the text is not a known location literal: it is read as a
                    // decimal station number with type 0. For example "3" gives number 3, and text
                    // with no leading digits gives 0. hr is reset, so the fallback is not reported
                    // as a failure.
                    if (FAILED(hr)) {
                        detail.MarkerLocationType = 0;
                        detail.MarkerLocationNumber =
                            static_cast<std::int32_t>(std::wcstol(location.GetValue().c_str(), nullptr, 10));
                        hr = S_OK;
                    }
                    entry.AlertDetails.push_back(detail);
                });
            // For members that take at most one child: looks up the first child's text with the
            // given mapper, stores it through the pointer-to-member field and appends a detail of
            // the given kind, even when the lookup failed.
            auto single = [&](const auto& member, LONG kind, const CEnumerationMapper& mapper, auto field) {
                const auto value = detailChildren.First(member);
                if (!value.GetNode()) return;
                AlertDetail detail = Detail(kind);
                detail.*field = Lookup(mapper, value, hr);
                entry.AlertDetails.push_back(detail);
            };
            single(details.AlertDetailsOutputBin, 3, m_outputBin, &AlertDetail::OutputBin);
            single(details.AlertDetailsInputBin, 4, m_inputBin, &AlertDetail::InputBin);
            single(details.AlertDetailsMediaType, 5, m_mediaType, &AlertDetail::MediaType);
            single(details.AlertDetailsMediaSize, 6, m_mediaSize, &AlertDetail::MediaSize);
            // The error code and the location are kept as raw text, as kinds 7 and 8, without a
            // mapper. Details are appended in the order of these calls, so a kind-9 detail comes
            // before a kind-8 one.
            if (const auto errorCode = detailChildren.First(details.AlertDetailsErrorCode); errorCode.GetNode()) {
                AlertDetail detail = Detail(7);
                detail.Text = errorCode.GetValue();
                entry.AlertDetails.push_back(detail);
            }
            single(details.AlertDetailsDoorCoverLocation, 9, m_doorCover, &AlertDetail::DoorCoverLocation);
            if (const auto location = detailChildren.First(details.AlertDetailsLocation); location.GetNode()) {
                AlertDetail detail = Detail(8);
                detail.Text = location.GetValue();
                entry.AlertDetails.push_back(detail);
            }
            single(details.AlertDetailsJamLocation, 10, m_jamLocation, &AlertDetail::JamLocation);
            single(details.AlertDetailsJamClearAccessLocation, 11, m_jamClearAccess,
                   &AlertDetail::JamClearAccessLocation);
            // User actions may repeat, and each one becomes a kind-12 detail.
            detailChildren.ForEach(details.AlertDetailsUserAction,
                                   [&](const ad::CAlertDetailsUserActionType& action) {
                                       AlertDetail detail = Detail(12);
                                       detail.UserAction = Lookup(m_userAction, action, hr);
                                       entry.AlertDetails.push_back(detail);
                                   });
        }
        if (const auto resourceURI = alertChildren.First(alert.ResourceURI); resourceURI.GetNode())
            entry.ResourceURI = resourceURI.GetValue();
        if (const auto resourceType = alertChildren.First(alert.ResourceType); resourceType.GetNode())
            entry.ResourceType = resourceType.GetValue();
        alerts.Alerts.push_back(std::move(entry));
    }
    // Holds the result of the last lookup that ran, or S_OK if none did.
    return hr;
}

// Builds a new ProductStatusDyn document with one Alert per action, holding the alert ID and its
// details written back as text; on success the caller receives out with one added reference.
HRESULT CProductStatusDynDataAdaptorHelper::GetAlertActionAcknowledgmentPayload(
    const std::vector<DeviceAlertAction>& actions, IXmlDocument** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductStatusDynDataAdaptorHelper::GetAlertActionAcknowledgmentPayload");
    if (out == nullptr) return zrLog.SetResult(E_POINTER);
    *out = nullptr;
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    // Each call gets a new document from the cache for the same key.
    HRESULT hr = m_cache->CreateEmptyDocument(kProductStatusDyn, &document);
    if (FAILED(hr) || !document) return zrLog.SetResult(hr);
    try {
        const auto kovr = IXmlDocument::GetDocument<CZRKovrXml>(document.get());
        // The root is appended only when the created document lacks one.
        const auto root =
            kovr.ProductStatusDyn.exists() ? kovr.ProductStatusDyn.first() : kovr.ProductStatusDyn.append();
        const auto table = root.AlertTable.append();
        for (const auto& action : actions) {
            std::wstring literal;
            // An alert ID with no literal stops the build. Alerts already appended stay in the
            // document, which is still returned along with the failure code.
            hr = EnumToString(action.Alert.ProductStatusAlertID, m_alertId, literal);
            if (FAILED(hr)) break;
            const auto alert = table.Alert.append();
            alert.ProductStatusAlertID.append().SetValue(literal);
            const auto details = alert.AlertDetails.append();
            for (const auto& detail : action.Alert.AlertDetails) {
                std::wstring text;
                // Writes the member only when the value maps to a literal; otherwise the detail is
                // dropped without an error.
                auto put = [&](const auto& member, LONG value, const CEnumerationMapper& mapper) {
                    if (SUCCEEDED(EnumToString(value, mapper, text))) member.append().SetValue(text);
                };
                // Kinds 2 (marker location), 7 (error code) and any unknown kind fall to default
                // and are not written.
                switch (detail.Kind) {
                case 1:
                    // Bits with no literal, including 0, drop the detail.
                    if (MarkerColorFromBits(detail.MarkerColor, text))
                        details.AlertDetailsMarkerColor.append().SetValue(text);
                    break;
                case 3: put(details.AlertDetailsOutputBin, detail.OutputBin, m_outputBin); break;
                case 4: put(details.AlertDetailsInputBin, detail.InputBin, m_inputBin); break;
                case 5: put(details.AlertDetailsMediaType, detail.MediaType, m_mediaType); break;
                case 6: put(details.AlertDetailsMediaSize, detail.MediaSize, m_mediaSize); break;
                case 8: details.AlertDetailsLocation.append().SetValue(detail.Text); break;
                case 9: put(details.AlertDetailsDoorCoverLocation, detail.DoorCoverLocation, m_doorCover); break;
                case 10: put(details.AlertDetailsJamLocation, detail.JamLocation, m_jamLocation); break;
                case 11:
                    put(details.AlertDetailsJamClearAccessLocation, detail.JamClearAccessLocation, m_jamClearAccess);
                    break;
                case 12:
                    // Only the user-action detail equal to the action's chosen UserAction is
                    // written; the alert's other user-action details are left out.
                    if (detail.UserAction == action.UserAction)
                        put(details.AlertDetailsUserAction, detail.UserAction, m_userAction);
                    break;
                default: break;
                }
            }
        }
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while building the acknowledgement", e.what());
        // Any standard exception discards the partial document and reports E_ACCESSDENIED, with
        // out left null.
        return zrLog.SetResult(E_ACCESSDENIED);
    }
    *out = document.get();
    (*out)->AddRef();
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
