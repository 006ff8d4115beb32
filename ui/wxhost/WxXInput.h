// The automation's clicks: XTest input on the toolkit's own X connection.
#pragma once

#include <functional>

namespace ZRTessfoldUI::WxHost::Automation {

// Moves the pointer to the screen point (x, y); false without an X display.
bool MovePointer(int x, int y);

// A left click at the screen point (x, y) when the window there belongs to
// this process, once `raise` (which raises the window through the toolkit)
// has raised it. Answers the process whose window is there (0 when none
// names one, -1 without an X display): the click went in when it is this
// process; another program's window may be there all the same (a window
// manager may raise ours later).
long ClickIfOurs(int x, int y, const std::function<void()>& raise);

}  // namespace ZRTessfoldUI::WxHost::Automation
