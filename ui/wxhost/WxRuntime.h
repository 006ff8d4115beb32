// wxWidgets inside the library: started on the first window (never at load,
// so a silent run loads the library without a display), and the one way
// other threads get work onto the UI thread.
#pragma once

#include <functional>

namespace ZRTessfoldUI::WxHost {

// UI thread: starts wx on the calling thread the first time; false when it
// cannot start (no display). Later calls answer the first outcome.
bool EnsureStarted();
bool IsStarted();
// Whether windows can be made on the calling thread: the thread wx runs on,
// or before wx runs, the thread that loaded the library (the program's
// main thread). GTK windows live on that one thread.
bool OnToolkitThread();

// A token for something that lives on the UI thread (a window). Posted work
// tagged with it runs only while it is alive.
using LifeToken = unsigned long;
// UI thread.
LifeToken BeginLife();
void EndLife(LifeToken token);
// Any thread: runs fn on the UI thread from its message loop (nested loops
// included) when token is still alive by then; dropped otherwise or when wx
// is not running.
void PostToUIThread(LifeToken token, std::function<void()> fn);

}  // namespace ZRTessfoldUI::WxHost
