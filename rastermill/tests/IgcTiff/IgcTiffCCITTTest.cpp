// The CCITT codecs: libtiff's and Pillow's files in both fill orders, ours
// read by libtiff, hand-made bit streams written from the T.4 code lists
// here (row alignment, premature EOLs, uncompressed mode, EOFB), the
// encoder's choices, the messages, and hostile streams.

#include "IgcTiffCodecKit.h"

#include "Igc/IgcLogEvent.h"
#include "IgcTiff/IgcTiffCompressorCCITTFax3.h"
#include "IgcTiff/IgcTiffException.h"

#include <memory>
#include <random>
#include <sstream>

#ifndef RM_SOURCE_ROOT
#error "the build names the source tree"
#endif

namespace {

using namespace IgcTiffCodecKit;

// A bilevel image: rows of (w + 7) / 8 bytes, first pixel in the high bit,
// 1 black; the bits past the row end are 0.
struct Bilevel {
    int w = 0, h = 0;
    std::vector<unsigned char> bytes;
    int rowBytes() const { return (w + 7) / 8; }
    void set(int x, int y)
    {
        bytes[size_t(y) * size_t(rowBytes()) + size_t(x >> 3)] |= static_cast<unsigned char>(0x80u >> (x & 7));
    }
    void span(int x0, int x1, int y)
    {
        for (int x = x0; x < x1 && x < w; ++x)
            set(x, y);
    }
};

Bilevel Blank(int w, int h)
{
    Bilevel im;
    im.w = w;
    im.h = h;
    im.bytes.assign(size_t(im.rowBytes()) * size_t(h), 0);
    return im;
}

// Text-like: lines of glyph blocks with strokes and counters, so rows both
// repeat (vertical codes) and change (pass and horizontal codes).
Bilevel Text(int w, int h, unsigned seed)
{
    Bilevel im = Blank(w, h);
    std::mt19937 rng(seed);
    for (int top = 2; top + 12 < h; top += 16)
        for (int x = 3 + int(rng() % 5); x + 9 < w; x += 9 + int(rng() % 6)) {
            int const gw = 4 + int(rng() % 5), gh = 6 + int(rng() % 6);
            unsigned const shape = rng();
            for (int y = top; y < top + gh; ++y) {
                if (shape & 1)
                    im.span(x, x + 2, y);  // a stem
                if ((shape & 2) && (y == top || y == top + gh / 2))
                    im.span(x, x + gw, y);  // bars
                if ((shape & 4) && y > top + 1)
                    im.span(x + gw - 2, x + gw, y);
                if (shape & 8)
                    im.set(x + (y - top) * gw / gh, y);  // a diagonal
            }
        }
    return im;
}

// Runs of every kind: rows 0 to 40 hold a white and a black run of 64 k plus
// a remainder (the make-up codes up to 2,560 in both colours), the others
// random runs up to 2,700.
Bilevel LongRuns()
{
    Bilevel im = Blank(5400, 48);
    std::mt19937 rng(7);
    for (int y = 0; y < im.h; ++y) {
        int x = 0;
        bool black = false;
        if (y <= 40) {
            int const wr = 64 * y + (y * 7) % 64, br = 64 * y + (y * 11) % 64;
            x = wr;
            im.span(x, x + br, y);
            x += br;
        }
        while (x < im.w) {
            int const r = rng() % 2 ? int(rng() % 64) : int(rng() % 2700);
            if (black)
                im.span(x, x + r, y);
            x += r;
            black = !black;
        }
    }
    return im;
}

// An uncompressed bilevel TIFF of the image, made byte by byte.
std::string PlainTiff(Bilevel const& im)
{
    TiffMaker g(false);
    uint32_t const at = g.here();
    for (unsigned char c : im.bytes)
        g.pad(1, char(c));
    uint32_t const w = uint32_t(im.w), h = uint32_t(im.h);
    g.first(g.ifd({g.longs(256, {w}), g.longs(257, {h}), g.shorts(258, {1}), g.shorts(259, {1}), g.shorts(262, {0}),
                   g.longs(273, {at}), g.shorts(277, {1}), g.longs(278, {h}),
                   g.longs(279, {uint32_t(im.bytes.size())})}));
    return g.bytes();
}

struct FaxTags {
    unsigned compression = 3;
    unsigned t4 = 0;
    unsigned fillOrder = 1;
    unsigned photometric = 0;
};

// A one-strip file holding the stored bytes.
std::string FaxStrip(uint32_t w, uint32_t h, std::string const& stored, FaxTags const& t)
{
    TiffMaker g(false);
    uint32_t const at = g.here();
    for (char c : stored)
        g.pad(1, c);
    std::vector<TiffMaker::Entry> e = {g.longs(256, {w}),           g.longs(257, {h}),
                                       g.shorts(258, {1}),          g.shorts(259, {t.compression}),
                                       g.shorts(262, {t.photometric}), g.shorts(266, {t.fillOrder}),
                                       g.longs(273, {at}),          g.shorts(277, {1}),
                                       g.longs(278, {h}),           g.longs(279, {uint32_t(stored.size())})};
    if (t.t4)
        e.push_back(g.longs(292, {t.t4}));
    g.first(g.ifd(e));
    return g.bytes();
}

struct Ours {
    unsigned compression = 3;
    unsigned t4 = 0;
    unsigned fillOrder = 1;
    int rowsPerStrip = 16;
    double yResolution = 0;
    unsigned resolutionUnit = 2;
};

// The image through our writer.
void WriteFax(std::string const& file, Bilevel const& im, Ours const& o)
{
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(
        IgcFileRaw::FindCreate(IgcFilePath(file.c_str()), IgcIo::CreateReadWrite), 0, false);
    IgcTiffDir* const d = t->append();
    uint32_t const one = 1;
    d->imageWidth_.set(uint32_t(im.w));
    d->imageLength_.set(uint32_t(im.h));
    d->bitsPerSample_.setArray(1, &one);
    d->samplesPerPixel_.set(1);
    d->photometric_.set(0);
    d->compression_.set(o.compression);
    d->fillOrder_.set(o.fillOrder);
    d->rowsPerStrip_.set(uint32_t(o.rowsPerStrip));
    if (o.t4)
        d->t4Options_.set(o.t4);
    if (o.yResolution > 0) {
        d->xResolution_.set(o.yResolution);
        d->yResolution_.set(o.yResolution);
        d->resolutionUnit_.set(o.resolutionUnit);
    }
    std::vector<unsigned char> all = im.bytes;
    int const rb = im.rowBytes();
    for (int s = 0; s * o.rowsPerStrip < im.h; ++s) {
        int const rows = std::min(o.rowsPerStrip, im.h - s * o.rowsPerStrip);
        d->writeEncodedStrip(s, all.data() + size_t(s) * size_t(o.rowsPerStrip) * size_t(rb), rows * rb);
    }
    EXPECT_EQ(im.bytes, all) << "the caller's bytes changed";
    t->flush();
}

// Bits written as '0' and '1', then packed (zero-padded) into bytes.
struct Bits {
    std::string s;
    Bits& operator<<(std::string const& code)
    {
        s += code;
        return *this;
    }
    void padTo(size_t bits) { s.resize(std::max(s.size(), bits), '0'); }
    std::string bytes() const
    {
        std::string out((s.size() + 7) / 8, '\0');
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] == '1')
                out[i / 8] = char(uint8_t(out[i / 8]) | (0x80u >> (i % 8)));
        return out;
    }
};

std::string BitString(std::string const& bytes)
{
    std::string s;
    for (char c : bytes)
        for (int b = 7; b >= 0; --b)
            s += (uint8_t(c) >> b) & 1 ? '1' : '0';
    return s;
}

// The few codes the hand-made streams use.
namespace Code {
std::string const EOL = "000000000001";
std::string const W0 = "00110101", W2 = "0111", W4 = "1011", W8 = "10011", W12 = "001000", W13 = "000011";
std::string const W128 = "10010", W2560 = "000000011111";
std::string const B2 = "11", B8 = "000101";
std::string const V0 = "1", H = "001", Uncomp = "0000001111";
}  // namespace Code

std::string Log()
{
    std::ostringstream log;
    IgcLogEvent::Dump(log);
    return log.str();
}

std::vector<unsigned char> Bytes(std::initializer_list<int> v)
{
    std::vector<unsigned char> out;
    for (int x : v)
        out.push_back(static_cast<unsigned char>(x));
    return out;
}

// The stored bytes of strip 0 of a file.
std::string StoredStrip(std::string const& file)
{
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(
        IgcFileRaw::FindCreate(IgcFilePath(file.c_str()), IgcIo::ReadOnly), 0, false);
    IgcTiffDir* d = t->dir(0);
    std::string raw(d->stripByteCounts_[0], '\0');
    d->readRawStrip(0, raw.data(), int(raw.size()));
    return raw;
}

// ------------------------------------------------ libtiff's and Pillow's files

struct ToolCase {
    char const* name;
    char const* options;  // tiffcp's
    bool tiled;
};

ToolCase const ToolCases[] = {
    {"g3", "-c g3", false},          {"g3_1d", "-c g3:1d", false}, {"g3_2d", "-c g3:2d", false},
    {"g3_2d_fill", "-c g3:2d:fill", false}, {"g3_1d_fill", "-c g3:1d:fill", false},
    {"g4", "-c g4", false},          {"g4_tiles", "-c g4 -t -w 64 -l 32", true},
};

void PrintTo(ToolCase const& c, std::ostream* os)
{
    *os << c.name;
}

class IgcTiffCCITTTool : public Scratch, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(IgcTiffCCITTTool, LibtiffFilesDecodeInBothFillOrders)
{
    ToolCase const& c = GetParam();
    for (Bilevel const& im : {Text(301, 70, 1), LongRuns()}) {
        SCOPED_TRACE(im.w);
        std::string const base = path("base.tif");
        IgcTiffTestKit::WriteAll(base, PlainTiff(im));
        for (char const* fill : {"msb2lsb", "lsb2msb"}) {
            SCOPED_TRACE(fill);
            std::string const tag = std::to_string(im.w) + fill;
            std::string const fax = path("fax" + tag + ".tif"), none = path("none" + tag + ".tif");
            Shell(std::string("tiffcp ") + c.options + (c.tiled ? "" : " -r 16") + " -f " + fill + " " + base + " " +
                  fax);
            if (c.tiled) {
                // libtiff's own decoding of the tiles, padding included.
                Shell("tiffcp -c none -f msb2lsb -t -w 64 -l 32 " + fax + " " + none);
                EXPECT_EQ(DecodeFile(none), DecodeFile(fax));
            } else {
                EXPECT_EQ(im.bytes, DecodeFile(fax));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IgcTiffCCITTTool, ::testing::ValuesIn(ToolCases),
                         [](auto const& info) { return std::string(info.param.name); });

class IgcTiffCCITT : public StreamScratch {};

TEST_F(IgcTiffCCITT, PillowModifiedHuffmanFilesDecode)
{
    for (int w : {301, 5400}) {
        Bilevel const im = w == 301 ? Text(w, 70, 2) : LongRuns();
        std::string const pbm = path("src.pbm");
        {
            std::ofstream out(pbm, std::ios::binary);
            out << "P4\n" << im.w << " " << im.h << "\n";
            out.write(reinterpret_cast<char const*>(im.bytes.data()), std::streamsize(im.bytes.size()));
        }
        for (char const* scheme : {"tiff_ccitt", "tiff_raw_16"}) {
            SCOPED_TRACE(scheme);
            std::string const fax = path(std::string(scheme) + std::to_string(w) + ".tif");
            std::string const plain = path(std::string("plain") + std::to_string(w) + ".tif");
            Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + pbm + "'); im.save('" + fax +
                  "', compression='" + scheme + "'); im.save('" + plain + "')\"");
            std::vector<unsigned char> const want = DecodeFile(plain);
            ASSERT_EQ(im.bytes.size(), want.size());
            EXPECT_EQ(want, DecodeFile(fax));
            std::string const stored = StoredStrip(fax);
            IgcTiffDir* d = open(IgcTiffTestKit::ReadAll(fax));
            ASSERT_EQ(1, d->numberOfStrips());
            bool const wordAligned = std::string(scheme) == "tiff_raw_16";
            // The other fill order. libtiff's RLE/W decoder misreads
            // libtiff's own RLE/W rows (tiffcp warns of line length
            // mismatches), so those bytes are turned over here.
            std::string const flipped = path(std::string("lsb") + scheme + std::to_string(w) + ".tif");
            if (wordAligned) {
                std::string reversed = stored;
                for (char& c : reversed) {
                    unsigned v = uint8_t(c), r = 0;
                    for (int b = 0; b < 8; ++b)
                        r |= ((v >> b) & 1u) << (7 - b);
                    c = char(r);
                }
                IgcTiffTestKit::WriteAll(flipped, FaxStrip(uint32_t(w), uint32_t(im.h), reversed, {32771, 0, 2, 0}));
            } else {
                Shell("tiffcp -f lsb2msb " + fax + " " + flipped);
            }
            EXPECT_EQ(want, DecodeFile(flipped));
            // Our writer codes the same rows into the same bytes.
            Bilevel same = Blank(w, im.h);
            same.bytes = want;
            std::string const ours = path(std::string("ours") + scheme + std::to_string(w) + ".tif");
            WriteFax(ours, same, {wordAligned ? 32771u : 2u, 0, 1, im.h});
            EXPECT_TRUE(stored == StoredStrip(ours));
        }
    }
}

// ------------------------------------------------ ours read by libtiff

struct OursCase {
    char const* name;
    Ours o;
    bool libtiff = true;  // libtiff misreads RLE/W rows (see above)
};

OursCase const OursCases[] = {
    {"g3_1d", {3, 0, 1, 16}},        {"g3_2d", {3, 1, 1, 16, 200}}, {"g3_2d_fill_lsb", {3, 5, 2, 16, 100}},
    {"g3_1d_fill", {3, 4, 1, 7}},    {"g4", {4, 0, 1, 16}},         {"g4_lsb_one_strip", {4, 0, 2, 1000}},
    {"rle", {2, 0, 1, 16}},          {"rle_lsb", {2, 0, 2, 5}}, {"rlew_lsb", {32771, 0, 2, 9}, false},
};

void PrintTo(OursCase const& c, std::ostream* os)
{
    *os << c.name;
}

class IgcTiffCCITTOurs : public Scratch, public ::testing::WithParamInterface<OursCase> {};

TEST_P(IgcTiffCCITTOurs, DecodeInLibtiff)
{
    OursCase const& c = GetParam();
    for (Bilevel const& im : {Text(301, 70, 3), LongRuns()}) {
        SCOPED_TRACE(im.w);
        std::string const ours = path("ours" + std::to_string(im.w) + ".tif");
        std::string const none = path("none" + std::to_string(im.w) + ".tif");
        WriteFax(ours, im, c.o);
        if (c.libtiff) {
            Shell("tiffcp -c none -f msb2lsb " + ours + " " + none);
            EXPECT_EQ(im.bytes, DecodeFile(none));
        }
        EXPECT_EQ(im.bytes, DecodeFile(ours));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IgcTiffCCITTOurs, ::testing::ValuesIn(OursCases),
                         [](auto const& info) { return std::string(info.param.name); });

// The image cut into tiles of tw x tl pixels (tw a multiple of 8), the
// cells outside the image white.
std::vector<std::vector<unsigned char>> Tiles(Bilevel const& im, int tw, int tl)
{
    std::vector<std::vector<unsigned char>> out;
    for (int ty = 0; ty < im.h; ty += tl)
        for (int tx = 0; tx < im.w; tx += tw) {
            Bilevel t = Blank(tw, tl);
            for (int y = 0; y < tl && ty + y < im.h; ++y)
                for (int x = 0; x < tw && tx + x < im.w; ++x)
                    if (im.bytes[size_t(ty + y) * size_t(im.rowBytes()) + size_t((tx + x) >> 3)] & (0x80u >> ((tx + x) & 7)))
                        t.set(x, y);
            out.push_back(t.bytes);
        }
    return out;
}

// Tiles with the pixels outside the image white: tiffcp fills the edge
// tiles' padding from bytes of the image row.
std::vector<unsigned char> InImage(std::vector<unsigned char> v, Bilevel const& im, int tw, int tl)
{
    size_t at = 0;
    int const tb = tw / 8;
    for (int ty = 0; ty < im.h; ty += tl)
        for (int tx = 0; tx < im.w; tx += tw, at += size_t(tb) * size_t(tl))
            for (int y = 0; y < tl; ++y)
                for (int x = 0; x < tw; ++x)
                    if ((tx + x >= im.w || ty + y >= im.h) && at + size_t(tb) * size_t(tl) <= v.size())
                        v[at + size_t(y) * size_t(tb) + size_t(x >> 3)] &= static_cast<unsigned char>(~(0x80u >> (x & 7)));
    return v;
}

TEST_F(IgcTiffCCITT, OurTilesDecodeInLibtiff)
{
    Bilevel const im = Text(301, 70, 4);
    std::vector<std::vector<unsigned char>> const tiles = Tiles(im, 64, 32);
    std::vector<unsigned char> want;
    for (auto const& t : tiles)
        want.insert(want.end(), t.begin(), t.end());
    for (unsigned t4 : {0u, 1u}) {
        for (unsigned compression : {3u, 4u}) {
            SCOPED_TRACE(compression * 10 + t4);
            std::string const tag = std::to_string(compression) + std::to_string(t4);
            std::string const ours = path("tiles" + tag + ".tif"), none = path("none" + tag + ".tif");
            {
                IgcSmartPointer<IgcTiff> const t = Fresh("tiles" + tag + ".tif");
                IgcTiffDir* const d = t->append();
                uint32_t const one = 1;
                d->imageWidth_.set(uint32_t(im.w));
                d->imageLength_.set(uint32_t(im.h));
                d->bitsPerSample_.setArray(1, &one);
                d->photometric_.set(0);
                d->compression_.set(compression);
                if (t4)
                    d->t4Options_.set(t4);
                d->tileWidth_.set(64);
                d->tileLength_.set(32);
                d->setFlag(IgcTiffDir::TiledFlag, true);
                for (size_t i = 0; i < tiles.size(); ++i) {
                    std::vector<unsigned char> cell = tiles[i];
                    d->writeEncodedTile(int(i), cell.data(), int(cell.size()));
                }
                t->flush();
            }
            Shell("tiffcp -c none " + ours + " " + none);
            EXPECT_EQ(want, InImage(DecodeFile(none), im, 64, 32));
            EXPECT_EQ(want, DecodeFile(ours));
        }
    }
}

// A request row by row decodes what one request of the strip does: the
// bit position, the tag and the reference row carry over.
TEST_F(IgcTiffCCITT, RowByRowRequestsGiveTheSameRows)
{
    Bilevel const im = Text(301, 40, 5);
    for (Ours const& o : {Ours{3, 1, 1, 40, 200}, Ours{3, 5, 2, 40}, Ours{4, 0, 1, 40}, Ours{32771, 0, 1, 40},
                          Ours{2, 0, 2, 40}}) {
        SCOPED_TRACE(o.compression * 10 + o.t4);
        std::string const file = path("rows" + std::to_string(o.compression) + std::to_string(o.t4) + ".tif");
        WriteFax(file, im, o);
        IgcSmartPointer<IgcTiff> const t = Open(file);
        IgcTiffDir* d = t->dir(0);
        std::unique_ptr<IgcTiffCompressor> codec(d->createDecompressor());
        codec->fillStrip(0);
        std::vector<unsigned char> back(im.bytes.size());
        for (int y = 0; y < im.h; ++y)
            ASSERT_TRUE(codec->tif_decoderow(back.data() + size_t(y) * size_t(im.rowBytes()), im.rowBytes(), 0));
        EXPECT_EQ(im.bytes, back);
        EXPECT_EQ(im.h, codec->row_);
    }
}

// ------------------------------------------------ hand-made streams

TEST_F(IgcTiffCCITT, TablesAreTheGeneratorsOutput)
{
    std::string const dir = std::string(RM_SOURCE_ROOT) + "/rastermill/IgcTiff/";
    std::string const out = path("tables.inc");
    Shell("python3 " + dir + "IgcTiffFax3Gen.py > " + out);
    std::string const made = IgcTiffTestKit::ReadAll(out);
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == IgcTiffTestKit::ReadAll(dir + "IgcTiffFax3Tables.inc"))
        << "IgcTiffFax3Tables.inc is not IgcTiffFax3Gen.py's output";
}

TEST_F(IgcTiffCCITT, LongWhiteRunUsesTwoMakeUpCodes)
{
    // 2,700 = 2,560 + 128 + 12.
    Bilevel const im = Blank(2700, 1);
    WriteFax(path("rle.tif"), im, {2, 0, 1, 1});
    EXPECT_EQ((Bits{} << Code::W2560 << Code::W128 << Code::W12).bytes(), StoredStrip(path("rle.tif")));
}

TEST_F(IgcTiffCCITT, ResolutionSetsThePeriodOfOneDimensionalRows)
{
    struct Case {
        double res;
        unsigned unit;
        char const* tags;  // tag bit after each EOL
    } const cases[] = {{200, 2, "10001000"}, {78.74, 3, "10001000"}, {100, 2, "10101010"}, {0, 2, "10101010"}};
    // White rows: the EOLs are the only runs of eleven zeros.
    Bilevel const im = Blank(64, 8);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.res);
        std::string const file = path("res" + std::to_string(int(c.res * 100)) + ".tif");
        WriteFax(file, im, {3, 1, 1, 8, c.res, c.unit});
        std::string const bits = BitString(StoredStrip(file));
        std::string tags;
        for (size_t at = bits.find(Code::EOL); at != std::string::npos; at = bits.find(Code::EOL, at + 12))
            tags += bits[at + 12];
        EXPECT_EQ(c.tags, tags);
        EXPECT_EQ(im.bytes, DecodeFile(file));
    }
}

TEST_F(IgcTiffCCITT, FillBitsDecodeLikeTheirAbsence)
{
    // Two rows of 15: 13 white and 2 black, then 15 white ("110101"); the
    // filled stream's EOLs end on byte boundaries.
    std::string const row0 = Code::W13 + Code::B2, row1 = "110101";
    Bits plain, filled;
    plain << Code::EOL << row0 << Code::EOL << row1;
    filled << "0000" << Code::EOL << row0 << "000000000000" << Code::EOL << row1;
    Bilevel want = Blank(15, 2);
    want.span(13, 15, 0);
    ASSERT_EQ(0u, (filled.s.find(Code::EOL) + 12) % 8);
    ASSERT_EQ(0u, (filled.s.rfind(Code::EOL) + 12) % 8);
    for (Bits const& b : {plain, filled}) {
        SCOPED_TRACE(b.s);
        IgcTiffDir* d = open(FaxStrip(15, 2, b.bytes(), {3, 4}));
        std::vector<unsigned char> back(4);
        d->readEncodedStrip(0, back.data(), 4);
        EXPECT_EQ(want.bytes, back);
    }
}

TEST_F(IgcTiffCCITT, RleRowsFollowEachOtherOnByteBoundaries)
{
    // 13 white + 2 black: eight bits, so the second row starts in the next
    // byte with no padding byte between.
    Bilevel im = Blank(15, 2);
    im.span(13, 15, 0);
    im.span(13, 15, 1);
    std::string const stored = (Bits{} << Code::W13 << Code::B2 << Code::W13 << Code::B2).bytes();
    ASSERT_EQ(2u, stored.size());
    WriteFax(path("rle.tif"), im, {2, 0, 1, 2});
    EXPECT_EQ(stored, StoredStrip(path("rle.tif")));
    IgcTiffDir* d = open(FaxStrip(15, 2, stored, {2}));
    std::vector<unsigned char> back(4);
    d->readEncodedStrip(0, back.data(), 4);
    EXPECT_EQ(im.bytes, back);
}

TEST_F(IgcTiffCCITT, RleWordRowsStartOnEvenOffsets)
{
    // Units of 13 white + 2 black (8 bits); then white 2 (4 bits) ends the
    // first row inside byte 4 (four units) or byte 5 (five units). The
    // second row, 8 white, starts at offset 6 either way.
    for (int units : {4, 5}) {
        SCOPED_TRACE(units);
        int const w = units * 15 + 2;
        Bits first;
        for (int i = 0; i < units; ++i)
            first << Code::W13 << Code::B2;
        first << Code::W2;
        ASSERT_EQ(units == 4 ? 4u : 5u, (first.s.size() - 1) / 8);
        first.padTo(48);
        // The second row: all white, w pixels (62, or 77 = 64 + 13).
        Bits second;
        if (units == 4)
            second << "00110011";  // white 62
        else
            second << "11011" << Code::W13;
        std::string const stored = first.bytes() + second.bytes();
        Bilevel im = Blank(w, 2);
        for (int i = 0; i < units; ++i)
            im.span(i * 15 + 13, i * 15 + 15, 0);
        IgcTiffDir* d = open(FaxStrip(uint32_t(w), 2, stored, {32771}));
        std::vector<unsigned char> back(im.bytes.size());
        d->readEncodedStrip(0, back.data(), int(back.size()));
        EXPECT_EQ(im.bytes, back);
        // Our writer puts the second row at offset 6 as well.
        std::string const file = path("rlew" + std::to_string(units) + ".tif");
        WriteFax(file, im, {32771, 0, 1, 2});
        // After the second row, padding to an even count.
        std::string want = stored;
        want.resize(8, '\0');
        EXPECT_EQ(want, StoredStrip(file));
    }
}

TEST_F(IgcTiffCCITT, Group4StripEndsWithEofbAndZeroPadding)
{
    // One white row of 8 pixels: V0 against the white reference row.
    WriteFax(path("g4.tif"), Blank(8, 1), {4, 0, 1, 1});
    std::string const want = (Bits{} << Code::V0 << Code::EOL << Code::EOL).bytes();
    EXPECT_EQ(std::string("\x80\x08\x00\x80", 4), want);
    EXPECT_EQ(want, StoredStrip(path("g4.tif")));
}

TEST_F(IgcTiffCCITT, PrematureEolWarnsInGroup3AndFailsInGroup4)
{
    IgcLogEvent::Level(1);
    // Row 0: horizontal (white 2, black 2), then an EOL before the row's
    // end; row 1: V0, V0, V0 against row 0.
    std::string const rows = Code::H + Code::W2 + Code::B2 + Code::EOL + "0" + Code::V0 + Code::V0 + Code::V0;
    std::string const g3 = (Bits{} << Code::EOL << "0" << rows).bytes();
    IgcTiffDir* d = open(FaxStrip(8, 2, g3, {3, 1}));
    std::vector<unsigned char> back(2);
    d->readEncodedStrip(0, back.data(), 2);
    EXPECT_EQ(Bytes({0x30, 0x30}), back);
    EXPECT_NE(std::string::npos, Log().find("IgcTiff (Fax3Decode2D): /mem.tif: Premature EOL at scanline 0 (x 4)"));

    d = open(FaxStrip(8, 2, (Bits{} << rows).bytes(), {4}));
    EXPECT_EQ("IgcTiff (Fax3Decode2D): /mem.tif: Bad 2D code word at scanline 0",
              ThrownText([&] { d->readEncodedStrip(0, back.data(), 2); }));

    // One-dimensional: white 2, black 2, EOL; then black 8 after white 0.
    std::string const oneD =
        (Bits{} << Code::EOL << Code::W2 << Code::B2 << Code::EOL << Code::W0 << Code::B8).bytes();
    d = open(FaxStrip(8, 2, oneD, {3}));
    d->readEncodedStrip(0, back.data(), 2);
    EXPECT_EQ(Bytes({0x30, 0xFF}), back);
    EXPECT_NE(std::string::npos, Log().find("IgcTiff (Fax3Decode1D): /mem.tif: Premature EOL at scanline 0 (x 4)"));
}

TEST_F(IgcTiffCCITT, OneIsBlackWhateverThePhotometric)
{
    std::string const stored = (Bits{} << Code::W13 << Code::B2).bytes();
    for (unsigned photometric : {0u, 1u}) {
        SCOPED_TRACE(photometric);
        FaxTags t;
        t.compression = 2;
        t.photometric = photometric;
        IgcTiffDir* d = open(FaxStrip(15, 1, stored, t));
        std::vector<unsigned char> back(2);
        d->readEncodedStrip(0, back.data(), 2);
        EXPECT_EQ(Bytes({0x00, 0x06}), back);
    }
}

TEST_F(IgcTiffCCITT, UncompressedModeDecodes)
{
    // Uncompressed: 1 white + black ("01"), 5 white ("000001"), exit after
    // 0 white with white next ("0000001" "0"); then V0 to the row end.
    std::string const stored =
        (Bits{} << Code::Uncomp << "01" << "000001" << "0000001" << "0" << Code::V0 << Code::EOL << Code::EOL).bytes();
    IgcTiffDir* d = open(FaxStrip(8, 1, stored, {4}));
    std::vector<unsigned char> back(1);
    d->readEncodedStrip(0, back.data(), 1);
    EXPECT_EQ(Bytes({0x40}), back);
    // An invalid uncompressed code.
    d = open(FaxStrip(8, 1, (Bits{} << Code::Uncomp << "00000000000" << "1").bytes(), {4}));
    EXPECT_EQ("IgcTiff (Fax3Decode2D): /mem.tif: Bad uncompressed code word at scanline 0",
              ThrownText([&] { d->readEncodedStrip(0, back.data(), 1); }));
}

TEST_F(IgcTiffCCITT, VerticalCodesPastTheRowAreClipped)
{
    // VR3 against a white reference (b1 at the row end) puts a1 past it;
    // VL3 on the first changing pixel at 1 puts it before 0.
    std::vector<unsigned char> back(2);
    IgcTiffDir* d = open(FaxStrip(8, 1, (Bits{} << "0000011").bytes(), {4}));
    d->readEncodedStrip(0, back.data(), 1);
    EXPECT_EQ(0x00, back[0]);
    // Row 0: white 1, black 7 (horizontal); row 1: VL3 (a1 = -2, clipped to
    // 0), then V0 ends the black run at the reference's row end.
    std::string const s = (Bits{} << Code::H << "000111" << "00011" << "0000010" << Code::V0).bytes();
    d = open(FaxStrip(8, 2, s, {4}));
    d->readEncodedStrip(0, back.data(), 2);
    EXPECT_EQ(Bytes({0x7F, 0xFF}), back);
}

TEST_F(IgcTiffCCITT, Messages)
{
    std::vector<unsigned char> back(64);
    struct Case {
        char const* name;
        uint32_t w, h;
        std::string stored;
        FaxTags tags;
        char const* text;
    } const cases[] = {
        {"bad 1D code", 8, 1, (Bits{} << Code::EOL << "00000000011").bytes(), {3},
         "IgcTiff (Fax3Decode1D): /mem.tif: Bad code word at scanline 0 (x 0)"},
        {"1D end of data", 8, 2, (Bits{} << Code::EOL << Code::W8).bytes(), {3},
         "IgcTiff (Fax3Decode): Premature end of file in decoding FAX 3 data"},
        {"2D end of data", 8, 9, (Bits{} << "11111111").bytes(), {4},
         "IgcTiff (Fax3Decode2D): /mem.tif: Premature EOF at scanline 8"},
        {"bad 2D code", 8, 1, (Bits{} << "0000001000").bytes(), {4},
         "IgcTiff (Fax3Decode2D): /mem.tif: Bad 2D code word at scanline 0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcTiffDir* d = open(FaxStrip(c.w, c.h, c.stored, c.tags));
        EXPECT_EQ(c.text, ThrownText([&] { d->readEncodedStrip(0, back.data(), int(c.h)); }));
    }
    // Eight bits a sample.
    std::string const eight = OneStrip(false, 8, 1, 8, 4, "\x80");
    IgcTiffDir* d = open(eight);
    EXPECT_EQ(head() + "Bits/sample must be 1 for Group 3/4 encoding/decoding",
              ThrownText([&] { d->readEncodedStrip(0, back.data(), 8); }));
}

// Runs a read of a hostile stream: it either works or throws one of the TIFF
// library's exceptions, whose text names the library and the routine
// ("IgcTiff (Fax3Decode2D): ..."). Counts each outcome.
struct HostileOutcomes {
    int read = 0, refused = 0;

    template <class F>
    void operator()(F&& step)
    {
        try {
            step();
            ++read;
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
            ++refused;
            std::string const what = e->what() ? e->what() : "";
            EXPECT_TRUE(dynamic_cast<IgcTiffException*>(e)) << "an exception of another kind: " << what;
            EXPECT_EQ(what.rfind("IgcTiff (", 0), 0u) << what;
            EXPECT_GT(what.size(), what.find("): ") + 3) << "no message after the routine: " << what;
        }
    }
};

// Valid streams of every scheme with bytes changed, cut or extended with
// noise: each read works or ends in a TIFF library exception with its
// message, in bounded time.
TEST_F(IgcTiffCCITT, HostileStreamsEndInExceptions)
{
    HostileOutcomes outcome;
    Bilevel const im = Text(97, 24, 9);
    struct Scheme {
        Ours o;
    } const schemes[] = {{{2, 0, 1, 24}}, {{32771, 0, 1, 24}}, {{3, 0, 1, 24}}, {{3, 5, 1, 24}}, {{4, 0, 2, 24}}};
    std::mt19937 rng(53);
    int made = 0;
    for (Scheme const& s : schemes) {
        std::string const file = path("h" + std::to_string(made++) + ".tif");
        WriteFax(file, im, s.o);
        std::string const stored = StoredStrip(file);
        FaxTags t;
        t.compression = s.o.compression;
        t.t4 = s.o.t4;
        t.fillOrder = s.o.fillOrder;
        for (int trial = 0; trial < 150; ++trial) {
            std::string bad = stored;
            int const kind = trial % 3;
            if (kind == 0) {
                for (int k = 0; k < 1 + int(rng() % 4); ++k)
                    bad[rng() % bad.size()] = char(rng());
            } else if (kind == 1) {
                bad.resize(1 + rng() % bad.size());
            } else {
                for (char& c : bad)
                    if (rng() % 3 == 0)
                        c = char(rng());
            }
            IgcTiffDir* d = open(FaxStrip(uint32_t(im.w), uint32_t(im.h), bad, t));
            std::vector<unsigned char> back(im.bytes.size());
            outcome([&] { d->readEncodedStrip(0, back.data(), int(back.size())); });
        }
    }
    // Noise under every scheme and option, for rows of several widths.
    for (int trial = 0; trial < 400; ++trial) {
        std::string noise(1 + rng() % 200, '\0');
        for (char& c : noise)
            c = char(rng() % 4 == 0 ? 0 : rng());
        unsigned const compressions[] = {2, 3, 4, 32771};
        FaxTags t;
        t.compression = compressions[trial % 4];
        t.t4 = rng() % 8;
        t.fillOrder = 1 + rng() % 2;
        uint32_t const w = 1 + rng() % 3000, h = 1 + rng() % 8;
        IgcTiffDir* d = open(FaxStrip(w, h, noise, t));
        std::vector<unsigned char> back(size_t((w + 7) / 8) * h);
        outcome([&] { d->readEncodedStrip(0, back.data(), int(back.size())); });
    }
    // The damage reaches both ends: some streams still decode, others not.
    EXPECT_GT(outcome.read, 0);
    EXPECT_GT(outcome.refused, 0);
}

// Streams strung together from the codes themselves (EOLs, run codes of both
// colours, make-up codes, mode codes, uncompressed-mode codes) and stray
// bits, so the decoders reach deep into every state: strips read whole, in
// short requests and row by row, and tiles, in both fill orders.
TEST_F(IgcTiffCCITT, CodeSoupEndsInRowsOrExceptions)
{
    HostileOutcomes outcome;
    std::vector<std::string> const codes = {
        Code::EOL, Code::W0, Code::W2, "000111", "11011", Code::W128, Code::W2560, "0000110111", "010", Code::B2,
        "0000001111", "000011001000", Code::V0, Code::H, "0001", "011", "000011", "000010", "0000011", "0000010",
        Code::Uncomp, "01", "000001", "0000001", "00000000001", "0", "00000000"};
    std::mt19937 rng(5300);
    for (int trial = 0; trial < 3000; ++trial) {
        Bits b;
        for (int k = 0, n = 1 + int(rng() % 400); k < n; ++k) {
            if (rng() % 8)
                b << codes[rng() % codes.size()];
            else
                for (int i = 0, m = 1 + int(rng() % 16); i < m; ++i)
                    b << (rng() % 2 ? "1" : "0");
        }
        std::string const stored = b.bytes();
        unsigned const compressions[] = {2, 3, 4, 32771};
        unsigned const compression = compressions[rng() % 4], t4 = rng() % 8, fill = 1 + rng() % 2;
        uint32_t const w = rng() % 10 == 0 ? 1 + rng() % 6000 : 1 + rng() % 100, h = 1 + rng() % 6;
        uint32_t const tw = 16 * (1 + rng() % 8);
        bool const tiled = rng() % 3 == 0;
        TiffMaker g(false);
        uint32_t const at = g.here();
        for (char c : stored)
            g.pad(1, c);
        std::vector<TiffMaker::Entry> e = {g.longs(256, {w}),           g.longs(257, {h}),
                                           g.shorts(258, {1}),          g.shorts(259, {compression}),
                                           g.shorts(262, {0}),          g.shorts(266, {fill}),
                                           g.shorts(277, {1})};
        if (tiled) {
            uint32_t const across = (w + tw - 1) / tw;
            e.push_back(g.longs(322, {tw}));
            e.push_back(g.longs(323, {16}));
            e.push_back(g.longs(324, std::vector<uint32_t>(across, at)));
            e.push_back(g.longs(325, std::vector<uint32_t>(across, uint32_t(stored.size()))));
        } else {
            e.push_back(g.longs(273, {at}));
            e.push_back(g.longs(278, {h}));
            e.push_back(g.longs(279, {uint32_t(stored.size())}));
        }
        if (t4)
            e.push_back(g.longs(292, {t4}));
        g.first(g.ifd(e));
        IgcTiffDir* d = open(g.bytes());
        if (tiled) {
            std::vector<unsigned char> back(size_t(d->tileSize()));
            outcome([&] { d->readEncodedTile(0, back.data(), int(back.size()) - int(rng() % 4)); });
            continue;
        }
        int const rb = int((w + 7) / 8);
        std::vector<unsigned char> back(size_t(rb) * h);
        outcome([&] { d->readEncodedStrip(0, back.data(), int(back.size()) - int(rng() % 2)); });
        outcome([&] {
            std::unique_ptr<IgcTiffCompressor> codec(d->createDecompressor());
            codec->fillStrip(0);
            for (uint32_t y = 0; y < h; ++y)
                codec->tif_decoderow(back.data() + size_t(y) * size_t(rb), rb, 0);
        });
    }
    EXPECT_GT(outcome.read, 0);
    EXPECT_GT(outcome.refused, 0);
}

}  // namespace
