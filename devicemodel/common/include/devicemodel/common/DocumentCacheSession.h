// The document-cache session a device job opened itself (closed once, only by
// the job that opened it).
#pragma once

#include "devicemodel/common/XmlDocumentCache.h"

namespace ZRDeviceModel {

class CDocumentCacheSession {
public:
    // Opens the cache's session unless this object holds one already (0).
    HRESULT Open(IXmlDocumentCache* cache, ZRUtils::IProgress* progress, ULONG retryPeriodMs);
    // Closes the session this object opened; a failure is only traced.
    void Close(IXmlDocumentCache* cache);
    bool IsOpen() const noexcept { return m_open; }

private:
    bool m_open = false;
};

}  // namespace ZRDeviceModel
