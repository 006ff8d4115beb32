// Enhanced metafiles: the header check on load, playback of the records the
// program's pages use onto an image, and malformed records refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/winapi/EmfPlayer.h"

using ZRWinApi::CEnhMetaFile;

namespace {

// Builds a metafile on a 100 x 100 pixel reference device of 100 x 100 mm.
class CEmfWriter {
public:
    void Record(std::uint32_t type, std::vector<std::int32_t> values)
    {
        Put(type);
        Put(static_cast<std::uint32_t>(8 + 4 * values.size()));
        for (std::int32_t v : values) Put(static_cast<std::uint32_t>(v));
        ++m_records;
    }
    std::vector<std::uint8_t> Finish(bool withEof = true, std::uint16_t handles = 4)
    {
        if (withEof) Record(14, {0, 16, 20});
        std::vector<std::uint8_t> out;
        auto put = [&out](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        put(1);
        put(88);
        for (std::int32_t v : {0, 0, 99, 99, 0, 0, 9999, 9999}) put(static_cast<std::uint32_t>(v));
        put(0x464D4520);
        put(0x10000);
        put(static_cast<std::uint32_t>(88 + m_body.size()));
        put(m_records + 1);
        put(handles);  // handles (16 bits) and the reserved 16 bits
        for (std::uint32_t v : {0u, 0u, 0u, 100u, 100u, 100u, 100u}) put(v);
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }

private:
    void Put(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> m_body;
    std::uint32_t m_records = 0;
};

constexpr std::uint32_t kCreateBrush = 39, kSelect = 37, kRectangle = 43, kNullPen = 0x80000008;

// A red field (20, 20)-(60, 60) without outline.
std::vector<std::uint8_t> RedField(bool withEof = true)
{
    CEmfWriter emf;
    emf.Record(kCreateBrush, {1, 0, 0x0000FF, 0});
    emf.Record(kSelect, {1});
    emf.Record(kSelect, {static_cast<std::int32_t>(kNullPen)});
    emf.Record(kRectangle, {20, 20, 60, 60});
    return emf.Finish(withEof);
}

struct Image {
    Image() : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 200)), cr(cairo_create(surface))
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    ~Image()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    std::uint32_t Pixel(int x, int y)
    {
        cairo_surface_flush(surface);
        const unsigned char* row =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xFFFFFF;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

}  // namespace

TEST(EmfPlayer, OnlyBytesThatStartWithTheHeaderRecordAreAMetafile)
{
    const std::vector<std::uint8_t> good = RedField();
    EXPECT_NE(nullptr, CEnhMetaFile::FromBits(good.data(), good.size()));
    EXPECT_EQ(nullptr, CEnhMetaFile::FromBits(nullptr, 0));
    EXPECT_EQ(nullptr, CEnhMetaFile::FromBits(good.data(), 87));

    auto broken = [&good](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] = value;
        return CEnhMetaFile::FromBits(bytes.data(), bytes.size());
    };
    EXPECT_EQ(nullptr, broken(0, 2));      // another record type first
    EXPECT_EQ(nullptr, broken(40, 0x21));  // signature
    EXPECT_EQ(nullptr, broken(5, 0x10));   // a header longer than the data
}

TEST(EmfPlayer, PlaysTheFrameOntoTheTargetRectangle)
{
    const std::vector<std::uint8_t> bytes = RedField();
    const auto metafile = CEnhMetaFile::FromBits(bytes.data(), bytes.size());
    Image image;
    // The 100 x 100 picture doubled onto (0, 0)-(200, 200): the field covers 40..120.
    ASSERT_TRUE(ZRWinApi::PlayEnhMetaFile(image.cr, *metafile, 0, 0, 200, 200));
    EXPECT_EQ(0xFF0000u, image.Pixel(80, 80));
    EXPECT_EQ(0xFF0000u, image.Pixel(45, 115));
    EXPECT_EQ(0xFFFFFFu, image.Pixel(30, 30));
    EXPECT_EQ(0xFFFFFFu, image.Pixel(130, 80));
}

TEST(EmfPlayer, MalformedRecordsStopThePlayback)
{
    std::vector<std::vector<std::uint8_t>> bad;
    bad.push_back(RedField(false));  // no end-of-file record
    {
        CEmfWriter emf;
        emf.Record(kSelect, {3});  // an object never created
        bad.push_back(emf.Finish());
    }
    {
        CEmfWriter emf;
        emf.Record(kCreateBrush, {9, 0, 0, 0});  // index beyond the handle count
        bad.push_back(emf.Finish());
    }
    {
        std::vector<std::uint8_t> bytes = RedField();
        bytes[88 + 4] = 0xF0;  // the first record claims more bytes than there are
        bad.push_back(bytes);
    }
    {
        std::vector<std::uint8_t> bytes = RedField();
        bytes[88 + 4] = 25;  // a size that is not a multiple of 4
        bad.push_back(bytes);
    }
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        const auto metafile = CEnhMetaFile::FromBits(bad[i].data(), bad[i].size());
        ASSERT_NE(nullptr, metafile);
        Image image;
        EXPECT_FALSE(ZRWinApi::PlayEnhMetaFile(image.cr, *metafile, 0, 0, 200, 200));
    }
}
