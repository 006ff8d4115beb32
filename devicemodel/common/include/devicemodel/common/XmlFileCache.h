// Fetches the texts of one printer's resources over HTTP GET and keeps the
// session-stable ones (volatility 2) as files in a per-user, per-printer
// cache folder. The folder is emptied at every Initialize.
//
// Safety: model name and serial number become single path components in an
// encoded form (no separators, never "." or ".."); a resource URI is only
// stored when every component is a plain name; no symbolic link is followed
// below the data folder; folders are created 0700 and a per-user level is
// inserted; files are written to a temporary name and renamed.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Progress.h"
#include "platform/utils/Ref.h"
#include "platform/utils/SystemTime.h"
#include "platform/winapi/UniqueFd.h"
#include "platform/winapi/UniqueHandle.h"

namespace ZRIOStack {
class IDeviceConnection;
class IHTTPClient;
}  // namespace ZRIOStack

namespace ZRDeviceModel {

// When the handed-out text was obtained (both the same value).
struct XmlFileTimes {
    ZRUtils::SystemTimeWrapper Updated;
    ZRUtils::SystemTimeWrapper Expires;
};

class IXmlFileCache : public virtual IDisposable {
public:
    virtual void RootPath(const std::wstring& root) = 0;
    virtual std::wstring RootPath() = 0;
    virtual HRESULT Initialize(const std::wstring& modelName, const std::wstring& serialNumber,
                               ZRIOStack::IDeviceConnection* connection, ZRIOStack::IHTTPClient* client) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs) = 0;
    virtual HRESULT CloseSession() = 0;
    // `bypass`: fetch from the printer without touching the disk. A non-empty
    // ETag is sent as If-None-Match; the answer's ETag is handed back.
    virtual HRESULT GetStringForUri(const std::wstring& uri, bool bypass, std::wstring& etag, std::string& content,
                                    XmlFileTimes& times, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT PurgeCache() = 0;
    virtual HRESULT PurgeFile(const std::wstring& name) = 0;

protected:
    virtual ~IXmlFileCache() = default;
};

class CXmlFileCache : public IDisposableImpl, public IXmlFileCache {
public:
    CXmlFileCache();
    ~CXmlFileCache() override;

    void RootPath(const std::wstring& root) override;
    std::wstring RootPath() override;
    HRESULT Initialize(const std::wstring& modelName, const std::wstring& serialNumber,
                       ZRIOStack::IDeviceConnection* connection, ZRIOStack::IHTTPClient* client) override;
    HRESULT Terminate() override;
    HRESULT OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs) override;
    HRESULT CloseSession() override;
    HRESULT GetStringForUri(const std::wstring& uri, bool bypass, std::wstring& etag, std::string& content,
                            XmlFileTimes& times, ZRUtils::IProgress* progress) override;
    HRESULT PurgeCache() override;
    HRESULT PurgeFile(const std::wstring& name) override;

    // The cache folder of this printer (empty before Initialize).
    const std::wstring& CacheRootPath() const noexcept { return m_cacheRoot; }

protected:
    // The installation's cache folder (CPathUtils::GetZephrenCacheDirectory),
    // the trusted start of the cache path; Initialize refuses one that is not
    // absolute.
    virtual std::wstring DataFolder();

private:
    HRESULT AcquireMutex();
    void ReleaseMutex();
    HRESULT GetStringFromHttp(const std::wstring& uri, std::wstring& etag, std::string& content,
                              ZRUtils::IProgress* progress);
    // The cache root joined with a resource's components, for traces.
    std::wstring CachedFilePath(const std::vector<std::string>& filePath) const;

    std::wstring m_modelName;
    std::wstring m_serialNumber;
    std::wstring m_cannedRoot;
    std::wstring m_cacheRoot;
    // The cache root, open from Initialize on: reads, writes and purges walk
    // from here, not from the data folder each time.
    ZRWinApi::CUniqueFd m_cacheFolder;
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
    ZRWinApi::CUniqueHandle m_mutex;
};

}  // namespace ZRDeviceModel
