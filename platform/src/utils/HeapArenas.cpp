#include "platform/utils/HeapArenas.h"

#include <malloc.h>

#include <mutex>

namespace ZRUtils {

namespace {
// Measured with 1000 update workers: about 4 MiB less at the peak than the
// default, with the same run time.
constexpr int kArenas = 4;
}  // namespace

void ShareHeapArenasAmongThreads()
{
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_ARENA_MAX, kArenas); });
}

}  // namespace ZRUtils
