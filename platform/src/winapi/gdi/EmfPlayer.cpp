/*
 * Parses an enhanced-metafile byte stream and replays a small set of its drawing records onto a
 * cairo context. FromBits checks the header and copies the bytes into a CEnhMetaFile.
 * PlayEnhMetaFile then builds a CPlayer over those bytes, which maps the header's picture frame
 * onto the destination rectangle and walks the records in order. Pen, brush and font records fill
 * a handle table, SelectObject copies one entry into the current State, and the rectangle and text
 * records draw with that state. Unknown record types are skipped; a malformed record or a missing
 * end record makes playback return false, and anything already drawn stays.
 */
#include "platform/winapi/EmfPlayer.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "platform/utils/StringUtils.h"

namespace ZRWinApi {

namespace {

// Record type numbers the player acts on; every other type falls through to PlayRecord's default
// and is skipped.
enum : std::uint32_t {
    kHeader = 1,
    kEof = 14,
    kSetBkMode = 18,
    kSetTextColor = 24,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kRectangle = 43,
    kExtCreateFontIndirectW = 82,
    kExtTextOutW = 84,
};

constexpr std::uint32_t kSignature = 0x464D4520;
constexpr std::size_t kHeaderMinSize = 88;
// Bit set in a SelectObject index to name a stock object; Stock masks it off to get the stock
// number.
constexpr std::uint32_t kStockObject = 0x80000000u;
constexpr std::uint32_t kPenStyleNull = 5;
constexpr std::uint32_t kBrushStyleNull = 1;

// Copies four bytes in host byte order through memcpy, so p need not be aligned.
std::uint32_t U32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::int32_t I32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(U32(p));
}

struct Colour {
    double r = 0, g = 0, b = 0;
};

// Takes the low three bytes as red, green and blue (lowest byte first), scaled to 0..1; the top
// byte is ignored. Example: 0x0000FF00 gives (0, 1, 0).
Colour FromColorRef(std::uint32_t c)
{
    return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

// One pen, brush or font; kind picks the State slot that Select overwrites, and only the fields
// for that kind are used.
struct Object {
    enum Kind { Pen, Brush, Font } kind = Pen;
    bool none = false;  // a null pen or brush
    double width = 1;
    Colour colour;
    double height = 0;
    bool bold = false;
    std::string face;
};

// Defaults before any selection: a visible pen of width 0 (stroked 1 wide by Rectangle), a solid
// white brush, a 12-unit "Sans" font and black text.
struct State {
    Object pen{Object::Pen, false, 0, {}, 0, false, {}};
    Object brush{Object::Brush, false, 0, {1, 1, 1}, 0, false, {}};
    Object font{Object::Font, false, 0, {}, 12, false, "Sans"};
    Colour text;
};

// Sets known to false for stock numbers not listed here, and the caller then leaves the state
// unchanged.
Object Stock(std::uint32_t index, bool& known)
{
    known = true;
    Object o;
    switch (index & ~kStockObject) {
    case 0: o = {Object::Brush, false, 0, {1, 1, 1}, 0, false, {}}; break;  // white brush
    case 4: o = {Object::Brush, false, 0, {0, 0, 0}, 0, false, {}}; break;  // black brush
    case 5: o = {Object::Brush, true, 0, {}, 0, false, {}}; break;          // null brush
    case 6: o = {Object::Pen, false, 0, {1, 1, 1}, 0, false, {}}; break;    // white pen
    case 7: o = {Object::Pen, false, 0, {0, 0, 0}, 0, false, {}}; break;    // black pen
    case 8: o = {Object::Pen, true, 0, {}, 0, false, {}}; break;            // null pen
    default: known = false; break;
    }
    return o;
}

// Copies by value, so deleting the handle later does not change what is selected.
void Select(State& state, const Object& object)
{
    switch (object.kind) {
    case Object::Pen: state.pen = object; break;
    case Object::Brush: state.brush = object; break;
    case Object::Font: state.font = object; break;
    }
}

class CPlayer {
public:
    // Keeps a reference to the byte vector, so the vector must outlive the player.
    CPlayer(cairo_t* cr, const std::vector<std::uint8_t>& bytes) : m_cr(cr), m_bytes(bytes) {}

    bool Play(double left, double top, double right, double bottom)
    {
        const std::uint8_t* header = m_bytes.data();
        const std::int32_t frame[4] = {I32(header + 24), I32(header + 28), I32(header + 32), I32(header + 36)};
        // Handle-table size as a 16-bit little-endian value; ValidIndex checks created objects
        // against it.
        m_handles = header[52] | (header[53] << 8);
        const std::int32_t device[2] = {I32(header + 72), I32(header + 76)};
        const std::int32_t millimetres[2] = {I32(header + 80), I32(header + 84)};
        // Zero or negative sizes are rejected here because they would divide by zero or flip the
        // scale below.
        if (device[0] <= 0 || device[1] <= 0 || millimetres[0] <= 0 || millimetres[1] <= 0) return false;
        // The picture frame (0.01 mm) in the reference device's pixels.
        const double pxPerUnitX = device[0] / (millimetres[0] * 100.0);
        const double pxPerUnitY = device[1] / (millimetres[1] * 100.0);
        const double fx0 = frame[0] * pxPerUnitX, fy0 = frame[1] * pxPerUnitY;
        // The frame bounds are inclusive, hence the +1. Example: frame 0..999, device 1000 px over
        // 250 mm gives 1000 / 25000 = 0.04 px per unit and a width of 1000 * 0.04 = 40 px.
        const double fw = (frame[2] - frame[0] + 1) * pxPerUnitX, fh = (frame[3] - frame[1] + 1) * pxPerUnitY;
        // Written as !(x > 0) so a NaN also fails, as well as a frame whose right edge lies left
        // of its left edge.
        if (!(fw > 0) || !(fh > 0)) return false;

        // Applied in reverse: a record point is shifted so the frame corner is at 0, scaled to the
        // destination size, then moved to left/top. Example: fw 40 and a destination 80 wide give
        // a scale of 2.
        cairo_save(m_cr);
        cairo_translate(m_cr, left, top);
        cairo_scale(m_cr, (right - left) / fw, (bottom - top) / fh);
        cairo_translate(m_cr, -fx0, -fy0);
        // The saved cairo state is restored whether or not playback succeeded.
        const bool ok = PlayRecords();
        cairo_restore(m_cr);
        return ok;
    }

private:
    // The header is itself the first record at offset 0 and is skipped by PlayRecord. Returns true
    // only on reaching the end-of-file record.
    bool PlayRecords()
    {
        std::size_t offset = 0;
        while (offset + 8 <= m_bytes.size()) {
            const std::uint8_t* record = m_bytes.data() + offset;
            const std::uint32_t type = U32(record);
            const std::uint32_t size = U32(record + 4);
            // offset + 8 <= size holds here, so the subtraction cannot wrap; the size check keeps
            // every read within the buffer.
            if (size < 8 || size % 4 != 0 || size > m_bytes.size() - offset) return false;
            if (type == kEof) return true;
            if (!PlayRecord(type, record, size)) return false;
            offset += size;
        }
        return false;  // no end-of-file record
    }

    // Each case checks the record is long enough before reading its fields; returning false stops
    // the whole playback.
    bool PlayRecord(std::uint32_t type, const std::uint8_t* r, std::uint32_t size)
    {
        switch (type) {
        case kHeader:
        case kSetBkMode:  // text is drawn without a background either way
            return true;
        case kSetTextColor:
            if (size < 12) return false;
            m_state.text = FromColorRef(U32(r + 8));
            return true;
        case kCreatePen: {
            // Layout read here: handle index at 8, style at 12, width at 16, colour at 24.
            if (size < 28 || !ValidIndex(U32(r + 8))) return false;
            Object pen{Object::Pen,
                       U32(r + 12) == kPenStyleNull,
                       static_cast<double>(I32(r + 16)),
                       FromColorRef(U32(r + 24)),
                       0,
                       false,
                       {}};
            m_objects[U32(r + 8)] = pen;
            return true;
        }
        case kCreateBrushIndirect: {
            if (size < 24 || !ValidIndex(U32(r + 8))) return false;
            Object brush{Object::Brush, U32(r + 12) == kBrushStyleNull, 0, FromColorRef(U32(r + 16)), 0, false, {}};
            m_objects[U32(r + 8)] = brush;
            return true;
        }
        case kExtCreateFontIndirectW: {
            // The face name is read as up to 32 UTF-16 units at offset 28 of the font block, with
            // non-ASCII units replaced by '?'. The height is taken as an absolute value (-16 gives
            // 16) and a weight of 600 or more counts as bold.
            if (size < 12 + 92 || !ValidIndex(U32(r + 8))) return false;
            const std::uint8_t* logfont = r + 12;
            std::string face;
            for (int i = 0; i < 32; ++i) {
                const unsigned c = logfont[28 + 2 * i] | (logfont[29 + 2 * i] << 8);
                if (c == 0) break;
                face += c < 0x80 ? static_cast<char>(c) : '?';
            }
            Object font{Object::Font,
                        false,
                        0,
                        {},
                        std::fabs(static_cast<double>(I32(logfont))),
                        I32(logfont + 16) >= 600,
                        face.empty() ? "Sans" : face};
            m_objects[U32(r + 8)] = font;
            return true;
        }
        case kSelectObject: {
            if (size < 12) return false;
            const std::uint32_t index = U32(r + 8);
            // An unknown stock number is ignored, but an unknown created handle fails the
            // playback.
            if (index & kStockObject) {
                bool known = false;
                const Object stock = Stock(index, known);
                if (known) Select(m_state, stock);
                return true;
            }
            const auto it = m_objects.find(index);
            if (it == m_objects.end()) return false;
            Select(m_state, it->second);
            return true;
        }
        case kDeleteObject:
            if (size < 12) return false;
            // Erasing an index that is absent does nothing.
            m_objects.erase(U32(r + 8));
            return true;
        case kRectangle:
            if (size < 24) return false;
            Rectangle(I32(r + 8), I32(r + 12), I32(r + 16), I32(r + 20));
            return true;
        case kExtTextOutW: return Text(r, size);
        default: return true;
        }
    }

    // Index 0 is never accepted, and the upper bound comes from the header's handle count.
    bool ValidIndex(std::uint32_t index) const { return index > 0 && index < m_handles; }

    // Fills first, then strokes, so the outline lies on top; fill_preserve keeps the path for the
    // stroke, and new_path drops it when neither is drawn.
    void Rectangle(double left, double top, double right, double bottom)
    {
        cairo_rectangle(m_cr, left, top, right - left, bottom - top);
        if (!m_state.brush.none) {
            cairo_set_source_rgb(m_cr, m_state.brush.colour.r, m_state.brush.colour.g, m_state.brush.colour.b);
            cairo_fill_preserve(m_cr);
        }
        if (!m_state.pen.none) {
            cairo_set_source_rgb(m_cr, m_state.pen.colour.r, m_state.pen.colour.g, m_state.pen.colour.b);
            cairo_set_line_width(m_cr, m_state.pen.width > 0 ? m_state.pen.width : 1.0);
            cairo_stroke(m_cr);
        }
        cairo_new_path(m_cr);
    }

    bool Text(const std::uint8_t* r, std::uint32_t size)
    {
        // The reference point starts 36 bytes into the record: x at 36, y at 40, character count
        // at 44 and string offset (from the record start) at 48.
        constexpr std::uint32_t kTextPart = 8 + 16 + 12;  // type, size, bounds, mode and scales
        if (size < kTextPart + 40) return false;
        const std::uint8_t* text = r + kTextPart;
        const std::int32_t x = I32(text), y = I32(text + 4);
        const std::uint32_t count = U32(text + 8), offset = U32(text + 12);
        // Needs count UTF-16 units after offset. Example: size 100, offset 76 and count 12 pass,
        // because (100 - 76) / 2 = 12.
        if (offset > size || count > (size - offset) / 2) return false;
        const std::wstring wide = ZRUtils::Utf16LEToWide(
            std::string_view(reinterpret_cast<const char*>(r + offset), static_cast<std::size_t>(count) * 2));
        const Colour& c = m_state.text;
        // The font height is in the reference pixels set up by Play, so text scales with the
        // picture.
        DrawTextAt(m_cr, m_state.font.face.c_str(), m_state.font.height, m_state.font.bold, c.r, c.g, c.b, x, y,
                   ZRUtils::WideToUtf8(wide));
        return true;
    }

private:
    cairo_t* m_cr;
    const std::vector<std::uint8_t>& m_bytes;
    unsigned m_handles = 0;
    std::map<std::uint32_t, Object> m_objects;
    State m_state;
};

}  // namespace

// Treats a height of 0 or less as 12. The baseline is placed one ascent below y, and the path is
// cleared afterwards so no current point is left behind.
void DrawTextAt(cairo_t* cr, const char* face, double height, bool bold, double red, double green, double blue,
                double x, double y, const std::string& utf8)
{
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, height > 0 ? height : 12);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    cairo_set_source_rgb(cr, red, green, blue);
    // The reference point is the text cell's top left corner.
    cairo_move_to(cr, x, y + extents.ascent);
    cairo_show_text(cr, utf8.c_str());
    cairo_new_path(cr);
}

// Checks the first record's type, the signature at offset 40 and a header size between the minimum
// and the buffer length, then copies the whole buffer.
std::unique_ptr<CEnhMetaFile> CEnhMetaFile::FromBits(const BYTE* data, std::size_t size)
{
    if (data == nullptr || size < kHeaderMinSize) return nullptr;
    const std::uint32_t headerSize = U32(data + 4);
    if (U32(data) != kHeader || U32(data + 40) != kSignature || headerSize < kHeaderMinSize || headerSize > size)
        return nullptr;
    return std::unique_ptr<CEnhMetaFile>(new CEnhMetaFile(std::vector<std::uint8_t>(data, data + size)));
}

// The player borrows the metafile's bytes only for the length of this call.
bool PlayEnhMetaFile(cairo_t* cr, const CEnhMetaFile& metafile, double left, double top, double right, double bottom)
{
    CPlayer player(cr, metafile.Bytes());
    return player.Play(left, top, right, bottom);
}

}  // namespace ZRWinApi
