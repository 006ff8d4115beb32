// Enhanced metafiles: checked on load, played onto a cairo context.
//
// The player knows the records the program's pages use (header, end of
// file, pens, brushes, fonts, object selection and deletion, rectangles,
// background mode, text colour, UTF-16 text); other records are skipped.
// Every record is bounds-checked: a record that runs past the data, a size
// that is not a multiple of 4, or an object index outside the header's
// handle count stops the playback with a failure.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace ZRWinApi {

class CEnhMetaFile {
public:
    // Null unless the bytes start with a header record (type 1, signature
    // " EMF") that fits in them.
    static std::unique_ptr<CEnhMetaFile> FromBits(const BYTE* data, std::size_t size);

    const std::vector<std::uint8_t>& Bytes() const noexcept { return m_bytes; }

private:
    explicit CEnhMetaFile(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::vector<std::uint8_t> m_bytes;
};

// Plays `metafile` onto `cr` (in device pixels), its picture frame mapped
// onto the rectangle (left, top)-(right, bottom). False on a malformed record.
bool PlayEnhMetaFile(cairo_t* cr, const CEnhMetaFile& metafile, double left, double top, double right, double bottom);

// UTF-8 text with its cell's top left corner at (x, y).
void DrawTextAt(cairo_t* cr, const char* face, double height, bool bold, double red, double green, double blue,
                double x, double y, const std::string& utf8);

}  // namespace ZRWinApi
