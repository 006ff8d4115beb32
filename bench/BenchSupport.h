// What the benchmarks that run the update application share: the real
// kernel facade with the program's path inside a folder of the run, medians,
// and the goal line.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelApiWrapper.h"

namespace ZRBench {

// Removes `folder` once this process has ended, whatever way it ends: a
// watcher process waits for the end of a pipe only this process holds (the
// kernel closes it at the end, even after SIGKILL), then runs rm. The
// watcher has a process group of its own, so a Ctrl-C aimed at the run does
// not end it first.
inline void RemoveWhenTheProcessEnds(const std::string& folder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    // Made before the fork: between fork and exec only async-signal-safe
    // calls, since another thread may have held the allocator's lock.
    const char* const argv[] = {"rm", "-rf", "--", folder.c_str(), nullptr};
    const char* const envp[] = {nullptr};
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::setpgid(0, 0);
        ::dup2(ends[0], STDIN_FILENO);
        ::close_range(STDOUT_FILENO, ~0U, 0);  // holds nothing of the run's open
        char byte = 0;
        for (ssize_t n; (n = ::read(STDIN_FILENO, &byte, 1)) != 0;)
            if (n < 0 && errno != EINTR) break;
        ::execve("/bin/rm", const_cast<char* const*>(argv), const_cast<char* const*>(envp));
        ::_exit(127);
    }
    ::close(ends[0]);
    if (watcher < 0) ::close(ends[1]);
    // Else the writing end stays open (and out of any program started) until
    // the process ends.
}

// The real kernel (clock, sleeps, files, threads); only the program's own
// path points into the run's folder, where its configuration lies.
class CProgramFolderKernel : public ZRWinApi::CKernelApiWrapper {
public:
    CProgramFolderKernel()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/zr-bench-app-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
        m_exePath = ZRUtils::Utf8ToWide(folder + "/Tessfold");
        if (!folder.empty()) RemoveWhenTheProcessEnds(folder);
    }
    // At once on an ordinary end; any other (a signal, a crash, an exit
    // without destructors) leaves it to the watcher.
    ~CProgramFolderKernel() override
    {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    DWORD GetModuleFileNameW(HMODULE, LPWSTR fileName, DWORD size) override
    {
        const size_t n = std::min<size_t>(m_exePath.size(), size - 1);
        m_exePath.copy(fileName, n);
        fileName[n] = L'\0';
        return static_cast<DWORD>(n);
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }

    std::string folder;

private:
    std::wstring m_exePath;
};

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// "NAME ratio=X goal=Y ok|short" for a goal the product's figure must stay
// under (time or memory over the reference), with both medians beside it.
inline void GoalLineAtMost(const char* name, double product, double reference, double goal, bool valid,
                           const std::string& detail)
{
    const double ratio = product / reference;
    std::printf("%s ratio=%.2f goal=%.2f %s  # %s\n", name, ratio, goal, valid && ratio <= goal ? "ok" : "short",
                detail.c_str());
    std::fflush(stdout);
}

}  // namespace ZRBench
