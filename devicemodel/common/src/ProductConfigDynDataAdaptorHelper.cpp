/*
 * Reads and writes the device's ProductConfigDyn document: product identity, region, settings,
 * auto-off time, country, language and setup phase. Every reader goes through ReadDocument, which
 * fetches the cached document, runs a lambda over it and converts exceptions into results. Readers
 * that fill a record work on a copy and commit it only on success. Writers use
 * BuildSettingsPayload to build a fresh document whose ProductSettings holds one element. The Set
 * methods then pass that document to SendPayload, which PUTs it to the URI the cache lists for the
 * same resource type.
 */
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"

#include <cwchar>
#include <stdexcept>

#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/XmlDocumentSender.h"
#include "platform/utils/StringUtils.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

using ZRKovrXml::CZRKovrXml;

// The one resource type used for fetching, for creating payloads and for looking up the PUT URI.
const wchar_t* const kProductConfigDyn = L"kovr:qmKovrProductConfigDyn";

// Throws CXmlNotAccessibleException when either level is missing, which ReadDocument reports as a
// missing element.
ZRKovrXml::prdcfgdyn::CProductInformation ProductInformationOf(const CZRKovrXml& document)
{
    if (document.ProductConfigDyn.exists()) {
        const auto root = document.ProductConfigDyn.first();
        if (root.ProductInformation.exists()) return root.ProductInformation.first();
    }
    throw CXmlNotAccessibleException("ZRKovrXml::prdcfgdyn::CProductInformation");
}

// Same contract as ProductInformationOf, for the ProductSettings branch.
ZRKovrXml::prdcfgdyn2::CProductSettings ProductSettingsOf(const CZRKovrXml& document)
{
    if (document.ProductConfigDyn.exists()) {
        const auto root = document.ProductConfigDyn.first();
        if (root.ProductSettings.exists()) return root.ProductSettings.first();
    }
    throw CXmlNotAccessibleException("ZRKovrXml::prdcfgdyn2::CProductSettings");
}

// Fetches the document and runs `read` on it, turning every exception into
// a result: a missing element 0x83E8E8EA, anything else 0x83E8EEFF.
template <class Read>
HRESULT ReadDocument(IXmlDocumentCache* cache, ZRUtils::IProgress* progress, HRESULT noDocument, bool logFetch,
                     ZRLogging::CLogFunction& zrLog, Read read)
{
    // noDocument is the result when the cache succeeds but hands back no document. logFetch
    // controls only the log line for a failed fetch.
    if (cache == nullptr) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef document;
    const HRESULT hr = cache->GetDocument(kProductConfigDyn, &document, progress);
    if (FAILED(hr)) {
        if (logFetch) ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to retrieve ProductConfigDyn resource");
        return hr;
    }
    if (!document) return noDocument;
    try {
        return read(IXmlDocument::GetDocument<CZRKovrXml>(document.get()));
    } catch (const CXmlNotAccessibleException&) {
        return DM_E_ELEMENT_MISSING;
    } catch (const std::exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Caught exception %S while reading ProductConfigDyn", e.what());
        return DM_E_PARSE;
    } catch (...) {
        return DM_E_PARSE;
    }
}

// An xs:date ("2015-06-30", optionally with a zone): year, month and day.
void ReadDate(const std::wstring& text, SYSTEMTIME& date)
{
    unsigned year = 0, month = 0, day = 0;
    int consumed = 0;
    // %n records how many characters were read, so a short form such as "15-6-30" (7 characters)
    // is rejected even though three numbers parse. "2015-06-30" gives 2015, 6 and 30 with 10
    // consumed. Text after the day, such as a zone, is ignored.
    if (std::swscanf(text.c_str(), L" %4u-%2u-%2u%n", &year, &month, &day, &consumed) != 3 || consumed < 10 ||
        month < 1 || month > 12 || day < 1 || day > 31)
        throw std::invalid_argument("dd:Date is not a date");
    // Only the date fields are written; the time fields keep their earlier values.
    date.wYear = static_cast<WORD>(year);
    date.wMonth = static_cast<WORD>(month);
    date.wDay = static_cast<WORD>(day);
}

// Keeps the low 32 bits and reinterprets them as signed: 5 stays 5, 0x100000002 becomes 2, and
// 0xFFFFFFFF becomes -1.
LONG Low32(std::uint64_t value)
{
    return static_cast<LONG>(static_cast<std::uint32_t>(value));
}

}  // namespace

// Maps the two EnableDisable literals to positions; GetProductSettings reads position 1 as
// enabled.
CProductConfigDynDataAdaptorHelper::CProductConfigDynDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_enableDisable(ZRKovrXml::dd::CEnableDisableType::GetEnumerationValues(), 2)
{
    m_cache.Assign(cache);
}

CProductConfigDynDataAdaptorHelper::~CProductConfigDynDataAdaptorHelper() = default;

HRESULT CProductConfigDynDataAdaptorHelper::GetProductInfo(ProductInformation& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetProductInfo");
    // The record is reset and its date zeroed before reading, so fields the document lacks come
    // back empty.
    info = ProductInformation();
    info.Date.SetZeroTime();
    // Missing elements are not errors here: each field is read only if present and otherwise keeps
    // its reset value.
    ProductInformation read = info;
    const HRESULT hr =
        ReadDocument(m_cache.Get(), progress, E_ACCESSDENIED, true, zrLog, [&](const CZRKovrXml& document) {
            const auto product = ProductInformationOf(document);
            if (product.MakeAndModel.exists()) read.MakeAndModel = product.MakeAndModel.first().GetValue();
            if (product.ProductNumber.exists()) read.ProductNumber = product.ProductNumber.first().GetValue();
            if (product.SerialNumber.exists()) read.SerialNumber = product.SerialNumber.first().GetValue();
            if (product.ServiceID.exists()) read.ServiceID = product.ServiceID.first().GetValue();
            if (product.UUID.exists()) read.UUID = product.UUID.first().GetValue();
            if (product.PasswordStatus.exists()) {
                const CEnumerationMapper status(ZRKovrXml::dd::CPasswordStatusType::GetEnumerationValues(), 2);
                LONG position = 0;
                StringToEnum(status, product.PasswordStatus.first().GetValue(), position);
                // Only a status at position 1 of the two-value enumeration sets PasswordSet; any
                // other position leaves it false.
                read.PasswordSet = position == 1;
            }
            if (product.RegionInformation.exists()) {
                const auto region = product.RegionInformation.first();
                // Attempt counts are read as 64-bit integers and truncated by Low32.
                if (region.SuccessfulAttemptsRemaining.exists())
                    read.SuccessfulAttemptsRemaining =
                        Low32(region.SuccessfulAttemptsRemaining.first().GetIntegerValue());
                if (region.FailedAttemptsRemaining.exists())
                    read.FailedAttemptsRemaining = Low32(region.FailedAttemptsRemaining.first().GetIntegerValue());
                if (region.RegionSetupCode.exists())
                    read.RegionSetupCode = region.RegionSetupCode.first().GetIntValue();
            }
            if (product.Version.exists()) {
                const auto version = product.Version.first();
                if (version.Revision.exists()) read.Revision = version.Revision.first().GetValue();
                if (version.Date.exists()) {
                    // A malformed date throws std::invalid_argument out of the lambda, failing the
                    // whole read with DM_E_PARSE.
                    ReadDate(version.Date.first().GetValue(), read.Date);
                }
            }
            if (product.MakeAndModelAppend.exists())
                read.MakeAndModelAppend = product.MakeAndModelAppend.first().GetValue();
            return S_OK;
        });
    // A document that fails half-way leaves the record reset, not half-read.
    if (SUCCEEDED(hr)) info = read;
    return zrLog.SetResult(hr);
}

HRESULT CProductConfigDynDataAdaptorHelper::GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetRegionResetInfo");
    ProductInformation product;
    // Delegates to GetProductInfo and copies its four region fields; on failure info is left
    // untouched.
    const HRESULT hr = GetProductInfo(product, progress);
    if (SUCCEEDED(hr)) {
        info.SerialNumber = product.SerialNumber;
        info.RegionSetupCode = product.RegionSetupCode;
        info.SuccessfulAttemptsRemaining = product.SuccessfulAttemptsRemaining;
        info.FailedAttemptsRemaining = product.FailedAttemptsRemaining;
    }
    return zrLog.SetResult(hr);
}

HRESULT CProductConfigDynDataAdaptorHelper::GetFirmwareDownloadId(std::vector<std::uint8_t>& id,
                                                                  ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetFirmwareDownloadId");
    id.clear();
    const HRESULT hr =
        ReadDocument(m_cache.Get(), progress, E_ACCESSDENIED, true, zrLog, [&](const CZRKovrXml& document) {
            const auto product = ProductInformationOf(document);
            if (!product.FirmwareDownloadID.exists()) return DM_E_ELEMENT_MISSING;
            id = product.FirmwareDownloadID.first().GetBinaryValue();
            return S_OK;
        });
    // Cleared again on failure, so id is empty unless the read fully succeeded.
    if (FAILED(hr)) id.clear();
    return zrLog.SetResult(hr);
}

HRESULT CProductConfigDynDataAdaptorHelper::GetProductSettings(ProductSettingsInfo& settings,
                                                               ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetProductSettings");
    // Only the three flags and the URI list are reset. Other fields, such as TimeStamp, keep the
    // caller's values unless the document supplies them.
    settings.FaxEnabled = settings.EwsPresent = settings.EwsEnabled = false;
    settings.EwsResourceURIs.clear();
    ProductSettingsInfo read = settings;
    const HRESULT hr =
        ReadDocument(m_cache.Get(), progress, E_ACCESSDENIED, true, zrLog, [&](const CZRKovrXml& document) {
            const auto product = ProductSettingsOf(document);
            if (product.Fax.exists()) {
                const CEnumerationMapper fax(ZRKovrXml::dd::CFaxType::GetEnumerationValues(), 2);
                LONG position = 0;
                StringToEnum(fax, product.Fax.first().GetValue(), position);
                // Position 1 of the two-value Fax enumeration means enabled.
                read.FaxEnabled = position == 1;
            }
            if (product.TimeStamp.exists()) {
                // Only the date and clock fields are copied; the other SYSTEMTIME fields keep the
                // caller's values.
                const auto stamp = product.TimeStamp.first().GetDateTimeValue();
                read.TimeStamp.wYear = static_cast<WORD>(stamp.year);
                read.TimeStamp.wMonth = static_cast<WORD>(stamp.month);
                read.TimeStamp.wDay = static_cast<WORD>(stamp.day);
                read.TimeStamp.wHour = static_cast<WORD>(stamp.hour);
                read.TimeStamp.wMinute = static_cast<WORD>(stamp.minute);
                read.TimeStamp.wSecond = static_cast<WORD>(stamp.second);
            }
            if (product.EWS.exists()) {
                const auto ews = product.EWS.first();
                // EwsPresent is set by the element alone, so EWS can be present yet disabled when
                // EnableDisable is absent or not at position 1.
                read.EwsPresent = true;
                if (ews.EnableDisable.exists()) {
                    LONG position = 0;
                    StringToEnum(m_enableDisable, ews.EnableDisable.first().GetValue(), position);
                    read.EwsEnabled = position == 1;
                }
                // Every ResourceURI is appended in document order.
                for (auto it = ews.ResourceURI.all(); !it.atEnd(); it.next())
                    read.EwsResourceURIs.push_back(it.current().GetValue());
            }
            return S_OK;
        });
    if (SUCCEEDED(hr)) settings = read;
    return zrLog.SetResult(hr);
}

HRESULT CProductConfigDynDataAdaptorHelper::GetAutoOff(LONG& code, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetAutoOff");
    // Reset first so failures report 0. A missing document gives E_POINTER, and a fetch failure is
    // not logged.
    code = 0;
    return zrLog.SetResult(
        ReadDocument(m_cache.Get(), progress, E_POINTER, false, zrLog, [&](const CZRKovrXml& document) {
            const auto product = ProductSettingsOf(document);
            if (!product.AutoOffTime.exists()) return DM_E_ELEMENT_MISSING;
            const CEnumerationMapper times(ZRKovrXml::dd::CAutoOffTimeType::GetEnumerationValues(), 29);
            // The result is StringToEnum's, so the call succeeds only when the literal maps into
            // the 29-value enumeration.
            return StringToEnum(times, product.AutoOffTime.first().GetValue(), code);
        }));
}

HRESULT CProductConfigDynDataAdaptorHelper::GetCountryAndRegionName(LONG& code, std::wstring& name,
                                                                    ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetCountryAndRegionName");
    code = 0;
    name.clear();
    return zrLog.SetResult(
        ReadDocument(m_cache.Get(), progress, E_ACCESSDENIED, false, zrLog, [&](const CZRKovrXml& document) {
            const auto product = ProductSettingsOf(document);
            if (!product.CountryAndRegionName.exists()) return DM_E_ELEMENT_MISSING;
            const auto country = product.CountryAndRegionName.first();
            name = country.GetValue();
            if (country.PEID.exists()) {
                // PEID is parsed as base 10 and only a positive value is kept. "44" gives 44,
                // while "0", "-3" or "abc" leave code at 0 with success.
                const long value = std::wcstol(country.PEID.get().c_str(), nullptr, 10);
                if (value > 0) code = static_cast<LONG>(value);
            }
            return S_OK;
        }));
}

HRESULT CProductConfigDynDataAdaptorHelper::GetDeviceLanguage(std::wstring& language, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetDeviceLanguage");
    language.clear();
    return zrLog.SetResult(
        ReadDocument(m_cache.Get(), progress, E_ACCESSDENIED, false, zrLog, [&](const CZRKovrXml& document) {
            // Walks each level explicitly, so any missing step returns DM_E_ELEMENT_MISSING
            // without going through an exception.
            if (!document.ProductConfigDyn.exists()) return DM_E_ELEMENT_MISSING;
            const auto root = document.ProductConfigDyn.first();
            if (!root.ProductSettings.exists()) return DM_E_ELEMENT_MISSING;
            const auto settings = root.ProductSettings.first();
            if (!settings.ProductLanguage.exists()) return DM_E_ELEMENT_MISSING;
            const auto productLanguage = settings.ProductLanguage.first();
            if (!productLanguage.DeviceLanguage.exists()) return DM_E_ELEMENT_MISSING;
            language = productLanguage.DeviceLanguage.first().GetValue();
            return S_OK;
        }));
}

HRESULT CProductConfigDynDataAdaptorHelper::GetOobePhase(LONG& code, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetOobePhase");
    code = 0;
    return zrLog.SetResult(
        ReadDocument(m_cache.Get(), progress, E_POINTER, false, zrLog, [&](const CZRKovrXml& document) {
            const auto product = ProductSettingsOf(document);
            if (!product.OobePhase.exists()) return DM_E_ELEMENT_MISSING;
            // Maps the phase literal to its position in the 23-value OobePhase enumeration; the
            // call's result is the mapping's.
            const CEnumerationMapper phases(ZRKovrXml::dd::COobePhaseType::GetEnumerationValues(), 23);
            return StringToEnum(phases, product.OobePhase.first().GetValue(), code);
        }));
}

template <class Build>
HRESULT CProductConfigDynDataAdaptorHelper::BuildSettingsPayload(IXmlDocument** out, Build build)
{
    // out is nulled first, so every later failure leaves it null; on success it carries one added
    // reference for the caller.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!m_cache) return DM_E_NOT_INITIALIZED;
    CXmlDocumentRef document;
    HRESULT hr = m_cache->CreateEmptyDocument(kProductConfigDyn, &document);
    // A success with no document returns that success with *out still null. GetTimeStampCmd and
    // ConstructAutoOffPayload turn this case into an error, and the other builders pass it on.
    if (FAILED(hr) || !document) return hr;
    try {
        const auto kovr = IXmlDocument::GetDocument<CZRKovrXml>(document.get());
        // The empty document must already hold its ProductConfigDyn root; a fresh ProductSettings
        // is appended under it for build to fill.
        build(kovr.ProductConfigDyn.first().ProductSettings.append());
    } catch (const CXmlNotAccessibleException&) {
        return DM_E_ELEMENT_MISSING;
    } catch (...) {
        // Any exception other than a missing element becomes E_ACCESSDENIED, and *out stays null.
        return E_ACCESSDENIED;
    }
    *out = document.get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CProductConfigDynDataAdaptorHelper::GetTimeStampCmd(const SYSTEMTIME& time, IXmlDocument** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::GetTimeStampCmd");
    const HRESULT hr = BuildSettingsPayload(out, [&](const ZRKovrXml::prdcfgdyn2::CProductSettings& settings) {
        // Years are padded to four digits and the other fields to two, followed by a literal Z;
        // milliseconds and day of week are not written.
        settings.TimeStamp.append().SetValue(ZRUtils::FormatW(L"%04u-%02u-%02uT%02u:%02u:%02uZ", time.wYear,
                                                              time.wMonth, time.wDay, time.wHour, time.wMinute,
                                                              time.wSecond));
    });
    // Turns BuildSettingsPayload's success-with-no-document case into E_ACCESSDENIED.
    return zrLog.SetResult(SUCCEEDED(hr) && out != nullptr && *out == nullptr ? E_ACCESSDENIED : hr);
}

HRESULT CProductConfigDynDataAdaptorHelper::ConstructRegionPayload(const std::wstring& region, IXmlDocument** out)
{
    return BuildSettingsPayload(out, [&](const ZRKovrXml::prdcfgdyn2::CProductSettings& settings) {
        settings.RegionSetup.append().SetValue(region);
    });
}

HRESULT CProductConfigDynDataAdaptorHelper::ConstructAutoOffPayload(IXmlDocument** out, LONG code)
{
    const CEnumerationMapper times(ZRKovrXml::dd::CAutoOffTimeType::GetEnumerationValues(), 29);
    std::wstring literal;
    // The code is mapped to its literal first, so an unmapped code fails before any document is
    // created.
    const HRESULT hr = EnumToString(code, times, literal);
    if (FAILED(hr)) return hr;
    const HRESULT built = BuildSettingsPayload(out, [&](const ZRKovrXml::prdcfgdyn2::CProductSettings& settings) {
        settings.AutoOffTime.append().SetValue(literal);
    });
    // Here the success-with-no-document case becomes E_POINTER.
    return SUCCEEDED(built) && out != nullptr && *out == nullptr ? E_POINTER : built;
}

HRESULT CProductConfigDynDataAdaptorHelper::ConstructCountryAndRegionPayload(IXmlDocument** out,
                                                                             const std::wstring& name)
{
    return BuildSettingsPayload(out, [&](const ZRKovrXml::prdcfgdyn2::CProductSettings& settings) {
        settings.CountryAndRegionName.append().SetValue(name);
    });
}

HRESULT CProductConfigDynDataAdaptorHelper::ConstructDeviceLanguagePayload(const std::wstring& language,
                                                                           IXmlDocument** out)
{
    return BuildSettingsPayload(out, [&](const ZRKovrXml::prdcfgdyn2::CProductSettings& settings) {
        settings.ProductLanguage.append().DeviceLanguage.append().SetValue(language);
    });
}

HRESULT CProductConfigDynDataAdaptorHelper::ConstructWOOBEStatePayload(IXmlDocument** out, const std::wstring& state)
{
    return BuildSettingsPayload(out, [&](const ZRKovrXml::prdcfgdyn2::CProductSettings& settings) {
        settings.WOOBEState.append().SetValue(state);
    });
}

HRESULT CProductConfigDynDataAdaptorHelper::SendPayload(ZRIOStack::IHTTPClient* client, IXmlDocument* payload,
                                                        ZRUtils::IProgress* progress)
{
    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    HRESULT hr = sender.Initialize(client);
    if (FAILED(hr)) return hr;
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    // The target URI comes from the cache's URI table for the ProductConfigDyn type. The etag,
    // location and headers the PUT fills in are discarded.
    const std::wstring uri = m_cache->ResourceUris().GetURI(kProductConfigDyn);
    return sender.PutDocument(payload, uri, etag, location, headers, progress);
}

namespace {

// Runs a builder and sends its payload. A builder that succeeds without a document ends the call
// with that success, and nothing is sent.
template <class Build>
HRESULT BuildAndSend(CProductConfigDynDataAdaptorHelper& helper, ZRIOStack::IHTTPClient* client,
                     ZRUtils::IProgress* progress, Build build)
{
    CXmlDocumentRef payload;
    const HRESULT hr = build(&payload);
    if (FAILED(hr) || !payload) return hr;
    return helper.SendPayload(client, payload.get(), progress);
}

}  // namespace

HRESULT CProductConfigDynDataAdaptorHelper::SetAutoOff(ZRIOStack::IHTTPClient* client, LONG code,
                                                       ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::SetAutoOff");
    // Each Set method pairs one builder with BuildAndSend, so build errors return before any
    // request is made.
    return zrLog.SetResult(BuildAndSend(*this, client, progress,
                                        [&](IXmlDocument** out) { return ConstructAutoOffPayload(out, code); }));
}

HRESULT CProductConfigDynDataAdaptorHelper::SetCountryAndRegionName(ZRIOStack::IHTTPClient* client,
                                                                    const std::wstring& name,
                                                                    ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::SetCountryAndRegionName");
    return zrLog.SetResult(BuildAndSend(
        *this, client, progress, [&](IXmlDocument** out) { return ConstructCountryAndRegionPayload(out, name); }));
}

HRESULT CProductConfigDynDataAdaptorHelper::SetDeviceLanguage(ZRIOStack::IHTTPClient* client,
                                                              const std::wstring& language,
                                                              ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::SetDeviceLanguage");
    return zrLog.SetResult(BuildAndSend(
        *this, client, progress, [&](IXmlDocument** out) { return ConstructDeviceLanguagePayload(language, out); }));
}

HRESULT CProductConfigDynDataAdaptorHelper::SetWOOBEState(ZRIOStack::IHTTPClient* client,
                                                          ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::SetWOOBEState");
    return zrLog.SetResult(BuildAndSend(*this, client, progress, [&](IXmlDocument** out) {
        // The state sent is always OperationInProgress.
        return ConstructWOOBEStatePayload(out, L"OperationInProgress");
    }));
}

HRESULT CProductConfigDynDataAdaptorHelper::ResetRegion(ZRIOStack::IHTTPClient* client, const std::wstring& region,
                                                        ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CProductConfigDynDataAdaptorHelper::ResetRegion");
    // Sends a payload whose ProductSettings holds a single RegionSetup element carrying region.
    return zrLog.SetResult(BuildAndSend(*this, client, progress,
                                        [&](IXmlDocument** out) { return ConstructRegionPayload(region, out); }));
}

}  // namespace ZRDeviceModel
