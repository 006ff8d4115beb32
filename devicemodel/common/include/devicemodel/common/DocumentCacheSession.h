// What a device job keeps of the interfaces it was given: counted references
// swapped in place, and the document-cache session it opened itself (closed
// once, only by the job that opened it).
#pragma once

#include "devicemodel/common/XmlDocumentCache.h"

namespace ZRDeviceModel {

// `slot` takes a reference on `value` (may be null) and drops the one it held.
template <class T>
void ReplaceReference(T*& slot, T* value)
{
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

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
