/*
 * Unit tests for the discovery library's start/stop counting and for the discovery server's search
 * flow, run through a scripted engine. CScriptedServer swaps the engine's main thread for a
 * callable that gets the search's DiscoveryProcParam, so each test decides what the engine queues,
 * when it returns and what result it gives. CRecordingClient stores every callback the server
 * makes, and the tests compare those records with the search result. Some tests put a fake clock
 * or a failing wrapper in place of the global kernel API through CScopedApi, declared before the
 * server so the server and its threads see it.
 */
#include "server/CDiscoveryServer.h"

#include "discovery/CDiscoveredDevice.h"
#include "discovery/DiscoveryLib.h"

#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ZRDiscovery;
using ZRWinApi::g_pKernelApi;

namespace {

class CRecordingClient : public IDiscoveryClient {
public:
    // Records the id and tag before the optional throw, so a test can show the server reached a
    // client that then failed.
    void Add(IDiscoveredDevice* device, const wchar_t* tag) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        added.push_back(device->GetId());
        // A null tag is stored as an empty string, which keeps tags the same length as added.
        tags.push_back(tag ? tag : L"");
        if (throwOnAdd) throw std::runtime_error("client fault");
    }
    void Remove(IDiscoveredDevice* device, const wchar_t*) override { removed.push_back(device->GetId()); }
    void SearchComplete(const wchar_t*) override { ++completed; }
    void SearchFailed(DiscoveryResult result, const wchar_t*) override { failures.push_back(result); }
    // With stopAtProgress = 3 the first two reports return true and the third returns false,
    // because the size 3 is not below 3. With -1 it never refuses.
    bool SearchProgress(unsigned char percent, const wchar_t*) override
    {
        progress.push_back(percent);
        return stopAtProgress < 0 || static_cast<int>(progress.size()) < stopAtProgress;
    }

    std::mutex m_lock;
    std::vector<std::wstring> added, removed, tags;
    std::vector<DiscoveryResult> failures;
    std::vector<int> progress;
    int completed = 0;
    int stopAtProgress = -1;
    bool throwOnAdd = false;
};

// Sets only the id, the one field these tests read back through GetId.
class CDevice : public CDiscoveredDevice {
public:
    explicit CDevice(const wchar_t* id) { m_id = id; }
};

// An engine whose main discovery thread runs the test's script.
class CScriptedServer : public CDiscoveryServer {
public:
    using Script = std::function<DiscoveryResult(DiscoveryProcParam&)>;
    // GetTimeoutSeconds returns this value for every SearchKind, so each test sets how long the
    // server lets its search run. The default is 12 seconds.
    explicit CScriptedServer(Script script, DWORD timeoutSeconds = 12)
        : m_script(std::move(script)), m_timeout(timeoutSeconds)
    {
    }
    DWORD GetTimeoutSeconds(SearchKind) override { return m_timeout; }
    // Whatever the script returns is the engine's result, which the server then weighs against the
    // devices delivered.
    DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& p) override { return m_script(p); }

private:
    Script m_script;
    DWORD m_timeout;
};

// An engine that finds nothing. It waits through g_pKernelApi, so a swapped kernel sees the wait,
// and it returns only once the server sets the stop event.
DiscoveryResult WaitForStop(DiscoveryProcParam& p)
{
    g_pKernelApi->WaitForSingleObject(p.stopEvent, INFINITE);
    return DiscoveryStopped;
}

}  // namespace

// Before any InitDiscoveryLib, every call fails with DiscoverySystemError. Two starts and one stop
// leave a count of one, so the library stays usable. A server the library did not create is
// refused by DestroyDiscoveryServer.
TEST(DiscoveryLibTest, FunctionsNeedTheLibraryAndCountItsStarts)
{
    IDiscoveryServer* server = nullptr;
    EXPECT_EQ(TermDiscoveryLib(), DiscoverySystemError);
    EXPECT_EQ(CreateDiscoveryServer(&server), DiscoverySystemError);
    EXPECT_EQ(DestroyDiscoveryServer(server), DiscoverySystemError);

    ASSERT_EQ(InitDiscoveryLib(), DiscoveryOk);
    ASSERT_EQ(InitDiscoveryLib(), DiscoveryOk);
    EXPECT_EQ(TermDiscoveryLib(), DiscoveryOk);
    EXPECT_EQ(CreateDiscoveryServer(nullptr), DiscoveryInvalidArgument);
    ASSERT_EQ(CreateDiscoveryServer(&server), DiscoveryOk);
    ASSERT_NE(server, nullptr);
    CScriptedServer foreign(WaitForStop);
    EXPECT_EQ(DestroyDiscoveryServer(&foreign), DiscoveryInvalidArgument);
    EXPECT_EQ(DestroyDiscoveryServer(server), DiscoveryOk);
    // The library must recognise a pointer it has already destroyed and refuse it, instead of
    // deleting it twice.
    EXPECT_EQ(DestroyDiscoveryServer(server), DiscoveryInvalidArgument);
    // The last stop deletes what is left.
    ASSERT_EQ(CreateDiscoveryServer(&server), DiscoveryOk);
    // Starts were 2 and stops 1, so this stop is the last one. It must also delete the server that
    // was never destroyed. One more stop then fails.
    EXPECT_EQ(TermDiscoveryLib(), DiscoveryOk);
    EXPECT_EQ(TermDiscoveryLib(), DiscoverySystemError);
}

// Six threads each run 50 rounds of init, create, destroy and term, and any non-Ok step counts as
// a failure. Every start is matched by a stop, so the count returns to zero and the final
// TermDiscoveryLib must fail.
TEST(DiscoveryLibTest, ClientsOnSeveralThreadsShareTheLibrary)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                IDiscoveryServer* server = nullptr;
                if (InitDiscoveryLib() != DiscoveryOk || CreateDiscoveryServer(&server) != DiscoveryOk ||
                    DestroyDiscoveryServer(server) != DiscoveryOk || TermDiscoveryLib() != DiscoveryOk)
                    ++failures;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(TermDiscoveryLib(), DiscoverySystemError);
}

// Every check here happens before a search thread exists, so no SearchFailed or SearchComplete may
// reach the client. A second RegisterClient of the same client reports DiscoveryClientRegistered,
// not DiscoveryOk.
TEST(DiscoveryServerTest, RegistrationAndArgumentsAreCheckedBeforeAnySearch)
{
    CScriptedServer server(WaitForStop);
    CRecordingClient client;
    EXPECT_EQ(server.RegisterClient(nullptr), DiscoveryInvalidArgument);
    EXPECT_EQ(server.UnregisterClient(&client), DiscoveryClientNotRegistered);
    EXPECT_EQ(server.RegisterClient(&client), DiscoveryOk);
    EXPECT_EQ(server.RegisterClient(&client), DiscoveryClientRegistered);
    EXPECT_EQ(server.SearchById(nullptr, nullptr), DiscoveryInvalidArgument);
    EXPECT_EQ(server.SearchById(L"", nullptr), DiscoveryInvalidArgument);
    EXPECT_EQ(server.SearchByAddress(L"", nullptr), DiscoveryInvalidArgument);
    EXPECT_TRUE(client.failures.empty());
    EXPECT_EQ(client.completed, 0);
    EXPECT_EQ(server.UnregisterClient(&client), DiscoveryOk);
}

// The tick count starts just before its 32-bit wrap: a search must still run
// its whole time (reporting progress) instead of ending at once.
TEST(DiscoveryServerTest, UnansweredSearchRunsItsWholeTimeAcrossTheTickWrapAndFailsWithNothingFound)
{
    // The tick starts at 4294964295. The 12-second search ends at 4294964295 + 12000 − 2^32 =
    // 8999, so its elapsed time must be reckoned across the wrap.
    ZRWinApi::CFakeClockKernelApi clock(0xFFFFFFFFu - 3000);
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    CScriptedServer server(WaitForStop);
    CRecordingClient client;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchByType(nullptr, L"tag"), DiscoveryNothingFound);
    // The search must report progress many times over its whole time. The second-to-last report is
    // 99 and the last is 100, which the server sends when the time runs out.
    ASSERT_GE(client.progress.size(), 90u);
    EXPECT_EQ(client.progress[client.progress.size() - 2], 99);
    EXPECT_EQ(client.progress.back(), 100);
    EXPECT_EQ(client.failures, std::vector<DiscoveryResult>{DiscoveryNothingFound});
    EXPECT_EQ(client.completed, 0);
}

// The engine queues one arrival and one departure, then returns DiscoveryNetworkFailed. A
// delivered device makes the search DiscoveryOk anyway. The faulty client is registered first and
// throws from Add, yet both clients still get the add, the remove and one SearchComplete. So one
// client's exception neither stops delivery to the next client nor fails the search.
TEST(DiscoveryServerTest, DeliveredDeviceMakesTheSearchSucceedWhateverTheEngineSays)
{
    CScriptedServer server([](DiscoveryProcParam& p) {
        CDevice device(L"urn:uuid:one");
        p.addQueue->QueueEvent(&device, p.search.tag);
        CDevice leaving(L"urn:uuid:two");
        p.removeQueue->QueueEvent(&leaving, p.search.tag);
        return DiscoveryNetworkFailed;
    });
    CRecordingClient client, faulty;
    faulty.throwOnAdd = true;
    server.RegisterClient(&faulty);
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchById(L"urn:uuid:one", L"t1"), DiscoveryOk);
    for (CRecordingClient* c : {&client, &faulty}) {
        EXPECT_EQ(c->added, std::vector<std::wstring>{L"urn:uuid:one"});
        EXPECT_EQ(c->tags, std::vector<std::wstring>{L"t1"});
        EXPECT_EQ(c->removed, std::vector<std::wstring>{L"urn:uuid:two"});
        EXPECT_EQ(c->completed, 1);
        EXPECT_TRUE(c->failures.empty());
    }
}

// With nothing queued, the engine's own result becomes both the return value and the single
// SearchFailed report.
TEST(DiscoveryServerTest, EngineFailureWithoutDevicesIsTheSearchResult)
{
    CScriptedServer server([](DiscoveryProcParam&) { return DiscoveryNetworkFailed; });
    CRecordingClient client;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchByType(nullptr, nullptr), DiscoveryNetworkFailed);
    EXPECT_EQ(client.failures, std::vector<DiscoveryResult>{DiscoveryNetworkFailed});
}

// The client refuses the third progress report. The server then sends only the final 100, and
// since nothing was queued the search ends as DiscoveryNothingFound.
TEST(DiscoveryServerTest, ClientRefusingProgressStopsTheSearch)
{
    ZRWinApi::CFakeClockKernelApi clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &clock);
    CScriptedServer server(WaitForStop);
    CRecordingClient client;
    client.stopAtProgress = 3;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchByType(nullptr, nullptr), DiscoveryNothingFound);
    EXPECT_EQ(client.progress.size(), 4u);  // the refusal, then 100
    EXPECT_EQ(client.progress.back(), 100);
}

namespace {

// Fails the n-th thread start, or the wait for both threads to end.
class CFailingKernel : public ZRWinApi::CKernelApiWrapper {
public:
    // starts counts every thread start in the test. When it equals failStart, the call returns 0
    // and sets ERROR_NOT_ENOUGH_MEMORY, as a failed start would. Because the count begins at 1, a
    // failStart of 0 never fails a start.
    std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                                  unsigned initFlag, unsigned* threadId) override
    {
        if (++starts == failStart) {
            ZRWinApi::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        return Target()->_beginthreadex(security, stackSize, start, argument, initFlag, threadId);
    }
    // Only waits with waitAll set fail. Single waits and any-of waits still reach Target(), so the
    // search itself runs normally.
    DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) override
    {
        if (failWaitAll && waitAll) return WAIT_FAILED;
        return Target()->WaitForMultipleObjects(count, handles, waitAll, milliseconds);
    }
    int starts = 0;
    int failStart = 0;
    bool failWaitAll = false;
};

}  // namespace

// Failing the first start and, in a fresh kernel, the second start must each give
// DiscoverySystemError and exactly one failure report.
TEST(DiscoveryServerTest, ThreadThatCannotStartFailsTheSearch)
{
    for (int failing : {1, 2}) {
        CFailingKernel kernel;
        kernel.failStart = failing;
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
        CScriptedServer server(WaitForStop);
        CRecordingClient client;
        server.RegisterClient(&client);
        EXPECT_EQ(server.SearchByType(nullptr, nullptr), DiscoverySystemError) << failing;
        EXPECT_EQ(client.failures, std::vector<DiscoveryResult>{DiscoverySystemError}) << failing;
    }
}

// After the stop, the engine still sleeps 100 ms and queues a device into the search's records.
// Even though the wait for all threads fails, SearchByType must not return before the engine
// thread ends, which engineDone shows.
TEST(DiscoveryServerTest, FailedWaitStillOutlivesTheSearchThreads)
{
    CFailingKernel kernel;
    kernel.failWaitAll = true;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);
    std::atomic<bool> engineDone{false};
    CScriptedServer server(
        [&](DiscoveryProcParam& p) {
            WaitForStop(p);
            // Still using the search's records after the stop.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            CDevice late(L"urn:uuid:late");
            p.addQueue->QueueEvent(&late, nullptr);
            engineDone = true;
            return DiscoveryStopped;
        },
        1);
    CRecordingClient client;
    server.RegisterClient(&client);
    EXPECT_EQ(server.SearchByType(nullptr, nullptr), DiscoverySystemError);
    EXPECT_TRUE(engineDone.load());
}
