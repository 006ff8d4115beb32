// The printer's ready-made supplies-shop request, as text for the client,
// optionally with a Referrer naming who sends it. Built on the caller's stack
// for one call; nothing is written back to the printer or the cache.
#pragma once

#include <string>

#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CShopForSuppliesDataAdaptorHelper {
public:
    // Takes a reference on the cache (may be null: every read is then E_INVALIDARG).
    explicit CShopForSuppliesDataAdaptorHelper(IXmlDocumentCache* cache);
    ~CShopForSuppliesDataAdaptorHelper();
    CShopForSuppliesDataAdaptorHelper(const CShopForSuppliesDataAdaptorHelper&) = delete;
    CShopForSuppliesDataAdaptorHelper& operator=(const CShopForSuppliesDataAdaptorHelper&) = delete;

    // The document as UTF-8 text; the text is emptied first in every outcome.
    HRESULT GetShopForSuppliesXml(std::string& xml, ZRUtils::IProgress* progress);
    // The same with one Referrer appended when both texts are given.
    HRESULT GetShopForSuppliesXml(const std::wstring& referrerType, const std::wstring& referrer, std::string& xml,
                                  ZRUtils::IProgress* progress);

private:
    // The document, or the logged failure of the fetch.
    HRESULT Fetch(CXmlDocumentRef& document, ZRUtils::IProgress* progress);

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

}  // namespace ZRDeviceModel
