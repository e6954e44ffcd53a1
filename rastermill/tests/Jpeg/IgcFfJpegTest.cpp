// The JPEG format base: format test, pixel-type adjustment, resolution
// unit, EXIF thumbnail raster, tone curve and properties.

#include "JpegTestKit.h"

#include "../Irs/IrsMemRas.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "Jpeg/IgcFfJpeg.h"

using IrsMemRasKit::MemRas;

namespace {

// Takes ints so that values above 127 need no casts, and appends one at a time so that zero bytes
// are kept.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s += char(v);
    return s;
}

struct Outcome {
    bool result;
    int offset;
    bool header, photoshop, exif;
    bool operator==(Outcome const&) const = default;
};
// Lets gtest print both sides of a failed comparison field by field, in declaration order.
std::ostream& operator<<(std::ostream& os, Outcome const& o)
{
    return os << "{" << o.result << ", " << o.offset << ", " << o.header << ", " << o.photoshop << ", " << o.exif
              << "}";
}

Outcome TestFile(std::string const& bytes)
{
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(bytes);
    // The offset is an input as well as a result, so it has to start at 0; the flags start false
    // for the same reason of a known state.
    Outcome o{};
    o.result = IgcFfJpeg::QuickFormatTest_(f, o.offset, o.header, o.photoshop, o.exif);
    return o;
}

// Lengthens but never cuts, so nested calls place text at an exact position: Pad(jfif, 200) +
// "Photoshop" starts the name at byte 200. The filler letter does not occur in that name.
std::string Pad(std::string s, size_t n, char c = 'z')
{
    s.resize(std::max(s.size(), n), c);
    return s;
}

}  // namespace

TEST(FfJpeg, QuickFormatTestCases)
{
    std::string const soi = Bytes({0xFF, 0xD8, 0xFF});
    std::string const exifII = soi + Bytes({0xE1, 0x00, 0x40}) + "Exif" + Bytes({0, 0}) + "II";
    std::string const exifXX = soi + Bytes({0xE1, 0x00, 0x40}) + "Exif" + Bytes({0, 0}) + "XX";
    std::string const jfif = soi + Bytes({0xE0, 0x00, 0x10}) + "JFIF";
    // Six bytes follow the 128 zeros, 134 in all. The cases cut to 133 and 132 bytes show that
    // five bytes are needed from the start of the stream: 133 - 128 = 5 passes, 4 does not.
    std::string const h128 = std::string(128, '\0') + soi + Bytes({0xE0, 0, 16});
    std::string sony(200, '\0');
    // These two bytes alone mark the 124-byte header. Without a stream behind it the result is
    // false, yet offset still comes back as 124, so offset means something only when the result is
    // true.
    sony[0] = sony[4] = 0x10;
    std::string sonyJpeg = sony;
    sonyJpeg.replace(124, 3, soi);
    struct Case {
        char const* name;
        std::string bytes;
        Outcome want;
    };
    // The search covers 256 bytes and the nine-letter name must fit whole: starting at 247 it ends
    // at 256 and is found, starting at 248 it is not. A valid EXIF start, with II or MM, leaves
    // the photoshop flag false even when the name is present.
    Case const cases[] = {
        {"exif II", Pad(exifII + "Photoshop", 300), {true, 0, false, false, true}},
        {"exif MM", Pad(soi + Bytes({0xE1, 0, 9}) + "Exif" + Bytes({0, 0}) + "MM", 40), {true, 0, false, false, true}},
        {"exif XX searched", Pad(exifXX + "Photoshop 3.0", 300), {true, 0, false, true, false}},
        {"exif XX without", Pad(exifXX, 300), {true, 0, false, false, false}},
        {"jfif photoshop within 256", Pad(Pad(jfif, 200) + "Photoshop 3.0", 300), {true, 0, false, true, false}},
        {"jfif photoshop at the edge", Pad(Pad(jfif, 247) + "Photoshop", 300), {true, 0, false, true, false}},
        {"jfif photoshop past 256", Pad(Pad(jfif, 248) + "Photoshop 3.0", 400), {true, 0, false, false, false}},
        {"128-byte header", Pad(h128, 300), {true, 128, false, false, false}},
        {"128-byte header, photoshop", Pad(Pad(h128, 140) + "Photoshop", 300), {true, 128, false, true, false}},
        {"128-byte header, 133 bytes", h128.substr(0, 133), {true, 128, false, false, false}},
        {"128-byte header, 132 bytes", h128.substr(0, 132), {false, 0, false, false, false}},
        {"124-byte header", sonyJpeg, {true, 124, true, false, false}},
        {"124-byte header, no stream", sony, {false, 124, false, false, false}},
        {"124-byte header, short file", sony.substr(0, 100), {false, 124, false, false, false}},
        {"plain soi, 5 bytes", soi + "ab", {true, 0, false, false, false}},
        {"not jpeg", Pad("GIF89a", 300), {false, 0, false, false, false}},
    };
    for (Case const& k : cases)
        EXPECT_EQ(k.want, TestFile(k.bytes)) << k.name;
}

TEST(FfJpeg, QuickFormatTestOfAShortFileReadsNothing)
{
    IgcSmartPointer<JpegFakeFile> f = JpegFakeFile::Make(Bytes({0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_FALSE(IgcFfJpeg::QuickFormatTest(f));
    // Four bytes are refused on the file's length alone, before any read.
    EXPECT_TRUE(f->reads.empty());
    // A read that fails (the offset leaves too few bytes) is a plain no.
    IgcSmartPointer<JpegFakeFile> g = JpegFakeFile::Make(Pad(Bytes({0xFF, 0xD8, 0xFF}), 100));
    int offset = 50;
    bool h, p, e;
    EXPECT_FALSE(IgcFfJpeg::QuickFormatTest_(g, offset, h, p, e));
    // One read and no more: after the failure no other position is tried.
    EXPECT_EQ(1u, g->reads.size());
    // The same file passes from its start, so the refusal above was due to the offset.
    EXPECT_TRUE(IgcFfJpeg::QuickFormatTest(g));
}

TEST(FfJpeg, MemoryFormOnShortLengthsStaysInBounds)
{
    // Each length gets a heap block of exactly that size, so ASan sees any
    // read past it.
    std::string const exif = Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 20}) + "Exif" + Bytes({0, 0}) + "II";
    // Six bytes longer than the header, so the prefixes stop before, at and just after byte 124,
    // where the stream would begin.
    std::string sony(130, '\0');
    sony[0] = sony[4] = 0x10;
    for (std::string const& src : {exif, sony, Bytes({0xFF, 0xD8, 0xFF}) + "Photoshop"})
        for (int n = 0; n <= int(src.size()); ++n) {
            std::vector<unsigned char> block(src.begin(), src.begin() + n);
            int offset = 0;
            bool h, p, e;
            // Length 0 goes in with a null pointer, which must be refused without being read.
            unsigned char const* const data = n ? block.data() : nullptr;
            bool const r = IgcFfJpeg::QuickFormatTest_(data, n, offset, h, p, e);
            // Below three bytes the start marker cannot be complete, so the answer must be no. For
            // longer prefixes the call itself is the check, and the result is left open.
            if (n < 3) {
                EXPECT_FALSE(r) << n;
            }
        }
}

TEST(FfJpeg, AdjustPixelType)
{
    struct Case {
        Irs::PixelTypeId in, out;
        bool lossy;
    };
    // The result tells whether the change loses something: RGB16 to RGB drops from 16 bits to 8
    // and gives true, while types that are already fit come back unchanged with false.
    Case const cases[] = {
        {Irs::RGB16, Irs::RGB, true},   {Irs::RGBU, Irs::RGB, false}, {Irs::BW1, Irs::BW, false},
        {Irs::WB, Irs::BW, false},      {Irs::CMYKF, Irs::CMYK, true}, {Irs::GenericThree, Irs::RGB, true},
        {Irs::RGB, Irs::RGB, false},    {Irs::CMYK, Irs::CMYK, false},
    };
    for (Case const& k : cases) {
        // The adjusted type comes back through the argument, so each case needs a fresh one.
        IrsPixelType pt(k.in);
        EXPECT_EQ(k.lossy, IgcFfJpeg::AdjustPixelType(pt)) << int(k.in);
        EXPECT_EQ(k.out, pt.id()) << int(k.in);
    }
    IrsPixelType index(Irs::Index);
    try {
        IgcFfJpeg::AdjustPixelType(index);
        ADD_FAILURE() << "no exception";
    } catch (IgcException* e) {
        EXPECT_NE(nullptr, std::strstr(e->what(), "There is no (un)premultiplied type for Index.")) << e->what();
        // The exception is thrown as a pointer, so the handler has to take it over, and only after
        // its text has been read.
        IgcAdopt(e);
    }
}

TEST(FfJpeg, InchesCloserThanCm)
{
    EXPECT_TRUE(InchesCloserThanCm(IgcFXY(72, 72)));
    // 299.72 / 2.54 is 118 dots per cm, a whole number, while in inches it is 0.28 away from 300.
    EXPECT_FALSE(InchesCloserThanCm(IgcFXY(299.72, 299.72)));
    EXPECT_TRUE(InchesCloserThanCm(IgcFXY(300, 300)));
    EXPECT_TRUE(InchesCloserThanCm(IgcFXY(254, 254)));  // a tie: 100 dots per cm exactly
}

namespace {
// Components 0 and 1 hold the pixel's own x and y, so a pixel read back tells where it came from.
// The mask keeps values to 8 bits; at the sizes used here x and y stay below 256 and do not wrap.
void Pattern(MemRas& m)
{
    IgcRect const r = m.ras.rect();
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            m.set(x, y, 0, unsigned(x & 255));
            m.set(x, y, 1, unsigned(y & 255));
            m.set(x, y, 2, unsigned((x + y) & 255));
        }
}
// The thumbnail's pixels, read back through a raster of the test's own.
MemRas Read(IrsRasConst const& ras)
{
    MemRas m(Irs::RGB, 160, 120);
    m.ras.copyFrom(ras);
    return m;
}
}  // namespace

TEST(FfJpeg, ExifRasCentresOrCutsToTheThumbnail)
{
    MemRas exact(Irs::RGB, 160, 120);
    Pattern(exact);
    IrsRasConst const same = ExifRas(exact.ras);
    // With size and type already right, the same store is handed back and nothing is copied.
    EXPECT_EQ(exact.ras.bufRawConst(), same.bufRawConst());

    MemRas small(Irs::RGB, 100, 80);
    Pattern(small);
    IrsRasConst const centred = ExifRas(small.ras);
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(160, 120)), centred.rect());
    EXPECT_EQ(Irs::RGB, centred.bufRawConst()->pixelTypeId());
    MemRas c = Read(centred);
    bool ok = true;
    // The margins are (160 - 100) / 2 = 30 and (120 - 80) / 2 = 20. One flag gathers the
    // comparisons, so a shift gives a single failure instead of thousands.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            ok = ok && c.get(30 + x, 20 + y, 0) == unsigned(x) && c.get(30 + x, 20 + y, 1) == unsigned(y);
    EXPECT_TRUE(ok);

    MemRas big(Irs::RGB, 200, 150);
    Pattern(big);
    MemRas cut = Read(ExifRas(big.ras));
    ok = true;
    // The larger raster is cut evenly on both sides, not scaled: (200 - 160) / 2 = 20 and (150 -
    // 120) / 2 = 15.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            ok = ok && cut.get(x, y, 0) == unsigned(x + 20) && cut.get(x, y, 1) == unsigned(y + 15);
    EXPECT_TRUE(ok);

    // The size fits but the type does not, so this one is converted, with the grey value in each
    // component.
    MemRas grey(Irs::BW, 160, 120, 77);
    IrsRasConst const rgb = ExifRas(grey.ras);
    EXPECT_EQ(Irs::RGB, rgb.bufRawConst()->pixelTypeId());
    EXPECT_EQ(77u, Read(rgb).get(5, 5, 1));
}

TEST(FfJpeg, SonyToneCurveLandmarks)
{
    for (int i = 0; i <= 11; ++i)
        EXPECT_EQ(i, SonyJpegLUT[size_t(i)]);
    // The curve leaves the identity at 12 and lifts the middle most, 160 by 30, then closes in on
    // white, where 248 gains only 5.
    int const marks[][2] = {{12, 13},   {32, 35},   {64, 74},   {96, 114},  {128, 154},
                            {160, 190}, {192, 220}, {224, 243}, {240, 250}, {248, 253}};
    for (auto const& m : marks)
        EXPECT_EQ(m[1], SonyJpegLUT[size_t(m[0])]) << m[0];
    for (int i = 253; i < 256; ++i)
        EXPECT_EQ(255, SonyJpegLUT[size_t(i)]);
    // The curve must never fall, or brighter input would come out darker. Equal neighbours are
    // allowed, as the top entries are all 255.
    for (int i = 1; i < 256; ++i)
        EXPECT_LE(SonyJpegLUT[size_t(i - 1)], SonyJpegLUT[size_t(i)]) << i;

    MemRas m(Irs::BGRx, 3, 2, 128);
    IgcFfJpeg::SonyCorrectGamma(m.ras);
    EXPECT_EQ(154u, m.get(2, 1, 0));
    EXPECT_EQ(154u, m.get(2, 1, 2));
    EXPECT_EQ(128u, m.get(2, 1, 3));  // only the first three components
}

TEST(FfJpeg, PropertyDefaultsAndValues)
{
    EXPECT_EQ(75, IgcFfJpeg_Quality(nullptr));
    EXPECT_EQ(1, IgcFfJpegDataOrder(nullptr));
    EXPECT_FALSE(IgcFfJpeg_IsExif(nullptr));
    EXPECT_EQ(0.0, IgcFfJpeg_ThumbnailScale(nullptr));
    EXPECT_FALSE(IgcFfJpeg_Sample2H1V(nullptr));
    EXPECT_EQ(1, IgcFfJpeg_ExifOrientation(nullptr));
    EXPECT_EQ(IgcString("Unknown model"), IgcFfJpeg_ExifModel(nullptr));
    // An empty bag must give the same kind of default as a null one, so the make is read before
    // anything is set.
    IgcSmartPointer<IgcBag> bag = IgcBag::Create();
    EXPECT_EQ(IgcString("Unknown make"), IgcFfJpeg_ExifMake(bag.get()));
    bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_JpegQuality), 90));
    bag->set(new IgcBagItem_IgcString(IGC_KEY_ID(IgcKey_JpegExifMake), IgcString("Camera Co")));
    EXPECT_EQ(90, IgcFfJpeg_Quality(bag.get()));
    EXPECT_EQ(IgcString("Camera Co"), IgcFfJpeg_ExifMake(bag.get()));
}
