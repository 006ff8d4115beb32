/*
 * Fetches XML text from a device over HTTP and keeps copies on disk in a folder per model, user
 * and serial number. Initialize must run first. It creates or opens a named mutex whose name comes
 * from the encoded model and serial, builds and creates the cache folder, empties it and keeps the
 * HTTP client. GetStringForUri then reads the disk copy under that mutex, falls back to HTTP on a
 * miss and writes the fetched text back, keeping the mutex from the read through the write.
 * PurgeCache and PurgeFile delete the whole folder or one file under the same mutex. OpenSession
 * and CloseSession pass through to the client.
 */
#include "devicemodel/common/XmlFileCache.h"

#include <unistd.h>

#include <new>

#include "CacheFolder.h"
#include "IfNoneMatch.h"
#include "KovrCommonLog.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "io/CHTTPNavigateParams.h"
#include "io/CIOStub.h"
#include "io/IDeviceConnection.h"
#include "io/IHTTPClient.h"
#include "io/IOErrors.h"
#include "platform/utils/KernelObjectUtils.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

namespace {

// Relative folder of canned responses; the constructor places it beside the executable.
constexpr const wchar_t* kCannedFolder = L"TestData/DeviceModel/CannedXmlFiles";
// The model folder of the canned answers used with the test connection.
constexpr const wchar_t* kCannedModelFolder = L"Glimmora 4500 series";

bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    // False when the tail is longer than the text, so a short text never matches.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

ZRUtils::SystemTimeWrapper Now()
{
    ZRUtils::SystemTimeWrapper now;
    ZRWinApi::g_pKernelApi->GetSystemTime(&now);
    return now;
}

ZRUtils::SystemTimeWrapper FromUnixTime(std::time_t seconds)
{
    // File times count 100 ns from 1601; Unix time counts seconds from 1970.
    return ZRUtils::SystemTimeWrapper((static_cast<long long>(seconds) + 11644473600LL) * 10000000LL);
}

}  // namespace

CXmlFileCache::CXmlFileCache()
{
    try {
        // If locating the executable throws, the folder is used relative to the working directory.
        m_cannedRoot = ZRUtils::CPathUtils::CombinePath(ZRUtils::CPathUtils::GetPathOfExecutable(), kCannedFolder);
    } catch (...) {
        m_cannedRoot = kCannedFolder;
    }
}

CXmlFileCache::~CXmlFileCache()
{
    // The client and mutex handles are let go before Terminate, which only logs.
    m_client.Reset();
    m_mutex.Reset();
    Terminate();
}

std::wstring CXmlFileCache::DataFolder()
{
    return ZRUtils::CPathUtils::GetZephrenCacheDirectory();
}

void CXmlFileCache::RootPath(const std::wstring& root)
{
    // Changes only where canned responses are looked for; the stub is pointed there during
    // Initialize, so a change takes effect at the next call.
    m_cannedRoot = root;
}

std::wstring CXmlFileCache::RootPath()
{
    return m_cannedRoot;
}

HRESULT CXmlFileCache::Initialize(const std::wstring& modelName, const std::wstring& serialNumber,
                                  ZRIOStack::IDeviceConnection* connection, ZRIOStack::IHTTPClient* client)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::Initialize");
    // All four are required, and a missing one fails before any state changes.
    if (modelName.empty() || serialNumber.empty() || connection == nullptr || client == nullptr)
        return zrLog.SetResult(E_INVALIDARG);
    // Stored before the later checks because PurgeCache, called below, requires both to be set.
    m_modelName = modelName;
    m_serialNumber = serialNumber;

    // Printer-supplied texts enter names and paths only in encoded form.
    const std::string model = CacheFolder::EncodeComponent(modelName);
    const std::string serial = CacheFolder::EncodeComponent(serialNumber);

    std::wstring mutexName;
    // The name is built from the encoded texts, so two caches for the same model and serial get
    // the same mutex name.
    HRESULT hr = ZRUtils::CKernelObjectUtils::GenerateObjectName(
        L"XmlFileCache#" + ZRUtils::Utf8ToWide(model) + L"#" + ZRUtils::Utf8ToWide(serial), mutexName);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::Initialize: failed to generate mutex name.");
        return zrLog.SetResult(hr);
    }
    // A mutex kept from an earlier call is reused as is.
    if (!m_mutex.IsValid()) {
        m_mutex.Reset(ZRWinApi::g_pKernelApi->CreateMutexW(nullptr, FALSE, mutexName.c_str()));
        // When creation is refused, the existing mutex is opened with wait access only.
        if (!m_mutex.IsValid() && ZRWinApi::GetLastError() == ERROR_ACCESS_DENIED)
            m_mutex.Reset(ZRWinApi::g_pKernelApi->OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str()));
        if (!m_mutex.IsValid()) {
            const DWORD error = ZRWinApi::GetLastError();
            ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::Initialize: failed to create mutex, ERR=%ld",
                   static_cast<long>(error));
            return zrLog.SetResult(HRESULT_FROM_WIN32(error));
        }
    }

    // data folder / model / XmlFileCache / u<uid> / serial; the per-user
    // level keeps other local users out.
    const std::wstring dataFolder = DataFolder();  // trusted start of the cache path
    std::vector<std::string> levels;               // below it, each a plain name
    m_cacheRoot.clear();
    m_cacheFolder.Reset();
    if (dataFolder.empty() || dataFolder.front() != L'/') {
        // A relative folder would put the cache wherever the program runs.
        ZR_LOG(ZRLogging::LOG_ERROR, L"The XML file cache folder is not an absolute path: \"%s\"",
               dataFolder.c_str());
        return zrLog.SetResult(E_INVALIDARG);
    }
    // Trailing slashes are trimmed only for the test below. The model level is skipped when the
    // data folder already ends in it; for example "/cache/M1/" with model "M1" gives the levels
    // XmlFileCache, u<uid>, serial.
    std::wstring trimmed = dataFolder;
    while (trimmed.size() > 1 && trimmed.back() == L'/') trimmed.pop_back();
    if (!EndsWith(trimmed, L"/" + ZRUtils::Utf8ToWide(model))) levels.push_back(model);
    levels.push_back("XmlFileCache");
    // Index of the per-user level within `levels`, taken just before it is pushed and passed to
    // CreateLevels with the list.
    const std::size_t userLevel = levels.size();
    // The effective user ID, so a program running under another account uses a different folder.
    levels.push_back("u" + std::to_string(::geteuid()));
    levels.push_back(serial);
    // m_cacheRoot is the text form used for logs; file access goes through the m_cacheFolder
    // handle.
    m_cacheRoot = dataFolder;
    for (const auto& level : levels)
        m_cacheRoot = ZRUtils::CPathUtils::CombinePath(m_cacheRoot, ZRUtils::Utf8ToWide(level));
    ZR_LOG(ZRLogging::LogInfo(4), L"EvaluateCachePath: m_wstrCacheRootPath = %s", m_cacheRoot.c_str());
    hr = CacheFolder::CreateLevels(dataFolder, levels, userLevel, m_cacheFolder);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to create path hierarchy for the XML file cache: %s",
               m_cacheRoot.c_str());
        // Cleared on failure, so GetStringForUri and the purge calls treat the disk cache as
        // unusable.
        m_cacheRoot.clear();
        return zrLog.SetResult(hr);
    }

    // Every Initialize starts from an empty cache folder; the purge's result does not stop
    // initialization.
    PurgeCache();

    // The test stub reports the connection type of the device it stands in
    // for, so it is recognised by its options interface.
    if (auto* stub = dynamic_cast<ZRTest::IStubOptions*>(connection)) {
        stub->SetResponseFilePath(ZRUtils::CPathUtils::CombinePath(m_cannedRoot, kCannedModelFolder).c_str());
        stub->SetFileIncludesHeader(false);
    }

    // The client is kept only when every step above has succeeded; until then OpenSession and
    // GetStringFromHttp return E_UNEXPECTED.
    m_client.Assign(client);
    return zrLog.SetResult(S_OK);
}

HRESULT CXmlFileCache::Terminate()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::Terminate");
    return zrLog.SetResult(S_OK);
}

HRESULT CXmlFileCache::OpenSession(ZRUtils::IProgress* progress, ULONG retryPeriodMs)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::OpenSession");
    if (!m_client) return zrLog.SetResult(E_UNEXPECTED);
    const HRESULT hr = m_client->OpenSession(progress, retryPeriodMs);
    // Busy, open failure and a missing device get their own results, a cancel passes through
    // unchanged, and any other failure becomes E_FAIL.
    if (SUCCEEDED(hr)) return zrLog.SetResult(hr);
    if (hr == ZRIOStack::HTTPError_DeviceBusy) return zrLog.SetResult(DM_E_SESSION_BUSY);
    if (hr == ZRIOStack::HTTPError_OpenFail) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP OpenSession failed.");
        return zrLog.SetResult(DM_E_SESSION_OPEN_FAILED);
    }
    if (hr == ZRIOStack::Error_DeviceNotInstalled) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP OpenSession failed. with Error_DeviceNotInstalled");
        return zrLog.SetResult(DM_E_DEVICE_NOT_INSTALLED);
    }
    if (hr == DM_E_CANCELLED) return zrLog.SetResult(hr);
    ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP client layer reported OpenSession failure %ld", static_cast<long>(hr));
    return zrLog.SetResult(E_FAIL);
}

HRESULT CXmlFileCache::CloseSession()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::CloseSession");
    if (!m_client) return zrLog.SetResult(E_UNEXPECTED);
    return zrLog.SetResult(m_client->CloseSession());
}

HRESULT CXmlFileCache::AcquireMutex()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::AcquireMutex");
    // Waits with no time limit, so a timeout is not expected. WAIT_ABANDONED means the previous
    // owner ended while holding the mutex; the wait still grants ownership, so it counts as
    // success.
    const DWORD wait = ZRWinApi::g_pKernelApi->WaitForSingleObject(m_mutex.Get(), INFINITE);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return S_OK;
    if (wait == WAIT_TIMEOUT)
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::AcquireMutex: unexpected timout waiting for mutex.");
    else if (wait == WAIT_FAILED)
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::AcquireMutex: wait for mutex failed with ERR=%ld",
               static_cast<long>(ZRWinApi::GetLastError()));
    else
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::AcquireMutex: unexpected return code from mutex wait: %ld",
               static_cast<long>(wait));
    return zrLog.SetResult(E_FAIL);
}

void CXmlFileCache::ReleaseMutex()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::ReleaseMutex");
    // Must follow a successful AcquireMutex on the same thread; otherwise the release fails and is
    // only logged.
    if (!ZRWinApi::g_pKernelApi->ReleaseMutex(m_mutex.Get()))
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::ReleaseMutex: failed to release cache mutex, ERR=%ld.",
               static_cast<long>(ZRWinApi::GetLastError()));
}

HRESULT CXmlFileCache::GetStringForUri(const std::wstring& uri, bool bypass, std::wstring& etag, std::string& content,
                                       XmlFileTimes& times, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::GetStringForUri");
    ZRUtils::CProgressAggregator steps(progress, 1);
    // Cleared up front, so no failure path returns stale text.
    content.clear();
    if (uri.empty()) return zrLog.SetResult(E_INVALIDARG);

    // A path that is not made of plain names is fetched but never stored.
    std::vector<std::string> filePath;
    // Disk is used only when not bypassed, when a successful Initialize has set the mutex and
    // cache root, and when the URI splits into plain names.
    const bool useDisk = !bypass && m_mutex.IsValid() && !m_cacheRoot.empty() && CacheFolder::SplitUri(uri, filePath);
    if (!bypass && !useDisk) ZR_LOG(ZRLogging::LOG_WARNING, L"Resource path %s is not cached.", uri.c_str());
    if (useDisk) {
        HRESULT hr = AcquireMutex();
        // Once the mutex is acquired, every return below releases it.
        if (FAILED(hr)) return zrLog.SetResult(hr);
        std::time_t modified = 0;
        CacheFolder::Failure failure;
        try {
            hr = CacheFolder::ReadFile(m_cacheFolder.Get(), filePath, content, modified, failure);
        } catch (const std::bad_alloc&) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to allocate memory for stream.");
            hr = E_OUTOFMEMORY;
        }
        // A miss keeps the mutex and falls through to HTTP, so the fetch and the write that
        // follows happen under one lock.
        if (hr == DM_E_NOT_IN_CACHE) {
            ZR_LOG(ZRLogging::LogInfo(0), L"Requested entry not found in cache.");
        } else {
            if (SUCCEEDED(hr)) {
                // A disk copy carries no ETag, so the caller's tag is cleared; both times are the
                // file's modification time.
                etag.clear();
                times.Updated = times.Expires = FromUnixTime(modified);
            } else {
                if (failure.step == CacheFolder::Failure::Open)
                    ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to create stream from cache file %s.",
                           CachedFilePath(filePath).c_str());
                else if (failure.step == CacheFolder::Failure::Transfer)
                    ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to read cached object from stream.");
                // Any other read failure returns at once without trying HTTP.
                content.clear();
            }
            ReleaseMutex();
            steps.Step(0);
            return zrLog.SetResult(hr);
        }
    }

    HRESULT hr = GetStringFromHttp(uri, etag, content, &steps);
    // The no-content, not-modified and bad-request results are returned here whatever their
    // severity, and nothing is stored.
    if (FAILED(hr) || hr == DM_E_HTTP_NO_CONTENT || hr == DM_E_HTTP_NOT_MODIFIED || hr == DM_E_HTTP_BAD_REQUEST) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache:: GetStringForUri: GetStringFromHttp failed hr = 0x%08X",
               static_cast<unsigned>(hr));
        if (useDisk) ReleaseMutex();
        return zrLog.SetResult(hr);
    }
    // Freshly fetched text gets the current time for both Updated and Expires.
    times.Updated = times.Expires = Now();
    if (useDisk) {
        CacheFolder::Failure failure;
        // A failed write is only logged; the fetched text is still returned with S_OK.
        const HRESULT stored = CacheFolder::WriteFile(m_cacheFolder.Get(), filePath, content, failure);
        const std::wstring file = CachedFilePath(filePath);
        if (failure.step == CacheFolder::Failure::Folders)
            ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to create path hierarchy for %s.", file.c_str());
        else if (failure.step == CacheFolder::Failure::Open)
            ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to create/open file for %s, last error = %ld.", file.c_str(),
                   static_cast<long>(failure.error));
        else if (failure.step == CacheFolder::Failure::Transfer)
            ZR_LOG(ZRLogging::LOG_WARNING, L"Caught exception %S while copying streams",
                   ("last error " + std::to_string(failure.error)).c_str());
        if (FAILED(stored))
            ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to update cache for %s, HR = 0x%08X", uri.c_str(),
                   static_cast<unsigned>(stored));
        ReleaseMutex();
    }
    steps.Step(0);
    return zrLog.SetResult(S_OK);
}

std::wstring CXmlFileCache::CachedFilePath(const std::vector<std::string>& filePath) const
{
    std::wstring path = m_cacheRoot;
    // Used only to name files in log messages.
    for (const auto& part : filePath) path = ZRUtils::CPathUtils::CombinePath(path, ZRUtils::Utf8ToWide(part));
    return path;
}

HRESULT CXmlFileCache::GetStringFromHttp(const std::wstring& uri, std::wstring& etag, std::string& content,
                                         ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::GetStringFromHttp");
    if (!m_client) return zrLog.SetResult(E_UNEXPECTED);
    ZRIOStack::CHTTPNavigateParams params;
    params.SetHTTPRequestMethod(0);
    params.SetURI(uri.c_str());
    // The caller's tag goes out as If-None-Match, so the device can answer 304, which becomes
    // DM_E_HTTP_NOT_MODIFIED.
    SetIfNoneMatch(params, etag);
    const HRESULT nav = m_client->Navigate(&params, progress);
    if (FAILED(nav)) {
        if (nav == ZRIOStack::HTTPError_OpenFail) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP Open failed.");
            return zrLog.SetResult(DM_E_SESSION_OPEN_FAILED);
        }
        if (nav == DM_E_CANCELLED) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP operation was aborted.");
            return zrLog.SetResult(E_ABORT);
        }
        ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP client layer reported failure 0x%08X on %s.", static_cast<unsigned>(nav),
               uri.c_str());
        return zrLog.SetResult(E_FAIL);
    }
    const int status = m_client->GetStatusCode();
    switch (status) {
    case 200: {
        const long length = m_client->GetContentLength();
        // A 200 reply must carry a positive length and a body pointer; an empty 200 is a failure,
        // unlike 204.
        if (length <= 0) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"No content returned in HTTP response when content expected.");
            return zrLog.SetResult(E_FAIL);
        }
        const BYTE* body = m_client->GetContent();
        if (body == nullptr) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"NULL content pointer from HTTP response.");
            return zrLog.SetResult(E_FAIL);
        }
        try {
            // Exactly `length` bytes are copied, so the text may hold NULs and need not end in
            // one.
            content.assign(reinterpret_cast<const char*>(body), static_cast<std::size_t>(length));
            const wchar_t* tag = m_client->GetHeaderEntry(L"ETag");
            // The tag is replaced by the response's ETag, or emptied when there is none.
            etag = tag != nullptr ? tag : L"";
        } catch (const std::bad_alloc&) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to allocate memory for string.");
            return zrLog.SetResult(E_OUTOFMEMORY);
        }
        return zrLog.SetResult(S_OK);
    }
    case 204:
        ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP response header indicates no content.");
        return zrLog.SetResult(DM_E_HTTP_NO_CONTENT);
    case 304:
        ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP response header indicates resource not modified since last request");
        return zrLog.SetResult(DM_E_HTTP_NOT_MODIFIED);
    case 400:
        ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP response header indicates a bad request, %s", uri.c_str());
        return zrLog.SetResult(DM_E_HTTP_BAD_REQUEST);
    case 401:
        ZR_LOG(ZRLogging::LOG_ERROR, L"HTTP response header indicates access denied, %s", uri.c_str());
        return zrLog.SetResult(E_ACCESSDENIED);
    default:
        ZR_LOG(ZRLogging::LOG_ERROR, L"Non-OK HTTP status: %ld", static_cast<long>(status));
        return zrLog.SetResult(E_FAIL);
    }
}

HRESULT CXmlFileCache::PurgeCache()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::PurgeCache");
    // Needs a completed Initialize; before that, nothing is deleted.
    if (m_modelName.empty() || m_serialNumber.empty() || m_cacheRoot.empty())
        return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    HRESULT hr = AcquireMutex();
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // Deletes everything under the cache folder handle while the mutex keeps other holders out.
    hr = CacheFolder::DeleteTree(m_cacheFolder.Get());
    ReleaseMutex();
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::PurgeCache: failed to purge the cache.");
        return zrLog.SetResult(E_FAIL);
    }
    return zrLog.SetResult(S_OK);
}

HRESULT CXmlFileCache::PurgeFile(const std::wstring& name)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CXmlFileCache::PurgeFile");
    // An empty name is also reported as not initialized.
    if (m_modelName.empty() || m_serialNumber.empty() || m_cacheRoot.empty() || name.empty())
        return zrLog.SetResult(DM_E_NOT_INITIALIZED);
    std::vector<std::string> filePath;
    // The name is split exactly as GetStringForUri splits a URI, so the same file is removed; a
    // URI that would never be stored is refused.
    if (!CacheFolder::SplitUri(name, filePath)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::PurgeFile: failed to purge the file.");
        return zrLog.SetResult(E_INVALIDARG);
    }
    HRESULT hr = AcquireMutex();
    if (FAILED(hr)) return zrLog.SetResult(hr);
    hr = CacheFolder::DeleteFile(m_cacheFolder.Get(), filePath);
    ReleaseMutex();
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CXmlFileCache::PurgeFile: failed to purge the file.");
        return zrLog.SetResult(E_FAIL);
    }
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceModel
