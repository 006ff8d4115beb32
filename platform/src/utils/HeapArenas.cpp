#include "platform/utils/HeapArenas.h"

#include <malloc.h>

#include <mutex>

namespace ZRUtils {

namespace {
// Measured with 1000 update workers: two arenas peaked 3 to 4 MiB lower
// than four (and four about 4 MiB lower than the default), in the same time.
constexpr int kArenas = 2;
}  // namespace

void ShareHeapArenasAmongThreads()
{
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_ARENA_MAX, kArenas); });
}

}  // namespace ZRUtils
