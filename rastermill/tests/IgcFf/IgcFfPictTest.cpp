/*
 * Checks the PICT reader and writer of IgcFfPict on files held in memory. Small builders put
 * together pictures byte by byte, and Open and Pixels turn them into plain pixel bytes to compare,
 * so reading is tested without help from the writer. The writer's output is compared at fixed
 * offsets and read back through the same reader. Broken input must end in an exception whose text
 * is compared. The last tests exchange pictures with ImageMagick and ppmtopict, which have to be
 * installed.
 */
#include "IgcFf/IgcFfPict.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "IgcFf/IgcFfException.h"
#include "IgcFfMemFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace IgcFfTestKit;

namespace {

using Bytes = std::vector<unsigned char>;

// Big-endian whatever the machine. The masks let callers pass flag bits such as 0x8000 and values
// above 0x7FFF without trouble.
std::string Be16(int v) { return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)}; }
std::string Be32(uint32_t v) { return Be16(int(v >> 16)) + Be16(int(v & 0xFFFF)); }
// Takes top, left, bottom, right, the order in the file; a picture of w x h is therefore Rect(0,
// 0, h, w).
std::string Rect(int t, int l, int b, int r) { return Be16(t) + Be16(l) + Be16(b) + Be16(r); }

// 512 zero bytes, size 0, the frame, the version opcode and the body.
std::string Pict(int w, int h, int version, std::string const& body)
{
    // The size field lands at offset 512, the frame at 514 and the version at 522; the tests patch
    // and compare bytes at these places.
    std::string s(512, '\0');
    s += Be16(0) + Rect(0, 0, h, w);
    // The lengths are given because the literals may hold zero bytes, at which a plain C string
    // would end.
    s += version == 1 ? std::string("\x11\x01", 2) : std::string("\x00\x11\x02\xFF", 4);
    s += body;
    return s;
}

// PackBits of literal packets only: a reference packing of the test's own.
std::string Literal(Bytes const& b)
{
    // A packet is a header of n - 1 and then n bytes, 128 at most: 130 bytes become header 127
    // with 128 bytes and header 1 with 2.
    std::string s;
    for (size_t i = 0; i < b.size(); i += 128) {
        size_t const n = std::min<size_t>(128, b.size() - i);
        s += char(n - 1);
        s.append(reinterpret_cast<char const*>(b.data() + i), n);
    }
    return s;
}
// Puts the packed length before the row, in two bytes if wide and in one otherwise. The length is
// that of the packed data, not of the row.
std::string Counted(std::string const& packed, bool wide) { return (wide ? Be16(int(packed.size())) : std::string(1, char(packed.size()))) + packed; }

// The 36 bytes from the version to the reserved field, with 72 dpi on both axes as 16.16 numbers.
// Row bytes and bounds come before it and are added by the callers.
std::string Pixmap(int pixelType, int pixelSize, int cmpCount, int cmpSize, int packType = 0)
{
    return Be16(0) + Be16(packType) + Be32(0) + Be32(72 << 16) + Be32(72 << 16) + Be16(pixelType) + Be16(pixelSize) +
           Be16(cmpCount) + Be16(cmpSize) + Be32(0) + Be32(0) + Be32(0);
}

std::unique_ptr<IgcFfPict> Open(std::string bytes, std::string name = "t.pict")
{
    IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make(std::move(bytes), std::move(name));
    auto p = std::make_unique<IgcFfPict>();
    p->open(f.get(), nullptr);
    return p;
}

// Copies the raster into tightly packed rows, top row first. Rows are addressed in picture
// coordinates, so a strip from 64 to 128 still starts at offset 0 of the result.
Bytes Pixels(IrsRasConst const& r)
{
    int const n = IgcFfRows_::PixelBytes(r.bufRawConst()->pixelType());
    Bytes out(size_t(r.rect().width() * r.rect().height()) * size_t(n));
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        IgcFfRows_::ReadRow(r, y, out.data() + size_t(y - r.rect().mn().y) * size_t(r.rect().width()) * n, n);
    return out;
}
// Reads the whole picture as RGB. A one-channel picture has its values tripled, so the result can
// be compared with an RGB source either way.
Bytes ReadRgb(IgcFfPict& p)
{
    Bytes px = Pixels(p.readStrip(IgcExtent(0, p.dim().y)));
    if (p.pixelType() == Irs::RGB)
        return px;
    Bytes out;
    for (unsigned char v : px)
        out.insert(out.end(), {v, v, v});
    return out;
}

// Exceptions are thrown as pointers here. The smart pointer holds the object while its text is
// copied into the returned string; without a throw the word "nothing" makes a failed comparison
// easy to read.
std::string Thrown(std::function<void()> const& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        return e->what();
    }
    return "nothing";
}

// An 8-bit indexed packed pixel map of w x h; index (x + y) % n.
std::string Indexed(int w, int h, int n, bool grey)
{
    // The top bit of the row bytes marks a pixel map rather than a bitmap. Rows are packed here at
    // every width, whereas rows below 8 bytes are stored unpacked, so pixels are compared only for
    // the wide pictures, not for the 4 x 2 one.
    std::string s = Be16(0x98) + Be16((w) | 0x8000) + Rect(0, 0, h, w) + Pixmap(0, 8, 1, 8);
    s += Be32(0) + Be16(0) + Be16(n - 1);
    // Entry i is (20i, 255 - i, 20i), or 20i in all three channels for grey, held in the high byte
    // of each word. The values fit a byte up to i = 12.
    for (int i = 0; i < n; ++i)
        s += Be16(i) + Be16((i * 20) << 8) + Be16(((grey ? i * 20 : 255 - i)) << 8) + Be16((i * 20) << 8);
    s += Rect(0, 0, h, w) + Rect(0, 0, h, w) + Be16(0);
    for (int y = 0; y < h; ++y) {
        Bytes row;
        for (int x = 0; x < w; ++x)
            row.push_back((unsigned char)((x + y) % n));
        // Rows of more than 250 bytes have 16-bit counts.
        s += Counted(Literal(row), w > 250);
    }
    // Opcodes of version 2 start at even offsets, so odd row data needs a filler before the end
    // opcode. Testing the length of this part is enough, as what Pict puts before it is even.
    if (s.size() % 2)
        s += '\0';
    return s + Be16(0xFF);
}

// The raster keeps the strip's place in the picture, rows y0 to y1, while rgb starts at the
// strip's own first row.
IrsRas RgbStrip(int w, int y0, int y1, Bytes const& rgb)
{
    IrsRas r = IgcFfRows_::Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, y0), IgcXY(w, y1)), {});
    for (int y = y0; y < y1; ++y)
        IgcFfRows_::WriteRow(r, y, rgb.data() + size_t(y - y0) * size_t(w) * 3, 3);
    return r;
}
// Writes a picture in the given number of strips, top to bottom, and returns the file's bytes.
std::string Write(IgcXY size, Bytes const& rgb, IgcFXY dpi = IgcFXY(0, 0), int strips = 1)
{
    IgcFfBase request;
    request.setPixelType(IrsPixelType(Irs::RGB));
    request.setDim(size);
    request.setDpi(dpi);
    IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make();
    IgcFfPict p;
    p.create(f.get(), request.bag());
    // Rounded up so that the strips cover the height: 128 rows in 3 strips give steps of 43, and
    // the last strip has 42.
    int const step = (size.y + strips - 1) / strips;
    for (int y = 0; y < size.y; y += step) {
        int const e = std::min(size.y, y + step);
        p.writeStrip(RgbStrip(size.x, y, e, Bytes(rgb.begin() + y * size.x * 3, rgb.begin() + e * size.x * 3)));
    }
    // Copied while the writer is still alive, so the file has to be complete once the last strip
    // is written.
    return f->bytes;
}
// The first channel climbs and wraps, the second is constant along a row, and the third is flat on
// the left and varied on the right. Packing thus meets long runs and literal stretches in one row.
Bytes Picture(int w, int h)
{
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {(unsigned char)(x * 9 + y), (unsigned char)(y * 17 % 256), (unsigned char)(x < w / 2 ? 200 : x * y % 256)});
    return rgb;
}

class IgcFfPictTools : public IgcFfScratch {};

}  // namespace

TEST(IgcFfPict, FormatTest)
{
    std::string const good = Pict(4, 2, 2, Indexed(4, 2, 4, false));
    auto test = [](std::string s) { return IgcFfPict::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(IgcFfMemFile::Make(s).get())); };
    // One byte short of 522, where the version opcode would begin.
    EXPECT_FALSE(test(std::string(521, '\0')));
    EXPECT_TRUE(test(good));
    std::string sized = good;
    sized.replace(512, 2, Be16(int(good.size() - 512)));
    EXPECT_TRUE(test(sized));
    // The size field of a version-2 picture is no length check.
    sized.replace(512, 2, Be16(512));
    EXPECT_TRUE(test(sized));
    std::string no11 = good;
    // The opcode takes bytes 522 and 523, the version 524 and 525.
    no11[523] = 0x12;
    EXPECT_FALSE(test(no11));
    // The version byte after the opcode: 1, or 2 followed by 0xFF.
    std::string v3 = good;
    v3[524] = 3;
    EXPECT_FALSE(test(v3));
    std::string v2 = good;
    v2[525] = 0;
    EXPECT_FALSE(test(v2));
    EXPECT_TRUE(test(Pict(4, 2, 1, "\xFF")));
    // Not about the file's bytes: a 16-bit RGB request is accepted and changed to the 8-bit type.
    IrsPixelType t(Irs::RGB16);
    EXPECT_TRUE(IgcFfPict::AdjustPixelType(t));
    EXPECT_EQ(IrsPixelType(Irs::RGB), t);
}

TEST(IgcFfPict, Refusals)
{
    // A sound image, put behind most of the broken parts so that the refusal is due to those parts
    // and not to a picture without an image.
    std::string const pix = Indexed(4, 2, 4, false);
    struct Case {
        std::string bytes;
        std::string message;
    } const cases[] = {
        {std::string(512, '\0') + Be16(0) + Rect(5, 0, 2, 4) + "\x11\x01\xFF", "Bad rectangle in Pict file: p"},
        {std::string(512, '\0') + Be16(0) + Rect(0, 0, 2, 4) + std::string("\x00\x12\x01\xFF", 4), "Corrupt Pict file: p"},
        {std::string(512, '\0') + Be16(0) + Rect(0, 0, 2, 4) + std::string("\x00\x11\x02\xFE", 4) + pix, "Corrupt Pict file: p"},
        {std::string(512, '\0') + Be16(0) + Rect(0, 0, 2, 4) + "\x11\x03\xFF", "Unknown Pict version: p"},
        {Pict(4, 2, 2, Be16(0x80) + pix), "Unsupported feature in Pict file: p"},
        {Pict(4, 2, 2, Be16(0x28) + pix), "Unsupported feature in Pict file: p"},
        {Pict(4, 2, 2, Be16(0xFF)), "Unsupported feature in Pict file: p"},
        {Pict(4, 2, 2, Be16(0x12) + Be16(1) + pix), "Unsupported feature in Pict file: p"},
        {Pict(4, 2, 2, Be16(0x01) + Be16(10) + Rect(0, 3, 2, 3) + pix), "Bad rectangle in Pict file: p"},
        {Pict(4, 2, 2, Be16(0x8100) + Be32(0xFFFFFFF0) + pix), "Unexpected end of file"},
    };
    // Only the start of the text is compared, since a message may go on after the expected words.
    for (Case const& c : cases)
        EXPECT_EQ(c.message, Thrown([&] { Open(c.bytes, "p"); }).substr(0, c.message.size())) << c.message;
    // A table of -1 + 1 entries.
    std::string noTable = Be16(0x98) + Be16(4 | 0x8000) + Rect(0, 0, 2, 4) + Pixmap(0, 8, 1, 8) + Be32(0) + Be16(0) + Be16(0xFFFF);
    EXPECT_EQ("Corrupt Pict file: p", Thrown([&] { Open(Pict(4, 2, 2, noTable), "p"); }));
    // A byte count above 2 x row bytes + 100.
    std::string wide = Be16(0x98) + Be16(8 | 0x8000) + Rect(0, 0, 1, 8) + Pixmap(0, 8, 1, 8) + Be32(0) + Be16(0) + Be16(0) +
                       Be16(0) + Be16(0) + Be16(0) + Be16(0) + Rect(0, 0, 1, 8) + Rect(0, 0, 1, 8) + Be16(0) + char(117) +
                       std::string(117, '\0');
    // Opening succeeds because the header is whole; the count is met when the row is read. With 8
    // row bytes the limit is 2 * 8 + 100 = 116, and the row claims 117.
    auto p = Open(Pict(8, 1, 2, wide), "p");
    EXPECT_EQ("Bad scanline length in Pict file: p", Thrown([&] { p->readStrip(IgcExtent(0, 1)); }));
}

TEST(IgcFfPict, HandMadePictures)
{
    // Version 1: a 1-bit PackBits bitmap, 16 pixels, rows of 8 bytes.
    std::string bm = std::string(1, char(0x98)) + Be16(8) + Rect(0, 0, 2, 16) + Rect(0, 0, 2, 16) + Rect(0, 0, 2, 16) + Be16(0);
    // Eight row bytes is the smallest length that is packed. Sixteen pixels fill the first two
    // bytes, and the other six are filler that must not show up in the result.
    bm += Counted(Literal({0xF0, 0x0F, 0, 0, 0, 0, 0, 0}), false) + Counted(Literal({0xAA, 0x55, 0, 0, 0, 0, 0, 0}), false);
    auto b = Open(Pict(16, 2, 1, bm + "\xFF"));
    EXPECT_EQ(1, b->pictVersion());
    EXPECT_EQ(IrsPixelType(Irs::BW), b->pixelType());
    Bytes const px = Pixels(b->readStrip(IgcExtent(0, 2)));
    // Bits are taken from the highest down, and a set bit is black: 0xF00F gives four pixels of 0,
    // eight of 255 and four of 0.
    Bytes expect;
    for (int v : {0xF00F, 0xAA55})
        for (int k = 15; k >= 0; --k)
            expect.push_back(((v >> k) & 1) ? 0 : 255);
    EXPECT_EQ(expect, px);

    // Row bytes below 8: unpacked rows of exactly row bytes.
    std::string un = Be16(0x90) + Be16(2) + Rect(0, 0, 2, 10) + Rect(0, 0, 2, 10) + Rect(0, 0, 2, 10) + Be16(0) +
                     std::string("\x80\x40\xFF\xC0", 4);
    // In the first row 80 40 sets pixels 0 and 9 of ten; in the second, FF C0 sets all ten. The
    // six bits left over in each row are ignored.
    Bytes const u = Pixels(Open(Pict(10, 2, 2, un + Be16(0xFF)))->readStrip(IgcExtent(0, 2)));
    EXPECT_EQ((Bytes{0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), u);

    // 16-bit direct: 0x7FFF is (F8, F8, F8); 0x7C00 is red.
    std::string d16 = Be16(0x9A) + Be32(0xFF) + Be16(16 | 0x8000) + Rect(0, 0, 1, 8) + Pixmap(16, 16, 3, 5) + Rect(0, 0, 1, 8) +
                      Rect(0, 0, 1, 8) + Be16(0);
    Bytes row16;
    for (int x = 0; x < 8; ++x)
        row16.insert(row16.end(), {(unsigned char)(x ? 0x7C : 0x7F), (unsigned char)(x ? 0x00 : 0xFF)});
    // The packet header 7 stands for eight units of two bytes, not eight bytes: in 16-bit maps
    // packing goes by whole pixels.
    d16 += Counted(std::string(1, '\x07') + std::string(reinterpret_cast<char const*>(row16.data()), 16), false);
    Bytes const p16 = Pixels(Open(Pict(8, 1, 2, d16 + Be16(0xFF)))->readStrip(IgcExtent(0, 1)));
    // Five bits are shifted up by three without filling the low bits, so 31 becomes 0xF8 and not
    // 0xFF.
    EXPECT_EQ((Bytes{0xF8, 0xF8, 0xF8, 0xF8, 0, 0}), Bytes(p16.begin(), p16.begin() + 6));

    // 8-bit indexed, 640 (16-bit counts) and 200 wide (8-bit counts).
    for (int w : {640, 200}) {
        // A palette whose entries are all grey opens as a one-channel picture, a coloured one as
        // RGB.
        auto g = Open(Pict(w, 3, 2, Indexed(w, 3, 7, true)));
        EXPECT_EQ(IrsPixelType(Irs::BW), g->pixelType()) << w;
        Bytes const gp = Pixels(g->readStrip(IgcExtent(0, 3)));
        EXPECT_EQ((unsigned char)(((5 + 2) % 7) * 20), gp[size_t(2 * w + 5)]) << w;
        auto c = Open(Pict(w, 3, 2, Indexed(w, 3, 7, false)));
        EXPECT_EQ(IrsPixelType(Irs::RGB), c->pixelType()) << w;
        // The strip starts at row 1, so bytes 9 to 11 are the pixel at x = 3, y = 1. Its index is
        // 4 and its colour (80, 251, 80).
        Bytes const cp = Pixels(c->readStrip(IgcExtent(1, 2)));
        EXPECT_EQ((Bytes{(unsigned char)(((3 + 1) % 7) * 20), (unsigned char)(255 - (3 + 1) % 7),
                         (unsigned char)(((3 + 1) % 7) * 20)}),
                  Bytes(cp.begin() + 9, cp.begin() + 12))
            << w;
    }
}

TEST(IgcFfPict, BandsInAnyOrderAndOnTwoThreads)
{
    int const w = 33, h = 128;
    Bytes const rgb = Picture(w, h);
    // Written in strips of 43, 43 and 42 rows but read in bands of 64, so the bands cross the
    // borders of the strips.
    std::string const f = Write(IgcXY(w, h), rgb, IgcFXY(0, 0), 3);
    auto p = Open(f);
    // The lower band is read first, so the reader has to find row 64 without having delivered the
    // rows before it.
    Bytes const low = Pixels(p->readStrip(IgcExtent(64, 128)));
    Bytes const high = Pixels(p->readStrip(IgcExtent(0, 64)));
    Bytes all = high;
    all.insert(all.end(), low.begin(), low.end());
    EXPECT_EQ(rgb, all);
    // A fresh reader, so that nothing the first one worked out is reused. Both threads share it,
    // while a and b have one writing thread apiece and are looked at after the joins.
    auto q = Open(f);
    Bytes a, b;
    std::thread ta([&] { a = Pixels(q->readStrip(IgcExtent(64, 128))); });
    std::thread tb([&] { b = Pixels(q->readStrip(IgcExtent(0, 64))); });
    ta.join();
    tb.join();
    EXPECT_EQ(low, a);
    EXPECT_EQ(high, b);
}

// Row bytes are 4, below 8, so the pixel is stored unpacked and without a count: 634 bytes of
// header, 4 of data and the 2 of the end opcode make 640.
TEST(IgcFfPictWrite, OneWhitePixel)
{
    std::string const f = Write(IgcXY(1, 1), {255, 255, 255});
    ASSERT_EQ(size_t(640), f.size());
    EXPECT_EQ(Be16(0), f.substr(512, 2));
    EXPECT_EQ(Rect(0, 0, 1, 1), f.substr(514, 8));
    EXPECT_EQ(std::string("\x00\x11\x02\xFF\x0C\x00\xFF\xFE\x00\x00", 10), f.substr(522, 10));
    EXPECT_EQ(std::string("\x00\x01\x00\x0A", 4) + Rect(0, 0, 1, 1) + std::string("\x00\x9A\x00\x00\x00\xFF\x80\x04", 8),
              f.substr(552, 20));
    // Compares the version, pack type 4 and pack size; the remaining fields of the pixel map are
    // not looked at here.
    EXPECT_EQ(Pixmap(16, 32, 3, 8, 4).substr(0, 8), f.substr(580, 8));
    EXPECT_EQ(Be16(64), f.substr(632, 2));
    EXPECT_EQ(std::string("\xFF\xFF\xFF\x00\x00\xFF", 6), f.substr(634));
    EXPECT_EQ((Bytes{255, 255, 255}), ReadRgb(*Open(f)));
}

TEST(IgcFfPictWrite, CountsFrameAndPacking)
{
    // The two sides of the count limit: 62 pixels have 62 * 4 = 248 row bytes, 63 have 252, which
    // is above 250.
    for (int w : {62, 63}) {
        Bytes const rgb = Picture(w, 5);
        std::string const f = Write(IgcXY(w, 5), rgb);
        EXPECT_EQ(rgb, ReadRgb(*Open(f))) << w;
        // The first row: its count is 8-bit up to width 62.
        if (w == 62)
            EXPECT_LT((unsigned char)f[634], 250u);
        else
            EXPECT_EQ(0, f[634]);
    }
    // Without a resolution the frame is the size in pixels. At 144 dpi it is in units of 1/72
    // inch, so 8 x 6 pixels become 4 x 3.
    EXPECT_EQ(Rect(0, 0, 6, 8), Write(IgcXY(8, 6), Bytes(8 * 6 * 3, 7)).substr(514, 8));
    EXPECT_EQ(Rect(0, 0, 3, 4), Write(IgcXY(8, 6), Bytes(8 * 6 * 3, 7), IgcFXY(144, 144)).substr(514, 8));
    // A uniform row of 20 pixels: one run of 60 bytes, FF... no: three
    // planes of 20 equal bytes form one run of 60: header 257 - 60.
    std::string const u = Write(IgcXY(20, 1), Bytes(60, 9));
    EXPECT_EQ(std::string("\x02\xC5\x09", 3), u.substr(634, 3));
    // 130 literal bytes are split with the 128 counted from the row's end.
    Bytes lit;
    // Each plane climbs in steps of 3, so no two neighbouring bytes of the row are equal and no
    // run can form. The 132 bytes go out as packets of 4 and 128, with their headers 5 + 129 =
    // 134.
    for (int x = 0; x < 44; ++x)
        lit.insert(lit.end(), {(unsigned char)(3 * x), (unsigned char)(3 * x + 1), (unsigned char)(3 * x + 2)});
    std::string const l = Write(IgcXY(44, 1), lit);
    EXPECT_EQ(char(134), l[634]);
    EXPECT_EQ(3, l[635]);  // 4 bytes first (132 = 4 + 128), header 3
    EXPECT_EQ(127, l[635 + 5]);
    IgcFfBase request;
    request.setPixelType(IrsPixelType(Irs::RGB));
    request.setDim(IgcXY(4096, 1));
    IgcFfPict p;
    // The width is refused by create itself, before a strip is handed over.
    EXPECT_EQ("Unsupported feature in Pict file: mem.bin", Thrown([&] { p.create(IgcFfMemFile::Make().get(), request.bag()); }));
}

TEST_F(IgcFfPictTools, AgreesWithImageMagickAndNetpbm)
{
    int const w = 37, h = 9;
    Bytes const rgb = Picture(w, h);
    WritePpm(path("in.ppm"), w, h, rgb);
    // ImageMagick's own files: the size field zeroed, as our test demands.
    ImageMagick(path("in.ppm") + " -depth 8 PICT:" + path("im.pict"));
    std::string im = ReadAll(path("im.pict"));
    im.replace(512, 2, Be16(0));
    EXPECT_EQ(rgb, ReadRgb(*Open(im)));
    // ppmtopict takes up to 256 colours.
    Bytes few = rgb;
    // Keeping two bits per channel leaves at most 4 * 4 * 4 = 64 colours, whereas the 333 pixels
    // of the full picture could have more than 256.
    for (unsigned char& v : few)
        v = (unsigned char)(v & 0xC0);
    WritePpm(path("few.ppm"), w, h, few);
    ToolResult const r = IgcFfTestKit::Run("{ /usr/bin/ppmtopict " + path("few.ppm") + " > " + path("pbm.pict") + "; }");
    ASSERT_EQ(0, r.status) << r.out;
    std::string pbm = ReadAll(path("pbm.pict"));
    pbm.replace(512, 2, Be16(0));
    EXPECT_EQ(few, ReadRgb(*Open(pbm)));
    // ImageMagick reads what we write (width 62: 8-bit counts).
    Bytes const r62 = Picture(62, 4);
    // The other direction: the picture is saved from memory so that ImageMagick can open it, and
    // its PPM output is compared with the source pixels.
    IgcFfMemFile::Make(Write(IgcXY(62, 4), r62))->save(path("ours.pict"));
    Pnm const back = ParsePnm(ImageMagick("pict:" + path("ours.pict") + " -depth 8 ppm:-"));
    EXPECT_EQ(r62, back.px);
}

// ImageMagick's pictures as written (their size field is 0x0200) are
// pictures; its other formats, big enough to hold the version opcode's
// place, are not.
TEST_F(IgcFfPictTools, ImageMagickPicturesPassTheFormatTestAndOtherFilesDoNot)
{
    int const w = 80, h = 60;
    WritePpm(path("in.ppm"), w, h, Picture(w, h));
    auto test = [&](std::string const& file) {
        return IgcFfPict::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(IgcFfMemFile::Make(ReadAll(path(file))).get()));
    };
    ImageMagick(path("in.ppm") + " -depth 8 -compress none PICT:" + path("im.pict"));
    // Makes sure the file really has a size field other than zero; otherwise the test would not
    // cover the case it is for.
    ASSERT_NE(0, ReadAll(path("im.pict"))[512] | ReadAll(path("im.pict"))[513]);
    EXPECT_TRUE(test("im.pict"));
    for (char const* type : {"ppm", "pgm", "bmp", "png", "tga", "pcx", "sgi", "sun", "xwd", "tiff", "gif", "psd"}) {
        std::string const out = std::string("x.") + type;
        ImageMagick(path("in.ppm") + " -depth 8 -compress none " + type + ":" + path(out));
        // Guards the refusal below: a file too short to reach the version opcode would be turned
        // down for its length and prove nothing about its content.
        ASSERT_LE(534u, ReadAll(path(out)).size()) << type;
        EXPECT_FALSE(test(out)) << type;
    }
}

