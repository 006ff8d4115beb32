// A lock that every test process on this machine shares by name, also across test runs of
// other checkouts: a file in /tmp/tessfold-test-locks held with flock(2), released when the
// object goes or the process ends (a crash included). Tests that need the same fixed address
// and port wait for each other with Lock(); TryLock() claims a name only when it is free.
//
//   ZRTest::CMachineLock port80("127.0.0.1-80");
//   port80.Lock();                                   // throws std::runtime_error on failure
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ZRTest {

class CMachineLock {
public:
    explicit CMachineLock(std::string name) : m_name(std::move(name)) {}
    CMachineLock(const CMachineLock&) = delete;
    CMachineLock& operator=(const CMachineLock&) = delete;
    ~CMachineLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }

    // Waits until no other process holds the name.
    void Lock()
    {
        Open();
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                throw std::runtime_error("cannot take the test lock " + m_name + ": " + std::strerror(errno));
        }
    }

    // Takes the name when no other process holds it.
    bool TryLock()
    {
        Open();
        return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }

    // The open lock file (close-on-exec); a child that keeps it open holds the lock too.
    int Descriptor() const { return m_fd; }

private:
    void Open()
    {
        if (m_fd >= 0) return;
        const std::string folder = "/tmp/tessfold-test-locks";
        // Open to every user like /tmp itself: tests run as root and as ordinary users.
        if (::mkdir(folder.c_str(), 01777) == 0) ::chmod(folder.c_str(), 01777);
        const std::string path = folder + "/" + m_name;
        m_fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0444);
        if (m_fd < 0) throw std::runtime_error("cannot open the test lock " + path + ": " + std::strerror(errno));
    }

    std::string m_name;
    int m_fd = -1;
};

}  // namespace ZRTest
