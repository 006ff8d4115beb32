#include "platform/utils/HeapArenas.h"

#include <malloc.h>

#include <mutex>

namespace ZRUtils {

namespace {
// Measured with 1000 update workers: the default (eight per processor)
// peaked several MiB higher than four, and four a little higher than two.
constexpr int kArenas = 2;
}  // namespace

void ShareHeapArenasAmongThreads()
{
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_ARENA_MAX, kArenas); });
}

}  // namespace ZRUtils
