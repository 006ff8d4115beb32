#include "WxXInput.h"

// wx first: the X headers define macros (None, Bool, Status) its headers use.
#include <wx/utils.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

namespace ZRTessfoldUI::WxHost::Automation {

namespace {

// The toolkit's own X connection; null when it is not on X.
Display* ToolkitDisplay()
{
    const wxDisplayInfo info = wxGetDisplayInfo();
    return info.type == wxDisplayX11 ? static_cast<Display*>(info.dpy) : nullptr;
}

// The process that made the window at the screen point (x, y): the
// _NET_WM_PID of the first window on the way down from the root that has one
// (a window manager's frame has none, the program's window in it has); 0
// when none says.
long ProcessAt(Display* display, int x, int y)
{
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window window = root;
    for (;;) {
        int childX = 0;
        int childY = 0;
        Window child = None;
        if (!XTranslateCoordinates(display, root, window, x, y, &childX, &childY, &child) || child == None) return 0;
        window = child;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) != Success)
            return 0;
        const long pid = data && format == 32 && count == 1 ? *reinterpret_cast<const long*>(data) : 0;
        if (data) XFree(data);
        if (pid != 0) return pid;
    }
}

}  // namespace

// The toolkit's connection: the input then reaches the windows in order with
// the toolkit's own requests (a raise, a new window), and the server grab
// below holds every other client while the window at the point is checked
// and clicked.
bool MovePointer(int x, int y)
{
    Display* display = ToolkitDisplay();
    if (display == nullptr) return false;
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    return true;
}

// Input goes to whatever window is at the place, and another program on the
// display (another Tessfold with a script of its own) may have its window
// over ours: the raise, the check and the click are one step for the X
// server. Raised apart, two such programs raising their windows in turn
// could each find the other's on top again and again.
long ClickIfOurs(int x, int y, const std::function<void()>& raise)
{
    Display* display = ToolkitDisplay();
    if (display == nullptr) return -1;
    XGrabServer(display);
    raise();
    const long owner = ProcessAt(display, x, y);
    if (owner == static_cast<long>(::getpid())) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XUngrabServer(display);
    XFlush(display);
    return owner;
}

}  // namespace ZRTessfoldUI::WxHost::Automation
