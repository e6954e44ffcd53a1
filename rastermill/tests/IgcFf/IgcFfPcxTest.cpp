/*
 * Exercises the PCX reader and writer on files built byte by byte in memory, and checks them
 * against files exchanged with Netpbm and ImageMagick. For reading, Header and Literal make the
 * file's bytes, Open wraps them in a memory file and opens a reader on it, and Pixels or Map
 * copies a raster out as plain bytes to compare. For writing, Write calls create, then writeStrip
 * for the strips in the order given, and returns the file's bytes, which are compared directly,
 * read back or decoded by pcxtoppm. Tests that run outside programs use the fixture IgcFfPcxTools
 * for their paths.
 */
#include "IgcFf/IgcFfPcx.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "Igc/IgcBag.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfException.h"
#include "IgcFfMemFile.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

using namespace IgcFfTestKit;

namespace {

using Bytes = std::vector<unsigned char>;

// A header as the fields say; the rest zero.
std::string Header(int version, int bits, int planes, int w, int h, int bpl, int x0 = 0)
{
    // The 16-entry palette at bytes 16 to 63 is among the fields left zero, so a test that wants
    // colours there has to patch them in.
    std::string s(128, '\0');
    // Stores the low byte first: 72 becomes 48 00. The masks also let a negative value through, -1
    // becoming FF FF.
    auto le = [&](int at, int v) {
        s[size_t(at)] = char(v & 0xFF);
        s[size_t(at) + 1] = char((v >> 8) & 0xFF);
    };
    s[0] = 10;
    s[1] = char(version);
    s[2] = 1;
    s[3] = char(bits);
    le(4, x0);
    // The right and bottom edges are inclusive, so x0 = 7 with w = 1 stores 7 for both sides, and
    // w = 0 stores -1.
    le(8, x0 + w - 1);
    le(10, h - 1);
    le(12, 72);
    le(14, 72);
    s[65] = char(planes);
    le(66, bpl);
    le(68, 1);
    return s;
}


// Every line bytes stored literally (each byte as a run of one).
std::string Literal(Bytes const& line)
{
    std::string s;
    for (unsigned char c : line) {
        // C1 is a run code whose low six bits count 1. Prefixing every byte keeps data of C0 and
        // above from being taken for a run code: C8 is stored as C1 C8.
        s += char(0xC1);
        s += char(c);
    }
    return s;
}

// Members are destroyed in reverse order, so pcx goes while file is still held. Keeping file here
// also lets a test look at its bytesRead.
struct Opened {
    IgcSmartPointer<IgcFfMemFile> file;
    std::unique_ptr<IgcFfPcx> pcx = std::make_unique<IgcFfPcx>();
};
Opened Open(std::string bytes, std::string name = "t.pcx")
{
    Opened o;
    o.file = IgcFfMemFile::Make(std::move(bytes), std::move(name));
    // A refused header throws out of this call, so the refusal tests need no read of their own.
    o.pcx->open(o.file.get(), nullptr);
    return o;
}

// The strip's pixels, row after row, 1 or 3 bytes each.
Bytes Pixels(IrsRasConst const& r)
{
    // The raster's own pixel type sets the sample count. Rows are packed without gaps and counted
    // from the top of the raster, so a strip starting at row 36 still fills out from byte 0.
    int const n = IgcFfRows_::PixelBytes(r.bufRawConst()->pixelType());
    Bytes out(size_t(r.rect().width() * r.rect().height()) * size_t(n));
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        IgcFfRows_::ReadRow(r, y, out.data() + size_t(y - r.rect().mn().y) * size_t(r.rect().width()) * n, n);
    return out;
}
Bytes Map(IrsRasConst const& m)
{
    // The map is a single row with one pixel per entry, so entry k is found at bytes 3k to 3k + 2.
    Bytes out(size_t(m.rect().width()) * 3);
    IgcFfRows_::ReadRow(m, 0, out.data(), 3);
    return out;
}
// Grey bytes as the RGB a netpbm decoder writes.
Bytes AsRgb(Bytes const& grey)
{
    Bytes out;
    for (unsigned char g : grey)
        out.insert(out.end(), {g, g, g});
    return out;
}

// The whole image through our reader as RGB samples.
Bytes ReadRgb(IgcFfPcx& pcx)
{
    Bytes px = Pixels(pcx.readStrip(IgcExtent(0, pcx.dim().y)));
    return pcx.pixelType() == Irs::RGB ? px : AsRgb(px);
}

template <class E>
std::string Thrown(std::function<void()> const& f)
{
    // Handlers are tried in order, so the one for E has to stand before the one for IgcException;
    // the other way round a derived E would come back as "other: ".
    try {
        f();
    } catch (E* e) {
        // The engine throws pointers, so the handler has to take hold of the object. The returned
        // string is built before hold lets go of it.
        IgcSmartPointerConst<IgcException> hold(e);
        return e->what();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        return std::string("other: ") + e->what();
    }
    return "nothing";
}

// Another engine exception gives false, just as no exception does; anything else passes through to
// the test framework.
bool ThrowsEof(std::function<void()> const& f)
{
    try {
        f();
    } catch (IgcIoEx_Unexpected_EndOfFile* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        return true;
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
    }
    return false;
}

// A 13 x 7 image of many colours, written as PPM for the tools.
Bytes Picture(int w, int h, int colours)
{
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The colour depends on k alone: k = 0 is black and k = 7 is (115, 167, 217). As 53 is
            // odd, different k below 256 give different colours, and k + 256 repeats the colour of
            // k. A small picture never reaches a large colour count: 13 x 7 stops at k = 102.
            int const k = (x * 7 + y * 3) % colours;
            rgb.insert(rgb.end(), {(unsigned char)(k * 53 % 256), (unsigned char)(k * 97 % 256),
                                   (unsigned char)(k * 31 % 256)});
        }
    return rgb;
}

class IgcFfPcxTools : public IgcFfScratch {};

}  // namespace

TEST(IgcFfPcx, FormatTest)
{
    struct Case {
        // 127 is one byte short of the header, which is refused although the other fields are
        // right.
        size_t length;
        int manufacturer, version;
        bool expected;
    } const cases[] = {
        {127, 10, 5, false}, {128, 10, 5, true}, {128, 10, 1, false}, {128, 10, 0, true},
        {128, 10, 6, false}, {128, 9, 5, false}, {128, 10, 3, true},
    };
    for (Case const& c : cases) {
        std::string s(c.length, '\0');
        s[0] = char(c.manufacturer);
        s[1] = char(c.version);
        // The temporary from Make lives to the end of this statement, so f has taken hold of the
        // file before the temporary lets go.
        IgcSmartPointer<IgcFileRaw> f(IgcFfMemFile::Make(s).get());
        EXPECT_EQ(c.expected, IgcFfPcx::QuickFormatTest(f)) << c.length << " " << c.version;
    }
}

TEST(IgcFfPcx, AdjustPixelType)
{
    for (auto [t, wide] : std::vector<std::pair<Irs::PixelTypeId, bool>>{
             {Irs::BW, false}, {Irs::RGB, false}, {Irs::RGB16, true}, {Irs::CMYK16, true}, {Irs::BW16, true}}) {
        IrsPixelType p(t);
        // The result tells whether 16-bit samples were given up, not whether the type changed: BW
        // becomes RGB as well, yet gives false.
        EXPECT_EQ(wide, IgcFfPcx::AdjustPixelType(p));
        EXPECT_EQ(IrsPixelType(Irs::RGB), p);
    }
}

// Every refusal comes from open. Among the short lines, 9 pixels of 1 bit need 2 bytes and have 1,
// 5 pixels of 4 bits need 3 and have 2, and 5 pixels of 8 bits need 5 per plane and have 4. The 64
// bytes after those headers rule out missing data as the cause.
TEST(IgcFfPcx, HeaderRefusals)
{
    std::string bad = Header(5, 8, 1, 4, 1, 4) + Literal({1, 2, 3, 4});
    bad[0] = 9;
    EXPECT_EQ("Corrupt Pcx file: a.pcx", Thrown<IgcFfEx_PcxCorrupt>([&] { Open(bad, "a.pcx"); }));
    std::string v6 = Header(6, 8, 1, 4, 1, 4) + Literal({1, 2, 3, 4});
    EXPECT_EQ("Unknown Pcx version: a.pcx", Thrown<IgcFfEx_PcxUnknownVersion>([&] { Open(v6, "a.pcx"); }));
    std::string inverted = Header(5, 8, 1, 0, 1, 4);
    EXPECT_EQ("Bad rectangle in Pcx file: a.pcx", Thrown<IgcFfEx_PcxBadRectangle>([&] { Open(inverted, "a.pcx"); }));
    // Layouts without a conversion, and lines too short for the width.
    for (std::string const& h : {Header(5, 8, 2, 4, 1, 4), Header(5, 1, 5, 4, 1, 4), Header(5, 8, 1, 5, 1, 4),
                                 Header(5, 1, 1, 9, 1, 1), Header(5, 4, 1, 5, 1, 2), Header(5, 8, 3, 5, 1, 4)})
        EXPECT_EQ("Corrupt Pcx file: a.pcx", Thrown<IgcFfEx_PcxCorrupt>([&] { Open(h + std::string(64, '\0'), "a.pcx"); }));
    // A header cut at 100 bytes is reported as the end of the file, not as corruption.
    EXPECT_TRUE(ThrowsEof([&] { Open(Header(5, 8, 1, 4, 1, 4).substr(0, 100), "a.pcx"); }));
}

TEST(IgcFfPcx, WidthOneAndProperties)
{
    // Both x edges are 7, so the width is 7 - 7 + 1 = 1 and the left edge must not leak into dim.
    // Each line is two bytes, the second being padding.
    std::string s = Header(5, 8, 1, 1, 2, 2, 7) + Literal({9, 0}) + Literal({200, 0});
    Opened o = Open(s);
    EXPECT_EQ(IgcXY(1, 2), o.pcx->dim());
    EXPECT_EQ(8, o.pcx->fileDepth());
    EXPECT_EQ(IgcFf_Types::FF_Pcx, o.pcx->fileFormat());
    EXPECT_EQ(IgcFXY(72, 72), o.pcx->dpi());
    EXPECT_EQ(IrsPixelType(Irs::BW), o.pcx->pixelType());
    // At 136 bytes the file is too short for a trailer palette, so there is no map and the bytes
    // are grey levels.
    EXPECT_FALSE(o.pcx->colorMapRas().hasBuf());
    EXPECT_EQ((Bytes{9, 200}), Pixels(o.pcx->readStrip(IgcExtent(0, 2))));
    EXPECT_TRUE(o.pcx->frozen());
}

TEST(IgcFfPcx, OneBitOnePlane)
{
    // Width 10: the second byte gives its top two bits.
    std::string s = Header(5, 1, 1, 10, 1, 2) + Literal({0xA5, 0x80});
    Opened o = Open(s);
    EXPECT_EQ(IrsPixelType(Irs::BW), o.pcx->pixelType());
    // A5 is 1010 0101 and a set bit reads as 255. The low six bits of the second byte are padding.
    EXPECT_EQ((Bytes{255, 0, 255, 0, 0, 255, 0, 255, 255, 0}), Pixels(o.pcx->readStrip(IgcExtent(0, 1))));
}

TEST(IgcFfPcx, TrailerPalette)
{
    std::string body = Header(5, 8, 1, 3, 1, 4) + Literal({0, 1, 255, 7});
    std::string ramp(1, '\x0c'), coloured(1, '\x0c');
    for (int i = 0; i < 256; ++i) {
        // The grey ramp runs downwards so that a looked-up index differs from a plain level: 0, 1,
        // 255 come out as 255, 254, 0. With the marker byte the trailer is 1 + 768 = 769 bytes.
        ramp += std::string(3, char(255 - i));
        coloured += std::string{char(i), char(i / 2), char(255 - i)};
    }
    Opened g = Open(body + ramp);
    EXPECT_EQ(IrsPixelType(Irs::BW), g.pcx->pixelType());
    EXPECT_EQ((Bytes{255, 254, 0}), Pixels(g.pcx->readStrip(IgcExtent(0, 1))));
    Opened c = Open(body + coloured);
    EXPECT_EQ(IrsPixelType(Irs::RGB), c.pcx->pixelType());
    EXPECT_EQ((Bytes{0, 0, 255, 1, 0, 254, 255, 127, 0}), Pixels(c.pcx->readStrip(IgcExtent(0, 1))));
    // Published reversed: entry 0 is the file's last.
    Bytes const m = Map(c.pcx->colorMapRas());
    EXPECT_EQ((Bytes{255, 127, 0}), Bytes(m.begin(), m.begin() + 3));
    EXPECT_EQ((Bytes{0, 0, 255}), Bytes(m.end() - 3, m.end()));
    // No 12 at length - 769: the bytes are grey levels.
    std::string none = ramp;
    none[0] = 11;
    Opened n = Open(body + none);
    EXPECT_EQ(IrsPixelType(Irs::BW), n.pcx->pixelType());
    EXPECT_FALSE(n.pcx->colorMapRas().hasBuf());
    EXPECT_EQ((Bytes{0, 1, 255}), Pixels(n.pcx->readStrip(IgcExtent(0, 1))));
}

TEST(IgcFfPcx, FourPlanesBlackPaletteAndVersionThree)
{
    // The header palette is all zero here, so whatever index the planes form the colour is black,
    // and a palette of greys alone is published as BW.
    Opened o = Open(Header(5, 1, 4, 8, 1, 1) + Literal({0xFF, 0x0F, 0xF0, 0x55}));
    EXPECT_EQ(IrsPixelType(Irs::BW), o.pcx->pixelType());
    EXPECT_EQ(Bytes(8, 0), Pixels(o.pcx->readStrip(IgcExtent(0, 1))));

    // A coloured EGA palette: plane 0 is the least significant bit.
    std::string h = Header(5, 1, 4, 2, 1, 1);
    for (int i = 0; i < 16; ++i) {
        // Entry i is (16i, i, 200), so the index can be read off the resulting pixel.
        h[size_t(16 + 3 * i)] = char(i * 16);
        h[size_t(17 + 3 * i)] = char(i);
        h[size_t(18 + 3 * i)] = char(200);
    }
    Opened e = Open(h + Literal({0x80, 0x00, 0x40, 0xC0}));
    EXPECT_EQ(IrsPixelType(Irs::RGB), e.pcx->pixelType());
    // Pixel 0: planes 0 and 3 set = 9; pixel 1: planes 2 and 3 = 12.
    EXPECT_EQ((Bytes{144, 9, 200, 192, 12, 200}), Pixels(e.pcx->readStrip(IgcExtent(0, 1))));

    // Without a palette to look in, an 8-bit version 3 file gives its bytes back as levels.
    Opened v3 = Open(Header(3, 8, 1, 4, 1, 4) + Literal({0, 1, 128, 255}));
    EXPECT_EQ(IrsPixelType(Irs::BW), v3.pcx->pixelType());
    EXPECT_EQ((Bytes{0, 1, 128, 255}), Pixels(v3.pcx->readStrip(IgcExtent(0, 1))));
    // A 24-bit version-3 file has no map and reads its planes.
    Opened v3rgb = Open(Header(3, 8, 3, 1, 1, 1) + Literal({10, 20, 30}));
    EXPECT_EQ(IrsPixelType(Irs::RGB), v3rgb.pcx->pixelType());
    EXPECT_EQ((Bytes{10, 20, 30}), Pixels(v3rgb.pcx->readStrip(IgcExtent(0, 1))));
}

TEST(IgcFfPcx, RunsAreCutAtTheLineEnd)
{
    // C5 07: five 7s; the second line's run of 9 fills its 6 bytes and the
    // third line starts with the next code.
    std::string s = Header(5, 8, 1, 6, 3, 6) + "\xC5\x07\x01" + "\xC9\x02" + "\x03\xC5\x04";
    Opened o = Open(s);
    EXPECT_EQ((Bytes{7, 7, 7, 7, 7, 1, 2, 2, 2, 2, 2, 2, 3, 4, 4, 4, 4, 4}), Pixels(o.pcx->readStrip(IgcExtent(0, 3))));
}

TEST(IgcFfPcx, OddWidthTwentyFourBitPlanes)
{
    // Width 3, bytesPerLine 4: each plane carries one pad byte.
    std::string s = Header(5, 8, 3, 3, 1, 4) + Literal({1, 2, 3, 99, 11, 12, 13, 98, 21, 22, 23, 97});
    Opened o = Open(s);
    EXPECT_EQ(IrsPixelType(Irs::RGB), o.pcx->pixelType());
    // Pixel 0 takes the first byte of each plane, 1, 11 and 21. The pads 99, 98 and 97 must not
    // show up.
    EXPECT_EQ((Bytes{1, 11, 21, 2, 12, 22, 3, 13, 23}), Pixels(o.pcx->readStrip(IgcExtent(0, 1))));
}

TEST(IgcFfPcx, StripsInAnyOrderAndLinearBottomUp)
{
    // The bytes reach 39 * 5 + 4 = 199 without wrapping, so each pixel is unique and a misplaced
    // row shows. Those from 192 on depend on the run prefix that Literal adds.
    int const w = 5, h = 40;
    std::string s = Header(5, 8, 1, w, h, w);
    Bytes all;
    for (int y = 0; y < h; ++y) {
        Bytes line;
        for (int x = 0; x < w; ++x)
            line.push_back((unsigned char)(y * 5 + x));
        all.insert(all.end(), line.begin(), line.end());
        s += Literal(line);
    }
    Opened top = Open(s);
    Bytes down;
    for (int y = 0; y < h; y += 8) {
        Bytes const p = Pixels(top.pcx->readStrip(IgcExtent(y, y + 8)));
        down.insert(down.end(), p.begin(), p.end());
    }
    EXPECT_EQ(all, down);
    Opened bottom = Open(s);
    int64_t const afterOpen = bottom.file->bytesRead;
    // Strips are read bottom first but inserted at the front, which leaves them in top-down order
    // for the comparison.
    std::vector<Bytes> strips;
    for (int y = h - 8; y >= 0; y -= 8)
        strips.insert(strips.begin(), Pixels(bottom.pcx->readStrip(IgcExtent(y, y + 8))));
    Bytes up;
    for (Bytes const& p : strips)
        up.insert(up.end(), p.begin(), p.end());
    EXPECT_EQ(all, up);
    // The rows above a strip are not decoded again: each line's bytes are
    // fetched about once, not once per strip below it.
    EXPECT_LE(bottom.file->bytesRead - afterOpen, int64_t(s.size()) + 1024);
    // The end of the extent is cut to the height.
    EXPECT_EQ(IgcRect(IgcXY(0, 36), IgcXY(w, 40)), bottom.pcx->readStrip(IgcExtent(36, 99)).rect());
}

TEST(IgcFfPcx, CutFileFailsTheStripAndFreesTheLock)
{
    // Rows 0 and 1 are whole. The last byte is a run code without its value, so row 2 can't be
    // finished.
    std::string s = Header(5, 8, 1, 4, 4, 4) + Literal({1, 2, 3, 4}) + Literal({5, 6, 7, 8}) + "\xC1";
    Opened o = Open(s, "cut.pcx");
    EXPECT_TRUE(ThrowsEof([&] { o.pcx->readStrip(IgcExtent(0, 4)); }));
    // Asking again, from the broken row itself, has to fail in the same way.
    EXPECT_TRUE(ThrowsEof([&] { o.pcx->readStrip(IgcExtent(2, 4)); }));
    // Another thread takes the lock: it was released.
    std::thread t([&] { EXPECT_EQ((Bytes{5, 6, 7, 8}), Pixels(o.pcx->readStrip(IgcExtent(1, 2)))); });
    // The thread uses o by reference, and destroying a thread that was not joined ends the
    // program.
    t.join();
}

namespace {

void Shell(std::string const& command)
{
    // Grouped, so the kit's 2>&1 leaves the command's own output alone.
    ToolResult const r = IgcFfTestKit::Run("{ " + command + "; }");
    EXPECT_EQ(0, r.status) << command << ":\n" << r.out;
}

// Netpbm's decoder of the file at path.
Pnm PcxToPpm(std::string const& path) { return ParsePnm(Netpbm("pcxtoppm", path)); }

// The default type means that the type is not checked. The ASSERTs leave only this function, so a
// caller looping over files goes on to the next one.
void ExpectEqualToPcxToPpm(std::string const& path, IrsPixelType expected = IrsPixelType())
{
    Pnm const ref = PcxToPpm(path);
    ASSERT_EQ(3, ref.c) << path;
    Opened o = Open(ReadAll(path), path);
    ASSERT_EQ(IgcXY(ref.w, ref.h), o.pcx->dim()) << path;
    if (expected != IrsPixelType()) {
        EXPECT_EQ(expected, o.pcx->pixelType()) << path;
    }
    EXPECT_EQ(ref.px, ReadRgb(*o.pcx)) << path;
}

}  // namespace

TEST_F(IgcFfPcxTools, ReadsWhatNetpbmAndImageMagickWrite)
{
    struct Case {
        char const* option;
        int colours;
    } const cases[] = {
        {"-24bit", 1000}, {"-8bit", 200}, {"", 12}, {"-planes=1", 2}, {"-planes=2", 4},
        {"-planes=3", 8},  {"-packed", 4}, {"-packed", 16},
    };
    int i = 0;
    for (Case const& c : cases) {
        // Widths cycle through 13, 14 and 15 and heights grow from 7 to 14, so the cases differ in
        // how much of a line is padding.
        int const w = 13 + i % 3, h = 7 + i;
        std::string const ppm = path("in" + std::to_string(i) + ".ppm");
        std::string const pcx = path("out" + std::to_string(i) + ".pcx");
        // In the two-colour case k = 0 stays black, and k = 1, which is (53, 97, 31), is turned to
        // white below.
        Bytes px = Picture(w, h, c.colours);
        // One bit in one plane reads as black and white whatever the header
        // palette says: the picture is black and white there.
        if (c.colours == 2)
            for (unsigned char& v : px)
                v = v ? 255 : 0;
        WritePpm(ppm, w, h, px);
        Shell(std::string("/usr/bin/ppmtopcx ") + c.option + " " + ppm + " > " + pcx);
        ExpectEqualToPcxToPpm(pcx);
        ++i;
    }
    std::string const ppm = path("im.ppm");
    WritePpm(ppm, 17, 9, Picture(17, 9, 3000));
    ImageMagick(ppm + " -depth 8 PCX:" + path("im.pcx"));
    ExpectEqualToPcxToPpm(path("im.pcx"), IrsPixelType(Irs::RGB));
    ImageMagick(ppm + " -depth 8 -colors 40 -type Palette PCX:" + path("impal.pcx"));
    ExpectEqualToPcxToPpm(path("impal.pcx"));
    ExpectEqualToPcxToPpm(Fixture(dir_, "grey_9x4.pcx"), IrsPixelType(Irs::BW));
}

TEST_F(IgcFfPcxTools, PackedPixels)
{
    // ppmtopcx -packed: 2 bits for 4 colours, 4 for 16, through the header
    // palette (checked above against pcxtoppm); version 3 reads the ramp.
    std::string const ppm = path("in.ppm");
    WritePpm(ppm, 11, 3, Picture(11, 3, 4));
    Shell("/usr/bin/ppmtopcx -packed " + ppm + " > " + path("p.pcx"));
    std::string bytes = ReadAll(path("p.pcx"));
    // The rest holds only for 2 bits in one plane, so the tool's choice is checked before the
    // version byte is patched.
    ASSERT_EQ(2, bytes[3]);
    ASSERT_EQ(1, bytes[65]);
    bytes[1] = 3;
    Opened o = Open(bytes);
    EXPECT_EQ(IrsPixelType(Irs::BW), o.pcx->pixelType());
    // The ramp of 4 entries read back as the indexes' levels.
    Bytes const px = Pixels(o.pcx->readStrip(IgcExtent(0, 3)));
    for (unsigned char v : px)
        EXPECT_TRUE(v == 0 || v == 85 || v == 170 || v == 255) << int(v);
    // The ramp's steps are 255 / 3 = 85, and the map is published last entry first, as with the
    // trailer palette.
    EXPECT_EQ((Bytes{255, 255, 255, 170, 170, 170, 85, 85, 85, 0, 0, 0}), Map(o.pcx->colorMapRas()));
}

// ---- Writing.

namespace {

IrsRas RgbStrip(int w, int y0, int y1, Bytes const& rgb)
{
    // The raster's rows carry image row numbers while rgb holds this strip alone, so the source
    // offset is counted from y0.
    IrsRas r = IgcFfRows_::Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, y0), IgcXY(w, y1)), {});
    for (int y = y0; y < y1; ++y)
        IgcFfRows_::WriteRow(r, y, rgb.data() + size_t(y - y0) * size_t(w) * 3, 3);
    return r;
}

IrsRas ColourMap(Bytes const& rgb)
{
    IrsRas m = IgcFfRows_::Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(int(rgb.size() / 3), 1)), {});
    IgcFfRows_::WriteRow(m, 0, rgb.data(), 3);
    return m;
}

// Writes the strips into a new memory file under the request.
std::string Write(IgcXY size, std::vector<IrsRas> const& strips, IrsRas map = IrsRas(),
                  IrsPixelType type = IrsPixelType(Irs::RGB))
{
    IgcFfBase request;
    request.setPixelType(type);
    request.setDim(size);
    request.setDpi(IgcFXY(150, 72.5));
    // A map in the request selects 8-bit indexes with a trailer palette; without one the file has
    // three 8-bit planes.
    if (map.hasBuf())
        request.setColorMapRas(map);
    IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make();
    IgcFfPcx pcx;
    pcx.create(f.get(), request.bag());
    // Whatever type was requested, create settles on RGB.
    EXPECT_EQ(IrsPixelType(Irs::RGB), pcx.pixelType());
    for (IrsRas const& s : strips)
        pcx.writeStrip(s);
    // The bytes are copied while pcx still exists, so the trailer palette has to be in the file
    // once the last strip is written.
    return f->bytes;
}

}  // namespace

TEST(IgcFfPcxWrite, RunCodes)
{
    // Each plane's 100 equal bytes split into 63 + 37, coded FF 05 and E5 05 (C0 + 37 = E5). Runs
    // stop at a plane's end: one run over all 300 bytes would need 4 * 63 + 48, 10 bytes instead
    // of 12.
    std::string const f = Write(IgcXY(100, 1), {RgbStrip(100, 0, 1, Bytes(300, 5))});
    ASSERT_EQ(size_t(128 + 12), f.size());
    EXPECT_EQ(std::string("\xFF\x05\xE5\x05\xFF\x05\xE5\x05\xFF\x05\xE5\x05", 12), f.substr(128));
    // Header: version 5, 8 bits, 3 planes, bytesPerLine = width, dpi rounded.
    EXPECT_EQ(std::string("\x0a\x05\x01\x08", 4), f.substr(0, 4));
    EXPECT_EQ(3, f[65]);
    // The explicit length keeps the zero bytes in the string. 63 is the inclusive right edge 99,
    // and the 72.5 dpi is stored as 48, which is 72.
    EXPECT_EQ(std::string("\x63\x00\x00\x00\x96\x00\x48\x00", 8), f.substr(8, 8));
    EXPECT_EQ(std::string("\x64\x00\x01\x00", 4), f.substr(66, 4));

    // A single byte is stored bare below C0 and behind C1 from there on, so BF is the last value
    // that needs no prefix.
    std::string const one = Write(IgcXY(1, 1), {RgbStrip(1, 0, 1, Bytes{0xC8, 0xBF, 0xC0})});
    EXPECT_EQ(std::string("\xC1\xC8\xBF\xC1\xC0", 5), one.substr(128));
}

TEST(IgcFfPcxWrite, PaletteReversedAndReadBack)
{
    Bytes const colours{10, 20, 30, 200, 100, 0, 0, 0, 255};
    Bytes const pixels{10, 20, 30, 0, 0, 255, 200, 100, 0, 0, 0, 250};
    std::string const f = Write(IgcXY(2, 2), {RgbStrip(2, 0, 1, Bytes(pixels.begin(), pixels.begin() + 6)),
                                              RgbStrip(2, 1, 2, Bytes(pixels.begin() + 6, pixels.end()))},
                                ColourMap(colours));
    EXPECT_EQ(1, f[65]);
    ASSERT_GE(f.size(), size_t(128 + 769));
    std::string const trailer = f.substr(f.size() - 769);
    EXPECT_EQ(12, trailer[0]);
    // Colours 0, 1 and 2 take file entries 255, 254 and 253; the 253 entries before them stay
    // zero.
    EXPECT_EQ(std::string(253 * 3, '\0'), trailer.substr(1, 253 * 3));
    EXPECT_EQ(std::string("\x00\x00\xff\xc8\x64\x00\x0a\x14\x1e", 9), trailer.substr(1 + 253 * 3));
    // Indexes 255 - k; the nearest colour of (0, 0, 250) is colour 2.
    EXPECT_EQ(std::string("\xC1\xFF\xC1\xFD\xC1\xFE\xC1\xFD", 8), f.substr(128, 8));
    Opened o = Open(f);
    Bytes const m = Map(o.pcx->colorMapRas());
    ASSERT_EQ(size_t(768), m.size());
    // The reader reverses the palette once more, so colour k is back at entry k.
    EXPECT_EQ(colours, Bytes(m.begin(), m.begin() + 9));
    EXPECT_EQ(Bytes(253 * 3, 0), Bytes(m.begin() + 9, m.end()));
    // The last pixel went in as (0, 0, 250) and comes back as the palette colour it was matched
    // to.
    EXPECT_EQ((Bytes{10, 20, 30, 0, 0, 255, 200, 100, 0, 0, 0, 255}), ReadRgb(*o.pcx));
}

TEST_F(IgcFfPcxTools, NetpbmDecodesWhatWeWrite)
{
    int const w = 37, h = 11;
    Bytes const rgb = Picture(w, h, 5000);
    std::string const f24 = Write(IgcXY(w, h), {RgbStrip(w, 0, 4, Bytes(rgb.begin(), rgb.begin() + 4 * w * 3)),
                                                RgbStrip(w, 4, h, Bytes(rgb.begin() + 4 * w * 3, rgb.end()))});
    // The image was handed over in strips of 4 and 7 rows, so the decoded result also shows that
    // the rows join up.
    IgcFfMemFile::Make(f24)->save(path("w24.pcx"));
    EXPECT_EQ(rgb, PcxToPpm(path("w24.pcx")).px);

    Bytes const few = Picture(w, h, 9);
    Bytes colours;
    for (int k = 0; k < 9; ++k)
        colours.insert(colours.end(), few.begin() + 3 * k * 1, few.begin() + 3 * k + 3);
    // The first 9 pixels of row 0 are the 9 colours ((7x) mod 9 covers all).
    Bytes const palette(few.begin(), few.begin() + 27);
    // For x = 0 to 8, k is 0, 7, 5, 3, 1, 8, 6, 4, 2. Every pixel thus has an exact match in the
    // palette and the picture comes back unchanged.
    std::string const f8 = Write(IgcXY(w, h), {RgbStrip(w, 0, h, few)}, ColourMap(palette));
    IgcFfMemFile::Make(f8)->save(path("w8.pcx"));
    EXPECT_EQ(few, PcxToPpm(path("w8.pcx")).px);
}

TEST(IgcFfPcxWrite, OtherStripTypesWriteTheirRgbConversion)
{
    int const w = 6, h = 2;
    Bytes const rgb = Picture(w, h, 12);
    IrsRas const base = RgbStrip(w, 0, h, rgb);
    Bytes const palette(rgb.begin(), rgb.begin() + 12 * 3 > rgb.end() ? rgb.end() : rgb.begin() + 18);
    for (Irs::PixelTypeId t : {Irs::BW, Irs::BGR, Irs::RGB16}) {
        IrsRas const strip = base.matchPixelType(IrsPixelType(t), {}, {});
        // The reference is the converted strip turned back to RGB, not base, because a conversion
        // such as the one to BW has already lost the colour.
        IrsRas const asRgb = strip.matchPixelType(IrsPixelType(Irs::RGB), {}, {});
        EXPECT_EQ(Write(IgcXY(w, h), {asRgb}), Write(IgcXY(w, h), {strip}, IrsRas(), IrsPixelType(t))) << t;
        EXPECT_EQ(Write(IgcXY(w, h), {asRgb}, ColourMap(palette)),
                  Write(IgcXY(w, h), {strip}, ColourMap(palette), IrsPixelType(t)))
            << t;
    }
    // The caller's map is not changed: a BGR map is converted as a copy.
    IrsRas const bgrMap = ColourMap(palette).matchPixelType(IrsPixelType(Irs::BGR), {}, {});
    Write(IgcXY(w, h), {base}, bgrMap);
    EXPECT_EQ(IrsPixelType(Irs::BGR), bgrMap.bufRawConst()->pixelType());
}
