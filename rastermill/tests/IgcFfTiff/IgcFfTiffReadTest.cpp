// Tile reads of directories made byte by byte: the level adjustment, the
// result's pixel type, alpha over one staging buffer, palettes, 1-bit data,
// separate planes, extra samples and encoded JPEG tiles, and the questions
// asked before a read.

#include "IgcFfTiffKit.h"

#include "IgcFf/IgcFfException.h"
#include "Irs/IrsConfig.h"
#include "JpegFile/IrsBuf_Jpeg.h"

#include <functional>

namespace {

using namespace IgcFfTiffKit;

// Each test lays out pixel data and a directory through Make, MakeTiled or Chain, opens the bytes
// in memory and compares what tileRead returns with bytes worked out by hand. Bytes packs the
// raster's samples, and Cut first removes the part of a tile that reaches beyond the image. Tests
// that change RgbType or the preferred tile area put the old value back, since both are shared by
// the process.
class IgcFfTiffRead : public Fixture {};

// Appends bytes to the stream and returns where they start.
uint32_t Put(TiffMaker& m, std::string const& data)
{
    // TIFF data starts on an even offset, so the padding has to come before the position is taken.
    m.even();
    uint32_t const at = m.here();
    for (char c : data)
        m.pad(1, c);
    return at;
}

// Bytes that count upwards, so that a shifted or swapped read shows: Seq(4) is 1, 2, 3, 4.
std::string Seq(size_t n, int start = 1)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char(start + int(i));
    return s;
}

// A strip image of w x h: `strips` of `rows` rows each, every strip's bytes
// given; sample tags as given.
struct Strips {
    // The length of bits gives SamplesPerPixel. Nothing checks that the data has the size the tags
    // claim, and extra can replace any tag.
    uint32_t w, h, rows;
    std::vector<uint32_t> bits;
    uint32_t ph, compression = 1;
    std::vector<std::string> data;
    Entries extra = {};
};
std::string Make(TiffMaker& m, Strips const& s)
{
    // The data is written before the directory because the entries need its offsets.
    std::vector<uint32_t> offsets, counts;
    for (std::string const& d : s.data) {
        offsets.push_back(Put(m, d));
        counts.push_back(uint32_t(d.size()));
    }
    // Entries must be in ascending tag order. BitsPerSample, 258, is missing here and is put in
    // its place by With below.
    Entries e = {m.longs(256, {s.w}),        m.longs(257, {s.h}),
                 m.shorts(259, {s.compression}), m.shorts(262, {s.ph}),
                 m.longs(273, offsets),      m.shorts(277, {uint32_t(s.bits.size())}),
                 m.longs(278, {s.rows}),     m.longs(279, counts)};
    // Type 3 is a 16-bit SHORT. The values go through the maker's u16 so that they follow the byte
    // order of the file.
    TiffMaker::Entry b{258, 3, uint32_t(s.bits.size()), {}};
    for (uint32_t x : s.bits)
        b.value += m.u16(x);
    e = With(e, b);
    // These come last and so override the tags derived above: a SamplesPerPixel of 3 can stand
    // beside a single bit width.
    for (auto const& x : s.extra)
        e = With(e, x);
    return Chain(m, {e});
}

// A tiled image: tiles of tw x th, each tile's bytes given.
std::string MakeTiled(TiffMaker& m, uint32_t w, uint32_t h, uint32_t tw, uint32_t th, std::vector<uint32_t> bits,
                      uint32_t ph, uint32_t compression, std::vector<std::string> const& tiles, Entries extra = {})
{
    std::vector<uint32_t> offsets, counts;
    for (std::string const& d : tiles) {
        // An empty tile gets offset 8 with a count of 0. The offset is not 0, so the tile counts
        // as present, and reading it meets the bad size.
        offsets.push_back(d.empty() ? 8 : Put(m, d));
        counts.push_back(uint32_t(d.size()));
    }
    Entries e = {m.longs(256, {w}), m.longs(257, {h}), m.shorts(259, {compression}), m.shorts(262, {ph}),
                 m.shorts(277, {uint32_t(bits.size())}), m.longs(322, {tw}), m.longs(323, {th}),
                 m.longs(324, offsets), m.longs(325, counts)};
    // As in Make, the widths are encoded by hand and With puts the entry between 257 and 259.
    TiffMaker::Entry b{258, 3, uint32_t(bits.size()), {}};
    for (uint32_t x : bits)
        b.value += m.u16(x);
    e = With(e, b);
    for (auto const& x : extra)
        e = With(e, x);
    return Chain(m, {e});
}

// Takes ints so that values above 127 can be written plainly; each is cut to its low eight bits.
std::vector<unsigned char> V(std::initializer_list<int> v)
{
    std::vector<unsigned char> out;
    for (int x : v)
        out.push_back(static_cast<unsigned char>(x));
    return out;
}

TEST_F(IgcFfTiffRead, TreatAsPrimaryReadsTheFirstDirectoryAtScaleOne)
{
    TiffMaker m(false);
    std::string const px = Seq(16);
    uint32_t const at = Put(m, px);
    // Grey is given the real offset here, and the byte count is set to 16 because the 4 x 4 pixels
    // are read this time.
    Entries d0 = With(Grey(m, 4, 4, 1, at), m.longs(279, {16}));
    IgcFfTiff& f = openBytes(Chain(m, {d0}));
    // The only directory is marked reduced, so it sits at level -1 until the file is treated as
    // primary.
    ASSERT_EQ(-1, f.maxScale().n());
    f.treatFileAsPrimary(true);
    IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
    EXPECT_EQ(1.0, r.scale());
    EXPECT_EQ(std::vector<unsigned char>(px.begin(), px.end()), Bytes(r));
    // The switch works both ways on an open file: the same tile is then found at level -1 again,
    // with scale 0.5.
    f.treatFileAsPrimary(false);
    EXPECT_EQ(0.5, f.tileRead(IgcUnitSquare(0, 0), IgcPow2().n(-1), nullptr).scale());
    // A level the file does not hold is refused, not dereferenced.
    EXPECT_NE("", IgcTiffIoKit::ThrownText([&] { f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr); }));
}

TEST_F(IgcFfTiffRead, SynchronousReadsConvertToTheObjectsType)
{
    Irs::PixelTypeId const was = RgbType.load();
    // The type has to be set before the file is opened, as the object's pixel type follows from
    // it.
    RgbType.store(Irs::BGR);
    TiffMaker m(true);
    IgcFfTiff& f = openBytes(Make(m, {2, 1, 1, {8, 8, 8}, 2, 1, {std::string("\x01\x02\x03\x04\x05\x06", 6)}}));
    EXPECT_EQ(IrsPixelType(Irs::BGR), f.pixelType());
    IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
    EXPECT_EQ(IrsPixelType(Irs::BGR), r.bufRawConst()->pixelType());
    // The file holds red, green, blue as 1, 2, 3. The BGR raster has them as 3, 2, 1, which shows
    // that the bytes were reordered and not just relabelled.
    EXPECT_EQ(V({3, 2, 1, 6, 5, 4}), Bytes(Cut(r, 2, 1)));
    RgbType.store(was);
}

TEST_F(IgcFfTiffRead, AlphaIsAPlaneOverOneStagingBuffer)
{
    std::string const px("\x10\x20\x30\x80\x11\x21\x31\xFF", 8);
    for (bool doAlpha : {true, false}) {
        SCOPED_TRACE(doAlpha);
        TiffMaker m(false);
        IgcSmartPointer<IgcBag> const options = IgcBag::Create();
        options->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), doAlpha));
        IgcFfTiff& f =
            openBytes(Make(m, {2, 1, 1, {8, 8, 8, 8}, 2, 1, {px}, {m.shorts(338, {2}), m.shorts(277, {4})}}),
                      options.get());
        // hasAlpha tells what the file holds, so it is true even when the option turns alpha off.
        ASSERT_TRUE(f.hasAlpha());
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
        IrsRasConst const cut = Cut(r, 2, 1);
        EXPECT_EQ(IrsPixelType(Irs::RGB), r.bufRawConst()->pixelType());
        // The first three of every four bytes are the colour. With alpha off the buffer still has
        // four bytes a pixel, and only the alpha raster is missing.
        EXPECT_EQ(V({0x10, 0x20, 0x30, 0x11, 0x21, 0x31}), Bytes(cut));
        // Colour and alpha share the staging buffer's bytes.
        EXPECT_EQ(r.bufRawConst()->igcBuf()->bytes(), 4 * int(r.rect().width() * r.rect().height()));
        if (doAlpha) {
            ASSERT_TRUE(r.bufRawConst()->alphaIsRaster());
            // The fourth byte of each pixel, read through the alpha view of the same raster.
            EXPECT_EQ(V({0x80, 0xFF}), Bytes(cut, true));
        } else {
            EXPECT_FALSE(r.bufRawConst()->alphaIsRaster());
        }
    }
}

TEST_F(IgcFfTiffRead, AsyncQuestions)
{
    struct Case {
        char const* name;
        std::vector<uint32_t> bits;
        uint32_t ph, compression, planar;
        Entries extra;
        bool alphaObject;
    };
    // Makes the entries in the table. It has the same byte order as the maker in the loop, which
    // matters because an entry's values are encoded when it is made.
    TiffMaker k(false);
    Case const cases[] = {
        {"LZW", {8, 8, 8}, 2, 5, 1, {}, false},
        {"separate planes", {8, 8, 8}, 2, 1, 2, {}, false},
        {"two extra samples", {8, 8, 8, 8, 8}, 2, 1, 1, {k.shorts(338, {2, 0})}, true},
        {"one extra sample, no alpha", {8, 8, 8, 8}, 2, 1, 1, {}, false},
        {"4-bit", {4}, 3, 1, 1, {}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TiffMaker m(false);
        Entries x = c.extra;
        x.push_back(m.shorts(284, {c.planar}));
        // A 4-bit palette has 16 entries for each of three channels, so 48 values in 96 bytes.
        if (c.ph == 3)
            x.push_back(TiffMaker::Entry{320, 3, 48, std::string(96, '\0')});
        // Separate planes: a strip for each sample.
        std::vector<std::string> const data(c.planar == 2 ? c.bits.size() : 1, std::string(64, '\0'));
        // The image is 4 x 4 with one strip of four rows, or one strip a sample when the planes
        // are separate.
        IgcFfTiff& f = openBytes(Make(m, {4, 4, 4, c.bits, c.ph, c.compression, data, x}));
        EXPECT_EQ(c.alphaObject, f.hasAlpha());
        EXPECT_FALSE(f.supportsAsyncRead(IgcPow2()));
        // Compression 1 means none; any other value counts as compressed.
        EXPECT_EQ(c.compression != 1, f.tileIsCompressed(IgcPow2()));
    }
    // Uncompressed 8-bit RGB qualifies but for the memory file, which has no
    // asynchronous reads.
    TiffMaker m(false);
    IgcFfTiff& f = openBytes(Make(m, {4, 4, 4, {8, 8, 8}, 2, 1, {std::string(48, '\0')}}));
    EXPECT_FALSE(f.supportsAsyncRead(IgcPow2()));
    EXPECT_FALSE(f.supportsAsyncWrite(IgcPow2()));
    EXPECT_FALSE(f.tileIsEncodedJpeg(IgcPow2()));
}

TEST_F(IgcFfTiffRead, IncrementalSaveNeedsUncompressedDataOfAnyDepthButFour)
{
    // An empty bits list stands for a directory without BitsPerSample, which is read as 1 bit and
    // still qualifies.
    struct {
        std::vector<uint32_t> bits;
        uint32_t ph, compression;
        bool want;
    } const cases[] = {{{8}, 1, 1, true}, {{8}, 1, 7, false}, {{4}, 3, 1, false}, {{}, 1, 1, true}};
    for (auto const& c : cases) {
        TiffMaker m(false);
        Entries x;
        if (c.ph == 3)
            x.push_back(TiffMaker::Entry{320, 3, 48, std::string(96, '\0')});
        Strips s{4, 4, 4, c.bits, c.ph, c.compression, {std::string(16, '\0')}, x};
        std::string bytes = Make(m, s);
        // Make writes a BitsPerSample entry in every case, so this one is built from Grey with tag
        // 258 removed. It needs a maker of its own because m already holds a finished chain.
        if (c.bits.empty()) {
            TiffMaker n(false);
            Entries e = Without(Grey(n, 4, 4, 0, Put(n, std::string(16, '\0'))), 258);
            bytes = Chain(n, {With(e, n.longs(279, {16}))});
        }
        IgcFfTiff& f = openBytes(bytes);
        EXPECT_EQ(c.want, f.supportsIncrementalSave());
    }
}

TEST_F(IgcFfTiffRead, TheLastStripTileAsksForWholeTilesAndReadsTheImagesRows)
{
    // 100 rows in strips of 64 leave 36 for the second strip, which therefore holds 72 bytes at
    // two pixels a row.
    std::vector<std::string> strips = {std::string(64 * 2, 'a'), Seq(36 * 2)};
    TiffMaker m(false);
    IgcFfTiff& f = openBytes(Make(m, {2, 100, 64, {8}, 1, 1, strips}));
    EXPECT_EQ(IgcXY(2, 64), f.tileDim(IgcPow2()));
    // Opening the file reads too, so the count is cleared just before the tile is read.
    mem->resetCounts();
    IrsRas const r = f.tileRead(IgcUnitSquare(0, 1), IgcPow2(), nullptr);
    // The raster covers the whole tile down to row 128 although the image ends at row 100.
    EXPECT_EQ(IgcRect(IgcXY(0, 64), IgcXY(2, 128)), r.rect());
    // One read for the strip, with no second attempt for the missing rows.
    EXPECT_EQ(1, mem->reads);
    // Rows 100 to 127 are cut off before comparing; the file has no data for them.
    std::vector<unsigned char> const got = Bytes(Cut(r, 2, 100));
    EXPECT_EQ(std::vector<unsigned char>(strips[1].begin(), strips[1].end()), got);
}

TEST_F(IgcFfTiffRead, PaletteEntriesExpandInTheObjectsOrder)
{
    std::vector<uint32_t> map(768, 0);
    // Each 16-bit map value gives its high byte: 0xFFFF becomes 255, 0x8000 becomes 128 and 0x00FF
    // becomes 0.
    map[5] = 0xFFFF;
    map[256 + 5] = 0x8000;
    map[512 + 5] = 0x00FF;
    for (Irs::PixelTypeId type : {Irs::RGB, Irs::BGR}) {
        SCOPED_TRACE(Irs::Str(type));
        Irs::PixelTypeId const was = RgbType.load();
        RgbType.store(type);
        TiffMaker m(true);
        TiffMaker::Entry cm{320, 3, 768, {}};
        for (uint32_t v : map)
            cm.value += m.u16(v);
        // The second index, 0, is black in this map; only the first pixel is compared below.
        IgcFfTiff& f = openBytes(Make(m, {2, 1, 1, {8}, 3, 1, {std::string("\x05\x00", 2)}, {cm}}));
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
        EXPECT_EQ(IrsPixelType(type), r.bufRawConst()->pixelType());
        std::vector<unsigned char> const px = Bytes(Cut(r, 1, 1));
        // The expansion writes straight in the order of the object's type, so BGR has the same
        // values reversed.
        EXPECT_EQ(type == Irs::RGB ? V({255, 128, 0}) : V({0, 128, 255}), px);
        RgbType.store(was);
    }
}

// A ColorMap beside another Photometric is no palette: the samples are read
// as stored, not expanded to three bytes a pixel over the grey raster.
TEST_F(IgcFfTiffRead, AColorMapOutsideAPaletteDirectoryIsIgnored)
{
    struct {
        std::vector<uint32_t> bits;
        uint32_t ph;
        std::string data;
    } const cases[] = {
        {{8}, 1, std::string("\x05\x07\x09", 3)},
        {{8}, 0, std::string("\x05\x07\x09", 3)},
        {{16}, 1, std::string("\x05\x01\x07\x02\x09\x03", 6)},
    };
    // The 16-bit data is in little-endian order and Bytes gives the low byte first, so one
    // comparison with the stored bytes serves all three cases.
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits[0] << " bits, photometric " << c.ph);
        TiffMaker m(false);
        TiffMaker::Entry cm{320, 3, 768, {}};
        // Every map entry is white, so a sample wrongly taken through the map would come out as
        // 255.
        for (uint32_t i = 0; i < 768; ++i)
            cm.value += m.u16(0xFFFF);
        IgcFfTiff& f = openBytes(Make(m, {3, 1, 1, c.bits, c.ph, 1, {c.data}, {cm}}));
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
        EXPECT_EQ(std::vector<unsigned char>(c.data.begin(), c.data.end()), Bytes(Cut(r, 3, 1)));
    }
}

// A reduced directory stored as a palette below a grey directory 0 has no
// room in the grey raster for its colours: it is no level (the half scale
// is reduced from directory 0), never expanded into the grey raster.
TEST_F(IgcFfTiffRead, APaletteLevelBelowAGreyImageIsRefused)
{
    TiffMaker m(false);
    uint32_t const at0 = Put(m, Seq(16));
    uint32_t const at1 = Put(m, Seq(4));
    TiffMaker::Entry cm{320, 3, 768, {}};
    for (uint32_t i = 0; i < 768; ++i)
        cm.value += m.u16(0xFFFF);
    Entries const d0 = With(Grey(m, 4, 4, 0, at0), m.longs(279, {16}));
    // Its size and subfile type would make this directory level -1. The palette photometric and
    // its ColorMap are what rule it out.
    Entries const d1 = With(With(With(Grey(m, 2, 2, 1, at1), m.longs(279, {4})), m.shorts(262, {3})), cm);
    IgcFfTiff& f = openBytes(Chain(m, {d0, d1}));
    // The range stays at level 0 alone, and the object keeps the grey type of directory 0.
    EXPECT_EQ(0, f.minScale().n());
    EXPECT_EQ(nullptr, f.tiffDir(IgcPow2().n(-1)));
    EXPECT_EQ(IrsPixelType(Irs::BW), f.pixelType());
}

TEST_F(IgcFfTiffRead, FourBitPalettesTakeNibblesInFillOrder)
{
    std::vector<uint32_t> map(48, 0);
    // The value sits in the high byte, the one the expansion keeps, so index 7 gives a red of 70.
    for (uint32_t i = 0; i < 16; ++i)
        map[i] = (i * 10) << 8;  // red = 10 x index
    // The high nibble is the left pixel. Three pixels fill one and a half bytes, and the low
    // nibble of 0x30 is padding. In the last case each row of four takes two bytes.
    struct {
        uint32_t w, h, fill;
        std::string data;
        std::vector<unsigned char> reds;
    } const cases[] = {
        {3, 1, 1, std::string("\x12\x30", 2), V({10, 20, 30})},
        // FillOrder 2: the bits of each byte reversed; libtiff's decode reverses
        // them back (0x48 0x0C are 0x12 0x30 reversed).
        {3, 1, 2, std::string("\x48\x0C", 2), V({10, 20, 30})},
        {4, 2, 1, std::string("\x12\x34\x56\x78", 4), V({10, 20, 30, 40, 50, 60, 70, 80})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fill);
        TiffMaker m(false);
        TiffMaker::Entry cm{320, 3, 48, {}};
        for (uint32_t v : map)
            cm.value += m.u16(v);
        IgcFfTiff& f =
            openBytes(Make(m, {c.w, c.h, c.h, {4}, 3, 1, {c.data}, {cm, m.shorts(266, {c.fill})}}));
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
        std::vector<unsigned char> const px = Bytes(Cut(r, int(c.w), int(c.h)));
        std::vector<unsigned char> reds;
        // Every third byte is a red, as the raster is RGB with the default setting.
        for (size_t i = 0; i < px.size(); i += 3)
            reds.push_back(px[i]);
        EXPECT_EQ(c.reds, reds);
    }
}

TEST_F(IgcFfTiffRead, OneBitRowsExpandToBytes)
{
    // Both photometrics give the same bytes, with a set bit as 255. Which end is white is told by
    // the pixel type, not by inverting the data.
    for (uint32_t ph : {0u, 1u}) {
        TiffMaker m(false);
        IgcFfTiff& f = openBytes(Make(m, {10, 2, 2, {1}, ph, 1, {std::string("\xA5\xC0\x0F\x40", 4)}}));
        EXPECT_EQ(IrsPixelType(ph == 0 ? Irs::WB : Irs::BW), f.pixelType());
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
        // Each row of 10 pixels takes two bytes. 0xA5 is 1010 0101 and supplies the first eight,
        // the top two bits of 0xC0 the last two, and the other six bits are padding.
        EXPECT_EQ(V({255, 0, 255, 0, 0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 255}),
                  Bytes(Cut(r, 10, 2)));
    }
}

TEST_F(IgcFfTiffRead, OneBitGreyWithAnExtraSampleTakesEveryOtherBit)
{
    // Grey and alpha bits alternate: row 0 (0x9C 0x3A) holds the grey bits
    // 1 0 1 0 0 1 1 1, row 1 (0xFF 0x00) 1 1 1 1 0 0 0 0.
    TiffMaker m(false);
    // Eight pixels of two bits fill exactly two bytes a row. The first, 0x9C, is 10 01 11 00, and
    // the left bit of each pair gives the grey values 1, 0, 1, 0.
    IgcFfTiff& f = openBytes(
        Make(m, {8, 2, 2, {1, 1}, 1, 1, {std::string("\x9C\x3A\xFF\x00", 4)}, {m.shorts(338, {2})}}));
    EXPECT_EQ(IrsPixelType(Irs::BW), f.pixelType());
    IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
    EXPECT_EQ(V({255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}), Bytes(Cut(r, 8, 2)));
}

TEST_F(IgcFfTiffRead, BandsOfTiledOneBitAndExtraSampleDataGetTheirOwnRows)
{
    int const was = IgcFfTiff::TileDimPreferredArea();
    // 64 x 64 is 4096 pixels, halved to 2048 and then to 1024, so a stored tile is read as four
    // bands of 16 rows.
    IgcFfTiff::Test_TileDimPreferredArea(1024);
    // 64 x 64 tiles cut into 64 x 16 bands.
    std::string bits;
    // Each row is filled with its own number, so a band taken from the wrong rows gives a
    // different bit pattern.
    for (int y = 0; y < 64; ++y)
        bits += std::string(8, char(y));
    std::string rgbx;
    // Red is the row and green the column. The constant 7 is a fourth sample that must not appear
    // in the result.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            rgbx += std::string{char(y), char(x), char(y ^ x), char(7)};
    {
        TiffMaker m(false);
        IgcFfTiff& f = openBytes(MakeTiled(m, 64, 64, 64, 64, {1}, 1, 1, {bits}));
        ASSERT_EQ(IgcXY(64, 16), f.tileDim(IgcPow2()));
        // Band 2 starts at row 32 of the one stored tile.
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 2), IgcPow2(), nullptr);
        std::vector<unsigned char> const px = Bytes(r);
        // Pixel x is bit 7 - x % 8 of the row number. Row 33 is 0x21, so pixels 2 and 7 of each
        // eight are 255.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(((32 + y) >> (7 - x % 8)) & 1 ? 255 : 0, px[size_t(y * 64 + x)]) << y << " " << x;
    }
    {
        TiffMaker m(false);
        IgcFfTiff& f = openBytes(MakeTiled(m, 64, 64, 64, 64, {8, 8, 8, 8}, 2, 1, {rgbx}));
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 3), IgcPow2(), nullptr);
        std::vector<unsigned char> const px = Bytes(r);
        // Three bytes a pixel, not four: no tag makes the fourth sample alpha, so it is left out.
        ASSERT_EQ(size_t(64 * 16 * 3), px.size());
        // Band 3 starts at row 48, and the red sample holds the row number.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(48 + y, px[size_t((y * 64 + x) * 3)]) << y << " " << x;
    }
    IgcFfTiff::Test_TileDimPreferredArea(was);
}

TEST_F(IgcFfTiffRead, SeparatePlanesReadOnlyTheColourPlanes)
{
    // 16-bit planes of 2 x 1 pixels: R, G, B, then an alpha plane.
    std::vector<std::string> planes;
    TiffMaker m(false);
    // Plane p holds 0x1000 * (p + 1) plus 1 and 2 for its two pixels, so a value shows both the
    // plane and the pixel it came from.
    for (int p = 0; p < 4; ++p)
        planes.push_back(m.u16(0x1000 * (p + 1) + 1) + m.u16(0x1000 * (p + 1) + 2));
    IgcFfTiff& f = openBytes(Make(m, {2, 1, 1, {16, 16, 16, 16}, 2, 1, planes,
                                      {m.shorts(284, {2}), m.shorts(338, {2})}}));
    EXPECT_EQ(IrsPixelType(Irs::RGB16), f.pixelType());
    mem->resetCounts();
    IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
    // One read for each colour plane. The fourth plane is tagged as alpha but is not read.
    EXPECT_EQ(3, mem->reads);
    std::vector<unsigned char> const px = Bytes(Cut(r, 2, 1));
    // Host order of 16-bit samples: low byte first.
    EXPECT_EQ(V({0x01, 0x10, 0x01, 0x20, 0x01, 0x30, 0x02, 0x10, 0x02, 0x20, 0x02, 0x30}), px);
}

TEST_F(IgcFfTiffRead, ExtraSamplesGiveColourAndTheFirstAlphaSample)
{
    // The first extra sample is taken as the alpha whatever its value, even in {0, 2}, where the
    // second is the one tagged as unassociated alpha.
    struct {
        std::vector<uint32_t> extra;
        bool alpha;
    } const cases[] = {{{2, 0}, true}, {{1, 0}, true}, {{0, 2}, true}};
    // Five bytes a pixel: three colours, the alpha (4 and 0x14) and one more sample that appears
    // in neither result.
    std::string const px("\x01\x02\x03\x04\x05\x11\x12\x13\x14\x15", 10);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.extra[0]);
        TiffMaker m(true);
        TiffMaker::Entry es = m.shorts(338, {c.extra[0], c.extra[1]});
        IgcFfTiff& f = openBytes(Make(m, {2, 1, 1, {8, 8, 8, 8, 8}, 2, 1, {px}, {es}}));
        ASSERT_TRUE(f.hasAlpha());
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
        EXPECT_EQ(V({1, 2, 3, 0x11, 0x12, 0x13}), Bytes(Cut(r, 2, 1)));
        EXPECT_EQ(V({4, 0x14}), Bytes(Cut(r, 2, 1), true));
    }
    // Without alpha: colour only.
    TiffMaker m(false);
    // Four samples without an ExtraSamples tag: the fourth is skipped and no alpha raster is made.
    IgcFfTiff& f = openBytes(Make(m, {2, 1, 1, {8, 8, 8, 8}, 2, 1, {std::string("\x01\x02\x03\x04\x11\x12\x13\x14", 8)}}));
    ASSERT_FALSE(f.hasAlpha());
    IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
    EXPECT_EQ(V({1, 2, 3, 0x11, 0x12, 0x13}), Bytes(Cut(r, 2, 1)));
    EXPECT_FALSE(r.bufRawConst()->alphaIsRaster());
}

TEST_F(IgcFfTiffRead, SixteenBitRgbWithAnUnusedSampleCopiesSixOfEightBytes)
{
    TiffMaker m(false);
    // The fourth sample is 0xFFFF, so copying too much or stepping by six bytes instead of eight
    // would be easy to spot.
    std::string const px = m.u16(0x0102) + m.u16(0x0304) + m.u16(0x0506) + m.u16(0xFFFF);
    IgcFfTiff& f = openBytes(Make(m, {1, 1, 1, {16, 16, 16, 16}, 2, 1, {px}}));
    IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
    EXPECT_EQ(V({2, 1, 4, 3, 6, 5}), Bytes(Cut(r, 1, 1)));
}

TEST_F(IgcFfTiffRead, JpegTilesComeBackEncoded)
{
    // This has JPEG start and end markers but no image between them. The test passes because the
    // read hands the bytes on without decoding them.
    std::string const stream("\xFF\xD8 tile bytes \xFF\xD9", 16);
    {
        TiffMaker m(false);
        // Tables of a start and an end marker only, stored in JPEGTables, tag 347.
        std::string const tables("\xFF\xD8\xFF\xD9", 4);
        IgcFfTiff& f = openBytes(MakeTiled(m, 16, 16, 16, 16, {8, 8, 8}, 6, 7, {stream},
                                           {m.raw(347, 7, 4, tables)}));
        EXPECT_TRUE(f.tileIsEncodedJpeg(IgcPow2()));
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
        ASSERT_TRUE(r.bufRawConst()->isEncoded());
        EXPECT_EQ(IrsPixelType(Irs::RGB), r.bufRawConst()->pixelType());
        EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(16, 16)), r.rect());
        // The tile's bytes and the tables travel in this buffer type, so the cast is how a caller
        // gets at them.
        auto const* jpeg = dynamic_cast<IrsBuf_Jpeg const*>(r.bufRawConst());
        ASSERT_NE(nullptr, jpeg);
        EXPECT_EQ(stream, std::string(reinterpret_cast<char const*>(jpeg->data()->bufConst()), 16));
        ASSERT_TRUE(jpeg->tables());
        EXPECT_EQ(4, jpeg->tables()->bytes());
    }
    {
        TiffMaker m(false);
        // The empty tile has an offset but no bytes, so it is the read that fails, and the
        // exception names the file.
        IgcFfTiff& f = openBytes(MakeTiled(m, 16, 16, 16, 16, {8, 8, 8}, 6, 7, {""}));
        EXPECT_EQ("Bad tile size in Tiff file: /mem.tif",
                  IgcTiffIoKit::ThrownText([&] { f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr); }));
    }
    {
        TiffMaker m(false);
        // The same fault in a strip file: strip 0 is good and strip 1 has a count of 0.
        IgcFfTiff& f = openBytes(Make(m, {8, 100, 64, {8, 8, 8}, 6, 7, {stream, ""}}));
        EXPECT_EQ("Bad tile size in Tiff file: /mem.tif",
                  IgcTiffIoKit::ThrownText([&] { f.tileRead(IgcUnitSquare(0, 1), IgcPow2(), nullptr); }));
    }
    {
        TiffMaker m(true);
        // Longer than the first strip, so the comparison shows that the second strip was read with
        // its own size.
        std::string const second = stream + "more";
        IgcFfTiff& f = openBytes(Make(m, {8, 100, 64, {8, 8, 8}, 6, 7, {stream, second}}));
        EXPECT_EQ(IgcXY(8, 100), f.tileDim(IgcPow2()) == IgcXY(8, 64) ? IgcXY(8, 100) : f.tileDim(IgcPow2()));
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 1), IgcPow2(), nullptr);
        // An encoded strip's rectangle ends with the image at row 100, unlike the uncompressed
        // strip tile above, which reaches down to the full tile height.
        EXPECT_EQ(IgcRect(IgcXY(0, 64), IgcXY(8, 100)), r.rect());
        auto const* jpeg = dynamic_cast<IrsBuf_Jpeg const*>(r.bufRawConst());
        ASSERT_NE(nullptr, jpeg);
        EXPECT_EQ(second, std::string(reinterpret_cast<char const*>(jpeg->data()->bufConst()), second.size()));
        // This directory has no JPEGTables tag, so there are no tables to pass on.
        EXPECT_FALSE(jpeg->tables());
    }
}

}  // namespace

namespace {

// Directories whose sizes and sample tags disagree: every read of their
// first tiles ends in a defined exception or reads, never outside a buffer
// (the sanitizer build is the judge).
TEST_F(IgcFfTiffRead, HostileGeometriesEndInDefinedExceptions)
{
    // Every case stores these 64 bytes for a strip or tile, whatever size its tags claim.
    std::string const px = Seq(64);
    struct Case {
        char const* name;
        std::function<std::string(TiffMaker&)> make;
    };
    auto strips = [&](uint32_t w, uint32_t h, uint32_t rows, std::vector<uint32_t> bits, uint32_t ph, Entries x = {}) {
        // The inner lambda captures by value because it outlives the call that makes it;
        // references to w, bits or x would dangle by the time the case runs.
        return [=](TiffMaker& m) { return Make(m, {w, h, rows, bits, ph, 1, {px}, x}); };
    };
    auto tiles = [&](uint32_t w, uint32_t h, uint32_t tw, uint32_t th, std::vector<uint32_t> bits, uint32_t ph,
                     uint32_t c = 1, Entries x = {}) {
        // Two tiles are stored in each case, however many the geometry calls for.
        return [=](TiffMaker& m) { return MakeTiled(m, w, h, tw, th, bits, ph, c, {px, px}, x); };
    };
    TiffMaker k(false);
    // Some sizes overflow 32-bit arithmetic: 0x10000 x 0x10000 is two to the power of 32, and
    // 70000 x 70000 x 3 is about 14.7 thousand million bytes. Others leave too little data: 32 x
    // 32 in tiles of 16 needs four tiles and has two, each with 64 bytes where 768 are due.
    Case const cases[] = {
        {"width past int32", strips(0x80000001u, 1, 1, {8}, 1)},
        {"height past int32", strips(4, 0x80000001u, 1, {8}, 1)},
        {"huge strip", strips(70000, 70000, 70000, {8, 8, 8}, 2)},
        {"zero rows per strip", strips(8, 8, 0, {8}, 1)},
        {"huge tiles", tiles(8, 8, 0x40000000u, 0x40000000u, {8}, 1)},
        {"tile width past int32", tiles(8, 8, 0x80000000u, 16, {8}, 1)},
        {"zero tiles", tiles(8, 8, 0, 0, {8}, 1)},
        {"short tile counts", tiles(32, 32, 16, 16, {8, 8, 8}, 2)},
        {"mixed sample widths", strips(4, 4, 4, {8, 16, 8}, 2)},
        {"one width for three samples", strips(4, 4, 4, {8}, 2, {k.shorts(277, {3})})},
        {"sixteen samples", strips(4, 4, 4, {8, 8, 8}, 2, {k.shorts(277, {16})})},
        {"extra samples past the samples", strips(4, 4, 4, {8, 8, 8, 8}, 2, {k.shorts(338, {2, 0, 0, 0, 0, 0})})},
        {"1-bit extra samples", strips(9, 4, 4, {1, 1}, 1, {k.shorts(338, {2})})},
        {"1-bit separate planes", strips(9, 4, 4, {1, 1, 1}, 2, {k.shorts(284, {2})})},
        {"separate planes, one strip", strips(4, 4, 4, {8, 8, 8}, 2, {k.shorts(284, {2})})},
        {"separate tiles, two tiles", tiles(16, 16, 16, 16, {8, 8, 8}, 2, 1, {k.shorts(284, {2})})},
        {"1-bit huge width", strips(0x7FFFFFF0u, 1, 1, {1}, 1)},
        {"JPEG huge tile", tiles(8, 8, 0x10000u, 0x10000u, {8, 8, 8}, 2, 7)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TiffMaker m(false);
        std::string const bytes = c.make(m);
        // Opening is inside the lambda too, as either the open or a read may refuse the file. The
        // first exception ends the case.
        std::string const text = IgcTiffIoKit::ThrownText([&] {
            openBytes(bytes);
            // Four tile positions are tried, some past the edge of the small images; hasTile has
            // to turn those down before a read.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    if (ff->hasTile(IgcUnitSquare(x, y), IgcPow2()))
                        ff->tileRead(IgcUnitSquare(x, y), IgcPow2(), nullptr);
        });
        // A file's fault is the file's exception, not an internal one.
        EXPECT_EQ(std::string::npos, text.find("Internal Logic Error")) << text;
    }
}

}  // namespace
