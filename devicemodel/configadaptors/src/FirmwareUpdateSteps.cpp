/*
 * Sends one XML document with a PUT through a document sender, overriding the connection's read
 * and write time-outs only where the caller passes a non-zero value. The previous time-outs are
 * read first and put back after the send, whether it succeeded or not. The ETag, location and
 * headers the sender fills are dropped.
 */
#include "FirmwareUpdateSteps.h"

#include "devicemodel/common/XmlDocumentSender.h"
#include "io/IDeviceConnection.h"

namespace ZRDeviceModel::FirmwareUpdate {

HRESULT PutDocument(ZRIOStack::IHTTPClient* client, const std::wstring& uri, IXmlDocument* document,
                    DWORD readTimeoutMs, DWORD writeTimeoutMs, ZRUtils::IProgress* progress)
{
    ZRIOStack::IDeviceConnection* connection = client != nullptr ? client->GetConnection() : nullptr;
    if (connection == nullptr) return E_UNEXPECTED;
    const ULONG readBefore = connection->GetReadTimeout();
    const ULONG writeBefore = connection->GetWriteTimeout();
    if (readTimeoutMs != 0) connection->SetReadTimeout(readTimeoutMs);
    if (writeTimeoutMs != 0) connection->SetWriteTimeout(writeTimeoutMs);
    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    HRESULT hr = sender.Initialize(client);
    if (SUCCEEDED(hr)) {
        std::wstring etag;
        std::wstring location;
        ZRIOStack::ResponseHeaderMap headers;
        hr = sender.PutDocument(document, uri, etag, location, headers, progress);
    }
    // Restored only where they were changed, so a 0 leaves that time-out untouched throughout.
    if (readTimeoutMs != 0) connection->SetReadTimeout(readBefore);
    if (writeTimeoutMs != 0) connection->SetWriteTimeout(writeBefore);
    return hr;
}

}  // namespace ZRDeviceModel::FirmwareUpdate
