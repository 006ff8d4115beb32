/*
 * Produces the printer's shop-for-supplies request as XML text. Fetch takes the document from the
 * cache. GetShopForSuppliesXml optionally appends a typed Referrer element to the bound request,
 * then serializes the whole document into a narrow string.
 */
#include "devicemodel/configadaptors/ShopForSuppliesDataAdaptorHelper.h"

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "schemas/binding/Exceptions.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

CShopForSuppliesDataAdaptorHelper::CShopForSuppliesDataAdaptorHelper(IXmlDocumentCache* cache)
{
    m_cache.Assign(cache);
}

CShopForSuppliesDataAdaptorHelper::~CShopForSuppliesDataAdaptorHelper() = default;

HRESULT CShopForSuppliesDataAdaptorHelper::Fetch(CXmlDocumentRef& document, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml");
    // A missing cache is reported as E_INVALIDARG. A success without a document becomes
    // E_ACCESSDENIED, so the document is non-null whenever the result succeeds.
    if (!m_cache) return zrLog.SetResult(E_INVALIDARG);
    HRESULT hr = m_cache->GetDocument(L"kovr:qmKovrShopForSupplies", &document, progress);
    if (SUCCEEDED(hr) && !document) hr = E_ACCESSDENIED;
    if (FAILED(hr))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to retrieve ShopForSupplies resource, HR = 0x%08X",
               static_cast<unsigned>(hr));
    return zrLog.SetResult(hr);
}

HRESULT CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml(std::string& xml, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml");
    // An empty referrer type and value mean that no Referrer element is added.
    return zrLog.SetResult(GetShopForSuppliesXml(L"", L"", xml, progress));
}

HRESULT CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml(const std::wstring& referrerType,
                                                                 const std::wstring& referrer, std::string& xml,
                                                                 ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml");
    // Cleared first so every failure returns an empty string.
    xml.clear();
    CXmlDocumentRef document;
    HRESULT hr = Fetch(document, progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    try {
        const auto config = IXmlDocument::GetDocument<ZRConfigXml::CZRConfigXml>(document.get());
        if (!config.ShopForSuppliesRequest.exists()) return zrLog.SetResult(DM_E_ELEMENT_MISSING);
        // Both parts must be non-empty; with either one empty, the request is serialized as
        // fetched.
        if (!referrerType.empty() && !referrer.empty()) {
            auto element = config.ShopForSuppliesRequest.first().Referrer.append();
            element.type.set(referrerType);
            element.SetValue(referrer);
        }
    } catch (const CXmlNotAccessibleException&) {
        return zrLog.SetResult(DM_E_ELEMENT_MISSING);
    } catch (const ZRXmlBinding::Exception& e) {
        ZR_LOG(ZRLogging::LOG_EXCEPTION, L"Unable to add the referrer: %S", e.what());
        return zrLog.SetResult(E_INVALIDARG);
    } catch (const ZRXmlBinding::ComError& e) {
        return zrLog.SetResult(e.Error());
    }
    hr = document->Serialize(xml);
    // Partial output from a failed serialization is discarded.
    if (FAILED(hr)) {
        xml.clear();
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetTextualRepresentation failed, HR = 0x%08X", static_cast<unsigned>(hr));
    }
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
