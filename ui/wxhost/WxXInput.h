// The automation's clicks: XTest input on the toolkit's own X connection.
#pragma once

#include <functional>

namespace ZRTessfoldUI::WxHost::Automation {

// Moves the pointer to the screen point (x, y); false without an X display.
bool MovePointer(int x, int y);

// A left click at the screen point (x, y) when the window there belongs to
// this process, once `raise` (which raises the window through the toolkit)
// has raised it; false, and no input, when another program's window is
// there all the same (a window manager may raise it later).
bool ClickIfOurs(int x, int y, const std::function<void()>& raise);

}  // namespace ZRTessfoldUI::WxHost::Automation
