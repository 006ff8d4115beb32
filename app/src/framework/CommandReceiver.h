// A first-in first-out queue of commands served by one thread.
//
// Queue may be called from any thread. WaitAndProcess executes at most one
// command per call and is called by the receiver's own thread, between
// Initialize and CloseHandles. Stop makes the next WaitAndProcess discard
// every queued command (deleted through its invoker, never executed) and
// answer 1223 (ERROR_CANCELLED); every later call answers 1223 at once.
#pragma once

#include <deque>
#include <mutex>

#include "framework/Command.h"
#include "platform/WinTypes.h"
#include "platform/winapi/UniqueHandle.h"

namespace ZRBusinessLogic {

class CCommandReceiver {
public:
    CCommandReceiver() = default;
    virtual ~CCommandReceiver();
    CCommandReceiver(const CCommandReceiver&) = delete;
    CCommandReceiver& operator=(const CCommandReceiver&) = delete;

    // Always 0; the receiver owns the command from here on.
    virtual int Queue(CCommand* command);
    // 0 after a command ran, 1 when the queue was empty, 1223 on stop,
    // 0xFFFFFFFF when the wait failed.
    virtual int WaitAndProcess();
    virtual void Stop();
    // Creates the semaphore and the stop event; 0 or the Win32 error.
    virtual int Initialize();
    virtual void CloseHandles();

    // Number of commands waiting (for tests and traces).
    size_t QueuedCount();

protected:
    HANDLE StopEvent();

private:
    std::deque<CCommand*> m_queue;
    std::mutex m_queueLock;    // guards the queue and both handles
    std::mutex m_processLock;  // held for one WaitAndProcess
    ZRWinApi::CUniqueHandle m_semaphore;
    ZRWinApi::CUniqueHandle m_stopEvent;
};

// A receiver with a thread of its own, started by Initialize.
class CThreadedCommandReceiver : public CCommandReceiver {
public:
    ~CThreadedCommandReceiver() override;

    // While true the receiver thread sleeps instead of waiting for commands.
    virtual bool IsReceiverPaused() = 0;
    // Stops the thread, joins it, closes the handles; answers the wait's result.
    virtual int UnInitialize();
    virtual int TargetReceiverThread();

    int Initialize() override;

private:
    static unsigned TargetReceiverThreadStub(void* receiver);

    ZRWinApi::CUniqueHandle m_receiverThread;
};

}  // namespace ZRBusinessLogic
