// JPEG inside TIFF: libtiff's files (YCbCr 2 x 2 and RGB, strips and tiles)
// and ours read by libtiff, the shared tables and the tables per strip, the
// last strip stored at the full strip height, the set-up refusals, hostile
// streams, and one directory's codecs on several threads.

#include "IgcTiffCodecKit.h"

#include "Igc/IgcLogEvent.h"
#include "IgcTiff/IgcTiffCompressorJPEG.h"
#include "IgcTiff/IgcTiffException.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace {

using namespace IgcTiffCodecKit;

// A smooth RGB (or grey) picture, the kind JPEG is made for: a misplaced
// row or block, or a colour conversion missing, shows far beyond the
// coding error.
Image Smooth(int w, int h, int channels, double phase = 0)
{
    Image im;
    im.w = w;
    im.h = h;
    im.channels = channels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // The channel number shifts both waves, so the planes differ and a swap of
                // channels shows. The sum stays between 128 - 110 = 18 and 128 + 110 = 238, so the
                // clamp below does not flatten the picture.
                double const v = 128 + 90 * std::sin(x / 9.0 + c * 1.3 + phase) * std::cos(y / 11.0 - c * 0.7) +
                                 20 * std::sin((x + y) / 5.0);
                im.bytes.push_back(static_cast<unsigned char>(std::clamp(int(v), 0, 255)));
            }
    return im;
}

struct Diff {
    double mean = 0;
    int max = 0;
};

// A difference in length is reported but does not stop the comparison, which then covers the
// shorter length. The mean field collects the sum of the errors until the division at the end, and
// stays 0 for empty input.
Diff Compare(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b)
{
    Diff d;
    EXPECT_EQ(a.size(), b.size());
    size_t const n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int const e = std::abs(int(a[i]) - int(b[i]));
        d.mean += e;
        d.max = std::max(d.max, e);
    }
    d.mean = n ? d.mean / double(n) : 0;
    return d;
}

// Within what lossy coding of a smooth picture at quality 75 or better
// leaves (the worst pixels lie at tile edges, where chroma blocks reach
// into the zero padding): a wrong row, block, plane or colour space is far
// outside.
void ExpectJpegClose(std::vector<unsigned char> const& want, std::vector<unsigned char> const& got)
{
    Diff const d = Compare(want, got);
    // The mean catches an error spread over the picture, such as a wrong colour space, and the
    // maximum catches a few pixels far off. Each message prints the other figure, to tell the two
    // apart.
    EXPECT_LT(d.mean, 3.0) << "max " << d.max;
    EXPECT_LE(d.max, 64) << "mean " << d.mean;
}

// How WriteJpeg() lays out and codes a file. The tests fill it by position, as in {false, 16, 6,
// false, 75, false}, so the order of the members matters. For tiles, rows is both the width and
// the length.
struct Written {
    bool tiled = false;
    int rows = 16;
    unsigned photometric = 6;
    bool tablesInEvery = false;
    int quality = 75;
    bool big = false;
};

// Our JPEG file of the picture: strips or tiles in the writer's order.
void WriteJpeg(std::string const& file, Image const& im, Written const& w)
{
    // A static switch that acts on each new file. It is on only around the Create call that writes
    // the header, so that the files made afterwards are little-endian again.
    IgcTiff::Test_NewFilesBigEndian(w.big);
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(
        IgcFileRaw::FindCreate(IgcFilePath(file.c_str()), IgcIo::CreateReadWrite), 0, false);
    IgcTiff::Test_NewFilesBigEndian(false);
    // Both settings have to be made before the first strip or tile is written, because that write
    // creates the shared tables.
    t->jpegTilesIncludeTables(w.tablesInEvery);
    t->jpegCompressionQuality(w.quality);
    IgcTiffDir* const d = t->append();
    d->imageWidth_.set(uint32_t(im.w));
    d->imageLength_.set(uint32_t(im.h));
    std::vector<uint32_t> const bits(size_t(im.channels), 8);
    d->bitsPerSample_.setArray(uint32_t(im.channels), bits.data());
    d->samplesPerPixel_.set(uint32_t(im.channels));
    d->photometric_.set(w.photometric);
    d->compression_.set(7);
    d->planarConfig_.set(1);
    // The pixels are handed over as RGB for photometric 6 too, and the tests compare the decoded
    // bytes with that RGB. The conversion to YCbCr and back is therefore the codec's work.
    if (w.photometric == 6) {
        uint32_t const sub[2] = {2, 2};
        d->ycbcrSubsampling_.setArray(2, sub);
    }
    Layout const l{w.tiled, w.rows};
    // All strips or tiles one after the other, so that the loops below only move an offset along.
    std::vector<unsigned char> all = Pieces(im, l);
    size_t at = 0;
    if (w.tiled) {
        d->tileWidth_.set(uint32_t(w.rows));
        d->tileLength_.set(uint32_t(w.rows));
        d->setFlag(IgcTiffDir::TiledFlag, true);
        // Tiles at the right and bottom edges are written at the full tileSize() too, so the
        // offset moves by the same amount each time.
        for (int64_t i = 0, n = d->numberOfTiles(); i < n; ++i) {
            d->writeEncodedTile(int(i), all.data() + at, int(d->tileSize()));
            at += size_t(d->tileSize());
        }
    } else {
        d->rowsPerStrip_.set(uint32_t(w.rows));
        for (int64_t i = 0, n = d->numberOfStrips(); i < n; ++i) {
            // The last strip has only the rows that are left: with 100 rows and 16 to a strip,
            // strip 6 gets min(16, 100 - 96) = 4. A rows value above the height gives one strip of
            // the whole image.
            int const rows = std::min(w.rows, im.h - int(i) * w.rows);
            int const cc = rows * int(d->scanlineSize());
            d->writeEncodedStrip(int(i), all.data() + at, cc);
            at += size_t(cc);
        }
    }
    t->flush();
}

// The markers of a JPEG stream up to its first scan (and EOI when the
// stream is tables only): (marker, segment payload).
std::vector<std::pair<int, std::string>> Markers(std::string const& s)
{
    // Walks from segment to segment by their lengths without decoding anything. The walk ends at
    // the first byte that is not FF, at EOI, after the first SOS segment, or when the bytes run
    // out.
    std::vector<std::pair<int, std::string>> out;
    size_t at = 0;
    while (at + 1 < s.size()) {
        if (uint8_t(s[at]) != 0xFF)
            break;
        int const m = uint8_t(s[at + 1]);
        at += 2;
        // SOI and EOI stand alone. Reading a length after them would take the next marker for one.
        if (m == 0xD8 || m == 0xD9) {
            out.push_back({m, {}});
            if (m == 0xD9)
                break;
            continue;
        }
        if (at + 2 > s.size())
            break;
        // The big-endian length counts its own two bytes, so the payload is two shorter. A length
        // of 0 or 1 gives an empty payload, and the walk then stops, as the byte it lands on is
        // not FF.
        size_t const len = size_t(uint8_t(s[at])) << 8 | uint8_t(s[at + 1]);
        out.push_back({m, s.substr(at + 2, len >= 2 ? len - 2 : 0)});
        at += len;
        // Coded data follows the SOS header, and it has no lengths to step by.
        if (m == 0xDA)
            break;
    }
    return out;
}

bool Holds(std::string const& s, char a, char b)
{
    return s.find(std::string{a, b}) != std::string::npos;
}

// The stored bytes of every strip or tile of the directory.
std::vector<std::string> Stored(IgcTiffDir* d)
{
    std::vector<std::string> out;
    bool const tiled = d->isTiled();
    int64_t const n = tiled ? d->numberOfTiles() : d->numberOfStrips();
    for (int64_t i = 0; i < n; ++i) {
        // The stored count sizes the buffer, because the raw readers hand over the coded bytes as
        // they lie in the file.
        uint32_t const count = tiled ? d->tileByteCounts_[uint32_t(i)] : d->stripByteCounts_[uint32_t(i)];
        std::string s(count, '\0');
        if (tiled)
            d->readRawTile(int(i), s.data(), int(count), 0);
        else
            d->readRawStrip(int(i), s.data(), int(count));
        out.push_back(s);
    }
    return out;
}

// --------------------------------------------------------- libtiff's files

struct ToolCase {
    char const* name;
    char const* options;  // tiffcp's scheme
    bool tiled;
    int channels;
};

ToolCase const ToolCases[] = {
    {"ycbcr75_strips", "jpeg:75", false, 3},
    {"rgb90_strips", "jpeg:r:90", false, 3},
    {"ycbcr75_tiles", "jpeg:75", true, 3},
    {"rgb90_tiles", "jpeg:r:90", true, 3},
    {"grey75_strips", "jpeg:75", false, 1},
};

// GoogleTest prints a parameter through this function when a case fails. It finds it by the
// parameter's type, so it has to stay in the same namespace as the type.
void PrintTo(ToolCase const& c, std::ostream* os)
{
    *os << c.name;
}

// Scratch brings the temporary directory and the module's set-up, and the second base brings
// GetParam().
class IgcTiffJPEGTool : public Scratch, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(IgcTiffJPEGTool, LibtiffFilesDecodeCloseToTheirSource)
{
    ToolCase const& c = GetParam();
    // Neither 61 nor 100 is a multiple of 16: the last strip has 4 rows, and the right-hand tiles
    // hold 13 columns of the picture.
    Image const im = Smooth(61, 100, c.channels);
    Layout const l{c.tiled, 16};
    std::string const jpeg = tiffOf(im, "jpeg.tif", std::string(" -c ") + c.options + LayoutOptions(l));
    std::string const none = path("none.tif");
    // libtiff's own decode, through libjpeg as ours is.
    Shell("tiffcp -c none" + LayoutOptions(l) + " " + jpeg + " " + none);
    std::vector<unsigned char> const ours = DecodeFile(jpeg);
    std::vector<unsigned char> const theirs = DecodeFile(none);
    // Libtiff's own decode is held against the source first. If that fails, the tool's file is at
    // fault and not the library.
    ExpectJpegClose(Pieces(im, l), InImage(theirs, im, l));
    ExpectJpegClose(Pieces(im, l), InImage(ours, im, l));
    // Both decoders run through libjpeg, so no coding error is allowed for between them: the bytes
    // must be equal.
    EXPECT_EQ(InImage(theirs, im, l), InImage(ours, im, l));
}

// The name of the case becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IgcTiffJPEGTool, ::testing::ValuesIn(ToolCases),
                         [](auto const& info) { return std::string(info.param.name); });

// ------------------------------------------------------- ours in libtiff

struct OursCase {
    char const* name;
    Written w;
    int channels;
};

// The braces follow the order of Written: tiled, rows, photometric, tables in every piece,
// quality, big-endian. The last case has 100 rows per strip, no multiple of 16, which is allowed
// because the strip covers the whole image.
OursCase const OursCases[] = {
    {"ycbcr_shared_strips_le", {false, 16, 6, false, 75, false}, 3},
    {"ycbcr_shared_strips_be", {false, 16, 6, false, 75, true}, 3},
    {"rgb_every_strips_le", {false, 16, 2, true, 90, false}, 3},
    {"rgb_shared_tiles_be", {true, 16, 2, false, 75, true}, 3},
    {"ycbcr_every_tiles_le", {true, 32, 6, true, 75, false}, 3},
    {"grey_shared_strips_le", {false, 8, 1, false, 75, false}, 1},
    {"ycbcr_one_strip_le", {false, 100, 6, false, 75, false}, 3},
};

void PrintTo(OursCase const& c, std::ostream* os)
{
    *os << c.name;
}

class IgcTiffJPEGOurs : public Scratch, public ::testing::WithParamInterface<OursCase> {};

TEST_P(IgcTiffJPEGOurs, LibtiffDecodesOurs)
{
    OursCase const& c = GetParam();
    Image const im = Smooth(61, 100, c.channels, 0.5);
    Layout const l{c.w.tiled, c.w.rows};
    std::string const ours = path("ours.tif"), none = path("none.tif"), rgba = path("rgba.tif");
    WriteJpeg(ours, im, c.w);
    Shell("tiffcp -c none" + LayoutOptions(l) + " " + ours + " " + none);
    std::vector<unsigned char> const back = DecodeFile(ours);
    std::vector<unsigned char> const theirs = DecodeFile(none);
    ExpectJpegClose(Pieces(im, l), InImage(back, im, l));
    // Libtiff's decode of our file and our own must agree byte for byte. Closeness to the source
    // alone would let a small difference in the tables or the colour conversion pass.
    EXPECT_EQ(InImage(theirs, im, l), InImage(back, im, l));
    if (c.channels == 3) {
        // libtiff's RGBA reader converts YCbCr itself: its own upsampling.
        Shell("tiff2rgba -c none " + ours + " " + rgba);
        // Four bytes per pixel: the loop copies the first three and drops the alpha, which leaves
        // the layout of im.bytes.
        std::vector<unsigned char> const four = DecodeFile(rgba);
        std::vector<unsigned char> rgb;
        for (size_t i = 0; i + 3 < four.size(); i += 4)
            rgb.insert(rgb.end(), four.begin() + long(i), four.begin() + long(i) + 3);
        ExpectJpegClose(im.bytes, rgb);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IgcTiffJPEGOurs, ::testing::ValuesIn(OursCases),
                         [](auto const& info) { return std::string(info.param.name); });

// ----------------------------------------------------------- the tables

class IgcTiffJPEG : public StreamScratch {};

TEST_F(IgcTiffJPEG, SharedTablesGoIntoJPEGTablesOnly)
{
    Image const im = Smooth(40, 48, 3);
    tiff_ = Fresh("shared.tif");
    IgcTiffDir* const d = tiff_->append();
    d->imageWidth_.set(40);
    d->imageLength_.set(48);
    uint32_t const bits[3] = {8, 8, 8};
    d->bitsPerSample_.setArray(3, bits);
    d->samplesPerPixel_.set(3);
    d->photometric_.set(6);
    d->compression_.set(7);
    d->rowsPerStrip_.set(16);
    // Setting the fields alone makes no tables. The first strip written does.
    EXPECT_FALSE(d->jpegTables_.get());
    std::vector<unsigned char> data = im.bytes;
    // One strip is 16 rows of 40 x 3 bytes, 1,920 in all, so the 48 rows make three strips.
    int const strip = 16 * int(d->scanlineSize());
    d->writeEncodedStrip(0, data.data(), strip);
    // The first strip written made the value.
    ASSERT_TRUE(d->jpegTables_.get());
    // Holding a reference keeps this buffer alive, so the address compared after the other strips
    // cannot belong to a new buffer put in its place.
    IgcSmartPointer<IgcBufBase> const first = d->jpegTables_.get();
    d->writeEncodedStrip(1, data.data() + strip, strip);
    d->writeEncodedStrip(2, data.data() + 2 * strip, strip);
    EXPECT_EQ(first.get(), d->jpegTables_.get().get()) << "made once";

    std::string const tables(reinterpret_cast<char const*>(first->bufConst()), size_t(first->bytes()));
    std::vector<int> kinds;
    for (auto const& m : Markers(tables))
        kinds.push_back(m.first);
    // SOI, the quantisation tables, the Huffman tables, EOI.
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(0xD8, kinds.front());
    EXPECT_EQ(0xD9, kinds.back());
    // Between SOI and EOI only quantisation (DB) and Huffman (C4) tables may stand. A frame or
    // scan header would make the value an image instead of tables.
    for (size_t i = 1; i + 1 < kinds.size(); ++i)
        EXPECT_TRUE(kinds[i] == 0xDB || kinds[i] == 0xC4) << std::hex << kinds[i];
    EXPECT_NE(kinds.end(), std::find(kinds.begin(), kinds.end(), 0xDB));
    EXPECT_NE(kinds.end(), std::find(kinds.begin(), kinds.end(), 0xC4));
    EXPECT_EQ(size_t(first->bytes()), tables.rfind("\xFF\xD9") + 2) << "ends at its EOI";

    // With the tables in JPEGTables each strip must be an abbreviated stream: it still begins with
    // SOI but repeats neither kind of table.
    for (std::string const& s : Stored(d)) {
        // Entropy-coded bytes never hold FF DB or FF C4 (FF is stuffed).
        EXPECT_FALSE(Holds(s, '\xFF', '\xDB'));
        EXPECT_FALSE(Holds(s, '\xFF', '\xC4'));
        EXPECT_EQ(0xD8, Markers(s).front().first);
    }
    EXPECT_EQ(im.bytes.size(), DecodeAll(d).size());
    ExpectJpegClose(im.bytes, DecodeAll(d));
}

// Shared tables made at one quality and an encoder set to another: its
// strips are coded with the shared tables and carry none of their own (which
// libtiff would carry over to the strips after them), so every strip
// decodes close to its source, here and in libtiff.
TEST_F(IgcTiffJPEG, EncoderAtAnotherQualityCodesWithTheSharedTables)
{
    Image const im = Smooth(40, 48, 3);
    std::string const file = path("requality.tif");
    {
        tiff_ = Fresh("requality.tif");
        // The tables are made at this quality, by the first strip. The settings of 20 and 95
        // further down may then change neither the tables nor the strips' use of them.
        tiff_->jpegCompressionQuality(95);
        IgcTiffDir* const d = tiff_->append();
        d->imageWidth_.set(40);
        d->imageLength_.set(48);
        uint32_t const bits[3] = {8, 8, 8};
        d->bitsPerSample_.setArray(3, bits);
        d->samplesPerPixel_.set(3);
        d->photometric_.set(6);
        d->compression_.set(7);
        d->rowsPerStrip_.set(16);
        std::vector<unsigned char> data = im.bytes;
        int const strip = 16 * int(d->scanlineSize());
        d->writeEncodedStrip(0, data.data(), strip);
        IgcSmartPointer<IgcBufBase> const first = d->jpegTables_.get();
        tiff_->jpegCompressionQuality(20);
        d->writeEncodedStrip(1, data.data() + strip, strip);
        tiff_->jpegCompressionQuality(95);
        d->writeEncodedStrip(2, data.data() + 2 * strip, strip);
        EXPECT_EQ(first.get(), d->jpegTables_.get().get()) << "made once";
        std::vector<std::string> const stored = Stored(d);
        ASSERT_EQ(3u, stored.size());
        // A strip with tables of its own would still decode by itself here, so the stored bytes
        // are searched for the table markers directly.
        for (std::string const& st : stored) {
            EXPECT_FALSE(Holds(st, '\xFF', '\xDB'));
            EXPECT_FALSE(Holds(st, '\xFF', '\xC4'));
        }
        tiff_->flush();
        // The file is flushed and let go before it is opened again by path and handed to tiffcp.
        tiff_ = nullptr;
    }
    std::vector<unsigned char> const back = DecodeFile(file);
    std::string const none = path("requality_none.tif");
    Shell("tiffcp -c none " + file + " " + none);
    std::vector<unsigned char> const theirs = DecodeFile(none);
    int const third = int(im.bytes.size() / 3);
    // The strips are compared one at a time, because a mean over the whole picture could hide a
    // bad one: a strip off by 8 on average between two perfect ones gives 8 / 3, about 2.7, under
    // the limit of 3.
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        std::vector<unsigned char> const want(im.bytes.begin() + s * third, im.bytes.begin() + (s + 1) * third);
        ExpectJpegClose(want, std::vector<unsigned char>(back.begin() + s * third, back.begin() + (s + 1) * third));
        ExpectJpegClose(want, std::vector<unsigned char>(theirs.begin() + s * third, theirs.begin() + (s + 1) * third));
    }
}

// libtiff's file at quality 90 with its strip 1 written again by our
// encoder at quality 40: coded with the file's JPEGTables, it decodes close
// to its source here and in libtiff.
TEST_F(IgcTiffJPEG, StripWrittenIntoLibtiffsFileCodesWithItsTables)
{
    Image const im = Smooth(48, 48, 3);
    // The same size but another phase, so that a strip left unwritten, still showing the old
    // picture, does not match.
    Image const other = Smooth(48, 48, 3, 1.5);
    std::string const file = tiffOf(im, "libtiff.tif", "-c jpeg:90 -r 16");
    int const strip = 16 * 48 * 3;
    {
        IgcSmartPointer<IgcTiff> const t = Open(file, true);
        t->jpegCompressionQuality(40);
        IgcTiffDir* const d = t->dir(0);
        // The case rests on the file bringing its own tables. The new strip is then coded at a
        // setting of 40 with tables made for 90.
        ASSERT_TRUE(d->jpegTables_.get());
        std::vector<unsigned char> rows(other.bytes.begin() + strip, other.bytes.begin() + 2 * strip);
        d->writeEncodedStrip(1, rows.data(), strip);
        t->flush();
    }
    // The expected picture is the old one with its middle third, bytes 2,304 to 4,607, taken from
    // the other.
    std::vector<unsigned char> want = im.bytes;
    std::copy(other.bytes.begin() + strip, other.bytes.begin() + 2 * strip, want.begin() + strip);
    std::string const none = path("none.tif");
    Shell("tiffcp -c none " + file + " " + none);
    ExpectJpegClose(want, DecodeFile(file));
    ExpectJpegClose(want, DecodeFile(none));
}

// The Huffman code-length counts of the four tables of the JPEG standard
// (Annex K.3 to K.6): an optimised table of a real picture is none of them.
bool IsStandardHuffman(std::string const& counts)
{
    static unsigned char const k[4][16] = {
        {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
        {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
        {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    };
    // The length 16 is given because the counts contain zeros, which would otherwise end the
    // string early.
    for (auto const& t : k)
        if (counts == std::string(reinterpret_cast<char const*>(t), 16))
            return true;
    return false;
}

TEST_F(IgcTiffJPEG, TablesInEveryStripAreOptimised)
{
    Image const im = Smooth(61, 100, 3);
    std::string const ours = path("every.tif");
    WriteJpeg(ours, im, Written{false, 16, 2, true, 75, false});
    tiff_ = Open(ours);
    IgcTiffDir* const d = tiff_->dir(0);
    EXPECT_FALSE(d->jpegTables_.isSet());
    std::string const bytes = IgcTiffTestKit::ReadAll(ours);
    TiffReader r(bytes);
    // find() gives an entry with tag 0 when the directory has none of that number. This looks at
    // the bytes of the file, apart from the field object checked above.
    EXPECT_EQ(0, r.find(r.first(), 347).tag) << "no JPEGTables entry";
    std::vector<std::string> const strips = Stored(d);
    // 100 rows at 16 to a strip are six full strips and one of 4 rows.
    ASSERT_EQ(7u, strips.size());
    for (std::string const& s : strips) {
        int dqt = 0, dht = 0;
        for (auto const& m : Markers(s)) {
            dqt += m.first == 0xDB;
            if (m.first != 0xC4)
                continue;
            ++dht;
            // Each table of the segment: class and number, 16 counts, values.
            for (size_t at = 0; at + 17 <= m.second.size();) {
                std::string const counts = m.second.substr(at + 1, 16);
                EXPECT_FALSE(IsStandardHuffman(counts));
                // The counts add up to the number of value bytes after them, which leads to the
                // next table of the same segment. Counts of 0, 1, 5 and six times 1 give 12
                // values, a table of 17 + 12 = 29 bytes. The cast keeps a count above 127 from
                // becoming negative.
                size_t n = 0;
                for (char c : counts)
                    n += uint8_t(c);
                at += 17 + n;
            }
        }
        EXPECT_GT(dqt, 0);
        EXPECT_GT(dht, 0);
    }
    ExpectJpegClose(im.bytes, DecodeAll(d));
}

// The frame size in a stream's SOF0.
std::pair<int, int> FrameSize(std::string const& s)
{
    // The payload begins with the precision byte, then the height and the width, two bytes each
    // with the high one first. The pair is returned as width and height, or as 0 and 0 when there
    // is no SOF0.
    for (auto const& m : Markers(s))
        if (m.first == 0xC0 && m.second.size() >= 5)
            return {uint8_t(m.second[3]) << 8 | uint8_t(m.second[4]), uint8_t(m.second[1]) << 8 | uint8_t(m.second[2])};
    return {0, 0};
}

TEST_F(IgcTiffJPEG, LastStripIsStoredAtTheFullStripHeight)
{
    Image const im = Smooth(40, 100, 3);
    std::string const ours = path("tall.tif");
    // 100 rows at 64 to a strip leave 36 for strip 1, yet its frame header must say 64 like that
    // of strip 0.
    WriteJpeg(ours, im, Written{false, 64, 6, false, 90, false});
    tiff_ = Open(ours);
    IgcTiffDir* const d = tiff_->dir(0);
    std::vector<std::string> const strips = Stored(d);
    ASSERT_EQ(2u, strips.size());
    EXPECT_EQ(std::make_pair(40, 64), FrameSize(strips[0]));
    EXPECT_EQ(std::make_pair(40, 64), FrameSize(strips[1]));
    // Read back as the 36 rows the strip has.
    int64_t const row = d->scanlineSize();
    // The caller asks only for the 36 rows that belong to the image, and the rows coded below them
    // must not get in the way.
    std::vector<unsigned char> back(size_t(36 * row));
    d->readEncodedStrip(1, back.data(), int(back.size()));
    ExpectJpegClose(std::vector<unsigned char>(im.bytes.begin() + 64 * row, im.bytes.end()), back);
    // libtiff takes it too.
    std::string const none = path("none.tif");
    Shell("tiffcp -c none " + ours + " " + none);
    ExpectJpegClose(im.bytes, DecodeFile(none));
}

TEST_F(IgcTiffJPEG, RowsPerStripOfTheWholeImageNeedsNoMultiple)
{
    Image const im = Smooth(30, 21, 3);
    std::string const ours = path("whole.tif");
    // 21 is no multiple of 16 and 1000 goes beyond the image, but either way there is one strip
    // holding all 21 rows, and the rule about multiples does not apply.
    for (int rows : {21, 1000}) {
        SCOPED_TRACE(rows);
        WriteJpeg(ours, im, Written{false, rows, 6, false, 90, false});
        tiff_ = Open(ours);
        ExpectJpegClose(im.bytes, DecodeAll(tiff_->dir(0)));
        // The TIFF is let go before its file is removed, as the next round creates the same path
        // again.
        tiff_ = nullptr;
        std::filesystem::remove(ours);
    }
}

TEST_F(IgcTiffJPEG, LayoutHelpersRoundToWholeBlocks)
{
    tiff_ = Fresh("layout.tif");
    IgcTiffDir* const d = tiff_->append();
    d->imageLength_.set(100);
    // Sizes round up to 8 times the subsampling factor. With the default of 2, 10 rows become 16
    // and a 20 x 33 tile becomes 32 x 48; with 4 x 1 a width of 33 becomes 64. Rows that reach the
    // image length of 100 are left alone, and so is 0.
    struct Case {
        char const* name;
        uint32_t hSub, vSub;  // 0: the tag absent (2, 2)
        uint32_t rows, wantRows;
        uint32_t tw, tl, wantW, wantL;
    } const cases[] = {
        {"default subsampling", 0, 0, 10, 16, 20, 33, 32, 48},
        {"1 x 1", 1, 1, 17, 24, 8, 9, 8, 16},
        {"4 x 1", 4, 1, 8, 8, 33, 8, 64, 8},
        {"0 stays 0", 0, 0, 0, 0, 0, 0, 0, 0},
        {"the whole image or more", 0, 0, 100, 100, 16, 16, 16, 16},
        {"beyond the image", 0, 0, 250, 250, 16, 16, 16, 16},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const sub[2] = {c.hSub, c.vSub};
        d->ycbcrSubsampling_.setArray(2, sub);
        // Comes after setArray, so that for the cases with 0 the tag ends up absent and the
        // helpers fall back to the default.
        d->ycbcrSubsampling_.markSet(c.hSub != 0);
        EXPECT_EQ(c.wantRows, IgcTiffCompressorJPEG::JPEGDefaultStripSize(*d, c.rows));
        uint32_t w = c.tw, l = c.tl;
        IgcTiffCompressorJPEG::JPEGDefaultTileSize(*d, &w, &l);
        EXPECT_EQ(c.wantW, w);
        EXPECT_EQ(c.wantL, l);
    }
}

// ------------------------------------------------------------ refusals

// A JPEG file of a small grey picture made by ImageMagick.
std::string ImageMagickJpeg(std::string const& dir, int w, int h, std::string const& extra = "")
{
    // The two file names are the same for each call, so a second call in a test overwrites the
    // first. What the caller keeps is the returned copy of the bytes.
    Image const im = Smooth(w, h, 1);
    std::string const pgm = dir + "/im.pgm", jpg = dir + "/im.jpg";
    WritePnm(im, pgm);
    Shell("convert-im6.q16 " + pgm + " -depth 8 -compress JPEG -quality 80 " + extra + " " + jpg);
    return IgcTiffTestKit::ReadAll(jpg);
}

TEST_F(IgcTiffJPEG, JPEGTablesHoldingAnImageIsBogus)
{
    std::string const jpg = ImageMagickJpeg(dir_, 16, 16);
    TiffMaker g(false);
    // Puts the complete JPEG file, frame and scan included, into JPEGTables (tag 347), which may
    // hold tables only. The strip itself is sound, as the second half shows by decoding it without
    // the tag.
    std::string const stream = OneStrip(false, 16, 16, 8, 7, jpg, {g.raw(347, 7, uint32_t(jpg.size()), jpg)});
    IgcTiffDir* const d = open(stream);
    EXPECT_EQ("IgcTiff (JPEGSetupDecode): Bogus JPEGTables field",
              ThrownText([&] { std::unique_ptr<IgcTiffCompressor> c(d->createDecompressor()); }));
    // Without the tag the same stream decodes.
    IgcTiffDir* const plain = open(OneStrip(false, 16, 16, 8, 7, jpg));
    // 16 x 16 grey pixels of one byte.
    std::vector<unsigned char> back(256);
    plain->readEncodedStrip(0, back.data(), 256);
    ExpectJpegClose(Smooth(16, 16, 1).bytes, back);
}

TEST_F(IgcTiffJPEG, EncoderSetUpRefusals)
{
    // The multiple is 16 for YCbCr, which has the default 2 x 2 subsampling here, and 8 for RGB.
    // So 8 x 8 tiles pass for RGB, 12 rows fail even for RGB, and 40 rows pass because the image
    // has just 40.
    struct Case {
        char const* name;
        unsigned photometric, bits;
        bool tiled;
        uint32_t tileW, tileL, rows, width;
        char const* text;  // "" for none
    } const cases[] = {
        {"palette", 3, 8, false, 0, 0, 16, 32, "IgcTiff (JPEGSetupEncode): PhotometricInterpretation 3 not allowed for JPEG"},
        {"mask", 4, 8, false, 0, 0, 16, 32, "IgcTiff (JPEGSetupEncode): PhotometricInterpretation 4 not allowed for JPEG"},
        {"16 bits", 2, 16, false, 0, 0, 16, 32, "IgcTiff (JPEGSetupEncode): BitsPerSample 16 not allowed for JPEG"},
        {"tile height", 6, 8, true, 16, 24, 0, 32, "IgcTiff (JPEGSetupEncode): JPEG tile height must be multiple of 16"},
        {"tile width", 6, 8, true, 24, 16, 0, 32, "IgcTiff (JPEGSetupEncode): JPEG tile width must be multiple of 16"},
        {"rgb tiles of 8", 2, 8, true, 8, 8, 0, 32, ""},
        {"strip rows", 6, 8, false, 0, 0, 8, 32, "IgcTiff (JPEGSetupEncode): RowsPerStrip must be multiple of 16 for JPEG"},
        {"rgb strip rows", 2, 8, false, 0, 0, 12, 32, "IgcTiff (JPEGSetupEncode): RowsPerStrip must be multiple of 8 for JPEG"},
        {"rows of the whole image", 6, 8, false, 0, 0, 40, 32, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index goes into the file name, so each case starts from a file of its own.
        tiff_ = Fresh(std::string("refuse") + std::to_string(&c - cases) + ".tif");
        IgcTiffDir* const d = tiff_->append();
        d->imageWidth_.set(c.width);
        d->imageLength_.set(40);
        uint32_t const bits[3] = {c.bits, c.bits, c.bits};
        d->bitsPerSample_.setArray(3, bits);
        d->samplesPerPixel_.set(3);
        d->photometric_.set(c.photometric);
        d->compression_.set(7);
        if (c.tiled) {
            d->tileWidth_.set(c.tileW);
            d->tileLength_.set(c.tileL);
            d->setFlag(IgcTiffDir::TiledFlag, true);
        } else {
            d->rowsPerStrip_.set(c.rows);
        }
        // Making the codec is enough to bring the refusal: no pixels are handed over.
        EXPECT_EQ(c.text, ThrownText([&] { std::unique_ptr<IgcTiffCompressor> codec(d->createCompressor()); }));
    }
}

TEST_F(IgcTiffJPEG, SegmentsBeyond65535AreRefused)
{
    tiff_ = Fresh("wide.tif");
    IgcTiffDir* const d = tiff_->append();
    // JPEG frame headers keep width and height in 16 bits, so 70,000 columns cannot be written
    // down.
    d->imageWidth_.set(70000);
    d->imageLength_.set(8);
    uint32_t const bits = 8;
    d->bitsPerSample_.setArray(1, &bits);
    d->photometric_.set(1);
    d->compression_.set(7);
    d->rowsPerStrip_.set(8);
    std::vector<unsigned char> data(70000 * 8, 100);
    // The message names the pre-encode step: the set-up accepts the 8 rows, and the size is
    // refused when a strip is about to be coded.
    EXPECT_EQ("IgcTiff (JPEGPreEncode): Strip/tile too large for JPEG",
              ThrownText([&] { d->writeEncodedStrip(0, data.data(), int(data.size())); }));
}

using PlanarDeathTest = IgcTiffJPEG;

// GoogleTest runs suites whose names end in DeathTest before the others. The alias gives this test
// such a name, so it runs ahead of the IgcTiffJPEG test that starts threads.
TEST_F(PlanarDeathTest, EncodingSeparatePlanesIsABrokenInvariant)
{
    tiff_ = Fresh("planes.tif");
    IgcTiffDir* const d = tiff_->append();
    d->imageWidth_.set(16);
    d->imageLength_.set(16);
    uint32_t const bits[3] = {8, 8, 8};
    d->bitsPerSample_.setArray(3, bits);
    d->samplesPerPixel_.set(3);
    d->photometric_.set(2);
    d->planarConfig_.set(2);
    d->compression_.set(7);
    // The fatal stop writes to the standard output: the death test reads
    // the error stream.
    EXPECT_DEATH(
        {
            std::fflush(stdout);
            dup2(2, 1);
            std::unique_ptr<IgcTiffCompressor> c(d->createCompressor());
        },
        "Unrecoverable condition at");
}

// One strip of ImageMagick's grey JPEG stream under directory fields that do
// not fit it.
TEST_F(IgcTiffJPEG, StreamsThatDoNotFitTheDirectory)
{
    std::string const jpg = ImageMagickJpeg(dir_, 24, 16);
    // The same picture stored as three components at 1 x 1 sampling, for the case in which the
    // directory implies 2 x 2.
    std::string const dot = ImageMagickJpeg(dir_, 24, 16, "-type TrueColor -sampling-factor 1x1");
    struct Case {
        char const* name;
        std::string stream;
        uint32_t w, h, spp, bits, photometric;
        char const* text;
    } const cases[] = {
        {"three samples", jpg, 24, 16, 3, 8, 2, "IgcTiff (JPEGPreDecode): Improper JPEG component count"},
        {"16 bits", jpg, 24, 16, 1, 16, 1, "IgcTiff (JPEGPreDecode): Improper JPEG data precision"},
        {"YCbCr 2 x 2 over 1 x 1", dot, 24, 16, 3, 8, 6, "IgcTiff (JPEGPreDecode): Improper JPEG sampling factors"},
        {"narrower", jpg, 20, 16, 1, 8, 1, "IgcTiff (JPEGPreDecode): Improper JPEG strip/tile size"},
        {"taller", jpg, 24, 20, 1, 8, 1, "IgcTiff (JPEGPreDecode): Improper JPEG strip/tile size"},
        {"shorter is a last strip", jpg, 24, 12, 1, 8, 1, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TiffMaker g(false);
        // The stream goes in first, straight after the header, so its position is known when the
        // StripOffsets entry is made.
        uint32_t const at = g.here();
        std::string body = c.stream;
        for (char ch : body)
            g.pad(1, ch);
        // The whole image is one strip, so RowsPerStrip equals the height. BitsPerSample gets as
        // many values as there are samples.
        std::vector<TiffMaker::Entry> e = {g.longs(256, {c.w}), g.longs(257, {c.h}),
                                           c.spp == 3 ? g.shorts(258, {c.bits, c.bits, c.bits}) : g.shorts(258, {c.bits}),
                                           g.shorts(259, {7}), g.shorts(262, {c.photometric}), g.longs(273, {at}),
                                           g.shorts(277, {c.spp}), g.longs(278, {c.h}),
                                           g.longs(279, {uint32_t(body.size())})};
        g.first(g.ifd(e));
        IgcTiffDir* const d = open(g.bytes());
        // Sized from the directory and not from the stream, so a stream of a larger frame has to
        // be refused before it is decoded into this buffer. A taller frame is accepted only as a
        // last strip stored at the full height, and then only the 12 rows asked for are delivered.
        std::vector<unsigned char> back(size_t(d->stripSize()));
        EXPECT_EQ(c.text, ThrownText([&] { d->readEncodedStrip(0, back.data(), int(back.size())); }));
    }
}

TEST_F(IgcTiffJPEG, HostileStreamsEndInDefinedExceptions)
{
    Image const im = Smooth(48, 32, 3);
    std::mt19937 rng(53);
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        std::string const ours = path(shared ? "shared.tif" : "every.tif");
        WriteJpeg(ours, im, Written{false, 32, 6, !shared, 75, false});
        std::string const good = IgcTiffTestKit::ReadAll(ours);
        TiffReader const r(good);
        // One strip of 32 rows holds the whole image, so position and byte count are single values
        // kept in the entries themselves, and fieldWord is the number wanted.
        uint32_t const at = r.find(r.first(), 273).fieldWord, count = r.find(r.first(), 279).fieldWord;
        TiffReader::Entry const tables = r.find(r.first(), 347);
        // The random changes below take a place within the first 64 bytes of the strip, so the
        // strip has to be longer than that.
        ASSERT_GT(count, 100u);
        ASSERT_EQ(shared, tables.tag == 347);
        // In the first group the bytes from n on become zeros, while the strip's position and
        // count and the file's length stay the same. The first variant, with n = 1, keeps only the
        // opening FF.
        std::vector<std::string> variants;
        // Cut at every tenth byte (the count says so too: the strip ends early).
        for (uint32_t n = 1; n < count; n += 10) {
            std::string v = good;
            std::fill(v.begin() + at + n, v.begin() + at + count, '\0');
            variants.push_back(v);
        }
        // Bytes changed at random: in the strip's headers, anywhere in it,
        // and in the shared tables.
        for (int k = 0; k < 300; ++k) {
            std::string v = good;
            // One to five changes. The remainder of k by 3 picks the place: 0 the first 64 bytes
            // of the strip, 1 anywhere in it, 2 the shared tables, or anywhere in the strip when
            // there are none.
            for (int i = 0; i < 1 + k % 5; ++i) {
                if (shared && k % 3 == 2)
                    v[tables.fieldWord + rng() % tables.count] = char(rng());
                else
                    v[at + rng() % (k % 3 == 0 ? 64 : count)] = char(rng());
            }
            variants.push_back(v);
        }
        std::vector<unsigned char> back(im.bytes.size());
        for (std::string const& v : variants) {
            IgcTiffDir* const d = open(v);
            // The text is ignored, because both an engine exception and a successful read are
            // sound ends. Anything else that is thrown passes through ThrownText() and fails the
            // test.
            ThrownText([&] { d->readEncodedStrip(0, back.data(), int(back.size())); });
        }
        // A strip of one byte is no JPEG stream: libjpeg's error, as the
        // engine's exception.
        IgcTiffDir* const d = open(variants.front());
        bool logic = false;
        IgcSmartPointerConst<IgcException> const e = IgcTiffTestKit::ThrownAs<IgcEx_LogicError>(
            [&] { d->readEncodedStrip(0, back.data(), int(back.size())); }, &logic);
        EXPECT_TRUE(logic);
        ASSERT_TRUE(e);
        EXPECT_NE(nullptr, std::strstr(e->what(), "Not a JPEG file")) << e->what();
    }
}

TEST_F(IgcTiffJPEG, OutputBeyondTheBufferGoesOutInPieces)
{
    // Noise at quality 100 codes to more bytes than the 8,192-byte buffer
    // that an 8,112-byte strip gets.
    Image im;
    // 52 x 52 x 3 is the 8,112 bytes named above. The strip is the whole image, so 52 rows are
    // allowed though they are no multiple of 8.
    im.w = im.h = 52;
    im.channels = 3;
    std::mt19937 rng(7);
    for (int i = 0; i < 52 * 52 * 3; ++i)
        im.bytes.push_back(static_cast<unsigned char>(rng()));
    std::string const ours = path("noise.tif");
    WriteJpeg(ours, im, Written{false, 52, 2, true, 100, false});
    tiff_ = Open(ours);
    IgcTiffDir* const d = tiff_->dir(0);
    // Shows that the coded strip really outgrew the buffer. Without that the case would prove
    // nothing about output in pieces.
    EXPECT_GT(d->stripByteCounts_[0], 8192u);
    std::string const none = path("none.tif");
    Shell("tiffcp -c none " + ours + " " + none);
    // Both decodes must be identical, which a piece lost, doubled or out of order would not
    // survive.
    EXPECT_EQ(DecodeFile(none), DecodeAll(d));
    Diff const e = Compare(im.bytes, DecodeAll(d));
    EXPECT_LT(e.mean, 3.0);
}

std::string Log()
{
    std::ostringstream log;
    IgcLogEvent::Dump(log);
    return log.str();
}

TEST_F(IgcTiffJPEG, FractionalScanlinesAreLeftAndDropped)
{
    IgcLogEvent::Level(1);
    Image const im = Smooth(24, 16, 1);
    tiff_ = Fresh("fraction.tif");
    IgcTiffDir* const d = tiff_->append();
    d->imageWidth_.set(24);
    d->imageLength_.set(16);
    uint32_t const bits = 8;
    d->bitsPerSample_.setArray(1, &bits);
    d->photometric_.set(1);
    d->compression_.set(7);
    d->rowsPerStrip_.set(16);
    // Five bytes past the image: dropped, with the warning.
    std::vector<unsigned char> data = im.bytes;
    // 384 bytes of image and 5 more make 16 whole rows of 24 and a rest too short for a row.
    data.resize(data.size() + 5, 7);
    d->writeEncodedStrip(0, data.data(), int(data.size()));
    EXPECT_NE(std::string::npos, Log().find(std::string(tiff_->path()) + "): fractional scanline discarded"));
    // A request of 3 rows and 5 bytes: the 5 are not filled.
    std::vector<unsigned char> back(3 * 24 + 5, 0xEE);
    // The codec is driven by hand, because the test asks for an odd size and looks at the codec's
    // state afterwards. fillStrip() has to load the stored bytes before anything can be decoded.
    std::unique_ptr<IgcTiffCompressor> c(d->createDecompressor());
    c->fillStrip(0);
    ASSERT_TRUE(c->tif_decodestrip(back.data(), int(back.size()), 0));
    EXPECT_NE(std::string::npos, Log().find(std::string(tiff_->path()) + "): fractional scanline not read"));
    // 77 bytes are 3 rows of 24 and 5 over. Those 5 must still hold the marker value: the decoder
    // may neither fill nor clear them.
    EXPECT_EQ(std::vector<unsigned char>(5, 0xEE), std::vector<unsigned char>(back.end() - 5, back.end()));
    back.resize(3 * 24);
    ExpectJpegClose(std::vector<unsigned char>(im.bytes.begin(), im.bytes.begin() + 3 * 24), back);
    // The row counter moves by whole rows only.
    EXPECT_EQ(3, c->row_);
}

TEST_F(IgcTiffJPEG, StreamThatEndsEarlyDecodesWhatItHolds)
{
    IgcLogEvent::Level(3);
    Image const im = Smooth(64, 64, 1);
    std::string const ours = path("cut.tif");
    WriteJpeg(ours, im, Written{false, 64, 1, true, 90, false});
    std::string bytes = IgcTiffTestKit::ReadAll(ours);
    TiffReader const r(bytes);
    uint32_t const ifd = r.first();
    // StripByteCounts (a LONG inline): the stored stream cut to two thirds.
    for (uint32_t i = 0; i < r.u16(ifd); ++i) {
        uint32_t const at = ifd + 2 + 12 * i;
        if (r.u16(at) == 279) {
            // Only the byte count is made smaller, by writing its four little-endian bytes again.
            // The rest of the stream is still in the file, but the decoder is told that the strip
            // ends at two thirds.
            uint32_t const n = r.u32(at + 8) * 2 / 3;
            for (int k = 0; k < 4; ++k)
                bytes[at + 8 + uint32_t(k)] = char((n >> (8 * k)) & 0xFF);
        }
    }
    IgcTiffDir* const d = open(bytes);
    std::vector<unsigned char> back(im.bytes.size());
    // An early end is a warning and not an error: the read succeeds, and the log carries libjpeg's
    // message.
    EXPECT_EQ("", ThrownText([&] { d->readEncodedStrip(0, back.data(), int(back.size())); }));
    EXPECT_NE(std::string::npos, Log().find("Premature end of JPEG file"));
    // The first rows are whole.
    ExpectJpegClose(std::vector<unsigned char>(im.bytes.begin(), im.bytes.begin() + 16 * 64),
                    std::vector<unsigned char>(back.begin(), back.begin() + 16 * 64));
}

// Samples of other than 8 bits: this libjpeg reads 8-bit streams only, and
// says so whatever BitsPerSample claims.
TEST_F(IgcTiffJPEG, StreamsOfOtherPrecisionsAreRefused)
{
    std::string const jpg = ImageMagickJpeg(dir_, 16, 16);
    size_t const sof = jpg.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, sof);
    for (int precision : {12, 16}) {
        std::string stream = jpg;
        // After the two marker bytes and the two length bytes comes the sample precision.
        stream[sof + 4] = char(precision);
        // The directory once disagrees with the stream and once agrees with it, and the refusal
        // must be the same in both cases.
        for (unsigned bits : {8u, unsigned(precision)}) {
            SCOPED_TRACE(precision * 100 + int(bits));
            IgcTiffDir* const d = open(OneStrip(false, 16, 16, bits, 7, stream));
            std::vector<unsigned char> back(size_t(d->stripSize()));
            EXPECT_EQ("Internal Logic Error: Unsupported JPEG data precision " + std::to_string(precision),
                      ThrownText([&] { d->readEncodedStrip(0, back.data(), int(back.size())); }));
        }
    }
}

// Frame headers changed at random in strips and in tiles at the image's
// edge, for YCbCr 2 x 2, RGB and grey: sizes, sampling factors and
// component counts that do not fit the caller's rows end in an exception,
// never a write past them.
TEST_F(IgcTiffJPEG, ChangedFrameHeadersNeverWritePastTheRows)
{
    constexpr size_t kGuard = 4096;
    std::mt19937 rng(531);
    int refused = 0;
    for (unsigned photometric : {6u, 2u, 1u}) {
        for (bool tiled : {true, false}) {
            SCOPED_TRACE(photometric * 10 + unsigned(tiled));
            // 37 x 23 is a multiple of neither 8 nor 16, so tiles overhang both edges and the
            // second strip has only 7 rows.
            Image const im = Smooth(37, 23, photometric == 1 ? 1 : 3);
            std::string const file = path("sof.tif");
            WriteJpeg(file, im, Written{tiled, 16, photometric, rng() % 2 == 0, 75, false});
            std::string const good = IgcTiffTestKit::ReadAll(file);
            for (int trial = 0; trial < 150; ++trial) {
                std::string v = good;
                // Visits every FF C0 in the file, so the frame header of each strip or tile is
                // changed and not just the first.
                for (size_t at = v.find("\xFF\xC0"); at != std::string::npos; at = v.find("\xFF\xC0", at + 2))
                    for (int k = 0; k < 1 + trial % 3; ++k) {
                        // The 15 bytes after marker and length are the whole payload of a
                        // three-component frame: precision, height, width, component count and 3
                        // bytes for each component. A grey frame is shorter, so some changes land
                        // in what follows it.
                        size_t const o = at + 4 + rng() % 15;
                        // Half of the changes put in a random byte. The others flip one bit, which
                        // more often leaves a header that is nearly right and gets further into
                        // the decoder.
                        if (o < v.size())
                            v[o] = rng() % 2 ? char(rng()) : char(v[o] ^ (1 << (rng() % 8)));
                    }
                IgcTiffDir* const d = open(v);
                int64_t const n = tiled ? d->numberOfTiles() : d->numberOfStrips();
                for (int64_t i = 0; i < n; ++i) {
                    // The rows, then a guard that no read may touch.
                    size_t const rows = size_t(tiled ? d->tileSize() : d->stripSize());
                    // The read is told about the rows only, so a write beyond them lands in the
                    // guard and shows as a byte that is no longer A5. A frame header claiming a
                    // larger picture must not lead there.
                    std::vector<unsigned char> back(rows + kGuard, 0xA5);
                    std::string const text = ThrownText([&] {
                        if (tiled)
                            d->readEncodedTile(int(i), back.data(), int(rows));
                        else
                            d->readEncodedStrip(int(i), back.data(), int(rows));
                    });
                    // Checked after refused reads too, because an exception may come after some
                    // rows were already written.
                    ASSERT_EQ(std::count(back.begin() + std::ptrdiff_t(rows), back.end(), 0xA5), std::ptrdiff_t(kGuard))
                        << "written past the rows of " << (tiled ? "tile " : "strip ") << i;
                    if (!text.empty())
                        ++refused;
                }
            }
        }
    }
    // The changed headers are met: some reads are refused.
    EXPECT_GT(refused, 0);
}

// ----------------------------------------------------------- threads

TEST_F(IgcTiffJPEG, CodecsOfOneDirectoryOnSeveralThreads)
{
    constexpr int Strips = 24, Threads = 8;
    Image const im = Smooth(64, 16 * Strips, 3);
    tiff_ = Fresh("threads.tif");
    IgcTiffDir* const d = tiff_->append();
    d->imageWidth_.set(64);
    d->imageLength_.set(uint32_t(im.h));
    uint32_t const bits[3] = {8, 8, 8};
    d->bitsPerSample_.setArray(3, bits);
    d->samplesPerPixel_.set(3);
    d->photometric_.set(6);
    d->compression_.set(7);
    d->rowsPerStrip_.set(16);
    d->numberOfStrips();
    int const strip = int(d->stripSize());
    // Every thread encodes its strips into its codecs' own buffers: the
    // first codec made, on whichever thread, makes the tables.
    std::vector<std::string> encoded(Strips);
    std::vector<IgcBufBase const*> seen(Strips);
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < Threads; ++t)
            pool.emplace_back([&, t] {
                // Thread t takes every eighth strip: thread 3 has strips 3, 11 and 19.
                for (int s = t; s < Strips; s += Threads) {
                    std::unique_ptr<IgcTiffCompressor> c(d->createCompressor());
                    // Notes which tables this codec works with. After the join all 24 pointers
                    // must name the buffer that the directory holds, or two threads have each made
                    // one.
                    seen[size_t(s)] = IgcTiffCompressorJPEG::SharedTables(*d).get();
                    c->writeBufferSetup();
                    c->curStrip_ = s;
                    std::vector<unsigned char> rows(im.bytes.begin() + long(s) * strip,
                                                    im.bytes.begin() + long(s + 1) * strip);
                    // The three steps must run in this order, and the coded bytes are taken only
                    // if all succeed. A failure leaves the string empty, which the main thread
                    // reports after the join.
                    if (c->tif_preencode() && c->tif_encodestrip(rows.data(), strip, 0) && c->tif_postencode())
                        encoded[size_t(s)].assign(reinterpret_cast<char const*>(c->rawData_), size_t(c->rawCc_));
                }
            });
        for (auto& th : pool)
            th.join();
    }
    IgcBufBase const* const tables = d->jpegTables_.get().get();
    ASSERT_TRUE(tables);
    for (int s = 0; s < Strips; ++s) {
        EXPECT_EQ(tables, seen[size_t(s)]) << s;
        ASSERT_FALSE(encoded[size_t(s)].empty()) << s;
        // Only the encoding runs in parallel. The strips are written to the file by one thread, in
        // order.
        d->writeRawStrip(s, encoded[size_t(s)].data(), int(encoded[size_t(s)].size()));
    }
    std::vector<unsigned char> const once = DecodeAll(d);
    ExpectJpegClose(im.bytes, once);

    // And read back on several threads at once, each strip its own codec.
    std::vector<unsigned char> many(once.size());
    std::vector<std::string> errors(Threads);
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < Threads; ++t)
            pool.emplace_back([&, t] {
                // Each thread catches its own exceptions and leaves the text in its own element,
                // since an exception that leaves a thread's function ends the whole program.
                errors[size_t(t)] = ThrownText([&] {
                    for (int round = 0; round < 3; ++round)
                        for (int s = t; s < Strips; s += Threads)
                            d->readEncodedStrip(s, many.data() + size_t(s) * size_t(strip), strip);
                });
            });
        for (auto& th : pool)
            th.join();
    }
    for (std::string const& e : errors)
        EXPECT_EQ("", e);
    // The threads wrote separate ranges of one buffer, three times over, and the result must equal
    // the decode done on a single thread.
    EXPECT_EQ(once, many);
}

}  // namespace
