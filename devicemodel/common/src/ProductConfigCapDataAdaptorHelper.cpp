/*
 * Answers what the device's product configuration supports, read from the cached capability
 * document. Each public query resets its output where needed and passes a lambda to
 * ReadSettingsCap. ReadSettingsCap fetches the document, finds the ProductConfigCap root and
 * returns the lambda's result. Auto-off times become positions in the schema's AutoOffTime
 * enumeration, while country, region and language names are returned as text.
 */
#include "devicemodel/common/ProductConfigCapDataAdaptorHelper.h"

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

// The 29-entry mapper turns AutoOffTime literals into their enumeration positions for the interval
// query.
CProductConfigCapDataAdaptorHelper::CProductConfigCapDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_autoOffTimes(ZRKovrXml::dd::CAutoOffTimeType::GetEnumerationValues(), 29)
{
    m_cache.Assign(cache);
}

CProductConfigCapDataAdaptorHelper::~CProductConfigCapDataAdaptorHelper() = default;

// Fetches the capability document; `read` gets the root and answers the
// result (0x83E8E8EA stays when the root is missing).
template <class Read>
HRESULT CProductConfigCapDataAdaptorHelper::ReadSettingsCap(ZRUtils::IProgress* progress, Read read)
{
    if (!m_cache) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef document;
    // Fetched by its ProductConfigCap resource type name, with the caller's progress sink passed
    // to the cache.
    HRESULT hr = m_cache->GetDocument(L"kovr:qmKovrProductConfigCap", &document, progress);
    if (FAILED(hr)) return hr;
    if (!document) return E_POINTER;
    hr = DM_E_ELEMENT_MISSING;
    try {
        const auto kovr = IXmlDocument::GetDocument<ZRKovrXml::CZRKovrXml>(document.get());
        if (kovr.ProductConfigCap.exists()) hr = read(kovr.ProductConfigCap.first());
    } catch (...) {
        // Any exception, from the binding or from the lambda, becomes DM_E_PARSE.
        hr = DM_E_PARSE;
    }
    return hr;
}

HRESULT CProductConfigCapDataAdaptorHelper::IsAutoOffSupported(bool& supported, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigCapDataAdaptorHelper::IsAutoOffSupported");
    // Preset so that every failure leaves false.
    supported = false;
    return zrLog.SetResult(ReadSettingsCap(progress, [&](const ZRKovrXml::prdcfgcap2::CProductConfigCap& root) {
        if (root.ProductSettingsCap.exists()) {
            const auto settings = root.ProductSettingsCap.first();
            // True only when AutoOffTimeSupport lists at least one AutoOffTime. A missing
            // ProductSettingsCap still succeeds with false.
            supported =
                settings.AutoOffTimeSupport.exists() && settings.AutoOffTimeSupport.first().AutoOffTime.exists();
        }
        return S_OK;
    }));
}

HRESULT CProductConfigCapDataAdaptorHelper::GetSupportedIntervals(std::set<LONG>& intervals,
                                                                  ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigCapDataAdaptorHelper::GetSupportedIntervals");
    // Cleared first, so after a failure the set is empty or holds only what was read before an
    // exception.
    intervals.clear();
    return zrLog.SetResult(ReadSettingsCap(progress, [&](const ZRKovrXml::prdcfgcap2::CProductConfigCap& root) {
        if (!root.ProductSettingsCap.exists() || !root.ProductSettingsCap.first().AutoOffTimeSupport.exists())
            return DM_E_ELEMENT_MISSING;
        const auto support = root.ProductSettingsCap.first().AutoOffTimeSupport.first();
        if (!support.AutoOffTime.exists()) return DM_E_ELEMENT_MISSING;
        for (auto it = support.AutoOffTime.all(); !it.atEnd(); it.next()) {
            LONG position = 0;
            // Literals the mapper doesn't know are skipped instead of failing the query; the set
            // holds enumeration positions.
            if (SUCCEEDED(StringToEnum(m_autoOffTimes, it.current().GetValue(), position)))
                intervals.insert(position);
        }
        return S_OK;
    }));
}

HRESULT CProductConfigCapDataAdaptorHelper::GetSupportedCountryAndRegionNames(std::list<std::wstring>& names,
                                                                              ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigCapDataAdaptorHelper::GetSupportedCountryAndRegionNames");
    // names is not cleared, so found names are appended to what the caller passed; empty values
    // are skipped.
    return zrLog.SetResult(ReadSettingsCap(progress, [&](const ZRKovrXml::prdcfgcap2::CProductConfigCap& root) {
        if (!root.ProductSettingsCap.exists() ||
            !root.ProductSettingsCap.first().CountryAndRegionNameSupport.exists())
            return DM_E_ELEMENT_MISSING;
        const auto support = root.ProductSettingsCap.first().CountryAndRegionNameSupport.first();
        if (!support.CountryAndRegionName.exists()) return DM_E_ELEMENT_MISSING;
        for (auto it = support.CountryAndRegionName.all(); !it.atEnd(); it.next()) {
            const std::wstring name = it.current().GetValue();
            if (!name.empty()) names.push_back(name);
        }
        return S_OK;
    }));
}

HRESULT CProductConfigCapDataAdaptorHelper::GetSupportedLanguages(std::list<std::wstring>& languages,
                                                                  ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigCapDataAdaptorHelper::GetSupportedLanguages");
    return zrLog.SetResult(ReadSettingsCap(progress, [&](const ZRKovrXml::prdcfgcap2::CProductConfigCap& root) {
        if (!root.ProductSettingsCap.exists() || !root.ProductSettingsCap.first().LanguageSupport.exists())
            return DM_E_ELEMENT_MISSING;
        const auto support = root.ProductSettingsCap.first().LanguageSupport.first();
        if (!support.Language.exists()) return DM_E_ELEMENT_MISSING;
        // Cleared only once the Language list is found, so a missing element leaves the caller's
        // list as it was.
        languages.clear();
        for (auto it = support.Language.all(); !it.atEnd(); it.next()) {
            const std::wstring language = it.current().GetValue();
            if (!language.empty()) languages.push_back(language);
        }
        return S_OK;
    }));
}

}  // namespace ZRDeviceModel
