// The read skeleton of the consumable adaptors: fetch one document through
// the document cache inside a two-step progress range (optionally inside a
// cache session of its own) and hand it to the helper's ExtractDataFromDoc
// for the output's type. Every exception of the extraction ends here as a
// result code, so none crosses the adaptor's boundary.
#pragma once

#include <functional>
#include <string>

#include "devicemodel/common/XmlDocumentCache.h"

namespace ZRDeviceModel {

// The skeleton with the extraction as a function of the fetched document.
HRESULT ExtractDocumentDataWith(IXmlDocumentCache* cache, const std::wstring& type,
                                const std::function<HRESULT(IXmlDocument*)>& extract, bool openSession,
                                ZRUtils::IProgress* progress);

template <class Helper, class Output>
HRESULT ExtractDocumentDataT(Helper* helper, IXmlDocumentCache* cache, const std::wstring& type, Output& output,
                             bool openSession, ZRUtils::IProgress* progress)
{
    if (helper == nullptr) return E_INVALIDARG;
    return ExtractDocumentDataWith(
        cache, type, [&](IXmlDocument* document) { return helper->ExtractDataFromDoc(document, output); },
        openSession, progress);
}

}  // namespace ZRDeviceModel
