// The kernel-object layer: events, semaphores, mutexes, threads, waits,
// critical sections, named objects across processes, files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/utils/Exceptions.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/kernel/CommandLineQuoting.h"
#include "winapi/kernel/NamedObjects.h"

// The process environment, which SpawnChild copies for each child it starts.
extern char** environ;

using namespace ZRWinApi;

namespace {

// ---- Child processes -------------------------------------------------------
// The test program re-runs itself with ZR_KERNEL_CHILD set; the child does
// its part before main and exits, so no gtest state (nor threads) is forked.
//   hold-and-die:<name>:<marker file>  own the named mutex, create the marker, wait 300 ms, exit without release
//   create:<name>                      exit code 183 when CreateMutexW reports ERROR_ALREADY_EXISTS, else 0
//   event:<name>                       the same for CreateEventW
//   folder:<file>                      write the chosen runtime folder into the file
const bool g_childRan = [] {
    // The lambda runs during static initialisation, before main, in every run of the program;
    // without the variable it returns false, and the normal test run goes on.
    const char* job = std::getenv("ZR_KERNEL_CHILD");
    if (!job) return false;
    std::string text = job;
    // When the job has no colon, colon is npos, so verb is the whole text, and colon + 1 wraps
    // around to 0, which makes rest the whole text as well.
    const size_t colon = text.find(':');
    const std::string verb = text.substr(0, colon);
    std::string rest = text.substr(colon + 1);
    if (verb == "folder") {  // folder:<out file>  writes the runtime folder it chose
        std::string folder;
        FILE* file = std::fopen(rest.c_str(), "w");
        // The file is written only when a folder was found; otherwise the parent finds an empty
        // file.
        if (file && Kernel::GetRuntimeFolder(folder)) std::fputs(folder.c_str(), file);
        if (file) std::fclose(file);
        ::_exit(0);
    }
    if (verb == "hold-and-die") {
        const size_t second = rest.find(':');
        const std::wstring name = ZRUtils::Utf8ToWide(rest.substr(0, second));
        const std::string marker = rest.substr(second + 1);
        // The child asks for ownership at creation, so it holds the mutex from the start.
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
        // Exit code 2 means the mutex could not be created, or already existed, and so was not
        // owned fresh; the tests expect 0.
        if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) ::_exit(2);
        FILE* file = std::fopen(marker.c_str(), "w");
        if (file) std::fclose(file);
        // The 300 ms hold gives the parent time to open the mutex and see that it is owned before
        // the child dies.
        Sleep(300);
        ::_exit(0);  // still owning the mutex
    }
    // Any verb other than folder and hold-and-die ends up here: "create" makes a mutex, and any
    // other verb makes a manual-reset event.
    const std::wstring name = ZRUtils::Utf8ToWide(rest);
    HANDLE object = verb == "create" ? CreateMutexW(nullptr, FALSE, name.c_str())
                                     : CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ::_exit(object && GetLastError() == ERROR_ALREADY_EXISTS ? 183 : 0);
}();

// The test program and its children keep their named objects in a runtime
// folder of their own: test programs running beside it sweep the shared
// folder when they start, which would take the leftovers some tests look at.
// The process that makes the folder removes it; a child (a death test runs
// the program again) finds it in its environment and uses it as it is,
// since a child may end with _exit, which removes nothing.
struct CPrivateRuntimeFolder {
    // The same prefix is used to recognise a folder made by a parent run of this program.
    static constexpr char kPrefix[] = "/tmp/zr-kernel-runtime-";
    std::string path;  // made by this process
    CPrivateRuntimeFolder()
    {
        const char* inherited = std::getenv("XDG_RUNTIME_DIR");
        // A child inherits its parent's folder through XDG_RUNTIME_DIR and leaves path empty, so
        // it never removes a folder it did not make.
        if (inherited && std::string(inherited).rfind(kPrefix, 0) == 0) return;
        std::string folder = std::string(kPrefix) + "XXXXXX";
        // mkdtemp replaces XXXXXX in place and creates the folder with mode 0700; if it fails, the
        // environment is left as it was and path stays empty.
        if (!::mkdtemp(folder.data())) return;
        path = folder;
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~CPrivateRuntimeFolder()
    {
        std::error_code ignored;
        // remove_all with an error_code reports failure without throwing, so the destructor cannot
        // throw at exit.
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};
// Defined after g_childRan in the same file, so it is initialised later; a child has already
// called _exit by then, and never builds this object.
const CPrivateRuntimeFolder g_runtimeFolder;

// Starts this test program again with the given job and returns the child's pid, or -1 when
// posix_spawn fails; extraVariable, in "NAME=value" form, replaces any inherited variable of that
// name.
pid_t SpawnChild(const std::string& job, const std::string& extraVariable = {})
{
    std::vector<std::string> environment;
    // Keeps the name with its '=' sign, so "XDG_RUNTIME_DIR=/tmp/x" gives "XDG_RUNTIME_DIR="; with
    // no extra variable, find returns npos, npos + 1 wraps to 0, and the name is empty.
    const std::string extraName = extraVariable.substr(0, extraVariable.find('=') + 1);
    for (char** entry = environ; *entry; ++entry) {
        // Inherited entries that start with the override's name are dropped, so the child sees
        // only the new value.
        if (extraName.empty() || std::string(*entry).rfind(extraName, 0) != 0) environment.emplace_back(*entry);
    }
    if (!extraVariable.empty()) environment.push_back(extraVariable);
    environment.push_back("ZR_KERNEL_CHILD=" + job);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // posix_spawn takes non-const char pointers, so argv is built from writable arrays.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    // /proc/self/exe is this very test program, so the child runs the g_childRan dispatch above.
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

int WaitChild(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that did not exit normally, for example one killed by a signal, gives -1, which no
    // test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pid and a counter shared by all callers make each name differ across concurrent runs and
// across calls; the "Global\\" prefix is kept in every name.
std::wstring UniqueName(const char* what)
{
    static std::atomic<int> counter{0};
    return ZRUtils::Utf8ToWide("Global\\TessfoldTest-" + std::string(what) + "-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++));
}

// Closes the handles of a test at its end.
struct CHandles {
    // Every handle passed to Add is closed when the test's CHandles goes out of scope.
    std::vector<HANDLE> handles;
    HANDLE Add(HANDLE handle)
    {
        handles.push_back(handle);
        return handle;
    }
    ~CHandles()
    {
        for (HANDLE handle : handles) CloseHandle(handle);
    }
};

// Lambdas without captures convert to the plain function pointer that CreateThread takes.
HANDLE StartThread(DWORD (*body)(LPVOID), void* argument)
{
    return CreateThread(nullptr, 0, body, argument, 0, nullptr);
}

}  // namespace

// ---- Events and semaphores ---------------------------------------------------

TEST(KernelObjectsTest, ManualResetEventReleasesEveryWaitUntilReset)
{
    CHandles h;
    HANDLE event = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(KernelObjectsTest, AutoResetEventReleasesOneWaiterPerSet)
{
    CHandles h;
    // The second argument is FALSE, so this event resets automatically after each waiter it
    // releases.
    HANDLE event = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> woken{0};
    struct CArgs {
        HANDLE event;
        std::atomic<int>* woken;
    } args{event, &woken};
    // Each of the three threads waits up to 5 s and counts itself as woken only if the event
    // released it.
    auto body = [](LPVOID p) -> DWORD {
        auto* a = static_cast<CArgs*>(p);
        if (WaitForSingleObject(a->event, 5000) == WAIT_OBJECT_0) ++*a->woken;
        return 0;
    };
    HANDLE threads[3];
    for (HANDLE& thread : threads) thread = h.Add(StartThread(body, &args));
    ASSERT_TRUE(SetEvent(event));
    // Exactly one waiter gets through; the event is consumed.
    for (int i = 0; i < 200 && woken.load() == 0; ++i) Sleep(5);
    // The extra 50 ms gives a wrongly released second waiter time to show up in the count.
    Sleep(50);
    EXPECT_EQ(woken.load(), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // A set while the event is still set counts once, so wake them one by one.
    SetEvent(event);
    // The test waits for the second thread to wake before setting the event again; a set made
    // while the event was still set would be lost.
    for (int i = 0; i < 200 && woken.load() < 2; ++i) Sleep(5);
    SetEvent(event);
    // Waiting on all three thread handles returns once every thread has ended.
    ASSERT_EQ(WaitForMultipleObjects(3, threads, TRUE, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(woken.load(), 3);
}

TEST(KernelObjectsTest, WaitTimesOutAfterTheGivenTime)
{
    CHandles h;
    HANDLE event = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    // The elapsed time is measured on the steady clock, so a change to the wall clock cannot
    // shorten it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

// A long sleep gives back the stack below its caller's frame: what the
// calls in progress hold survives it, on a worker thread as on the main one.
__attribute__((noinline)) bool SleepKeepsTheCallersFrame()
{
    volatile char held[6000];
    // The pattern i * 7 + 1, cut to a char, differs between neighbouring bytes, so lost or moved
    // memory shows up.
    for (size_t i = 0; i < sizeof held; ++i) held[i] = static_cast<char>(i * 7 + 1);
    Sleep(1000);
    for (size_t i = 0; i < sizeof held; ++i)
        if (held[i] != static_cast<char>(i * 7 + 1)) return false;
    return true;
}

TEST(KernelObjectsTest, LongSleepKeepsWhatTheCallsInProgressHold)
{
    bool kept = false;
    std::thread worker([&] { kept = SleepKeepsTheCallersFrame(); });
    worker.join();
    EXPECT_TRUE(kept);
    EXPECT_TRUE(SleepKeepsTheCallersFrame());
}

TEST(KernelObjectsTest, SemaphoreCountsAndRefusesToPassItsMaximum)
{
    CHandles h;
    // The semaphore starts with a count of 1 and has a maximum of 2.
    HANDLE semaphore = h.Add(CreateSemaphoreW(nullptr, 1, 2, nullptr));
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // Raising the count from 0 by 2 reaches the maximum exactly, and previous reports the count
    // before the release, 0.
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    // Adding one more would make 3, which is over the maximum of 2: the release fails and the
    // count stays at 2.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    // An initial count above the maximum is refused, and no object is made.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- Multiple waits ----------------------------------------------------------

TEST(KernelObjectsTest, WaitAnyAnswersTheFirstSignalledIndexBeyondSixtyFourHandles)
{
    CHandles h;
    std::vector<HANDLE> events;
    // 100 auto-reset events, which is more handles than the 64 a single Windows wait can take.
    for (int i = 0; i < 100; ++i) events.push_back(h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr)));
    EXPECT_EQ(WaitForMultipleObjects(100, events.data(), FALSE, 0), WAIT_TIMEOUT);
    SetEvent(events[97]);
    SetEvent(events[90]);
    // With events 90 and 97 both set, a wait-any reports the lowest signalled index and consumes
    // only that event, so the next wait finds 97.
    EXPECT_EQ(WaitForMultipleObjects(100, events.data(), FALSE, 0), WAIT_OBJECT_0 + 90);
    EXPECT_EQ(WaitForMultipleObjects(100, events.data(), FALSE, 0), WAIT_OBJECT_0 + 97);
    EXPECT_EQ(WaitForMultipleObjects(100, events.data(), FALSE, 0), WAIT_TIMEOUT);
}

TEST(KernelObjectsTest, WaitAllTakesNothingUntilEveryObjectIsSignalled)
{
    CHandles h;
    // a starts out signalled and b does not; both reset automatically.
    HANDLE a = h.Add(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    HANDLE b = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE both[] = {a, b};
    // b is unset, so the wait-all times out without taking a.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    // a was not consumed by the failed wait-all
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    SetEvent(a);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    // The same handle twice in one wait-all is rejected with ERROR_INVALID_PARAMETER.
    HANDLE twice[] = {a, a};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(KernelObjectsTest, WaitAllOnTwoHundredThreadsReturnsWhenTheLastEnds)
{
    CHandles h;
    HANDLE go = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<HANDLE> threads;
    for (int i = 0; i < 200; ++i) {
        // Each thread blocks on the manual-reset go event, and a thread's handle becomes signalled
        // when the thread ends.
        threads.push_back(h.Add(StartThread([](LPVOID p) -> DWORD { return WaitForSingleObject(p, 10000); }, go)));
        ASSERT_NE(threads.back(), nullptr);
    }
    // No thread has ended yet, so the wait on all 200 handles times out.
    EXPECT_EQ(WaitForMultipleObjects(200, threads.data(), TRUE, 20), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForMultipleObjects(200, threads.data(), TRUE, 10000), WAIT_OBJECT_0);
}

TEST(KernelObjectsTest, BadHandlesFailTheWait)
{
    HANDLE bogus = reinterpret_cast<HANDLE>(0x7777);
    // A handle that no create call returned fails the wait, and GetLastError reports
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A count of zero is refused outright.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(bogus));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);  // closed handles are gone
}

// ---- Mutexes and threads -----------------------------------------------------

TEST(KernelObjectsTest, MutexIsRecursiveAndOnlyItsOwnerReleasesIt)
{
    CHandles h;
    HANDLE mutex = h.Add(CreateMutexW(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner again: count 2
    // The other thread returns 1 only if it could neither take the mutex nor release it, and the
    // failed release set ERROR_NOT_OWNER.
    HANDLE other = h.Add(StartThread(
        [](LPVOID p) -> DWORD {
            const DWORD wait = WaitForSingleObject(p, 0);
            const BOOL released = ReleaseMutex(p);
            return wait == WAIT_TIMEOUT && !released && GetLastError() == ERROR_NOT_OWNER ? 1 : 0;
        },
        mutex));
    ASSERT_EQ(WaitForSingleObject(other, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(other, &code));
    EXPECT_EQ(code, 1u);
    // The two releases match the two acquisitions, one from creating the mutex with TRUE and one
    // from the wait; a third release fails because the thread no longer owns the mutex.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(KernelObjectsTest, MutexOfAnEndedThreadIsAbandonedOnce)
{
    CHandles h;
    HANDLE other = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE mutex = h.Add(CreateMutexW(nullptr, FALSE, nullptr));
    // The thread takes the unowned mutex and ends without releasing it.
    HANDLE thread = h.Add(StartThread([](LPVOID p) -> DWORD { return WaitForSingleObject(p, 0); }, mutex));
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    // As the second object of a wait-any, the index is kept in the result.
    HANDLE objects[] = {other, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    ASSERT_TRUE(ReleaseMutex(mutex));
    // After a proper release the mutex is no longer marked abandoned, so the next wait returns
    // WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
}

TEST(KernelObjectsTest, ThreadHandleReportsTheExitCode)
{
    CHandles h;
    HANDLE gate = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD id = 0;
    HANDLE thread = h.Add(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            WaitForSingleObject(p, 5000);
            return 42;
        },
        gate, 0, &id));
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    // The thread is still blocked on the closed gate, so its exit code reads STILL_ACTIVE.
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(gate);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);

    unsigned crtId = 0;
    // _beginthreadex returns the thread handle as an integer; it is cast to a HANDLE and waited on
    // like any other thread.
    const std::uintptr_t crt = _beginthreadex(
        nullptr, 0, [](void*) -> unsigned { return 7; }, nullptr, 0, &crtId);
    ASSERT_NE(crt, 0u);
    HANDLE crtHandle = h.Add(reinterpret_cast<HANDLE>(crt));
    ASSERT_EQ(WaitForSingleObject(crtHandle, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(crtHandle, &code));
    EXPECT_EQ(code, 7u);
}

// Threads are reused: a start may run on the thread of one that returned.
// It finds none of that one's state.
TEST(KernelObjectsTest, AStartOnAReusedThreadFindsNoneOfTheLastStartsState)
{
    struct Found {
        // Each field starts with a value other than the one the test expects, so a start that
        // never wrote its report fails.
        DWORD tid = 0;
        DWORD lastError = ERROR_GEN_FAILURE;
        int socketError = -1;
        HRESULT apartment = E_FAIL;
        ZRUtils::SeTranslator translator = nullptr;
    };
    // Each start reports what it found, then leaves all of it set.
    const LPTHREAD_START_ROUTINE start = [](LPVOID p) -> DWORD {
        Found& found = *static_cast<Found*>(p);
        found.tid = GetCurrentThreadId();
        found.lastError = GetLastError();
        found.socketError = g_pWinSockApi->WSAGetLastError();
        // S_OK means the thread had no COM apartment yet; the start leaves its apartment
        // initialised on purpose.
        found.apartment = g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // SetSeTranslator returns the translator set before it, so null means no earlier start's
        // translator was left on this thread.
        found.translator = ZRUtils::SetSeTranslator([](unsigned, EXCEPTION_POINTERS*) {});
        // Closing an invalid socket leaves a socket error behind for a later start on the same
        // thread to find.
        g_pWinSockApi->closesocket(INVALID_SOCKET);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    };
    std::vector<Found> starts(100);
    bool reused = false;
    // Stops at the first start that ran on a thread already used, or after 100 starts.
    for (size_t i = 0; i < starts.size() && !reused; ++i) {
        // A fresh CHandles each round closes the thread handle before the next start.
        CHandles h;
        HANDLE thread = h.Add(CreateThread(nullptr, 0, start, &starts[i], 0, nullptr));
        ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        // Two starts count as sharing a thread when their thread ids match.
        for (size_t k = 0; k < i; ++k) reused = reused || starts[k].tid == starts[i].tid;
        SCOPED_TRACE(i);
        EXPECT_EQ(starts[i].lastError, static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(starts[i].socketError, 0);
        EXPECT_EQ(starts[i].apartment, S_OK);
        EXPECT_EQ(starts[i].translator, nullptr);
    }
    EXPECT_TRUE(reused) << "no start ran on the thread of an earlier one";
}

TEST(KernelObjectsTest, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The owner enters again, so the entry count is 2 and two leaves are needed.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    std::atomic<bool> otherGot{true};
    std::thread([&] {
        // Another thread must not get in while the section is held; if it did, it leaves again at
        // once so the section stays usable.
        otherGot = TryEnterCriticalSection(&section) != FALSE;
        if (otherGot) LeaveCriticalSection(&section);
    }).join();
    EXPECT_FALSE(otherGot.load());
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&section) != FALSE;
        if (otherGot) LeaveCriticalSection(&section);
    }).join();
    // Once both entries are left, another thread can enter.
    EXPECT_TRUE(otherGot.load());
    DeleteCriticalSection(&section);
}

// ---- Named objects -----------------------------------------------------------

TEST(KernelObjectsTest, SecondCreateOfANamedMutexReportsAlreadyExists)
{
    CHandles h;
    const std::wstring name = UniqueName("mutex");
    HANDLE first = h.Add(CreateMutexW(nullptr, FALSE, name.c_str()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The second create asks for ownership, but since the mutex already exists it does not take
    // it.
    HANDLE second = h.Add(CreateMutexW(nullptr, TRUE, name.c_str()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Both handles reach one mutex; the second create did not take it.
    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    // The probe thread finds the mutex owned through first, so its wait returns WAIT_TIMEOUT,
    // which becomes its exit code.
    HANDLE probe = h.Add(StartThread([](LPVOID p) -> DWORD { return WaitForSingleObject(p, 0); }, second));
    WaitForSingleObject(probe, 5000);
    DWORD code = 0;
    GetExitCodeThread(probe, &code);
    EXPECT_EQ(code, WAIT_TIMEOUT);
    ReleaseMutex(first);
    // An event may not take a mutex's name.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(KernelObjectsTest, NamedObjectExistsForOtherProcessesWhileAHandleIsOpen)
{
    const std::wstring name = UniqueName("single");
    const std::string job = "create:" + ZRUtils::WideToUtf8(name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitChild(SpawnChild(job)), 183);
    CloseHandle(mutex);
    EXPECT_EQ(WaitChild(SpawnChild(job)), 0);

    const std::wstring eventName = UniqueName("event");
    // The same check is repeated for an event: the child uses CreateEventW, and the result follows
    // this process's handle in the same way.
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, eventName.c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitChild(SpawnChild("event:" + ZRUtils::WideToUtf8(eventName))), 183);
    CloseHandle(event);
    EXPECT_EQ(WaitChild(SpawnChild("event:" + ZRUtils::WideToUtf8(eventName))), 0);
}

TEST(KernelObjectsTest, NamedMutexOfADeadProcessIsAbandoned)
{
    const std::wstring name = UniqueName("dies");
    // The marker file is the child's signal that it owns the mutex; it is removed first so an old
    // file cannot be taken for that signal.
    const std::string marker = "/tmp/tessfold-kernel-test-" + std::to_string(::getpid()) + ".marker";
    ::unlink(marker.c_str());
    const pid_t child = SpawnChild("hold-and-die:" + ZRUtils::WideToUtf8(name) + ":" + marker);
    ASSERT_GT(child, 0);
    // Polls for up to 5 s, in 5 ms steps, for the marker file.
    for (int i = 0; i < 1000 && ::access(marker.c_str(), F_OK) != 0; ++i) Sleep(5);
    ASSERT_EQ(::access(marker.c_str(), F_OK), 0) << "the child did not take the mutex";
    ::unlink(marker.c_str());

    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);  // the child owns it
    // When the child exits still holding the mutex, this wait returns WAIT_ABANDONED_0 and this
    // process becomes the owner.
    EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_ABANDONED_0);
    EXPECT_EQ(WaitChild(child), 0);
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // released properly: not abandoned again
    ReleaseMutex(mutex);
    CloseHandle(mutex);

    // Once every holder is gone the name starts a new, unowned mutex.
    const std::wstring other = UniqueName("dies-alone");
    // WaitChild returns only after the child has died holding this second name, so this process
    // never held a handle to it.
    ASSERT_EQ(WaitChild(SpawnChild("hold-and-die:" + ZRUtils::WideToUtf8(other) + ":" + marker)), 0);
    ::unlink(marker.c_str());
    // The create reports ERROR_SUCCESS: with no holder left, the name makes a new mutex that can
    // be taken at once.
    mutex = CreateMutexW(nullptr, FALSE, other.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    CloseHandle(mutex);

    // Opening a name that nobody created fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, UniqueName("nobody").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A name's lock files go with its last holder, also when that holder is
// another process; a process that ended without closing leaves them until
// the next process starts using the folder.
TEST(KernelObjectsTest, NamedObjectFilesGoWithTheirLastHolder)
{
    std::string folder;
    ASSERT_TRUE(Kernel::GetRuntimeFolder(folder));
    // Returns two digits, one for the .obj file and one for the .mutex file: "11" means both exist
    // and "10" means only the .obj file does.
    const auto files = [&](const std::wstring& name) {
        const std::string base = folder + "/" + Kernel::EncodeObjectName(name);
        return std::to_string(::access((base + ".obj").c_str(), F_OK) == 0) +
               std::to_string(::access((base + ".mutex").c_str(), F_OK) == 0);
    };

    const std::wstring mutexName = UniqueName("tidy-mutex");
    HANDLE mutex = CreateMutexW(nullptr, TRUE, mutexName.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(files(mutexName), "11");
    // A child that creates the same name while this process holds it exits with 183, and leaves
    // both files in place.
    EXPECT_EQ(WaitChild(SpawnChild("create:" + ZRUtils::WideToUtf8(mutexName))), 183);
    EXPECT_EQ(files(mutexName), "11") << "a holder that is not the last leaves the files";
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    EXPECT_EQ(files(mutexName), "00");

    const std::wstring eventName = UniqueName("tidy-event");
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(event, nullptr);
    // A second handle to the event keeps its .obj file after the first is closed; for an event the
    // check expects no .mutex file.
    HANDLE again = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    CloseHandle(event);
    EXPECT_EQ(files(eventName), "10");
    CloseHandle(again);
    EXPECT_EQ(files(eventName), "00");

    const std::wstring nobody = UniqueName("tidy-nobody");
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, nobody.c_str()), nullptr);
    // A failed open creates no files.
    EXPECT_EQ(files(nobody), "00");

    const std::wstring dead = UniqueName("tidy-dead");
    const std::string marker = "/tmp/tessfold-kernel-test-" + std::to_string(::getpid()) + ".tidy";
    ASSERT_EQ(WaitChild(SpawnChild("hold-and-die:" + ZRUtils::WideToUtf8(dead) + ":" + marker)), 0);
    ::unlink(marker.c_str());
    EXPECT_EQ(files(dead), "11") << "the child ended without closing";
    const std::string out = "/tmp/tessfold-kernel-test-" + std::to_string(::getpid()) + ".folder";
    // The folder child is a new process that starts using the runtime folder, and in doing so
    // removes the files left by the dead child.
    ASSERT_EQ(WaitChild(SpawnChild("folder:" + out)), 0);
    ::unlink(out.c_str());
    EXPECT_EQ(files(dead), "00") << "the next process swept them";
}

TEST(KernelObjectsTest, RuntimeFolderIsPrivateToTheUser)
{
    std::string folder;
    ASSERT_TRUE(Kernel::GetRuntimeFolder(folder));
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the permission bits are compared, and they must be 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    // Backslash, slash and space are percent-encoded as %5C, %2F and %20, so a name always becomes
    // a single file name.
    EXPECT_EQ(Kernel::EncodeObjectName(L"Global\\a/b c"), "Global%5Ca%2Fb%20c");
    // Each backslash would take three characters when encoded, 1200 in all for these 400, so the
    // check shows that long names are shortened below 200.
    EXPECT_LT(Kernel::EncodeObjectName(std::wstring(400, L'\\')).size(), 200u);
}

TEST(KernelObjectsTest, RuntimeFolderBehindASymlinkIsRefused)
{
    const std::string base = "/tmp/tessfold-kernel-runtime-" + std::to_string(::getpid());
    const std::string elsewhere = base + "-elsewhere";
    ::mkdir(base.c_str(), 0700);
    ::mkdir(elsewhere.c_str(), 0700);
    // base/tessfold is a symlink to another folder, which the child is expected to refuse.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (base + "/tessfold").c_str()), 0);
    const std::string out = base + "/chosen";
    // The child is told that base is its runtime folder and writes the folder it chose into
    // base/chosen.
    ASSERT_EQ(WaitChild(SpawnChild("folder:" + out, "XDG_RUNTIME_DIR=" + base)), 0);
    FILE* file = std::fopen(out.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char chosen[512] = {};
    (void)!std::fgets(chosen, sizeof chosen, file);
    std::fclose(file);
    const std::string user = std::to_string(::geteuid());
    // After refusing the symlinked folder, the child must fall back to a folder named for the
    // effective user, under /dev/shm or /tmp.
    EXPECT_TRUE(std::string(chosen) == "/dev/shm/tessfold-" + user || std::string(chosen) == "/tmp/tessfold-" + user)
        << chosen;
    (void)!std::system(("rm -rf " + base + " " + elsewhere).c_str());
}

// ---- Files, modules, environment, text ---------------------------------------

TEST(KernelObjectsTest, FileIsCreatedWrittenAndMeasured)
{
    const std::string path = "/tmp/tessfold-kernel-file-" + std::to_string(::getpid());
    const std::wstring wide = ZRUtils::Utf8ToWide(path);
    ::unlink(path.c_str());
    // OPEN_EXISTING on a file that is not there fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS on a file that did not exist reports ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 5);
    FILETIME created{}, accessed{}, modified{};
    ASSERT_TRUE(GetFileTime(file, &created, &accessed, &modified));
    // 100 ns units since 1601: the 2020s lie between 1.32e17 and 1.36e17 ticks.
    const std::uint64_t ticks = (std::uint64_t{modified.dwHighDateTime} << 32) | modified.dwLowDateTime;
    // The bounds only check that the time is in FILETIME units since 1601; Unix seconds or
    // milliseconds would be far smaller.
    EXPECT_GT(ticks, 132000000000000000ull);
    EXPECT_LT(ticks, 160000000000000000ull);
    CloseHandle(file);

    file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS on a file that exists reports ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    char buffer[8] = {};
    DWORD read = 0;
    // The request is for 8 bytes, but the file holds 5, so read comes back as 5.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello");
    CloseHandle(file);

    // Appending: every write lands at the end, whatever another handle wrote.
    HANDLE first = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    HANDLE second = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(first, " one", 4, &written, nullptr));
    ASSERT_TRUE(WriteFile(second, " two", 4, &written, nullptr));
    ASSERT_TRUE(WriteFile(first, " three", 6, &written, nullptr));
    CloseHandle(first);
    CloseHandle(second);
    file = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    char all[32] = {};
    ASSERT_TRUE(ReadFile(file, all, sizeof all, &read, nullptr));
    // The writes from the two handles land one after another, in the order they were made.
    EXPECT_EQ(std::string(all, read), "hello one two three");
    CloseHandle(file);
    // CREATE_NEW on an existing file fails with ERROR_FILE_EXISTS.
    EXPECT_EQ(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // Opening a directory as a file is mapped to ERROR_ACCESS_DENIED.
    EXPECT_EQ(CreateFileW(L"/tmp", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(LastErrorText(), "Is a directory");  // the cause behind the mapped error is kept for people
    EXPECT_EQ(CreateFileW(L"/tmp", FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(LastErrorText(), "Is a directory");
    SetLastError(ERROR_FILE_NOT_FOUND);  // set without errno: the Win32 message
    EXPECT_EQ(LastErrorText(), "The system cannot find the file specified.");
    SetLastError(0x4242);
    // An unknown code is shown as a decimal number: 0x4242 is 16962.
    EXPECT_EQ(LastErrorText(), "error 16962");
    ::unlink(path.c_str());
}

// A file opened for reading that nobody may write is read ahead in blocks:
// pieces of any size, many handles at once (more than there are blocks),
// and overlapped reads in between still give the file's bytes in order.
TEST(KernelObjectsTest, ReadAheadGivesTheFileInOrderWhateverThePieces)
{
    const std::string path = "/tmp/tessfold-kernel-readahead-" + std::to_string(::getpid());
    // 200 KiB plus 7 bytes, so the size is not a round number.
    std::string bytes(200 * 1024 + 7, '\0');
    // The bytes depend on both i * 7 and i / 251, so the pattern does not repeat at short, regular
    // distances, and misplaced data is caught.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    }
    const std::wstring wide = ZRUtils::Utf8ToWide(path);
    std::vector<HANDLE> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(files.back(), INVALID_HANDLE_VALUE);
    }
    const DWORD pieces[] = {1, 2048, 2047, 5000, 40000, 2048, 70000, 3};
    std::vector<std::string> got(files.size());
    std::vector<char> buffer(70000);
    const auto unfinished = [&] {
        return std::any_of(got.begin(), got.end(), [&](const std::string& g) { return g.size() < bytes.size(); });
    };
    // The 10000-step limit ends the loop even if a handle stops making progress.
    for (size_t step = 0; unfinished() && step < 10000; ++step) {
        for (size_t f = 0; f < files.size(); ++f) {
            // Offsetting the index by the handle number gives each handle its own order of piece
            // sizes.
            const DWORD wanted = pieces[(step + f) % std::size(pieces)];
            DWORD read = 0;
            ASSERT_TRUE(ReadFile(files[f], buffer.data(), wanted, &read, nullptr));
            // A regular file fills the request up to its end.
            EXPECT_EQ(read, std::min<size_t>(wanted, bytes.size() - got[f].size()));
            got[f].append(buffer.data(), read);
        }
        OVERLAPPED at{};
        at.Offset = 100000;
        DWORD read = 0;
        // An overlapped read at a fixed offset, made between the plain reads, must return the
        // right bytes and must not disturb that handle's sequential position.
        ASSERT_TRUE(ReadFile(files[step % files.size()], buffer.data(), 10, &read, &at));
        EXPECT_EQ(std::string(buffer.data(), read), bytes.substr(100000, 10));
    }
    for (size_t f = 0; f < files.size(); ++f) {
        EXPECT_TRUE(got[f] == bytes) << "handle " << f;
        DWORD read = 1;
        // Reading at the end of the file succeeds and returns 0 bytes.
        EXPECT_TRUE(ReadFile(files[f], buffer.data(), 2048, &read, nullptr));
        EXPECT_EQ(read, 0u);
        CloseHandle(files[f]);
    }
    ::unlink(path.c_str());
}

TEST(KernelObjectsTest, ModuleFileNameIsTheExecutableAndIsCutToTheBuffer)
{
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    ASSERT_GT(length, 0u);
    // "zr_platform_tests" is 17 characters long, so the path must end with that name.
    EXPECT_EQ(ZRUtils::WideToUtf8(path).rfind("zr_platform_tests"), ZRUtils::WideToUtf8(path).size() - 17);
    wchar_t small[5];
    // With a 5-character buffer the call returns 5 and sets ERROR_INSUFFICIENT_BUFFER; the buffer
    // holds the first 4 characters and a terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), std::wstring(path, 4));

    EXPECT_EQ(LoadLibraryW(L"/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    HMODULE libc = LoadLibraryW(L"libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(GetProcAddress(libc, "strlen"), nullptr);
    // A name that libc does not export gives null and ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(GetProcAddress(libc, "GetProductInfo"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_GT(GetModuleFileNameW(libc, path, 4096), 0u);
    EXPECT_NE(std::wstring(path).find(L"libc"), std::wstring::npos);
    EXPECT_TRUE(FreeLibrary(libc));
}

TEST(KernelObjectsTest, EnvironmentQueriesAnswerLengthOrNeededSize)
{
    ::setenv("TESSFOLD_KERNEL_TEST", "value", 1);
    wchar_t buffer[16];
    EXPECT_EQ(GetEnvironmentVariableW(L"TESSFOLD_KERNEL_TEST", buffer, 16), 5u);
    EXPECT_EQ(std::wstring(buffer), L"value");
    // "value" needs 6 characters with its terminator, so a buffer of 5 gets the size it needs back
    // rather than the text.
    EXPECT_EQ(GetEnvironmentVariableW(L"TESSFOLD_KERNEL_TEST", buffer, 5), 6u);  // needs 6 with the terminator
    ::unsetenv("TESSFOLD_KERNEL_TEST");
    EXPECT_EQ(GetEnvironmentVariableW(L"TESSFOLD_KERNEL_TEST", buffer, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    const DWORD length = GetTempPathW(16, buffer);
    ASSERT_GT(length, 0u);
    // The trailing slash is checked only when the path fit in the 16-character buffer.
    if (length < 16) {
        EXPECT_EQ(buffer[length - 1], L'/');
    }
}

TEST(KernelObjectsTest, CommandLineQuotingKeepsEveryArgument)
{
    // Plain arguments are joined as they are; arguments that are empty or hold spaces are quoted;
    // embedded quotes get a backslash; backslashes before a closing quote are doubled; backslashes
    // anywhere else are kept as they are.
    struct {
        std::vector<std::wstring> arguments;
        std::wstring line;
    } cases[] = {
        {{L"Tessfold", L"-c", L"/home/me/printers.ini"}, L"Tessfold -c /home/me/printers.ini"},
        {{L"a b", L""}, L"\"a b\" \"\""},
        {{L"say \"hi\""}, L"\"say \\\"hi\\\"\""},
        {{L"dir with space\\"}, L"\"dir with space\\\\\""},
        {{L"back\\slash"}, L"back\\slash"},
    };
    for (const auto& c : cases) EXPECT_EQ(Kernel::JoinCommandLine(c.arguments), c.line);
    EXPECT_NE(std::wstring(GetCommandLineW()).find(L"zr_platform_tests"), std::wstring::npos);
}

TEST(KernelObjectsTest, CodePageConversionsFollowTheWindowsSizeRules)
{
    // -1 counts the terminator; a 0 size asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
    wchar_t wide[4] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 4), 3);
    EXPECT_EQ(std::wstring(wide), L"h\u00E9");
    // A 2-character buffer cannot hold those 3 characters, so the call returns 0 and sets
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char bytes[8] = {};
    BOOL usedDefault = FALSE;
    // In code page 1252 the euro sign becomes the byte 0x80; U+4E00 has no byte there, so it is
    // replaced by '?' and usedDefault is set.
    EXPECT_EQ(WideCharToMultiByte(CP_1252, 0, L"\u20AC\u4E00", 2, bytes, 8, nullptr, &usedDefault), 2);
    EXPECT_EQ(std::string(bytes, 2), "\x80?");
    EXPECT_TRUE(usedDefault);
    // é takes two UTF-8 bytes, and the terminator makes three.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
}

TEST(KernelObjectsTest, ClocksTellMillisecondsAndTheCalendar)
{
    const DWORD before = GetTickCount();
    Sleep(20);
    // Unsigned subtraction still gives the right difference if the counter wraps around between
    // the two reads.
    const DWORD elapsed = GetTickCount() - before;  // modular, like every user of the counter
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);

    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    // GetSystemTime is compared field by field with gmtime_r taken from std::time at about the
    // same moment.
    EXPECT_EQ(utc.wYear, parts.tm_year + 1900);
    EXPECT_EQ(utc.wMonth, parts.tm_mon + 1);
    EXPECT_EQ(utc.wDayOfWeek, parts.tm_wday);
    EXPECT_LT(utc.wMilliseconds, 1000);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_GE(local.wYear, 2024);
}

TEST(KernelObjectsTest, LastErrorBelongsToTheThread)
{
    SetLastError(1234);
    // A new thread starts with ERROR_SUCCESS, and the value it sets is not seen by the main
    // thread, which still reads 1234.
    std::thread([] {
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(5);
    }).join();
    EXPECT_EQ(GetLastError(), 1234u);
}
