#include "platform/utils/MachineProblem.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace ZRUtils {

void ReportMachineProblem(const std::string& line)
{
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    if (!told.insert(line).second) return;
    std::fprintf(stderr, "Tessfold: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace ZRUtils
