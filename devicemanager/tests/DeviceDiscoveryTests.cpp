// The discovery client over a scripted discovery library, and the device
// manager's network operations built on it.
#include <cstdarg>
#include <memory>

#include <gtest/gtest.h>

#include "FakeDiscovery.h"
#include "FixtureTree.h"
#include "network/CNetworkDevice.h"
#include "network/CNetworkDevices.h"
#include "search/CDeviceDiscovery.h"

namespace ZRDeviceManager::testing {
namespace {

// Model name that the installed reader hands back. SetUp sets it before each test, and
// ConfiguredModel returns a copy on each call, so a test could change it between searches.
std::wstring g_model;
// Passed by address to SetConfiguredModelNameReader in SetUp, so the discovery code asks for the
// configured model through this function and not through a stored string.
std::wstring ConfiguredModel()
{
    return g_model;
}

// Stores every callback in arrival order so a test can compare whole sequences against its
// expectations. It forwards nothing. goOn is the answer OnSearchProgress gives back, and the
// progress test sets it false to make the search stop.
class CRecordingCallback : public IDeviceDiscoveryCallback {
public:
    void OnAddDevice(IDevice* device) override { added.push_back(device); }
    void OnRemoveDevice(IDevice* device) override { removed.push_back(device); }
    void OnSearchComplete() override { ++completed; }
    void OnSearchFailed(HRESULT result) override { failures.push_back(result); }
    // The variadic arguments are ignored. Every progress report the client sends during these
    // tests is expected to carry code 7, so a report with another code fails the running test.
    bool OnSearchProgress(double percent, DWORD code, ...) override
    {
        progress.push_back(percent);
        EXPECT_EQ(code, 7u);
        return goOn;
    }

    // Devices are kept only as pointers, and the tests compare them with what the collections
    // return through GetDevice.
    std::vector<IDevice*> added, removed;
    std::vector<HRESULT> failures;
    std::vector<double> progress;
    int completed = 0;
    bool goOn = true;
};

// Each test starts with "QM Sim 8600" as the configured model. Answers carrying any other model
// are therefore filtered out.
class DeviceDiscoveryTest : public CDeviceManagerTest {
protected:
    void SetUp() override
    {
        CDeviceManagerTest::SetUp();
        g_model = L"QM Sim 8600";
        // Installed after the base SetUp so the reader is in place before any search runs.
        SetConfiguredModelNameReader(&ConfiguredModel);
    }
    void TearDown() override
    {
        // Cleared before the base TearDown so no later test inherits a reader that points into
        // this file.
        SetConfiguredModelNameReader(nullptr);
        CDeviceManagerTest::TearDown();
    }
    void Answer(const wchar_t* id, const wchar_t* serial, const wchar_t* model, bool bye = false)
    {
        m_fake.answers.push_back({CRecord(id, serial, model, L"10.0.0.1"), bye});
    }

    // Scripted discovery library. Its counters (initCalls, termCalls, servers, searches) record
    // what the client asked of it, and answers, initResult and engineResult script what it
    // replies.
    CFakeDiscovery m_fake;
    CRecordingCallback m_callback;
};

TEST_F(DeviceDiscoveryTest, SearchByIdTakesOnlyItsOwnAnswer)
{
    CDeviceDiscovery discovery(&m_callback);
    CNetworkDevice target;
    // An empty id and a null target are both refused before the library is initialised, which is
    // why initCalls is still 0 afterwards.
    EXPECT_EQ(discovery.SearchById(L"", &target), DMError_InvalidArgument);
    EXPECT_EQ(discovery.SearchById(L"x", nullptr), DMError_InvalidArgument);
    EXPECT_EQ(m_fake.initCalls, 0);

    // Ids without a scheme are searched as "uuid:"; the target's GUID, once
    // known, selects among the answers.
    Answer(L"urn:uuid:A", L"SA", L"QM Sim 8600");
    Answer(L"urn:uuid:B", L"SB", L"QM Sim 8600");
    // The target has no GUID yet, so the first answer (A) is accepted and gives the target serial
    // SA. "abc" has no scheme and goes out as "id:uuid:abc".
    ASSERT_EQ(discovery.SearchById(L"abc", &target), S_OK);
    EXPECT_EQ(target.GetSerialNumber(), L"SA") << "the first answer gives the target its GUID";
    // Ids that already begin with URN: or UUID: are sent unchanged in their own case, as the
    // recorded searches below show.
    ASSERT_EQ(discovery.SearchById(L"URN:x", &target), S_OK);
    ASSERT_EQ(discovery.SearchById(L"UUID:y", &target), S_OK);
    EXPECT_EQ(m_fake.searches, (std::vector<std::wstring>{L"id:uuid:abc", L"id:URN:x", L"id:UUID:y"}));
    EXPECT_EQ(target.GetSerialNumber(), L"SA");
    EXPECT_EQ(m_callback.completed, 3);
    // Each of the three searches initialises and terminates the library once, and the servers
    // counter is back to zero afterwards.
    EXPECT_EQ(m_fake.initCalls, 3);
    EXPECT_EQ(m_fake.termCalls, 3);
    EXPECT_EQ(m_fake.servers, 0);

    // Only other printers answer: the search reports them as skipped.
    m_fake.answers.clear();
    Answer(L"urn:uuid:C", L"SC", L"QM Sim 8600");
    // The target keeps A's GUID, so C's answer does not match it. The search fails with
    // NotInitialized and reports this once through OnSearchFailed.
    EXPECT_EQ(discovery.SearchById(L"urn:uuid:B", &target), DMError_NotInitialized);
    EXPECT_EQ(m_callback.failures, std::vector<HRESULT>{DMError_NotInitialized});
}

TEST_F(DeviceDiscoveryTest, FailuresAreMappedAndReported)
{
    CDeviceDiscovery discovery(&m_callback);
    CNetworkDevice target;
    // No answers are scripted, so the search ends with NothingFound.
    EXPECT_EQ(discovery.SearchByAddress(L"10.0.0.1", &target), DMError_NothingFound);
    m_fake.engineResult = ZRDiscovery::DiscoveryNetworkFailed;
    EXPECT_EQ(discovery.SearchByAddress(L"10.0.0.1", &target), DMError_DiscoveryFailed);
    EXPECT_EQ(m_callback.failures, (std::vector<HRESULT>{DMError_NothingFound, DMError_DiscoveryFailed}));
    // A failing initialisation returns NotInitialized but reports nothing: failures still holds
    // only the two earlier entries.
    m_fake.initResult = ZRDiscovery::DiscoverySystemError;
    EXPECT_EQ(discovery.SearchByAddress(L"10.0.0.1", &target), DMError_NotInitialized);
    EXPECT_EQ(m_fake.servers, 0);
    EXPECT_EQ(m_callback.failures.size(), 2u) << "no search, no report";

    // A filtered model found by address is reported as such.
    m_fake.initResult = ZRDiscovery::DiscoveryOk;
    m_fake.engineResult = ZRDiscovery::DiscoveryOk;
    // The model differs from the configured one, so the only answer is filtered and the search by
    // address returns FilteredOut.
    Answer(L"urn:uuid:A", L"SA", L"QM Other");
    EXPECT_EQ(discovery.SearchByAddress(L"10.0.0.1", &target), DMError_FilteredOut);

    // Pins MapResult for raw result codes. Several codes share a result: 6 and 12 both map to
    // NotInitialized, and 2 and 13 both map to DiscoveryFailed. A failing row prints its source
    // code.
    const struct {
        ZRDiscovery::DiscoveryResult from;
        HRESULT to;
    } table[] = {{1, DMError_Unexpected},    {2, DMError_DiscoveryFailed}, {3, ZRUtils::ProgressError_Cancelled},
                 {4, DMError_OutOfMemory},   {5, DMError_InvalidArgument}, {8, DMError_NoInterface},
                 {11, DMError_NothingFound}, {12, DMError_NotInitialized}, {13, DMError_DiscoveryFailed},
                 {6, DMError_NotInitialized}};
    for (const auto& row : table) EXPECT_EQ(CDiscoveryClient::MapResult(row.from), row.to) << row.from;
}

TEST_F(DeviceDiscoveryTest, SearchByTypeFillsBothCollections)
{
    Answer(L"urn:uuid:A", L"SA", L"QM Sim 8600");
    Answer(L"urn:uuid:B", L"SB", L"QM Other");
    // Differs from the first answer only in letter case and counts as the same device, so it adds
    // nothing new.
    Answer(L"URN:UUID:a", L"SA", L"QM Sim 8600");
    // Bye for A with an empty model. It removes nothing from the collection; it only marks A
    // offline.
    Answer(L"urn:uuid:A", L"SA", L"", true);
    CNetworkDevices devices, unfiltered;
    CDeviceDiscovery discovery(&m_callback);
    // A null filtered collection is refused, even though an unfiltered one is given.
    EXPECT_EQ(discovery.SearchByType(nullptr, nullptr, &unfiltered), DMError_InvalidArgument);
    ASSERT_EQ(discovery.SearchByType(nullptr, &devices, &unfiltered), S_OK);
    // A null type is sent as the text "(null)".
    EXPECT_EQ(m_fake.searches, std::vector<std::wstring>{L"type:(null)"});
    ASSERT_EQ(devices.GetCount(), 1u);
    EXPECT_EQ(unfiltered.GetCount(), 2u);
    // A is reported as added only once, despite the duplicate answer, and B never reaches the
    // filtered collection.
    EXPECT_EQ(m_callback.added, std::vector<IDevice*>{devices.GetDevice(0)});
    // The Bye marks the member offline and keeps it.
    EXPECT_EQ(m_callback.removed, std::vector<IDevice*>{devices.GetDevice(0)});
    EXPECT_FALSE(devices.GetDevice(0)->IsOnline());
    EXPECT_EQ(m_callback.completed, 1);

    // Only a printer of another model: it lands in the unfiltered collection.
    m_fake.answers.clear();
    Answer(L"urn:uuid:B", L"SB", L"QM Other");
    CNetworkDevices none, all;
    // When only filtered models answer, the search returns FilteredOut but still fills the
    // unfiltered collection.
    EXPECT_EQ(discovery.SearchByType(nullptr, &none, &all), DMError_FilteredOut);
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(all.GetCount(), 1u);
    EXPECT_EQ(m_callback.failures, std::vector<HRESULT>{DMError_FilteredOut});
}

TEST_F(DeviceDiscoveryTest, ProgressReachesTheCallbackAndCanStop)
{
    Answer(L"urn:uuid:A", L"SA", L"QM Sim 8600");
    CDeviceDiscovery discovery(&m_callback);
    CNetworkDevice target;
    m_callback.goOn = false;
    // After the callback says stop, the second report (100) still arrives. The answer is not kept,
    // so the search returns NothingFound.
    EXPECT_EQ(discovery.SearchByAddress(L"10.0.0.1", &target), DMError_NothingFound);
    EXPECT_EQ(m_callback.progress, (std::vector<double>{50, 100}));

    CDeviceDiscovery silent(nullptr);
    // With no callback there is no stop answer to give, so the same scripted answer is found.
    EXPECT_EQ(silent.SearchByAddress(L"10.0.0.1", &target), S_OK) << "without a callback progress never stops";
}

TEST_F(DeviceDiscoveryTest, ManagerFindsAndHandsOutNetworkDevices)
{
    Answer(L"urn:uuid:A", L"SA", L"QM Sim 8600");
    Answer(L"urn:uuid:B", L"SB", L"QM Other");
    INetworkDevice* network = nullptr;
    // An identifier that is an address becomes an "address:" search, and the first answer with the
    // configured model (SA) is returned.
    ASSERT_EQ(m_manager->FindNetworkDevice(L"10.0.0.1", &network, &m_callback, false), S_OK);
    EXPECT_EQ(m_fake.searches.back(), L"address:10.0.0.1");
    EXPECT_EQ(network->GetSerialNumber(), L"SA");
    EXPECT_EQ(network->GetConnectionType(), DWORD{DeviceConnection_Network});
    INetworkDevice* same = nullptr;
    // Querying the network interface of a network device yields the very same object.
    EXPECT_EQ(network->QueryNetworkDevice(&same), S_OK);
    EXPECT_EQ(same, network);
    EXPECT_EQ(m_manager->CloseDevice(network), S_OK);
    // A bare id is searched as "id:uuid:" plus the id, as in SearchById.
    ASSERT_EQ(m_manager->FindNetworkDevice(L"A", &network, nullptr, true), S_OK);
    EXPECT_EQ(m_fake.searches.back(), L"id:uuid:A");
    EXPECT_EQ(m_manager->CloseDevice(network), S_OK);

    IDevices* devices = nullptr;
    IDevices* unfiltered = nullptr;
    ASSERT_EQ(m_manager->FindNetworkDevices(&devices, &unfiltered, nullptr), S_OK);
    EXPECT_EQ(devices->GetCount(), 1u);
    EXPECT_EQ(unfiltered->GetCount(), 2u);
    // Each collection must go back through its own destroy function: the unfiltered one is refused
    // by DestroyDevices.
    EXPECT_EQ(m_manager->DestroyDevices(unfiltered), DMError_InvalidArgument);
    EXPECT_EQ(m_manager->DestroyDevices_Unfiltered(unfiltered), S_OK);
    EXPECT_EQ(m_manager->DestroyDevices(devices), S_OK);

    m_fake.answers.clear();
    // Sentinel value that shows a failed find leaves the caller's pointer unchanged.
    INetworkDevice* untouched = reinterpret_cast<INetworkDevice*>(0x1);
    EXPECT_EQ(m_manager->FindNetworkDevice(L"10.0.0.9", &untouched, nullptr, false), DMError_NothingFound);
    EXPECT_EQ(untouched, reinterpret_cast<INetworkDevice*>(0x1));
    // The unfiltered collection may be left out. With no answers the result is NothingFound.
    EXPECT_EQ(m_manager->FindNetworkDevices(&devices, nullptr), DMError_NothingFound);
    // A network identifier without record or port is not found (no search).
    IDevice* device = nullptr;
    // The search count is taken before the call to prove that OpenDevice started no search for
    // this identifier.
    const int searches = static_cast<int>(m_fake.searches.size());
    EXPECT_EQ(m_manager->OpenDevice(L"SN1", DeviceConnection_Network, &device, nullptr, false), DMError_NotFound);
    EXPECT_EQ(static_cast<int>(m_fake.searches.size()), searches);
}

}  // namespace
}  // namespace ZRDeviceManager::testing
