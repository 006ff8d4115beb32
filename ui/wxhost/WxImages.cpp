#include "WxImages.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "ui/resources/EmbeddedImages.h"

// The pictures are built from ui/resources/images when that folder provides
// them; without them the windows simply show no picture.
namespace ZRTessfoldUI {
bool GetEmbeddedImage(unsigned id, const unsigned char** data, std::size_t* size) __attribute__((weak));
}

namespace ZRTessfoldUI::WxHost {

wxBitmap LoadLibraryBitmap(unsigned id)
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!&GetEmbeddedImage || !GetEmbeddedImage(id, &data, &size) || !data || size == 0) return wxBitmap();
    wxMemoryInputStream stream(data, size);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace ZRTessfoldUI::WxHost
