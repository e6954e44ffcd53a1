/*
 * Runs the pixel converters on tiny rasters whose samples are set by hand, then compares the
 * stored bytes with values worked out in advance. MemRas supplies the pixel memory, a handle on it
 * named ras, and guards that are checked once a converter has run. Most converters work in place
 * through the handle, so a test limits the area by narrowing or moving a copy of that handle. The
 * pixel type is read back from the buffer, because a converter may relabel the data as well as
 * change it. A last table covers types that a converter must leave as they are.
 */
#include "IgcFf/IgcFf_Types.h"

#include "../Irs/IrsMemRas.h"

#include <gtest/gtest.h>

#include <vector>

using IrsMemRasKit::MemRas;

namespace {

// A handle on the inner pixels only: the border pixels must not change.
IrsRas Inner(IrsRas r, int w, int h)
{
    // The lower right corner is exclusive. For a 3 by 3 raster the rectangle runs from (1, 1) to
    // (2, 2), which is the centre pixel alone.
    r.rect(IgcRect(IgcXY(1, 1), IgcXY(w - 1, h - 1)));
    return r;
}

TEST(IgcFfConverters, PhotoshopInvertCmyk)
{
    MemRas m(Irs::CMYK, 3, 3);
    // The largest sample is 2 * 40 + 2 * 7 + 3 = 97, so nothing overflows a byte, and all 36
    // values differ, so a sample written to the wrong place shows up.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 4; ++k)
                m.set(x, y, k, unsigned(x * 40 + y * 7 + k));
    std::vector<unsigned char> const before = m.bytes();
    IgcFf_Types::PhotoshopInvertCmyk(Inner(m.ras, 3, 3));
    // The centre pixel's component 2 held 49 and becomes 206. The corner has to be checked before
    // the second pass, because inverting twice would also restore a border that was changed by
    // mistake.
    EXPECT_EQ(255u - (40 + 7 + 2), m.get(1, 1, 2));
    EXPECT_EQ(unsigned(0 * 40 + 0 + 3), m.get(0, 0, 3));
    IgcFf_Types::PhotoshopInvertCmyk(Inner(m.ras, 3, 3));
    EXPECT_EQ(before, m.bytes());
    EXPECT_TRUE(m.guardsIntact());

    // Sixteen-bit samples are inverted against 65535 rather than 255, so the two ends of the range
    // change places.
    MemRas w(Irs::CMYK16, 2, 1);
    w.set(0, 0, 0, 0);
    w.set(1, 0, 3, 65535);
    IgcFf_Types::PhotoshopInvertCmyk(w.ras);
    EXPECT_EQ(65535u, w.get(0, 0, 0));
    EXPECT_EQ(0u, w.get(1, 0, 3));
    EXPECT_TRUE(w.guardsIntact());
}

TEST(IgcFfConverters, InvertAlpha)
{
    MemRas m(Irs::Matte, 2, 1);
    m.set(0, 0, 0, 0);
    m.set(1, 0, 0, 200);
    IgcFf_Types::InvertAlpha(m.ras);
    EXPECT_EQ(255u, m.get(0, 0, 0));
    EXPECT_EQ(55u, m.get(1, 0, 0));
    // No sample of w is set here, so the expected 65535 relies on MemRas starting out with zeros.
    MemRas w(Irs::Matte16, 1, 1);
    IgcFf_Types::InvertAlpha(w.ras);
    EXPECT_EQ(65535u, w.get(0, 0, 0));
    EXPECT_TRUE(m.guardsIntact() && w.guardsIntact());
}

TEST(IgcFfConverters, RgbBgrSwapsAndRelabels)
{
    MemRas m(Irs::BGR, 2, 1);
    for (int k = 0; k < 3; ++k) {
        m.set(0, 0, k, 10 + k);
        m.set(1, 0, k, 20 + k);
    }
    // One call serves both directions. It looks at the current type, exchanges bytes 0 and 2 of
    // each pixel and changes the label, so 10, 11, 12 becomes 12, 11, 10 and a second call
    // restores both bytes and label.
    IgcFf_Types::InPlaceRgbBgrConverter(m.ras);
    EXPECT_EQ(Irs::RGB, m.ras.bufRawConst()->pixelTypeId());
    EXPECT_EQ((std::vector<unsigned char>{12, 11, 10, 22, 21, 20}), m.bytes());
    IgcFf_Types::InPlaceRgbBgrConverter(m.ras);
    EXPECT_EQ(Irs::BGR, m.ras.bufRawConst()->pixelTypeId());
    EXPECT_EQ((std::vector<unsigned char>{10, 11, 12, 20, 21, 22}), m.bytes());
}

TEST(IgcFfConverters, RgbFlavorCopiesChosenBytes)
{
    MemRas src(Irs::BGR, 2, 1);
    // The 0x77 fill makes the first byte of each xRGB pixel recognisable, since the converter is
    // given no offset for it and must not write it.
    MemRas dst(Irs::xRGB, 2, 1, 0x77);
    for (int k = 0; k < 3; ++k) {
        src.set(0, 0, k, 1 + k);
        src.set(1, 0, k, 4 + k);
    }
    // The first three numbers are the byte offsets of red, green and blue in a source pixel, the
    // last three those in the destination. Source pixel 1, 2, 3 has its red at offset 2, so the
    // value 3 lands at destination offset 1.
    IgcFf_Types::RgbFlavorConverter(dst.ras, src.ras, 2, 1, 0, 1, 2, 3);
    EXPECT_EQ((std::vector<unsigned char>{0x77, 3, 2, 1, 0x77, 6, 5, 4}), dst.bytes());

    MemRas rgb(Irs::RGB, 2, 1);
    IgcFf_Types::RgbFlavorConverter(rgb.ras, src.ras, 2, 1, 0, 0, 1, 2);
    EXPECT_EQ((std::vector<unsigned char>{3, 2, 1, 6, 5, 4}), rgb.bytes());

    // Handles that do not overlap leave the destination alone.
    MemRas far(Irs::RGB, 2, 1, 9);
    IrsRas moved = far.ras;
    // The moved handle covers x from 5 to 7 while the source covers 0 to 2, so there is no common
    // area to convert.
    moved.pos(IgcXY(5, 5));
    IgcFf_Types::RgbFlavorConverter(moved, src.ras, 2, 1, 0, 0, 1, 2);
    EXPECT_EQ(std::vector<unsigned char>(6, 9), far.bytes());
    EXPECT_TRUE(dst.guardsIntact() && rgb.guardsIntact() && far.guardsIntact());
}

TEST(IgcFfConverters, PhotoYcc)
{
    // Both chroma values stay fixed at a setting that gives equal red, green and blue, so one
    // expected number is enough for all three output bytes.
    struct Case {
        unsigned y, c1, c2, rgb;
    } const cases[] = {
        {0, 156, 137, 0},      // levels 0.025, -0.032, 0.102 all truncate to index 0
        {255, 156, 137, 255},  // indices 346
        {128, 156, 137, 211},  // index 173
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.y);
        MemRas src(Irs::RGB, 1, 1);
        src.set(0, 0, 0, c.y);
        src.set(0, 0, 1, c.c1);
        src.set(0, 0, 2, c.c2);
        // The destination starts at 1, so the expected 0 of the first case can only come from a
        // real write.
        MemRas dst(Irs::RGB, 1, 1, 1);
        IgcFf_TypesYCCToRgbConverter(dst.ras, src.ras, 0, 1, 2, 0, 1, 2);
        EXPECT_EQ((std::vector<unsigned char>{(unsigned char)c.rgb, (unsigned char)c.rgb, (unsigned char)c.rgb}),
                  dst.bytes());
    }
    EXPECT_EQ(0, photo_to_rgb_lut[0]);
    EXPECT_EQ(211, photo_to_rgb_lut[173]);
    EXPECT_EQ(255, photo_to_rgb_lut[360]);
    // The table has entries 0 to 360 and must not fall anywhere. Together with 255 at index 346
    // from the case above, this means the top end is flat.
    for (int i = 1; i < 361; ++i)
        EXPECT_LE(photo_to_rgb_lut[i - 1], photo_to_rgb_lut[i]) << i;
}

TEST(IgcFfConverters, ByteSwapperSwapsEachSampleOfItsTypes)
{
    MemRas m(Irs::BW16, 2, 1);
    // The bytes are laid down directly instead of through set, so the expected order does not
    // depend on how a 16-bit sample is stored by the host.
    m.body()[0] = 0x12;
    m.body()[1] = 0x34;
    m.body()[2] = 0x56;
    m.body()[3] = 0x78;
    IrsRas first = m.ras;
    // The rectangle takes in only the first pixel, so 0x56, 0x78 must keep their order.
    first.rect(IgcRect(IgcXY(0, 0), IgcXY(1, 1)));
    IgcFf_Types::InPlaceByteSwapper(first);
    EXPECT_EQ((std::vector<unsigned char>{0x34, 0x12, 0x56, 0x78}), m.bytes());

    for (Irs::PixelTypeId t : {Irs::RGB16, Irs::CMYK16}) {
        MemRas r(t, 1, 1);
        int const n = IrsPixelType(t).numComps();
        for (int k = 0; k < n; ++k)
            r.set(0, 0, k, 0x0100u * (k + 1) + 0x0A);
        // For component 0 the value 0x010A turns into 0x0A01. The high byte differs per component,
        // so samples mixed up with one another would be noticed.
        IgcFf_Types::InPlaceByteSwapper(r.ras);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(0x0A00u + (k + 1), r.get(0, 0, k)) << k;
        EXPECT_TRUE(r.guardsIntact());
    }
}

// A type a converter does not name is left as it is, and nothing around it
// is touched.
TEST(IgcFfConverters, TypesNotNamedAreLeftAlone)
{
    // The converters listed here share one signature, a single raster handle, which lets a plain
    // function pointer select them.
    struct Case {
        char const* name;
        Irs::PixelTypeId type;
        void (*convert)(IrsRas const&);
    } const cases[] = {
        {"invert cmyk on RGB", Irs::RGB, &IgcFf_Types::PhotoshopInvertCmyk},
        {"invert cmyk on Matte", Irs::Matte, &IgcFf_Types::PhotoshopInvertCmyk},
        {"invert cmyk on CMYK228", Irs::CMYK228, &IgcFf_Types::PhotoshopInvertCmyk},
        {"swap bytes on RGB", Irs::RGB, &IgcFf_Types::InPlaceByteSwapper},
        {"swap bytes on Matte16", Irs::Matte16, &IgcFf_Types::InPlaceByteSwapper},
        {"rgb/bgr on Matte", Irs::Matte, &IgcFf_Types::InPlaceRgbBgrConverter},
        {"rgb/bgr on xRGB", Irs::xRGB, &IgcFf_Types::InPlaceRgbBgrConverter},
        {"rgb/bgr on RGB16", Irs::RGB16, &IgcFf_Types::InPlaceRgbBgrConverter},
        {"invert alpha on MatteD", Irs::MatteD, &IgcFf_Types::InvertAlpha},
        {"invert alpha on BW1", Irs::BW1, &IgcFf_Types::InvertAlpha},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MemRas m(c.type, 3, 2, 0x3C);
        c.convert(m.ras);
        // An inverted 0x3C would read 0xC3. The comparison takes in the whole pixel memory, and
        // the type label is checked separately because relabelling leaves the bytes unchanged.
        EXPECT_EQ(std::vector<unsigned char>(m.size, 0x3C), m.bytes());
        EXPECT_EQ(c.type, m.ras.bufRawConst()->pixelTypeId());
        EXPECT_TRUE(m.guardsIntact());
    }
}

}  // namespace
