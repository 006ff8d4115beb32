// What the two web firmware-update helpers share: the session's document
// cache and HTTP client (one reference each, either may be null), the
// UpdateError position of the last failed status read, and the PUT of the
// small documents that drive the printer's service. Each helper traces its
// own construction, destruction and PUTs under its own name.
#pragma once

#include <functional>
#include <string>

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Progress.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class CWebFirmwareUpdateHelperBase {
public:
    CWebFirmwareUpdateHelperBase(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);
    virtual ~CWebFirmwareUpdateHelperBase() = default;
    CWebFirmwareUpdateHelperBase(const CWebFirmwareUpdateHelperBase&) = delete;
    CWebFirmwareUpdateHelperBase& operator=(const CWebFirmwareUpdateHelperBase&) = delete;

    // Positions of the UpdateStatus literals both flavours begin with; each
    // helper numbers the literals that follow in its own flavour.
    enum CommonStatus : LONG { Available = 1, Cancelling = 2, CheckFailed = 3, Checking = 4, DownloadFailed = 5 };

    // The UpdateError position of the last failed status read (0: none).
    LONG GetLastUpdateError() const noexcept { return m_lastUpdateError; }

protected:
    // PUTs `document` to `uri`, with the connection's read and write
    // time-outs set to the given ones (0 keeps one) and put back afterwards.
    virtual HRESULT PutXmlDocument(const std::wstring& uri, IXmlDocument* document, DWORD readTimeoutMs,
                                   DWORD writeTimeoutMs, ZRUtils::IProgress* progress) = 0;
    // Builds a document with `construct` and PUTs it to the path this printer
    // announced for `type`; a document that could not be built is `construct`'s
    // failure.
    HRESULT PutPayload(const wchar_t* type, const std::function<HRESULT(IXmlDocument**)>& construct,
                       ZRUtils::IProgress* progress);

    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
    LONG m_lastUpdateError = 0;
};

}  // namespace ZRDeviceModel
