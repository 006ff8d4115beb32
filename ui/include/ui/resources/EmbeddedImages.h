// The library's pictures (PNG, embedded at build time from
// ui/resources/images): icon 101 and the progress animation strip 501.
#pragma once

#include <cstddef>

namespace ZRTessfoldUI {

// The PNG bytes of an image id; false when the library has no such image.
bool GetEmbeddedImage(unsigned id, const unsigned char** data, std::size_t* size);

}  // namespace ZRTessfoldUI
