// Writes a document to a printer with PUT or POST and rides out a printer
// that answers 503 by repeating the request every 500 ms within a budget
// (10000 ms unless set). Built on the caller's stack for one write.
#pragma once

#include <string>

#include "devicemodel/common/XmlDocument.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Each write is sent through the HTTP client passed to Initialize, so Initialize comes before any
// Put or Post.
class IXmlDocumentSender : public virtual IDisposable {
public:
    virtual HRESULT Initialize(ZRIOStack::IHTTPClient* client) = 0;
    virtual HRESULT PutDocument(IXmlDocument* document, const std::wstring& uri, bool drain, std::wstring& etag,
                                std::wstring& location, ZRIOStack::ResponseHeaderMap& headers,
                                ZRUtils::IProgress* progress) = 0;
    virtual HRESULT PutDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& etag,
                                std::wstring& location, ZRIOStack::ResponseHeaderMap& headers,
                                ZRUtils::IProgress* progress) = 0;
    virtual HRESULT PostDocument(const std::wstring& uri, std::wstring& etag, std::wstring& location,
                                 ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT PostDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& etag,
                                 std::wstring& location, ZRIOStack::ResponseHeaderMap& headers,
                                 ZRUtils::IProgress* progress) = 0;
    // Sets, in milliseconds, the total time over which a 503 answer is repeated.
    virtual void SetTransientBusyWaitTime(DWORD milliseconds) = 0;

protected:
    virtual ~IXmlDocumentSender() = default;
};

// Results: the client's 0 or 1 on 200..206; 0x80190000 + status otherwise
// (0x801901F7 after an exhausted 503 budget); the client's own failures.
class CXmlDocumentSender : public IDisposableImpl, public IXmlDocumentSender {
public:
    // Default construction leaves no client; m_client stays empty until Initialize stores one.
    CXmlDocumentSender() = default;
    ~CXmlDocumentSender() override;

    // Keeps the client in a counted reference for the sender's lifetime.
    HRESULT Initialize(ZRIOStack::IHTTPClient* client) override;
    HRESULT PutDocument(IXmlDocument* document, const std::wstring& uri, bool drain, std::wstring& etag,
                        std::wstring& location, ZRIOStack::ResponseHeaderMap& headers,
                        ZRUtils::IProgress* progress) override;
    HRESULT PutDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& etag, std::wstring& location,
                        ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress) override;
    HRESULT PostDocument(const std::wstring& uri, std::wstring& etag, std::wstring& location,
                         ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress) override;
    HRESULT PostDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& etag, std::wstring& location,
                         ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress) override;
    void SetTransientBusyWaitTime(DWORD milliseconds) override { m_waitTime = milliseconds; }

private:
    // The shared path of the Put and Post calls that carry a document; `method` picks the HTTP
    // verb.
    HRESULT SendDocument(int method, IXmlDocument* document, const std::wstring& uri, bool drain, std::wstring& etag,
                         std::wstring& location, ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress);
    // Takes the request body as bytes rather than as a document.
    HRESULT SendPayload(int method, const std::string* body, const std::wstring& uri, bool drain, std::wstring& etag,
                        std::wstring& location, ZRIOStack::ResponseHeaderMap& headers, ZRUtils::IProgress* progress);

    // The 503 budget in milliseconds; at one repeat every 500 ms, the default 10000 allows about
    // 20 repeats before the request gives up.
    DWORD m_waitTime = 10000;
    // Counted reference to the client, set by Initialize.
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
};

}  // namespace ZRDeviceModel
