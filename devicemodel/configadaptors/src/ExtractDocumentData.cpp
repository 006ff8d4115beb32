/*
 * Runs a caller's extract function on the cached document of one type, optionally inside a cache
 * session that it opens first and closes at the end. A two-step progress aggregator is checked for
 * cancellation before the fetch and again after the extract. Exceptions thrown while reading the
 * document become E_ACCESSDENIED, as does a fetch that succeeds without a document.
 */
#include "devicemodel/configadaptors/ExtractDocumentData.h"

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "platform/utils/Progress.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

HRESULT ExtractDocumentDataWith(IXmlDocumentCache* cache, const std::wstring& type,
                                const std::function<HRESULT(IXmlDocument*)>& extract, bool openSession,
                                ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::ExtractDocumentDataT");
    if (cache == nullptr) return zrLog.SetResult(E_INVALIDARG);
    ZRUtils::CProgressAggregator aggregator(progress, 2);
    HRESULT hr = S_OK;
    if (openSession) {
        hr = cache->OpenSession(&aggregator, 0);
        if (FAILED(hr)) return zrLog.SetResult(hr);
    }
    // A false Step is read as cancellation; a session opened above is still closed below.
    if (!aggregator.Step(0)) {
        hr = DM_E_CANCELLED;
    } else {
        CXmlDocumentRef document;
        // The fetch gets the caller's progress directly, not the aggregator.
        hr = cache->GetDocument(type, &document, progress);
        if (FAILED(hr)) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"ExtractDocumentData (%s): Unable to retrieve resource HR = 0x%08X",
                   type.c_str(), static_cast<unsigned>(hr));
        } else if (!document) {
            hr = E_ACCESSDENIED;
        } else {
            try {
                hr = extract(document.get());
                // A failed extract keeps its own error; only a successful one is turned into
                // DM_E_CANCELLED by a late cancel.
                if (!aggregator.Step(0) && SUCCEEDED(hr)) hr = DM_E_CANCELLED;
            } catch (const CXmlNotAccessibleException& e) {
                ZR_LOG(ZRLogging::LOG_EXCEPTION,
                       L"ExtractDocumentData (%s) caught an CXmlNotAccessibleException on %S", type.c_str(),
                       e.what());
                hr = E_ACCESSDENIED;
            } catch (const std::exception& e) {
                // A text that does not convert (a count, a level, a key): the
                // printer's answer cannot be read, as with a missing element.
                ZR_LOG(ZRLogging::LOG_EXCEPTION, L"ExtractDocumentData (%s) caught an exception on %S", type.c_str(),
                       e.what());
                hr = E_ACCESSDENIED;
            }
        }
    }
    // Reached on every path after a successful open, including cancel and caught exceptions.
    if (openSession) cache->CloseSession();
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
