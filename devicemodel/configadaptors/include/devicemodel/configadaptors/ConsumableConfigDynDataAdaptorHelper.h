// The printer's installed consumables from its ConsumableConfigDyn
// document: the supply records, the user-replaceable count, the product's
// extended-warranty key, the decisions the printer waits for and their
// acknowledgement, and the cartridge anti-theft setting. Also reads the
// internal-print pages a printer lets a client start. Built on the caller's
// stack for one call; no exception leaves it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Kinds of a pending action.
namespace ConsumableActionKinds {
constexpr LONG ConsumableState = 1, SupportMessage = 2;
}

class CConsumableConfigDynDataAdaptorHelper {
public:
    // The outputs of ExtractDataFromDoc that share a value type.
    struct ConsumablesCount {
        LONG value = 0;
    };
    struct WarrantyKey {
        std::wstring& value;
    };
    struct AntiTheftMode {
        bool enabled = false;
    };
    struct SuppliesAndActions {
        InkSupplyInfos& supplies;
        std::vector<PendingConsumableAction>& actions;
    };

    // Takes a reference on the cache (may be null: every read is then E_INVALIDARG).
    explicit CConsumableConfigDynDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CConsumableConfigDynDataAdaptorHelper();
    CConsumableConfigDynDataAdaptorHelper(const CConsumableConfigDynDataAdaptorHelper&) = delete;
    CConsumableConfigDynDataAdaptorHelper& operator=(const CConsumableConfigDynDataAdaptorHelper&) = delete;

    // Reads inside a cache session of its own.
    HRESULT GetInkSupplyInfos(InkSupplyInfos* infos, ZRUtils::IProgress* progress);
    HRESULT GetConsumablesCount(LONG* count, ZRUtils::IProgress* progress);
    // The key as decimal text; never logged.
    HRESULT GetExtendedWarrantyKey(std::wstring& key, ZRUtils::IProgress* progress);

    HRESULT GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions, ZRUtils::IProgress* progress);
    // One fetch for both; the result is the actions' read.
    HRESULT GetInkSupplyInfoAndActions(InkSupplyInfos& infos, std::vector<PendingConsumableAction>& actions,
                                       ZRUtils::IProgress* progress);
    // The acknowledgement document for the caller to send; entries whose
    // values do not convert are left out (the last conversion's result).
    HRESULT GetConsumableActionAcknowledgmentPayload(const std::vector<ConsumableActionAcknowledgment>& actions,
                                                     IXmlDocument** payload);
    HRESULT GetAntiTheftMode(bool* enabled, ZRUtils::IProgress* progress);
    HRESULT ConstructATheftEnablePayload(bool enable, IXmlDocument** payload);
    HRESULT SetAntiTheftMode(ZRIOStack::IHTTPClient* client, bool enable, ZRUtils::IProgress* progress);

    // 1-based positions of an icon's shape and rotation (0 unknown).
    LONG MapIconShapes(ZRConfigXml::dd::CShapeType shape);
    LONG MapIconRotations(ZRConfigXml::dd::CRotationType rotation);
    // 0x00BBGGRR.
    static LONG ConvertRGBColor(const ZRConfigXml::dd::CRGBColor& color);

    template <class Output>
    HRESULT ExtractDocumentData(const std::wstring& type, Output& output, bool openSession,
                                ZRUtils::IProgress* progress);

    HRESULT ExtractDataFromDoc(IXmlDocument* document, InkSupplyInfos& infos);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, ConsumablesCount& count);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, WarrantyKey& key);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, std::vector<PendingConsumableAction>& actions);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, SuppliesAndActions& both);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, AntiTheftMode& mode);
    // The page types of an InternalPrintCap document (a Kovr-set document)
    // that a client may start: the last JobType's mapping is the result.
    // Throws CXmlNotAccessibleException for a document of another set.
    HRESULT ExtractDataFromDoc(IXmlDocument* document, std::set<int>& pages);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    CEnumerationMapper m_states;
    CEnumerationMapper m_stateActions;
    CEnumerationMapper m_supportMessageTypes;
    CEnumerationMapper m_shapes;
    CEnumerationMapper m_rotations;
};

}  // namespace ZRDeviceModel
