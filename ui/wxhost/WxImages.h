// The library's pictures as wx bitmaps.
#pragma once

#include <wx/bitmap.h>

namespace ZRTessfoldUI::WxHost {

// The embedded PNG of an image id; an invalid bitmap when there is none.
wxBitmap LoadLibraryBitmap(unsigned id);

}  // namespace ZRTessfoldUI::WxHost
