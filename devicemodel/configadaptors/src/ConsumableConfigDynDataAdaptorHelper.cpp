/*
 * Reads the kovr:qmKovrConsumableConfigDyn document into supply records, the user-replaceable
 * consumable count and the extended-warranty key, and maps icon shapes, rotations and RGB colours.
 * The constructor builds the state, state-action, support-message-type, shape and rotation mappers
 * once; they are shared with the action and anti-theft readers and payload builders of the same
 * class. Public getters call the templated ExtractDocumentData with an output type. That template,
 * defined here, is also instantiated explicitly for the output types used by those other readers.
 * The supply reader fills each supply from its own ConsumableInfo, then applies the product-wide
 * persistent states and supported-consumable lists to the supplies already collected.
 */
#include "devicemodel/configadaptors/ConsumableConfigDynDataAdaptorHelper.h"

#include <string>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/configadaptors/ConfigDataAdaptorHelper.h"
#include "devicemodel/configadaptors/ExtractDocumentData.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "devicemodel/configadaptors/ProductUsageDynDataAdaptorHelper_Config.h"
#include "io/TraceSecrets.h"
#include "schemas/binding/Exceptions.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace dd = ZRConfigXml::dd;
namespace ccdyn = ZRConfigXml::ccdyn;

namespace {

constexpr const wchar_t* kConsumableConfigDyn = L"kovr:qmKovrConsumableConfigDyn";

// The decimal number at the start of a station text, plus one.
LONG StationNumberOf(const std::wstring& station)
{
    // Only leading digits count, and the scan stops at the first non-digit: "2" gives 3, "12B"
    // gives 13, and an empty or non-numeric text gives 1.
    LONG number = 0;
    for (wchar_t c : station) {
        if (c < L'0' || c > L'9') break;
        number = number * 10 + (c - L'0');
    }
    return number + 1;
}

// Printers write the expiration as a date ("2027-05-31", maybe with a zone),
// which the date-time reader refuses: it is read as the start of that day.
// A text that is neither form throws the reader's exception.
ZRXmlBinding::DateTime ReadDate(const ZRConfigXml::dd::CDateType& element)
{
    const std::wstring text = element.GetValue();
    try {
        return ZRXmlBinding::ParseDateTime(text);
    } catch (const ZRXmlBinding::StringParseException&) {
        // The month dash is searched from index 1, so a sign in front of the year is not taken for
        // it; the day dash is searched after the month dash.
        const std::size_t month = text.find(L'-', 1);
        const std::size_t day = month == std::wstring::npos ? month : text.find(L'-', month + 1);
        // Falls back to the original exception when there is no second dash, when a time part
        // ('T') already exists, or when fewer than two characters follow the day dash.
        if (day == std::wstring::npos || text.find(L'T') != std::wstring::npos || day + 3 > text.size()) throw;
        std::wstring dateTime = text;
        // The time goes right after the two day digits and before any zone suffix, so a text of
        // the form YYYY-MM-DDZ becomes YYYY-MM-DDT00:00:00Z.
        dateTime.insert(day + 3, L"T00:00:00");
        try {
            return ZRXmlBinding::ParseDateTime(dateTime);
        } catch (const ZRXmlBinding::StringParseException&) {
        }
        // Reached only when the patched text also fails. `throw;` rethrows the first parse's
        // exception, since that is the one being handled by the outer catch.
        throw;
    }
}

bool IsPrinthead(LONG type)
{
    return type == ConsumableTypes::Printhead || type == ConsumableTypes::IntroPrinthead;
}

}  // namespace

// The same mappers serve text-to-value reads and value-to-text writes across the class.
CConsumableConfigDynDataAdaptorHelper::CConsumableConfigDynDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_states(dd::CConsumableStateType::GetEnumerationValues(), 51),
      m_stateActions(dd::CConsumableStateActionType::GetEnumerationValues(), 5),
      m_supportMessageTypes(dd::CSupportMessageTypeType::GetEnumerationValues(), 6),
      m_shapes(dd::CShapeType::GetEnumerationValues(), 20),
      m_rotations(dd::CRotationType::GetEnumerationValues(), 8)
{
    m_cache.Assign(cache);
}

CConsumableConfigDynDataAdaptorHelper::~CConsumableConfigDynDataAdaptorHelper() = default;

template <class Output>
HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDocumentData(const std::wstring& type, Output& output,
                                                                   bool openSession, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDocumentData");
    return zrLog.SetResult(ExtractDocumentDataT(this, m_cache.Get(), type, output, openSession, progress));
}

// The readers of the actions and the anti-theft mode live in their own file.
template HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDocumentData(const std::wstring&,
                                                                            std::vector<PendingConsumableAction>&,
                                                                            bool, ZRUtils::IProgress*);
// The template body exists only in this file, so these explicit instantiations are what let the
// action and anti-theft readers in the other file link. A new output type used there needs a line
// here too.
template HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDocumentData(const std::wstring&, SuppliesAndActions&,
                                                                            bool, ZRUtils::IProgress*);
template HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDocumentData(const std::wstring&, AntiTheftMode&, bool,
                                                                            ZRUtils::IProgress*);

HRESULT CConsumableConfigDynDataAdaptorHelper::GetInkSupplyInfos(InkSupplyInfos* infos, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetInkSupplyInfos");
    if (infos == nullptr) return zrLog.SetResult(E_POINTER);
    // This is the only getter here that passes true for openSession.
    return zrLog.SetResult(ExtractDocumentData(kConsumableConfigDyn, *infos, true, progress));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetConsumablesCount(LONG* count, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetConsumablesCount");
    if (count == nullptr) return zrLog.SetResult(E_POINTER);
    ConsumablesCount out;
    const HRESULT hr = ExtractDocumentData(kConsumableConfigDyn, out, false, progress);
    *count = out.value;
    return zrLog.SetResult(hr);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetExtendedWarrantyKey(std::wstring& key, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetExtendedWarrantyKey");
    // The warranty-key reader below sets `value` of this wrapper.
    WarrantyKey out{key};
    return zrLog.SetResult(ExtractDocumentData(kConsumableConfigDyn, out, false, progress));
}

LONG CConsumableConfigDynDataAdaptorHelper::MapIconShapes(dd::CShapeType shape)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::MapIconShapes");
    LONG value = 0;
    // Text the shape mapper does not know gives 0; the rotation mapping below follows the same
    // rule.
    return SUCCEEDED(StringToEnum(m_shapes, shape.GetValue(), value)) ? value : 0;
}

LONG CConsumableConfigDynDataAdaptorHelper::MapIconRotations(dd::CRotationType rotation)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::MapIconRotations");
    LONG value = 0;
    return SUCCEEDED(StringToEnum(m_rotations, rotation.GetValue(), value)) ? value : 0;
}

LONG CConsumableConfigDynDataAdaptorHelper::ConvertRGBColor(const dd::CRGBColor& color)
{
    const auto channel = [](const auto& member) -> std::uint32_t {
        // Each channel is masked to its low 8 bits, so 300 becomes 44; a missing channel counts as
        // 0.
        return member.exists() ? static_cast<std::uint32_t>(member.first().GetIntValue()) & 0xFFu : 0u;
    };
    // Packs as 0x00BBGGRR: Red 255, Green 128, Blue 0 gives 128*256 + 255 = 33023.
    return static_cast<LONG>(channel(color.Blue) * 65536u + channel(color.Green) * 256u + channel(color.Red));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, InkSupplyInfos& infos)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    infos.MarkingAgentSubscriptionLevel = 0;
    infos.Supplies.clear();
    // Each mapping and parse below overwrites this, so the returned code is that of the last one
    // done, or DM_E_ELEMENT_MISSING when none ran.
    HRESULT hr = DM_E_ELEMENT_MISSING;
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    const CEnumerationMapper& types = dictionary.ConsumableTypes();
    const auto root = dictionary.AccessConsumableConfigDyn(document);
    // The count is only an upper bound, because entries without a ConsumableTypeEnum are skipped.
    infos.Supplies.reserve(static_cast<std::size_t>(root.ConsumableInfo.count()));

    for (auto it = root.ConsumableInfo.all(); !it.atEnd(); it.next()) {
        const ccdyn::CConsumableInfo info = it.current();
        if (!info.ConsumableTypeEnum.exists()) continue;
        InkSupplyInfo supply;
        LONG type = 0;
        // A supply is kept whether or not its type maps; the mapping result only affects `hr`.
        hr = StringToEnum(types, info.ConsumableTypeEnum.first().GetValue(), type);
        supply.ConsumableType = type;
        supply.IsIntroductory = type == ConsumableTypes::IntroInkSupply || type == ConsumableTypes::IntroInkCartridge;
        if (info.ConsumableSelectibilityNumber.exists())
            supply.SelectabilityNumber = info.ConsumableSelectibilityNumber.first().GetValue();
        if (info.ConsumableLabelCode.exists())
            supply.Color = dictionary.MapConsumableColor(info.ConsumableLabelCode.first());
        if (info.ConsumableFamilyName.exists()) supply.FamilyName = info.ConsumableFamilyName.first().GetValue();
        if (info.Capacity.exists()) supply.Capacity = dictionary.MapConsumableCapacity(info.Capacity.first());
        if (info.ConsumableLifeState.exists()) {
            const auto life = info.ConsumableLifeState.first();
            supply.ConsumableState = dictionary.MapConsumableState(life);
            supply.Brand = dictionary.MapConsumableBrand(life);
            supply.AcknowledgeRequired = dictionary.MapConsumableStateAction(life) == 1;
            if (life.IsSubscription.exists())
                supply.IsSubscription = life.IsSubscription.first().GetBooleanValue() ? 1 : 0;
        }
        if (info.SupportMessage.exists()) {
            const auto message = info.SupportMessage.first();
            supply.SupportMessageType = dictionary.MapSupportMessageType(message);
            supply.SupportMessageValue = message.Value.exists() ? message.Value.first().GetIntValue() : 0;
            supply.SupportMessageAction = dictionary.MapSupportMessageAction(message);
        }
        // The cast truncates the double toward zero: 42.9 becomes 42.
        if (info.ConsumablePercentageLevelRemaining.exists())
            supply.PercentRemaining =
                static_cast<std::int32_t>(info.ConsumablePercentageLevelRemaining.first().GetDoubleValue());
        if (info.ConsumableStation.exists()) {
            supply.Station = info.ConsumableStation.first().GetValue();
            supply.StationNumber = StationNumberOf(supply.Station);
        }
        if (info.ProductNumber.exists()) supply.ProductNumber = info.ProductNumber.first().GetValue();
        if (info.SerialNumber.exists()) supply.SerialNumber = info.SerialNumber.first().GetValue();
        if (info.ConsumableID.exists()) supply.ConsumableId = info.ConsumableID.first().GetValue();
        if (info.ConsumableIcon.exists()) {
            const auto icon = info.ConsumableIcon.first();
            if (icon.Shape.exists()) supply.IconShape = MapIconShapes(icon.Shape.first());
            if (icon.Rotation.exists()) supply.IconRotation = MapIconRotations(icon.Rotation.first());
            if (icon.FillColor.exists()) supply.FillColor = ConvertRGBColor(icon.FillColor.first());
            if (icon.OutlineColor.exists()) supply.OutlineColor = ConvertRGBColor(icon.OutlineColor.first());
            if (icon.BackGroundColor.exists()) supply.BackgroundColor = ConvertRGBColor(icon.BackGroundColor.first());
            if (icon.RGBTextColor.exists()) supply.TextColor = ConvertRGBColor(icon.RGBTextColor.first());
            if (icon.Label.exists()) supply.IconLabel = icon.Label.first().GetValue();
        }
        if (info.ExpirationDate.exists()) {
            try {
                // A date that cannot be read is logged, and the ExpirationDate fields stay as the
                // new supply had them; the supply is still added.
                const ZRXmlBinding::DateTime date = ReadDate(info.ExpirationDate.first());
                supply.ExpirationDate.wYear = static_cast<WORD>(date.year);
                supply.ExpirationDate.wMonth = static_cast<WORD>(date.month);
                supply.ExpirationDate.wDay = static_cast<WORD>(date.day);
            } catch (const ZRXmlBinding::StringParseException& e) {
                ZR_LOG(ZRLogging::LOG_EXCEPTION,
                       L"CConsumableConfigDynDataAdaptorHelper::GetInkSupplyCount caught an "
                       L"altova::StringParseException on %S",
                       e.what());
            }
        }
        for (auto state = info.ConsumablePersistentState.all(); !state.atEnd(); state.next()) {
            LONG color = 0;
            LONG marker = 0;
            hr = dictionary.ParseConsumablePersistentState(state.current(), color, marker);
            // Per-supply states apply only when both colour and marker parsed to non-zero, and are
            // passed with true; the product-wide states below pass false.
            if (color != 0 && marker != 0) dictionary.UpdateInkSupplyInfo(supply, true, color, marker);
        }
        infos.Supplies.push_back(std::move(supply));
    }

    // Without ProductConsumableInfo the supplies are returned as collected.
    if (!root.ProductConsumableInfo.exists()) return zrLog.SetResult(hr);
    const auto product = root.ProductConsumableInfo.first();
    if (product.MarkingAgentSubscriptionLevel.exists())
        infos.MarkingAgentSubscriptionLevel =
            static_cast<std::int32_t>(product.MarkingAgentSubscriptionLevel.first().GetIntValue());
    if (product.ConsumablesPersistentState.exists()) {
        const auto states = product.ConsumablesPersistentState.first();
        for (auto state = states.ConsumablePersistentState.all(); !state.atEnd(); state.next()) {
            LONG color = 0;
            LONG marker = 0;
            hr = dictionary.ParseConsumablePersistentState(state.current(), color, marker);
            if (color == 0 || marker == 0) continue;
            // A product-wide state reaches every printhead supply whose marker-colour bits share
            // at least one bit with the state colour's bits, so one state can update several
            // printheads.
            const std::uint32_t stateBits = MapInkSupplyColorToMarkerColor(color);
            for (InkSupplyInfo& supply : infos.Supplies)
                if (IsPrinthead(supply.ConsumableType) && (MapInkSupplyColorToMarkerColor(supply.Color) & stateBits))
                    dictionary.UpdateInkSupplyInfo(supply, false, color, marker);
        }
    }
    if (product.SupportedConsumables.exists() && product.SupportedConsumables.first().SupportedConsumable.exists()) {
        const CEnumerationMapper usages(dd::CConsumableUsageTypeType::GetEnumerationValues(), 6);
        const auto supported = product.SupportedConsumables.first();
        for (auto it = supported.SupportedConsumable.all(); !it.atEnd(); it.next()) {
            const ccdyn::CSupportedConsumable candidate = it.current();
            if (!candidate.ConsumableTypeEnum.exists()) continue;
            LONG type = 0;
            hr = StringToEnum(types, candidate.ConsumableTypeEnum.first().GetValue(), type);
            // A candidate is skipped if its type does not map or it has no label code.
            if (FAILED(hr) || !candidate.ConsumableLabelCode.exists()) continue;
            const LONG color = dictionary.MapConsumableColor(candidate.ConsumableLabelCode.first());
            if (color == 28) continue;
            // Every supply with the same type and colour gets the candidate's entries, so two
            // matching supplies each receive their own copies.
            for (InkSupplyInfo& supply : infos.Supplies) {
                if (supply.ConsumableType != type || supply.Color != color) continue;
                for (auto entry = candidate.SupportedConsumableInfo.all(); !entry.atEnd(); entry.next()) {
                    const ccdyn::CSupportedConsumableInfo fit = entry.current();
                    if (!fit.ConsumableSelectibilityNumber.exists()) continue;
                    // This `product` is the new entry; it hides the ProductConsumableInfo of the
                    // same name inside this loop.
                    SupportedConsumableEntry product;
                    product.SelectabilityNumber = fit.ConsumableSelectibilityNumber.first().GetValue();
                    // Entries with an empty selectability number are left out.
                    if (product.SelectabilityNumber.empty()) continue;
                    if (fit.ConsumableUsageType.exists())
                        hr = StringToEnum(usages, fit.ConsumableUsageType.first().GetValue(), product.UsageType);
                    supply.SupportedConsumables.push_back(std::move(product));
                }
            }
        }
    }
    return zrLog.SetResult(hr);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, ConsumablesCount& count)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    count.value = 0;
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    const auto product = dictionary.AccessProductConsumableInfo(document);
    // Without the count element the result is DM_E_ELEMENT_MISSING, with the count left at 0.
    if (!product.NumOfUserReplaceableConsumables.exists()) return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    count.value = product.NumOfUserReplaceableConsumables.first().GetIntValue();
    return zrLog.SetResult(S_OK);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, WarrantyKey& key)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    const auto root = dictionary.AccessConsumableConfigDyn(document);
    if (!root.ProductConsumableInfo.exists() || !root.ProductConsumableInfo.first().IK.exists())
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    // The conversion's own message would carry the key's text: not logged.
    std::int64_t number = 0;
    try {
        // The IK is read as a 64-bit integer and turned back into decimal text, so the caller gets
        // text made from the number rather than the element's own text.
        number = root.ProductConsumableInfo.first().IK.first().GetLongValue();
    } catch (const ZRXmlBinding::ConversionException&) {
        return zrLog.SetResult(E_FAIL);
    }
    key.value = std::to_wstring(number);
    // Registered only on success, and only after the text is final, so the registered value is the
    // one returned.
    ZRIOStack::RegisterTraceSecret(key.value);
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceModel
