// The HTTP/1.1 client bound to one device connection, and its factory.
//
// Reference counted through IDisposable. Navigate serialises on the client's
// own re-entrant lock; the accessors take no lock and are read after
// Navigate returned, on the same thread.
#pragma once

#include <list>
#include <map>
#include <string>

#include "io/IHTTPNavigateParams.h"
#include "platform/WinTypes.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Progress.h"

namespace ZRIOStack {

class IDeviceConnection;

// Less-than that ignores case, for the response-header map.
struct CaseInsensitiveLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};
using ResponseHeaderMap = std::map<std::wstring, std::wstring, CaseInsensitiveLess>;

class IHTTPClient : public virtual IDisposable {
public:
    virtual ~IHTTPClient() = default;

    virtual HRESULT Initialize(IDeviceConnection* connection) = 0;
    virtual void SetRoot(const wchar_t* root) = 0;
    virtual const wchar_t* GetRoot() = 0;
    // Opens the connection; retries every 200 ms within `retryPeriodMs` while
    // the connection reports busy (0: one attempt).
    virtual HRESULT OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs) = 0;
    virtual HRESULT CloseSession() = 0;
    // One request and its response: 0 or 1 on a completed exchange.
    virtual HRESULT Navigate(IHTTPNavigateParams* params, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT Navigate(const wchar_t* uri, int method, ZRUtils::IProgress* progress) = 0;
    virtual void SetUserName(const wchar_t* name) = 0;
    virtual void SetPassword(const wchar_t* password) = 0;
    virtual const wchar_t* GetRequest() = 0;
    // The bound connection, no reference added.
    virtual IDeviceConnection* GetConnection() = 0;
    virtual int GetStatusCode() = 0;
    virtual const char* GetHeader() = 0;
    virtual ULONG GetHeaderLength() = 0;
    virtual const BYTE* GetContent() = 0;
    virtual long GetContentLength() = 0;
    virtual const wchar_t* GetContentType() = 0;
    virtual const wchar_t* GetHeaderEntry(const wchar_t* name) = 0;
    virtual void GetHeaders(ResponseHeaderMap& headers) = 0;
    virtual void SetStatusCode(int status) = 0;
    virtual void SetContent(const BYTE* bytes, ULONG count) = 0;
    virtual void SetHeaders(const char* rawHeader) = 0;
    virtual bool GetRedirectLocations(std::list<std::wstring>& locations) = 0;
    virtual void ResetRequest() = 0;
};

class CHTTPClientFactory {
public:
    // A client bound to `connection` with one reference for the caller, or
    // null. Its root is the service address from its first "/" on.
    static IHTTPClient* CreateHTTPClient(IDeviceConnection* connection);
};

}  // namespace ZRIOStack
