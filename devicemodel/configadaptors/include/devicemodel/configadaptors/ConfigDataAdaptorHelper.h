// The shared dictionary of the consumable adaptors: the consumable
// vocabulary's enumeration lists, the mapping of consumable elements to
// numbers, typed access to the consumable and disk-drive roots, and the
// persistent marks a printer keeps about a consumable. Built on the caller's
// stack for one call.
//
// The Map operations never fail (they answer their fallback values); the
// Access operations throw CXmlNotAccessibleException, which every adaptor
// boundary turns into a result code.
#pragma once

#include <set>

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Positions among the dd:PersistentMarkerState literals.
namespace PersistentMarkerStates {
constexpr LONG Expired = 1, Refilled = 2, NonGenuine = 3, Unsupported = 4;
}

class CConfigDataAdaptorHelper {
public:
    // Takes a reference on the cache (which must not be null).
    explicit CConfigDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CConfigDataAdaptorHelper();
    CConfigDataAdaptorHelper(const CConfigDataAdaptorHelper&) = delete;
    CConfigDataAdaptorHelper& operator=(const CConfigDataAdaptorHelper&) = delete;

    // Brand 1..7 (0 absent or unknown).
    LONG MapConsumableBrand(ZRConfigXml::dd::CConsumableLifeState lifeState);
    // State 1..51 (0 absent, 52 unknown).
    LONG MapConsumableState(ZRConfigXml::dd::CConsumableLifeState lifeState);
    // Colour 1..27 (28 unknown).
    LONG MapConsumableColor(ZRConfigXml::dd::CConsumableLabelCodesType labelCode);
    // Maximum capacity in microliters; -1 without a capacity or a known unit.
    LONG MapConsumableCapacity(ZRConfigXml::dd::CCapacity capacity);
    // Action 1..5 of the life state (0 absent or unknown).
    LONG MapConsumableStateAction(ZRConfigXml::dd::CConsumableLifeState lifeState);
    // Action 1..5 of a support message (0 absent or unknown).
    LONG MapSupportMessageAction(ZRConfigXml::dd::CSupportMessage message);
    // Type 1..6 of a support message (0 absent or unknown).
    LONG MapSupportMessageType(ZRConfigXml::dd::CSupportMessage message);
    // 2 manual, 3 semi-automatic, 4 automatic (0 unknown).
    LONG MapAlignmentMode(ZRConfigXml::dd::CAlignmentModeType mode);
    // 1..3 (0 unknown).
    LONG MapDirectionality(ZRConfigXml::dd::CConsumableSlotDirectionType direction);

    // The roots and elements of the consumable and disk-drive documents.
    ZRConfigXml::cccap::CConsumableConfigCap AccessConsumableConfigCap(IXmlDocument* document);
    ZRConfigXml::ccdyn::CConsumableConfigDyn AccessConsumableConfigDyn(IXmlDocument* document);
    ZRConfigXml::ccdyn::CProductConsumableInfo AccessProductConsumableInfo(IXmlDocument* document);
    ZRXmlBinding::ElementIterator<ZRConfigXml::ccdyn::CConsumableInfo> AccessConsumableInfoSequence(
        IXmlDocument* document);
    ZRConfigXml::rddcap::CDiskDriveCap AccessDiskDriveCap(IXmlDocument* document);
    ZRConfigXml::rdd::CDiskClaimState AccessDiskDrive(IXmlDocument* document);

    // The installed consumables whose type is in `types`, at most the number
    // of user-replaceable consumables the printer names. Passes exceptions on.
    HRESULT GetConsumableCountByType(const std::set<LONG>& types, LONG& count, ZRUtils::IProgress* progress);
    // The colour and marker state of one persistent mark (0 where absent or
    // unknown); always 0.
    HRESULT ParseConsumablePersistentState(ZRConfigXml::ccdyn::CConsumablePersistentState state, LONG& color,
                                           LONG& markerState);
    // Sets the mark's flag in the supply's entry of `color`, adding the entry
    // when there is none.
    void UpdateInkSupplyInfo(InkSupplyInfo& supply, bool consumableLevel, LONG color, LONG markerState);

    const CEnumerationMapper& ConsumableTypes() const noexcept { return m_types; }
    const CEnumerationMapper& ConsumableColors() const noexcept { return m_colors; }

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    CEnumerationMapper m_brands;
    CEnumerationMapper m_types;
    CEnumerationMapper m_states;
    CEnumerationMapper m_colors;
    CEnumerationMapper m_volumeUnits;
    CEnumerationMapper m_stateActions;
    CEnumerationMapper m_alignmentModes;
    CEnumerationMapper m_slotDirections;
    CEnumerationMapper m_supportMessageTypes;
};

}  // namespace ZRDeviceModel
