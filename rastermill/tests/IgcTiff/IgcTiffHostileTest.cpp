// Hostile directories: every one ends in a defined engine exception (or a
// sound directory), never a crash, a hang or a buffer sized from a field.

#include "IgcTiffTestKit.h"

#include <random>

namespace {

using namespace IgcTiffTestKit;
using Entries = std::vector<TiffMaker::Entry>;

// What opening the stream raises: "" when it opens.
std::string Open(std::string const& bytes, bool lenient = false, bool writeable = false)
{
    // The smart pointer lives inside the step, so each call opens and lets go of a stream of its
    // own.
    return Thrown([&] {
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(bytes, writeable), 0, lenient);
    });
}

// Builds a one-directory stream. The eight bytes padded after the header sit at position 8, which
// the callers name as their strip or tile position. An entryCount other than -1 is handed to the
// directory writer, so that a directory can claim more entries than it has.
std::string Stream(bool big, std::function<Entries(TiffMaker&)> entries, int entryCount = -1)
{
    TiffMaker t(big);
    t.pad(8);
    Entries const e = entries(t);
    t.first(t.ifd(e, 0, entryCount));
    return t.bytes();
}

// Runs seven damaged streams in both byte orders, strict and lenient, 28 openings in all: leniency
// must not let them through. The first claims 65,535 entries, which at 12 bytes each would need
// 786,420 bytes of a file far shorter than that.
TEST(IgcTiffHostile, FieldsThatReachPastTheFile)
{
    char const* eof = "Unexpected end of file";
    struct Case {
        char const* name;
        std::function<std::string(bool)> make;
        char const* text;  // a prefix of the message
    } const cases[] = {
        {"entry count past the end",
         [](bool big) { return Stream(big, [](TiffMaker& t) { return t.greyImage(2, 2, 8); }, 65535); }, eof},
        {"huge value count",
         [](bool big) {
             return Stream(big, [](TiffMaker& t) {
                 Entries e = t.greyImage(2, 2, 8);
                 // 0x40000000 values of 4 bytes make 2^32 bytes, which is 0 when cut to 32 bits. A
                 // size check done in 32 bits would let this count pass, though only 8 bytes are
                 // supplied.
                 e[5] = TiffMaker::Entry{273, 4, 0x40000000u, t.u32(8) + t.u32(8)};
                 return e;
             });
         },
         "Bad TIFF tag"},
        {"count x width past 32 bits",
         [](bool big) {
             return Stream(big, [](TiffMaker& t) {
                 Entries e = t.greyImage(2, 2, 8);
                 // Here the product is 0x3FFFFFFFC, whose low 32 bits are 0xFFFFFFFC.
                 e[5] = TiffMaker::Entry{273, 4, 0xFFFFFFFFu, t.u32(8) + t.u32(8)};
                 return e;
             });
         },
         "Bad TIFF tag"},
        {"value position past the end",
         [](bool big) {
             TiffMaker t(big);
             Entries e = t.greyImage(2, 2, 8);
             // Ten digits and the terminator are 11 bytes, too many for the entry's 4-byte field,
             // so the field holds a position that can be changed.
             e.push_back(t.ascii(305, "0123456789", 11));
             t.first(t.ifd(e));
             std::string s = t.bytes();
             // The Software entry is the last: point its value far away.
             TiffReader const r(s);
             // Steps over the 2-byte entry count and nine 12-byte entries, then over the tag, type
             // and count (8 bytes) of the tenth, to reach its value field.
             uint32_t const at = r.first() + 2 + 12 * 9 + 8;
             // 0xFFFFFFF0 plus 11 bytes ends at 0xFFFFFFFB, so the range passes the end of the
             // file without wrapping round 32 bits.
             t.patch32(at, 0xFFFFFFF0u);
             return t.bytes();
         },
         "Bad TIFF tag"},
        {"first IFD past the end",
         [](bool big) {
             TiffMaker t(big);
             t.first(0x7FFFFFF0u);
             // Makes the stream longer than eight bytes. A bare header would count as an empty
             // file and never get as far as the directory position.
             t.pad(8);
             return t.bytes();
         },
         eof},
        {"SubIFD past the end",
         [](bool big) {
             return Stream(big, [](TiffMaker& t) {
                 Entries e = t.greyImage(2, 2, 8);
                 // A single LONG fits the entry's own field, so the bad position is the SubIFD's,
                 // not that of the value array.
                 e.push_back(t.longs(330, {0xFFFFFFF0u}));
                 return e;
             });
         },
         eof},
        {"SubIFDs naming their own directory",
         [](bool big) {
             TiffMaker t(big);
             t.pad(8);
             Entries e = t.greyImage(2, 2, 8);
             // The directory's position has to be known before it is written, as it is one of its
             // own values. It is the current end rounded up to an even number, and the check after
             // ifd() confirms the guess.
             uint32_t const self = t.here() + (t.here() & 1);
             e.push_back(t.longs(330, {self}));
             uint32_t const at = t.ifd(e);
             EXPECT_EQ(self, at);
             t.first(at);
             return t.bytes();
         },
         "File is corrupt"},
    };
    for (bool big : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            std::string const bytes = c.make(big);
            for (bool lenient : {false, true}) {
                std::string const got = Open(bytes, lenient);
                // rfind with start 0 can match at the beginning only, so a result of 0 means that
                // the message starts with the expected text. An empty string, for a stream that
                // opened, fails it.
                EXPECT_EQ(0u, got.rfind(c.text, 0)) << got;
            }
        }
    }
}

TEST(IgcTiffHostile, HugeGeometryAllocatesNothingFromIt)
{
    for (bool big : {false, true}) {
        // One row per strip and separate planes call for 4,294,967,295 x 65,535 strips, about 2.8
        // x 10^14, while the directory lists two offsets. Nothing may be allocated from the first
        // number.
        std::string const bytes = Stream(big, [](TiffMaker& t) {
            return Entries{t.longs(256, {0xFFFFFFFFu}), t.longs(257, {0xFFFFFFFFu}), t.shorts(258, {0xFFFF}),
                           t.shorts(259, {1}), t.shorts(262, {1}), t.longs(273, {8, 8}),
                           t.shorts(277, {0xFFFF}), t.longs(278, {1}), t.shorts(284, {2})};
        });
        auto f = IgcTiffMemFile::Make(bytes, true);
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
        IgcTiffDir* d = t->dir(0);
        // Estimated only for the strips that have an offset.
        EXPECT_EQ(2u, d->stripByteCounts_.count());
        // One row is 4,294,967,295 x 65,535 / 8 bytes, about 3.5 x 10^13. That does not fit a
        // 32-bit byte count, so the estimate is expected at the largest value.
        EXPECT_EQ(0xFFFFFFFFu, d->stripByteCounts_[0]);
        EXPECT_GT(d->numberOfStrips(), int64_t(0xFFFFFFFFu));
        EXPECT_GT(d->scanlineSize(), 0);
        // Writing it back would need billions of offsets: refused, nothing grows.
        d->software_.set("changed");
        // The refusal has to come before the offsets array is extended, hence the check that it
        // still holds two values.
        EXPECT_EQ(0u, Thrown([&] { d->writeDir(nullptr); }).rfind("Strip number range error", 0));
        EXPECT_EQ(2u, d->stripOffsets_.count());
        // The refused write leaves the directory changed, and the file is writeable, so the mark
        // is cleared before t goes out of scope.
        d->dirtyTags(false);
        d->offset(1);
    }
}

TEST(IgcTiffHostile, HugeTileGridsCountWithoutOverflow)
{
    // Tiles of 1 x 1 over a width, length and depth of 2^32 - 1 each make about 7.9 x 10^28 tiles.
    // Width times length alone, 1.8 x 10^19, already passes the int64_t limit of 9.2 x 10^18, so
    // the count has to stop at the limit part way through.
    std::string const bytes = Stream(false, [](TiffMaker& t) {
        return Entries{t.longs(256, {0xFFFFFFFFu}), t.longs(257, {0xFFFFFFFFu}), t.shorts(258, {8}),
                       t.shorts(262, {1}), t.longs(322, {1}), t.longs(323, {1}), t.longs(324, {8}),
                       t.longs(325, {1}), t.longs(32997, {0xFFFFFFFFu})};
    });
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(bytes, false), 0, false);
    EXPECT_TRUE(t->dir(0)->isTiled());
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), t->dir(0)->numberOfTiles());
}

// Random corruption of a valid stream with SubIFDs and three directories:
// each variant opens or fails with an engine exception, under the
// sanitizers, in bounded time.
TEST(IgcTiffHostile, CorruptedStreamsFailCleanly)
{
    for (bool big : {false, true}) {
        TiffMaker t(big);
        // Sixteen bytes at position 8 hold the pixels of the 4 x 4 image. The two smaller images
        // use the same bytes.
        t.pad(16);
        // Written first, because the first directory needs the position of its SubIFD as a value.
        uint32_t const sub = t.ifd(t.greyImage(2, 2, 8));
        Entries first = t.greyImage(4, 4, 8);
        first.push_back(t.longs(330, {sub}));
        first.push_back(t.ascii(305, "some software", 14));
        first.push_back(t.rational(282, 72, 1));
        uint32_t const a = t.ifd(first);
        // Taken while the first directory is still the last one written. The word is filled in
        // with the second directory's position once that is known, which chains the two.
        uint32_t const aNext = t.lastNextWord();
        uint32_t const b = t.ifd(t.greyImage(3, 3, 8));
        t.first(a);
        t.patch32(aNext, b);
        std::string const good = t.bytes();
        // The undamaged stream must open, or the rounds below would say nothing about the damage.
        ASSERT_EQ("", Open(good));
        // Fixed seeds, one for each byte order, bring a failing round back on the next run.
        std::mt19937 rng(big ? 7 : 11);
        int opened = 0;
        for (int round = 0; round < 3000; ++round) {
            std::string s = good;
            int const flips = 1 + int(rng() % 4);
            for (int i = 0; i < flips; ++i) {
                // The mark and version in bytes 0 to 3 are spared, as damage there would end most
                // rounds at the header. The first-directory position can be hit.
                size_t const at = 4 + rng() % (s.size() - 4);
                // About a third of the changes write 0xFF, which makes very large counts,
                // positions and sizes more frequent than random bytes would.
                s[at] = char(rng() % 3 == 0 ? 0xFF : rng());
            }
            // One round in eight is also cut short, to any length from 0 to one byte less than the
            // whole.
            if (rng() % 8 == 0)
                s.resize(rng() % s.size());
            // Open() catches engine exceptions and returns their text, so a round counts when that
            // text is empty. Another kind of exception would leave the test as a failure.
            opened += Open(s, rng() % 2 == 0, rng() % 2 == 0).empty();
        }
        // If no variant opened, the damage would have exercised refusals only.
        EXPECT_GT(opened, 0);
    }
}

}  // namespace

// A tile of no bytes (BitsPerSample 0) fills a buffer sized by tileSize()
// with nothing, though its stored tile holds 64 bytes.
TEST(IgcTiffHostile, TileOfNoBytesReadsNone)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        std::string const bytes = Stream(big, [](TiffMaker& t) {
            return Entries{t.longs(256, {16}),  t.longs(257, {16}),  t.shorts(258, {0}),
                           t.shorts(259, {1}),  t.shorts(262, {1}),  t.longs(322, {16}),
                           t.longs(323, {16}),  t.longs(324, {8}),   t.longs(325, {64})};
        });
        // The tile is said to take 64 bytes from position 8. The added bytes make sure that this
        // range lies inside the file, so the reads cannot fail merely for lack of data.
        std::string padded = bytes;
        padded.resize(bytes.size() + 64);
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(padded, false), 0, false);
        IgcTiffDir* d = t->dir(0);
        ASSERT_EQ(0, d->tileSize());
        // tileSize() is 0, but the buffer gets one marked byte: data() is then a real pointer, and
        // a single byte written would show.
        std::vector<unsigned char> buf(1, 0xAB);
        EXPECT_EQ("", Thrown([&] { d->readTile(buf.data(), 0, 0, 0, 0); }));
        // The size -1 must not turn into a length either: no exception, and the marked byte stays.
        EXPECT_EQ("", Thrown([&] { d->readEncodedTile(0, buf.data(), -1); }));
        EXPECT_EQ(0xAB, buf[0]);
    }
}

// Geometry from the largest fields (32-bit sizes, 16-bit BitsPerSample,
// SamplesPerPixel and subsampling) saturates at the largest int64_t rather
// than overflow; the sizes, written from the TIFF 6.0 layout rules, are
// computed here in 128 bits.
TEST(IgcTiffHostile, GeometryOfTheLargestFieldsSaturates)
{
    using U128 = unsigned __int128;
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    // Brings the exact 128-bit result down to what the library should return: the value itself
    // while it fits, the largest int64_t otherwise.
    auto sat = [](U128 v) { return v > U128(Max) ? Max : int64_t(v); };
    auto ceil = [](U128 a, U128 b) { return (a + b - 1) / b; };
    uint64_t const W = 0xFFFFFFFEu, B = 0xFFFF, S = 0xFFFF;
    for (unsigned planar : {1u, 2u}) {
        for (bool ycbcr : {false, true}) {
            SCOPED_TRACE(testing::Message() << "planar " << planar << (ycbcr ? ", YCbCr" : ""));
            auto f = IgcTiffMemFile::Make();
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
            IgcTiffDir* d = t->append();
            d->imageWidth_.set(uint32_t(W));
            d->imageLength_.set(uint32_t(W));
            d->imageDepth_.set(uint32_t(W));
            // BitsPerSample has one value for each sample, so the array is 65,535 long.
            std::vector<uint32_t> const bits(S, uint32_t(B));
            d->bitsPerSample_.setArray(uint32_t(S), bits.data());
            d->samplesPerPixel_.set(uint32_t(S));
            d->planarConfig_.set(planar);
            if (ycbcr) {
                d->photometric_.set(6);
                uint32_t const sub[2] = {0xFFFF, 0xFFFF};
                d->ycbcrSubsampling_.setArray(2, sub);
            }
            // With separate planes a strip or tile holds one sample per pixel, and the subsampled
            // layout applies to interleaved YCbCr only.
            uint64_t const spp = planar == 2 ? 1 : S;
            bool const sub = ycbcr && planar == 1;
            // About 3.5 x 10^13 bytes for separate planes and 2.3 x 10^18 interleaved. Both fit an
            // int64_t, so scanlineSize() must be exact, while multiplying by W rows goes past the
            // limit.
            U128 const row = ceil(U128(B) * spp * W, 8);
            // Rounds width and rows up to whole subsampling blocks, then adds two chroma samples
            // for each block of 0xFFFF x 0xFFFF luma samples. A width of 0xFFFFFFFE is 65,537
            // blocks once rounded up, which is 0xFFFFFFFF samples.
            auto ycc = [&](U128 width, U128 rows) {
                U128 const r = ceil(ceil(width, 0xFFFF) * 0xFFFF * B, 8);
                U128 const n = r * ceil(rows, 0xFFFF) * 0xFFFF;
                return n + 2 * (n / (U128(0xFFFF) * 0xFFFF));
            };
            EXPECT_EQ(sat(row), d->scanlineSize());
            EXPECT_EQ(sat(sub ? ycc(W, W) : row * W), d->vStripSize(uint32_t(W)));
            EXPECT_EQ(sat(sub ? ycc(W, W) : row * W), d->stripSize());
            // The bytes of rows 0 to 2^31 - 1 are past any size, cut to the
            // caller's 16.
            f->bytes.resize(64);
            // One stored strip of 16 bytes at position 8, inside the 64 bytes to which the file
            // was just resized.
            uint32_t const at[1] = {8}, count[1] = {16};
            d->stripOffsets_.setArray(1, at);
            d->stripByteCounts_.setArray(1, count);
            unsigned char buf[16];
            EXPECT_EQ("", Thrown([&] { d->readRawSubStrip(0, INT_MAX, buf, 16, 0); }));
            // Tiles as large as the image, and tiles of one pixel.
            d->tileWidth_.set(uint32_t(W));
            d->tileLength_.set(uint32_t(W));
            d->tileDepth_.set(uint32_t(W));
            EXPECT_EQ(sat(row), d->tileRowSize());
            EXPECT_EQ(sat(sub ? ycc(W, W) * W : row * W * W), d->tileSize());
            // A sample counts as 8,191 whole bytes here (65,535 / 8, rounded down), multiplied by
            // the pixel's place in the tile, y * W + x.
            EXPECT_EQ(sat(U128(B / 8) * ((W - 1) + W * (W - 1)) * (planar == 2 ? 1 : S)),
                      d->computeTileOffset(uint32_t(W - 1), uint32_t(W - 1)));
            d->tileWidth_.set(1);
            d->tileLength_.set(1);
            d->tileDepth_.set(1);
            // With tiles of one pixel the tile number is z * W * W + y * W + x, each coordinate
            // being W - 1. Separate planes put S - 1 whole planes of W^3 tiles in front of it.
            U128 const inPlane = U128(W) * W * (W - 1) + U128(W) * (W - 1) + (W - 1);
            EXPECT_EQ(sat(planar == 2 ? U128(W) * W * W * (S - 1) + inPlane : inPlane + (S - 1)),
                      d->computeTile(uint32_t(W - 1), uint32_t(W - 1), uint32_t(W - 1), uint32_t(S - 1)));
            // Makes the file read-only before t is released at the end of the round with its huge
            // directory still unwritten.
            f->writeable = false;
        }
    }
}
