#pragma once

namespace ZRWinApi::Kernel {

// Abandons every mutex the calling thread owns (the thread is ending).
// Must not be called under StateLock().
void AbandonOwnedMutexes();

}  // namespace ZRWinApi::Kernel
