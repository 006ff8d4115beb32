/*
 * Reads consumable-subscription, media-handling and disk-drive resources from an XML document
 * cache into the callers' out parameters. Two templates wrap the fetch, each with its own error
 * conventions: ReadSubscription for the subscription helper and ReadDiskDrive for the disk
 * helpers. The media-handling helper does its own fetch. Most lambdas read optional elements and
 * leave an output untouched when its element is absent, so callers must initialise anything not
 * reset here.
 */
#include "devicemodel/configadaptors/SubscriptionMediaDiskHelpers.h"

#include <cwchar>
#include <cwctype>
#include <stdexcept>

#include "ConfigDocumentSupport.h"
#include "devicemodel/common/EnumerationMapper.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

// Resource types used as cache keys; ReadDiskDrive also looks up each type's URI.
const wchar_t* const kSubscriptionInfo = L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo";
const wchar_t* const kSubscriptionConfig = L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig";
const wchar_t* const kMediaHandlingCap = L"kovr:qmKovrMediaHandlingCap";
const wchar_t* const kDiskClaimState = L"rdd:DiskDriveResourceType/DiskClaimState";
const wchar_t* const kDiskDriveCap = L"rdd:DiskDriveResourceType/DiskDriveCap";

// Positions from s_mediaFunctions that count as an ADF and as an automatic duplexer; 0 is reserved
// for unmapped text.
constexpr LONG kFunctionAdf = 1, kFunctionAutoDuplexor = 2;

// Mapper over 27 media-handling function values, used by MapMediaHandlingDeviceFunctionType to
// turn text into a position.
const CEnumerationMapper s_mediaFunctions(
    ZRConfigXml::dd::CMediaHandlingDeviceFunctionTypesType::GetEnumerationValues(), 27);

// Year, month and day of an xs:date or xs:dateTime; the time parts stay.
void ReadDate(const std::wstring& text, SYSTEMTIME& date)
{
    unsigned year = 0, month = 0, day = 0;
    // The leading space skips whitespace, and each field reads at most its width in digits, so
    // text after the day, such as a time part, is ignored. Only the ranges 1 to 12 and 1 to 31 are
    // checked, whatever the month.
    if (std::swscanf(text.c_str(), L" %4u-%2u-%2u", &year, &month, &day) != 3 || month < 1 || month > 12 || day < 1 ||
        day > 31)
        throw std::invalid_argument("not a date");
    date.wYear = static_cast<WORD>(year);
    date.wMonth = static_cast<WORD>(month);
    date.wDay = static_cast<WORD>(day);
}

// The subscription reads: E_POINTER without cache, the fetch's failure
// (logged) or E_ACCESSDENIED without document or on any exception.
template <class Read>
HRESULT ReadSubscription(IXmlDocumentCache* cache, const wchar_t* type, const wchar_t* failureLine,
                         ZRUtils::IProgress* progress, ZRLogging::CLogFunction& zrLog, Read read)
{
    if (cache == nullptr) return E_POINTER;
    CXmlDocumentRef document;
    const HRESULT hr = cache->GetDocument(type, &document, progress);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, failureLine);
        return hr;
    }
    if (!document) return E_ACCESSDENIED;
    try {
        read(ConfigDocumentOf(document.get()));
    } catch (...) {
        return E_ACCESSDENIED;
    }
    // On success, the fetch's own code is returned rather than a fixed S_OK.
    return hr;
}

// The disk-drive reads: DM_E_NOT_INITIALIZED without cache, the fetch's
// failure as it is, DM_E_ELEMENT_MISSING on any exception of `read`.
template <class Read>
HRESULT ReadDiskDrive(IXmlDocumentCache* cache, const wchar_t* type, ZRUtils::IProgress* progress, Read read)
{
    if (cache == nullptr) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef document;
    // Unlike the other reads, the document is requested with both the resource type and its URI.
    const HRESULT hr = cache->GetDocument(type, cache->ResourceUris().GetURI(type), &document, progress);
    if (FAILED(hr)) return hr;
    try {
        read(ConfigDocumentOf(document.get()));
    } catch (...) {
        return DM_E_ELEMENT_MISSING;
    }
    // Success is always reported as S_OK, whatever success code the fetch gave.
    return S_OK;
}

}  // namespace

// Ink subscription ------------------------------------------------------------

CInkSubscrioptionDataAdaptorHelper::CInkSubscrioptionDataAdaptorHelper(IXmlDocumentCache* cache)
{
    m_cache.Assign(cache);
}

CInkSubscrioptionDataAdaptorHelper::~CInkSubscrioptionDataAdaptorHelper() = default;

HRESULT CInkSubscrioptionDataAdaptorHelper::IsSubscriptionActive(bool& active, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInkSubscrioptionDataAdaptorHelper::IsSubscriptionActive");
    active = false;
    return zrLog.SetResult(ReadSubscription(
        m_cache.Get(), kSubscriptionInfo, L"Unable to retrieve ConsumableSubscriptionInfo resource", progress, zrLog,
        [&](const CZRConfigXml& config) {
            // Any Status text other than exactly unsubscribed, compared case-sensitively, counts
            // as active; a missing Status leaves active false with a successful result.
            if (config.ConsumableSubscriptionInfo.exists() &&
                config.ConsumableSubscriptionInfo.first().Status.exists())
                active = config.ConsumableSubscriptionInfo.first().Status.first().GetValue() != L"unsubscribed";
        }));
}

HRESULT CInkSubscrioptionDataAdaptorHelper::GetInkSubcriptionInfo(InkSubscriptionInfo& info,
                                                                  ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInkSubscrioptionDataAdaptorHelper::GetInkSubcriptionInfo");
    return zrLog.SetResult(
        ReadSubscription(m_cache.Get(), kSubscriptionInfo, L"Unable to retrieve ConsumableSubscriptionInfo resource",
                         progress, zrLog, [&](const CZRConfigXml& config) {
                             // Only elements that are present are written. If a date fails to
                             // parse, the fields set earlier in this order stay written, the rest
                             // are untouched, and the result is E_ACCESSDENIED.
                             if (!config.ConsumableSubscriptionInfo.exists()) return;
                             const auto root = config.ConsumableSubscriptionInfo.first();
                             if (root.DeviceLastConnectionData.exists()) {
                                 const auto last = root.DeviceLastConnectionData.first();
                                 if (last.ConnectionDate.exists())
                                     ReadDate(last.ConnectionDate.first().GetValue(), info.ConnectionDate);
                                 if (last.SequenceNumber.exists())
                                     info.LastConnectionSequenceNumber =
                                         static_cast<std::int64_t>(last.SequenceNumber.first().GetIntegerValue());
                                 if (last.ReceivedDate.exists())
                                     ReadDate(last.ReceivedDate.first().GetValue(), info.ReceivedDate);
                             }
                             if (root.CurrentSequenceNumber.exists())
                                 info.CurrentSequenceNumber =
                                     static_cast<std::int64_t>(root.CurrentSequenceNumber.first().GetIntegerValue());
                             if (root.EffectiveOutOfPages.exists())
                                 info.EffectiveOutOfPages =
                                     static_cast<std::int64_t>(root.EffectiveOutOfPages.first().GetIntegerValue());
                             if (root.OutOfPagesExtensionAvailable.exists())
                                 info.OutOfPagesExtensionAvailable =
                                     PrinterBoolean(root.OutOfPagesExtensionAvailable.first().GetValue());
                         }));
}

HRESULT CInkSubscrioptionDataAdaptorHelper::IsAdvertismentEnabled(bool& enabled, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CInkSubscrioptionDataAdaptorHelper::IsAdvertismentEnabled");
    enabled = false;
    return zrLog.SetResult(ReadSubscription(
        m_cache.Get(), kSubscriptionConfig, L"Unable to retrieve ConsumableSubscriptionConfig resource", progress,
        zrLog, [&](const CZRConfigXml& config) {
            if (!config.ConsumableSubscriptionConfig.exists() ||
                !config.ConsumableSubscriptionConfig.first().Advertisement.exists())
                return;
            std::wstring text = config.ConsumableSubscriptionConfig.first().Advertisement.first().GetValue();
            // Lowercased first, so Enabled or ENABLED also count; any other text leaves enabled
            // false.
            for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
            enabled = text == L"enabled";
        }));
}

// Media handling ------------------------------------------------------------------

CMediaHandlingCapDataAdaptorHelper::CMediaHandlingCapDataAdaptorHelper(IXmlDocumentCache* cache)
{
    m_cache.Assign(cache);
}

CMediaHandlingCapDataAdaptorHelper::~CMediaHandlingCapDataAdaptorHelper() = default;

LONG CMediaHandlingCapDataAdaptorHelper::MapMediaHandlingDeviceFunctionType(const std::wstring& text)
{
    LONG value = 0;
    // Text the mapper rejects gives 0, which matches neither kFunctionAdf nor
    // kFunctionAutoDuplexor.
    return SUCCEEDED(StringToEnum(s_mediaFunctions, text, value)) ? value : 0;
}

HRESULT CMediaHandlingCapDataAdaptorHelper::IsAdfandDuplexorSupported(bool& adf, bool& duplexer,
                                                                      ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CMediaHandlingCapDataAdaptorHelper::IsAdfandDuplexorSupported");
    adf = duplexer = false;
    if (!m_cache) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    CXmlDocumentRef document;
    const HRESULT hr = m_cache->GetDocument(kMediaHandlingCap, &document, progress);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to retrieve MediaHandlingCap resource");
        // Every fetch failure is replaced by E_ACCESSDENIED, unlike the template reads, which
        // return the fetch's code.
        return zrLog.SetResult(E_ACCESSDENIED);
    }
    if (!document) return zrLog.SetResult(E_ACCESSDENIED);
    try {
        const CZRConfigXml config = ConfigDocumentOf(document.get());
        // Either schema version of the root; their accessories are one type.
        ZRConfigXml::mhcap::CAccessoriesCap accessories;
        // MediaHandlingCap is preferred over MediaHandlingCap2. A root without AccessoriesCap
        // succeeds with both flags false, and neither root gives DM_E_ELEMENT_MISSING.
        if (config.MediaHandlingCap.exists()) {
            if (!config.MediaHandlingCap.first().AccessoriesCap.exists()) return zrLog.SetResult(S_OK);
            accessories = config.MediaHandlingCap.first().AccessoriesCap.first();
        } else if (config.MediaHandlingCap2.exists()) {
            if (!config.MediaHandlingCap2.first().AccessoriesCap.exists()) return zrLog.SetResult(S_OK);
            accessories = config.MediaHandlingCap2.first().AccessoriesCap.first();
        } else {
            return zrLog.SetResult(DM_E_ELEMENT_MISSING);
        }
        // Stays DM_E_ELEMENT_MISSING unless a listed function maps to an ADF or a duplexer.
        // Example: a list holding only other functions returns DM_E_ELEMENT_MISSING with both
        // flags false, while one holding just the duplexer returns S_OK with only duplexer set.
        HRESULT result = DM_E_ELEMENT_MISSING;
        if (accessories.MediaHandlingDeviceFunctionTypeSupport.exists()) {
            const auto support = accessories.MediaHandlingDeviceFunctionTypeSupport.first();
            for (auto it = support.MediaHandlingDeviceFunctionType.all(); !it.atEnd(); it.next()) {
                const LONG function = MapMediaHandlingDeviceFunctionType(it.current().GetValue());
                if (function == kFunctionAdf) {
                    adf = true;
                    result = S_OK;
                } else if (function == kFunctionAutoDuplexor) {
                    duplexer = true;
                    result = S_OK;
                }
            }
        }
        return zrLog.SetResult(result);
    } catch (const CXmlNotAccessibleException&) {
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    }
}

// Disk drive ------------------------------------------------------------------------

CDiskDriveDataAdaptorHelper::CDiskDriveDataAdaptorHelper(IXmlDocumentCache* cache)
{
    m_cache.Assign(cache);
}

CDiskDriveDataAdaptorHelper::~CDiskDriveDataAdaptorHelper() = default;

HRESULT CDiskDriveDataAdaptorHelper::GetDiskDriveData(DiskDriveData& data, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CDiskDriveDataAdaptorHelper::GetDiskDriveData");
    // Any exception thrown while reading, whether from RequiredElement or from the element
    // accessors, becomes DM_E_ELEMENT_MISSING through ReadDiskDrive's catch-all. Present fields
    // are copied one by one.
    return zrLog.SetResult(ReadDiskDrive(m_cache.Get(), kDiskClaimState, progress, [&](const CZRConfigXml& config) {
        const auto state = RequiredElement(config.DiskClaimState, "rdd:DiskClaimState");
        if (state.DeviceId.exists()) data.DeviceId = state.DeviceId.first().GetValue();
        if (state.ClaimStatus.exists()) data.ClaimStatus = PrinterBoolean(state.ClaimStatus.first().GetValue());
        if (state.ScanToNC.exists()) data.ScanToNC = PrinterBoolean(state.ScanToNC.first().GetValue());
    }));
}

CDiskDriveCapDataAdaptorHelper::CDiskDriveCapDataAdaptorHelper(IXmlDocumentCache* cache)
{
    m_cache.Assign(cache);
}

CDiskDriveCapDataAdaptorHelper::~CDiskDriveCapDataAdaptorHelper() = default;

HRESULT CDiskDriveCapDataAdaptorHelper::GetDiskDriveConfig(LONG& maxDeviceIdLength, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CDiskDriveCapDataAdaptorHelper::GetDiskDriveConfig");
    // A capability without DiskClaimState succeeds and leaves maxDeviceIdLength as passed. A
    // DeviceId without its length attribute throws, so the result is DM_E_ELEMENT_MISSING.
    return zrLog.SetResult(ReadDiskDrive(m_cache.Get(), kDiskDriveCap, progress, [&](const CZRConfigXml& config) {
        const auto cap = RequiredElement(config.DiskDriveCap, "rddcap:DiskDriveCap");
        if (!cap.DiskClaimState.exists()) return;
        const auto deviceId = RequiredElement(cap.DiskClaimState.first().DeviceId, "rddcap:DeviceId");
        if (!deviceId.length.exists()) throw CXmlNotAccessibleException("rddcap:DeviceId/@length");
        maxDeviceIdLength = deviceId.length.get();
    }));
}

}  // namespace ZRDeviceModel
