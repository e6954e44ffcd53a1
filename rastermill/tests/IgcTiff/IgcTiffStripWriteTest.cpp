// Files written here, in both byte orders, through each strip and tile
// writer: libtiff's tiffcp decodes them to the source samples and tiff2rgba
// (read back by ImageMagick) to the source colours.

#include "IgcTiffIoKit.h"

#include "IgcTiff/IgcTiffException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace IgcTiffIoKit;

// A case and a byte order go to the fixture's write, which cuts the source into pieces with Piece
// and stores them through one of these writers. The test then has external tools convert the file
// and compares their output with the source: tiffcp's copy is read back piece by piece, and a
// colour conversion is checked pixel by pixel. The file must be flushed before the tools run. The
// tests after that use small hand-made directories to check refused writes, sub-strip limits and
// when a rewritten strip moves.
enum class Writer { Strip, EncodedStrip, RawStrip, Tile, EncodedTile, TileAt };

// The byte order isn't a field here: it is combined with each case when the suite is instantiated.
struct Case {
    char const* name;
    int w, h, channels, bits;
    Writer writer;
    bool separate;
    int rows;  // rows per strip, or the tile's edge
};

// No height is a multiple of its rows value, so the last strip or row of tiles is partial. 33 x 17
// in tiles of 16 is the extreme: its last tile holds one real pixel.
Case const Cases[] = {
    {"grey_strip", 29, 17, 1, 8, Writer::Strip, false, 5},
    {"rgb_raw_strip", 29, 17, 3, 8, Writer::RawStrip, false, 4},
    {"rgb16_encoded_strip", 21, 11, 3, 16, Writer::EncodedStrip, false, 3},
    {"grey16_strip", 21, 11, 1, 16, Writer::Strip, false, 4},
    {"rgb_separate_strip", 19, 13, 3, 8, Writer::Strip, true, 4},
    {"rgb16_separate_strip", 19, 13, 3, 16, Writer::RawStrip, true, 6},
    {"rgb_tile", 37, 23, 3, 8, Writer::Tile, false, 16},
    {"grey16_encoded_tile", 37, 23, 1, 16, Writer::EncodedTile, false, 16},
    {"rgb_tile_at", 33, 17, 3, 8, Writer::TileAt, false, 16},
    {"rgb16_separate_tile", 20, 18, 3, 16, Writer::Tile, true, 16},
};

// The bytes of a strip or tile of the source in the layout's order; cells
// outside the image are 0.
std::vector<unsigned char> Piece(Image const& im, bool separate, int plane, int x0, int y0, int w, int h)
{
    int const chans = separate ? 1 : im.channels;
    int const sb = im.sampleBytes();
    // Always the full w x h, with zeros as padding, because the buffer is written to the file as
    // well as compared.
    std::vector<unsigned char> out(size_t(w) * h * chans * sb, 0);
    for (int y = y0; y < std::min(y0 + h, im.h); ++y)
        for (int x = x0; x < std::min(x0 + w, im.w); ++x)
            for (int c = 0; c < chans; ++c) {
                // The source is interleaved, so a separate plane picks its channel here while the
                // piece itself has one sample per pixel.
                int const src = separate ? plane : c;
                size_t const from = (size_t(y) * im.w * im.channels + size_t(x) * im.channels + size_t(src)) * sb;
                // For plane 1 of a 20-wide, 3-channel, 16-bit image and the tile starting at x =
                // 16, pixel (16, 0) is read from (48 + 1) * 2 = 98 and goes to 0.
                size_t const to = ((size_t(y - y0) * w + size_t(x - x0)) * chans + size_t(c)) * sb;
                std::memcpy(out.data() + to, im.bytes.data() + from, size_t(sb));
            }
    return out;
}

void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.name;
}

class IgcTiffStripWrite : public Scratch, public ::testing::WithParamInterface<std::tuple<Case, bool>> {
protected:
    // Its ASSERT macros leave only this function, so the caller has to ask for a fatal failure
    // before it uses the file.
    void write(Case const& c, Image const& im, std::string const& file, bool bigEndian)
    {
        // This switch is static and read when a file is created. It is reset right after Create so
        // that files made later get the usual order.
        IgcTiff::Test_NewFilesBigEndian(bigEndian);
        IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(File(file, IgcIo::CreateReadWrite), 0, false);
        IgcTiff::Test_NewFilesBigEndian(false);
        // On a little-endian host, only the big-endian file counts as swapped.
        EXPECT_EQ(bigEndian, t->isByteSwapped());
        IgcTiffDir* const d = t->append();
        ASSERT_NE(nullptr, d);
        d->imageWidth_.set(uint32_t(c.w));
        d->imageLength_.set(uint32_t(c.h));
        // BitsPerSample holds one value per channel, so three for RGB.
        std::vector<uint32_t> const bits(size_t(c.channels), uint32_t(c.bits));
        d->bitsPerSample_.setArray(uint32_t(c.channels), bits.data());
        d->samplesPerPixel_.set(uint32_t(c.channels));
        // In TIFF, photometric 2 is RGB and 1 is grey with 0 as black.
        d->photometric_.set(c.channels == 3 ? 2 : 1);
        d->compression_.set(1);
        d->planarConfig_.set(c.separate ? 2 : 1);
        int const planes = c.separate ? c.channels : 1;
        bool const tiled = c.writer == Writer::Tile || c.writer == Writer::EncodedTile || c.writer == Writer::TileAt;
        if (tiled) {
            d->tileWidth_.set(uint32_t(c.rows));
            d->tileLength_.set(uint32_t(c.rows));
            // The tile sizes alone aren't enough: the tile writers refuse a directory that doesn't
            // count as tiled.
            d->setFlag(IgcTiffDir::TiledFlag, true);
            int const across = (c.w + c.rows - 1) / c.rows, down = (c.h + c.rows - 1) / c.rows;
            for (int p = 0; p < planes; ++p)
                for (int ty = 0; ty < down; ++ty)
                    for (int tx = 0; tx < across; ++tx) {
                        // Edge tiles are passed at full size, with zeros outside the image.
                        std::vector<unsigned char> piece = Piece(im, c.separate, p, tx * c.rows, ty * c.rows, c.rows, c.rows);
                        // Samples are swapped on the way to a file of the other byte order, and
                        // this copy shows whether that left the caller's buffer alone.
                        std::vector<unsigned char> const kept = piece;
                        // A pixel inside the tile, not its corner, clamped to the image. At width
                        // 33 the third tile gives 2 * 16 + 3 = 35, which becomes 32.
                        unsigned const x = unsigned(std::min(tx * c.rows + 3, c.w - 1));
                        unsigned const y = unsigned(std::min(ty * c.rows + 1, c.h - 1));
                        // The tile number and the pixel-based writer start from the same x and y,
                        // so both must lead to the same tile.
                        int const tile = int(d->computeTile(x, y, 0, unsigned(p)));
                        if (c.writer == Writer::Tile)
                            d->writeTile(tile, piece.data(), int(piece.size()));
                        else if (c.writer == Writer::EncodedTile)
                            d->writeEncodedTile(tile, piece.data(), -1);
                        else
                            d->writeTile(piece.data(), x, y, 0, unsigned(p));
                        ASSERT_EQ(kept, piece) << "the caller's bytes changed";
                    }
        } else {
            d->rowsPerStrip_.set(uint32_t(c.rows));
            int const per = (c.h + c.rows - 1) / c.rows;
            for (int p = 0; p < planes; ++p)
                for (int s = 0; s < per; ++s) {
                    // The last strip has only the rows left: 17 rows in strips of 5 are written as
                    // 5, 5, 5 and 2.
                    int const rows = std::min(c.rows, c.h - s * c.rows);
                    std::vector<unsigned char> piece = Piece(im, c.separate, p, 0, s * c.rows, c.w, rows);
                    std::vector<unsigned char> const kept = piece;
                    // Strips are numbered plane after plane: with 13 rows in strips of 4, plane 1
                    // starts at strip 4.
                    int const strip = int(d->computeStrip(unsigned(s * c.rows), unsigned(p)));
                    if (c.writer == Writer::Strip)
                        d->writeStrip(strip, piece.data(), int(piece.size()));
                    else if (c.writer == Writer::EncodedStrip)
                        d->writeEncodedStrip(strip, piece.data(), int(piece.size()));
                    else
                        d->writeRawStrip(strip, piece.data(), int(piece.size()));
                    ASSERT_EQ(kept, piece) << "the caller's bytes changed";
                }
        }
        // The external tools open the file by name, so the data and the directory must be on disk
        // by then.
        t->flush();
    }
};

TEST_P(IgcTiffStripWrite, LibtiffDecodesTheSource)
{
    Case const& c = std::get<0>(GetParam());
    bool const bigEndian = std::get<1>(GetParam());
    Image const im = Pattern(c.w, c.h, c.channels, c.bits, 5);
    std::string const ours = path("ours.tif");
    write(c, im, ours, bigEndian);
    // Without this check, a file left half written would go on to the tools and bury the first
    // failure under others.
    if (HasFatalFailure())
        return;
    std::string const head = Slurp(ours).substr(0, 2);
    EXPECT_EQ(bigEndian ? "MM" : "II", head);

    bool const tiled = c.writer == Writer::Tile || c.writer == Writer::EncodedTile || c.writer == Writer::TileAt;
    if (tiled && c.separate && c.bits == 16) {
        // tiffcp copies separate 16-bit tiles byte-interleaved (its own
        // files too): ImageMagick decodes these instead.
        std::string const raw = path("im.raw");
        // LSB order and interleaved RGB match the way the source lies in memory on a little-endian
        // host, so the raw output can be compared directly.
        Shell("convert-im6.q16 " + ours + " -depth 16 -endian LSB rgb:" + raw);
        std::string const got = Slurp(raw);
        // The sizes are compared first, which keeps std::equal from running past the source. The
        // cast matters because char may be signed: 0xFF would compare as -1.
        EXPECT_TRUE(got.size() == im.bytes.size() && std::equal(got.begin(), got.end(), im.bytes.begin(),
                                                               [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }));
        return;
    }
    // tiffcp decodes every strip or tile; its copy holds the source samples
    // in this host's order. Strips become one strip a plane (it keeps the
    // planar configuration of 16-bit data); tiles stay tiles.
    std::string const copy = path("copy.tif");
    // -r 100000 exceeds the height of each case, so -s yields a single strip a plane.
    Shell(std::string("tiffcp -c none -L ") + (tiled ? "" : "-s -r 100000 ") + ours + " " + copy);
    {
        IgcSmartPointer<IgcTiff> const t = Open(copy);
        IgcTiffDir* const d = t->dir(0);
        int const planes = c.separate ? c.channels : 1;
        // For strips the edge is 0 and there is one piece per plane, so the offsets tx * e and ty
        // * e stay 0 and the same loops serve both layouts.
        int const e = tiled ? c.rows : 0;
        int const across = tiled ? (c.w + e - 1) / e : 1, down = tiled ? (c.h + e - 1) / e : 1;
        int const pw = tiled ? e : c.w, ph = tiled ? e : c.h;
        // Bytes of one pixel within a piece: 6 for interleaved 16-bit RGB, 2 for one of its
        // separate planes.
        int const cell = (c.separate ? 1 : c.channels) * im.sampleBytes();
        ASSERT_EQ(tiled, d->isTiled());
        ASSERT_EQ(int64_t(planes) * across * down, tiled ? d->numberOfTiles() : d->numberOfStrips());
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < down; ++ty)
                for (int tx = 0; tx < across; ++tx) {
                    SCOPED_TRACE(testing::Message() << "plane " << p << " piece " << tx << "," << ty);
                    std::vector<unsigned char> const want = Piece(im, c.separate, p, tx * e, ty * e, pw, ph);
                    std::vector<unsigned char> back(want.size());
                    // With one strip a plane, the plane's number is also the strip's number.
                    if (tiled)
                        d->readEncodedTile(int(d->computeTile(unsigned(tx * e), unsigned(ty * e), 0, unsigned(p))),
                                           back.data(), int(back.size()));
                    else
                        d->readEncodedStrip(p, back.data(), int(back.size()));
                    // Only cells inside the image count.
                    for (int y = 0; y < ph; ++y)
                        for (int x = 0; x < pw; ++x)
                            if (tx * e + x >= c.w || ty * e + y >= c.h)
                                std::memset(back.data() + (size_t(y) * pw + size_t(x)) * size_t(cell), 0, size_t(cell));
                    // Padding was zeroed in the bytes read, and Piece leaves it 0 in the wanted
                    // ones, so whatever tiffcp put there can't cause a mismatch.
                    EXPECT_EQ(want, back);
                }
    }
    if (tiled && c.bits == 16)
        return;  // libtiff's RGBA reader takes the padding of partial 16-bit tiles for pixels (its own files too)

    // tiff2rgba, read by ImageMagick: 8 bits per colour, grey spread over
    // R, G and B, alpha opaque. 16-bit samples keep their high byte, give or
    // take the rounding libtiff applies on some paths (the exact check of
    // 16-bit data is the one above).
    std::string const rgba = path("rgba.tif"), raw = path("rgba.raw");
    Shell("tiff2rgba " + ours + " " + rgba);
    Shell("convert-im6.q16 " + rgba + " -depth 8 rgba:" + raw);
    std::string const got = Slurp(raw);
    // Four bytes a pixel: 29 x 17 gives 1972. A wrong size must stop the test here, because the
    // loop below indexes by the source's size.
    ASSERT_EQ(size_t(c.w) * c.h * 4, got.size());
    int mismatches = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            for (int k = 0; k < 4; ++k) {
                // Stays 255 for k = 3, the alpha channel.
                int want = 255;
                if (k < 3) {
                    size_t const i = (size_t(y) * c.w + size_t(x)) * c.channels + size_t(c.channels == 3 ? k : 0);
                    // The high byte is the second one on a little-endian host: 0x1234 lies as 34
                    // 12 and must show as 0x12.
                    want = c.bits == 16 ? im.bytes[i * 2 + 1] : im.bytes[i];
                }
                int const seen = static_cast<unsigned char>(got[(size_t(y) * c.w + size_t(x)) * 4 + size_t(k)]);
                // Alpha and 8-bit samples must match exactly.
                int const slack = c.bits == 16 && k < 3 ? 1 : 0;
                // The counter moves only for a real mismatch. The first five are printed one by
                // one, and the check after the loop reports the total.
                if (std::abs(seen - want) > slack && mismatches++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << seen << " for " << want;
            }
    EXPECT_EQ(0, mismatches);
}

// Ten cases times two byte orders give 20 tests.
INSTANTIATE_TEST_SUITE_P(Writers, IgcTiffStripWrite, ::testing::Combine(::testing::ValuesIn(Cases), ::testing::Bool()),
                         [](testing::TestParamInfo<std::tuple<Case, bool>> const& i) {
                             // The suffix keeps the two tests of one case apart, since test names
                             // must be unique.
                             return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_MM" : "_II");
                         });

class IgcTiffStripWriteMore : public Scratch {
protected:
    // One 8-bit channel, so a strip takes w * rows bytes: 100 for the 10 x 20 directories used
    // below. The directory belongs to t.
    IgcTiffDir* stripDir(IgcTiff* t, int w, int h, int rows)
    {
        IgcTiffDir* const d = t->append();
        uint32_t const bits = 8;
        d->imageWidth_.set(uint32_t(w));
        d->imageLength_.set(uint32_t(h));
        d->bitsPerSample_.setArray(1, &bits);
        d->photometric_.set(1);
        d->rowsPerStrip_.set(uint32_t(rows));
        return d;
    }
};

TEST_F(IgcTiffStripWriteMore, WriteChecks)
{
    IgcSmartPointer<IgcTiff> const t = Fresh("checks.tif");
    IgcTiffDir* const d = t->append();
    unsigned char b[16] = {};
    // The required tags are checked before the data is used, so an empty directory already fails
    // here.
    EXPECT_EQ("Missing required TIFF tag: Image width", ThrownText([&] { d->writeRawStrip(0, b, 16); }));
    d->imageWidth_.set(4);
    d->imageLength_.set(4);
    EXPECT_EQ("TIFF image is not tiled.", ThrownText([&] { d->writeRawTile(0, b, 16); }));
    // RowsPerStrip isn't set, so the 4 x 4 image is a single strip and number 1 is out of range.
    // The raw and encoded writers word this error differently.
    EXPECT_EQ("Strip number range error (1)", ThrownText([&] { d->writeRawStrip(1, b, 16); }));
    EXPECT_EQ("Strip range error (1)", ThrownText([&] { d->writeEncodedStrip(1, b, 16); }));
    d->writeRawStrip(0, b, 16);
    // A write that went through leaves this flag set on the directory.
    EXPECT_TRUE(d->flags() & IgcTiffDir::WriteReadyFlag);
}

TEST_F(IgcTiffStripWriteMore, ReadOnlyFileRefusesWrites)
{
    Image const im = Pattern(4, 4, 1, 8);
    IgcSmartPointer<IgcTiff> const t = Open(tiffOf(im, "ro.tif", "-r 4"));
    unsigned char b[16] = {};
    std::string cause;
    // The outer error only names the file; the reason is in the nested cause, which ThrownText
    // hands back through its second argument.
    EXPECT_EQ("Write failed on file: " + std::string(t->path()),
              ThrownText([&] { t->dir(0)->writeRawStrip(0, b, 16); }, &cause));
    EXPECT_EQ("Permission denied for file: " + std::string(t->path()), cause);
}

TEST_F(IgcTiffStripWriteMore, RawSubStripNeedsReservedSpace)
{
    IgcSmartPointer<IgcTiff> const t = Fresh("sub.tif");
    IgcTiffDir* const d = stripDir(t.get(), 10, 20, 10);
    unsigned char rows[30] = {};
    std::string cause;
    // Strip 0 has no place in the file yet, and a few rows of it can't create one. The strip must
    // first be written whole or laid out in advance.
    EXPECT_EQ("Write failed on file: " + std::string(t->path()),
              ThrownText([&] { d->writeRawSubStrip(0, 2, rows, -1, 0); }, &cause));
    EXPECT_EQ("Unsupported: Append raw sub-strip to image", cause);
}

TEST_F(IgcTiffStripWriteMore, RawSubStripStaysInsideItsStrip)
{
    IgcSmartPointer<IgcTiff> const t = Fresh("sub2.tif");
    IgcTiffDir* const d = stripDir(t.get(), 10, 20, 10);
    std::vector<unsigned char> zeros(100, 0), ones(100, 1);
    // Writing both strips whole gives them their places, and the zeros make every later byte
    // recognisable.
    d->writeRawStrip(0, zeros.data(), 100);
    d->writeRawStrip(1, zeros.data(), 100);
    // Rows 7 to 12 would run 30 bytes into strip 1: only rows 7 to 9 go.
    std::vector<unsigned char> six(60, 9);
    d->writeRawSubStrip(7, 12, six.data(), -1, 0);
    std::vector<unsigned char> back(100);
    d->readRawStrip(1, back.data(), -1);
    // Strip 1 must be untouched although the caller offered 60 bytes.
    EXPECT_EQ(zeros, back);
    d->readRawStrip(0, back.data(), -1);
    // Row 7 starts at byte 70 of the strip, so the first 70 bytes keep their zeros and the last 30
    // hold the new rows.
    EXPECT_TRUE(std::all_of(back.begin(), back.begin() + 70, [](unsigned char v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(back.begin() + 70, back.end(), [](unsigned char v) { return v == 9; }));
    // Within the strip, len cuts the rows written.
    d->writeRawSubStrip(11, 13, ones.data(), 15, 0);
    // Rows 11 to 13 are rows 1 to 3 of strip 1, 30 bytes. The 15 written cover row 11 and half of
    // row 12.
    d->readRawSubStrip(11, 13, back.data(), 30, 0);
    EXPECT_TRUE(std::all_of(back.begin(), back.begin() + 15, [](unsigned char v) { return v == 1; }));
    EXPECT_TRUE(std::all_of(back.begin() + 15, back.begin() + 30, [](unsigned char v) { return v == 0; }));
}

TEST_F(IgcTiffStripWriteMore, LongerRawStripMovesShorterStaysInPlace)
{
    IgcSmartPointer<IgcTiff> const t = Fresh("move.tif");
    IgcTiffDir* const d = stripDir(t.get(), 10, 20, 10);
    std::vector<unsigned char> a(100, 1), b(100, 2), c(120, 3), e(50, 4);
    d->writeRawStrip(0, a.data(), 100);
    d->writeRawStrip(1, b.data(), 100);
    // Kept to tell a write in place from a move.
    uint32_t const at0 = d->stripOffsets_[0];
    d->writeRawStrip(0, e.data(), 50);
    EXPECT_EQ(at0, d->stripOffsets_[0]);
    // The count stays at the 100 bytes reserved even though only 50 were written.
    EXPECT_EQ(100u, d->stripByteCounts_[0]);
    d->writeRawStrip(0, c.data(), 120);
    // 120 bytes don't fit the 100 reserved, and writing them in place would run over what follows,
    // so the strip gets a new offset and a new count.
    EXPECT_NE(at0, d->stripOffsets_[0]);
    EXPECT_EQ(120u, d->stripByteCounts_[0]);
    std::vector<unsigned char> back(100);
    d->readRawStrip(1, back.data(), -1);
    // Neither rewrite of strip 0 may touch the bytes of its neighbour.
    EXPECT_EQ(b, back);
}

}  // namespace
