/*
 * Tests the WSD-API-backed discovery server by installing a fake kernel facade that makes
 * "wsdapi.dll" loadable and returns a factory for a scripted fake provider. Each search on the
 * server reaches that provider. The provider records the search string it was given, then runs its
 * script on its own thread, feeding fake services into the sink the server attached. A recording
 * client keeps the ids the server reports, so tests can check which services were accepted. They
 * also check the search string the server built, the address family it set and how often it
 * released the provider.
 */
#include "wsdapi/CDiscoveryServerWSD.h"

#include "messages/DiscoveryMessages.h"

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ZRDiscovery;

namespace {

// Stands in for a service found by WSD. Reference counting is a no-op, so each instance lives only
// as long as the script scope that created it.
class CFakeService : public IWSDiscoveredService {
public:
    CFakeService(const wchar_t* endpoint, bool withExtension) : m_withExtension(withExtension)
    {
        m_reference.Address = endpoint;
    }
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetEndpointReference(WSD_ENDPOINT_REFERENCE** endpoint) override
    {
        *endpoint = &m_reference;
        return S_OK;
    }
    HRESULT GetRemoteTransportAddress(const wchar_t** address) override
    {
        *address = L"10.0.0.7:3702";
        return S_OK;
    }
    // Only the body varies. With the flag it points at a zero-initialised element, otherwise both
    // are null; the tests expect services without it to be ignored.
    HRESULT GetExtendedDiscoXML(WSDXML_ELEMENT** headerAny, WSDXML_ELEMENT** bodyAny) override
    {
        *headerAny = nullptr;
        *bodyAny = m_withExtension ? &m_extension : nullptr;
        return S_OK;
    }

private:
    bool m_withExtension;
    WSD_ENDPOINT_REFERENCE m_reference{};
    WSDXML_ELEMENT m_extension{};
};

// A provider that answers a search on a thread of its own, as the system's does.
class CFakeProvider : public IWSDiscoveryProvider {
public:
    using Script = std::function<void(IWSDiscoveryProviderNotify*)>;
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    // Counts releases instead of deleting, since the fixture owns the instance;
    // FirstDeviceEndsASearchById expects exactly one release per search.
    ULONG Release() override
    {
        ++releases;
        return 0;
    }
    HRESULT SetAddressFamily(DWORD family) override
    {
        addressFamily = family;
        return S_OK;
    }
    HRESULT Attach(IWSDiscoveryProviderNotify* sink) override
    {
        m_sink = sink;
        return S_OK;
    }
    // Joins the answering thread before clearing the sink, so a script that is still running never
    // sees the sink vanish under it.
    HRESULT Detach() override
    {
        if (m_answer.joinable()) m_answer.join();
        m_sink = nullptr;
        return S_OK;
    }
    HRESULT SearchById(const wchar_t* id, const wchar_t*) override { return Start(std::wstring(L"id ") + id); }
    HRESULT SearchByAddress(const wchar_t* address, const wchar_t*) override
    {
        return Start(std::wstring(L"address ") + address);
    }
    // Reads only the first name in the list and records its prefix, namespace URI and local name,
    // separated by spaces.
    HRESULT SearchByType(const WSD_NAME_LIST* types, const WSD_URI_LIST*, const wchar_t*, const wchar_t*) override
    {
        const WSDXML_NAME* name = types->Element;
        return Start(std::wstring(L"type ") + name->Space->PreferredPrefix + L" " + name->Space->Uri + L" " +
                     name->LocalName);
    }

    HRESULT startResult = S_OK;
    Script script;
    std::wstring search;
    DWORD addressFamily = 0;
    int releases = 0;

private:
    // Records the search before checking startResult, so a failed start still leaves the request
    // visible to the test. On failure no thread starts and the script never runs.
    HRESULT Start(std::wstring what)
    {
        search = std::move(what);
        if (startResult < 0) return startResult;
        m_answer = std::thread([this] { script(m_sink); });
        return S_OK;
    }
    IWSDiscoveryProviderNotify* m_sink = nullptr;
    std::thread m_answer;
};

// Global because CreateFakeProvider is handed out as a bare function pointer with no context; the
// fixture sets it and clears it.
CFakeProvider* g_provider = nullptr;

// Ignores its first argument and hands back the fixture's provider without adding a reference.
HRESULT CreateFakeProvider(void*, IWSDiscoveryProvider** provider)
{
    *provider = g_provider;
    return S_OK;
}

// A kernel facade under which the WSD API module loads.
class CWsdModuleKernel : public ZRWinApi::CKernelApiWrapper {
public:
    // Only "wsdapi.dll" loads. The handle is the address of a private int, used just as a non-null
    // value.
    HMODULE LoadLibraryW(LPCWSTR name) override
    {
        return std::wstring(name) == L"wsdapi.dll" ? reinterpret_cast<HMODULE>(&m_module) : nullptr;
    }
    // Ignores the module handle and resolves only the provider factory name.
    FARPROC GetProcAddress(HMODULE, LPCSTR name) override
    {
        return std::string(name) == "WSDCreateDiscoveryProvider" ? reinterpret_cast<FARPROC>(&CreateFakeProvider)
                                                                 : nullptr;
    }
    BOOL FreeLibrary(HMODULE) override { return TRUE; }

private:
    int m_module = 0;
};

class CRecordingClient : public IDiscoveryClient {
public:
    void Add(IDiscoveredDevice* device, const wchar_t*) override { added.push_back(device->GetId()); }
    void Remove(IDiscoveredDevice* device, const wchar_t*) override { removed.push_back(device->GetId()); }
    void SearchComplete(const wchar_t*) override {}
    void SearchFailed(DiscoveryResult, const wchar_t*) override {}
    bool SearchProgress(unsigned char, const wchar_t*) override { return true; }
    std::vector<std::wstring> added, removed;
};

class WsdApiEngineTest : public ::testing::Test {
protected:
    WsdApiEngineTest()
    {
        // Set in the constructor body, after the members are built, so the provider is reachable
        // before any test searches.
        g_provider = &provider;
        server.RegisterClient(&client);
    }
    ~WsdApiEngineTest() override { g_provider = nullptr; }

    // Members are built in declaration order, so the fake kernel is installed before the server
    // exists. They are destroyed in reverse, so the server is gone before the original kernel API
    // returns.
    CWsdModuleKernel kernel;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap{ZRWinApi::g_pKernelApi, &kernel};
    CFakeProvider provider;
    CDiscoveryServerWSD server;
    CRecordingClient client;
};

}  // namespace

// With the real kernel API the module does not load, and the library's factory falls back to a
// server that is not CDiscoveryServerWSD. With the fake kernel it yields the WSD one.
TEST(WsdApiLoadTest, WithoutTheModuleTheLibraryRunsTheOwnEngine)
{
    CDiscoveryServerWSD wsd;
    EXPECT_FALSE(wsd.LoadWSDLibrary());

    ASSERT_EQ(InitDiscoveryLib(), DiscoveryOk);
    IDiscoveryServer* server = nullptr;
    ASSERT_EQ(CreateDiscoveryServer(&server), DiscoveryOk);
    EXPECT_EQ(dynamic_cast<CDiscoveryServerWSD*>(server), nullptr);
    EXPECT_EQ(DestroyDiscoveryServer(server), DiscoveryOk);
    {
        // Scoped so the original kernel API is restored before TermDiscoveryLib.
        CWsdModuleKernel kernel;
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
        ASSERT_EQ(CreateDiscoveryServer(&server), DiscoveryOk);
        EXPECT_NE(dynamic_cast<CDiscoveryServerWSD*>(server), nullptr);
        EXPECT_EQ(DestroyDiscoveryServer(server), DiscoveryOk);
    }
    EXPECT_EQ(TermDiscoveryLib(), DiscoveryOk);
}

TEST_F(WsdApiEngineTest, FirstDeviceEndsASearchById)
{
    // The bare service comes first, so wrongly accepting it would end the search with the wrong
    // id.
    provider.script = [](IWSDiscoveryProviderNotify* sink) {
        CFakeService bare(L"urn:uuid:bare", false);
        sink->Add(&bare);  // no vendor extension: ignored
        CFakeService printer(L"urn:uuid:printer", true);
        sink->Add(&printer);
    };
    // This script never reports completion, so the time bound checks that finding the device alone
    // ends the search.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.SearchById(L"urn:uuid:printer", nullptr), DiscoveryOk);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(provider.search, L"id urn:uuid:printer");
    EXPECT_EQ(provider.addressFamily, WSDAPI_ADDRESSFAMILY_IPV4);
    EXPECT_EQ(provider.releases, 1);
    EXPECT_EQ(client.added, std::vector<std::wstring>{L"urn:uuid:printer"});
}

TEST_F(WsdApiEngineTest, SearchByTypeUsesTheVendorDefaultTypeAndEndsWithTheProvider)
{
    provider.script = [](IWSDiscoveryProviderNotify* sink) {
        CFakeService printer(L"urn:uuid:p1", true), leaving(L"urn:uuid:p2", true);
        sink->Add(&printer);
        sink->Remove(&leaving);
        // Here the search ends only when the provider reports completion, after one add and one
        // remove have passed through.
        sink->SearchComplete(nullptr);
    };
    EXPECT_EQ(server.SearchByType(nullptr, nullptr), DiscoveryOk);
    EXPECT_EQ(provider.search, L"type qmd " + ZRUtils::Utf8ToWide(QmdNamespace()) + L" qmDevice");
    EXPECT_EQ(client.added, std::vector<std::wstring>{L"urn:uuid:p1"});
    EXPECT_EQ(client.removed, std::vector<std::wstring>{L"urn:uuid:p2"});
}

TEST_F(WsdApiEngineTest, ProviderOutcomesWithoutDevices)
{
    struct Case {
        HRESULT startResult;
        HRESULT failure;  // reported through SearchFailed
        DiscoveryResult expected;
    };
    // Cases: S_FALSE reported through SearchFailed means nothing found, and E_FAIL means network
    // failure. A start that fails outright also gives network failure, without the script running.
    for (const Case& c : {Case{S_OK, S_FALSE, DiscoveryNothingFound}, Case{S_OK, E_FAIL, DiscoveryNetworkFailed},
                          Case{E_FAIL, S_OK, DiscoveryNetworkFailed}}) {
        provider.startResult = c.startResult;
        provider.script = [&](IWSDiscoveryProviderNotify* sink) { sink->SearchFailed(c.failure, nullptr); };
        EXPECT_EQ(server.SearchByAddress(L"10.0.0.7", nullptr), c.expected) << c.failure;
        // The bare address is expanded into the WS-Discovery endpoint URL. This holds for the
        // failing start too, because Start records the search first.
        EXPECT_EQ(provider.search,
                  L"address http://10.0.0.7/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery");
    }
    EXPECT_TRUE(client.added.empty());
}
