/*
 * Checks the fills that write test patterns and the picture that marks the non-zero samples of a
 * raster. The tables give expected samples in fill order, which runs over components, then x, then
 * y. Other tests look at what must stay unwritten: neighbouring bits in a packed byte, other
 * components, the alpha plane, and the bytes around an empty rect. Refusals are matched by their
 * text, and a counting store shows that they come before any access.
 */
#include "IrsDiagKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace IrsDiag;

namespace {

TEST(IrsTestFill, PatternFillTable)
{
    struct Case {
        char const* name;
        Irs::PixelTypeId type;
        int w;
        // The counter is a 32-bit unsigned value that each sample cuts to its own width: 250, 253,
        // 256 gives 250, 253, 0 in 8 bits. In doubles nothing is cut, so one step down from 0
        // reads 4294967295.
        unsigned start;
        int step;
        std::vector<double> want;  // samples in fill order
    } const cases[] = {
        {"RGB 2 x 2", Irs::RGB, 2, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"Matte wraps", Irs::Matte, 3, 250, 3, {250, 253, 0}},
        {"Matte down", Irs::Matte, 3, 1, -1, {1, 0, 255}},
        {"MatteD down", Irs::MatteD, 2, 0, -1, {0.0, 4294967295.0}},
        {"BW1 low bit", Irs::BW1, 4, 0, 1, {0, 1, 0, 1}},
        {"xRGB pad first", Irs::xRGB, 1, 10, 1, {10, 11, 12, 13}},
        {"Matte16 low 16 bits", Irs::Matte16, 2, 65535, 1, {65535, 0}},
        {"DS228 any code", Irs::CMYK228, 1, 0, 7, {0, 7, 14, 21}},
        {"indexed", Irs::Index4, 2, 15, 1, {15, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int const n = IrsPixelType(c.type).numComps();
        // The height follows from the list: 12 samples of RGB at width 2 make 12 / (3 * 2) = 2
        // rows. A list must hold whole rows, since the division drops a remainder.
        int const h = int(c.want.size()) / (n * c.w);
        IrsRas const r = Plain(c.type, c.w, h);
        r.test_patternFill(c.start, c.step);
        size_t i = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < n; ++k, ++i)
                    EXPECT_EQ(c.want[i], Get(r, x, y, k)) << x << "," << y << "," << k;
    }
}

TEST(IrsTestFill, PackedFillsKeepTheOtherBitsOfTheByte)
{
    MemRas m(Irs::BW1, 4, 1, 0xFF);
    m.ras.test_patternFill(0, 1);
    // The first pixel sits in the highest bit, so the pattern 0, 1, 0, 1 fills the upper half and
    // the lower four bits stay set.
    EXPECT_EQ(0b01011111, m.body()[0]);
    MemRas q(Irs::BW2, 2, 1, 0xFF);
    IrsRas second = q.ras;
    second.rect(R(1, 0, 2, 1));
    second.test_patternFill(4, 1);  // low two bits of 4
    // Pixel 1 owns bits 5 and 4. The value 4 is binary 100, whose low two bits are 00.
    EXPECT_EQ(0b11001111, q.body()[0]);
}

TEST(IrsTestFill, AlphaPatternFillWritesTheFirstComponentOnly)
{
    IrsRas const r = WithAlpha(Irs::RGB, 3, 1);
    SetAll(r, [](int, int, int) { return 77.0; });
    r.alphaFill(r.rect(), 33);
    // The counter steps once per pixel and goes to component 0 of the colour samples: 5, 7, 9. The
    // plane filled with 33 is not touched.
    r.test_alphaPatternFill(5, 2);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(5.0 + 2 * x, Get(r, x, 0, 0));
        EXPECT_EQ(77.0, Get(r, x, 0, 1));
        EXPECT_EQ(77.0, Get(r, x, 0, 2));
        EXPECT_EQ(33.0, Get(r, x, 0, 0, true));
    }
}

TEST(IrsTestFill, FloatsFailEvenWhenEmpty)
{
    TypeOnlyStore* s = nullptr;
    IrsRas f = TypeOnly(Irs::MatteF, 1, 1, &s);
    f.rect(R(0, 0, 0, 0));
    EXPECT_TRUE(Has(Thrown([&] { f.test_patternFill(0, 1); }), "Unexpected IgcDataTypeId"));
    EXPECT_TRUE(Has(Thrown([&] { f.test_alphaPatternFill(0, 1); }), "Unexpected IgcDataTypeId"));
    // f still holds the store, so s can be read here. A count of 0 shows both refusals came before
    // any sample access.
    EXPECT_EQ(0, s->accesses);
    // An empty rect of a supported type writes nothing.
    MemRas m(Irs::RGB, 2, 1, 9);
    IrsRas e = m.ras;
    e.rect(R(1, 0, 1, 1));
    e.test_patternFill(0, 1);
    EXPECT_EQ(std::vector<unsigned char>(6, 9), m.bytes());
}

TEST(IrsTestFill, RandomFillIsTheSameEveryRun)
{
    IrsRas const a = Plain(Irs::RGB16, 4, 3);
    IrsRas const b = Plain(Irs::RGB16, 4, 3);
    a.test_randomFill();
    b.test_randomFill();
    EXPECT_TRUE(a.test_Equal(b));
    // Two rasters of zeros would also be equal, but they hash to 0, so this rules them out.
    EXPECT_NE(0, a.test_hash());
}

// A sample becomes 0 when it equals its map's zero and 255 otherwise. In CMYK228 that zero is 28,
// so a code of 0 is marked. Negative zero compares equal to 0, while NaN compares unequal to
// everything and is marked.
TEST(IrsTestFill, HilightedTable)
{
    struct Case {
        char const* name;
        Irs::PixelTypeId type, pictureType;
        std::vector<double> samples;  // of one pixel
        std::vector<double> want;
    } const cases[] = {
        {"RGB16", Irs::RGB16, Irs::RGB, {0, 1, 65535}, {0, 255, 255}},
        {"CMYK228", Irs::CMYK228, Irs::CMYK228, {28, 29, 0, 228}, {0, 255, 255, 255}},
        {"GenericOne", Irs::GenericOne, Irs::GenericOne, {0}, {0}},
        {"MatteD", Irs::MatteD, Irs::Matte, {-0.0}, {0}},
        {"MatteD NaN", Irs::MatteD, Irs::Matte, {std::nan("")}, {255}},
        {"BW4", Irs::BW4, Irs::WB, {3}, {255}},
        {"xRGB pad too", Irs::xRGB, Irs::xRGB, {9, 0, 0, 1}, {255, 0, 0, 255}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas src = Plain(c.type, 2, 1);
        for (size_t k = 0; k < c.samples.size(); ++k)
            Set(src, 1, 0, int(k), c.samples[k]);
        // Narrowing the rect to the second pixel also checks that the picture keeps the source's
        // position, which is why it is read at x = 1.
        src.rect(R(1, 0, 2, 1));
        IrsRas const pic = src.test_makeHilighted();
        EXPECT_EQ(c.pictureType, pic.bufRawConst()->pixelTypeId());
        EXPECT_EQ(src.rect(), pic.rect());
        EXPECT_FALSE(pic.bufRawConst()->hasAlpha());
        for (size_t k = 0; k < c.want.size(); ++k)
            EXPECT_EQ(c.want[k], Get(pic, 1, 0, int(k))) << k;
    }
}

TEST(IrsTestFill, HilightedRefusals)
{
    EXPECT_TRUE(Has(Thrown([&] { TypeOnly(Irs::MatteF, 1, 1).test_makeHilighted(); }), "Unexpected Irs::Map"));
    EXPECT_TRUE(Has(Thrown([&] { Plain(Irs::GenericOne1, 1, 1).test_makeHilighted(); }),
                    "Unexpected Irs::ColorGroup"));
    EXPECT_TRUE(Has(Thrown([&] { Plain(Irs::Index16, 1, 1).test_makeHilighted(); }),
                    "Unexpected Irs::ColorGroup"));
    // An 8-bit indexed source: the factory refuses the picture first.
    IrsRas const i = Plain(Irs::Index, 1, 1);
    // Only the fact of a refusal is checked, not its text; the source must still read 0
    // afterwards.
    EXPECT_NE("", Thrown([&] { i.test_makeHilighted(); }));
    EXPECT_EQ(0.0, Get(i, 0, 0, 0));
}

}  // namespace
