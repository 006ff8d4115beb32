// Test doubles of the document layer's tests: a scripted HTTP client, a file
// cache in a private data folder, Kovr documents with {prefix} namespaces.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "devicemodel/common/KovrXmlDocumentFactories.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IDeviceConnection.h"
#include "io/IHTTPClient.h"
#include "io/testing/NullDeviceConnection.h"
#include "platform/utils/StringUtils.h"

namespace ZRDeviceModelTest {

// Replaces every {prefix} by the namespace URI of that prefix in a schema set.
inline std::string ExpandPrefixes(const ZRXmlBinding::Binder& binder, std::string text)
{
    // Each {prefix} is looked up among the binder's namespaces, with the last match winning; an
    // unknown prefix is replaced by an empty string. Scanning resumes after the inserted URI, so
    // braces inside a URI are never expanded.
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
        const std::size_t close = text.find('}', open);
        const std::string prefix = text.substr(open + 1, close - open - 1);
        std::string uri;
        for (std::size_t i = 0; i < binder.namespaceCount; ++i)
            if (prefix == binder.namespaces[i].prefix) uri = binder.namespaces[i].uri;
        text.replace(open, close - open + 1, uri);
        open += uri.size();
    }
    return text;
}

inline std::string Kovr(std::string text)
{
    // Prefixes are resolved against the Kovr schema set; Config below uses the configuration
    // schema set instead.
    return ExpandPrefixes(ZRKovrXml::GetBinder(), std::move(text));
}
inline std::string Config(std::string text)
{
    return ExpandPrefixes(ZRConfigXml::GetBinder(), std::move(text));
}

// One scripted response: its status code, body and response headers.
struct Answer {
    int status = 200;
    std::string body;
    std::map<std::wstring, std::wstring> headers;
};

// One captured Navigate call, as the code under test issued it.
struct Request {
    int method = 0;
    std::wstring uri;
    std::wstring extraHeaders;
    std::string body;
    int flags = 0;
};

// Answers by URI from a queue (the last answer stays); unknown URIs get 404.
class CFakeHttpClient : public ZRIOStack::IHTTPClient, public IDisposableImpl {
public:
    void Script(const std::wstring& uri, std::vector<Answer> answers)
    {
        // Any queue already scripted for the URI is replaced, not extended.
        m_script[uri] = std::deque<Answer>(answers.begin(), answers.end());
    }
    // Every Navigate call is recorded in order, including calls that then fail through
    // navigateResult.
    std::vector<Request> requests;
    // A failing value makes Navigate return it right after recording, without consuming the script
    // or changing the current answer.
    HRESULT navigateResult = S_OK;

    HRESULT Initialize(ZRIOStack::IDeviceConnection*) override { return S_OK; }
    void SetRoot(const wchar_t*) override {}
    const wchar_t* GetRoot() override { return L"/"; }
    int openedSessions = 0;
    int closedSessions = 0;
    HRESULT OpenSession(ZRUtils::IProgress*, ULONG) override
    {
        ++openedSessions;
        return S_OK;
    }
    HRESULT CloseSession() override
    {
        ++closedSessions;
        return S_OK;
    }
    HRESULT Navigate(ZRIOStack::IHTTPNavigateParams* params, ZRUtils::IProgress*) override
    {
        Request request;
        request.method = params->GetHTTPRequestMethod();
        request.uri = params->GetURI();
        request.extraHeaders = params->GetExtraHeaders() ? params->GetExtraHeaders() : L"";
        if (params->GetData() != nullptr)
            request.body.assign(reinterpret_cast<const char*>(params->GetData()), params->GetDataLength());
        request.flags = params->GetFlags();
        requests.push_back(request);
        if (FAILED(navigateResult)) return navigateResult;
        auto it = m_script.find(request.uri);
        // A URI without a script, or with an empty queue, answers 404 with no body.
        if (it == m_script.end() || it->second.empty()) {
            m_current = Answer{404, "", {}};
        } else {
            m_current = it->second.front();
            // The last answer is never popped: a script {200, 304} answers 200, then 304 for every
            // request after it.
            if (it->second.size() > 1) it->second.pop_front();
        }
        return S_OK;
    }
    // Navigation by URI alone is not supported by the fake.
    HRESULT Navigate(const wchar_t*, int, ZRUtils::IProgress*) override { return E_NOTIMPL; }
    void SetUserName(const wchar_t*) override {}
    void SetPassword(const wchar_t*) override {}
    const wchar_t* GetRequest() override { return L""; }
    ZRIOStack::IDeviceConnection* GetConnection() override { return printer; }
    int GetStatusCode() override { return m_current.status; }
    const char* GetHeader() override { return ""; }
    ULONG GetHeaderLength() override { return 0; }
    const BYTE* GetContent() override
    {
        // An empty body is reported as null content with length 0.
        return m_current.body.empty() ? nullptr : reinterpret_cast<const BYTE*>(m_current.body.data());
    }
    long GetContentLength() override { return static_cast<long>(m_current.body.size()); }
    const wchar_t* GetContentType() override { return L"text/xml"; }
    const wchar_t* GetHeaderEntry(const wchar_t* name) override
    {
        // The lookup is an exact, case-sensitive std::map search. The returned pointer lives in
        // the current answer and stays valid only until the next Navigate replaces it.
        auto it = m_current.headers.find(name);
        return it == m_current.headers.end() ? nullptr : it->second.c_str();
    }
    void GetHeaders(ZRIOStack::ResponseHeaderMap& headers) override
    {
        // Headers are copied into the caller's map, overwriting any entries with the same names.
        for (const auto& [name, value] : m_current.headers) headers[name] = value;
    }
    void SetStatusCode(int) override {}
    void SetContent(const BYTE*, ULONG) override {}
    void SetHeaders(const char*) override {}
    bool GetRedirectLocations(std::list<std::wstring>&) override { return false; }
    void ResetRequest() override {}

    std::size_t CountRequests(const std::wstring& uri) const
    {
        std::size_t n = 0;
        // The count uses exact URI equality and includes requests whose navigation failed.
        for (const auto& r : requests) n += r.uri == uri;
        return n;
    }

    // What GetConnection answers: the printer whose Location answers are checked.
    ZRIOStack::IDeviceConnection* printer = nullptr;

private:
    std::map<std::wstring, std::deque<Answer>> m_script;
    Answer m_current;
};

// A network-type connection that does nothing (the file cache only asks its type).
class CNullConnection : public ZRTest::CNullDeviceConnection {
public:
    // A fixed loopback address and port, so the connection has an endpoint without opening
    // anything.
    const wchar_t* GetAddress() override { return L"127.0.0.1"; }
    const wchar_t* GetPort() override { return L"8080"; }
};

// A network-type connection that keeps the time-outs set on it.
class CTimeoutConnection : public CNullConnection {
public:
    // Each time-out starts at 0 and returns whatever was last set, so tests can check what the
    // code under test configured.
    ULONG GetOpenTimeout() override { return open; }
    void SetOpenTimeout(ULONG ms) override { open = ms; }
    ULONG GetReadTimeout() override { return read; }
    void SetReadTimeout(ULONG ms) override { read = ms; }
    ULONG GetWriteTimeout() override { return write; }
    void SetWriteTimeout(ULONG ms) override { write = ms; }
    ULONG open = 0;
    ULONG read = 0;
    ULONG write = 0;
};

// The scripted client over a connection of its own (none while
// `withConnection` is off).
class CConnectedClient : public CFakeHttpClient {
public:
    // Turning withConnection off makes the client report no connection at all.
    ZRIOStack::IDeviceConnection* GetConnection() override { return withConnection ? &connection : nullptr; }
    CTimeoutConnection connection;
    bool withConnection = true;
};

// A private data folder per test, removed afterwards.
class CTempFolder {
public:
    CTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zrdoc-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the writable buffer with a unique suffix and creates the
        // folder.
        path = ::mkdtemp(pattern.data());
    }
    // The folder and everything the file cache wrote into it are removed.
    ~CTempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

class CTestXmlFileCache : public ZRDeviceModel::CXmlFileCache {
public:
    explicit CTestXmlFileCache(std::filesystem::path folder) : m_folder(std::move(folder)) {}

protected:
    // Points the file cache at the test's private folder instead of its usual data folder.
    std::wstring DataFolder() override { return m_folder.wstring(); }

private:
    std::filesystem::path m_folder;
};

// An aggregator of the given factories; one reference for the caller.
inline ZRDeviceModel::CXmlDocumentFactoryAggregator* NewFactories(
    std::initializer_list<ZRDeviceModel::IXsdFactory*> all)
{
    auto* factories = new ZRDeviceModel::CXmlDocumentFactoryAggregator();
    // This AddRef is the caller's reference. Each factory is handed to RegisterXsdFactory without
    // an extra AddRef, so the aggregator's reference is the one that keeps it alive.
    factories->AddRef();
    for (ZRDeviceModel::IXsdFactory* factory : all) factories->RegisterXsdFactory(factory);
    return factories;
}

// The factories the product configuration and status adaptors need.
inline ZRDeviceModel::CXmlDocumentFactoryAggregator* NewKovrFactories()
{
    using namespace ZRDeviceModel;
    // Five factories cover discovery, configuration, status, configuration capabilities and jobs.
    return NewFactories({NewKovrXsdFactory(ResourceTypes::DiscoveryTree.Name()),
                         NewKovrXsdFactory(ResourceTypes::ProductConfigDyn.Name()),
                         NewKovrXsdFactory(ResourceTypes::ProductStatusDyn.Name()),
                         NewKovrXsdFactory(ResourceTypes::ProductConfigCap.Name()),
                         NewKovrXsdFactory(ResourceTypes::Job.Name())});
}

// One printer's document road: fake client, file cache, factories, cache.
struct CDocumentRoad {
    explicit CDocumentRoad(const std::wstring& serial = L"SN0001", const std::wstring& model = L"Model 1")
        : fileCache(new CTestXmlFileCache(data.path))
    {
        // Client and connection are members of this struct, so a final Release on them must not
        // delete them.
        client.SetNoAutoDelete(true);
        connection.SetNoAutoDelete(true);
        fileCache->AddRef();
        // The result is kept so tests can check whether the file cache started.
        initResult = fileCache->Initialize(model, serial, &connection, &client);
        factories = NewKovrFactories();
        // The cache is built on the factories and file cache created above.
        cache = new ZRDeviceModel::CXmlDocumentCache(factories, fileCache);
        cache->AddRef();
    }
    ~CDocumentRoad()
    {
        // The cache is released first, then the two objects it was built from.
        cache->Release();
        factories->Release();
        fileCache->Release();
    }
    CTempFolder data;
    CFakeHttpClient client;
    CNullConnection connection;
    CTestXmlFileCache* fileCache;
    ZRDeviceModel::CXmlDocumentFactoryAggregator* factories = nullptr;
    ZRDeviceModel::CXmlDocumentCache* cache = nullptr;
    // Stays E_FAIL only if the constructor never reaches Initialize.
    HRESULT initResult = E_FAIL;
};

// Resource types and the paths a printer announced for them.
using ResourcePaths = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// One printer's road over a client with a connection of its own (a
// CConnectedClient): file cache, the given factories (their reference is
// taken over), the cache, and the resources registered at their paths.
template <class Client = CConnectedClient>
struct TConnectedRoad {
    explicit TConnectedRoad(ZRDeviceModel::CXmlDocumentFactoryAggregator* factories_,
                            const ResourcePaths& resources = {})
        : fileCache(new CTestXmlFileCache(data.path)), factories(factories_)
    {
        client.SetNoAutoDelete(true);
        client.connection.SetNoAutoDelete(true);
        fileCache->AddRef();
        // The file cache uses the client's own timeout-keeping connection; the result of
        // Initialize is not kept.
        fileCache->Initialize(L"Model 1", L"SN0001", &client.connection, &client);
        cache = new ZRDeviceModel::CXmlDocumentCache(factories, fileCache);
        cache->AddRef();
        // Each type gets its path both in ResourceUris and as a registered resource, with
        // volatility 0 and an empty revision.
        for (const auto& [type, uri] : resources) {
            cache->ResourceUris().SetResourceURI(type, uri);
            cache->RegisterResource(type, uri, 0, L"");
        }
    }
    ~TConnectedRoad()
    {
        cache->Release();
        factories->Release();
        fileCache->Release();
    }
    // The destructor releases raw references, so a copy would release them a second time.
    TConnectedRoad(const TConnectedRoad&) = delete;
    TConnectedRoad& operator=(const TConnectedRoad&) = delete;

    // `data` is declared before `fileCache`, so the folder exists before the file cache is created
    // on it.
    CTempFolder data;
    Client client;
    CTestXmlFileCache* fileCache;
    ZRDeviceModel::CXmlDocumentFactoryAggregator* factories;
    ZRDeviceModel::CXmlDocumentCache* cache = nullptr;
};

}  // namespace ZRDeviceModelTest
