// A process that takes a file's exclusive lock and stops with it held (as
// Ctrl-Z stops one in a terminal) until it is let go: what another process
// that waits for that lock meets when the holder is frozen.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace ZRDeviceManager::testing {

class CStoppedLockHolder {
public:
    // Returns once the holder has stopped with the lock of `file` held (or failed to).
    explicit CStoppedLockHolder(const std::string& file)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        m_stopped = m_pid > 0 && ::waitpid(m_pid, &status, WUNTRACED) == m_pid && WIFSTOPPED(status);
    }
    ~CStoppedLockHolder() { LetGo(); }
    CStoppedLockHolder(const CStoppedLockHolder&) = delete;
    CStoppedLockHolder& operator=(const CStoppedLockHolder&) = delete;

    // It stopped with the lock held.
    bool Stopped() const { return m_stopped; }
    // Kills it: the lock is free once this returns.
    void LetGo()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_stopped = false;
};

}  // namespace ZRDeviceManager::testing
