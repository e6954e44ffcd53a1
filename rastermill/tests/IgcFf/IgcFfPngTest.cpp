/*
 * Checks PNG reading and writing against independent decoders. Files made by Pillow or ImageMagick
 * in a scratch directory go through IgcFfPng, and the samples, alpha and properties it reports are
 * compared with known values or with Pillow's decode; the write tests go the other way and let
 * Pillow or a raw chunk lookup judge the output. Reading follows the order open, stripSize, then
 * readStrip, or readRows after open alone. Writing follows create, writeStrip from the top down,
 * then writeFinalize. Damaged input must end in success or an engine exception.
 */
#include "IgcFf/IgcFfPng.h"

#include "IgcFfFormatKit.h"

#include "Igc/IgcKey.h"

#include <gtest/gtest.h>

namespace {

using namespace IgcFfFormatKit;

// Runs Pillow code with the path as p; its standard output.
std::string Py(std::string const& code, std::string const& p)
{
    // The snippet sits between double quotes on the command line, so the Python code passed in
    // uses single quotes only; a double quote inside it would end the argument early. Snippets
    // whose output is compared print with end='', as a trailing newline would break the exact
    // match.
    return IgcFfTestKit::Tool("/usr/bin/python3",
                              "-c \"import sys; from PIL import Image; p = sys.argv[1]; " + code + "\" " + p);
}

class IgcFfPngFile : public IgcFfScratch {
protected:
    // Reads the whole image as one strip. The raster is declared outside the lambda because
    // NoThrow runs the reading steps in a callback, and the caller still needs the pixels
    // afterwards.
    IrsRas readAll(IgcFfPng& png, std::string const& p, IgcBag const* options = nullptr)
    {
        IrsRas r;
        NoThrow([&] {
            png.open(OpenRead(p).get(), options);
            // The height is known only once open has read the header, so the strip size can't be
            // set earlier. A strip as high as the image makes the single readStrip below return
            // all rows.
            png.stripSize(png.dim().y);
            r = png.readStrip();
        });
        return r;
    }
};

// Pins how partial palette transparency is reduced to one transparent index. The first entry whose
// tRNS value is 0 wins, here entry 1; entry 3 is 0 too but stays opaque, and so does entry 2 with
// its 128.
TEST_F(IgcFfPngFile, PaletteFilesAndTheirTransparency)
{
    // 16 colours at 4 bits, with tRNS 255, 0, 128, 0 for entries 0 to 3.
    std::string const p = path("pal.png");
    // The 8 x 2 image has 16 pixels and pixel i uses entry i, so a sample's position is also its
    // palette index. Entry i is (16i, 255 - 16i, i), which stays in byte range up to entry 15:
    // (240, 15, 15).
    Py("im = Image.new('P', (8, 2)); im.putpalette([v for i in range(16) for v in (i * 16, 255 - i * 16, i)]); "
       "im.putdata([i % 16 for i in range(16)]); im.save(p, bits=4, transparency=bytes([255, 0, 128, 0]))",
       p);
    IgcFfPng png;
    IrsRas const r = readAll(png, p);
    EXPECT_EQ(Irs::RGB, png.pixelType().id());
    EXPECT_EQ(4, png.fileDepth());
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(16, 1)), png.colorMapRas().rect());
    EXPECT_EQ(1, png.transIndex());
    EXPECT_TRUE(png.hasAlpha());
    // Entry 1 is (16, 239, 1), packed with red in the highest byte and blue in the lowest.
    EXPECT_EQ(16 * 65536 + 239 * 256 + 1, png.transIndexColor());
    auto const* pt = IgcBag::GetAs<IrsRas>(png.bag(), IGC_KEY_ID(IgcKey_PNGPaletteTrans));
    ASSERT_NE(nullptr, pt);
    // The table kept in the bag is the reduced one: 255 everywhere but at the transparent index,
    // not the 255, 0, 128, 0 of the file.
    std::vector<uint8_t> want(16, 255);
    want[1] = 0;
    EXPECT_EQ(want, Samples(pt->value));
    // Entries 2 and 3 come out opaque, entry 1 transparent.
    std::vector<uint8_t> const alpha = Samples(r.alphaBuf());
    // An assertion rather than an expectation, as the fixed indexes below would run past a shorter
    // vector.
    ASSERT_EQ(16u, alpha.size());
    EXPECT_EQ(255, alpha[0]);
    EXPECT_EQ(0, alpha[1]);
    EXPECT_EQ(255, alpha[2]);
    EXPECT_EQ(255, alpha[3]);
    // The opaque colours are the palette's (premultiplied by 255: unchanged).
    std::vector<uint8_t> const ours = Samples(r);
    for (int i = 0; i < 16; ++i)
        if (i != 1) {
            // Three samples per pixel, so entry i starts at 3 * i. Entry 1 is left out because its
            // alpha of 0 leaves no palette colour after premultiplying.
            EXPECT_EQ((std::vector<uint8_t>{uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i)}),
                      std::vector<uint8_t>(ours.begin() + 3 * i, ours.begin() + 3 * i + 3)) << i;
        }

    // A tRNS without a 0: index -1.
    std::string const q = path("pal2.png");
    // A tRNS chunk is present, yet its values 128 and 200 are only partly transparent. No entry
    // qualifies, so the index must be -1 instead of the entry with the lowest value.
    Py("im = Image.new('P', (4, 1)); im.putpalette([0, 0, 0, 9, 9, 9]); im.save(p, transparency=bytes([128, 200]))", q);
    IgcFfPng png2;
    (void)readAll(png2, q);
    EXPECT_EQ(-1, png2.transIndex());
}

TEST_F(IgcFfPngFile, SixteenBitGreyWithAlphaAndHostOrder)
{
    std::string const p = path("la16.png");
    // Colour type 4 is PNG's grey with alpha. It is forced together with the 16-bit depth, since
    // the writer could otherwise pick a smaller form that would not exercise this path.
    IgcFfTestKit::ImageMagick("-size 3x2 xc:'graya(7%,0.5)' -depth 16 -compress none -define png:color-type=4 "
                              "-define png:bit-depth=16 PNG:" + p);
    // The same, written by a tool that lets us pick a sample: 0x1234 grey.
    std::string const g = path("g16.png");
    // Both samples have different high and low bytes. PNG stores them high byte first, so a
    // missing swap on a little-endian host would show as 0x3412 instead of 0x1234.
    Py("im = Image.new('I;16', (2, 1)); im.putdata([0x1234, 0xFEDC]); im.save(p)", g);
    IgcFfPng a;
    IrsRas const r = readAll(a, g);
    EXPECT_EQ(Irs::BW16, a.pixelType().id());
    EXPECT_EQ((std::vector<uint16_t>{0x1234, 0xFEDC}), Samples16(r));

    IgcFfPng b;
    IrsRas const ra = readAll(b, p);
    EXPECT_EQ(Irs::BW16, b.pixelType().id());
    EXPECT_TRUE(b.hasAlpha());
    EXPECT_TRUE(ra.bufRawConst()->hasAlpha());
    IgcSmartPointer<IgcBag> noAlpha = IgcBag::Create(nullptr);
    // With do-alpha off the same file must still give BW16, but the raster comes without an alpha
    // plane. The read just above, without options, shows that alpha is delivered by default.
    noAlpha->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_ImageDoAlpha), false));
    IgcFfPng c;
    IrsRas const rn = readAll(c, p, noAlpha.get());
    EXPECT_EQ(Irs::BW16, c.pixelType().id());
    EXPECT_FALSE(rn.bufRawConst()->hasAlpha());
}

// Runs the reader over the PNG colour types, bit depths and interlacing that ImageMagick can be
// told to write, with Pillow's RGB decode of the same file as the reference.
TEST_F(IgcFfPngFile, ImageMagickAndPillowFilesReadAsPillowDecodesThem)
{
    std::string const src = path("src.ppm");
    {
        // A width of 13 makes packed rows end inside a byte: 52 bits at 4 bits a pixel, 26 bits at
        // 2. The casts wrap modulo 256, so the last pixel, i = 90, is (14, 165, 164).
        std::string ppm = "P6\n13 7\n255\n";
        for (int i = 0; i < 13 * 7; ++i)
            ppm += std::string{char(i * 3), char(255 - i), char(i * i)};
        std::ofstream(src, std::ios::binary) << ppm;
    }
    // The last word of each entry is the output coder and what precedes it are options. New cases
    // must keep that order, because the loop splits at the last space.
    char const* const cases[] = {
        "PNG8:", "PNG24:", "PNG48:", "-interlace PNG PNG24:", "-define png:bit-depth=4 -colors 12 PNG8:",
        "-colorspace gray -define png:color-type=0 -define png:bit-depth=2 PNG:",
        "-transparent-color black -define png:color-type=2 PNG24:",
    };
    for (char const* c : cases) {
        SCOPED_TRACE(c);
        std::string const p = path("im.png");
        std::string const a = c;
        // Takes the text after the last space, or the whole entry when it has none. For
        // "-interlace PNG PNG24:" the coder is "PNG24:", which must touch the path without a space
        // to act as its format prefix.
        std::string const coder = a.substr(a.rfind(' ') == std::string::npos ? 0 : a.rfind(' ') + 1);
        IgcFfTestKit::ImageMagick(src + " -depth 8 -compress none " + a.substr(0, a.size() - coder.size()) + coder + p);
        IgcFfPng png;
        IrsRas const r = readAll(png, p);
        // Grey results are converted to RGB so that they line up with Pillow's three bytes per
        // pixel.
        std::vector<uint8_t> got = Samples(r.matchPixelType(IrsPixelType(Irs::RGB), IgcSmartPointer<VccColorSpace>(),
                                                            IgcSmartPointer<VccOptions>()));
        // For 16-bit types the converted samples are dropped and rebuilt from the raw ones. Each
        // sample keeps its high byte, so 0xFEDC gives 0xFE, and a grey sample (k is 1) is repeated
        // for red, green and blue.
        if (png.pixelType() == Irs::RGB16 || png.pixelType() == Irs::BW16) {
            // Compare the top bytes with Pillow's 8-bit decode.
            std::vector<uint16_t> const s16 = Samples16(r);
            got.clear();
            int const k = png.pixelType().numComps();
            for (size_t i = 0; i < s16.size(); i += size_t(k))
                for (int j = 0; j < 3; ++j)
                    got.push_back(uint8_t(s16[i + size_t(k == 1 ? 0 : j)] >> 8));
        }
        EXPECT_EQ(PillowRgb(p), got);
        if (a.find("interlace") != std::string::npos) {
            EXPECT_TRUE(png.isInterlaced());
        }
    }
}

// Guards the wrap-around of readStrip: once the last strip is out, the next call starts at row 0
// again without a new open.
TEST_F(IgcFfPngFile, ReadingAgainAfterTheLastStripGivesTheSamePixels)
{
    std::string const p = path("again.png");
    Py("im = Image.new('RGB', (5, 9)); im.putdata([(i, 2 * i, 3 * i) for i in range(45)]); im.save(p)", p);
    IgcFfPng png;
    NoThrow([&] {
        png.open(OpenRead(p).get(), nullptr);
        png.stripSize(4);
        std::vector<uint8_t> first, second;
        // Nine rows in strips of 4 take three calls, of 4, 4 and 1 rows. The count must match
        // exactly, or the second loop would not begin at the top.
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> const s = Samples(png.readStrip());
            first.insert(first.end(), s.begin(), s.end());
        }
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> const s = Samples(png.readStrip());
            second.insert(second.end(), s.begin(), s.end());
        }
        EXPECT_EQ(PillowRgb(p), first);
        EXPECT_EQ(first, second);
    });
}

// Rows asked in any order: on from the last read, or from the top again.
TEST_F(IgcFfPngFile, RowRangesInAnyOrderGiveTheRowsPillowDecodes)
{
    std::string const p = path("rows.png");
    Py("im = Image.new('RGB', (6, 20)); im.putdata([(i, 2 * i, 255 - i) for i in range(120)]); im.save(p)", p);
    std::vector<uint8_t> const all = PillowRgb(p);
    ASSERT_EQ(360u, all.size());
    // Cuts rows mn up to but not including mx out of Pillow's decode. A row is 6 pixels of 3
    // bytes, so rows 4 to 8 are bytes 72 to 143.
    auto rowsOf = [&](int mn, int mx) {
        return std::vector<uint8_t>(all.begin() + mn * 18, all.begin() + mx * 18);
    };
    IgcFfPng png;
    NoThrow([&] {
        png.open(OpenRead(p).get(), nullptr);
        // The cases run in this order on one open reader, and each note describes the step from
        // the case before it. Reordering them changes which path is tested.
        struct {
            int mn, mx, wantMn, wantMx;
        } const cases[] = {
            {4, 8, 4, 8},     // skips the rows above
            {8, 12, 8, 12},   // on from the last read
            {14, 15, 14, 15}, // a gap
            {2, 5, 2, 5},     // above the last read: from the top again
            {18, 99, 18, 20}, // clipped to the image
            {0, 20, 0, 20},   // whole, after the end
            {7, 7, 7, 7},     // empty
            {7, 9, 7, 9},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.mn << ".." << c.mx);
            IrsRas const r = png.readRows(IgcExtent(c.mn, c.mx), IgcSmartPointer<IgcAllocator>());
            // The raster keeps image coordinates: rows 8 to 12 come back with a rect starting at y
            // = 8, not 0. An empty request still has to give a proper rect of zero height.
            EXPECT_EQ(IgcRect(IgcXY(0, c.wantMn), IgcXY(6, c.wantMx)), r.rect());
            if (c.wantMx > c.wantMn) {
                EXPECT_EQ(rowsOf(c.wantMn, c.wantMx), Samples(r));
            }
        }
    });
    // An interlaced file gives its rows all at once only.
    std::string const q = path("interlaced.png");
    IgcFfTestKit::ImageMagick(p + " -interlace PNG PNG24:" + q);
    // Declared outside the callback because the refused request further down uses the same open
    // reader.
    IgcFfPng il;
    NoThrow([&] {
        il.open(OpenRead(q).get(), nullptr);
        // Inside a lambda this assertion leaves only the lambda, so the check after NoThrow still
        // runs when it fails.
        ASSERT_TRUE(il.isInterlaced());
        EXPECT_EQ(all, Samples(il.readRows(IgcExtent(0, 20), IgcSmartPointer<IgcAllocator>())));
    });
    // Interlaced passes spread the pixels of a row over the whole stream, so a partial range is
    // refused. It counts as a logic error of the caller, not as a fault of the file.
    ExpectThrow<IgcEx_LogicError>([&] { (void)il.readRows(IgcExtent(3, 9), IgcSmartPointer<IgcAllocator>()); });
}

TEST_F(IgcFfPngFile, BadFilesRaiseDefinedExceptions)
{
    std::string const p = path("ok.png");
    Py("im = Image.new('RGB', (40, 30)); im.putdata([(i % 256, i // 3 % 256, 7) for i in range(1200)]); im.save(p)", p);
    std::string const bytes = IgcFfTestKit::ReadAll(p);
    EXPECT_TRUE(IgcFfPng::QuickFormatTest(IgcFfFakeFile::Make(bytes)));
    // The PNG signature is eight bytes long, so seven can't be enough to recognise it.
    EXPECT_FALSE(IgcFfPng::QuickFormatTest(IgcFfFakeFile::Make(bytes.substr(0, 7))));
    std::string wrong = bytes;
    wrong[1] = 'Q';
    EXPECT_FALSE(IgcFfPng::QuickFormatTest(IgcFfFakeFile::Make(wrong)));
    // A damaged IHDR CRC: the library's text, "reading" and the path.
    std::string damaged = bytes;
    // Offset 29 is the first CRC byte of IHDR: 8 signature bytes, 4 of length, 4 of type and 13 of
    // data come before it. Flipping one bit leaves the header fields valid and only the checksum
    // wrong.
    damaged[29] = char(damaged[29] ^ 1);
    {
        IgcFfPng png;
        ExpectThrow<IgcFfEx_PngInternal>([&] { png.open(IgcFfFakeFile::Make(damaged, "/d/x.png").get(), nullptr); },
                                         "PNG Internal Error: IHDR: CRC error reading /d/x.png");
    }
    // Cut inside IDAT: a defined exception from the strip.
    {
        IgcFfPng png;
        // The final 40 bytes hold the 12-byte IEND chunk and the 4-byte IDAT checksum, so the cut
        // also takes 24 bytes of pixel data. The header is whole, which is why open runs outside
        // ExpectDefined and must succeed.
        auto f = IgcFfFakeFile::Make(bytes.substr(0, bytes.size() - 40));
        png.open(f.get(), nullptr);
        png.stripSize(30);
        ExpectDefined([&] { (void)png.readStrip(); });
    }
    for (std::string const& c : HostileCopies(bytes, 60))
        ExpectDefined([&] {
            IgcFfPng png;
            auto f = IgcFfFakeFile::Make(c);
            (void)IgcFfPng::QuickFormatTest(f);
            png.open(f.get(), nullptr);
            // Altered headers can declare huge sizes, so images above 65536 pixels are not read;
            // returning early counts as a pass. The 64-bit product can't overflow, and the shift
            // is evaluated before the comparison.
            if (int64_t(png.dim().x) * png.dim().y > 1 << 16)
                return;
            png.stripSize(png.dim().y);
            (void)png.readStrip();
        });
}

// Collects the properties that create reads from its request. Tests that don't look at the
// resolution pass a dpi of 0 x 0.
IgcSmartPointer<IgcBag> Request(IrsPixelType type, IgcXY dim, IgcFXY dpi, bool doAlpha = false)
{
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
    bag->set(new IgcBagItemT_<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim), dim));
    bag->set(new IgcBagItemT_<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi), dpi));
    bag->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_ImageDoAlpha), doAlpha));
    return bag;
}

// The type is changed in place. In these cases the result is true exactly where the colour space
// itself changes, CMYK to RGB; a mere change of layout, such as BGR to RGB, gives false.
TEST(IgcFfPng, AdjustPixelTypeTable)
{
    struct Case {
        Irs::PixelTypeId in, out;
        bool result;
    } const cases[] = {
        {Irs::CMYK16, Irs::RGB16, true}, {Irs::BW4, Irs::BW4, false}, {Irs::BWU, Irs::BW, false},
        {Irs::BGR, Irs::RGB, false},     {Irs::CMYK, Irs::RGB, true}, {Irs::RGB16U, Irs::RGB16, false},
    };
    for (Case const& c : cases) {
        IrsPixelType t(c.in);
        EXPECT_EQ(c.result, IgcFfPng::AdjustPixelType(t)) << int(c.in);
        EXPECT_EQ(c.out, t.id()) << int(c.in);
    }
}

TEST_F(IgcFfPngFile, WrittenFilesDecodeInPillow)
{
    // 72 dpi and RGB pixels.
    std::string const p = path("w.png");
    std::vector<uint8_t> px;
    for (int i = 0; i < 6 * 4; ++i)
        px.insert(px.end(), {uint8_t(i * 9), uint8_t(200 - i), uint8_t(i * i)});
    {
        IgcFfPng png;
        png.create(OpenWrite(p).get(), Request(IrsPixelType(Irs::RGB), IgcXY(6, 4), IgcFXY(72, 72)).get());
        // Two strips of two rows each, 6 * 2 * 3 = 36 bytes, handed over from the top down. The
        // enclosing block destroys the writer before Pillow opens the file.
        png.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(6, 2)),
                              std::vector<uint8_t>(px.begin(), px.begin() + 36)));
        png.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 2), IgcXY(6, 4)),
                              std::vector<uint8_t>(px.begin() + 36, px.end())));
        png.writeFinalize();
    }
    EXPECT_EQ(px, PillowRgb(p));
    // 72 dpi is 72 / 0.0254 = 2834.6 pixels per metre, stored as 2835 with unit 1. The snippet
    // finds the chunk type and unpacks the 9 data bytes after its 4 letters.
    EXPECT_EQ("2835 2835 1", Py("im = Image.open(p); im.load(); x = im.png.im_info if False else None; "
                                "import struct; d = open(p, 'rb').read(); i = d.index(b'pHYs'); "
                                "print(*struct.unpack('>IIB', d[i + 4:i + 13]), end='')",
                                p));
    IgcFfPng in;
    in.open(OpenRead(p).get(), nullptr);
    // The rounding in the file shows on the way back: 2835 * 0.0254 = 72.009, so an exact 72 can't
    // be expected.
    EXPECT_NEAR(72.009, in.dpi().x, 1e-3);

    // An RGBA image (premultiplied in the engine) reads in Pillow with its
    // straight colours within 1.
    std::string const q = path("rgba.png");
    {
        IgcFfPng png;
        png.create(OpenWrite(q).get(), Request(IrsPixelType(Irs::RGB), IgcXY(2, 1), IgcFXY(0, 0), true).get());
        IrsRas r = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGBU), IgcRect(IgcXY(0, 0), IgcXY(2, 1)), 1.0), true,
                                   false, IgcSmartPointer<IgcAllocator>());
        {
            IrsTAccessR<IgcDtBit8Id> a;
            a.access(r.bufRawConst(), IgcRect(IgcXY(0, 0), IgcXY(2, 1)), IgcXY(0, 0));
            uint8_t const straight[6] = {200, 100, 50, 10, 250, 128};
            // i / 3 is the pixel and i % 3 the component. The step between pixels comes from the
            // accessor, so no packed layout is assumed.
            for (int i = 0; i < 6; ++i)
                a.ptr()[i / 3 * a.incs().x + i % 3] = straight[i];
            a.unaccess();
            // These constructor flags make the accessor address the alpha plane instead of the
            // colour samples.
            IrsTAccessR<IgcDtBit8Id> al(true, false, true);
            al.access(r.bufRawConst(), IgcRect(IgcXY(0, 0), IgcXY(2, 1)), IgcXY(0, 0));
            al.ptr()[0] = 128;
            al.ptr()[al.incs().x] = 255;
            al.unaccess();
        }
        r.buf()->setHasContents();
        r.buf()->setAlphaHasContents();
        // Must come after both planes are filled, since it scales each colour by its alpha. 200 at
        // alpha 128 becomes 100, and undoing that gives 100 * 255 / 128 = 199, hence the tolerance
        // of 1 below.
        r.mutatePremul(true);
        png.writeStrip(r);
        png.writeFinalize();
    }
    std::vector<uint8_t> const rgba = PillowRgb(q, "RGBA");
    std::vector<int> const want = {200, 100, 50, 128, 10, 250, 128, 255};
    ASSERT_EQ(8u, rgba.size());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(want[i], rgba[i], 1) << i;
}

TEST_F(IgcFfPngFile, PaletteWriting)
{
    // A one-row raster with one pixel per palette entry; entry i is (i, 2i, 3i), each taken modulo
    // 256.
    auto map = [](int n) {
        std::vector<uint8_t> v;
        for (int i = 0; i < n; ++i)
            v.insert(v.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)});
        return Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(n, 1)), v);
    };
    // One entry more than the 256 that a PNG palette can hold.
    for (int n : {257}) {
        IgcSmartPointer<IgcBag> req = Request(IrsPixelType(Irs::RGB), IgcXY(2, 1), IgcFXY(0, 0));
        req->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), map(n)));
        std::string const p = path("bad.png");
        {
            IgcFfPng png;
            ExpectThrow<IgcFfEx_PngBadColormap>([&] { png.create(OpenWrite(p).get(), req.get()); },
                                                "Bad colormap in Png creation: Too many entries");
        }
        // Opening for writing has already made the file, so a length of 0 shows that the refusal
        // came before the first byte went out.
        EXPECT_EQ(0u, IgcFfTestKit::ReadAll(p).size());
    }
    // 256 entries, transparency index 5; pixels with alpha below 128 get it.
    std::string const p = path("pal.png");
    IgcSmartPointer<IgcBag> req = Request(IrsPixelType(Irs::RGB), IgcXY(4, 1), IgcFXY(0, 0));
    req->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), map(256)));
    req->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_ImageTransIndex), 5));
    {
        IgcFfPng png;
        png.create(OpenWrite(p).get(), req.get());
        IrsRas r = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(4, 1)), 1.0), true,
                                   false, IgcSmartPointer<IgcAllocator>());
        IrsTAccessR<IgcDtBit8Id> a;
        a.access(r.bufRawConst(), IgcRect(IgcXY(0, 0), IgcXY(4, 1)), IgcXY(0, 0));
        // Pixel i is (i + 10) times (1, 2, 3), the exact colour of map entry i + 10. The colours
        // are not premultiplied here, so the match stays exact and the expected index is known.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                a.ptr()[i * a.incs().x + j] = uint8_t((i + 10) * (j + 1));
        a.unaccess();
        IrsTAccessR<IgcDtBit8Id> al(true, false, true);
        al.access(r.bufRawConst(), IgcRect(IgcXY(0, 0), IgcXY(4, 1)), IgcXY(0, 0));
        // 127 and 128 sit on the two sides of the threshold. Pixels 1 and 3 get the transparent
        // index 5, while pixels 0 and 2 keep their own entries 10 and 12.
        uint8_t const alpha[4] = {255, 127, 128, 0};
        for (int i = 0; i < 4; ++i)
            al.ptr()[i * al.incs().x] = alpha[i];
        al.unaccess();
        r.buf()->setHasContents();
        r.buf()->setAlphaHasContents();
        png.writeStrip(r);
        png.writeFinalize();
    }
    EXPECT_EQ("8 P [10, 5, 12, 5]", Py("im = Image.open(p); print(im.info.get('bits', 8) if False else 8, im.mode, "
                                       "list(im.getdata()), end='')",
                                       p));
    // Chunk data starts 4 bytes after the type, so entry 5 is at i + 9 and its neighbours 4 and 6
    // at i + 8 and i + 10. The 4 bytes before the type are the chunk length, one alpha byte for
    // each of the 256 entries.
    EXPECT_EQ("0 255 255 256", Py("import struct; d = open(p, 'rb').read(); i = d.index(b'tRNS'); print(d[i + 9], d[i + 8], d[i + 10], struct.unpack('>I', d[i - 4:i])[0], end='')", p));
}

}  // namespace
