// What the benchmarks that run the update application share: the real
// kernel facade with the program's path inside a folder of the run, medians,
// and the goal line.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelApiWrapper.h"

namespace ZRBench {

// A pattern for mkstemp or mkdtemp in TMPDIR (else /tmp): scripts/bench.sh
// points TMPDIR at a folder of its own, which it removes however the program
// ends, so a benchmark killed on the way leaves nothing behind.
inline std::string TemporaryPattern(const std::string& prefix)
{
    return std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
}

// The first loopback address of the benchmark's simulated printers:
// scripts/bench.sh gives each benchmark addresses of its own, outside the
// blocks the tests claim, in ZR_BENCH_FIRST_ADDRESS, so a run takes no lock
// outside its folder; run alone, a benchmark claims a block with `claim`.
inline std::string FirstAddress(std::string (*claim)())
{
    const char* given = std::getenv("ZR_BENCH_FIRST_ADDRESS");
    return given != nullptr && *given != '\0' ? std::string(given) : claim();
}

// The real kernel (clock, sleeps, files, threads); only the program's own
// path points into the run's folder, where its configuration lies.
class CProgramFolderKernel : public ZRWinApi::CKernelApiWrapper {
public:
    CProgramFolderKernel()
    {
        std::string pattern = TemporaryPattern("zr-bench-app");
        if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
        m_exePath = ZRUtils::Utf8ToWide(folder + "/Tessfold");
    }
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
