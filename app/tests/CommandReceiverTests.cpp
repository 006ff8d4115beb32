// Command queues, receiver threads and the mediator's Run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/CommandReceiver.h"
#include "framework/Mediator.h"
#include "framework/UIColleague.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"

using namespace ZRBusinessLogic;

namespace {

// Shared by every CCountingCommand of a test, so the test can still read the results after the
// receiver has deleted the commands. executed and deleted are atomic because in the threaded tests
// the receiver thread changes them while the test thread polls them. order is read only after the
// runs have ended.
struct Counters {
    std::atomic<int> executed{0};
    std::atomic<int> deleted{0};
    std::vector<int> order;
};

// Records each run and each destruction in the shared Counters. Its id shows the order in which
// the receiver ran the queued commands.
class CCountingCommand : public CCommand {
public:
    CCountingCommand(Counters& counters, int id, CCommandInvoker* invoker)
        : CCommand(nullptr, invoker), m_counters(counters), m_id(id)
    {
    }
    // Counting deletions shows that the receiver deletes each queued command, whether it ran or
    // was dropped.
    ~CCountingCommand() override { ++m_counters.deleted; }
    void Execute() override
    {
        ++m_counters.executed;
        m_counters.order.push_back(m_id);
    }

private:
    Counters& m_counters;
    int m_id;
};

TEST(CommandReceiverTest, StopDiscardsQueuedCommandsWithoutRunningThem)
{
    Counters counters;
    CCommandInvoker invoker;
    CCommandReceiver receiver;
    ASSERT_EQ(receiver.Initialize(), 0);
    // Each new command belongs to the receiver from here on; the test never deletes one itself.
    for (int i = 0; i < 3; ++i) receiver.Queue(new CCountingCommand(counters, i, &invoker));
    receiver.Stop();
    // All three commands are still queued when the stop is seen. One call drops every one of them
    // unrun and answers 1223.
    EXPECT_EQ(receiver.WaitAndProcess(), 1223);
    EXPECT_EQ(counters.executed, 0);
    EXPECT_EQ(counters.deleted, 3);
    EXPECT_EQ(receiver.WaitAndProcess(), 1223) << "the stop is consumed once and stays";
}

// Each WaitAndProcess call takes one command from the front. After the first call only id 0 has
// run, and after three calls the ids have run as 0, 1, 2, each deleted after its run.
TEST(CommandReceiverTest, CommandsRunInQueueOrderOnePerCall)
{
    Counters counters;
    CCommandInvoker invoker;
    CCommandReceiver receiver;
    ASSERT_EQ(receiver.Initialize(), 0);
    for (int i = 0; i < 3; ++i) receiver.Queue(new CCountingCommand(counters, i, &invoker));
    EXPECT_EQ(receiver.WaitAndProcess(), 0);
    EXPECT_EQ(counters.executed, 1);
    EXPECT_EQ(receiver.WaitAndProcess(), 0);
    EXPECT_EQ(receiver.WaitAndProcess(), 0);
    EXPECT_EQ(counters.order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(counters.deleted, 3);
}

// A command queued before Initialize is kept. The first receiver drops it on the stop. The second
// receiver is never initialised, so its command is deleted only when the receiver is destroyed.
// Both commands end up deleted and neither runs.
TEST(CommandReceiverTest, CommandQueuedBeforeInitializeWaitsForARelease)
{
    Counters counters;
    CCommandInvoker invoker;
    {
        CCommandReceiver receiver;
        receiver.Queue(new CCountingCommand(counters, 0, &invoker));
        ASSERT_EQ(receiver.Initialize(), 0);
        receiver.Stop();
        EXPECT_EQ(receiver.WaitAndProcess(), 1223);
        EXPECT_EQ(counters.deleted, 1);
    }
    {
        CCommandReceiver receiver;  // never served: freed with the receiver
        receiver.Queue(new CCountingCommand(counters, 1, &invoker));
    }
    EXPECT_EQ(counters.executed, 0);
    EXPECT_EQ(counters.deleted, 2);
}

// A command is one operation of the spooler's, from its start to its end:
// once one of its spooler calls found a lock held past its wait, its later
// calls (whatever device they are for) wait for none; the next command waits
// as ever.
TEST(CommandReceiverTest, ACommandWaitsForAHeldSpoolerLockOnce)
{
    using Clock = std::chrono::steady_clock;
    // A deadline an hour away. When LockDeadline returns it unchanged, the full wait is still
    // allowed; when it returns anything earlier, the wait was cut short.
    const Clock::time_point later = Clock::now() + std::chrono::hours(1);
    // Runs any function in Execute, so the spooler calls happen inside one command's processing.
    class CSpoolerCommand : public CCommand {
    public:
        CSpoolerCommand(CCommandInvoker* invoker, std::function<void()> run)
            : CCommand(nullptr, invoker), m_run(std::move(run))
        {
        }
        void Execute() override { m_run(); }

    private:
        std::function<void()> m_run;
    };
    std::vector<Clock::time_point> waits;
    CCommandInvoker invoker;
    CCommandReceiver receiver;
    ASSERT_EQ(receiver.Initialize(), 0);
    receiver.Queue(new CSpoolerCommand(&invoker, [&] {
        waits.push_back(ZRWinApi::CSpoolerOperation::LockDeadline(later));
        ZRWinApi::CSpoolerOperation::LockHeld();  // a wait of one call in vain
        waits.push_back(ZRWinApi::CSpoolerOperation::LockDeadline(later));
    }));
    receiver.Queue(
        new CSpoolerCommand(&invoker, [&] { waits.push_back(ZRWinApi::CSpoolerOperation::LockDeadline(later)); }));
    EXPECT_EQ(receiver.WaitAndProcess(), 0);
    EXPECT_EQ(receiver.WaitAndProcess(), 0);
    // Three deadlines are expected. The first command's first call gets the full hour, and its
    // second call, made after LockHeld, gets less. The next command starts afresh and gets the
    // full hour again.
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_EQ(waits[0], later);
    EXPECT_LT(waits[1], later);  // not waited for again within the command
    EXPECT_EQ(waits[2], later);
}

// UnInitialize in the destructor ends the receiver thread before the receiver's members go.
// IsReceiverPaused answers false, so the receiver is never treated as paused.
class CTestReceiver : public CThreadedCommandReceiver {
public:
    ~CTestReceiver() override { UnInitialize(); }
    bool IsReceiverPaused() override { return false; }
};

TEST(CommandReceiverTest, ReceiverThreadRunsCommandsAndEndsOnStop)
{
    Counters counters;
    CCommandInvoker invoker;
    CTestReceiver receiver;
    ASSERT_EQ(receiver.Initialize(), 0);
    for (int i = 0; i < 5; ++i) receiver.Queue(new CCountingCommand(counters, i, &invoker));
    while (counters.executed < 5) ZRWinApi::Sleep(1);
    // Called after all five commands have run, it ends the thread and answers 0. By then every
    // command has been deleted.
    EXPECT_EQ(receiver.UnInitialize(), 0);
    EXPECT_EQ(counters.deleted, 5);
}

// Main runs the replaceable main function, so each test decides what Main returns or throws.
// LoadUI, Init and Deinit succeed and do nothing.
class CTestMediator : public CMediator {
public:
    std::function<int()> main = [] { return 7; };
    int LoadUI(const std::wstring&, const std::wstring&, bool) override { return 0; }
    int Init() override { return 0; }
    void Deinit() override {}
    int Main() override { return main(); }
    using CMediator::Main;
};

TEST(MediatorRunTest, MainRunsWhileTheCommandThreadServesTheQueue)
{
    Counters counters;
    CCommandInvoker invoker;
    CTestMediator mediator;
    mediator.main = [&] {
        // Queue hands the command to the mediator while Main is still running. The loop ends only
        // once another thread has executed it, and Run then answers Main's 7.
        mediator.Queue(new CCountingCommand(counters, 0, &invoker));
        while (counters.executed == 0) ZRWinApi::Sleep(1);
        return 7;
    };
    EXPECT_EQ(mediator.Run(true), 7);
    EXPECT_EQ(mediator.Run(false), 7);
}

TEST(MediatorRunTest, EscapingExceptionsBecomeExitCodes)
{
    CTestMediator mediator;
    mediator.main = []() -> int { throw std::runtime_error("boom"); };
    // Run catches the exception that escapes Main and answers 574 instead of letting it propagate.
    EXPECT_EQ(mediator.Run(true), 574);
}

}  // namespace
