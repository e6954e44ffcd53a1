// The JPEG image file: strips and the budget of retained decoder states,
// decoding through the chain of state nodes (a log of the tile runs shows
// which strips decode), purges, progressive streams, writing and the switch
// to reading the file written, checked against cjpeg and djpeg.

#include "ImfFileStripKit.h"

#include "ImfFile/ImfFileJpeg.h"

#include "Igc/IgcResourceAccounting.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfTn.h"
#include "Irs/IrsBuf_Raster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ImfFileStripKit;
using IgcFfFormatKit::OpenWrite;
using ImfFileTestKit::WritePpm;

namespace {

// The budget put back after a test that changes it.
struct Budget {
    explicit Budget(int bytes) : old_(ImfFileJpeg::JpegBytesPerDecompressorCached_)
    {
        ImfFileJpeg::JpegBytesPerDecompressorCached_ = bytes;
    }
    ~Budget() { ImfFileJpeg::JpegBytesPerDecompressorCached_ = old_; }
    int old_;
};

// Strips of `rows` rows for an image `w` wide (the tile area limits).
void StripArea(int w, int rows)
{
    ImfCore::Test_TileDimMaxArea(w * rows);
    ImfCore::Test_TileDimPreferredArea(w * rows);
}

int64_t Purgeable() { return IgcResourceAccounting::PurgeableBytes_.load(); }

// Purges until `done` holds (a released waiter unsticks its results on a
// worker, a little later); false after 20 seconds.
// A state node that has let go of its state and is no longer done (a purge
// releases the state first), or a retained one.
bool NodePurged(ImfFileJpeg_Decompressor const& n)
{
    return n.retained() || (n.state().isNull() && n.X_state() != ImfFileJpeg_Decompressor::Done);
}

// The tile of the address is gone or purged and no longer done.
bool TilePurged(ImfTileAddr const& a)
{
    IgcSmartPointer<ImfTile> const t = a.find();
    return !t || (!t->hasRas() && t->X_state() != ImfTile::Done);
}

template <class Done>
bool PurgedUntil(Done done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        ImfTestPurgeAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class ImfFileJpegTest : public FileTest {
protected:
    // cjpeg of the picture with the options; its path.
    std::string MakeJpeg(std::string const& name, int w, int h, std::string const& options = "")
    {
        WritePpm(path(name + ".ppm"), IgcXY(w, h), ImfFileTestKit::Picture(IgcXY(w, h)));
        IgcFfTestKit::Tool("/usr/bin/cjpeg",
                           options + " -dct int -outfile " + path(name + ".jpg") + " " + path(name + ".ppm"));
        return path(name + ".jpg");
    }
    // djpeg's RGB without smoothing: the engine's expansion is the plain one.
    Bytes Djpeg(std::string const& jpg)
    {
        std::string const out = jpg + ".djpeg.ppm";
        IgcFfTestKit::Tool("/usr/bin/djpeg", "-dct int -nosmooth -ppm -outfile " + out + " " + jpg);
        return IgcFfFormatKit::PpmBody(IgcFfTestKit::ReadAll(out));
    }
    IgcSmartPointer<ImfFileJpeg> Open(std::string const& jpg) { return ImfFileJpeg::Open(ImfTestOpenRead(jpg).get()); }
};

// Rows [y0, y1) of strip tiles of a state, as RGB.
Bytes StripRgb(ImfTestFileState const& state, int k, IgcSmartPointer<ImfTile>* out = nullptr)
{
    IgcSmartPointer<ImfTile> t;
    EXPECT_EQ("", ImfFileTestKit::Compute(state.strip(k), &t));
    if (out)
        *out = t;
    return ImfFileTestKit::Rgb(t->rasRaw());
}

}  // namespace

// ---- strips and the budget ----------------------------------------------------

TEST_F(ImfFileJpegTest, StripsAndStatesPerRetainedOne)
{
    struct Case {
        int w, h, rows;  // the image and the strip area asked of the engine
        int budget;
        int stripHeight, strips, perRetained;
    } const cases[] = {
        // 1000 rows of 4000 RGB pixels in 64-row strips: 16 strips of
        // 768,000 bytes, 16 * 768000 / 8 MiB = 1, so 16 strips a group.
        {4000, 1000, 64, 8388608, 64, 16, 16},
        // Less than 8 MiB decoded: nothing retained.
        {300, 200, 64, 8388608, 64, 4, INT_MAX},
        // A band of 50 rows is cut at 64 (multiples of 16), 40 rows at 48.
        {300, 200, 50, 8388608, 64, 4, INT_MAX},
        {300, 200, 40, 8388608, 48, 5, INT_MAX},
        // A budget of 2 strips (300 * 16 * 3 = 14,400 bytes each): 13
        // strips, n = 13 * 14400 / 28800 = 6, ceil(13 / 6) = 3 a group.
        {300, 200, 16, 28800, 16, 13, 3},
        // A budget of one strip: each is its own group.
        {300, 200, 16, 14400, 16, 13, 1},
        // A tiny band still makes 16 rows, the tile cut at the image.
        {300, 10, 1, 8388608, 16, 1, INT_MAX},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " rows " + std::to_string(c.rows));
        StripArea(c.w, c.rows);
        Budget const b(c.budget);
        IgcSmartPointer<ImfFileJpeg> const f = Open(MakeJpeg("s", c.w, c.h));
        EXPECT_EQ(c.stripHeight, f->stripHeight());
        EXPECT_EQ(IgcXY(c.w, std::min(c.h, c.stripHeight)), f->tileDim(1.0));
        EXPECT_EQ(c.strips, f->stripCount());
        EXPECT_EQ(c.perRetained, f->stripsPerRetained());
        EXPECT_TRUE(f->order().increasingS());
        EXPECT_TRUE(f->order().isHorz());
    }
}

TEST_F(ImfFileJpegTest, TheLastStripOfEachGroupIsRetained)
{
    StripArea(300, 16);
    Budget const b(28800);
    IgcSmartPointer<ImfFileJpeg> const f = Open(MakeJpeg("g", 300, 200));
    ASSERT_EQ(3, f->stripsPerRetained());
    std::vector<int> retained;
    for (int i = 0; i < f->stripCount(); ++i)
        if (f->isRetained(i))
            retained.push_back(i);
    EXPECT_EQ((std::vector<int>{2, 5, 8, 11}), retained);
}

TEST_F(ImfFileJpegTest, TheBudgetOfAHugeImageIsWorkedOutIn64Bits)
{
    // 60000 x 60000 CMYK: 14.4 GB decoded; in 32-bit products the budget
    // wrapped. Strips of 16 rows: 3750 strips of 3,840,000 bytes, n =
    // 3750 * 3840000 / 8388608 = 1716, ceil(3750 / 1716) = 3.
    StripArea(60000, 16);
    IgcSmartPointer<IgcBag> const bag = ImfFileTestKit::CreateBag(IgcXY(60000, 60000), IrsPixelType(Irs::CMYK));
    IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Create(OpenWrite(path("huge.jpg")).get(), bag.get());
    EXPECT_EQ(16, f->stripHeight());
    EXPECT_EQ(3750, f->stripCount());
    EXPECT_EQ(int64_t(3750) * 3840000 / 8388608, 1716);
    EXPECT_EQ(3, f->stripsPerRetained());
}

TEST_F(ImfFileJpegTest, AReducedScaleIsOneTileOfTheWholeReducedImage)
{
    IgcSmartPointer<IgcBag> const bag = ImfFileTestKit::CreateBag(IgcXY(1001, 301), IrsPixelType(Irs::RGB));
    IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Create(OpenWrite(path("r.jpg")).get(), bag.get());
    EXPECT_EQ(IgcXY(501, 160), f->tileDim(0.5));
    EXPECT_EQ(IgcXY(251, 80), f->tileDim(0.25));
    // 301 / 16 = 18.8: the reduced height rounded up, 19 rows of 16.
    EXPECT_EQ(IgcXY(63, 32), f->tileDim(1.0 / 16));
}

// ---- decoding through the chain of states ---------------------------------

TEST_F(ImfFileJpegTest, AStripAskedForFirstDecodesThoseBeforeItOnceEach)
{
    StripArea(120, 16);
    std::string const jpg = MakeJpeg("c", 120, 200);
    Bytes const want = Djpeg(jpg);
    IgcSmartPointer<ImfFileJpeg> const f = Open(jpg);
    ASSERT_EQ(13, f->stripCount());
    ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());

    IgcSmartPointer<ImfTile> t5;
    EXPECT_EQ(ImfFileTestKit::Rows(want, 120, 80, 96), StripRgb(*state, 5, &t5));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), state->decoded());
    // Strip 0 decoded on a copy of the main decompressor, which it keeps.
    IgcSmartPointer<ImfTile> const t0 = state->strip(0).find();
    ASSERT_TRUE(t0);
    EXPECT_FALSE(static_cast<ImfTile_Jpeg&>(*t0).decompressor().isNull());
    EXPECT_NE(static_cast<void*>(f->decomp()), static_cast<ImfTile_Jpeg&>(*t0).decompressor().get());
    for (int i = 0; i < 5; ++i) {
        IgcSmartPointer<ImfFileJpeg_Decompressor> const n = f->decompCache(i, nullptr);
        ASSERT_TRUE(n) << i;
        EXPECT_EQ(i, n->index());
        EXPECT_EQ(i, n->tileAddr().xy().y);
        EXPECT_FALSE(n->state().isNull());
    }
    EXPECT_FALSE(f->decompCache(5, nullptr)) << "no strip asked for the state after strip 5";
    // The main decompressor never moved: every strip came from a copy.
    EXPECT_EQ(0u, f->decomp()->cinfo().output_scanline);
    EXPECT_FALSE(static_cast<ImfTile_Jpeg&>(*t5).decompressor().isNull());

    // The next strip continues from strip 5's state; strip 0 again is done.
    EXPECT_EQ(ImfFileTestKit::Rows(want, 120, 96, 112), StripRgb(*state, 6));
    EXPECT_EQ(ImfFileTestKit::Rows(want, 120, 0, 16), StripRgb(*state, 0));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), state->decoded());

    // The last strip holds no state: nothing continues from it.
    IgcSmartPointer<ImfTile> last;
    EXPECT_EQ(ImfFileTestKit::Rows(want, 120, 192, 200), StripRgb(*state, 12, &last));
    EXPECT_TRUE(static_cast<ImfTile_Jpeg&>(*last).decompressor().isNull());
    EXPECT_EQ(want, ReadRows(*state, f->rect(1.0)));
}

TEST_F(ImfFileJpegTest, AfterPurgesAStripDecodesFromTheNearestStateLeft)
{
    StripArea(120, 16);
    Budget const b(120 * 16 * 3 * 4);  // 13 strips, n = 3, groups of 5: index 4 and 9 retained
    std::string const jpg = MakeJpeg("p", 120, 200);
    Bytes const want = Djpeg(jpg);
    IgcSmartPointer<ImfFileJpeg> const f = Open(jpg);
    ASSERT_EQ(5, f->stripsPerRetained());
    int64_t const before = Purgeable();
    {
        ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());
        IgcSmartPointer<ImfTile> t8;
        StripRgb(*state, 8, &t8);
        ASSERT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}), state->decoded());
        std::vector<IgcSmartPointer<ImfFileJpeg_Decompressor>> nodes;
        for (int i = 0; i < 8; ++i)
            nodes.push_back(f->decompCache(i, nullptr));
        ImfTile const* const tile8 = t8.get();
        t8 = nullptr;
        // A strip tile left done holds its own decoder state, which a purged
        // node takes up again: the tiles of 5 to 7 must go too.
        ASSERT_TRUE(PurgedUntil([&] {
            for (auto const& n : nodes)
                if (!NodePurged(*n))
                    return false;
            for (int i = 5; i <= 8; ++i)
                if (!TilePurged(state->strip(i)))
                    return false;
            return true;
        }));
        (void)tile8;
        EXPECT_FALSE(nodes[4]->state().isNull());
        // Strips 5 to 8, their tiles and states, are gone; 4's is retained.
        EXPECT_EQ(ImfFileTestKit::Rows(want, 120, 128, 144), StripRgb(*state, 8));
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}), state->decoded());
        // Strip 11 continues through 9, retained from now on.
        StripRgb(*state, 11);
        nodes.push_back(f->decompCache(8, nullptr));
        nodes.push_back(f->decompCache(9, nullptr));
        nodes.push_back(f->decompCache(10, nullptr));
        ASSERT_TRUE(PurgedUntil([&] {
            for (auto const& n : nodes)
                if (!NodePurged(*n))
                    return false;
            return TilePurged(state->strip(10));
        }));
        std::vector<int> const upTo11 = state->decoded();
        EXPECT_EQ(ImfFileTestKit::Rows(want, 120, 160, 176), StripRgb(*state, 10));
        std::vector<int> const all = state->decoded();
        std::vector<int> const after(all.begin() + std::ptrdiff_t(upTo11.size()), all.end());
        EXPECT_EQ((std::vector<int>{10}), after) << "strip 10 continues from the retained state of strip 9";
    }
    EXPECT_TRUE(PurgedUntil([&] { return Purgeable() == before; })) << Purgeable() - before;
}

TEST_F(ImfFileJpegTest, PurgeableStatesAreCountedUntilPurged)
{
    StripArea(120, 16);
    IgcSmartPointer<ImfFileJpeg> const f = Open(MakeJpeg("n", 120, 200));
    ASSERT_EQ(INT_MAX, f->stripsPerRetained());
    ImfTestPurgeAll();
    int64_t const before = Purgeable();
    ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());
    IgcSmartPointer<ImfTile> t;
    StripRgb(*state, 3, &t);
    IgcSmartPointer<ImfFileJpeg_Decompressor> const node = f->decompCache(2, nullptr);
    ASSERT_FALSE(node->state().isNull());
    EXPECT_TRUE(node->hasPurgeableMem());
    EXPECT_GT(Purgeable(), before);
    t = nullptr;
    EXPECT_TRUE(PurgedUntil([&] { return node->state().isNull(); }));
    EXPECT_TRUE(PurgedUntil([&] { return Purgeable() == before; })) << Purgeable() - before;
}

TEST_F(ImfFileJpegTest, AProgressiveJpegIsOneStripDecodedOnceWithoutCopies)
{
    StripArea(120, 16);
    std::string const jpg = MakeJpeg("prog", 120, 200, "-progressive");
    IgcSmartPointer<ImfFileJpeg> const f = Open(jpg);
    EXPECT_EQ(IgcXY(120, 200), f->tileDim(1.0));
    EXPECT_EQ(1, f->stripCount());
    ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());
    IgcSmartPointer<ImfTile> t;
    EXPECT_EQ(Djpeg(jpg), StripRgb(*state, 0, &t));
    EXPECT_EQ((std::vector<int>{0}), state->decoded());
    EXPECT_TRUE(static_cast<ImfTile_Jpeg&>(*t).decompressor().isNull());
}

TEST_F(ImfFileJpegTest, TwoWorkersDecodeNeighbouringStripsAtOnce)
{
    IgcWork__::SchedulerSafe().numWorkers(2);
    StripArea(200, 16);
    std::string const jpg = MakeJpeg("w", 200, 400);
    Bytes const want = Djpeg(jpg);
    for (int round = 0; round < 4; ++round) {
        IgcSmartPointer<ImfFileJpeg> const f = Open(jpg);
        ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());
        StripRgb(*state, 10);
        Bytes a, b;
        std::thread ta([&] { a = StripRgb(*state, 11); });
        std::thread tb([&] { b = StripRgb(*state, 12); });
        ta.join();
        tb.join();
        EXPECT_EQ(ImfFileTestKit::Rows(want, 200, 176, 192), a);
        EXPECT_EQ(ImfFileTestKit::Rows(want, 200, 192, 208), b);
        EXPECT_EQ(want, ReadRows(*state, f->rect(1.0)));
    }
}

// ---- properties, thumbnails, refusals -------------------------------------

TEST_F(ImfFileJpegTest, PropertiesComeFromTheStream)
{
    // cjpeg writes no resolution: ImageMagick's JPEG with a JFIF density.
    WritePpm(path("d.ppm"), IgcXY(64, 48), ImfFileTestKit::Picture(IgcXY(64, 48)));
    IgcFfTestKit::ImageMagick("-units PixelsPerInch -density 150x300 " + path("d.ppm") + " " + path("d.jpg"));
    std::string const jpg = path("d.jpg");
    IgcSmartPointer<ImfFileJpeg> const f = Open(jpg);
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(64, 48)), f->rect(1.0));
    EXPECT_EQ(Irs::RGB, f->pixelType().id());
    EXPECT_EQ(IgcFXY(150, 300), f->dpi());
    EXPECT_EQ(f->decomp()->file_().get(), f->fileRaw().get());
    EXPECT_EQ(f->decomp()->bag(), f->props().get());
    EXPECT_TRUE(f->hasScale(1.0));
    EXPECT_FALSE(f->hasScale(0.5));
    std::string const grey = MakeJpeg("grey", 64, 48, "-grayscale");
    EXPECT_EQ(Irs::BW, Open(grey)->pixelType().id());
}

TEST_F(ImfFileJpegTest, SavingOntoAnOpenedJpegIsRefused)
{
    std::string const jpg = MakeJpeg("o", 20, 20);
    std::string const before = IgcFfTestKit::ReadAll(jpg);
    IgcSmartPointer<ImfFileJpeg> const f = Open(jpg);
    EXPECT_EQ("Unsupported: Save onto existing jpeg file",
              ImfTestRaises<IgcEx_Unsupported>([&] { f->setWriteable(); }));
    // Strips handed to a reader are refused, not written.
    EXPECT_NE("no exception", ImfTestRaises<IgcEx_LogicError>([&] { SaveThroughTiles(f, 20, 20, ImfFileTestKit::Picture(IgcXY(20, 20))); }));
    EXPECT_EQ(before, IgcFfTestKit::ReadAll(jpg));
}

TEST_F(ImfFileJpegTest, AThumbnailIsAReducedDecode)
{
    std::string const jpg = MakeJpeg("t", 400, 240);
    IgcSmartPointer<ImfFileJpeg> const f = Open(jpg);
    ImfTnAddr a(nullptr, IgcXY(100, 60));
    ASSERT_EQ(2, f->suppliesTn(a));
    EXPECT_EQ(IgcXY(100, 60), a.dim());
    IrsRasConst const r = f->loadThumbnailRas(a.dim(), IgcSmartPointer<IgcAllocator>());
    ASSERT_TRUE(r.hasBuf());
    EXPECT_EQ(IgcXY(100, 60), r.rect().mx() - r.rect().mn());
    // Too small to reduce: no thumbnail of its own.
    IgcSmartPointer<ImfFileJpeg> const small = Open(MakeJpeg("ts", 20, 20));
    ImfTnAddr b(nullptr, IgcXY(100, 60));
    EXPECT_EQ(0, small->suppliesTn(b));
}

// ---- writing --------------------------------------------------------------

TEST_F(ImfFileJpegTest, TheLastStripCompletesTheFileWhichIsThenRead)
{
    SmallStrips();
    int const w = 37, h = 41;
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(w, h));
    std::string const out = path("out.jpg");
    IgcSmartPointer<IgcBag> const bag = ImageBag(IgcXY(w, h), IrsPixelType(Irs::RGB), IgcFXY(200, 100));
    IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Create(OpenWrite(out).get(), bag.get());
    ASSERT_EQ(IgcXY(w, 16), f->tileDim(1.0));
    EXPECT_TRUE(f->decomp() == nullptr);
    EXPECT_EQ(IgcFXY(200, 100), f->dpi());
    IgcSmartPointer<IgcFileRaw> const raw = f->fileRaw();
    ImfTileAddrSpatialHashList batch, remaining;
    EXPECT_EQ((std::vector<int>{0, 1, 2}), RowsAtScale1(SaveThroughTiles(f, w, h, rgb)));

    // Now a reader of the file it wrote.
    ASSERT_TRUE(f->decomp() != nullptr);
    EXPECT_EQ(f->decomp()->bag(), f->props().get());
    EXPECT_EQ(f->decomp()->file_().get(), f->fileRaw().get());
    EXPECT_EQ(raw.get(), f->fileRaw().get());
    EXPECT_EQ(IgcFXY(200, 100), f->dpi());
    Bytes const want = Djpeg(out);
    ASSERT_EQ(size_t(w) * h * 3, want.size());
    EXPECT_EQ(want, ReadThroughTiles(f));
    IgcFfTestKit::Tool("/usr/bin/jpeginfo", "-c " + out);
}

TEST_F(ImfFileJpegTest, ARasterPastTheEdgesWritesOnlyThePartInside)
{
    int const w = 30, h = 20;
    std::string const out = path("edge.jpg");
    IgcSmartPointer<IgcBag> const bag = ImfFileTestKit::CreateBag(IgcXY(w, h), IrsPixelType(Irs::RGB));
    IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Create(OpenWrite(out).get(), bag.get());
    // One raster 9 columns and 12 rows too large, the picture inside and
    // black outside.
    IrsRas r(IgcSmartPointer<IrsBuf>(IrsBuf_Raster::Create(
        IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(w + 9, h + 12)), 1.0), nullptr, IgcXY(0, 0))));
    IrsBufSolid v;
    uint8_t rgb[3];
    for (int y = 0; y < h + 12; ++y)
        for (int x = 0; x < w + 9; ++x) {
            ImfFileTestKit::Pixel(x, y, rgb);
            bool const in = x < w && y < h;
            v.setInt(IgcDtBit8Id, in ? rgb[0] : 0, in ? rgb[1] : 0, in ? rgb[2] : 0, 0, 0);
            r.buf()->set(IgcUnitSquare(x, y), v);
        }
    f->tileWrite__(r);
    ASSERT_TRUE(f->decomp() != nullptr) << "the bottom row was written";
    EXPECT_EQ(IgcXY(w, h), f->decomp()->dim());
    // The same picture written by cjpeg at the writer's quality decodes alike.
    EXPECT_EQ(Djpeg(MakeJpeg("same", w, h, "-quality 75 -sample 2x2")), Djpeg(out));
}

TEST_F(ImfFileJpegTest, AFileBeingWrittenIsNotRead)
{
    int const w = 40, h = 24;
    IgcSmartPointer<IgcBag> const bag = ImfFileTestKit::CreateBag(IgcXY(w, h), IrsPixelType(Irs::RGB));
    IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Create(OpenWrite(path("half.jpg")).get(), bag.get());
    EXPECT_TRUE(f->hasScale(1.0));
    EXPECT_FALSE(f->hasScale(0.5));
    // Not yet complete, it is no reader.
    EXPECT_NE(std::string::npos, ReadFailure(f).find("JPEG file is written, not read"));
}

TEST_F(ImfFileJpegTest, SaveNextHandsOutOneStripOnlyWhenNothingIsUnderWay)
{
    IgcSmartPointer<IgcBag> const bag = ImfFileTestKit::CreateBag(IgcXY(40, 100), IrsPixelType(Irs::RGB));
    SmallStrips();
    IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Create(OpenWrite(path("n.jpg")).get(), bag.get());
    for (int inProgress : {0, 1, 3}) {
        SCOPED_TRACE(inProgress);
        ImfTileAddrSpatialHashList remaining, batch;
        remaining.cmp(f->order());
        remaining.add(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(1, 7))), f->tileDim(1.0), 1.0);
        remaining.sort();
        f->saveNext(batch, remaining, inProgress);
        int n = 0;
        for (ImfTAS_HL_Node* a = batch.first(); a; a = a->next(), ++n)
            EXPECT_EQ(0, a->spatial().xy().y);
        EXPECT_EQ(inProgress == 0 ? 1 : 0, n);
    }
}

// ---- lifetime and hostile input -------------------------------------------

namespace {

// A reader that notes when its last hard reference has gone.
class WatchedJpeg : public ImfFileJpeg {
public:
    WatchedJpeg(IgcFileRaw* file, std::shared_ptr<std::atomic<bool>> gone)
        : ImfFileJpeg(file, nullptr, false), gone_(std::move(gone))
    {
    }
    void destroy() override
    {
        ImfFileJpeg::destroy();
        *gone_ = true;
    }

private:
    std::shared_ptr<std::atomic<bool>> gone_;
};

}  // namespace

TEST_F(ImfFileJpegTest, AStripAskedAgainOfADoneStateLeavesNoLoopToTheImage)
{
    // Groups of 5: the state after strip 4 is retained, so it stays done
    // while strip 5's tile is purged and asked for again.
    StripArea(120, 16);
    Budget const b(120 * 16 * 3 * 4);
    std::string const jpg = MakeJpeg("loop", 120, 200);
    Bytes const want = Djpeg(jpg);
    auto const gone = std::make_shared<std::atomic<bool>>(false);
    IgcSmartPointer<ImfFileJpeg> f(new WatchedJpeg(ImfTestOpenRead(jpg).get(), gone));
    ASSERT_EQ(5, f->stripsPerRetained());
    {
        ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());
        StripRgb(*state, 5);
        ASSERT_TRUE(PurgedUntil([&] { return TilePurged(state->strip(5)); }));
        std::size_t const before = state->decoded().size();
        EXPECT_EQ(ImfFileTestKit::Rows(want, 120, 80, 96), StripRgb(*state, 5));
        std::vector<int> const all = state->decoded();
        EXPECT_EQ((std::vector<int>{5}), std::vector<int>(all.begin() + std::ptrdiff_t(before), all.end()));
        IgcSmartPointer<ImfFileJpeg_Decompressor> const n4 = f->decompCache(4, nullptr);
        ASSERT_TRUE(n4);
        EXPECT_TRUE(n4->tileAddr().state() == nullptr) << "a done state node holds the image state";
    }
    f = nullptr;
    EXPECT_TRUE(PurgedUntil([&] { return gone->load(); })) << "the file outlived its last image state";
}

TEST_F(ImfFileJpegTest, DamagedStreamsGiveAnErrorNotACrash)
{
    std::string const good = IgcFfTestKit::ReadAll(MakeJpeg("good", 64, 64));
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"empty", ""},
        {"not a jpeg", std::string(200, 'x')},
        {"start of image only", good.substr(0, 2)},
        {"header cut", good.substr(0, good.size() / 8)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const p = path("bad.jpg");
        IgcFfTestKit::WriteAll(p, c.bytes);
        bool threw = false;
        try {
            IgcSmartPointer<ImfFileJpeg> const f = Open(p);
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
            threw = true;
            EXPECT_STRNE("", e->what());
        }
        EXPECT_TRUE(threw);
    }
    // Cut inside the scan: the header reads, strips decode or fail their
    // tile, never crash; every strip comes back one way or the other.
    StripArea(64, 16);
    std::string const p = path("cut.jpg");
    IgcFfTestKit::WriteAll(p, good.substr(0, good.size() * 2 / 3));
    // Failed or not, no state node is left holding the image state: the
    // file goes with its last image state.
    auto const gone = std::make_shared<std::atomic<bool>>(false);
    IgcSmartPointer<ImfFileJpeg> f(new WatchedJpeg(ImfTestOpenRead(p).get(), gone));
    ASSERT_EQ(4, f->stripCount());
    {
        ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());
        for (int k = 3; k >= 0; --k) {
            IgcSmartPointer<ImfTile> t;
            if (ImfFileTestKit::Compute(state->strip(k), &t).empty()) {
                EXPECT_EQ(IgcXY(64, 16), t->rasRect().mx() - t->rasRect().mn()) << k;
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (IgcSmartPointer<ImfFileJpeg_Decompressor> const n = f->decompCache(k, nullptr)) {
                EXPECT_TRUE(n->tileAddr().state() == nullptr) << "state node " << k << " holds the image state";
            }
        }
    }
    f = nullptr;
    EXPECT_TRUE(PurgedUntil([&] { return gone->load(); })) << "the file outlived its last image state";
}

TEST_F(ImfFileJpegTest, ARasterWhollyOutsideTheImageWritesNothingAndDoesNotComplete)
{
    int const w = 30, h = 20;
    struct Case {
        char const* name;
        IgcRect r;
    } const cases[] = {
        {"just below the bottom row", IgcRect(IgcXY(0, h), IgcXY(w, h + 16))},
        {"right of the image, over the last rows", IgcRect(IgcXY(w, h - 4), IgcXY(w + 8, h))},
    };
    int k = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own: tiles of the last case may still hold its file.
        std::string const out = path("outside" + std::to_string(k++) + ".jpg");
        IgcSmartPointer<IgcBag> const bag = ImfFileTestKit::CreateBag(IgcXY(w, h), IrsPixelType(Irs::RGB));
        IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Create(OpenWrite(out).get(), bag.get());
        IrsRas const r = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), c.r, 1.0), nullptr, IgcXY(0, 0));
        ASSERT_EQ(c.r, r.rect());
        EXPECT_EQ("no exception", ImfTestRaises<IgcException>([&] { f->tileWrite__(r); }));
        EXPECT_TRUE(f->decomp() == nullptr) << "no row was written, yet the file was taken as complete";
        // The whole picture afterwards still completes the file.
        Bytes const rgb = ImfFileTestKit::Picture(IgcXY(w, h));
        SaveThroughTiles(f, w, h, rgb);
        ASSERT_TRUE(f->decomp() != nullptr);
        EXPECT_EQ(IgcXY(w, h), f->decomp()->dim());
    }
}

TEST_F(ImfFileJpegTest, StripsFollowTallSamplingOfTheStream)
{
    // A luma sampled 3 or 4 times as tall as chroma makes the decoder's rows
    // come in groups of 24 or 32: strips of 16 rows would each read a whole
    // group and leave the next strip's state further down the image.
    struct Case {
        char const* sample;
        int stripHeight;
    } const cases[] = {
        {"1x1", 16},
        {"2x2", 16},
        {"1x3", 48},
        {"1x4", 32},
        {"2x4", 32},
    };
    StripArea(40, 16);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.sample);
        std::string const jpg = MakeJpeg(std::string("v") + c.sample, 40, 150, std::string("-sample ") + c.sample);
        IgcSmartPointer<ImfFileJpeg> const f = Open(jpg);
        EXPECT_EQ(c.stripHeight, f->stripHeight());
        Bytes const want = Djpeg(jpg);
        ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());
        int const last = f->stripCount() - 1;
        int const y0 = last * f->stripHeight();
        // The last strip first, through the chain, then the whole image.
        IgcSmartPointer<ImfTile> t;
        ASSERT_EQ("", ImfFileTestKit::Compute(state->strip(last), &t));
        ASSERT_TRUE(t->hasRas()) << "a strip left without rows";
        EXPECT_EQ(ImfFileTestKit::Rows(want, 40, y0, 150), ImfFileTestKit::Rgb(t->rasRaw()));
        EXPECT_EQ(want, ReadRows(*state, f->rect(1.0)));
    }
}
