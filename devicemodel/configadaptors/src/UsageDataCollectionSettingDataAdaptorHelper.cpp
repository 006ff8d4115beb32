/*
 * Reads and writes the printer's UsageDataCollectionSetting resource. UserConsentState reads the
 * UserConsent value from the document the cache returns. Each setter goes through BuildAndSend,
 * which gets a fresh document for the same resource from CreateEmptyDocument, lets a lambda append
 * one element and PUTs it with the given client to the resource's URI. SetUserLocation turns a
 * location code into a purpose and an employee range through the kLocations table.
 */
#include "devicemodel/configadaptors/UsageDataCollectionSettingDataAdaptorHelper.h"

#include "ConfigDocumentSupport.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

const wchar_t* const kSetting = L"qn:QuenpostResourceType/UsageDataCollectionSetting";

// One row maps a location code to the DevicePurpose text and the optional NumberOfEmployees bounds
// written for it.
struct LocationRow {
    LONG code;
    const wchar_t* purpose;
    std::uint32_t min;  // 0 with max 0: no NumberOfEmployees
    std::uint32_t max;  // 0: no Max
};

// Codes are unique, so a lookup finds at most one row. Example: 6 writes business with Min 10 and
// Max 99, 62 writes business with Min 500 and no Max, and 2 writes homePersonal with no employee
// element.
const LocationRow kLocations[] = {
    {2, L"homePersonal", 0, 0},      {31, L"homeBusiness", 0, 0}, {32, L"homeWorkUse", 0, 0},
    {33, L"homeTelecommuter", 0, 0}, {5, L"business", 1, 9},      {6, L"business", 10, 99},
    {61, L"business", 100, 499},     {62, L"business", 500, 0},
};

}  // namespace

CUsageDataCollectionSettingDataAdaptorHelper::CUsageDataCollectionSettingDataAdaptorHelper(
    IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    m_cache.Assign(cache);
    m_client.Assign(client);
}

CUsageDataCollectionSettingDataAdaptorHelper::~CUsageDataCollectionSettingDataAdaptorHelper() = default;

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::UserConsentState(std::wstring& consent,
                                                                       ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::UserConsentState");
    // Without a cache there is nothing to read from; this is checked before any request.
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    const HRESULT hr = m_cache->GetDocument(kSetting, &document, progress);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to retrieve UsageDataCollectionSetting resource");
        return zrLog.SetResult(hr);
    }
    // A success without a document is reported as access denied, not as an empty consent.
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        // Only the first setting element and its first UserConsent are read; if either is missing,
        // consent is left untouched.
        if (!config.UsageDataCollectionSetting.exists() ||
            !config.UsageDataCollectionSetting.first().UserConsent.exists())
            return zrLog.SetResult(DM_E_ELEMENT_MISSING);
        consent = config.UsageDataCollectionSetting.first().UserConsent.first().GetValue();
        return zrLog.SetResult(S_OK);
    } catch (const CXmlNotAccessibleException&) {
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    }
}

template <class Build>
HRESULT CUsageDataCollectionSettingDataAdaptorHelper::BuildAndSend(ZRIOStack::IHTTPClient* client,
                                                                   ZRUtils::IProgress* progress, Build build)
{
    // No log scope here: each public setter wraps the result it returns.
    if (!m_cache) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef document;
    // The payload starts from CreateEmptyDocument, not from the copy that UserConsentState reads.
    const HRESULT hr = m_cache->CreateEmptyDocument(kSetting, &document);
    if (FAILED(hr)) return hr;
    // A document with nothing to say would read as a successful write.
    if (!document) return E_ACCESSDENIED;
    try {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        if (!config.UsageDataCollectionSetting.exists()) return E_ACCESSDENIED;
        build(config.UsageDataCollectionSetting.first());
    } catch (const std::exception&) {
        return E_ACCESSDENIED;
    }
    // The client passed in, not m_client, sends the document; the two zeros are handed to
    // PutConfigDocument unchanged.
    return PutConfigDocument(client, m_cache->ResourceUris().GetURI(kSetting), document.get(), 0, 0, progress);
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentState(ZRIOStack::IHTTPClient* client,
                                                                          const std::wstring& consent,
                                                                          ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentState");
    return zrLog.SetResult(
        BuildAndSend(client, progress, [&](const ZRConfigXml::qn::CUsageDataCollectionSetting& root) {
            root.UserConsent.append().SetValue(consent);
        }));
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentSource(ZRIOStack::IHTTPClient* client,
                                                                           const std::wstring& source,
                                                                           ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentSource");
    return zrLog.SetResult(
        BuildAndSend(client, progress, [&](const ZRConfigXml::qn::CUsageDataCollectionSetting& root) {
            root.UserConsentSource.append().SetValue(source);
        }));
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentCollectedBy(ZRIOStack::IHTTPClient* client,
                                                                                const std::wstring& collectedBy,
                                                                                ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::SetUserConsentCollectedBy");
    return zrLog.SetResult(
        BuildAndSend(client, progress, [&](const ZRConfigXml::qn::CUsageDataCollectionSetting& root) {
            root.CollectedBy.append().SetValue(collectedBy);
        }));
}

HRESULT CUsageDataCollectionSettingDataAdaptorHelper::SetUserLocation(ZRIOStack::IHTTPClient* client,
                                                                      LONG locationCode, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CUsageDataCollectionSettingDataAdaptorHelper::SetUserLocation");
    const LocationRow* row = nullptr;
    // An unknown code leaves row null; the write still goes ahead, with purpose undefined and no
    // employee element.
    for (const LocationRow& candidate : kLocations)
        if (candidate.code == locationCode) row = &candidate;
    return zrLog.SetResult(
        BuildAndSend(client, progress, [&](const ZRConfigXml::qn::CUsageDataCollectionSetting& root) {
            const auto location = root.UserLocation.append();
            location.DevicePurpose.append().SetValue(row != nullptr ? row->purpose : L"undefined");
            // A row with Min 0 writes no employee element at all; Max is written only when it is
            // non-zero.
            if (row != nullptr && row->min != 0) {
                const auto employees = location.NumberOfEmployees.append();
                employees.Min.append().SetUnsignedIntValue(row->min);
                if (row->max != 0) employees.Max.append().SetUnsignedIntValue(row->max);
            }
        }));
}

}  // namespace ZRDeviceModel
