/*
 * Turns consumable data from the printer's configuration documents into numbers. Enumeration
 * literals become positions through mappers built once in the constructor, and capacities become
 * microliters. The Access helpers return required elements and throw CXmlNotAccessibleException
 * when one is missing, so callers must catch it. GetConsumableCountByType reads the dynamic
 * consumable document from the cache and counts consumables of the given types. The
 * persistent-state helpers parse each entry's color and marker state and record them as flags in
 * an InkSupplyInfo, one entry per color.
 */
#include "devicemodel/configadaptors/ConfigDataAdaptorHelper.h"

#include <algorithm>

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace dd = ZRConfigXml::dd;

namespace {

using ZRConfigXml::CZRConfigXml;

// Microliters per unit, in the order of the dd:VolumeUnits literals.
constexpr double kMicrolitersPerUnit[] = {1e-9, 295.735295625, 1, 1000, 1000, 0.001, 1e-6, 100};

// The 1-based position of an element's text, `fallback` when the text is not a literal.
template <class Element>
LONG Position(const CEnumerationMapper& mapper, const Element& element, LONG fallback)
{
    LONG value = 0;
    return SUCCEEDED(StringToEnum(mapper, element.GetValue(), value)) ? value : fallback;
}

// The life-state child `member` mapped with `mapper`: 0 when absent.
template <class Member>
LONG ChildPosition(const CEnumerationMapper& mapper, const Member& member, LONG unknown)
{
    // A missing child gives 0, while a present child with an unmapped literal gives unknown. So
    // MapConsumableState returns 0 without a state and 52 for an unmapped one.
    return member.exists() ? Position(mapper, member.first(), unknown) : 0;
}

CZRConfigXml ConfigDocument(IXmlDocument* document)
{
    // A null document throws the same not-accessible exception as a missing element, so callers
    // handle both in one way.
    if (document == nullptr)
        throw CXmlNotAccessibleException("IXmlDocument::GetDocument: document not of expected type");
    return IXmlDocument::GetDocument<CZRConfigXml>(document);
}

// The first element of `member`, or the exception named `name`.
template <class Member>
auto Required(const Member& member, const char* name)
{
    if (!member.exists()) throw CXmlNotAccessibleException(name);
    return member.first();
}

}  // namespace

// Each mapper gets its enumeration's literals plus a count. MapConsumableState and
// MapConsumableColor return one past their count (52 and 28) for literals they cannot map.
CConfigDataAdaptorHelper::CConfigDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_brands(dd::CBrandOptionsType::GetEnumerationValues(), 7),
      m_types(dd::CConsumableTypeEnumType::GetEnumerationValues(), 23),
      m_states(dd::CConsumableStateType::GetEnumerationValues(), 51),
      m_colors(dd::CConsumableLabelCodesType::GetEnumerationValues(), 27),
      m_volumeUnits(dd::CVolumeUnitsType::GetEnumerationValues(), 8),
      m_stateActions(dd::CConsumableStateActionType::GetEnumerationValues(), 5),
      m_alignmentModes(dd::CAlignmentModeType::GetEnumerationValues(), 3),
      m_slotDirections(dd::CConsumableSlotDirectionType::GetEnumerationValues(), 3),
      m_supportMessageTypes(dd::CSupportMessageTypeType::GetEnumerationValues(), 6)
{
    m_cache.Assign(cache);
}

CConfigDataAdaptorHelper::~CConfigDataAdaptorHelper() = default;

// A life state without a node gives 0, the same as a missing child.
LONG CConfigDataAdaptorHelper::MapConsumableBrand(dd::CConsumableLifeState lifeState)
{
    return lifeState.GetNode() ? ChildPosition(m_brands, lifeState.Brand, 0) : 0;
}

LONG CConfigDataAdaptorHelper::MapConsumableState(dd::CConsumableLifeState lifeState)
{
    return lifeState.GetNode() ? ChildPosition(m_states, lifeState.ConsumableState, 52) : 0;
}

LONG CConfigDataAdaptorHelper::MapConsumableColor(dd::CConsumableLabelCodesType labelCode)
{
    return Position(m_colors, labelCode, 28);
}

// Returns -1 when the maximum, the unit, or a known unit literal is missing. The microliter value
// is truncated toward zero through int64, and only its low 32 bits are kept. Example: a
// MaxCapacity of 3 in the unit at position 1 gives 3e-9, which becomes 0.
LONG CConfigDataAdaptorHelper::MapConsumableCapacity(dd::CCapacity capacity)
{
    if (!capacity.GetNode() || !capacity.MaxCapacity.exists()) return -1;
    const double maximum = static_cast<double>(capacity.MaxCapacity.first().GetLongValue());
    if (!capacity.Unit.exists()) return -1;
    const LONG unit = Position(m_volumeUnits, capacity.Unit.first(), 0);
    if (unit == 0) return -1;
    const double microliters = maximum * kMicrolitersPerUnit[unit - 1];
    return static_cast<LONG>(static_cast<std::uint32_t>(static_cast<std::int64_t>(microliters)));
}

LONG CConfigDataAdaptorHelper::MapConsumableStateAction(dd::CConsumableLifeState lifeState)
{
    return lifeState.GetNode() ? ChildPosition(m_stateActions, lifeState.ConsumableStateAction, 0) : 0;
}

// Support-message actions share the consumable-state action mapper.
LONG CConfigDataAdaptorHelper::MapSupportMessageAction(dd::CSupportMessage message)
{
    return message.GetNode() ? ChildPosition(m_stateActions, message.Action, 0) : 0;
}

LONG CConfigDataAdaptorHelper::MapSupportMessageType(dd::CSupportMessage message)
{
    return message.GetNode() ? ChildPosition(m_supportMessageTypes, message.SupportMessageType, 0) : 0;
}

// Uses StringToEnumPlusOne instead of StringToEnum; modes it cannot map give 0.
LONG CConfigDataAdaptorHelper::MapAlignmentMode(dd::CAlignmentModeType mode)
{
    LONG value = 0;
    return SUCCEEDED(StringToEnumPlusOne(m_alignmentModes, mode.GetValue(), value)) ? value : 0;
}

LONG CConfigDataAdaptorHelper::MapDirectionality(dd::CConsumableSlotDirectionType direction)
{
    return Position(m_slotDirections, direction, 0);
}

ZRConfigXml::cccap::CConsumableConfigCap CConfigDataAdaptorHelper::AccessConsumableConfigCap(IXmlDocument* document)
{
    return Required(ConfigDocument(document).ConsumableConfigCap, "ZRConfigXml::cccap::CConsumableConfigCap");
}

ZRConfigXml::ccdyn::CConsumableConfigDyn CConfigDataAdaptorHelper::AccessConsumableConfigDyn(IXmlDocument* document)
{
    return Required(ConfigDocument(document).ConsumableConfigDyn, "ZRConfigXml::ccdyn::CConsumableConfigDyn");
}

ZRConfigXml::ccdyn::CProductConsumableInfo CConfigDataAdaptorHelper::AccessProductConsumableInfo(
    IXmlDocument* document)
{
    return Required(AccessConsumableConfigDyn(document).ProductConsumableInfo,
                    "ZRConfigXml::ccdyn::CProductConsumableInfo");
}

ZRXmlBinding::ElementIterator<ZRConfigXml::ccdyn::CConsumableInfo>
CConfigDataAdaptorHelper::AccessConsumableInfoSequence(IXmlDocument* document)
{
    const auto root = AccessConsumableConfigDyn(document);
    // Called only so that it throws when there is no ConsumableInfo; the returned iterator starts
    // at the first ConsumableInfo.
    Required(root.ConsumableInfo, "ZRConfigXml::ccdyn::CConsumableInfo");
    return root.ConsumableInfo.all();
}

ZRConfigXml::rddcap::CDiskDriveCap CConfigDataAdaptorHelper::AccessDiskDriveCap(IXmlDocument* document)
{
    return Required(ConfigDocument(document).DiskDriveCap, "ZRConfigXml::rddcap::CDiskDriveCap");
}

ZRConfigXml::rdd::CDiskClaimState CConfigDataAdaptorHelper::AccessDiskDrive(IXmlDocument* document)
{
    return Required(ConfigDocument(document).DiskClaimState, "ZRConfigXml::rdd::CDiskClaimState");
}

// count is 0 on failure. Counts the ConsumableInfo entries whose type position is in types,
// skipping entries without a type. The count is capped at NumOfUserReplaceableConsumables when
// that is given; e.g. 5 matches with a limit of 4 give 4. A type literal the mapper cannot map has
// position 0, so it is counted only when types holds 0.
HRESULT CConfigDataAdaptorHelper::GetConsumableCountByType(const std::set<LONG>& types, LONG& count,
                                                           ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptorHelper::GetConsumableCountByType");
    count = 0;
    std::uint32_t limit = 0xFFFFFFFFu;
    CXmlDocumentRef document;
    const HRESULT hr = m_cache->GetDocument(L"kovr:qmKovrConsumableConfigDyn", &document, progress);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR,
               L"CConfigDataAdaptorHelper::GetConsumableCountByType Unable to retrieve ConsumableConfigDyn resource "
               L"HR = 0x%08X",
               static_cast<unsigned>(hr));
        return zrLog.SetResult(hr);
    }
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    const auto product = AccessProductConsumableInfo(document.get());
    if (product.NumOfUserReplaceableConsumables.exists())
        limit = static_cast<std::uint32_t>(product.NumOfUserReplaceableConsumables.first().GetIntValue());
    std::uint32_t found = 0;
    const auto root = AccessConsumableConfigDyn(document.get());
    for (auto it = root.ConsumableInfo.all(); !it.atEnd(); it.next()) {
        const auto info = it.current();
        if (!info.ConsumableTypeEnum.exists()) continue;
        if (types.count(Position(m_types, info.ConsumableTypeEnum.first(), 0)) != 0) ++found;
    }
    count = static_cast<LONG>(std::min(found, limit));
    return zrLog.SetResult(S_OK);
}

// Both outputs start at 0 and stay 0 when their element is missing. A label code the color mapper
// cannot map gives 28. A failed marker mapping is logged by its kind and resets markerState to 0,
// while the method still returns S_OK.
HRESULT CConfigDataAdaptorHelper::ParseConsumablePersistentState(ZRConfigXml::ccdyn::CConsumablePersistentState state,
                                                                 LONG& color, LONG& markerState)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptorHelper::ParseConsumablePersistentState");
    color = 0;
    markerState = 0;
    if (state.ConsumableLabelCode.exists()) color = MapConsumableColor(state.ConsumableLabelCode.first());
    if (state.PersistentMarkerState.exists()) {
        // Built on each call from the persistent-marker literals with a count of 4.
        const CEnumerationMapper markers(dd::CPersistentMarkerStateType::GetEnumerationValues(), 4);
        const HRESULT hr = StringToEnum(markers, state.PersistentMarkerState.first().GetValue(), markerState);
        if (hr == E_FAIL)
            ZR_LOG(ZRLogging::LOG_ERROR, L"PersistentMarkerStateMapper does not match schema");
        else if (hr == E_INVALIDARG)
            ZR_LOG(ZRLogging::LOG_ERROR, L"Invalid value %d passed to PersistentMarkerStateMapper",
                   static_cast<int>(markerState));
        else if (FAILED(hr))
            ZR_LOG(ZRLogging::LOG_ERROR, L"Unknown failure of PersistentMarkerStateMapper, HR = 0x%08X",
                   static_cast<unsigned>(hr));
        if (FAILED(hr)) markerState = 0;
    }
    return zrLog.SetResult(S_OK);
}

// Finds the entry keyed by color, or appends one, then sets one of four flags. consumableLevel
// chooses between the Consumable pair and the Product pair, and a NonGenuine markerState picks the
// NonGenuine flag over Marked. Flags are only ever set, so repeated calls accumulate.
void CConfigDataAdaptorHelper::UpdateInkSupplyInfo(InkSupplyInfo& supply, bool consumableLevel, LONG color,
                                                   LONG markerState)
{
    auto entry = std::find_if(supply.PersistentStates.begin(), supply.PersistentStates.end(),
                              [&](const InkSupplyStateEntry& e) { return e.Key == color; });
    if (entry == supply.PersistentStates.end()) {
        InkSupplyStateEntry fresh;
        fresh.Key = color;
        entry = supply.PersistentStates.insert(supply.PersistentStates.end(), fresh);
    }
    const bool nonGenuine = markerState == PersistentMarkerStates::NonGenuine;
    if (consumableLevel)
        (nonGenuine ? entry->ConsumableNonGenuine : entry->ConsumableMarked) = true;
    else
        (nonGenuine ? entry->ProductNonGenuine : entry->ProductMarked) = true;
}

}  // namespace ZRDeviceModel
