#include "WxScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace ZRTessfoldUI::WxHost::Automation {

namespace {

unsigned char Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

}  // namespace

// A connection of our own, read with XGetImage: the toolkit's screen DC
// reads the screen through a surface it keeps from its first use, so a
// second picture taken through it showed the first state again.
bool CaptureScreen(int x, int y, int width, int height, int& capturedWidth, int& capturedHeight,
                   std::vector<unsigned char>& rgb)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // A rectangle reaching past the screen is an X error: keep to the screen.
    const int screen = DefaultScreen(display);
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    capturedWidth = std::min(x + width, DisplayWidth(display, screen)) - left;
    capturedHeight = std::min(y + height, DisplayHeight(display, screen)) - top;
    XImage* pixels = nullptr;
    if (capturedWidth > 0 && capturedHeight > 0)
        pixels = XGetImage(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(capturedWidth),
                           static_cast<unsigned>(capturedHeight), AllPlanes, ZPixmap);
    if (pixels == nullptr) {
        XCloseDisplay(display);
        return false;
    }
    rgb.resize(static_cast<std::size_t>(capturedWidth) * static_cast<std::size_t>(capturedHeight) * 3);
    std::size_t at = 0;
    for (int row = 0; row < capturedHeight; ++row) {
        for (int column = 0; column < capturedWidth; ++column) {
            const unsigned long pixel = XGetPixel(pixels, column, row);
            rgb[at++] = Channel(pixel, pixels->red_mask);
            rgb[at++] = Channel(pixel, pixels->green_mask);
            rgb[at++] = Channel(pixel, pixels->blue_mask);
        }
    }
    XDestroyImage(pixels);
    XCloseDisplay(display);
    return true;
}

}  // namespace ZRTessfoldUI::WxHost::Automation
