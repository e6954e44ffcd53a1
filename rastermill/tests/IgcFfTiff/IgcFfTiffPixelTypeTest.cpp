// Pixel types of directories (both ways), extra samples and alpha, the
// strip and sub-tile sizes, and the colour lookup table.

#include "IgcFfTiffKit.h"

#include "IgcFf/IgcFfException.h"
#include "Irs/IrsConfig.h"
#include "Irs/IrsCreate.h"

#include <initializer_list>

namespace {


using namespace IgcFfTiffKit;

// A directory whose sample tags are those given.
struct Dir {
    // The number of bit widths need not match spp: Dir(4, {8}, 2) describes four samples with one
    // stated width, as some files do, and an empty list sets an array of no values.
    Dir(unsigned spp, std::initializer_list<uint32_t> bits, unsigned ph)
    {
        d.samplesPerPixel_.set(spp);
        std::vector<uint32_t> b(bits);
        d.bitsPerSample_.setArray(uint32_t(b.size()), b.data());
        d.photometric_.set(ph);
    }
    // The directory has no file behind it, so the tests can only use functions that work from the
    // tags.
    IgcTiffDir d{nullptr, nullptr};
};

// An empty dotRange or extra leaves that tag untouched. The ph values follow the TIFF standard: 0
// white is zero, 1 black is zero, 2 RGB, 3 palette, 5 separated inks, 6 YCbCr, 8 Lab.
struct TypeCase {
    char const* name;
    unsigned spp;
    std::vector<uint32_t> bits;
    unsigned ph, ink, subfile;
    std::vector<uint32_t> dotRange, extra;
    Irs::PixelTypeId want;  // NoPixelTypeId: refused with `text`
    char const* text;
};

TEST(IgcFfTiffPixelType, FromDirectory)
{
    // A subfile of 4 marks a transparency mask, which turns 8 and 16 bits into matte types but
    // leaves 1 bit as WB. A missing bits tag counts as 1 bit. The colour count in the refusals is
    // two to the power of the bits, so 2 bits give 4 and 32 bits give 0. The dot range selects
    // CMYK228 at 8 bits and has no effect at 16.
    TypeCase const cases[] = {
        {"8-bit palette", 1, {8}, 3, 1, 0, {}, {}, Irs::RGB, ""},
        {"4-bit palette", 1, {4}, 3, 1, 0, {}, {}, Irs::RGB, ""},
        {"2-bit palette", 1, {2}, 3, 1, 0, {}, {}, Irs::NoPixelTypeId,
         "Unsupported: TIFF format (1 components) (colors=4) (photometric=3) (inkset=1)"},
        {"8-bit mask", 1, {8}, 0, 1, 4, {}, {}, Irs::Matte, ""},
        {"16-bit mask", 1, {16}, 1, 1, 4, {}, {}, Irs::Matte16, ""},
        {"1-bit mask", 1, {1}, 0, 1, 4, {}, {}, Irs::WB, ""},
        {"1-bit white is zero", 1, {1}, 0, 1, 0, {}, {}, Irs::WB, ""},
        {"1-bit black is zero", 1, {1}, 1, 1, 0, {}, {}, Irs::BW, ""},
        {"no bits tag", 1, {}, 1, 1, 0, {}, {}, Irs::BW, ""},
        {"16-bit grey", 1, {16}, 1, 1, 0, {}, {}, Irs::BW16, ""},
        {"float grey", 1, {32}, 0, 1, 0, {}, {}, Irs::WBF, ""},
        {"double grey", 1, {64}, 1, 1, 0, {}, {}, Irs::BWD, ""},
        {"grey and alpha", 2, {8, 8}, 1, 1, 0, {}, {2}, Irs::BW, ""},
        {"RGB", 3, {8, 8, 8}, 2, 1, 0, {}, {}, Irs::RGB, ""},
        {"YCbCr", 3, {8, 8, 8}, 6, 1, 0, {}, {}, Irs::RGB, ""},
        {"RGB16", 3, {16, 16, 16}, 2, 1, 0, {}, {}, Irs::RGB16, ""},
        {"RGB with an untagged fourth sample", 4, {8, 8, 8, 8}, 2, 1, 0, {}, {}, Irs::RGB, ""},
        {"grey with extras", 3, {8, 8, 8}, 1, 1, 0, {}, {}, Irs::BW, ""},
        {"CMYK", 4, {8, 8, 8, 8}, 5, 1, 0, {}, {}, Irs::CMYK, ""},
        {"CMYK228", 4, {8, 8, 8, 8}, 5, 1, 0, {28, 228}, {}, Irs::CMYK228, ""},
        {"CMYK16 with the dot range", 4, {16, 16, 16, 16}, 5, 1, 0, {28, 228}, {}, Irs::CMYK16, ""},
        {"other inks", 4, {8, 8, 8, 8}, 5, 2, 0, {}, {}, Irs::NoPixelTypeId,
         "Unsupported: TIFF format (4 components) (colors=256) (photometric=5) (inkset=2)"},
        {"Lab", 3, {8, 8, 8}, 8, 1, 0, {}, {}, Irs::NoPixelTypeId,
         "Unsupported: TIFF format (3 components) (colors=256) (photometric=8) (inkset=1)"},
        {"eleven samples", 11, {8}, 2, 1, 0, {}, {}, Irs::NoPixelTypeId,
         "Unsupported: TIFF format (11 components) (colors=256) (photometric=2) (inkset=1)"},
        {"32-bit palette", 1, {32}, 3, 1, 0, {}, {}, Irs::NoPixelTypeId,
         "Unsupported: TIFF format (1 components) (colors=0) (photometric=3) (inkset=1)"},
    };
    for (TypeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Dir x(c.spp, {}, c.ph);
        // The widths are set here from the case and not derived from spp: "eleven samples" states
        // a single width.
        x.d.bitsPerSample_.setArray(uint32_t(c.bits.size()), c.bits.data());
        x.d.inkSet_.set(c.ink);
        x.d.newSubfileType_.set(c.subfile);
        if (!c.dotRange.empty())
            x.d.dotRange_.setArray(uint32_t(c.dotRange.size()), c.dotRange.data());
        if (!c.extra.empty())
            x.d.extraSamples_.setArray(uint32_t(c.extra.size()), c.extra.data());
        IrsPixelType got;
        // ThrownText gives an empty string when nothing is thrown, so the next check covers both
        // the accepted and the refused cases.
        std::string const text = IgcTiffIoKit::ThrownText([&] { got = IgcFfTiff::GetPixelTypeFromDir(&x.d); });
        EXPECT_EQ(c.text, text);
        // After a refusal got still has its default value and says nothing.
        if (c.want != Irs::NoPixelTypeId) {
            EXPECT_EQ(IrsPixelType(c.want), got) << got;
        }
    }
}

TEST(IgcFfTiffPixelType, PaletteTakesTheConfiguredRgbType)
{
    // RgbType is shared by the whole process. It is put back at the end, or later tests that
    // expect RGB would see BGR.
    Irs::PixelTypeId const was = RgbType.load();
    RgbType.store(Irs::BGR);
    Dir x(1, {8}, 3);
    EXPECT_EQ(IrsPixelType(Irs::BGR), IgcFfTiff::GetPixelTypeFromDir(&x.d));
    RgbType.store(was);
}

TEST(IgcFfTiffPixelType, ExtraSampleCount)
{
    // Without an ExtraSamples tag the count is the samples less the colours of the photometric: 5
    // samples of YCbCr leave 2. Four inks are assumed only for ink set 1, and photometrics 4 and 9
    // give 0. A tag that is present decides by its own length: {2, 0, 0} gives 3 although 4 - 3 is
    // 1.
    struct {
        unsigned spp, ph, ink;
        std::vector<uint32_t> extra;
        unsigned want;
    } const cases[] = {
        {4, 2, 1, {}, 1}, {5, 6, 1, {}, 2},  {3, 4, 1, {}, 0},  {5, 5, 1, {}, 1},
        {5, 5, 2, {}, 0}, {2, 0, 1, {}, 1},  {1, 3, 1, {}, 0},  {4, 9, 1, {}, 0},
        {4, 2, 1, {2, 0, 0}, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spp << " samples, photometric " << c.ph);
        Dir x(c.spp, {8}, c.ph);
        x.d.inkSet_.set(c.ink);
        if (!c.extra.empty())
            x.d.extraSamples_.setArray(uint32_t(c.extra.size()), c.extra.data());
        EXPECT_EQ(c.want, IgcFfTiff::extraSampleCount(&x.d));
    }
    // RGB needs three samples and this directory states two, so the count of extras would be below
    // zero; it must throw instead.
    Dir bad(2, {8}, 2);
    bool was = false;
    IgcSmartPointerConst<IgcException> const e =
        IgcTiffTestKit::ThrownAs<IgcFfEx_TiffBadSampleCount>([&] { IgcFfTiff::extraSampleCount(&bad.d); }, &was);
    EXPECT_TRUE(was);
    ASSERT_TRUE(e);
    // Nothing follows the colon because this directory has no file to name.
    EXPECT_STREQ("Bad sample count in Tiff file: ", e->what());
}

TEST(IgcFfTiffPixelType, HasAlphaRepairsABadExtraSamplesTag)
{
    // Starts with an empty warning queue, so the check after the loop sees only warnings raised by
    // these calls.
    IgcException::FlushWarnings();
    Dir none(3, {8}, 2);
    EXPECT_FALSE(IgcFfTiff::HasAlpha(&none.d));
    // The three defined values (unspecified, associated and unassociated alpha) all count as alpha
    // and raise no warning.
    for (uint32_t v : {0u, 1u, 2u}) {
        Dir x(4, {8}, 2);
        x.d.extraSamples_.setArray(1, &v);
        EXPECT_TRUE(IgcFfTiff::HasAlpha(&x.d));
    }
    EXPECT_TRUE(IgcException::WarningQueueIsEmpty());

    // The value 3 is not defined for this tag. HasAlpha still answers true, but rewrites the value
    // to 0, marks the tag dirty and queues a warning, so asking the question can change the
    // directory.
    Dir x(2, {8}, 1);
    uint32_t const three = 3;
    x.d.extraSamples_.setArray(1, &three);
    // Clears the mark left by setting up the tag, so that isDirty below proves the repair set it.
    x.d.extraSamples_.markDirty(false);
    EXPECT_TRUE(IgcFfTiff::HasAlpha(&x.d));
    ASSERT_EQ(1u, x.d.extraSamples_.count());
    EXPECT_EQ(0u, x.d.extraSamples_[0]);
    EXPECT_TRUE(x.d.extraSamples_.isDirty());
    IgcSmartPointerConst<IgcException> const w = IgcException::PollWarnings();
    ASSERT_TRUE(w);
    EXPECT_STREQ("TiffTag Error : ExtraSamples Tag 338 contains incorrect values", w->what());
}

TEST(IgcFfTiffPixelType, ToDirectory)
{
    // The first fields are the input: the pixel type, whether there is alpha, whether a ColorMap
    // is present, the extra sample value and the compression. The rest are the tags expected
    // afterwards.
    struct Case {
        char const* name;
        Irs::PixelTypeId type;
        bool alpha, palette;
        unsigned extra, compression;
        unsigned spp, bits, ph, ink, subfile;
        std::vector<uint32_t> extraTag, dotRange;
    } const cases[] = {
        {"RGB", Irs::RGB, false, false, 0, 1, 3, 8, 2, 1, 0, {}, {}},
        {"RGB as JPEG", Irs::BGR, false, false, 0, 7, 3, 8, 6, 1, 0, {}, {}},
        {"palette", Irs::RGB, false, true, 0, 1, 1, 8, 3, 1, 0, {}, {}},
        {"RGB16 with alpha", Irs::RGB16, true, false, 2, 1, 4, 16, 2, 1, 0, {2}, {}},
        {"grey", Irs::BW, false, false, 0, 1, 1, 8, 1, 1, 0, {}, {}},
        {"white is zero", Irs::WB16, false, false, 0, 1, 1, 16, 0, 1, 0, {}, {}},
        {"mask", Irs::Matte, false, false, 0, 1, 1, 8, 0, 1, 4, {}, {}},
        {"CMYK", Irs::CMYK, false, false, 0, 1, 4, 8, 5, 1, 0, {}, {}},
        {"CMYK228", Irs::CMYK228, false, false, 0, 1, 4, 8, 5, 1, 0, {}, {28, 228}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Dir x(0, {}, 0);
        // A value that no case expects, so that the 1 checked for CMYK must have been written by
        // the call.
        x.d.inkSet_.set(7);
        // The compression has to be set first because the photometric depends on it: RGB becomes 2
        // with compression 1 and 6 (YCbCr) with JPEG, 7.
        x.d.compression_.set(c.compression);
        if (c.palette) {
            // 768 values are three channels of 256 entries. The presence of the map is enough to
            // turn RGB into one 8-bit palette sample.
            std::vector<uint32_t> map(768, 0);
            x.d.colorMap_.setArray(768, map.data());
        }
        if (c.alpha)
            x.d.samplesPerPixel_.set(3);
        IgcFfTiff::SetDirFromPixelType(&x.d, IrsPixelType(c.type), c.alpha, c.extra);
        EXPECT_EQ(c.spp, x.d.samplesPerPixel());
        ASSERT_EQ(c.spp, x.d.bitsPerSample_.count());
        for (unsigned i = 0; i < c.spp; ++i)
            EXPECT_EQ(c.bits, x.d.bitsPerSample_[i]);
        EXPECT_EQ(c.ph, x.d.photometric_.get());
        // InkSet has a meaning only for separated inks, photometric 5.
        if (c.ph == 5) {
            EXPECT_EQ(c.ink, x.d.inkSet_.get());
        }
        EXPECT_EQ(c.subfile, x.d.newSubfileType_.get());
        // An unset tag has a count of 0 and gives an empty vector, which matches the empty lists
        // in the table.
        std::vector<uint32_t> extra(x.d.extraSamples_.get(), x.d.extraSamples_.get() + x.d.extraSamples_.count());
        EXPECT_EQ(c.extraTag, extra);
        std::vector<uint32_t> range(x.d.dotRange_.get(), x.d.dotRange_.get() + x.d.dotRange_.count());
        EXPECT_EQ(c.dotRange, range);
    }
    // GenericFour has four components but no photometric to go with them, so it is refused by
    // name.
    Dir x(0, {}, 0);
    EXPECT_EQ("Unsupported: Unsupported pixel type GenericFour (4 components) (8 bits)",
              IgcTiffIoKit::ThrownText(
                  [&] { IgcFfTiff::SetDirFromPixelType(&x.d, IrsPixelType(Irs::GenericFour), false, 0); }));
}

TEST(IgcFfTiffPixelType, AdjustPixelType)
{
    // Channel order and padding are dropped in favour of the form the directory can describe: BGR
    // and BGRx both become RGB, and YMCK228 becomes CMYK228. The bit depth stays.
    struct {
        Irs::PixelTypeId in, out;
    } const cases[] = {
        {Irs::RGB, Irs::RGB},     {Irs::RGBU, Irs::RGB},       {Irs::BGR, Irs::RGB},   {Irs::xBGRU, Irs::RGB},
        {Irs::BGRx, Irs::RGB},    {Irs::BGR16U, Irs::RGB16},   {Irs::YMCK228, Irs::CMYK228},
        {Irs::BW, Irs::BW},       {Irs::CMYKU, Irs::CMYK},     {Irs::Matte, Irs::Matte},
    };
    for (auto const& c : cases) {
        IrsPixelType t(c.in);
        // The argument is changed in place, and the result is 0 whether or not it changed.
        EXPECT_EQ(0, IgcFfTiff::AdjustPixelType(t));
        EXPECT_EQ(IrsPixelType(c.out), t) << IrsPixelType(c.in);
    }
}

TEST(IgcFfTiffGeometry, SubTileAndConstrainStrip)
{
    // The width stays and the rows are halved, so a piece is a band across the full tile.
    EXPECT_EQ(IgcXY(1024, 512), IgcFfTiff::SubTile(IgcXY(1024, 1024)));
    EXPECT_EQ(IgcXY(128, 128), IgcFfTiff::SubTile(IgcXY(128, 128)));
    // Halved while a multiple of 4 and at least twice the area.
    EXPECT_EQ(IgcXY(4096, 150), IgcFfTiff::SubTile(IgcXY(4096, 300)));
    // Three halvings, to 512, 256 and 128 rows. The area ends at 524288 pixels, the same at which
    // the 1024-wide tile above stops.
    EXPECT_EQ(IgcXY(4096, 128), IgcFfTiff::SubTile(IgcXY(4096, 1024)));

    IgcPow2 const s;
    // 640 x 480 is 307200 pixels, exactly TileDimMaxArea, and stays whole.
    EXPECT_EQ(480u, IgcFfTiff::ConstrainStrip(IgcXY(640, 480), s, 0));
    // 480000 pixels are too many, so the strip is halved to 240 rows, not cut to the 307 rows that
    // would just fit.
    EXPECT_EQ(240u, IgcFfTiff::ConstrainStrip(IgcXY(1000, 480), s, 0));
    // A last argument other than 0 sets the rows of a strip here.
    EXPECT_EQ(100u, IgcFfTiff::ConstrainStrip(IgcXY(1000, 480), s, 100));
    // Wider than the area: two rows a strip.
    EXPECT_EQ(2u, IgcFfTiff::ConstrainStrip(IgcXY(400000, 10), s, 0));
}

TEST(IgcFfTiffGeometry, PreferredAreaSetting)
{
    int const was = IgcFfTiff::TileDimPreferredArea();
    // 500 is refused without an error and the earlier value stays.
    IgcFfTiff::Test_TileDimPreferredArea(500);
    EXPECT_EQ(was, IgcFfTiff::TileDimPreferredArea());
    IgcFfTiff::Test_TileDimPreferredArea(4096);
    EXPECT_EQ(4096, IgcFfTiff::TileDimPreferredArea());
    // With an area of 4096, 64 x 256 is halved to 128 rows (8192 pixels, still twice the area) and
    // then to 64, where it stops.
    EXPECT_EQ(IgcXY(64, 64), IgcFfTiff::SubTile(IgcXY(64, 256)));
    // The setting is static, so it has to be restored for the other tests.
    IgcFfTiff::Test_TileDimPreferredArea(was);
    EXPECT_EQ(IgcXY(128, 128), IgcFfTiff::DefaultTileDim());
    EXPECT_EQ(307200, IgcFfTiff::TileDimMaxArea());
}

// Nearest-colour lookup into a palette, tested on format objects that are never opened: the table
// depends on the map alone.
class IgcFfTiffCmap : public Fixture {};

// 768 values: every entry white but those given.
std::vector<unsigned> Map(std::initializer_list<std::pair<int, std::array<unsigned, 3>>> entries)
{
    // The map is laid out by channel, as in a TIFF ColorMap: 256 reds, then 256 greens, then 256
    // blues. Entry 7 has its values at 7, 263 and 519.
    std::vector<unsigned> m(768, 0xFFFF);
    for (auto const& [i, rgb] : entries)
        for (int c = 0; c < 3; ++c)
            m[size_t(256 * c + i)] = rgb[size_t(c)];
    return m;
}

TEST_F(IgcFfTiffCmap, TheLowerOfTwoNearestEntriesWins)
{
    IgcFfTiff f;
    // Entry 7 is listed before entry 3 and both are black, so the 3 expected below comes from the
    // lower index and not from the order in this list.
    std::vector<unsigned> const m = Map({{7, {0, 0, 0}}, {3, {0, 0, 0}}, {9, {0xFF00, 0, 0}}});
    f.fillCmapLookupTable(m.data());
    unsigned char const* t = f.cmapTable();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(3, t[0]);
    // The table has 32 steps for each channel, with red in the lowest five bits, so index 31 is
    // full red and entry 9 is the nearest.
    EXPECT_EQ(9, t[31]);
    EXPECT_EQ(0, t[31 + 32 * 31 + 1024 * 31]);  // white: entry 0
    // Built once: a second map changes nothing.
    std::vector<unsigned> const other = Map({{5, {0, 0, 0}}});
    f.fillCmapLookupTable(other.data());
    // The table outlives the map it was built from. Using another palette therefore takes another
    // format object.
    EXPECT_EQ(t, f.cmapTable());
    EXPECT_EQ(3, f.cmapTable()[0]);
}

TEST_F(IgcFfTiffCmap, ConvertToCmapReadsRgbAndBgr)
{
    IgcFfTiff f;
    std::vector<unsigned> const m = Map({{1, {0xFF00, 0, 0}}, {2, {0, 0, 0xFF00}}, {3, {0, 0, 0}}});
    for (Irs::PixelTypeId type : {Irs::RGB, Irs::BGR}) {
        SCOPED_TRACE(Irs::Str(type));
        // The rectangle starts at (5, 5) and the scale is 2, so the checks below fail if the
        // conversion loses either.
        IrsRas src = IrsCreateStandard(IrsSpec(IrsPixelType(type), IgcRect(IgcXY(5, 5), IgcXY(8, 6)), 2.0), nullptr);
        // Pure red, pure blue and black, in the raster's own byte order.
        bool const bgr = type == Irs::BGR;
        unsigned char const px[3][3] = {{255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
        {
            IrsTAccessR<IgcDtBit8Id> a;
            IrsBuf& b = IrsLoop_detail::Store(src);
            // Access is by the buffer's own rectangle, not by the raster's, which is moved by the
            // offset.
            a.access(&b, b.rdim(), IgcXY(0, 0));
            for (int i = 0; i < 3; ++i) {
                // Red goes to the first byte for RGB and to the last for BGR, so both rasters show
                // the same three colours.
                a.ptr()[3 * i + 0] = bgr ? px[i][2] : px[i][0];
                a.ptr()[3 * i + 1] = px[i][1];
                a.ptr()[3 * i + 2] = bgr ? px[i][0] : px[i][2];
            }
            a.unaccess();
        }
        IrsRas const idx = f.convertToCmap(src, m.data());
        // The result has one byte a pixel and is typed as grey, but its values are palette
        // indices.
        EXPECT_EQ(IrsPixelType(Irs::BW), idx.bufRawConst()->pixelType());
        EXPECT_EQ(src.rect(), idx.rect());
        EXPECT_EQ(2.0, idx.scale());
        EXPECT_EQ((std::vector<unsigned char>{1, 2, 3}), Bytes(idx));
    }
}

}  // namespace
