// The resource reader over hand-made streams: block framing, every id it
// keeps, the sorting of paths, the walk's one run (also from two threads),
// and short and hostile blocks, which end the walk and keep what came before.

#include "IgcFfPhotoshopKit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace IgcFfPsKit;
using IgcFfFormatKit::ExpectDefined;

namespace {

// Placed after a block under test, this one shows whether the walk got past it: dpi() gives (72,
// 72) if it did and (0, 0) if it stopped earlier.
std::string const Dpi72 = Block(1005, "", Resolution(72, 72));

// A closed square path block of the given name.
std::string SquareBlock(int id, std::string const& name, int32_t at = One / 4)
{
    // The first knot lies at (at, at), so FirstX gives at / 2^24 and a different `at` per square
    // is enough to tell them apart.
    Fixed const a{at, at}, b{One - at, at}, c{One - at, One - at}, d{at, One - at};
    std::string data = FillRecord() + LengthRecord(0, 4);
    for (Fixed const& p : {a, b, c, d})
        data += KnotRecord(2, p, p, p);
    return Block(id, name, data);
}

// The x of the first point of the path's first contour: tells squares apart.
double FirstX(IgcPath const& p)
{
    // -1 stands for "no path". It cannot be mistaken for a square, as the squares here all start
    // at a positive x.
    std::vector<Contour> const c = Contours(p);
    return c.empty() || c[0].segs.empty() ? -1 : c[0].segs[0].a.x;
}

std::string Thumb(std::string const& header, std::string const& jpeg = "\xFF\xD8\xFF\xD9")
{
    return header + jpeg;
}
// 28 bytes: six 32-bit words and two 16-bit ones. The rejection test below changes the first word,
// the 16-bit value at offset 24 and the one at offset 26, each of which must match for the
// thumbnail to be accepted.
std::string const GoodThumbHeader = Be32(1) + Be32(2) + Be32(2) + Be32(8) + Be32(16) + Be32(4) + Be16(24) + Be16(1);

TEST(IgcFfPhotoshopReader, AStreamNotStarting8BIMGivesNothing)
{
    // A wrong signature before an otherwise good block, plain text, and a stream shorter than a
    // signature. Each query must then give its empty value and not raise.
    for (std::string const& s : {std::string("8BIN") + Dpi72.substr(4), std::string("junk that is no block"),
                                std::string("8BI")}) {
        IgcFfMemoryPhotoshopResourceReader r(Buf(s));
        EXPECT_EQ(IgcFXY(0, 0), r.dpi());
        EXPECT_EQ(0, r.clipPath().len());
        EXPECT_EQ(-1, r.offsetToThumbnail());
        EXPECT_TRUE(r.iptcRecord().isNull());
        EXPECT_EQ(0, r.pathCount);
    }
}

// Names of every parity and odd data sizes, each followed by a resolution
// block that is found only when the padding was taken right.
TEST(IgcFfPhotoshopReader, NameAndDataPaddingIsTaken)
{
    // The length byte counts towards the even length: "ab" takes 1 + 2 bytes and one pad, "abc"
    // takes 1 + 3 and none. 255 is the longest name the length byte can hold, and 254 the longest
    // that needs a pad.
    for (std::string const& name : std::vector<std::string>{"", "a", "ab", "abc", std::string(254, 'x'), std::string(255, 'y')})
        for (std::string const data : {"", "1", "12", "123"}) {
            SCOPED_TRACE(testing::Message() << name.size() << " " << data.size());
            IgcFfMemoryPhotoshopResourceReader r(Buf(Block(4000, name, data) + Dpi72));
            EXPECT_EQ(IgcFXY(72, 72), r.dpi());
        }
    // The name of a path block is its path's name.
    IgcFfMemoryPhotoshopResourceReader r(Buf(SquareBlock(2000, "ab") + Dpi72));
    IgcPath paths[5];
    // This query is made for the walk alone; the embedded paths are fetched after it.
    r.dpi();
    r.getEmbeddedPath(paths);
    EXPECT_STREQ("ab", paths[0].name());
    EXPECT_EQ(IgcPath_types::EvenOdd, paths[0].fill());
}

TEST(IgcFfPhotoshopReader, ResolutionIs16_16WhateverTheUnits)
{
    // 0x012C8000 is 300 + 0x8000 / 65536 = 300.5, and 0x00480001 is 72 + 1 / 65536. The unit words
    // 2 and 3 differ from the 1 used elsewhere and must not change the result.
    std::string const d = Be32(0x012C8000) + Be16(2) + Be16(3) + Be32(0x00480001) + Be16(2) + Be16(3);
    IgcFfMemoryPhotoshopResourceReader r(Buf(Block(1005, "", d)));
    EXPECT_EQ(IgcFXY(300.5, 72 + 1 / 65536.0), r.dpi());
}

TEST(IgcFfPhotoshopReader, ThumbnailUnderEitherIdPointsAtItsJpeg)
{
    for (int id : {1033, 1036}) {
        SCOPED_TRACE(id);
        std::string const s = Dpi72 + Block(id, "", Thumb(GoodThumbHeader));
        IgcFfMemoryPhotoshopResourceReader r(Buf(s));
        int const at = r.offsetToThumbnail();
        // The offset counts from the start of the stream: the resolution block, then 12 bytes of
        // block header (signature 4, id 2, empty name 2, size 4), then the 28-byte thumbnail
        // header.
        ASSERT_EQ(int(Dpi72.size()) + 12 + 28, at);
        EXPECT_EQ("\xFF\xD8", s.substr(size_t(at), 2));
        // Id 1036 sets the flag and 1033 leaves it at 0; both use the same header layout.
        EXPECT_EQ(id == 1036 ? 1 : 0, r.thumbnailIsNew);
    }
}

TEST(IgcFfPhotoshopReader, AnotherThumbnailHeaderRecordsNothingAndIsLogged)
{
    // One deviation per entry: the first word, the two trailing 16-bit values, and JPEG data that
    // does not begin with FF D8. All are long enough to be read, so unlike a short block they do
    // not end the walk.
    std::string bad[] = {
        Thumb(Be32(2) + GoodThumbHeader.substr(4)),
        Thumb(GoodThumbHeader.substr(0, 24) + Be16(32) + Be16(1)),
        Thumb(GoodThumbHeader.substr(0, 24) + Be16(24) + Be16(3)),
        Thumb(GoodThumbHeader, "\xFF\xD9\xFF\xD9"),
    };
    for (std::string const& t : bad) {
        LogCapture log;
        IgcFfMemoryPhotoshopResourceReader r(Buf(Block(1033, "", t) + Dpi72));
        EXPECT_EQ(-1, r.offsetToThumbnail());
        EXPECT_EQ(IgcFXY(72, 72), r.dpi()) << "the walk goes on";
        EXPECT_EQ(1, log.count("Unrecognized thumbnail"));
    }
    // An earlier recognised thumbnail stays.
    std::string const s = Block(1036, "", Thumb(GoodThumbHeader)) + Block(1033, "", bad[0]);
    // The rejected 1033 block comes last, so this would fail if a rejection reset the offset or
    // the flag set by the 1036 block.
    IgcFfMemoryPhotoshopResourceReader r(Buf(s));
    EXPECT_EQ(12 + 28, r.offsetToThumbnail());
    EXPECT_EQ(1, r.thumbnailIsNew);
}

TEST(IgcFfPhotoshopReader, NoThumbnailGivesMinusOne)
{
    IgcFfMemoryPhotoshopResourceReader r(Buf(Dpi72));
    EXPECT_EQ(-1, r.offsetToThumbnail());
}

TEST(IgcFfPhotoshopReader, PathsAreSortedIntoClippingPathAndOthers)
{
    struct Case {
        char const* what;
        std::string stream;
        double clipX;                 // -1: no clipping path
        std::vector<double> others;   // first x of each embedded path
        int pathCount;
    };
    // The same position in file units and as a fraction. k / 64 is exact in both, so k = 3 is
    // written as 3 * 2^18 and read as 0.046875.
    auto const at = [](int k) { return k * One / 64; };
    auto const x = [](int k) { return k / 64.0; };
    std::string seven;
    std::vector<double> firstFive;
    // Ids run from 2000 to 2006. Only five embedded paths can be fetched, so the last two are
    // dropped, yet pathCount still reports 7.
    for (int k = 1; k <= 7; ++k) {
        seven += SquareBlock(1999 + k, "", at(k));
        if (k <= 5)
            firstFive.push_back(x(k));
    }
    // The clip name is matched against paths on either side of the 2999 block, so the order of the
    // blocks must not matter. pathCount takes in every path block read, also the clipping path and
    // an earlier one of the same name that it replaced: C, D, C gives one clipping path, one other
    // path and a count of 3.
    Case const cases[] = {
        {"no 2999: every path is ordinary", SquareBlock(2000, "A", at(1)) + SquareBlock(2001, "B", at(2)), -1,
         {x(1), x(2)}, 2},
        {"2999 naming no path", Block(2999, "", ClipInfo("Z")) + SquareBlock(2000, "A", at(1)), -1, {x(1)}, 1},
        {"two paths of the clip name: the later wins, neither is among the others",
         SquareBlock(2000, "C", at(1)) + SquareBlock(2001, "D", at(2)) + SquareBlock(2002, "C", at(3)) +
             Block(2999, "", ClipInfo("C")),
         x(3), {x(2)}, 3},
        {"seven unnamed paths without 2999", seven, -1, firstFive, 7},
        {"2999 and three paths, the second named",
         Block(2999, "", ClipInfo("Clip")) + SquareBlock(2000, "", at(1)) + SquareBlock(2001, "Clip", at(2)) +
             SquareBlock(2002, "", at(3)),
         x(2), {x(1), x(3)}, 3},
        {"an empty clip name names unnamed paths",
         SquareBlock(2000, "", at(1)) + SquareBlock(2001, "N", at(2)) + Block(2999, "", ClipInfo("")), x(1),
         {x(2)}, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcFfMemoryPhotoshopResourceReader r(Buf(c.stream));
        EXPECT_DOUBLE_EQ(c.clipX, FirstX(r.clipPath()));
        IgcPath paths[5];
        r.getEmbeddedPath(paths);
        // All five slots are checked, so a path left in a slot that should be empty fails as well.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ(i < c.others.size() ? c.others[i] : -1, FirstX(paths[i])) << i;
        EXPECT_EQ(c.pathCount, r.pathCount);
    }
}

TEST(IgcFfPhotoshopReader, ClipFlatnessNeedsSixBytesAfterTheName)
{
    // The name alone is enough to pick the clipping path; the flatness stays 0 unless six bytes
    // follow the name, with the pad counted. In the first case 00 01 80 00 is 1 + 0x8000 / 65536 =
    // 1.5.
    struct Case {
        std::string data;
        double flatness;
    } const cases[] = {
        {ClipInfo("C", std::string("\0\x01\x80\0", 4)), 1.5},
        {std::string("\x01" "C"), 0},
        {std::string("\x01" "C\0\x01\x80\0", 6), 0},  // four bytes after the name
        // Five and the pad make six: the flatness is read.
        {std::string("\x01" "C\0\x01\x80\0\0", 7), 1.5},
        {std::string("\x01" "C\0\x03\xFF\0\0\0", 8), 4.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.data.size());
        IgcFfMemoryPhotoshopResourceReader r(Buf(Block(2999, "", c.data) + SquareBlock(2000, "C") + Dpi72));
        EXPECT_EQ(1, r.clipPath().len());
        EXPECT_DOUBLE_EQ(c.flatness, r.clipFlatness);
        // Missing flatness bytes do not end the walk, so the resolution block is still reached.
        EXPECT_EQ(IgcFXY(72, 72), r.dpi());
    }
}

TEST(IgcFfPhotoshopReader, PathBlockSizesMustBeWholeRecords)
{
    // 27 bytes (padded 28): logged, and the walk ends there.
    {
        // A path record has 26 bytes and the padded size is what must be a multiple of it: 28 is
        // not. The walk stops at B, so path A stays while C and the resolution are never seen.
        LogCapture log;
        std::string const s =
            SquareBlock(2000, "A") + Block(2001, "B", Zeros(27)) + SquareBlock(2002, "C") + Dpi72;
        IgcFfMemoryPhotoshopResourceReader r(Buf(s));
        EXPECT_EQ(IgcFXY(0, 0), r.dpi());
        EXPECT_EQ(1, r.pathCount);
        IgcPath paths[5];
        r.getEmbeddedPath(paths);
        EXPECT_STREQ("A", paths[0].name());
        EXPECT_EQ(1, log.count("Bad Photoshop path"));
    }
    // 25 bytes (padded 26): one record whose last byte is the pad.
    {
        // Cutting the 26-byte record to 25 makes Block add a zero pad, which stands in for the
        // missing last byte.
        std::string const s = Block(2000, "A", LengthRecord(0, 0).substr(0, 25)) + Dpi72;
        IgcFfMemoryPhotoshopResourceReader r(Buf(s));
        EXPECT_EQ(IgcFXY(72, 72), r.dpi());
        EXPECT_EQ(1, r.pathCount);
    }
}

TEST(IgcFfPhotoshopReader, AlphaChannelParameters)
{
    // 12 bytes, to which an indicator byte and a zero are added, making 14 per channel. The three
    // entries differ only in their indicators 2, 0 and 1, so the expected 4 shows that the first
    // entry is kept.
    std::string const entry = Be16(3) + Be16(0x1111) + Be16(0x2222) + Be16(0x3333) + Be16(0x4444) + Be16(60);
    std::string const three = entry + std::string("\x02\x00", 2) + entry + std::string("\x00\x00", 2) + entry +
                              std::string("\x01\x00", 2);
    // The literal after \x05 is split because A is a hex digit and would otherwise be taken into
    // the escape. The block lists two names, and the first is the one kept.
    IgcFfMemoryPhotoshopResourceReader r(Buf(Block(1007, "", three) + Block(1006, "", "\x05" "Alpha\x03Two") + Dpi72));
    alphaChannelParams const a = r.alphaParameters();
    EXPECT_EQ(3, a.colorSpace);
    EXPECT_EQ(0x1111, a.color[0]);
    EXPECT_EQ(0x4444, a.color[3]);
    EXPECT_EQ(60, a.opacity);
    EXPECT_EQ(4, a.colorIndicates) << "the first entry's indicator 2";
    EXPECT_STREQ("Alpha", a.name);
    EXPECT_EQ(IgcFXY(72, 72), r.dpi());

    // Indicators 0, 1 and 2 become the single bits 1, 2 and 4; any other value tried here becomes
    // 0.
    struct Ind {
        int file, engine;
    } const inds[] = {{0, 1}, {1, 2}, {2, 4}, {3, 0}, {255, 0}};
    for (Ind const& i : inds) {
        std::string e = entry;
        e += char(i.file);
        e += '\0';
        IgcFfMemoryPhotoshopResourceReader q(Buf(Block(1007, "", e)));
        EXPECT_EQ(i.engine, q.alphaParameters().colorIndicates) << i.file;
    }
}

TEST(IgcFfPhotoshopReader, UnicodeAlphaNames)
{
    // Builds a count followed by two bytes per character, high byte first. The count is passed
    // separately so that it can disagree with the text.
    auto const wide = [](std::string const& s, uint32_t count) {
        std::string d = Be32(count);
        for (char c : s)
            d += std::string{'\0', c};
        return d;
    };
    // The name ends at the first of three limits: a zero character, the count, or 255 characters.
    // Each character is folded into one byte by or-ing its halves, so 01 40 gives 0x41.
    struct Case {
        char const* what;
        std::string data;
        std::string name;
    } const cases[] = {
        {"terminated", wide("Mask", 5) + Zeros(2), "Mask"},
        {"stops at the terminator", wide("Ab", 9) + Zeros(2) + wide("Cd", 0), "Ab"},
        {"stops at the count", wide("Abcd", 2), "Ab"},
        {"the high byte is or-ed in", Be32(1) + std::string("\x01\x40", 2), "\x41"},
        {"more than 255 keep the first 255", wide(std::string(300, 'w'), 301) + Zeros(2), std::string(255, 'w')},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcFfMemoryPhotoshopResourceReader r(Buf(Block(1045, "", c.data) + Dpi72));
        EXPECT_EQ(c.name, r.alphaParameters().name);
        EXPECT_EQ(IgcFXY(72, 72), r.dpi());
    }
    // 1006 and 1045 write the same name: the later wins.
    IgcFfMemoryPhotoshopResourceReader r(Buf(Block(1045, "", wide("Wide", 4)) + Block(1006, "", "\x04" "Byte")));
    EXPECT_STREQ("Byte", r.alphaParameters().name);
    IgcFfMemoryPhotoshopResourceReader q(Buf(Block(1006, "", "\x04" "Byte") + Block(1045, "", wide("Wide", 4))));
    EXPECT_STREQ("Wide", q.alphaParameters().name);
}

TEST(IgcFfPhotoshopReader, IptcKeepsItsPadAndAnEmptyProfileIsIgnored)
{
    // The IPTC record has a size of 3 but is kept with its pad, hence four bytes.
    IgcFfMemoryPhotoshopResourceReader r(Buf(Block(1028, "", "abc") + Block(1039, "", "") + Dpi72));
    EXPECT_EQ(std::string("abc\0", 4), Str(r.iptcRecord()));
    EXPECT_TRUE(r.iccProfile().isNull());
    IgcFfMemoryPhotoshopResourceReader q(Buf(Block(1039, "", "prof") + Block(1028, "", "")));
    EXPECT_EQ("prof", Str(q.iccProfile()));
    // Empty blocks are treated differently by id: an empty IPTC block gives a buffer of 0 bytes,
    // while an empty profile block gives a null pointer.
    EXPECT_FALSE(q.iptcRecord().isNull());
    EXPECT_EQ(0, q.iptcRecord()->bytes());
}

TEST(IgcFfPhotoshopReader, TwoQueriesWalkOnce)
{
    CountingReader r(Dpi72 + SquareBlock(2000, "A"));
    EXPECT_EQ(IgcFXY(72, 72), r.dpi());
    // The path is not a clipping path, as no 2999 block names it. A query that finds nothing must
    // not cause a second walk either.
    EXPECT_EQ(0, r.clipPath().len());
    r.alphaParameters();
    r.iptcRecord();
    r.offsetToThumbnail();
    r.iccProfile();
    EXPECT_EQ(1, r.walks.load());
}

// Run under ThreadSanitizer too: the flag publishes the walk's items.
TEST(IgcFfPhotoshopReader, TwoThreadsQueryingAtOnceWalkOnce)
{
    // Two hundred path blocks make the walk long enough for the two threads to meet in it. The
    // 2999 block comes after them, so the clipping path is known only near the end.
    std::string big;
    for (int k = 0; k < 200; ++k)
        big += SquareBlock(2000 + k, "P" + std::to_string(k));
    big += Block(2999, "", ClipInfo("P150", std::string("\0\x02\x80\0", 4))) + Dpi72;
    for (int round = 0; round < 20; ++round) {
        // A reader walks just once in its life, so each round needs a new one.
        CountingReader r(big);
        std::atomic<int> go{0};
        IgcFXY dpi[2];
        int clipLen[2] = {0, 0};
        double flat[2] = {0, 0};
        auto const query = [&](int i) {
            // Each thread reports in and spins until both have, so that the first queries start as
            // close together as possible.
            go.fetch_add(1);
            while (go.load() < 2) {
            }
            dpi[i] = r.dpi();
            clipLen[i] = r.clipPath().len();
            // clipFlatness is a plain member that starts no walk, so it may be read only after
            // this thread's own queries have returned.
            flat[i] = r.clipFlatness;
        };
        std::thread a(query, 0), b(query, 1);
        a.join();
        b.join();
        EXPECT_EQ(1, r.walks.load());
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(IgcFXY(72, 72), dpi[i]);
            EXPECT_EQ(1, clipLen[i]);
            EXPECT_DOUBLE_EQ(2.5, flat[i]);
        }
        EXPECT_EQ(200, r.pathCount);
    }
}

// A handled block shorter than the fields its id reads, or any block
// running past the stream, ends the walk; what came before stays.
TEST(IgcFfPhotoshopReader, ShortBlocksEndTheWalk)
{
    // The IPTC block in front must survive, and the resolution block behind must stay unread,
    // which is what dpi() of (0, 0) confirms.
    std::string const before = Block(1028, "", "kept");
    std::string const after = Dpi72;
    // The two huge sizes are chosen to overflow: the block's data starts at 28, and 28 +
    // 0xFFFFFFF0 wraps to 12 in 32 bits, which would look as if it fitted. The strings with too
    // few bytes must leave the name empty, not partly filled.
    struct Case {
        char const* what;
        std::string block;
    } const cases[] = {
        {"resolution of 14", Block(1005, "", Zeros(14))},
        {"thumbnail of 28", Block(1033, "", GoodThumbHeader)},
        {"display parameters of 12", Block(1007, "", Zeros(12))},
        {"1006 of 0", Block(1006, "", "")},
        {"1006 shorter than its string", Block(1006, "", "\x09" "abc")},
        {"1045 shorter than its count", Block(1045, "", Zeros(2))},
        {"1045 shorter than its string", Block(1045, "", Be32(5) + std::string("\0a\0b", 4))},
        {"2999 of 0", Block(2999, "", "")},
        {"2999 shorter than its name", Block(2999, "", "\x08" "ab")},
        {"size past the stream", Block(4000, "", "xy", 1000)},
        {"huge IPTC", Block(1028, "", "", 0xFFFFFFF0u)},
        {"huge path", Block(2000, "", "", 0xFFFFFFFEu)},
        {"size cut off", std::string("8BIM\x03\xED\0\0\0\0", 10)},
        {"name cut off", std::string("8BIM\x03\xED\x05" "ab", 9)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const s = before + c.block;
        // With the following block present, and with the stream ending in
        // the short block (the container's length, not the data, bounds it).
        for (std::string const& stream : {s + after, s}) {
            IgcFfMemoryPhotoshopResourceReader r(Buf(stream));
            // Ending the walk is not an error for the caller: the queries return what was read and
            // raise nothing.
            IgcFfFormatKit::NoThrow([&] {
                EXPECT_EQ("kept", Str(r.iptcRecord()));
                EXPECT_EQ(IgcFXY(0, 0), r.dpi());
                EXPECT_STREQ("", r.alphaParameters().name);
                EXPECT_EQ(0, r.pathCount);
            });
        }
    }
}

// Every cut, bit flip and extreme header byte of a full stream: each query
// answers or raises an engine exception, and nothing reads out of bounds.
TEST(IgcFfPhotoshopReader, HostileStreamsAreSafe)
{
    // Holds a block for each kind of data the queries return, with odd and even sizes and names,
    // so that the damage reaches every parsing branch and its padding.
    std::string const full = Block(1033, "", Thumb(GoodThumbHeader)) + Dpi72 + SquareBlock(2000, "Clip") +
                             Block(2999, "", ClipInfo("Clip", std::string("\0\x01\x80\0", 4))) +
                             SquareBlock(2001, "") + Block(1006, "", "\x02" "Al") +
                             Block(1045, "", Be32(3) + std::string("\0A\0l\0\0", 6)) +
                             Block(1007, "", Zeros(14)) + Block(1028, "", "iptc!") + Block(1039, "", "icc");
    for (std::string const& s : IgcFfFormatKit::HostileCopies(full, 64)) {
        IgcFfMemoryPhotoshopResourceReader r(Buf(s));
        // The reader is built outside this check, so taking the buffer must not raise whatever the
        // bytes are; only the queries may.
        ExpectDefined([&] {
            r.clipPath();
            r.dpi();
            r.alphaParameters();
            r.iptcRecord();
            r.offsetToThumbnail();
            r.iccProfile();
            IgcPath paths[5];
            r.getEmbeddedPath(paths);
        });
    }
}

}  // namespace
