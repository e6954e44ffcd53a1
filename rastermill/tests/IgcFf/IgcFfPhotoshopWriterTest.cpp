// The resource writer: the bytes of every block it writes, its exact sizes
// over every combination of blocks, and the memory container's bounds.

#include "IgcFfPhotoshopKit.h"

#include "IgcFf/IgcFfPhotoshopResourceContainers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IgcFfPsKit;
using IgcFfFormatKit::ExpectThrow;

namespace {

// Gives the bytes as upper-case hex pairs with one space between them, so "\x00\x48" becomes "00
// 48" and an empty string stays empty. Expected blocks can then be compared as readable text.
std::string Hex(std::string const& s)
{
    static char const d[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned because the shift and mask index a table: with a signed char,
    // 0xFF >> 4 would be -1 instead of 15.
    for (unsigned char c : s) {
        if (!out.empty())
            out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Runs the writer and checks it two ways before handing back the bytes: the returned sum must be
// 21000 plus the byte count, and sizeofResources() must agree with what was really written. Tests
// that go through here therefore get the size check for nothing.
std::string Write(StringWriter& w)
{
    // Cleared first, so that one writer can be changed and written again within a test without the
    // earlier blocks counting.
    w.bytes.clear();
    int const r = w.writeResources();
    EXPECT_EQ(1000 + 20000 + int(w.bytes.size()), r) << "begin, every piece and end added up";
    EXPECT_EQ(int(w.bytes.size()), w.sizeofResources());
    return w.bytes;
}

// A square in fractions of the image: one closed contour of four lines.
IgcPath Square(char const* name)
{
    return Polygon({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, name);
}

// The same square with its lines passed through AllCurves. It gets a name of its own because the
// combination test puts it beside an unnamed embedded path.
IgcPath AllCurvesOfSquare()
{
    IgcPath p = IgcFfPhotoshopResourceWriter::AllCurves(Square(""));
    p.name("Curves");
    return p;
}

IrsRas SmallRgb(int w, int h)
{
    return IgcFfFormatKit::Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(w, h)),
                                  std::vector<uint8_t>(size_t(3 * w * h), 7));
}

TEST(IgcFfPhotoshopWriter, ResolutionBlockIs16_16WithUnitsOne)
{
    struct Case {
        IgcFXY dpi;
        char const* bytes;
    } const cases[] = {
        {{72, 72}, "38 42 49 4D 03 ED 00 00 00 00 00 10 00 48 00 00 00 01 00 01 00 48 00 00 00 01 00 01"},
        {{72, 0}, "38 42 49 4D 03 ED 00 00 00 00 00 10 00 48 00 00 00 01 00 01 00 00 00 00 00 01 00 01"},
        {{0, 300.5}, "38 42 49 4D 03 ED 00 00 00 00 00 10 00 00 00 00 00 01 00 01 01 2C 80 00 00 01 00 01"},
        // The 16.16 form cut toward zero: 1/65536 less than 2 keeps every bit.
        {{2 - 1.0 / 65536, 1}, "38 42 49 4D 03 ED 00 00 00 00 00 10 00 01 FF FF 00 01 00 01 00 01 00 00 00 01 00 01"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi.x << " x " << c.dpi.y);
        StringWriter w;
        w.dpi = c.dpi;
        EXPECT_EQ(28, w.sizeofDpi());
        EXPECT_EQ(c.bytes, Hex(Write(w)));
    }
}

TEST(IgcFfPhotoshopWriter, FlatnessBytesAndTheirReading)
{
    struct Case {
        double flatness;
        char const* bytes;
        double readBack;
    } const cases[] = {
        {1.5, "00 01 80 00", 1.5},
        {2.5, "00 02 80 00", 2.5},
        {0.1, "00 00 00 00", 0},
        {150, "00 00 00 00", 0},
        {0.2, "00 00 33 33", 0.2},
        {100, "00 64 00 00", 100},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.flatness);
        StringWriter w(Square("Clip"));
        w.clipFlatness = c.flatness;
        std::string const s = Write(w);
        std::vector<Parsed> const blocks = Split(s);
        ASSERT_EQ(2u, blocks.size());
        ASSERT_EQ(2999, blocks[1].id);
        // Name length, "Clip", then the four flatness bytes and the word 1.
        EXPECT_EQ(c.bytes, Hex(blocks[1].data.substr(5, 4)));
        EXPECT_EQ("00 01", Hex(blocks[1].data.substr(9, 2)));

        IgcFfMemoryPhotoshopResourceReader r(Buf(s));
        // The path is read before clipFlatness is compared; keep this order, since the flatness
        // belongs to the clipping path's own block.
        EXPECT_EQ(1, r.clipPath().len());
        EXPECT_DOUBLE_EQ(c.readBack, r.clipFlatness);
    }
}

// Every tenth from 0.2 to 100 comes back as itself.
TEST(IgcFfPhotoshopWriter, FlatnessInTenthsRoundTrips)
{
    // The cut to 16.16 loses up to 1/65536, about 1.5e-5, far more than the 1e-9 allowed below.
    // The loop therefore passes only if reading restores the tenth and does not just divide by
    // 65536.
    for (int k = 2; k <= 1000; ++k) {
        StringWriter w(Square("C"));
        w.clipFlatness = k / 10.0;
        IgcFfMemoryPhotoshopResourceReader r(Buf(Write(w)));
        r.clipPath();
        ASSERT_NEAR(k / 10.0, r.clipFlatness, 1e-9) << k;
    }
}

// For the path block: 4 signature bytes, 2 of id, 8 for the length byte and "Path 1" padded to
// even, 4 of size, then 156 of records, 174 in all. The 2999 block is 12 + 13 and a pad byte, 26.
TEST(IgcFfPhotoshopWriter, ClippingPathTakes174BytesAnd26ForItsName)
{
    StringWriter w(Square("Path 1"));
    EXPECT_EQ(200, w.sizeofClippath());
    std::string const s = Write(w);
    ASSERT_EQ(200u, s.size());
    std::vector<Parsed> const blocks = Split(s);
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(2000, blocks[0].id);
    EXPECT_EQ("Path 1", blocks[0].name);
    EXPECT_EQ(174u, blocks[1].at);
    EXPECT_EQ(26u * 6, blocks[0].size);
    EXPECT_EQ(2999, blocks[1].id);
    EXPECT_EQ("", blocks[1].name);
    // Length byte, six characters, four flatness bytes and a word make 13. The pad that brings the
    // block to an even length is not in this size, unlike the thumbnail's.
    EXPECT_EQ(13u, blocks[1].size);
    EXPECT_EQ(std::string("\x06Path 1", 7), blocks[1].data.substr(0, 7));

    // Fill rule record, closed length record of four, four line knots.
    std::string const& d = blocks[0].data;
    EXPECT_EQ(FillRecord(), d.substr(0, 26));
    EXPECT_EQ(LengthRecord(0, 4), d.substr(26, 26));
    // A corner between straight lines has its three points in one place, so the knot repeats q. As
    // x and y are both a quarter here, this check does not tell the two coordinates apart.
    Fixed const q{One / 4, One / 4};
    EXPECT_EQ(KnotRecord(1, q, q, q), d.substr(52, 26));
}

// A length record counts a subpath's knots in 16 bits: 65535 segments are
// written and read back whole; one more would wrap the count, so the writer
// refuses it before any byte goes out.
TEST(IgcFfPhotoshopWriter, ContoursBeyondTheKnotCountAreRefused)
{
    // An open contour, as there is no closepath. The coordinates are multiples of 1/65536 or
    // halves, so they are exact in 16.16, and even the 65536th point stays within the image at x =
    // 1.
    auto const zigzag = [](int segments) {
        IgcPath p;
        p.moveto({0, 0});
        for (int i = 1; i <= segments; ++i)
            p.lineto({i / 65536.0, (i % 2) / 2.0});
        p.name("Zig");
        return p;
    };
    StringWriter fits(zigzag(65535));
    std::string const s = Write(fits);
    std::vector<Parsed> const blocks = Split(s);
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(LengthRecord(3, 65535), blocks[0].data.substr(26, 26));
    IgcFfMemoryPhotoshopResourceReader r(Buf(s));
    std::vector<Contour> const back = Contours(r.clipPath());
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(65535u, back[0].segs.size());

    // The limit must hold for the clipping path and for an embedded one alike, so both places are
    // tried with one segment too many.
    for (bool clip : {true, false}) {
        SCOPED_TRACE(clip);
        StringWriter w;
        (clip ? w.clipPath : w.embeddedPaths[2]) = zigzag(65536);
        // The resolution block comes before the path blocks. With dpi set there is something to
        // write ahead of the bad path, so the empty byte string below shows that the check runs
        // before the first block.
        w.dpi = IgcFXY(72, 72);
        ExpectThrow<IgcEx_Overflow>([&] { w.sizeofResources(); });
        ExpectThrow<IgcEx_Overflow>([&] { w.writeResources(); });
        EXPECT_EQ(0u, w.bytes.size());
    }
}

// Ids count the paths present, not their slots: slots 0, 2 and 4 give 2000, 2001 and 2002 without
// gaps. A clipping path takes 2000 and its 2999 block follows at once, so the embedded paths then
// start at 2001.
TEST(IgcFfPhotoshopWriter, PathBlocksTakeConsecutiveIdsFrom2000)
{
    struct Case {
        bool clip;
        std::vector<int> slots;
        std::vector<int> ids;
    } const cases[] = {
        {false, {1}, {2000}},
        {true, {0}, {2000, 2999, 2001}},
        {true, {0, 2}, {2000, 2999, 2001, 2002}},
        {false, {0, 2, 4}, {2000, 2001, 2002}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.slots));
        StringWriter w;
        if (c.clip)
            w.clipPath = Square("Clip");
        for (int i : c.slots)
            w.embeddedPaths[i] = Square(("E" + std::to_string(i)).c_str());
        EXPECT_EQ(c.ids, Ids(Write(w)));
    }
}

// A name brings two blocks, 1006 and 1045, and a changed opacity brings 1007. Parameters left at
// their initial values bring none.
TEST(IgcFfPhotoshopWriter, AlphaChannelBlocks)
{
    alphaChannelParams three;
    std::strcpy(three.name, "Abc");
    alphaChannelParams longest;
    // Fills 255 characters and writes no terminator, so the test counts on the byte after them
    // being zero from the start.
    std::memset(longest.name, 'n', 255);
    alphaChannelParams faint;
    faint.opacity = 50;
    struct Case {
        char const* what;
        alphaChannelParams params;
        std::vector<int> ids;
    } const cases[] = {
        {"name of three", three, {1006, 1045}},
        {"name of 255", longest, {1006, 1045}},
        {"opacity only", faint, {1007}},
        {"defaults", alphaChannelParams(), {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        StringWriter w;
        w.alphaParams = c.params;
        std::string const s = Write(w);
        EXPECT_EQ(c.ids, Ids(s));
        EXPECT_EQ(int(s.size()), w.sizeofAlphaChannelParameters());
    }

    StringWriter w;
    w.alphaParams = three;
    std::vector<Parsed> b = Split(Write(w));
    EXPECT_EQ(4u, b[0].size);
    // The literal is split after \x03 because a hex escape takes every hex digit that follows, and
    // A, b and c are hex digits.
    EXPECT_EQ(std::string("\x03" "Abc"), b[0].data);
    EXPECT_EQ(16u, b[1].at) << "no pad after a 1006 block of 16 bytes";
    EXPECT_EQ(12u, b[1].size);
    // The count 4 includes the terminating zero: three characters and the zero, two bytes apiece,
    // plus the 4-byte count give the 12 above. The explicit length 8 keeps the zeros inside the
    // literal.
    EXPECT_EQ(Be32(4) + std::string("\0A\0b\0c\0\0", 8), b[1].data);

    w.alphaParams = longest;
    b = Split(Write(w));
    // 255 characters and the terminator are 256 = 0x100 units, so the block holds 4 + 512 = 516
    // bytes, which is 2 * 258.
    EXPECT_EQ("00 00 01 00", Hex(b[1].data.substr(0, 4)));
    EXPECT_EQ(2u * 258, b[1].size);

    // Assigning the whole struct also drops the long name, which is why a single block is left.
    w.alphaParams = faint;
    w.alphaParams.colorSpace = 2;
    w.alphaParams.color[0] = 0x1234;
    w.alphaParams.colorIndicates = 2;
    b = Split(Write(w));
    ASSERT_EQ(1u, b.size());
    // In order: colour space 2, the colour set above, three colour words at their initial value,
    // opacity 50 = 0x32, the indicator (2 becomes 1) and a closing zero byte.
    EXPECT_EQ("00 02 12 34 00 FF 00 FF 00 FF 00 32 01 00", Hex(b[0].data));
}

// 1, 2 and 4 become 0, 1 and 2; the other values tried, 3 and -1, fall to 1. An indicator alone is
// enough to get the 1007 block written. It sits at offset 12, behind the colour space, four colour
// words and the opacity.
TEST(IgcFfPhotoshopWriter, IndicatorsMapBothWays)
{
    struct Case {
        int engine, file;
    } const cases[] = {{1, 0}, {2, 1}, {4, 2}, {3, 1}, {-1, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.engine);
        StringWriter w;
        w.alphaParams.colorIndicates = static_cast<signed char>(c.engine);
        std::vector<Parsed> const b = Split(Write(w));
        ASSERT_EQ(1u, b.size());
        EXPECT_EQ(c.file, (unsigned char)b[0].data[12]);
    }
}

TEST(IgcFfPhotoshopWriter, AWriterAtItsInitialValuesWritesNothing)
{
    StringWriter w;
    EXPECT_EQ(0, w.sizeofResources());
    EXPECT_EQ(1000 + 20000, w.writeResources());
    EXPECT_EQ("", w.bytes);
    // No piece is passed on at all, not even an empty one; the 21000 returned comes from begin and
    // end alone.
    EXPECT_EQ(0, w.pieces);
}

// A row of 5 pixels is 15 bytes, rounded up to 16, and three rows make 48. The block is 12 bytes
// of header, 28 of thumbnail fields and the 7 JPEG bytes padded to 8.
TEST(IgcFfPhotoshopWriter, ThumbnailHeaderAndOddJpegPad)
{
    StringWriter w;
    w.thumbnailRas = SmallRgb(5, 3);
    w.thumbnailJpeg = Buf(std::string("\xFF\xD8\x01\x02\xFF\xD9\x00", 7));
    EXPECT_EQ(40 + 8, w.sizeofThumbnail());
    std::vector<Parsed> const b = Split(Write(w));
    ASSERT_EQ(1u, b.size());
    EXPECT_EQ(1033, b[0].id);
    EXPECT_EQ(28u + 7 + 1, b[0].size) << "the pad counts in the size";
    // Format 1, 5 x 3, rows of 16 bytes, 48 in all, 7 compressed, 24 bits, 1 plane.
    EXPECT_EQ(Be32(1) + Be32(5) + Be32(3) + Be32(16) + Be32(48) + Be32(7) + Be16(24) + Be16(1),
              b[0].data.substr(0, 28));
    // The JPEG data itself ends in a zero, so the second zero is the pad. The compressed length 7
    // in the fields above is what tells them apart.
    EXPECT_EQ(std::string("\xFF\xD8\x01\x02\xFF\xD9\x00\x00", 8), b[0].data.substr(28));

    // No block without both the raster and the JPEG bytes.
    StringWriter none;
    none.thumbnailJpeg = w.thumbnailJpeg;
    EXPECT_EQ(0, none.sizeofThumbnail());
    EXPECT_EQ("", Write(none));
}

// Every combination of blocks: the bytes written are sizeofResources(), the
// block order is the writer's, and the reader finds what was written.
TEST(IgcFfPhotoshopWriter, SizesAreExactForEveryCombination)
{
    // The bits of the mask switch blocks on, except bit 2, which adds no block and changes the
    // lengths of names and data so that both parities are met.
    for (int mask = 0; mask < 256; ++mask) {
        SCOPED_TRACE(mask);
        bool const odd = (mask & 2) != 0;
        std::vector<int> order;
        // Fills either kind of writer with the same content. The expected ids are noted for the
        // first writer only, or the second call would append them again.
        auto const set = [&](IgcFfPhotoshopResourceWriter& w, bool note) {
            auto const expect = [&](int id) {
                if (note)
                    order.push_back(id);
            };
            if (mask & 1) {
                w.thumbnailRas = SmallRgb(2, 2);
                w.thumbnailJpeg = Buf(std::string("\xFF\xD8\xFF\xD9\x00", odd ? 5 : 4));
                expect(1033);
            }
            if (mask & 4) {
                w.dpi = IgcFXY(150, 75);
                expect(1005);
            }
            if (mask & 8) {
                // "Clip" makes the 2999 data 1 + 4 + 6 = 11 bytes, which needs a pad; "Odd" makes
                // it 10, which does not.
                w.clipPath = Square(odd ? "Clip" : "Odd");
                w.clipFlatness = 3.2;
                expect(2000);
                expect(2999);
            }
            if (mask & 16) {
                w.embeddedPaths[1] = Square("");
                w.embeddedPaths[3] = AllCurvesOfSquare();
                // The clipping path uses up id 2000 when it is there, so these two move on by one.
                expect((mask & 8) ? 2001 : 2000);
                expect((mask & 8) ? 2002 : 2001);
            }
            if (mask & 32) {
                std::strcpy(w.alphaParams.name, odd ? "Alpha 1" : "Mask");
                expect(1006);
                expect(1045);
            }
            if (mask & 64) {
                w.alphaParams.opacity = 80;
                expect(1007);
            }
            if (mask & 128) {
                w.colorProfile = Buf(std::string(odd ? 129 : 128, 'p'));
                expect(1039);
            }
        };
        StringWriter w;
        set(w, true);
        std::string const s = Write(w);
        EXPECT_EQ(order, Ids(s));

        // Prefilled with 0x55, so a pad or field that the writer skipped would show up in the
        // comparison as a byte that is not zero.
        IgcSmartPointer<IgcBufBase> const exact = Buf(std::string(s.size(), '\x55'));
        IgcFfMemoryPhotoshopResourceWriter mw(exact);
        set(mw, false);
        EXPECT_EQ(int(s.size()), mw.sizeofResources());
        EXPECT_EQ(int(s.size()), mw.writeResources());
        EXPECT_EQ(s, Str(exact));
    }
}

// The extremes the combinations above do not reach: path names of every
// parity up to the 255 kept, several contours with open ones, an empty
// profile, a JPEG of one byte. Write() checks the size against the bytes;
// the stream must split into whole blocks and name the paths as given.
TEST(IgcFfPhotoshopWriter, SizesAreExactAtTheEdges)
{
    // Three contours: the closed square, one open line, and a curve whose closing adds a line back
    // to its start.
    auto const shapes = [](char const* name) {
        IgcPath p = Square(name);
        p.moveto({0.1, 0.1});
        p.lineto({0.2, 0.1});  // left open
        p.moveto({0.5, 0.5});
        p.curveto({0.6, 0.5}, {0.6, 0.6}, {0.5, 0.6});
        p.closepath();
        return p;
    };
    for (size_t n : {0, 1, 2, 3, 254, 255, 300}) {
        SCOPED_TRACE(n);
        std::string const name(n, 'q');
        std::string const kept = name.substr(0, 255);
        StringWriter w(shapes(name.c_str()));
        w.embeddedPaths[4] = shapes((name + "e").c_str());
        w.clipFlatness = 250;
        w.colorProfile = Buf("");
        w.thumbnailRas = SmallRgb(1, 1);
        w.thumbnailJpeg = Buf("\xFF");
        std::vector<Parsed> const blocks = Split(Write(w));
        // Thumbnail, clipping path, its 2999 block, embedded path and profile. For n = 254 the
        // embedded name has 255 characters and differs from the clipping path's; for 255 and 300
        // both are cut to the same 255 characters, so the fallback name is due.
        ASSERT_EQ(5u, blocks.size());
        // An unnamed clipping path, or one whose kept name is the embedded
        // path's too, is written under a name of its own.
        std::string const clip = kept.empty() || kept == (name + "e").substr(0, 255) ? "Clipping Path" : kept;
        EXPECT_EQ(clip, blocks[1].name);
        EXPECT_EQ(char(clip.size()) + clip, blocks[2].data.substr(0, clip.size() + 1));
        EXPECT_EQ("00 00 00 00 00 01", Hex(blocks[2].data.substr(clip.size() + 1))) << "flatness 250 is zeros";
        EXPECT_EQ((name + "e").substr(0, 255), blocks[3].name);
        // One fill record, three length records, then a knot record per segment: four for the
        // square, one for the open line, two for the closed curve. That is 11 * 26 = 286 bytes.
        EXPECT_EQ(26u * (1 + 3 + 4 + 1 + 2), blocks[1].size);
        // An empty profile buffer still gets its block, with size 0; a writer with no profile set
        // writes none.
        EXPECT_EQ(0u, blocks[4].size);
        EXPECT_EQ(29u + 1, blocks[0].size) << "the JPEG's pad is counted";
    }
}

TEST(IgcFfPhotoshopWriter, MemoryContainerOfExactlyTheSizeIsFilled)
{
    auto const fill = [](IgcFfPhotoshopResourceWriter& w) {
        w.dpi = IgcFXY(72, 72);
        w.clipPath = Square("Path 1");
        std::strcpy(w.alphaParams.name, "A");
        w.colorProfile = Buf("odd");
    };
    StringWriter ref;
    fill(ref);
    std::string const want = Write(ref);

    IgcSmartPointer<IgcBufBase> const exact = Buf(std::string(want.size(), '\x55'));
    IgcFfMemoryPhotoshopResourceWriter w(exact);
    fill(w);
    EXPECT_EQ(int(want.size()), w.sizeofResources());
    EXPECT_EQ(int(want.size()), w.writeResources());
    EXPECT_EQ(want, Str(exact));

    // One byte short of the whole: the missing byte is the last one of the profile block, so the
    // overflow is met at the very end of the stream.
    IgcFfMemoryPhotoshopResourceWriter small(Buf(std::string(want.size() - 1, '\x55')));
    fill(small);
    ExpectThrow<IgcFfEx_PhotoshopBufferOverflow>([&] { small.writeResources(); },
                                                 "Buffer overflow while writing Photoshop resources");
}

// A container without a buffer is no error while there is nothing to write. The same writer throws
// as soon as a block is due.
TEST(IgcFfPhotoshopWriter, MemoryContainerWithoutBufferOverflows)
{
    IgcFfMemoryPhotoshopResourceWriter w{IgcSmartPointer<IgcBufBase>()};
    EXPECT_EQ(0, w.writeResources());
    w.dpi = IgcFXY(1, 1);
    ExpectThrow<IgcFfEx_PhotoshopBufferOverflow>([&] { w.writeResources(); });
}

}  // namespace

// Readers find the clipping path by the name its 2999 block gives: the
// writer names it apart from every embedded path, so that an unnamed
// clipping path beside unnamed (or alike named) embedded paths reads back
// as itself, and they as themselves.
TEST(IgcFfPhotoshopWriter, TheClippingPathIsNamedApartFromTheEmbeddedPaths)
{
    // Three segments against the squares' four: the segment count tells which path came back
    // where, whatever the names are.
    IgcPath const triangle = Polygon({{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}});
    struct Case {
        char const* clip;
        std::vector<std::string> embedded;  // names of embedded paths 0, 1, ...
        char const* written;
    } const cases[] = {
        {"", {}, "Clipping Path"},
        {"", {""}, "Clipping Path"},
        {"", {"", "Clipping Path"}, "Clipping Path 2"},
        {"", {"Clipping Path 2", "Clipping Path"}, "Clipping Path 3"},
        {"Outline", {"Outline"}, "Clipping Path"},
        {"Outline", {"", "Other"}, "Outline"},
    };
    // In the fourth case both "Clipping Path" and "Clipping Path 2" are taken, in reverse order,
    // so the search has to look at every embedded name before it settles on 3.
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " among " + testing::PrintToString(c.embedded));
        IgcPath clip = triangle;
        clip.name(c.clip);
        StringWriter w(clip);
        for (size_t i = 0; i < c.embedded.size(); ++i)
            w.embeddedPaths[i] = Square(c.embedded[i].c_str());
        std::string const s = Write(w);
        std::vector<Parsed> const blocks = Split(s);
        ASSERT_LE(2u, blocks.size());
        EXPECT_EQ(c.written, blocks[0].name);
        EXPECT_EQ(char(std::strlen(c.written)) + std::string(c.written), blocks[1].data.substr(0, std::strlen(c.written) + 1));
        EXPECT_STREQ(c.clip, w.clipPath.name()) << "the caller's path keeps its name";
        // Read back, the triangle is the clipping path and the squares the
        // embedded paths: by their segment counts.
        IgcFfMemoryPhotoshopResourceReader r(Buf(s));
        // Gives 0 unless there is exactly one contour, so a missing or merged path fails the count
        // as well.
        auto const segments = [](IgcPath const& p) {
            std::vector<Contour> const k = Contours(p);
            return k.size() == 1 ? k[0].segs.size() : size_t(0);
        };
        EXPECT_EQ(3u, segments(r.clipPath()));
        IgcPath embedded[IgcFfPhotoshopResourceReader::EmbeddedPathMax];
        r.getEmbeddedPath(embedded);
        for (size_t i = 0; i < c.embedded.size(); ++i)
            EXPECT_EQ(4u, segments(embedded[i])) << i;
    }
}
