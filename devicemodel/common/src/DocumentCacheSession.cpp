/*
 * Tracks whether this object opened a session on a document cache, so that each successful Open is
 * matched by at most one CloseSession.
 */
#include "devicemodel/common/DocumentCacheSession.h"

#include "KovrCommonLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

HRESULT CDocumentCacheSession::Open(IXmlDocumentCache* cache, ZRUtils::IProgress* progress, ULONG retryPeriodMs)
{
    // Opening twice is a no-op that succeeds; the flag is set only when the cache's OpenSession
    // succeeds.
    if (m_open) return S_OK;
    if (cache == nullptr) return E_FAIL;
    const HRESULT hr = cache->OpenSession(progress, retryPeriodMs);
    m_open = SUCCEEDED(hr);
    return hr;
}

void CDocumentCacheSession::Close(IXmlDocumentCache* cache)
{
    if (!m_open) return;
    // The flag is cleared before the call, so a failed or impossible close is not tried again.
    m_open = false;
    if (cache == nullptr) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Unable to call CloseSession since m_pIXmlDocumentCache is NULL");
        return;
    }
    const HRESULT hr = cache->CloseSession();
    if (FAILED(hr)) ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"CloseSession failed with error=%ld", hr);
}

}  // namespace ZRDeviceModel
