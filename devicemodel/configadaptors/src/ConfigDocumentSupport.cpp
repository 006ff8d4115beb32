/*
 * Implements the shared helpers declared alongside: UTF-8 byte conversions, and two network calls
 * (a PUT through a stack CXmlDocumentSender and a cache fetch) that both run under a scoped
 * time-out change. CTimeoutScope records the connection's current read and write time-outs before
 * it applies new ones, and restores them in its destructor, so the change lasts only as long as
 * the scope object. Both calls check the connection for null before building the scope, since its
 * constructor dereferences the connection at once.
 */
#include "ConfigDocumentSupport.h"

#include "devicemodel/common/XmlDocumentSender.h"
#include "io/IDeviceConnection.h"
#include "platform/utils/StringUtils.h"

namespace ZRDeviceModel {

namespace {

// Applies the non-zero time-outs to a connection and puts the earlier
// values back when it goes.
class CTimeoutScope {
public:
    // Both old values are read before either setter runs, so the restore sees the time-outs from
    // before the scope. A 0 argument leaves that direction untouched: for example, (0, 5000)
    // changes only the write time-out.
    CTimeoutScope(ZRIOStack::IDeviceConnection* connection, ULONG readMs, ULONG writeMs)
        : m_connection(connection), m_readMs(readMs), m_writeMs(writeMs)
    {
        m_oldRead = connection->GetReadTimeout();
        m_oldWrite = connection->GetWriteTimeout();
        if (readMs != 0) connection->SetReadTimeout(readMs);
        if (writeMs != 0) connection->SetWriteTimeout(writeMs);
    }
    // Restores only the directions the constructor changed, using the same non-zero test on the
    // stored arguments.
    ~CTimeoutScope()
    {
        if (m_readMs != 0) m_connection->SetReadTimeout(m_oldRead);
        if (m_writeMs != 0) m_connection->SetWriteTimeout(m_oldWrite);
    }
    // Copying is removed so that two objects can never restore the same saved values twice.
    CTimeoutScope(const CTimeoutScope&) = delete;
    CTimeoutScope& operator=(const CTimeoutScope&) = delete;

private:
    ZRIOStack::IDeviceConnection* m_connection;
    ULONG m_readMs;
    ULONG m_writeMs;
    ULONG m_oldRead = 0;
    ULONG m_oldWrite = 0;
};

}  // namespace

std::vector<std::uint8_t> Utf8Bytes(const std::wstring& text)
{
    const std::string utf8 = ZRUtils::WideToUtf8(text);
    // The bytes are those of the converted string without a terminator; an empty text gives an
    // empty vector.
    return std::vector<std::uint8_t>(utf8.begin(), utf8.end());
}

std::wstring TextOfUtf8Bytes(const std::vector<std::uint8_t>& bytes)
{
    return ZRUtils::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

HRESULT PutConfigDocument(ZRIOStack::IHTTPClient* client, const std::wstring& uri, IXmlDocument* document,
                          ULONG readTimeoutMs, ULONG writeTimeoutMs, ZRUtils::IProgress* progress)
{
    if (client == nullptr || client->GetConnection() == nullptr) return E_UNEXPECTED;
    // Declared before the sender, so it is destroyed after it and the original time-outs come back
    // only once the sender is gone. This holds on every return path, including a failed
    // Initialize.
    CTimeoutScope timeouts(client->GetConnection(), readTimeoutMs, writeTimeoutMs);
    CXmlDocumentSender sender;
    sender.SetNoAutoDelete(true);
    HRESULT hr = sender.Initialize(client);
    if (FAILED(hr)) return hr;
    std::wstring etag;
    std::wstring location;
    ZRIOStack::ResponseHeaderMap headers;
    // ETag, Location and the response headers are received into locals and dropped; only the
    // HRESULT reaches the caller.
    return sender.PutDocument(document, uri, etag, location, headers, progress);
}

HRESULT GetConfigDocumentWithTimeouts(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                                      const std::wstring& type, const std::wstring& uri, IXmlDocument** out,
                                      ULONG readTimeoutMs, ULONG writeTimeoutMs, ZRUtils::IProgress* progress)
{
    if (cache == nullptr || client == nullptr || client->GetConnection() == nullptr) return E_UNEXPECTED;
    CTimeoutScope timeouts(client->GetConnection(), readTimeoutMs, writeTimeoutMs);
    // An empty URI selects the cache's type-only lookup; otherwise the URI goes along with the
    // type.
    return uri.empty() ? cache->GetDocument(type, out, progress) : cache->GetDocument(type, uri, out, progress);
}

}  // namespace ZRDeviceModel
