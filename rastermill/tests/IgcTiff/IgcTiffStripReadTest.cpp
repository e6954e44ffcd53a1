// Uncompressed files made by libtiff's tiffcp from netpbm images: every
// strip and tile reads back to the source samples (in the host's order and
// the usual bit order), whatever the layout, byte order or fill order.

#include "IgcTiffIoKit.h"

#include "IgcTiff/IgcTiffException.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

using namespace IgcTiffIoKit;

// Each layout in a table is made into a file by tiffcp, opened, and handed to CheckDirectory,
// which walks its strips or tiles plane by plane. For each piece it works out the bytes the source
// image calls for (Expected), reads the piece through several read calls and compares the cells
// inside the image (Matches). The later tests open or build files of their own for raw byte order,
// range errors, reads from many threads and malformed fields. Expected bytes are taken from the
// source as it lies in memory, so 16-bit samples must come back in the host's order.
struct Layout {
    char const* name;
    int w, h, channels, bits;
    char const* options;  // tiffcp's
    bool tiled, separate, bigEndian;
    // Must agree with -r, or with -w and -l, in options: CheckDirectory derives the number of
    // pieces and the rows of each from it and asserts that number against the file.
    int rows;  // rows per strip, or the tile's edge; 0: the file's RowsPerStrip
};

// No height is a multiple of its rows value and no tiled width a multiple of the tile's edge, so
// the last strip or tile is partial. 37 x 23 in tiles of 16 gives 3 x 2 tiles, with 5 real columns
// in the last column of tiles and 7 real rows in the last row.
Layout const Layouts[] = {
    {"grey_strips", 37, 23, 1, 8, "-r 5", false, false, false, 5},
    {"grey_one_strip", 37, 23, 1, 8, "-r 100", false, false, false, 100},
    {"rgb_strips_mm", 37, 23, 3, 8, "-r 4 -B", false, false, true, 4},
    {"grey16_strips_mm", 21, 11, 1, 16, "-r 3 -B", false, false, true, 3},
    {"rgb16_strips_ii", 21, 11, 3, 16, "-r 3 -L", false, false, false, 3},
    {"rgb_separate", 19, 13, 3, 8, "-p separate -r 4", false, true, false, 4},
    {"rgb16_separate_mm", 19, 13, 3, 16, "-p separate -r 4 -B", false, true, true, 4},
    {"grey_lsb2msb", 37, 23, 1, 8, "-f lsb2msb -r 5", false, false, false, 5},
    {"grey16_lsb2msb_mm", 9, 7, 1, 16, "-f lsb2msb -r 3 -B", false, false, true, 3},
    {"rgb_tiles", 37, 23, 3, 8, "-t -w 16 -l 16", true, false, false, 16},
    {"grey16_tiles_mm", 37, 23, 1, 16, "-t -w 16 -l 16 -B", true, false, true, 16},
    {"rgb_tiles_separate_ii", 37, 23, 3, 8, "-t -w 16 -l 16 -p separate -L", true, true, false, 16},
    {"rgb_tiles_lsb2msb_mm", 33, 17, 3, 8, "-t -w 16 -l 16 -f lsb2msb -B", true, false, true, 16},
};

// The bytes of sample c of pixel (x, y) of the source.
unsigned char const* At(Image const& im, int x, int y, int c)
{
    // The source is interleaved by pixel whatever the layout of the file. With 19 pixels a row, 3
    // channels and 16 bits, sample 1 of pixel (2, 1) starts at (57 + 6 + 1) * 2 = 128.
    return im.bytes.data() + (int64_t(y) * im.w * im.channels + int64_t(x) * im.channels + c) * im.sampleBytes();
}

// What a strip or tile of the layout holds, written from the TIFF 6.0
// layout rules: rows (and columns) [y0, y1) x [x0, x1) of one plane or of
// all channels, rows `pitch` pixels apart. Cells outside the image stay
// unknown (-1) and are not compared.
std::vector<int> Expected(Image const& im, bool separate, int plane, int x0, int x1, int y0, int y1, int pitch)
{
    // A separate plane holds one sample per pixel, so cells are narrower there and the plane picks
    // the source channel below.
    int const chans = separate ? 1 : im.channels;
    int const sb = im.sampleBytes();
    // The elements are int so that -1 can't be taken for a byte value. The size covers the whole
    // piece, padding included, which keeps the indices equal to those of the buffer read.
    std::vector<int> out(size_t(int64_t(pitch) * (y1 - y0) * chans * sb), -1);
    // Clipping to the image leaves padding at -1: in an image 37 wide, the tile over columns 32 to
    // 47 gets values for 32 to 36 only.
    for (int y = y0; y < std::min(y1, im.h); ++y)
        for (int x = x0; x < std::min(x1, im.w); ++x)
            for (int c = 0; c < chans; ++c)
                for (int b = 0; b < sb; ++b)
                    out[size_t((int64_t(y - y0) * pitch * chans + int64_t(x - x0) * chans + c) * sb + b)] =
                        At(im, x, y, separate ? plane : c)[b];
    return out;
}

::testing::AssertionResult Matches(std::vector<int> const& want, unsigned char const* got)
{
    // The buffer read must hold at least want.size() bytes. The first differing byte ends the
    // comparison and is the one reported.
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] >= 0 && want[i] != got[i])
            return ::testing::AssertionFailure() << "byte " << i << ": " << int(got[i]) << " instead of " << want[i];
    return ::testing::AssertionSuccess();
}

// googletest finds this by argument-dependent lookup and prints the layout's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(Layout const& l, std::ostream* os)
{
    *os << l.name;
}

class IgcTiffStripRead : public Scratch, public ::testing::WithParamInterface<Layout> {};

// The ASSERT macros need a void function and return from this one only, so a caller carries on
// after a fatal failure here.
void CheckDirectory(IgcTiffDir* d, Image const& im, Layout const& l)
{
    // Separate planes each have a full set of strips or tiles, one set after the other.
    int const planes = l.separate ? im.channels : 1;
    if (l.tiled) {
        // Rounds up so that a partial last column counts: (37 + 15) / 16 = 3.
        int const across = (im.w + l.rows - 1) / l.rows;
        int const down = (im.h + l.rows - 1) / l.rows;
        // 37 x 23 in three separate planes of 16 x 16 tiles must give 3 * 2 * 3 = 18.
        ASSERT_EQ(int64_t(across) * down * planes, d->numberOfTiles());
        std::vector<unsigned char> buf(size_t(d->tileSize()));
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < down; ++ty)
                for (int tx = 0; tx < across; ++tx) {
                    SCOPED_TRACE(testing::Message() << "tile " << tx << "," << ty << " plane " << p);
                    // computeTile takes pixel coordinates, not tile indices, hence the
                    // multiplication by the tile's edge.
                    int const tile = int(d->computeTile(unsigned(tx * l.rows), unsigned(ty * l.rows), 0, unsigned(p)));
                    std::vector<int> const want = Expected(im, l.separate, p, tx * l.rows, (tx + 1) * l.rows,
                                                           ty * l.rows, (ty + 1) * l.rows, l.rows);
                    // Cleared before each read, so that a call which writes nothing can't pass on
                    // the bytes left by the one before.
                    std::fill(buf.begin(), buf.end(), 0);
                    d->readEncodedTile(tile, buf.data(), -1);
                    EXPECT_TRUE(Matches(want, buf.data()));
                    std::fill(buf.begin(), buf.end(), 0);
                    // This overload finds the tile from a pixel, so it gets one inside the tile
                    // rather than its corner. The clamp keeps the pixel in the image: at width 33
                    // the third tile has the single column 32, and 2 * 16 + 1 = 33 becomes 32.
                    d->readTile(buf.data(), unsigned(std::min(tx * l.rows + 1, im.w - 1)), unsigned(ty * l.rows), 0,
                                unsigned(p));
                    EXPECT_TRUE(Matches(want, buf.data()));
                    std::fill(buf.begin(), buf.end(), 0);
                    d->readTile(tile, buf.data(), int(buf.size()), 0);
                    EXPECT_TRUE(Matches(want, buf.data()));
                }
        return;
    }
    // With rows 0 the strip height comes from the directory, capped at the image height. The
    // minimum is taken unsigned, before the cast, because RowsPerStrip may be too large for an
    // int.
    int const rows = l.rows ? l.rows : int(std::min<uint32_t>(d->rowsPerStrip_.get(), uint32_t(im.h)));
    int const per = (im.h + rows - 1) / rows;
    // 13 rows in strips of 4 make 4 strips a plane, so 12 for three separate planes.
    ASSERT_EQ(int64_t(per) * planes, d->numberOfStrips());
    for (int p = 0; p < planes; ++p)
        for (int s = 0; s < per; ++s) {
            SCOPED_TRACE(testing::Message() << "strip " << s << " plane " << p);
            // The last strip is cut at the image's end: 23 rows in strips of 5 leave rows 20 to 22
            // for strip 4.
            int const y0 = s * rows, y1 = std::min(im.h, y0 + rows);
            std::vector<int> const want = Expected(im, l.separate, p, 0, im.w, y0, y1, im.w);
            // The 8 extra bytes of 0xEE are a guard behind the strip's real rows.
            std::vector<unsigned char> buf(want.size() + 8, 0xEE);
            int const strip = int(d->computeStrip(unsigned(y0), unsigned(p)));
            d->readEncodedStrip(strip, buf.data(), -1);
            EXPECT_TRUE(Matches(want, buf.data()));
            // A read that sized the last strip by the full strip height would overwrite this byte.
            EXPECT_EQ(0xEE, buf[want.size()]) << "past the strip's rows";
            // This wipes the guard as well; the fill before the sub-strip read puts it back.
            std::fill(buf.begin(), buf.end(), 0);
            // The data is uncompressed, so the raw read must give the same bytes as the decoding
            // one, including for files with swapped bytes or reversed bit order.
            d->readRawStrip(strip, buf.data(), -1);
            EXPECT_TRUE(Matches(want, buf.data()));
            // The last rows of the strip alone.
            if (y1 - y0 > 1) {
                std::fill(buf.begin(), buf.end(), 0xEE);
                // Both row numbers are inclusive, while Expected takes a half-open range. For
                // strip 0 of 5 rows this reads rows 1 to 4, and Expected gets 1 and 5.
                d->readSubStrip(y0 + 1, y1 - 1, buf.data(), -1, unsigned(p));
                std::vector<int> const tail = Expected(im, l.separate, p, 0, im.w, y0 + 1, y1, im.w);
                EXPECT_TRUE(Matches(tail, buf.data()));
                // The tail is one row shorter than the strip, so this byte is the first one after
                // the rows asked for, not the earlier guard position.
                EXPECT_EQ(0xEE, buf[tail.size()]);
            }
        }
}

TEST_P(IgcTiffStripRead, ReadsTheSourceSamples)
{
    Layout const& l = GetParam();
    Image const im = Pattern(l.w, l.h, l.channels, l.bits);
    std::string const file = tiffOf(im, std::string(l.name) + ".tif", l.options);
    IgcSmartPointer<IgcTiff> const t = Open(file);
    // A big-endian file counts as swapped only on a little-endian host, so the table's bigEndian
    // column assumes one.
    EXPECT_EQ(l.bigEndian, t->isByteSwapped());
    ASSERT_EQ(1u, t->numDirs());
    IgcTiffDir* const d = t->dir(0);
    EXPECT_EQ(l.tiled, d->isTiled());
    CheckDirectory(d, im, l);
    // The other kind of operation is refused.
    std::vector<unsigned char> buf(size_t(std::max(d->tileSize(), d->stripSize())) + 16);
    // Piece 0 exists in either layout, so the error must come from the kind of layout and not from
    // the number's range.
    if (l.tiled)
        EXPECT_EQ("TIFF image is not strip-based.", ThrownText([&] { d->readEncodedStrip(0, buf.data(), -1); }));
    else
        EXPECT_EQ("TIFF image is not tiled.", ThrownText([&] { d->readEncodedTile(0, buf.data(), -1); }));
}

// The layout's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tiffcp, IgcTiffStripRead, ::testing::ValuesIn(Layouts),
                         [](testing::TestParamInfo<Layout> const& i) { return std::string(i.param.name); });

// Also the fixture of the tests in the second unnamed namespace below, which is the same namespace
// within one translation unit.
class IgcTiffStripReadMore : public Scratch {};

TEST_F(IgcTiffStripReadMore, SeveralDirectories)
{
    // The three differ in size, and in channels or depth, so reading through the wrong directory
    // shows up in the strip count or in the bytes.
    Image const a = Pattern(23, 9, 1, 8, 1), b = Pattern(11, 30, 3, 8, 2), c = Pattern(5, 5, 1, 16, 3);
    std::string const fa = tiffOf(a, "a.tif", "-r 4");
    std::string const fb = tiffOf(b, "b.tif", "-t -w 16 -l 16");
    std::string const fc = tiffOf(c, "c.tif", "-r 2");
    std::string const all = path("all.tif");
    Shell("tiffcp -c none -B " + fa + " " + fb + " " + fc + " " + all);
    IgcSmartPointer<IgcTiff> const t = Open(all);
    ASSERT_EQ(3u, t->numDirs());
    // tiffcp writes them all as strips of its own height.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(t->dir(unsigned(i))->isTiled());
    // CheckDirectory uses only tiled, separate and rows of this layout. Rows 0 makes it take the
    // strip height tiffcp chose from the directory.
    CheckDirectory(t->dir(0), a, {"a", 23, 9, 1, 8, "", false, false, true, 0});
    CheckDirectory(t->dir(1), b, {"b", 11, 30, 3, 8, "", false, false, true, 0});
    CheckDirectory(t->dir(2), c, {"c", 5, 5, 1, 16, "", false, false, true, 0});
}

// Raw reads give the samples in the host's order: 16-bit units of a
// big-endian file come back pairwise swapped, bytes as they are.
TEST_F(IgcTiffStripReadMore, RawTileOfASwappedFile)
{
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        Image const im = Pattern(20, 20, 1, bits);
        std::string const file = tiffOf(im, "raw" + std::to_string(bits) + ".tif", "-t -w 16 -l 16 -B");
        IgcSmartPointer<IgcTiff> const t = Open(file);
        ASSERT_TRUE(t->isByteSwapped());
        IgcTiffDir* const d = t->dir(0);
        std::string const bytes = Slurp(file);
        // The expected bytes come straight from the file at the tile's offset, so the swap is
        // checked without relying on the source pattern.
        uint32_t const off = d->tileOffsets_[0];
        unsigned char got[8];
        std::memset(got, 0xEE, sizeof got);
        // Asks for 6 bytes of a longer tile; got[6] must keep its 0xEE.
        d->readRawTile(0, got, 6, 0);
        for (int i = 0; i < 6; ++i) {
            // i ^ 1 exchanges the two bytes of each 16-bit unit: 0 and 1 trade places, then 2 and
            // 3.
            int const from = bits == 16 ? (i ^ 1) : i;
            EXPECT_EQ(static_cast<unsigned char>(bytes[off + unsigned(from)]), got[i]) << i;
        }
        EXPECT_EQ(0xEE, got[6]);
        // From a byte offset inside the tile.
        d->readRawTile(0, got, 2, 4);
        // Offset 4 is the start of the third 16-bit sample, whose swapped low byte is file byte 5.
        // With 8 bits nothing moves and byte 4 comes first.
        EXPECT_EQ(static_cast<unsigned char>(bytes[off + (bits == 16 ? 5u : 4u)]), got[0]);
    }
}

TEST_F(IgcTiffStripReadMore, RangeErrors)
{
    Image const im = Pattern(10, 10, 1, 8);
    IgcSmartPointer<IgcTiff> const t = Open(tiffOf(im, "r.tif", "-r 5"));
    IgcTiffDir* const d = t->dir(0);
    unsigned char buf[128];
    // 10 rows in strips of 5 are strips 0 and 1, so 2 is the first number out of range. The
    // decoding read words its error differently from the raw and sub-strip reads.
    EXPECT_EQ("Strip range error (2)", ThrownText([&] { d->readEncodedStrip(2, buf, -1); }));
    EXPECT_EQ("Strip number range error (2)", ThrownText([&] { d->readRawStrip(2, buf, -1); }));
    EXPECT_EQ("Strip number range error (-1)", ThrownText([&] { d->readRawStrip(-1, buf, -1); }));
    // The strip is worked out from the first row: 10 / 5 = 2.
    EXPECT_EQ("Strip number range error (2)", ThrownText([&] { d->readSubStrip(10, 12, buf, -1, 0); }));

    Image const tim = Pattern(20, 20, 1, 8);
    IgcSmartPointer<IgcTiff> const tt = Open(tiffOf(tim, "t.tif", "-t -w 16 -l 16"));
    IgcTiffDir* const td = tt->dir(0);
    std::vector<unsigned char> tile(256);
    EXPECT_EQ("Tile number range error (4)", ThrownText([&] { td->readEncodedTile(4, tile.data(), -1); }));
    EXPECT_EQ("Tile number range error (7)", ThrownText([&] { td->readRawTile(7, tile.data(), -1, 0); }));
    // A 16 x 16 tile has 256 bytes, offsets 0 to 255. An offset equal to the byte count is refused
    // rather than giving an empty read.
    EXPECT_EQ("Tile byte count range error (256)", ThrownText([&] { td->readRawTile(0, tile.data(), -1, 256); }));
}

// Many threads read the strips of one directory at once; each must get the
// bytes of its strip (and ThreadSanitizer must find nothing shared).
TEST_F(IgcTiffStripReadMore, ConcurrentStripReads)
{
    Image const im = Pattern(64, 256, 1, 16);
    IgcSmartPointer<IgcTiff> const t = Open(tiffOf(im, "c.tif", "-r 4 -B"));
    IgcTiffDir* const d = t->dir(0);
    int const strips = int(d->numberOfStrips());
    ASSERT_EQ(64, strips);
    std::vector<std::thread> threads;
    // One counter per thread, sized before the threads start, so no element is shared. They are
    // ints because vector<bool> packs neighbours into one word.
    std::vector<int> bad(8, 0);
    // k is captured by value, since the loop changes it while the threads run.
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            std::vector<unsigned char> buf(64 * 4 * 2);
            // Steps of 3 from k make threads overlap: threads 0 and 3 both read strips 3, 6, 9 and
            // so on.
            for (int round = 0; round < 4; ++round)
                for (int s = k; s < strips; s += 3) {
                    // An odd step alternates even and odd strips, so each thread mixes both kinds
                    // of read.
                    if (s % 2)
                        d->readEncodedStrip(s, buf.data(), -1);
                    else
                        d->readSubStrip(s * 4, s * 4 + 3, buf.data(), -1, 0);
                    if (std::memcmp(buf.data(), At(im, 0, s * 4, 0), buf.size()) != 0)
                        ++bad[size_t(k)];
                }
        });
    // The counters may be read only after every thread has been joined.
    for (std::thread& th : threads)
        th.join();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(0, bad[size_t(k)]) << "thread " << k;
}

}  // namespace

namespace {

// Directories whose fields a hostile file could hold: every read ends in a
// defined error, never in a read of the header as data or an oversized
// buffer.
TEST_F(IgcTiffStripReadMore, HostileFieldsEndInDefinedErrors)
{
    IgcSmartPointer<IgcTiff> const t = Fresh("hostile.tif");
    std::string const eof = "Unexpected end of file reading file " + std::string(t->path());
    std::vector<unsigned char> buf(4096);
    // The lambdas capture nothing, so they convert to plain function pointers; setUp changes the
    // directory and read makes the call that must throw.
    struct Case {
        char const* name;
        void (*setUp)(IgcTiffDir*);
        void (*read)(IgcTiffDir*, unsigned char*);
        std::string text;
    } const cases[] = {
        {"short offsets", [](IgcTiffDir* d) { uint32_t const o = 8; d->stripOffsets_.setArray(1, &o); },
         [](IgcTiffDir* d, unsigned char* b) { d->readEncodedStrip(1, b, -1); }, "Missing required TIFF tag: Strip Offsets"},
        {"short offsets, sub-strip", [](IgcTiffDir* d) { uint32_t const o = 8; d->stripOffsets_.setArray(1, &o); },
         [](IgcTiffDir* d, unsigned char* b) { d->readSubStrip(9, 10, b, -1, 0); }, "Missing required TIFF tag: Strip Offsets"},
        {"offset past the end", [](IgcTiffDir* d) { uint32_t const o[2] = {100000, 100000}; d->stripOffsets_.setArray(2, o); },
         [](IgcTiffDir* d, unsigned char* b) { d->readEncodedStrip(0, b, -1); }, eof},
        {"coded, count past the end",
         [](IgcTiffDir* d) {
             // The first count still fits a signed int but reaches far past the file's end.
             // Compression 5 makes this a coded strip.
             uint32_t const o[2] = {8, 8}, n[2] = {0x7FFFFFF0u, 4};
             d->stripOffsets_.setArray(2, o);
             d->stripByteCounts_.setArray(2, n);
             d->compression_.set(5);
         },
         [](IgcTiffDir* d, unsigned char* b) { d->readEncodedStrip(0, b, -1); }, eof},
        {"coded, negative count",
         [](IgcTiffDir* d) {
             // Taken as a signed int, 0x80000000 is -2147483648, the number in the expected text.
             uint32_t const o[2] = {8, 8}, n[2] = {0x80000000u, 4};
             d->stripOffsets_.setArray(2, o);
             d->stripByteCounts_.setArray(2, n);
             d->compression_.set(5);
         },
         [](IgcTiffDir* d, unsigned char* b) { d->readEncodedStrip(0, b, -1); }, "Strip byte count range error (-2147483648)"},
        {"coded, a strip wider than memory",
         [](IgcTiffDir* d) {
             // Offsets and counts are valid here, so the width alone must cause the error:
             // 4294967280 bytes a row times 8 rows doesn't fit 32 bits. The caller's limit of 16
             // bytes makes no difference.
             uint32_t const o[2] = {8, 8}, n[2] = {4, 4};
             d->stripOffsets_.setArray(2, o);
             d->stripByteCounts_.setArray(2, n);
             d->imageWidth_.set(0xFFFFFFF0u);
             d->compression_.set(5);
         },
         [](IgcTiffDir* d, unsigned char* b) { d->readSubStrip(1, 2, b, 16, 0); }, "Computation overflowed"},
        {"tiles of width 0",
         [](IgcTiffDir* d) {
             // With width 0 the directory has no tiles, so even number 0 is out of range.
             d->tileWidth_.set(0);
             d->tileLength_.set(16);
             d->setFlag(IgcTiffDir::TiledFlag, true);
         },
         [](IgcTiffDir* d, unsigned char* b) { d->readEncodedTile(0, b, -1); }, "Tile number range error (0)"},
        {"tile without a place",
         [](IgcTiffDir* d) {
             d->tileWidth_.set(16);
             d->tileLength_.set(16);
             d->setFlag(IgcTiffDir::TiledFlag, true);
         },
         [](IgcTiffDir* d, unsigned char* b) { d->readEncodedTile(0, b, 256); }, "Tile byte count range error (0)"},
        {"coded tile without a place",
         [](IgcTiffDir* d) {
             // A byte count is present, unlike in the case before, so the missing offset is what
             // gets reported.
             uint32_t const n = 4;
             d->tileWidth_.set(16);
             d->tileLength_.set(16);
             d->tileByteCounts_.setArray(1, &n);
             d->compression_.set(5);
             d->setFlag(IgcTiffDir::TiledFlag, true);
         },
         [](IgcTiffDir* d, unsigned char* b) { d->readEncodedTile(0, b, 256); }, "Missing required TIFF tag: Tile Offsets"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory per case keeps the fields of one case out of the next.
        IgcTiffDir* const d = t->append();
        uint32_t const bits = 8;
        d->imageWidth_.set(16);
        d->imageLength_.set(16);
        d->bitsPerSample_.setArray(1, &bits);
        // 16 rows in strips of 8 make two strips, which is why the arrays above have two entries
        // and the short ones have one. Row 9 falls into strip 1.
        d->rowsPerStrip_.set(8);
        // Runs after the common fields are set, so that a case can override them.
        c.setUp(d);
        EXPECT_EQ(c.text, ThrownText([&] { c.read(d, buf.data()); }));
    }
}

// RowsPerStrip 0 counts as absent: the image is one strip.
TEST_F(IgcTiffStripReadMore, RowsPerStripZeroIsOneStrip)
{
    Image const im = Pattern(10, 6, 1, 8);
    IgcSmartPointer<IgcTiff> const t = Fresh("rps0.tif");
    IgcTiffDir* const d = t->append();
    uint32_t const bits = 8;
    d->imageWidth_.set(10);
    d->imageLength_.set(6);
    d->bitsPerSample_.setArray(1, &bits);
    d->writeRawStrip(0, const_cast<unsigned char*>(im.bytes.data()), 60);
    // Set after the write, so that the reads below are the ones that meet the 0.
    d->rowsPerStrip_.set(0);
    std::vector<unsigned char> back(61, 0xEE);
    d->readEncodedStrip(0, back.data(), -1);
    EXPECT_TRUE(std::equal(im.bytes.begin(), im.bytes.end(), back.begin()));
    EXPECT_EQ(0xEE, back[60]);
    // Rows 4 and 5 start at byte 40 of the image but land at the start of the buffer.
    d->readSubStrip(4, 5, back.data(), -1, 0);
    EXPECT_TRUE(std::equal(im.bytes.begin() + 40, im.bytes.end(), back.begin()));
}

}  // namespace
