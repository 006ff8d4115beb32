// A thread of CreateThread may run several starts one after another
// (Threads.cpp). What a module keeps per thread and a new start must not find
// (an error code, a COM apartment, an exception translator) is forgotten
// between two starts by a reset the module registers here.
#pragma once

namespace ZRWinApi::Kernel {

using ThreadStateReset = void (*)();

// For a static registration in the module that owns the state; answers true.
bool AddThreadStateReset(ThreadStateReset reset);

// Runs every registered reset on the calling thread.
void ResetThreadState();

}  // namespace ZRWinApi::Kernel
