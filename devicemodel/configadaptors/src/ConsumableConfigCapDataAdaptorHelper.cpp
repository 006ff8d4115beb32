/*
 * Answers capability questions about consumables from the kovr:qmKovrConsumableConfigCap document:
 * the pen alignment mode, the slot direction, whether anti-theft can be written, and which
 * consumable categories the printer takes. Each public getter calls the templated
 * ExtractDocumentData with an output of a distinct type, and the ExtractDataFromDoc overloads
 * below each take one of those types. They walk the document through a CConfigDataAdaptorHelper
 * built on the same cache. Every reader resets its output first, except the category reader, which
 * only adds.
 */
#include "devicemodel/configadaptors/ConsumableConfigCapDataAdaptorHelper.h"

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/configadaptors/ConfigDataAdaptorHelper.h"
#include "devicemodel/configadaptors/ExtractDocumentData.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

constexpr const wchar_t* kConsumableConfigCap = L"kovr:qmKovrConsumableConfigCap";

// The category of a dd:ConsumableTypeEnum position.
LONG CategoryOf(LONG type)
{
    // Introductory variants fold into the same category as their regular kind. Every type not
    // listed here falls to Other.
    switch (type) {
    case ConsumableTypes::InkCartridge:
    case ConsumableTypes::IntroInkCartridge: return ConsumableCategories::InkCartridge;
    case ConsumableTypes::Ink:
    case ConsumableTypes::IntroInkSupply: return ConsumableCategories::InkSupply;
    case ConsumableTypes::Printhead:
    case ConsumableTypes::IntroPrinthead: return ConsumableCategories::Printhead;
    default: return ConsumableCategories::Other;
    }
}

}  // namespace

CConsumableConfigCapDataAdaptorHelper::CConsumableConfigCapDataAdaptorHelper(IXmlDocumentCache* cache)
{
    // The cache is held in m_cache and handed to every CConfigDataAdaptorHelper the readers build.
    m_cache.Assign(cache);
}

CConsumableConfigCapDataAdaptorHelper::~CConsumableConfigCapDataAdaptorHelper() = default;

template <class Output>
HRESULT CConsumableConfigCapDataAdaptorHelper::ExtractDocumentData(const std::wstring& type, Output& output,
                                                                   bool openSession, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::ExtractDocumentData");
    // The template is defined only in this file, and the getters below are its only callers shown.
    return zrLog.SetResult(ExtractDocumentDataT(this, m_cache.Get(), type, output, openSession, progress));
}

HRESULT CConsumableConfigCapDataAdaptorHelper::GetPenAlignmentMode(LONG& mode, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::GetPenAlignmentMode");
    AlignmentMode out;
    const HRESULT hr = ExtractDocumentData(kConsumableConfigCap, out, false, progress);
    // Copied whatever `hr` says. The reader sets 0 before it looks for elements, so a missing
    // element reports 0.
    mode = out.value;
    return zrLog.SetResult(hr);
}

HRESULT CConsumableConfigCapDataAdaptorHelper::GetPenSlotDirectionality(LONG& direction, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::GetPenSlotDirectionality");
    SlotDirection out;
    const HRESULT hr = ExtractDocumentData(kConsumableConfigCap, out, false, progress);
    // As with the alignment mode, the value is copied whatever `hr` says, and a missing element
    // reports 0.
    direction = out.value;
    return zrLog.SetResult(hr);
}

HRESULT CConsumableConfigCapDataAdaptorHelper::IsAntiTheftSupported(bool& supported, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::IsAntiTheftSupported");
    return zrLog.SetResult(ExtractDocumentData(kConsumableConfigCap, supported, false, progress));
}

HRESULT CConsumableConfigCapDataAdaptorHelper::GetSupportedConsumableCategories(std::set<LONG>& categories,
                                                                                ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::GetSupportedConsumableCategories");
    return zrLog.SetResult(ExtractDocumentData(kConsumableConfigCap, categories, false, progress));
}

HRESULT CConsumableConfigCapDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, AlignmentMode& mode)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::ExtractDataFromDoc");
    mode.value = 0;
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    const auto root = dictionary.AccessConsumableConfigCap(document);
    // A missing product capability or alignment element gives DM_E_ELEMENT_MISSING, with the mode
    // left at 0.
    if (!root.ProductConsumableInfoCap.exists()) return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    const auto product = root.ProductConsumableInfoCap.first();
    if (!product.AlignmentModeSupport.exists() || !product.AlignmentModeSupport.first().AlignmentMode.exists())
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    // Only the first AlignmentMode element is mapped; its mapped value is stored as it comes and
    // the result is S_OK.
    mode.value = dictionary.MapAlignmentMode(product.AlignmentModeSupport.first().AlignmentMode.first());
    return zrLog.SetResult(S_OK);
}

HRESULT CConsumableConfigCapDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, SlotDirection& direction)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::ExtractDataFromDoc");
    direction.value = 0;
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    const auto root = dictionary.AccessConsumableConfigCap(document);
    if (!root.ProductConsumableInfoCap.exists()) return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    const auto product = root.ProductConsumableInfoCap.first();
    if (!product.ConsumableSlotDirectionSupport.exists() ||
        !product.ConsumableSlotDirectionSupport.first().ConsumableSlotDirection.exists())
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    direction.value =
        dictionary.MapDirectionality(product.ConsumableSlotDirectionSupport.first().ConsumableSlotDirection.first());
    return zrLog.SetResult(S_OK);
}

HRESULT CConsumableConfigCapDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, bool& antiTheftSupported)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::ExtractDataFromDoc");
    antiTheftSupported = false;
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    const auto root = dictionary.AccessConsumableConfigCap(document);
    // A missing ProductConsumableInfoCap is an error, but a missing AntiTheftModeSupport is a
    // plain "not supported" with S_OK.
    if (!root.ProductConsumableInfoCap.exists()) return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    const auto product = root.ProductConsumableInfoCap.first();
    if (product.AntiTheftModeSupport.exists()) {
        const auto support = product.AntiTheftModeSupport.first();
        // Only an access attribute that is present and exactly L"readWrite" counts. A support
        // element without it, or with another value, gives false with S_OK.
        antiTheftSupported = support.access.exists() && support.access.get() == L"readWrite";
    }
    return zrLog.SetResult(S_OK);
}

// Adds to `categories` without clearing it.
HRESULT CConsumableConfigCapDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, std::set<LONG>& categories)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConsumableConfigCapDataAdaptorHelper::ExtractDataFromDoc");
    CConfigDataAdaptorHelper dictionary(m_cache.Get());
    const auto root = dictionary.AccessConsumableConfigCap(document);
    if (!root.ConsumableInfoCap.exists()) return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    const auto info = root.ConsumableInfoCap.first();
    if (!info.ConsumableTypeEnumSupport.exists() ||
        !info.ConsumableTypeEnumSupport.first().ConsumableTypeEnum.exists())
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    const CEnumerationMapper types(ZRConfigXml::dd::CConsumableTypeEnumType::GetEnumerationValues(), 23);
    for (auto it = info.ConsumableTypeEnumSupport.first().ConsumableTypeEnum.all(); !it.atEnd(); it.next()) {
        LONG type = 0;
        // Text that does not map is skipped silently, and the set collapses duplicates:
        // InkCartridge and IntroInkCartridge entries both give the single InkCartridge category.
        // The result is S_OK even when nothing mapped.
        if (SUCCEEDED(StringToEnum(types, it.current().GetValue(), type))) categories.insert(CategoryOf(type));
    }
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceModel
