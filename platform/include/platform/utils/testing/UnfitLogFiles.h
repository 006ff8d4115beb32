// What a log file's path may hold instead of a regular file of the running
// user, for the tests of the files the program writes its logs to, and the
// machine-problem lines those tests look for.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/utils/MachineProblem.h"

namespace ZRTestSupport {

// The machine-problem lines (standard error, and the install log through the
// program's listener) that name `what`, from the object's making on (and
// those said before, which the listener gets first).
class CProblemLines {
public:
    explicit CProblemLines(std::string what) : m_what(std::move(what))
    {
        ZRUtils::SetMachineProblemListener([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_lock);
            if (line.find(m_what) != std::string::npos) m_lines.push_back(line);
        });
    }
    ~CProblemLines() { ZRUtils::SetMachineProblemListener(nullptr); }
    CProblemLines(const CProblemLines&) = delete;
    CProblemLines& operator=(const CProblemLines&) = delete;

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    std::string m_what;
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Something in a log file's place, with the cause its refusal names.
struct UnfitLogFile {
    const char* name;
    std::function<void(const std::string& path)> plant;
    const char* cause;
    bool needsRoot;  // another user's file
};

// A FIFO with a reader, so that an open that does not refuse it writes into
// it instead of waiting for ever; Written() tells whether it was.
class CReadFifo {
public:
    CReadFifo() = default;
    CReadFifo(const CReadFifo&) = delete;
    CReadFifo& operator=(const CReadFifo&) = delete;
    ~CReadFifo() { Close(); }
    bool Make(const std::string& path)
    {
        Close();
        if (::mkfifo(path.c_str(), 0600) != 0) return false;
        m_reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return m_reader >= 0;
    }
    // Whether anything was written into it since it was made; closes it.
    bool Written()
    {
        char byte = 0;
        const bool written = m_reader >= 0 && ::read(m_reader, &byte, 1) > 0;
        Close();
        return written;
    }

private:
    void Close()
    {
        if (m_reader >= 0) ::close(m_reader);
        m_reader = -1;
    }
    int m_reader = -1;
};

// A symbolic link and a hard link to `victim`, a FIFO (read by `fifo`), a
// folder, and a file of user 65534 holding "theirs".
inline std::vector<UnfitLogFile> UnfitLogFiles(const std::string& victim, CReadFifo& fifo)
{
    return {
        {"a link", [victim](const std::string& path) { std::filesystem::create_symlink(victim, path); },
         "a symbolic link", false},
        {"a hard link", [victim](const std::string& path) { std::filesystem::create_hard_link(victim, path); },
         "a hard link: the file has more than one name", false},
        {"a FIFO", [&fifo](const std::string& path) { fifo.Make(path); }, "a FIFO, not a regular file", false},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory",
         false},
        {"another user's file",
         [](const std::string& path) {
             std::ofstream(path) << "theirs";
             [[maybe_unused]] const int changed = ::chown(path.c_str(), 65534, 65534);
         },
         "owned by another user", true},
    };
}

}  // namespace ZRTestSupport
