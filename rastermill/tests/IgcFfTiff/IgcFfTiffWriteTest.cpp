// Tile writes: every file written here passes tiffinfo -D, and tiffcp with
// ImageMagick (or the format's own reader) gives back the source pixels;
// the cases the writer must handle (conversion, edge tiles, levels, JPEG
// tables, sub-strips, alpha, 1-bit, the other byte order, requests) one by
// one.

#include "IgcFfTiffWriteKit.h"

#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "Jpeg/IrsBuf_Jpeg.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace IgcFfTiffWriteKit;

// The inherited TearDown drops the format object before its file and sets the byte order switch
// for new files back to false, so a test that stops half way does not pass that setting on to the
// next.
class IgcFfTiffWrite : public WriteFixture {};

// The writable handle tileWrite takes, over a read-only encoded store.
class Handle_ : public IrsRas {
public:
    explicit Handle_(IrsRasConst const& c)
    {
        buf_ = c.bufConst();
        rect_ = c.rect();
        offset_ = c.offset();
        scale_ = c.scale();
    }
};
// Returning by value slices the Handle_ down to IrsRas. Nothing is lost, because Handle_ adds no
// fields and only fills the members it inherits.
IrsRas Handle(IrsRasConst const& c) { return Handle_(c); }

// A smooth image: JPEG keeps it within a few levels.
Image Smooth(int w, int h, int channels)
{
    Image im;
    im.w = w;
    im.h = h;
    im.channels = channels;
    // Samples go in row by row with the channels interleaved, the order in which Ras indexes them.
    // The integer divisions stay below 120 and 50, so with four channels the largest value is 30 +
    // 119 + 49 + 30 = 228 and the cast to a byte does not wrap.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                im.bytes.push_back(static_cast<unsigned char>(30 + (x * 120) / w + (y * 50) / h + c * 10));
    return im;
}

// One file to write and read back. The rows of the table fill the fields by position, so a new
// field belongs at the end with a default, as strips has.
struct ToolCase {
    char const* name;
    int compression;
    int channels, bits;
    bool alpha, bigEndian;
    // Zero asks for identical samples and selects the Pattern image. Any other value is the
    // largest difference allowed per sample and selects the Smooth image, which lossy compression
    // changes little.
    int tolerance;
    bool strips = false;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the bytes of the struct.
void PrintTo(ToolCase const& c, std::ostream* os) { *os << c.name; }

class IgcFfTiffWriteTools : public WriteFixture, public ::testing::WithParamInterface<ToolCase> {};

// A pyramid of three levels, each level its own pattern.
TEST_P(IgcFfTiffWriteTools, ToolsReadBackTheSourcePixels)
{
    ToolCase const& c = GetParam();
    IrsPixelType const type = c.channels == 1 ? IrsPixelType(c.bits == 16 ? Irs::BW16 : Irs::BW)
                                              : IrsPixelType(c.bits == 16 ? Irs::RGB16 : Irs::RGB);
    IgcSmartPointer<IgcBag> const b = Props(IgcXY(150, 90), type, c.compression, IgcXY(64, 64));
    // The smallest scale is 2 to the power -2, so the levels are 1, 1/2 and 1/4 and a tiled file
    // gets three directories.
    b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(-2)));
    if (c.alpha) {
        b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), true));
        b->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffExtraSample), 2));
    }
    if (c.strips)
        b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffIsTiled), false));
    // The switch acts on files made from here on, so it has to be set before make() creates this
    // one.
    IgcTiff::Test_NewFilesBigEndian(c.bigEndian);
    IgcFfTiff& f = make("t.tif", b.get());
    // Tiles: three levels; strips end at the first level of one strip of
    // at most 64 rows, here the second.
    int const levelCount = int(f.tiff()->numDirs());
    // For strips, 90 rows halve to 45, which fit one strip of 64, so the second level is the last.
    ASSERT_EQ(c.strips ? 2 : 3, levelCount);
    EXPECT_EQ(c.bigEndian, f.tiff()->isByteSwapped());
    // One channel more than the pixel type has is the sign by which Ras builds an alpha plane.
    int const chans = c.channels + (c.alpha ? 1 : 0);
    std::vector<Image> levels;
    for (int k = 0; k < levelCount; ++k) {
        // The size comes from the format object, so the image covers exactly what the level holds.
        // Pattern also takes k, which makes the levels differ in content: a tile stored in the
        // wrong directory shows up as wrong pixels.
        IgcRect const r = f.rectOf(IgcPow2().n(-k));
        levels.push_back(c.tolerance ? Smooth(int(r.width()), int(r.height()), chans)
                                     : Pattern(int(r.width()), int(r.height()), chans, c.bits, k));
        writeLevel(f, levels.back(), type, IgcPow2().n(-k));
    }
    // The file must be flushed and let go before the outside tools open it by path.
    finish();
    // The letters name the order of the raw samples and must match the image's own interleaving,
    // where alpha comes last.
    char const* const map = c.alpha ? (c.channels == 1 ? "ia" : "rgba") : (c.channels == 1 ? "gray" : "rgb");
    for (int k = 0; k < levelCount; ++k) {
        SCOPED_TRACE(k);
        std::string const got = toolPixels("t.tif", k, map, c.bits, c.compression == 7);
        // The raw output is big-endian whatever the file's byte order, so the expected samples are
        // swapped for 16 bits in every case, not just for the big-endian files.
        std::string const want = Msb(levels[size_t(k)]);
        if (c.tolerance) {
            // Strings of different length count as a difference of 1 << 20, so missing or short
            // tool output fails here too.
            EXPECT_LE(MaxDiff(want, got), c.tolerance);
        } else {
            // Comparing inside EXPECT_TRUE keeps a failure message down to the two sizes instead
            // of printing the binary strings.
            EXPECT_TRUE(want == got) << "sizes " << want.size() << " " << got.size();
        }
    }
    // The format's own reader agrees (uncompressed and lossless levels).
    if (!c.tolerance && !c.alpha) {
        IgcFfTiff& g = openPath(path("t.tif"));
        // The second tile of the first row starts at x = t.x, so a reader that mixes up tile
        // positions is noticed, which the tile at the origin might not show.
        IrsRas const r = g.tileRead(IgcUnitSquare(1, 0), IgcPow2(), nullptr);
        IgcXY const t = g.tileDim(IgcPow2());
        Image const& im = levels[0];
        EXPECT_EQ(Crop(im, IgcRect(IgcXY(t.x, 0), IgcXY(2 * t.x, t.y)), c.channels),
                  Bytes(Cut(r, im.w, im.h)));
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
ToolCase const ToolCases[] = {
    {"none_rgb", 1, 3, 8, false, false, 0},
    {"none_rgb_mm", 1, 3, 8, false, true, 0},
    {"none_rgb16_mm", 1, 3, 16, false, true, 0},
    {"none_grey16", 1, 1, 16, false, false, 0},
    {"lzw_rgb", 5, 3, 8, false, false, 0},
    {"lzw_grey_mm", 5, 1, 8, false, true, 0},
    {"packbits_rgb", 32773, 3, 8, false, false, 0},
    {"deflate_rgb16", 8, 3, 16, false, false, 0},
    {"none_rgba", 1, 3, 8, true, false, 0},
    {"lzw_rgba_mm", 5, 3, 8, true, true, 0},
    {"jpeg_rgb", 7, 3, 8, false, false, 12},
    {"jpeg_grey_mm", 7, 1, 8, false, true, 12},
    // Strips of 64 rows; the last JPEG strip holds a whole 64-row stream
    // (libtiff warns that it exceeds the strip's rows).
    {"none_strips", 1, 3, 8, false, false, 0, true},
    {"lzw_strips_mm", 5, 3, 16, false, true, 0, true},
    {"packbits_rgba_strips", 32773, 3, 8, true, false, 0, true},
    {"jpeg_strips", 7, 3, 8, false, false, 12, true},
};
INSTANTIATE_TEST_SUITE_P(Files, IgcFfTiffWriteTools, ::testing::ValuesIn(ToolCases),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(IgcFfTiffWrite, ConvertsToTheTileAndThePlainRgbLayout)
{
    // At 300 pixels wide with tiles of 256 the level has two tiles, the second with 44 columns of
    // image.
    Image const im = Pattern(300, 256, 3, 8);
    IgcFfTiff& f = make("x.tif", Props(IgcXY(300, 256), IrsPixelType(Irs::RGB), 1, IgcXY(256, 256)).get());
    IgcTiffDir* const d = f.tiff()->dir(0);
    // An uncompressed tile has its place in the file before it is written. The offset is noted
    // here to show that the write fills that place and does not move the tile.
    uint32_t const before = d->tileOffsets_[1];
    // An xRGB tile and an RGB edge raster 44 pixels wide.
    f.tileWrite(Ras(im, IrsPixelType(Irs::xRGB), IgcRect(IgcXY(0, 0), IgcXY(256, 256))), nullptr);
    f.tileWrite(Ras(im, IrsPixelType(Irs::RGB), IgcRect(IgcXY(256, 0), IgcXY(300, 256))), nullptr);
    EXPECT_EQ(before, d->tileOffsets_[1]);
    // The stored tile is full size, 256 * 256 * 3 = 196608 bytes, although the raster given
    // covered only 44 of its columns.
    EXPECT_EQ(256u * 256 * 3, d->tileByteCounts_[1]);
    finish();
    EXPECT_TRUE(Msb(im) == toolPixels("x.tif", 0, "rgb", 8));
}

TEST_F(IgcFfTiffWrite, ScaleChoosesTheLevel)
{
    // maxS and level are exponents of two. The raster below has scale 0.25, that is -2. In the
    // first case it lands in level -2. In the second the file's largest level is -1 and the file
    // is treated as primary, so the scale counts from that level: -1 + -2 = -3.
    struct Case {
        int maxS;
        bool primary;
        int level;
    } const cases[] = {{0, false, -2}, {-1, true, -3}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.level);
        // LZW matters here: a tile of such a level has offset 0 until it is written, and the loop
        // below relies on that to tell which level took the raster.
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(256, 256), IrsPixelType(Irs::BW), 5, IgcXY(16, 16));
        b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(c.maxS)));
        b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(-4)));
        IgcFfTiff& f = make("s" + std::to_string(c.level) + ".tif", b.get());
        f.treatFileAsPrimary(c.primary);
        // One tile at the origin fits every level, since even the smallest, 256 / 16, is 16 pixels
        // wide.
        Image const im = Pattern(16, 16, 1, 8);
        f.tileWrite(Ras(im, IrsPixelType(Irs::BW), IgcRect(IgcXY(0, 0), IgcXY(16, 16)), 0.25), nullptr);
        for (int s = c.maxS; s >= -4; --s) {
            SCOPED_TRACE(s);
            IgcTiffDir* const d = f.hackTiffDir(IgcPow2().n(s));
            ASSERT_NE(nullptr, d);
            // Exactly the expected level may have a tile; all the others must still show offset 0.
            EXPECT_EQ(s == c.level, d->tileOffsets_[0] != 0);
        }
        finish();
    }
}

TEST_F(IgcFfTiffWrite, JpegTablesFromTheFirstTileOrInEveryTile)
{
    Image const im = Smooth(64, 32, 3);
    for (bool include : {false, true}) {
        SCOPED_TRACE(include);
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(64, 32), IrsPixelType(Irs::RGB), 7, IgcXY(32, 32));
        b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffJpegTilesIncludeTables), include));
        std::string const name = include ? "ji.tif" : "ja.tif";
        IgcFfTiff& f = make(name, b.get());
        IgcTiffDir* const d = f.tiff()->dir(0);
        f.tileWrite(Ras(im, IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(32, 32))), nullptr);
        // Read after the first tile, because that write is what sets the shared tables. It is null
        // when every tile carries its own.
        IgcSmartPointer<IgcBufBase> const first = d->jpegTables_.get();
        EXPECT_EQ(!include, bool(first));
        f.tileWrite(Ras(im, IrsPixelType(Irs::RGB), IgcRect(IgcXY(32, 0), IgcXY(64, 32))), nullptr);
        // The second write must keep the very same buffer, as the first tile's stream can be
        // decoded only with the tables it was written with. Holding a reference in first also
        // rules out a new buffer at the same address.
        EXPECT_EQ(first.get(), d->jpegTables_.get().get());
        // A tile stream holds quantisation tables (DQT) only when tables are
        // included.
        for (uint32_t i = 0; i < 2; ++i) {
            std::string bytes(d->tileByteCounts_[i], '\0');
            f.tiff()->readFile(d->tileOffsets_[i], bytes.data(), int(bytes.size()));
            // FF DB is the marker that starts a quantisation table. Inside the entropy-coded data
            // a byte FF is followed by a stuffed 00, so the pair does not turn up there by chance.
            EXPECT_EQ(include, bytes.find("\xFF\xDB") != std::string::npos) << i;
        }
        finish();
        EXPECT_LE(MaxDiff(Msb(im), toolPixels(name, 0, "rgb", 8, true)), 12);
    }
}

TEST_F(IgcFfTiffWrite, EncodedRastersGoStraightIntoJpegLevelsAndDecodedElsewhere)
{
    Image const im = Smooth(32, 32, 3);
    IrsEncoderSpecJpeg spec;
    // With all its tables in the stream, the raster can be decoded on its own and stored as a tile
    // without help from the directory's tables.
    spec.writeAllTables = true;
    IrsRasConst const enc =
        IrsCreateEncodedJpeg(Ras(im, IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(32, 32))), spec, nullptr);
    auto const* const jb = static_cast<IrsBuf_Jpeg const*>(enc.bufRawConst());
    IrsRas const r = Handle(enc);
    for (int compression : {7, 1}) {
        SCOPED_TRACE(compression);
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(32, 32), IrsPixelType(Irs::RGB), compression, IgcXY(32, 32));
        // This matches the encoded stream, which brings its own tables, so the JPEG level can take
        // it as it is.
        b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffJpegTilesIncludeTables), true));
        std::string const name = "enc" + std::to_string(compression) + ".tif";
        IgcFfTiff& f = make(name, b.get());
        f.tileWrite(r, nullptr);
        IgcTiffDir* const d = f.tiff()->dir(0);
        // Equal bytes prove that the stream was stored without being decoded and encoded again.
        // For the uncompressed file there is no stream to compare, and the pixel check below
        // covers the decoding.
        if (compression == 7) {
            std::string bytes(d->tileByteCounts_[0], '\0');
            f.tiff()->readFile(d->tileOffsets_[0], bytes.data(), int(bytes.size()));
            EXPECT_TRUE(bytes == std::string(reinterpret_cast<char const*>(jb->data()->bufConst()), size_t(jb->data()->bytes())));
        }
        finish();
        // The tolerance holds for the uncompressed file as well, because its pixels have already
        // been through JPEG once.
        EXPECT_LE(MaxDiff(Msb(im), toolPixels(name, 0, "rgb", 8, compression == 7)), 12);
    }
}

TEST_F(IgcFfTiffWrite, SubStripTileOfAnUncompressedStripLevel)
{
    // Tiles of 64 x 32 rows in strips of 64.
    IgcFfTiff::Test_TileDimPreferredArea(1536);
    Image const im = Pattern(64, 100, 1, 8);
    IgcSmartPointer<IgcBag> const b = Props(IgcXY(64, 100), IrsPixelType(Irs::BW), 1, IgcXY(64, 64));
    b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffIsTiled), false));
    IgcFfTiff& f = make("st.tif", b.get());
    IgcTiffDir* const d = f.tiff()->dir(0);
    // The two assertions fix the situation under test: a strip keeps 64 rows while a tile covers
    // 32, so two tiles share one strip.
    ASSERT_EQ(64u, d->rowsPerStrip_.get());
    ASSERT_EQ(IgcXY(64, 32), f.tileDim(IgcPow2()));
    // The lower half of the first strip is written first, so its position cannot depend on the
    // upper half being there.
    f.tileWrite(Ras(im, IrsPixelType(Irs::BW), IgcRect(IgcXY(0, 32), IgcXY(64, 64))), nullptr);
    std::string rows(32 * 64, '\0');
    // Row 32 of the strip starts 32 * 64 = 2048 bytes after the strip's offset, at one byte a
    // pixel. The next 2048 bytes must be image rows 32 to 63.
    f.tiff()->readFile(d->stripOffsets_[0] + 32 * 64, rows.data(), int(rows.size()));
    EXPECT_TRUE(rows == std::string(im.bytes.begin() + 32 * 64, im.bytes.begin() + 64 * 64));
    // The other tiles complete the image; the last one has only rows 96 to 99.
    for (int y : {0, 64, 96})
        f.tileWrite(Ras(im, IrsPixelType(Irs::BW), IgcRect(IgcXY(0, y), IgcXY(64, std::min(y + 32, 100)))), nullptr);
    finish();
    EXPECT_TRUE(Msb(im) == toolPixels("st.tif", 0, "gray", 8));
}

TEST_F(IgcFfTiffWrite, OneBitImageWritesAOneBitFile)
{
    // Rows of 21 pixels: three bytes a row, the last one partly used.
    Image im = Pattern(21, 9, 1, 8);
    // Samples are forced to 0 or 255 so that one bit holds them without loss and the 8-bit output
    // of the tools can be compared exactly.
    for (auto& v : im.bytes)
        v = (v & 0x10) ? 255 : 0;
    IgcFfTiff& f = make("b1.tif", Props(IgcXY(21, 9), IrsPixelType(Irs::BW1), 1, IgcXY(16, 16)).get());
    EXPECT_EQ(1u, f.tiff()->dir(0)->bitsPerSample_[0]);
    // The rasters are 8-bit grey although the file is 1-bit, so the writer has to pack them. The
    // second tile column is 5 pixels wide.
    writeLevel(f, im, IrsPixelType(Irs::BW), IgcPow2());
    finish();
    EXPECT_NE(std::string::npos, infoOf("b1.tif").find("Bits/Sample: 1"));
    EXPECT_TRUE(Msb(im) == toolPixels("b1.tif", 0, "gray", 8));
    IgcFfTiff& g = openPath(path("b1.tif"));
    IrsRas const r = g.tileRead(IgcUnitSquare(1, 0), IgcPow2(), nullptr);
    EXPECT_EQ(Crop(im, IgcRect(IgcXY(16, 0), IgcXY(21, 9)), 1), Bytes(Cut(r, 21, 9)));
}

TEST_F(IgcFfTiffWrite, PaletteFileFromRgbTiles)
{
    IrsRas const cm = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(16, 1)), 1.0), nullptr);
    Image im;
    im.w = 40;
    im.h = 24;
    im.channels = 3;
    // Red alone differs for each of the 16 entries (4, 20, up to 244), so every pixel matches
    // exactly one entry and the round trip loses nothing.
    auto colour = [](int i, int c) { return (unsigned char)(c == 0 ? i * 16 + 4 : c == 1 ? 252 - i * 16 : (i * 48 + 4) % 256); };
    {
        IgcFfRowAccess_<> w(cm);
        IgcUChar* p = w.row(0);
        for (int i = 0; i < 16; ++i, p += w.incs().x)
            for (int c = 0; c < 3; ++c)
                p[c] = colour(i, c);
        w.done();
    }
    // The index moves on by one per pixel and by three per row, so all 16 entries occur and
    // neighbouring rows differ.
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            for (int c = 0; c < 3; ++c)
                im.bytes.push_back(colour((x + 3 * y) % 16, c));
    IgcSmartPointer<IgcBag> const b = Props(IgcXY(40, 24), IrsPixelType(Irs::RGB), 5, IgcXY(16, 16));
    // The tiles stay RGB; the map makes the file a palette one, and the writer has to find the
    // index of each pixel.
    b->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), cm));
    IgcFfTiff& f = make("pal.tif", b.get());
    writeLevel(f, im, IrsPixelType(Irs::RGB), IgcPow2());
    finish();
    EXPECT_TRUE(Msb(im) == toolPixels("pal.tif", 0, "rgb", 8));
}

// ---- Requests.

// Holds the write requests it is given; release() issues them.
class HoldFile : public IgcFileRaw_Path {
public:
    using IgcFileRaw_Path::IgcFileRaw_Path;
    // Nothing is passed on yet, so a request stays pending and the reference in held keeps it
    // alive until release().
    void write_(IgcSmartPointer<IgcFileRequest> const& request) override { held.push_back(request); }
    void release()
    {
        // The call names the base class on purpose: through the virtual function each request
        // would be added to held again while the loop runs over it.
        for (auto const& r : held)
            IgcFileRaw_Path::write_(r);
        held.clear();
    }
    std::vector<IgcSmartPointer<IgcFileRequest>> held;
};

class HoldSpec : public IgcFileSpec_Path {
public:
    using IgcFileSpec_Path::IgcFileSpec_Path;
    // Overriding the factory is what makes IgcFileRaw::FindCreate hand out a HoldFile for this
    // path.
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr attr) const override
    {
        return IgcSmartPointer<IgcFileRaw>(new HoldFile(this, attr));
    }
};

// Counts finished requests and remembers whether any failed. The mutex guards both fields, since
// completion may be reported from another thread than the one in wait().
class Done : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* request) override
    {
        std::lock_guard<std::mutex> hold(m);
        // A single failure makes ok false for good, whatever order the requests finish in.
        ok = ok && request->state() == IgcIoRequest::CompletedSuccess;
    }
    void ioReceiverGrab_() override {}
    // The count is taken when the receiver is dropped, not in notifyDone_, so wait() returns only
    // once the requests have let go of this object, which lives on the test's stack. Notifying
    // under the lock keeps wait() from returning before notify_all has run.
    void ioReceiverDrop_() override
    {
        std::lock_guard<std::mutex> hold(m);
        ++dropped;
        cv.notify_all();
    }
    bool wait(int n)
    {
        std::unique_lock<std::mutex> hold(m);
        // The predicate covers drops that came before the wait as well as spurious wake-ups. After
        // 20 seconds the result is false, so a lost request fails the test instead of hanging it.
        return cv.wait_for(hold, std::chrono::seconds(20), [&] { return dropped >= n; });
    }
    std::mutex m;
    std::condition_variable cv;
    int dropped = 0;
    bool ok = true;
};

TEST_F(IgcFfTiffWrite, RequestsGiveTheSameFileAsSynchronousWrites)
{
    struct Case {
        char const* name;
        int compression;
        bool tiled;
    } const cases[] = {{"none_tiles", 1, true}, {"none_strips", 1, false}, {"jpeg_tiles", 7, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Image const im = c.compression == 7 ? Smooth(100, 70, 3) : Pattern(100, 70, 3, 8);
        // Both files get a new bag with the same properties, so neither depends on what create()
        // may do with the other's.
        auto props = [&] {
            IgcSmartPointer<IgcBag> const b = Props(IgcXY(100, 70), IrsPixelType(Irs::RGB), c.compression, IgcXY(32, 32));
            b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffIsTiled), c.tiled));
            return b;
        };
        std::string const syncName = std::string(c.name) + "_sync.tif";
        std::string const asyncName = std::string(c.name) + "_async.tif";
        make(syncName, props().get());
        writeLevel(*ff, im, IrsPixelType(Irs::RGB), IgcPow2());
        finish();

        IgcSmartPointerConst<IgcFileSpec> const spec(new HoldSpec(IgcFilePath(path(asyncName).c_str())));
        // make() is not used here because it opens the file by plain path; this file has to come
        // from HoldSpec.
        file = IgcFileRaw::FindCreate(spec.get(), IgcIo::CreateReadWrite);
        // The plain pointer is valid as long as file holds the object, that is until finish().
        auto* const hold = dynamic_cast<HoldFile*>(file.get());
        ASSERT_NE(nullptr, hold);
        ff = std::make_unique<IgcFfTiff>();
        ff->create(file.get(), props().get(), 0);
        ASSERT_TRUE(ff->supportsAsyncWrite(IgcPow2()));
        Done done;
        IgcXY const t = ff->tileDim(IgcPow2());
        int n = 0;
        for (int y = 0; y < im.h; y += t.y)
            for (int x = 0; x < im.w; x += t.x) {
                IgcRect const r(IgcXY(x, y), IgcXY(std::min(x + t.x, im.w), std::min(y + t.y, im.h)));
                IgcSmartPointer<IgcFileRequest> const q = IgcFileRequest::Create();
                // The receiver is attached before the request is handed over, so its completion
                // cannot be missed.
                q->addReceiver(&done);
                ff->tileWrite(Ras(im, IrsPixelType(Irs::RGB), r), q);
                ++n;
            }
        // Tiles appended at once (JPEG) have their places before any write
        // is done; preallocated ones had them from the start.
        hold->release();
        // All requests must be done before the file is let go and its bytes are read.
        ASSERT_TRUE(done.wait(n));
        EXPECT_TRUE(done.ok);
        finish();
        std::string const a = Slurp(path(syncName)), b = Slurp(path(asyncName));
        // The whole files are compared, offsets and directories included. That works because both
        // loops write the tiles in the same order.
        EXPECT_TRUE(a == b) << a.size() << " " << b.size();
        std::string const want = Msb(im);
        // Two equal files could both be wrong, so the pixels are checked against the source as
        // well.
        EXPECT_LE(MaxDiff(want, toolPixels(asyncName, 0, "rgb", 8, c.compression == 7)), c.compression == 7 ? 12 : 0);
    }
}

// JPEG tiles hold the colour samples only, so a JPEG file asked for alpha
// is made without the alpha sample; the tools read back the colour.
TEST_F(IgcFfTiffWrite, JpegFileAskedForAlphaHoldsTheColourOnly)
{
    IgcSmartPointer<IgcBag> const b = Props(IgcXY(70, 40), IrsPixelType(Irs::RGB), 7, IgcXY(32, 32));
    b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), true));
    b->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffExtraSample), 2));
    IgcFfTiff& f = make("ja.tif", b.get());
    EXPECT_FALSE(f.hasAlpha());
    EXPECT_FALSE(f.doAlpha());
    EXPECT_EQ(3u, f.tiff()->dir(0)->samplesPerPixel());
    EXPECT_FALSE(f.tiff()->dir(0)->extraSamples_.isSet());
    // Four channels make Ras attach an alpha plane, which the writer then has to leave out.
    Image const im = Smooth(70, 40, 4);
    writeLevel(f, im, IrsPixelType(Irs::RGB), IgcPow2());
    finish();
    Image colour = im;
    colour.channels = 3;
    colour.bytes.clear();
    // Every fourth sample is alpha; leaving it out gives the interleaved RGB that the tools should
    // return.
    for (size_t i = 0; i < im.bytes.size(); ++i)
        if (i % 4 != 3)
            colour.bytes.push_back(im.bytes[i]);
    EXPECT_LE(MaxDiff(Msb(colour), toolPixels("ja.tif", 0, "rgb", 8, true)), 12);
    // An uncompressed copy made by tiffcp holds the same colour.
    Shell("tiffcp -c none " + path("ja.tif") + " " + path("ja_none.tif") + " > " + path("ja_cp.txt") + " 2>&1");
    EXPECT_EQ(std::string::npos, Slurp(path("ja_cp.txt")).find("rror")) << Slurp(path("ja_cp.txt"));
    // The format's own reader takes the copy, because it may still hold subsampled YCbCr, which
    // ImageMagick does not turn back into RGB.
    IgcFfTiff& g = openPath(path("ja_none.tif"));
    EXPECT_EQ(1u, g.tiff()->dir(0)->compression_.get());
    EXPECT_FALSE(g.hasAlpha());
    IrsRas const r = g.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
    IgcXY const t = g.tileDim(IgcPow2());
    std::vector<unsigned char> const want = Crop(colour, IgcRect(IgcXY(0, 0), t), 3);
    std::vector<unsigned char> const got = Bytes(Cut(r, colour.w, colour.h));
    // The loop indexes both vectors by the length of the first, so the sizes have to agree before
    // it runs.
    ASSERT_EQ(want.size(), got.size());
    int m = 0;
    for (size_t i = 0; i < want.size(); ++i)
        m = std::max(m, std::abs(int(want[i]) - int(got[i])));
    EXPECT_LE(m, 12);
}

// Requests are offered only where the write path can take them: strip
// requests go into reserved strip space, so JPEG strips and strips without
// preallocation are written synchronously.
TEST_F(IgcFfTiffWrite, AsyncWritesOnlyWhereARequestCanBeWritten)
{
    struct Case {
        char const* name;
        int compression;
        bool tiled, preallocate, async;
    } const cases[] = {
        {"none_tiles", 1, true, true, true},     {"jpeg_tiles", 7, true, false, true},
        {"lzw_tiles", 5, true, false, false},    {"none_strips", 1, false, true, true},
        {"none_strips_unreserved", 1, false, false, false}, {"jpeg_strips", 7, false, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(100, 70), IrsPixelType(Irs::RGB), c.compression, IgcXY(32, 32));
        b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffIsTiled), c.tiled));
        b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffPreallocate), c.preallocate));
        IgcFfTiff& f = make(std::string(c.name) + ".tif", b.get());
        // The file itself can take requests, so a false on the next check is the format's decision
        // and not the file's.
        ASSERT_TRUE(file->supportsAsyncWrite());
        EXPECT_EQ(c.async, f.supportsAsyncWrite(IgcPow2()));
        if (c.async)
            continue;
        // The synchronous path writes the level.
        Image const im = c.compression == 7 ? Smooth(100, 70, 3) : Pattern(100, 70, 3, 8);
        writeLevel(f, im, IrsPixelType(Irs::RGB), IgcPow2());
        finish();
        EXPECT_LE(MaxDiff(Msb(im), toolPixels(std::string(c.name) + ".tif", 0, "rgb", 8, c.compression == 7)),
                  c.compression == 7 ? 12 : 0);
    }
}

// Colour-map indexes from sources of other layouts than RGB: every pixel is
// a map entry exactly, so its index is known.
TEST_F(IgcFfTiffWrite, ColourMapIndexesFromAnySourceLayout)
{
    // Entry i is the grey 16 i + 8, for i below 16; the rest are black.
    std::vector<unsigned> map(768, 0);
    // The map has three planes of 256 entries, all red, then all green, then all blue, in 16 bits.
    // Multiplying by 257 repeats the byte: entry 0 is 8 * 257 = 0x0808.
    for (unsigned i = 0; i < 16; ++i)
        for (unsigned c = 0; c < 3; ++c)
            map[c * 256 + i] = (16 * i + 8) * 257;
    Irs::PixelTypeId const types[] = {Irs::RGB, Irs::BGR, Irs::xRGB, Irs::BW, Irs::RGB16, Irs::BW16};
    // The rectangle starts away from the origin, so code that takes x = 0 for the first column
    // gives the wrong indexes.
    IgcRect const r(IgcXY(3, 2), IgcXY(3 + 37, 2 + 5));
    for (Irs::PixelTypeId const id : types) {
        IrsPixelType const type(id);
        SCOPED_TRACE(type.id());
        IrsRas const ras = IrsCreateStandard(IrsSpec(type, r, 1.0), nullptr);
        int const comps = type.numComps();
        bool const wide = type.datatype() == IgcDtBit16Id;
        // The grey depends on x alone: x = 3 gives 56, which is entry 3, and x = 19 gives 56
        // again.
        auto grey = [&](int64_t x) { return unsigned(16 * (x % 16) + 8); };
        if (wide) {
            IgcFfRowAccess_<IgcDtBit16Id> w(ras);
            for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
                IgcUShort* p = w.row(y);
                for (int64_t x = r.mn().x; x < r.mx().x; ++x, p += w.incs().x)
                    for (int c = 0; c < comps; ++c)
                        p[c] = IgcUShort(grey(x) * 257);
            }
            w.done();
        } else {
            IgcFfRowAccess_<> w(ras);
            for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
                IgcUChar* p = w.row(y);
                // For xRGB the first component is a zero pad. Taking it for red would give a
                // colour that is not in the map.
                for (int64_t x = r.mn().x; x < r.mx().x; ++x, p += w.incs().x)
                    for (int c = 0; c < comps; ++c)
                        p[c] = IgcUChar(id == Irs::xRGB && c == 0 ? 0 : grey(x));
            }
            w.done();
        }
        // The conversion needs no file, so a format object on which create() was not called is
        // enough.
        IgcFfTiff f;
        IrsRas const out = f.convertToCmap(ras, map.data());
        ASSERT_EQ(r, out.rect());
        IgcFfRowAccess_<> a(out);
        for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
            IgcUChar const* p = a.row(y);
            // The entry number equals x modulo 16 for every layout, so one expectation serves all
            // six types.
            for (int64_t x = r.mn().x; x < r.mx().x; ++x, p += a.incs().x)
                ASSERT_EQ(unsigned(x % 16), unsigned(*p)) << x << "," << y;
        }
        a.done();
    }
}

}  // namespace
