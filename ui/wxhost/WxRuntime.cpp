#include "WxRuntime.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <wx/thread.h>

namespace ZRTessfoldUI {

// The library's application object, made when the first window starts wx
// (not at load: a run without windows needs no display). The program owns
// the process, so it ends nothing when its last window closes.
class CTessfoldMFCApp : public wxApp {
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        return true;
    }
};

namespace WxHost {

namespace {

std::atomic<int> g_state{0};  // 0 not tried, 1 running, -1 failed
// Set when the library is loaded, on the thread that loads it.
const std::thread::id g_loadThread = std::this_thread::get_id();

// Written and read on the UI thread only, like the windows it stands for.
std::set<LifeToken> g_alive;
LifeToken g_nextToken = 1;

}  // namespace

bool EnsureStarted()
{
    if (g_state != 0) return g_state == 1;
    wxApp::SetInstance(new ZRTessfoldUI::CTessfoldMFCApp());
    static char name[] = "TessfoldUI";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    // Without a display the program says so itself, in one line.
    wxLogNull quiet;
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
        g_state = -1;
        return false;
    }
    wxInitAllImageHandlers();
    g_state = 1;
    return true;
}

bool IsStarted()
{
    return g_state == 1;
}

bool OnToolkitThread()
{
    return IsStarted() ? wxThread::IsMain() : std::this_thread::get_id() == g_loadThread;
}

LifeToken BeginLife()
{
    const LifeToken token = g_nextToken++;
    g_alive.insert(token);
    return token;
}

void EndLife(LifeToken token)
{
    g_alive.erase(token);
}

void PostToUIThread(LifeToken token, std::function<void()> fn)
{
    if (g_state != 1 || !wxTheApp) return;
    // CallAfter queues thread-safely and wakes the loop; the check of the
    // token runs on the UI thread, where windows end.
    wxTheApp->CallAfter([token, fn = std::move(fn)] {
        if (g_alive.count(token)) fn();
    });
}

}  // namespace WxHost
}  // namespace ZRTessfoldUI
