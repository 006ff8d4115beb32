// What the printer's consumables support, from its ConsumableConfigCap
// document: pen-alignment mode, slot direction, anti-theft setting and the
// consumable categories it takes. Built on the caller's stack for one call.
#pragma once

#include <set>
#include <string>

#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Consumable categories.
namespace ConsumableCategories {
constexpr LONG InkCartridge = 1, InkSupply = 2, Printhead = 3, Other = 4;
}

class CConsumableConfigCapDataAdaptorHelper {
public:
    // The outputs of ExtractDataFromDoc that share a value type.
    struct AlignmentMode {
        LONG value = 0;
    };
    struct SlotDirection {
        LONG value = 0;
    };

    // Takes a reference on the cache; with none every read is E_INVALIDARG.
    explicit CConsumableConfigCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CConsumableConfigCapDataAdaptorHelper();
    CConsumableConfigCapDataAdaptorHelper(const CConsumableConfigCapDataAdaptorHelper&) = delete;
    CConsumableConfigCapDataAdaptorHelper& operator=(const CConsumableConfigCapDataAdaptorHelper&) = delete;

    // 2 manual, 3 semi-automatic, 4 automatic; 0 for an unknown text.
    HRESULT GetPenAlignmentMode(LONG& mode, ZRUtils::IProgress* progress);
    // 1 left to right, 2 right to left, 3 top to bottom; 0 for an unknown text.
    HRESULT GetPenSlotDirectionality(LONG& direction, ZRUtils::IProgress* progress);
    // True only when the setting can be read and written.
    HRESULT IsAntiTheftSupported(bool& supported, ZRUtils::IProgress* progress);
    // Adds the categories of the first ConsumableInfoCap (the set is not emptied).
    HRESULT GetSupportedConsumableCategories(std::set<LONG>& categories, ZRUtils::IProgress* progress);

    template <class Output>
    HRESULT ExtractDocumentData(const std::wstring& type, Output& output, bool openSession,
                                ZRUtils::IProgress* progress);

    HRESULT ExtractDataFromDoc(IXmlDocument* document, AlignmentMode& mode);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, SlotDirection& direction);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, bool& antiTheftSupported);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, std::set<LONG>& categories);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

}  // namespace ZRDeviceModel
