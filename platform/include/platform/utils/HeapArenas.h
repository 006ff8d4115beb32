// The process heap of a program that runs a thread per printer.
#pragma once

namespace ZRUtils {

// Limits the heap to one arena per processor (at most eight) shared by all
// threads. By default the C library gives threads that allocate at the same
// time arenas of their own, up to eight per processor; what a thousand
// workers free then stays spread over dozens of arenas where the others do
// not find it. Call it before the threads start.
void ShareHeapArenasAmongThreads();

}  // namespace ZRUtils
