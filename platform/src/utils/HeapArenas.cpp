#include "platform/utils/HeapArenas.h"

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace ZRUtils {

namespace {
// One arena per processor, at most eight: with fewer, two hundred query
// threads queue on the arena locks (with two arenas a query round on eight
// processors took about a tenth more CPU); the update road with a thousand
// workers peaked 1 to 3 MiB higher with eight arenas than with two.
constexpr unsigned kMinArenas = 2;
constexpr unsigned kMaxArenas = 8;
}  // namespace

void ShareHeapArenasAmongThreads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const unsigned arenas = std::clamp(std::thread::hardware_concurrency(), kMinArenas, kMaxArenas);
        ::mallopt(M_ARENA_MAX, static_cast<int>(arenas));
    });
}

}  // namespace ZRUtils
