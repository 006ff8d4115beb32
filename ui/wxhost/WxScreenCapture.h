// Pixels of the X display as the server holds them now, for the automation's
// screenshots. Kept apart from the wx sources: Xlib's macros clash with them.
#pragma once

#include <vector>

namespace ZRTessfoldUI::WxHost::Automation {

// The screen rectangle (clipped to the screen) as RGB bytes, row by row; the
// clipped size in width and height. False without an X display or when
// nothing of the rectangle is on the screen.
bool CaptureScreen(int x, int y, int width, int height, int& capturedWidth, int& capturedHeight,
                   std::vector<unsigned char>& rgb);

}  // namespace ZRTessfoldUI::WxHost::Automation
