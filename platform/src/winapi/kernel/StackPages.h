// A thread that waits long (a sleep of a second or more, a thread kept for
// its next start) gives back the stack pages below the caller's frame: it
// keeps the pages of the calls it is in, not those its deepest call once
// touched (they read as zero when touched again). The main thread's stack is
// left alone.
#pragma once

namespace ZRWinApi::Kernel {

void ReleaseStackBelowFrame();

}  // namespace ZRWinApi::Kernel
