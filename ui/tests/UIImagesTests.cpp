/*
 * Checks the PNG images embedded in the library by decoding them with a small reader built on
 * zlib. Decode checks the signature, walks the chunks verifying each CRC, takes size and format
 * from IHDR, joins the IDAT bodies until IEND, then inflates them and strips each row's filter
 * byte into a Picture. Load fetches an image by id and turns a missing or undecodable image into a
 * non-fatal failure, returning whatever was decoded. The tests check sizes and colour types, the
 * icon's transparency and the six frames of the strip.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/resources/EmbeddedImages.h"

namespace ZRTessfoldUI {
namespace {

// Pixels are packed row by row, channels bytes per pixel, with no padding.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;  // rows without their filter byte

    const unsigned char* At(std::uint32_t x, std::uint32_t y) const
    {
        // For a 64-wide RGBA picture, pixel (32, 30) starts at (30 × 64 + 32) × 4 = 7808.
        return &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
    }
};

std::uint32_t BigEndian(const unsigned char* p)
{
    // PNG stores lengths and CRCs most significant byte first.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads a non-interlaced 8-bit RGB/RGBA PNG with unfiltered rows (what our
// generator writes), checking every chunk's CRC; an empty string is success.
std::string Decode(const unsigned char* data, std::size_t size, Picture& picture)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return "no PNG signature";
    std::vector<unsigned char> compressed;
    bool ended = false;
    for (std::size_t pos = 8; !ended;) {
        // A chunk needs at least 12 bytes: length, type and CRC; a file with no IEND ends here.
        if (size - pos < 12) return "truncated chunk";
        const std::uint32_t length = BigEndian(data + pos);
        // Written as a subtraction so it cannot overflow; size - pos is at least 12 at this point.
        if (length > size - pos - 12) return "chunk longer than the data";
        const std::string kind(reinterpret_cast<const char*>(data + pos + 4), 4);
        const unsigned char* body = data + pos + 8;
        // The CRC covers the type and body, length + 4 bytes from the type, and is stored right
        // after the body.
        if (crc32(crc32(0, nullptr, 0), data + pos + 4, length + 4) != BigEndian(body + length))
            return "bad CRC in " + kind;
        if (kind == "IHDR") {
            picture.width = BigEndian(body);
            picture.height = BigEndian(body + 4);
            picture.bitDepth = body[8];
            picture.colourType = body[9];
            // Byte 12 of the IHDR body is the interlace method; only 0 is read.
            if (body[12] != 0) return "interlaced";
        } else if (kind == "IDAT") {
            compressed.insert(compressed.end(), body, body + length);
        } else if (kind == "IEND") {
            ended = true;
        }
        // Skips length, type, body and CRC; chunks of other kinds are passed over after their CRC
        // check.
        pos += 12 + length;
    }
    // Colour type 6 is RGBA and 2 is RGB; any other leaves channels at 0 and is refused below.
    picture.channels = picture.colourType == 6 ? 4 : picture.colourType == 2 ? 3 : 0;
    if (picture.bitDepth != 8 || picture.channels == 0) return "not 8-bit RGB or RGBA";
    // One filter byte plus the pixel bytes: for the 132-wide RGB strip, 1 + 396 = 397 bytes per
    // row.
    const std::size_t stride = 1 + std::size_t{picture.width} * picture.channels;
    // One byte beyond the expected size, so image data that inflates to more than the image cannot
    // pass as an exact fit.
    std::vector<unsigned char> raw(stride * picture.height + 1);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()) != Z_OK ||
        rawSize != stride * picture.height)
        return "image data does not inflate to the image size";
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Filter type 0 leaves the row as stored; any other filter is refused rather than undone.
        if (raw[y * stride] != 0) return "filtered row";
        picture.pixels.insert(picture.pixels.end(), raw.begin() + y * stride + 1, raw.begin() + (y + 1) * stride);
    }
    return {};
}

Picture Load(unsigned id)
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    Picture picture;
    // The caller gets an empty Picture, so the later size assertions stop the test.
    if (!GetEmbeddedImage(id, &data, &size)) {
        ADD_FAILURE() << "image " << id << " not embedded";
        return picture;
    }
    const std::string problem = Decode(data, size, picture);
    EXPECT_EQ("", problem) << "image " << id;
    return picture;
}

TEST(UIImagesTest, IconAndStripHaveTheirFormats)
{
    struct Case {
        unsigned id;
        std::uint32_t width, height;
        int colourType;
    };
    // Image 101 must be 64 × 64 RGBA, image 501 132 × 22 RGB.
    for (const Case& c : {Case{101, 64, 64, 6}, Case{501, 132, 22, 2}}) {
        const Picture picture = Load(c.id);
        EXPECT_EQ(c.width, picture.width) << c.id;
        EXPECT_EQ(c.height, picture.height) << c.id;
        EXPECT_EQ(c.colourType, picture.colourType) << c.id;
    }
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    // Ids with no image, 0 among them, give false.
    EXPECT_FALSE(GetEmbeddedImage(1006, &data, &size));
    EXPECT_FALSE(GetEmbeddedImage(0, &data, &size));
}

TEST(UIImagesTest, IconIsOpaqueInsideAndClearAtTheCorners)
{
    const Picture icon = Load(101);
    ASSERT_EQ(64u * 64u * 4u, icon.pixels.size());
    const std::pair<std::uint32_t, std::uint32_t> corners[] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}};
    // Alpha is the fourth byte: each corner fully transparent, the pixel near the centre opaque.
    for (const auto& [x, y] : corners) EXPECT_EQ(0, icon.At(x, y)[3]) << x << "," << y;
    EXPECT_EQ(255, icon.At(32, 30)[3]);
}

TEST(UIImagesTest, StripHoldsSixDistinctFramesOnWhite)
{
    const Picture strip = Load(501);
    ASSERT_EQ(132u * 22u * 3u, strip.pixels.size());
    auto white = [&](std::uint32_t x, std::uint32_t y) {
        const unsigned char* p = strip.At(x, y);
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    std::set<std::vector<unsigned char>> frames;
    // The 132-pixel strip is six 22-pixel frames side by side; frame f covers x from f × 22 to f ×
    // 22 + 21.
    for (std::uint32_t f = 0; f < 6; ++f) {
        std::vector<unsigned char> frame;
        bool drawn = false;
        for (std::uint32_t y = 0; y < 22; ++y) {
            for (std::uint32_t x = f * 22; x < f * 22 + 22; ++x) {
                frame.insert(frame.end(), strip.At(x, y), strip.At(x, y) + 3);
                drawn = drawn || !white(x, y);
            }
        }
        // The frame's edge stays white, so frames never bleed into each other.
        for (std::uint32_t i = 0; i < 22; ++i) {
            // Checks the left, right, top and bottom border pixels at offset i.
            EXPECT_TRUE(white(f * 22, i) && white(f * 22 + 21, i) && white(f * 22 + i, 0) && white(f * 22 + i, 21))
                << "frame " << f << " edge at " << i;
        }
        EXPECT_TRUE(drawn) << "frame " << f;
        frames.insert(frame);
    }
    // Frames are compared as whole byte vectors, so two identical frames would leave fewer than
    // six in the set.
    EXPECT_EQ(6u, frames.size());
}

}  // namespace
}  // namespace ZRTessfoldUI
