/*
 * Reads the product usage XML resource from the document cache and turns it into page counts,
 * per-consumable ink usage and cartridge counts. It also maps between consumable label-code
 * positions and marker colour bit masks. ReadUsage fetches and parses the document and passes its
 * usage root to a callback. Page counts come from a raw libxml walk that collects PEID-tagged
 * values, and ink figures come from the typed consumable elements. GatherInkUsageInformation
 * builds entries that CorrelateInkUsageToConsumables and GetCartridgeCounts then apply. The
 * enumeration mappers built in the constructor turn XML strings into positions and back.
 */
#include "devicemodel/configadaptors/ProductUsageDynDataAdaptorHelper_Config.h"

#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/ProductStatusDynDataAdaptorHelper.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace dd = ZRConfigXml::dd;
namespace pudyn = ZRConfigXml::pudyn;

namespace {

// PEID attribute values looked up in the map that ScanForConformingPEIDAttributes builds.
constexpr LONG kPageCountPeid = 5000;
constexpr LONG kPppCountPeid = 5082;
// Index of the last kLabelCodeBits entry, returned whenever a bit mask matches no entry exactly.
constexpr LONG kUnknownLabelCode = 27;

// Colour bits by dd:ConsumableLabelCodes position (index 0 unused).
constexpr std::uint32_t kLabelCodeBits[] = {
    0,
    MarkerColorBits::Blue,                                                                                // B
    MarkerColorBits::Cyan,                                                                                // C
    MarkerColorBits::DarkGray,                                                                            // dg
    0,                                                                                                    // E
    MarkerColorBits::Gray,                                                                                // G
    MarkerColorBits::Green,                                                                               // GN
    MarkerColorBits::Black,                                                                               // K
    MarkerColorBits::Black | MarkerColorBits::Yellow,                                                     // KY
    MarkerColorBits::LightCyan,                                                                           // lc
    MarkerColorBits::LightGray,                                                                           // lg
    MarkerColorBits::LightMagenta,                                                                        // lm
    MarkerColorBits::Magenta,                                                                             // M
    MarkerColorBits::Magenta | MarkerColorBits::Cyan,                                                     // MC
    MarkerColorBits::MatteBlack,                                                                          // mK
    0,                                                                                                    // OPC
    MarkerColorBits::Orange,                                                                              // O
    MarkerColorBits::PhotoBlack,                                                                          // pK
    MarkerColorBits::Red,                                                                                 // R
    MarkerColorBits::Violet,                                                                              // V
    MarkerColorBits::Yellow,                                                                              // Y
    MarkerColorBits::Cyan | MarkerColorBits::Magenta | MarkerColorBits::Yellow,                           // CMY
    MarkerColorBits::Black | MarkerColorBits::Cyan | MarkerColorBits::Magenta | MarkerColorBits::Yellow,  // CMYK
    MarkerColorBits::Black | MarkerColorBits::Cyan | MarkerColorBits::Magenta | MarkerColorBits::Yellow |
        MarkerColorBits::PhotoBlack,                                                 // CMYKk
    0,                                                                               // CMYpKmKG
    MarkerColorBits::PhotoBlack | MarkerColorBits::Magenta | MarkerColorBits::Cyan,  // KCM
    0,                                                                               // S
    0,                                                                               // unknown
};
// 27 label-code positions plus the unused index 0. The range check in
// MapInkSupplyColorToMarkerColor depends on this size.
static_assert(std::size(kLabelCodeBits) == 28);

// Milliliters per unit, in the order of the dd:VolumeUnits literals.
constexpr double kMillilitersPerUnit[] = {1e-12, 0.295735295625, 0.001, 1, 1, 1e-6, 1e-9, 0.1};

// A decimal number the way the C library's text-to-long reads it (leading
// blanks, optional sign, digits up to the first other character; 0 when
// none), in any process locale.
LONG TextToLong(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    // std::from_chars rejects a leading '+', so it is skipped here, while a '-' is left for
    // from_chars. For example, " +42px" gives 42 and "px" gives 0.
    if (*text == '+') ++text;
    long long value = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    // A value too large for long long also ends here and yields 0.
    if (result.ec != std::errc()) return 0;
    return static_cast<LONG>(value);
}

bool IsExactColorMatch(LONG type)
{
    // Consumables of these types match usage only when the colour bits are identical.
    return type == ConsumableTypes::Ink || type == ConsumableTypes::IntroInkSupply;
}

bool IsSharedColorMatch(LONG type)
{
    // These types may carry several colours, so any shared colour bit counts as a match.
    return type == ConsumableTypes::InkCartridge || type == ConsumableTypes::Printhead ||
           type == ConsumableTypes::IntroInkCartridge || type == ConsumableTypes::IntroPrinthead;
}

}  // namespace

std::uint32_t MapInkSupplyColorToMarkerColor(LONG labelCode)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::MapInkSupplyColorToMarkerColor");
    // Codes outside 1..27 give 0. For example, 7 gives Black and 0 gives 0 because index 0 is
    // unused.
    if (labelCode < 1 || labelCode >= static_cast<LONG>(std::size(kLabelCodeBits))) return 0;
    return kLabelCodeBits[labelCode];
}

LONG MapMarkerColorToInkSupplyColor(std::uint32_t bits)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::MapMarkerColorToInkSupplyColor");
    // Zero returns early so the zero entries in the table are never matched. Otherwise the first
    // index with exactly these bits wins; for example, Magenta | Cyan gives 13 and Black | Yellow
    // gives 8.
    if (bits == 0) return kUnknownLabelCode;
    const auto* found = std::find(std::begin(kLabelCodeBits) + 1, std::end(kLabelCodeBits), bits);
    return found == std::end(kLabelCodeBits) ? kUnknownLabelCode
                                             : static_cast<LONG>(found - std::begin(kLabelCodeBits));
}

CProductUsageDynDataAdaptorHelper_Config::CProductUsageDynDataAdaptorHelper_Config(IXmlDocumentCache* cache)
    : m_volumeUnits(dd::CVolumeUnitsType::GetEnumerationValues(), 8),
      m_markerColors(dd::CMarkerColorType::GetEnumerationValues(), 52),
      m_labelCodes(dd::CConsumableLabelCodesType::GetEnumerationValues(), 27)
{
    // The mappers above are built from the enumeration values with 8 units, 52 marker colours and
    // 27 label codes. m_labelCodes turns a label position back into text for each ink entry.
    m_cache.Assign(cache);
}

CProductUsageDynDataAdaptorHelper_Config::~CProductUsageDynDataAdaptorHelper_Config() = default;

// Without a cache: 0, nothing read. A failed fetch is logged and returned; no
// document gives E_ACCESSDENIED; a document without the usage root reads
// nothing and answers the fetch's result; an exception while reading gives
// E_ACCESSDENIED.
template <class Read>
HRESULT CProductUsageDynDataAdaptorHelper_Config::ReadUsage(ZRUtils::IProgress* progress, Read read)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::ReadUsage");
    if (!m_cache) return zrLog.SetResult(S_OK);
    CXmlDocumentRef document;
    HRESULT hr = m_cache->GetDocument(L"kovr:qmKovrProductUsageDyn", &document, progress);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to retrieve ProductUsageDyn resource");
        return zrLog.SetResult(hr);
    }
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const auto config = IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get());
        if (config.ProductUsageDyn.exists()) hr = read(config.ProductUsageDyn.first());
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Unable to read the ProductUsageDyn resource: %S", e.what());
        hr = E_ACCESSDENIED;
    }
    return zrLog.SetResult(hr);
}

// Walks element nodes depth first. For each element whose PEID attribute parses above 0, it stores
// the value of each non-empty direct text child. For example, an element with PEID "5000" and text
// "12" yields values[5000] = 12.
HRESULT CProductUsageDynDataAdaptorHelper_Config::ScanForConformingPEIDAttributes(const _xmlNode* node,
                                                                                  std::map<LONG, LONG>& values)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return S_OK;
    LONG peid = 0;
    if (xmlChar* text = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>("PEID"))) {
        // An empty PEID becomes -1, and a non-numeric one becomes 0. Either fails the peid > 0
        // test, so its text is not recorded.
        peid = *text == '\0' ? -1 : TextToLong(reinterpret_cast<const char*>(text));
        xmlFree(text);
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        // emplace keeps the first value for a PEID, so a second text child or a later element with
        // the same PEID is ignored.
        if (peid > 0 && child->type == XML_TEXT_NODE && child->content != nullptr && *child->content != '\0')
            values.emplace(peid, TextToLong(reinterpret_cast<const char*>(child->content)));
    }
    // Children are scanned after this element's own text, so in document order the outermost,
    // earliest occurrence of a PEID wins.
    for (const xmlNode* child = node->children; child != nullptr; child = child->next)
        ScanForConformingPEIDAttributes(child, values);
    return S_OK;
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::GatherPageCount(LONGLONG& pageCount, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GatherPageCount");
    // -1 survives when nothing was read, for example with no cache or no usage root. A read
    // document without PEID 5000 gives 0 instead.
    pageCount = -1;
    return zrLog.SetResult(ReadUsage(progress, [&](const pudyn::CProductUsageDyn& root) {
        std::map<LONG, LONG> values;
        ScanForConformingPEIDAttributes(root.GetXmlNode(), values);
        const auto it = values.find(kPageCountPeid);
        pageCount = it == values.end() ? 0 : static_cast<LONGLONG>(it->second);
        return S_OK;
    }));
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::GatherSubscriptionPageCountAndPPPCOunt(
    LONGLONG& subscriptionPageCount, LONG& pppCount, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GatherSubscriptionPageCountAndPPPCOunt");
    subscriptionPageCount = 0;
    pppCount = 0;
    return zrLog.SetResult(ReadUsage(progress, [&](const pudyn::CProductUsageDyn& root) {
        std::map<LONG, LONG> values;
        ScanForConformingPEIDAttributes(root.GetXmlNode(), values);
        const auto it = values.find(kPppCountPeid);
        pppCount = it == values.end() ? 0 : it->second;
        // The subscription count comes from the typed PrinterSubunit element, not from the PEID
        // scan, and stays 0 when either element is missing.
        if (root.PrinterSubunit.exists() && root.PrinterSubunit.first().SubscriptionImpressions.exists())
            subscriptionPageCount = root.PrinterSubunit.first().SubscriptionImpressions.first().GetLongValue();
        return S_OK;
    }));
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::ExtractMarkerColor(const std::wstring& text, std::uint32_t& bits)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::ExtractMarkerColor");
    bits = 0;
    LONG position = 0;
    // The text is first validated against the 52 marker-colour literals. Bits are computed only
    // when it is one of them, so unknown text leaves bits at 0 and returns the mapper's failure.
    const HRESULT hr = StringToEnum(m_markerColors, text, position);
    if (SUCCEEDED(hr)) bits = MarkerColorToBits(text);
    return zrLog.SetResult(hr);
}

// Gives value 0 without ValueFloat and leaves the raw value when there is no Unit. Otherwise it
// scales by kMillilitersPerUnit. For example, value 2 with unit position 3 gives 2 * 0.001 =
// 0.002.
template <class ValueWithUnit>
HRESULT CProductUsageDynDataAdaptorHelper_Config::ProcessValueAndUnit(const ValueWithUnit& element, double& value)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::ProcessValueAndUnit");
    value = 0.0;
    if (element.ValueFloat.exists()) value = element.ValueFloat.first().GetDoubleValue();
    if (!element.Unit.exists()) return zrLog.SetResult(S_OK);
    LONG unit = 0;
    const HRESULT hr = StringToEnum(m_volumeUnits, element.Unit.first().GetValue(), unit);
    if (SUCCEEDED(hr)) value *= kMillilitersPerUnit[unit - 1];
    return zrLog.SetResult(hr);
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::GatherInkUsageInformation(std::vector<InkUsageEntry>& entries,
                                                                            ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GatherInkUsageInformation");
    // Builds one entry per consumable that has a recognisable colour and type. Entries skipped for
    // colour or type never reach the output.
    return zrLog.SetResult(ReadUsage(progress, [&](const pudyn::CProductUsageDyn& root) {
        HRESULT hr = S_OK;
        if (!root.ConsumableSubunit.exists() || !root.ConsumableSubunit.first().Consumable.exists()) return hr;
        const CEnumerationMapper labelCodes(dd::CConsumableLabelCodesType::GetEnumerationValues(), 27);
        const CEnumerationMapper types(dd::CConsumableTypeEnumType::GetEnumerationValues(), 23);
        for (auto it = root.ConsumableSubunit.first().Consumable.all(); !it.atEnd(); it.next()) {
            const pudyn::CConsumable consumable = it.current();
            if (!consumable.MarkerColor.exists()) continue;
            const std::wstring colorText = consumable.MarkerColor.first().GetValue();
            InkUsageEntry entry;
            hr = ExtractMarkerColor(colorText, entry.MarkerColor);
            if (FAILED(hr)) {
                // Some printers name the colour by its label code.
                LONG code = 0;
                // When the text is no marker colour, it is tried as a label code, and that code's
                // bits become the colour.
                hr = StringToEnum(labelCodes, colorText, code);
                if (SUCCEEDED(hr)) entry.MarkerColor = MapInkSupplyColorToMarkerColor(code);
            }
            // Colours that map to no bits, such as label codes whose table entry is 0, drop the
            // consumable.
            if (entry.MarkerColor == 0) continue;
            // The colour is normalised to the first label position with identical bits, so the
            // text "KCM" gives position 26, and its name comes from m_labelCodes.
            entry.Color = MapMarkerColorToInkSupplyColor(entry.MarkerColor);
            hr = EnumToString(entry.Color, m_labelCodes, entry.ColorText);
            if (!consumable.ConsumableTypeEnum.exists()) continue;
            LONG type = 0;
            hr = StringToEnum(types, consumable.ConsumableTypeEnum.first().GetValue(), type);
            if (FAILED(hr)) continue;
            entry.ConsumableType = type;
            if (consumable.CumulativeConsumableCount.exists())
                entry.CumulativeCount = consumable.CumulativeConsumableCount.first().GetIntValue();
            if (consumable.CumulativeMarkingAgentUsed.exists())
                hr = ProcessValueAndUnit(consumable.CumulativeMarkingAgentUsed.first(), entry.MarkingAgentUsed);
            entries.push_back(std::move(entry));
        }
        // The returned hr is the result of the last step run in the loop, not an aggregate over
        // all consumables.
        return hr;
    }));
}

// Each entry goes to the first supply of the same type whose colour matches under the exact or
// shared rule. Supplies of other types never match, and entries with no match are dropped. For
// example, a printhead supply with KCM bits takes a Cyan entry because the bits overlap.
HRESULT CProductUsageDynDataAdaptorHelper_Config::CorrelateInkUsageToConsumables(
    std::vector<InkSupplyInfo>& supplies, const std::vector<InkUsageEntry>& entries)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::CorrelateInkUsageToConsumables");
    for (const InkUsageEntry& entry : entries) {
        const auto fits = [&](const InkSupplyInfo& supply) {
            if (supply.ConsumableType != entry.ConsumableType) return false;
            const std::uint32_t bits = MapInkSupplyColorToMarkerColor(supply.Color);
            if (IsExactColorMatch(supply.ConsumableType)) return bits == entry.MarkerColor;
            return IsSharedColorMatch(supply.ConsumableType) && (bits & entry.MarkerColor) != 0;
        };
        const auto supply = std::find_if(supplies.begin(), supplies.end(), fits);
        if (supply == supplies.end()) continue;
        // The persistent state is keyed by the normalised label position of the entry's colour, so
        // entries with the same colour share one state slot.
        const LONG key = MapMarkerColorToInkSupplyColor(entry.MarkerColor);
        auto state = std::find_if(supply->PersistentStates.begin(), supply->PersistentStates.end(),
                                  [&](const InkSupplyStateEntry& e) { return e.Key == key; });
        if (state == supply->PersistentStates.end()) {
            InkSupplyStateEntry fresh;
            fresh.Key = key;
            state = supply->PersistentStates.insert(supply->PersistentStates.end(), fresh);
        }
        // A later entry with the same key on the same supply overwrites the earlier amount rather
        // than adding to it.
        state->Value = entry.MarkingAgentUsed;
    }
    return zrLog.SetResult(S_OK);
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::GetCumulativeInkUsage(std::vector<InkSupplyInfo>& supplies,
                                                                        ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GetCumulativeInkUsage");
    std::vector<InkUsageEntry> entries;
    HRESULT hr = GatherInkUsageInformation(entries, progress);
    // Supplies are updated only when the usage document was read without error.
    if (SUCCEEDED(hr)) hr = CorrelateInkUsageToConsumables(supplies, entries);
    return zrLog.SetResult(hr);
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::GetCartridgeCounts(std::vector<CartridgeCountEntry>& counts,
                                                                     ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GetCartridgeCounts");
    std::vector<InkUsageEntry> entries;
    const HRESULT hr = GatherInkUsageInformation(entries, progress);
    if (SUCCEEDED(hr)) {
        // counts is cleared only on success. On failure the caller's vector keeps its earlier
        // contents.
        counts.clear();
        for (const InkUsageEntry& entry : entries)
            counts.push_back(
                {entry.MarkerColor, entry.ConsumableType, entry.Color, entry.ColorText, entry.CumulativeCount});
    }
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
