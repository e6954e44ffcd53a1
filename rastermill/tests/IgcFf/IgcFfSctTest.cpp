/*
 * Checks IgcFfSct in both directions: the bytes it writes are compared with the 2048-byte header
 * and the separated, padded lines expected here, and what it reads comes from headers built by
 * hand as well as from its own output. Header makes input for open, Request makes the settings for
 * create, and Ramp supplies samples. The calls have an order: create comes before writeStrip, and
 * open before readStrip. Round trips write in an inner scope, so that the writer is gone before a
 * second IgcFfSct opens the same path.
 */
#include "IgcFf/IgcFfSct.h"

#include "IgcFfFormatKit.h"

#include "Igc/IgcKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace IgcFfFormatKit;

// A header as the format lays it out, written here from the field table.
std::string Header(int units, int seps, char const* heightUnits, char const* widthUnits, char const* rows,
                   char const* cols)
{
    // Bytes not set below stay zero, among them 1026 and 1027, where the writer puts 0 and 7 for
    // RGB. Headers made here still open, so the reader does not depend on that 7.
    std::string h(2048, '\0');
    std::memset(h.data(), ' ', 80);
    h[80] = 'C';
    h[81] = 'T';
    h[1024] = char(units);
    h[1025] = char(seps);
    // Writes a sign byte, then the text without its terminator. The fields lie end to end: 1028 +
    // 1 + 13 = 1042, 1042 + 14 = 1056, 1056 + 1 + 11 = 1068, and the last one ends at 1080. A
    // shorter text such as ".1E+01" leaves zero bytes behind it; a longer one would run into the
    // next field.
    auto put = [&](int at, char const* sign, char const* text) {
        h[size_t(at)] = sign[0];
        std::memcpy(h.data() + at + 1, text, std::strlen(text));
    };
    put(1028, "+", heightUnits);
    put(1042, "+", widthUnits);
    put(1056, "+", rows);
    put(1068, "+", cols);
    return h;
}

// The type asked for need not be the one stored, since create may adjust it, and a dpi of (0, 0)
// asks for a file without resolution.
IgcSmartPointer<IgcBag> Request(IrsPixelType type, IgcXY dim, IgcFXY dpi)
{
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
    bag->set(new IgcBagItemT_<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim), dim));
    bag->set(new IgcBagItemT_<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi), dpi));
    return bag;
}

std::vector<uint8_t> Ramp(size_t n, int mul)
{
    // Values wrap at 256, and i / 7 breaks the regular step so that shifted rows or samples don't
    // compare equal by chance. With mul 11, sample 6 is 66, sample 7 is 77 + 1 = 78, and sample 24
    // is 267 - 256 = 11.
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * size_t(mul) + i / 7);
    return v;
}

TEST(IgcFfSct, WriteDoubleWritesThirteenTruncatedCharacters)
{
    // The digits are cut, not rounded: 640 / 72 = 8.888... ends in 8, not 9. Zero, negative,
    // infinite and NaN values all give the same zero text, so the field keeps its 13 characters
    // whatever comes in.
    struct Case {
        double v;
        char const* text;
    } const cases[] = {
        {300, ".30000000E+03"},   {0.05, ".50000000E-01"},      {640.0 / 72, ".88888888E+01"},
        {480.0 / 72, ".66666666E+01"}, {1, ".10000000E+01"}, {0, ".00000000E+00"},
        {INFINITY, ".00000000E+00"}, {NAN, ".00000000E+00"},    {-3, ".00000000E+00"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.v);
        char out[20];
        // With the buffer full of 'X', EXPECT_STREQ can pass only if writeDouble sets the
        // terminator itself, at out[13].
        std::memset(out, 'X', sizeof out);
        IgcFfSct::writeDouble(c.v, out);
        EXPECT_STREQ(c.text, out);
    }
}

TEST(IgcFfSct, AdjustPixelTypeTable)
{
    // The result is true where samples must be converted to another kind or depth, as from RGB16
    // or Index. It is false for BGR and WB although the type changes there too, so a caller can't
    // use it to tell whether t was altered.
    struct Case {
        Irs::PixelTypeId in, out;
        bool result;
    } const cases[] = {
        {Irs::RGB16, Irs::RGB, true}, {Irs::BGR, Irs::RGB, false},     {Irs::Index, Irs::RGB, true},
        {Irs::WB, Irs::BW, false},    {Irs::CMYK16, Irs::CMYK, true},  {Irs::BW16, Irs::BW, true},
        {Irs::Matte, Irs::RGB, true}, {Irs::CMYK, Irs::CMYK, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(IrsPixelType(c.in).id());
        IrsPixelType t(c.in);
        EXPECT_EQ(c.result, IgcFfSct::AdjustPixelType(t));
        EXPECT_EQ(c.out, t.id());
    }
}

class IgcFfSctFile : public IgcFfScratch {};

TEST_F(IgcFfSctFile, A640By480ImageAt72DpiHasTheFixedHeaderBytesAndSize)
{
    std::string const p = path("big.sct");
    {
        IgcSmartPointer<IgcFileRaw> f = OpenWrite(p);
        IgcFfSct sct;
        sct.create(f.get(), Request(IrsPixelType(Irs::RGB), IgcXY(640, 480), IgcFXY(72, 72)).get());
        EXPECT_EQ(2048, sct.dataOffset());
        EXPECT_EQ(24, sct.fileDepth());
        std::vector<uint8_t> px(640 * 480 * 3);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t((i * 7) ^ (i >> 9));
        sct.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(640, 480)), px));
        // Both f and sct are still open here, so the header and the strip must be readable in the
        // file without a close.
        std::string const bytes = IgcFfTestKit::ReadAll(p);
        // 2048 header bytes + 480 rows * 3 lines * 640 bytes = 923648; an even width needs no pad.
        ASSERT_EQ(923648u, bytes.size());
        // Height comes before width in both pairs: 480 / 72 = 6.66 and 640 / 72 = 8.88 inches,
        // then 480 rows and 640 columns.
        EXPECT_EQ("+.66666666E+01+.88888888E+01+00000000480+00000000640", bytes.substr(1028, 52));
        EXPECT_EQ(std::string(1, '\0'), bytes.substr(1080, 1));
        EXPECT_EQ(p.substr(0, 80), bytes.substr(0, std::min<size_t>(80, p.size())));
        EXPECT_EQ(std::string("\x01\x03\x00\x07", 4), bytes.substr(1024, 4));
        // ImageMagick reads our pixels.
        EXPECT_EQ(px, MagickRgb("sct:" + p));
    }
}

TEST_F(IgcFfSctFile, OddWidthRowsArePaddedAndLandAtTheirOffsets)
{
    std::string const p = path("odd.sct");
    std::vector<uint8_t> const px = Ramp(5 * 4 * 3, 11);
    {
        IgcFfSct sct;
        // The pointer from OpenWrite is a temporary that ends with this statement, so the strips
        // below rely on the file staying alive without it.
        sct.create(OpenWrite(p).get(), Request(IrsPixelType(Irs::RGB), IgcXY(5, 4), IgcFXY(300, 300)).get());
        // Two strips, the second first.
        std::vector<uint8_t> const top(px.begin(), px.begin() + 30), bottom(px.begin() + 30, px.end());
        sct.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 2), IgcXY(5, 4)), bottom));
        sct.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(5, 2)), top));
    }
    std::string const bytes = IgcFfTestKit::ReadAll(p);
    // Each line of 5 samples takes 6 bytes, so a row of three lines takes 18.
    ASSERT_EQ(2048u + 4 * 18, bytes.size());
    // Row 2 at 2048 + 36: line R, G, B, each 5 bytes and a zero pad.
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(px[size_t(2 * 15 + j * 3 + k)], uint8_t(bytes[size_t(2084 + k * 6 + j)]));
        EXPECT_EQ(0, bytes[size_t(2084 + k * 6 + 5)]);
    }
    EXPECT_EQ(px, MagickRgb("sct:" + p));

    IgcFfSct in;
    NoThrow([&] { in.open(OpenRead(p).get(), nullptr); });
    EXPECT_EQ(Irs::RGB, in.pixelType().id());
    EXPECT_EQ(IgcXY(5, 4), in.dim());
    EXPECT_EQ(24, in.fileDepth());
    EXPECT_EQ(IgcFf_Types::FF_Sct, in.fileFormat());
    // The tolerance covers the cut digits: 5 / 300 is stored as .16666666E-01, which gives back
    // about 300.00001.
    EXPECT_NEAR(300, in.dpi().x, 1e-4);
    EXPECT_NEAR(300, in.dpi().y, 1e-4);
    // The end of an extent is exclusive: 0 to 3 gives rows 0, 1 and 2, which is 3 * 15 = 45
    // samples. It also crosses the border between the two strips written above.
    IrsRas const r = in.readStrip(IgcExtent(0, 3));
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(5, 3)), r.rect());
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 45), Samples(r));
}

TEST(IgcFfSct, StripExtentsAreCutAtTheImageHeight)
{
    // One separation, 100 rows of 3 columns. Each row below has a fourth byte as padding, which
    // must not show up among the samples.
    std::string bytes = Header(1, 1, ".10000000E+01", ".10000000E+01", "00000000100", "00000000003");
    for (int r = 0; r < 100; ++r)
        bytes += std::string{char(r), char(r + 1), char(r + 2), '\0'};
    IgcFfSct sct;
    auto f = IgcFfFakeFile::Make(bytes);
    sct.open(f.get(), nullptr);
    EXPECT_EQ(Irs::BW, sct.pixelType().id());
    IrsRas const a = sct.readStrip(IgcExtent(90, 120));
    EXPECT_EQ(IgcRect(IgcXY(0, 90), IgcXY(3, 100)), a.rect());
    std::vector<uint8_t> want;
    for (int r = 90; r < 100; ++r)
        want.insert(want.end(), {uint8_t(r), uint8_t(r + 1), uint8_t(r + 2)});
    EXPECT_EQ(want, Samples(a));
    // Both ends lie past the last row and are cut to 100, so the result is an empty rectangle at
    // the bottom edge and not an exception.
    IrsRas const b = sct.readStrip(IgcExtent(150, 160));
    EXPECT_EQ(IgcRect(IgcXY(0, 100), IgcXY(3, 100)), b.rect());
    EXPECT_TRUE(b.rect().isEmpty());
}

TEST_F(IgcFfSctFile, CmykIsStoredInvertedAndReadsBack)
{
    std::string const p = path("cmyk.sct");
    {
        IgcFfSct sct;
        sct.create(OpenWrite(p).get(), Request(IrsPixelType(Irs::CMYK), IgcXY(1, 1), IgcFXY(72, 72)).get());
        sct.writeStrip(Raster(IrsPixelType(Irs::CMYK), IgcRect(IgcXY(0, 0), IgcXY(1, 1)), {0, 64, 128, 255}));
    }
    // Each sample v is stored as 255 - v, so 64 becomes 191 and 128 becomes 127. Reading inverts
    // again, which is why the round trip alone would not show the inversion.
    std::string const bytes = IgcFfTestKit::ReadAll(p);
    ASSERT_EQ(2048u + 8, bytes.size());
    EXPECT_EQ(4, bytes[1025]);
    EXPECT_EQ(15, bytes[1027]);
    // Line k starts at 2048 + 2k (width 1 made even).
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ((std::vector<int>{255, 191, 127, 0}[size_t(k)]), uint8_t(bytes[size_t(2048 + 2 * k)]));
    IgcFfSct in;
    in.open(OpenRead(p).get(), nullptr);
    EXPECT_EQ(Irs::CMYK, in.pixelType().id());
    EXPECT_EQ(32, in.fileDepth());
    EXPECT_EQ((std::vector<uint8_t>{0, 64, 128, 255}), Samples(in.readStrip(IgcExtent(0, 1))));
}

TEST(IgcFfSct, ResolutionFollowsTheUnits)
{
    // Dpi is pixels divided by size in inches, with x taken from the width: 300 / (50.8 / 25.4) =
    // 150. If one size is zero, both values are 0, even though the width of 2 inches in the last
    // case would give 150.
    struct Case {
        int units;
        char const* heightUnits;
        char const* widthUnits;
        double dpiX, dpiY;
    } const cases[] = {
        {0, ".25400000E+02", ".50800000E+02", 150, 300},  // millimetres
        {1, ".10000000E+01", ".20000000E+01", 150, 300},  // inches
        {2, ".10000000E+01", ".20000000E+01", 0, 0},      // no physical size
        {1, ".00000000E+00", ".20000000E+01", 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.units);
        std::string const h = Header(c.units, 3, c.heightUnits, c.widthUnits, "00000000300", "00000000300");
        IgcFfSct sct;
        // The data is a bare header with no pixel bytes after it, so open must succeed without
        // reading any rows.
        sct.open(IgcFfFakeFile::Make(h).get(), nullptr);
        EXPECT_NEAR(c.dpiX, sct.dpi().x, 1e-9);
        EXPECT_NEAR(c.dpiY, sct.dpi().y, 1e-9);
    }
}

TEST(IgcFfSct, ShortOrWrongFilesAreRefusedWithTheirExceptions)
{
    std::string const good = Header(1, 3, ".10000000E+01", ".10000000E+01", "00000000001", "00000000001");
    // 2047 bytes: not Scitex CT for the test, and the end of file for open.
    auto shortFile = IgcFfFakeFile::Make(good.substr(0, 2047));
    // The format test answers false on a short file, while open throws on the same file.
    EXPECT_FALSE(IgcFfSct::QuickFormatTest(shortFile));
    EXPECT_TRUE(IgcFfSct::QuickFormatTest(IgcFfFakeFile::Make(good)));
    {
        IgcFfSct sct;
        ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { sct.open(shortFile.get(), nullptr); });
    }
    struct Case {
        std::string bytes;
        // ExpectThrow takes the exception type as a template argument, so each case carries its
        // own call instead of a value to compare.
        std::function<void(IgcFfSct&, IgcFileRaw*)> expect;
    };
    auto rectangle = [](IgcFfSct& s, IgcFileRaw* f) {
        ExpectThrow<IgcFfEx_SctBadRectangle>([&] { s.open(f, nullptr); }, "Bad rectangle in Scitex CT file: a.sct");
    };
    std::string notCt = good;
    notCt[81] = 'X';
    // The rectangle cases cover zero columns, negative rows, a count too big for 32 bits, and
    // 100000000 by 100000, where each side fits in 32 bits but the product, 10^13, does not.
    Case const cases[] = {
        // The rectangle is tested before the separations.
        {Header(1, 2, ".1E+01", ".1E+01", "00000000001", "00000000000"), rectangle},
        {Header(1, 3, ".1E+01", ".1E+01", "-0000000001", "00000000001"), rectangle},
        {Header(1, 3, ".1E+01", ".1E+01", "99999999999", "00000000001"), rectangle},
        {Header(1, 3, ".1E+01", ".1E+01", "00100000000", "00000100000"), rectangle},
        {Header(1, 2, ".1E+01", ".1E+01", "00000000001", "00000000001"),
         [](IgcFfSct& s, IgcFileRaw* f) {
             ExpectThrow<IgcFfEx_SctBadNumComps>([&] { s.open(f, nullptr); },
                                                 "Bad number of components in Scitex CT file: a.sct");
         }},
        {notCt, [](IgcFfSct& s, IgcFileRaw* f) {
             ExpectThrow<IgcFfEx_SctNotSct>([&] { s.open(f, nullptr); }, "File is not a Scitex CT file: a.sct");
         }},
    };
    for (Case const& c : cases) {
        IgcFfSct sct;
        auto f = IgcFfFakeFile::Make(c.bytes, "a.sct");
        c.expect(sct, f.get());
        // Nothing was recorded.
        EXPECT_EQ(IgcXY(0, 0), sct.dim());
    }
}

TEST_F(IgcFfSctFile, ARequestWithoutResolutionReadsBackWithoutDpi)
{
    std::string const p = path("nodpi.sct");
    {
        IgcFfSct sct;
        sct.create(OpenWrite(p).get(), Request(IrsPixelType(Irs::BW16), IgcXY(2, 1), IgcFXY(0, 0)).get());
        // BW16 was requested but 8-bit BW is what gets stored, so the strip below has to be handed
        // over as BW.
        EXPECT_EQ(Irs::BW, sct.pixelType().id());
        EXPECT_EQ(24, sct.fileDepth());
        sct.writeStrip(Raster(IrsPixelType(Irs::BW), IgcRect(IgcXY(0, 0), IgcXY(2, 1)), {7, 9}));
    }
    std::string const bytes = IgcFfTestKit::ReadAll(p);
    EXPECT_EQ("+.00000000E+00+.00000000E+00+00000000001+00000000002", bytes.substr(1028, 52));
    IgcFfSct in;
    in.open(OpenRead(p).get(), nullptr);
    EXPECT_EQ(0, in.dpi().x);
    EXPECT_EQ(0, in.dpi().y);
    EXPECT_EQ((std::vector<uint8_t>{7, 9}), Samples(in.readStrip(IgcExtent(0, 1))));
}

TEST_F(IgcFfSctFile, AnImageWithoutPixelsIsRefusedBeforeAnythingIsWritten)
{
    // Such a header is one the reader refuses; an image of no rows or
    // columns would also give a strip of no rows.
    for (IgcXY const dim : {IgcXY(0, 0), IgcXY(0, 5), IgcXY(5, 0), IgcXY(-3, 4)}) {
        SCOPED_TRACE(::testing::Message() << dim.x << " x " << dim.y);
        IgcSmartPointer<IgcFileRaw> const f = OpenWrite(path("none.sct"));
        IgcFfSct sct;
        ExpectThrow<IgcFfEx_SctBadRectangle>(
            [&] { sct.create(f.get(), Request(IrsPixelType(Irs::RGB), dim, IgcFXY(72, 72)).get()); },
            (std::string("Bad rectangle in Scitex CT file: ") + f->identifier()).c_str());
        // A header written before the check would leave 2048 bytes here.
        EXPECT_EQ(0u, f->length());
    }
}

TEST(IgcFfSct, HostileCopiesEndInDefinedExceptions)
{
    // Width 3 is padded to 4, so a row of four separations takes 16 bytes and the 48 bytes added
    // below make a complete file. The damage is then the only thing wrong with a copy.
    std::string bytes = Header(1, 4, ".10000000E+01", ".10000000E+01", "00000000003", "00000000003");
    for (int i = 0; i < 3 * 16; ++i)
        bytes += char(i * 5);
    for (std::string const& c : HostileCopies(bytes, 0)) {
        ExpectDefined([&] {
            IgcFfSct sct;
            auto f = IgcFfFakeFile::Make(c);
            (void)IgcFfSct::QuickFormatTest(f);
            sct.open(f.get(), nullptr);
            (void)sct.readStrip(IgcExtent(0, 1 << 20));
        });
    }
    // The number fields themselves, garbled.
    for (int at = 1024; at < 1080; ++at)
        for (int v : {0x00, int('9'), int('-'), int('E'), 0xFF}) {
            // One byte is changed per copy, over the units, the separations and all four number
            // fields: 56 positions * 5 values = 280 copies. The extent of 1 << 20 rows goes far
            // past the image, so a copy that still opens also exercises the cut at the height it
            // claims.
            std::string c = bytes;
            c[size_t(at)] = char(v);
            ExpectDefined([&] {
                IgcFfSct sct;
                sct.open(IgcFfFakeFile::Make(c).get(), nullptr);
                (void)sct.readStrip(IgcExtent(0, 1 << 20));
            });
        }
}

}  // namespace
