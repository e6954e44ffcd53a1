// The secondary pyramid file of a large image: which images get one, opening
// and building it through the anchor, refused files, the least-recently-used
// budget of temporary files, which tiles are written, and the stored layout
// as libtiff's tools read it.

#include "ImfFileStripKit.h"

#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFileSecondary.h"
#include "ImfFile/ImfFileTiff.h"

#include "Igc/IgcBagItem.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

using namespace ImfFileStripKit;
using IgcFfFormatKit::ExpectThrow;
using IgcFfFormatKit::OpenRead;

namespace {

// Counts the secondary-file answers it hears.
class Listener : public IgcReceiver {
public:
    void receive(IgcMessage const& msg) override
    {
        if (auto const* m = dynamic_cast<ImfMsg_CreateSecondaryDone const*>(&msg)) {
            ++done;
            node = m->node();
            failed = m->exception() != nullptr;
        } else {
            ++other;
        }
    }
    int done = 0;
    int other = 0;
    ImfNode* node = nullptr;
    bool failed = false;
};

class Ping : public IgcMessage {};

// The samples of a raster made the test's way: 8- or 16-bit, every sample
// its own value.
// step 1 gives a gentle slope that never wraps in a 64 x 64 tile.
int Sample(int x, int y, int k, int seed, int step)
{
    return step == 1 ? x + y + k * 30 + seed : (x * step + y * 3 + k * 50 + seed) & 0xff;
}

template <IgcDataTypeId D, class T>
void Fill(IrsRas const& r, int seed, int step)
{
    IrsBuf const* b = r.bufRawConst();
    int const n = b->pixelType().numComps();
    IgcRect const s(r.rect().mn() + r.offset(), r.rect().mx() + r.offset());
    IrsTAccessR<D> a;
    a.access(b, s, s.mn());
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            for (int k = 0; k < n; ++k)
                a.ptr()[y * a.incs().y + x * a.incs().x + k] = T(Sample(x, y, k, seed, step)) * T(sizeof(T) == 2 ? 257 : 1);
    a.unaccess();
    r.buf()->setHasContents();
}

class ImfFileSecondaryTest : public FileTest {
protected:
    // A TIFF of the picture by ImageMagick, laid out by tiffcp in 128 x 128
    // tiles (one level).
    std::string picture(std::string const& name, int w, int h, std::string const& map = "rgb", int depth = 8)
    {
        int const n = map == "cmyk" ? 4 : 3;
        std::string const raw = path(name + ".raw"), base = path(name + ".base.tif"), out = path(name);
        Bytes px = Picture(w, h, n);
        if (depth == 16) {
            Bytes wide;
            for (uint8_t v : px) {
                wide.push_back(v);
                wide.push_back(v);
            }
            px = wide;
        }
        IgcFfTestKit::WriteAll(raw, std::string(px.begin(), px.end()));
        IgcFfTestKit::ImageMagick("-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth " +
                                  std::to_string(depth) + " " + map + ":" + raw + " -compress none " + base);
        IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none -t -w 128 -l 128 " + base + " " + out);
        return out;
    }
    ImfAnchor_File::Ptr anchor(std::string const& file)
    {
        ImfFile::Ptr const f = ImfFileTiff::Open(OpenRead(file).get());
        return ImfAnchor_File::Create(f.get());
    }
    static IgcSmartPointer<IgcFileRaw> temp() { return IgcFileRaw::CreateTemp("iTmp_", 0); }

    // The tile of the anchor at (x, y) of scale s, of the anchor's type
    // unless another is named, with the secondary's tile size unless another
    // is named, filled with the seed's samples.
    static IgcSmartPointer<ImfTile> tile(ImfAnchor_File const* a, ImfFileSecondary const* sec, double s, int x, int y,
                                         int seed, IrsPixelType type = IrsPixelType(), IgcXY dim = IgcXY(0, 0),
                                         int step = 7)
    {
        IrsPixelType const t = type.id() == IrsPixelType().id() ? a->props().pixelType() : type;
        IgcXY const d = dim.x > 0 ? dim : sec->tileDim(s);
        ImfTileAddr const addr(ImfTileAddrSpatial(s, IgcUnitSquare(x, y), d), a, t, ImfTileAddr::EncodingNone);
        IgcSmartPointer<ImfTile> const tl = addr.findCreate();
        IrsRas const r = IrsCreateRaster(tl->rasSpec(), IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
        if (t.depth() > 8)
            Fill<IgcDtBit16Id, uint16_t>(r, seed, step);
        else
            Fill<IgcDtBit8Id, uint8_t>(r, seed, step);
        tl->ras(r);
        return tl;
    }
    static int64_t length(ImfFileSecondary const* s) { return s->tiff()->fileRaw()->length(); }
};

// The directories tiffinfo lists, as (width, height).
std::vector<IgcXY> Directories(std::string const& file)
{
    std::string const info = IgcFfTestKit::TiffInfo(file);
    std::vector<IgcXY> out;
    std::string const w = "Image Width: ", l = " Image Length: ";
    for (size_t at = info.find(w); at != std::string::npos; at = info.find(w, at + 1)) {
        size_t const h = info.find(l, at);
        out.push_back(IgcXY(std::stoi(info.substr(at + w.size())), std::stoi(info.substr(h + l.size()))));
    }
    return out;
}

}  // namespace

// ---- association ---------------------------------------------------------------

TEST_F(ImfFileSecondaryTest, AnImageOfTheLargestTileAreaIsTooSmall)
{
    struct Case {
        int w, h;
        bool tooSmall;
    };
    // 307200 pixels fit in one tile of the largest area.
    Case const cases[] = {{640, 480, true}, {640, 481, false}, {481, 640, false}, {100, 100, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ImfAnchor_File::Ptr const a = anchor(picture("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".tif", c.w, c.h));
        EXPECT_EQ(c.tooSmall, a->tooSmallForSecondary());
        IgcSmartPointer<IgcFileRaw> raw = temp();
        a->associateSecondary(raw);
        EXPECT_EQ(c.tooSmall, !a->secondary());
        // Nothing is written for a small image.
        EXPECT_EQ(c.tooSmall, raw->length() == 0u);
        a->disassociateSecondary();
    }
}

TEST_F(ImfFileSecondaryTest, ASmallImageAnswersARequestAtOnceAndKeepsTheReceiver)
{
    ImfAnchor_File::Ptr const a = anchor(picture("small.tif", 200, 100));
    Listener l;
    std::string const named = path("small.sec.tif");
    a->createSecondaryFile(IgcFilePath(named.c_str()), nullptr, ImfTestPri(), &l);
    EXPECT_EQ(1, l.done);
    EXPECT_EQ(static_cast<ImfNode*>(a.get()), l.node);
    EXPECT_FALSE(l.failed);
    EXPECT_FALSE(a->secondary());
    // Still attached: the anchor's next message reaches it.
    a->send(Ping());
    EXPECT_EQ(1, l.other);
    a->detachAndAwait(&l);

    // Without a receiver nothing at all happens.
    a->createSecondaryFile(IgcFilePath(named.c_str()), nullptr, ImfTestPri(), nullptr);
    EXPECT_FALSE(a->secondary());
    EXPECT_FALSE(std::filesystem::exists(named));
}

TEST_F(ImfFileSecondaryTest, ANamedFileIsEmptiedAndGetsThePyramidDownToOneTile)
{
    struct Case {
        int w, h;
    };
    Case const cases[] = {{1000, 700}, {1001, 513}, {257, 2000}};
    for (Case const& c : cases) {
        std::string const tag = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(tag);
        ImfAnchor_File::Ptr const a = anchor(picture(tag + ".tif", c.w, c.h));
        std::string const named = path(tag + ".sec.tif");
        IgcFfTestKit::WriteAll(named, std::string(5000, 'x'));
        a->createSecondaryFile(IgcFilePath(named.c_str()), nullptr, ImfTestPri(), nullptr);
        IgcSmartPointer<ImfFileSecondary> sec = a->secondary();
        ASSERT_TRUE(sec);
        EXPECT_TRUE(sec->cacheOnMake());
        EXPECT_EQ(0, ImfFileSecondary::Test_Files());
        EXPECT_FALSE(sec->hasScale(1.0));
        EXPECT_TRUE(sec->hasScale(0.5));
        EXPECT_EQ(IgcXY(128, 128), sec->tileDim(0.5));
        // Let go, so the TIFF's directories are written.
        a->cancelSecondaryFile();
        EXPECT_FALSE(a->secondary());
        sec = nullptr;
        std::vector<IgcXY> want;
        for (int k = 1;; ++k) {
            IgcXY const d((c.w + (1 << k) - 1) >> k, (c.h + (1 << k) - 1) >> k);
            want.push_back(d);
            if (d.x <= 128 && d.y <= 128)
                break;
        }
        EXPECT_EQ(want, Directories(named));
    }
}

TEST_F(ImfFileSecondaryTest, CancelWithoutASecondaryDoesNothing)
{
    ImfAnchor_File::Ptr const a = anchor(picture("big.tif", 700, 500));
    a->cancelSecondaryFile();
    EXPECT_FALSE(a->secondary());
    IgcSmartPointer<IgcFileRaw> raw = temp();
    a->associateSecondary(raw);
    ASSERT_TRUE(a->secondary());
    EXPECT_EQ(1, ImfFileSecondary::Test_Files());
    a->cancelSecondaryFile();
    EXPECT_FALSE(a->secondary());
    EXPECT_EQ(0, ImfFileSecondary::Test_Files());
    EXPECT_EQ(0, ImfFileSecondary::Test_Bytes());
}

TEST_F(ImfFileSecondaryTest, RefusedFilesLeaveThePreviousSecondary)
{
    ImfAnchor_File::Ptr const a = anchor(picture("rgb.tif", 700, 500));
    // A CMYK pyramid, made by a CMYK image's anchor.
    std::string const cmyk = path("cmyk.sec.tif");
    {
        ImfAnchor_File::Ptr const c = anchor(picture("cmyk.tif", 700, 500, "cmyk"));
        c->createSecondaryFile(IgcFilePath(cmyk.c_str()), nullptr, ImfTestPri(), nullptr);
        ASSERT_TRUE(c->secondary());
        c->cancelSecondaryFile();
    }
    // An RGB pyramid made the same way serves another RGB image.
    std::string const rgb = path("rgb.sec.tif");
    {
        ImfAnchor_File::Ptr const c = anchor(picture("rgb2.tif", 640, 640));
        c->createSecondaryFile(IgcFilePath(rgb.c_str()), nullptr, ImfTestPri(), nullptr);
        c->cancelSecondaryFile();
    }
    std::string const png = path("p.png");
    IgcFfTestKit::ImageMagick("-size 700x500 xc:red -depth 8 " + png);

    IgcSmartPointer<IgcFileRaw> raw = temp();
    a->associateSecondary(raw);
    IgcSmartPointer<ImfFileSecondary> const before = a->secondary();
    ASSERT_TRUE(before);
    struct Case {
        std::string file;
        char const* what;
    };
    Case const cases[] = {
        {png, "Unsupported file format for secondary file (only tiled TIFF)"},
        // One level: its smallest scale is 1.
        {path("rgb.tif"), "Invalid secondary file"},
        {cmyk, "Invalid secondary file"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        IgcSmartPointer<IgcFileRaw> f = OpenRead(c.file);
        EXPECT_EQ(c.what, ImfTestRaises<ImfFileException>([&] { a->associateSecondary(f); }));
        EXPECT_EQ(before.get(), a->secondary().get());
    }
    // Named again, an existing pyramid (here one that could not serve) is
    // emptied and built anew for this image.
    {
        ImfAnchor_File::Ptr const c = anchor(path("rgb.tif"));
        c->createSecondaryFile(IgcFilePath(cmyk.c_str()), nullptr, ImfTestPri(), nullptr);
        IgcSmartPointer<ImfFileSecondary> const built = c->secondary();
        ASSERT_TRUE(built);
        EXPECT_EQ(IrsPixelType(Irs::RGB), built->storedPixelType());
        EXPECT_EQ(IgcXY(350, 250), IgcXY(built->tiff()->rect(1.0).mx() - built->tiff()->rect(1.0).mn()));
    }
    IgcSmartPointer<IgcFileRaw> f = OpenRead(rgb);
    a->associateSecondary(f);
    IgcSmartPointer<ImfFileSecondary> const other = a->secondary();
    ASSERT_TRUE(other);
    EXPECT_NE(before.get(), other.get());
    EXPECT_TRUE(other->cacheOnMake());
    EXPECT_EQ(IrsPixelType(Irs::RGB), other->storedPixelType());
}

// ---- the budget of temporary files --------------------------------------------

TEST_F(ImfFileSecondaryTest, TheTwentyFirstTemporaryFileDropsTheLeastRecentlyUsed)
{
    std::string const file = picture("big.tif", 700, 500);
    std::vector<ImfAnchor_File::Ptr> anchors;
    for (int i = 0; i < 21; ++i) {
        anchors.push_back(anchor(file));
        IgcSmartPointer<IgcFileRaw> raw = temp();
        anchors.back()->associateSecondary(raw);
        EXPECT_EQ(std::min(i + 1, 20), ImfFileSecondary::Test_Files());
    }
    EXPECT_FALSE(anchors[0]->secondary());
    int64_t bytes = 0;
    for (int i = 1; i < 21; ++i) {
        IgcSmartPointer<ImfFileSecondary> const s = anchors[i]->secondary();
        ASSERT_TRUE(s) << i;
        bytes += length(s.get());
    }
    EXPECT_EQ(bytes, ImfFileSecondary::Test_Bytes());
    std::vector<ImfFileSecondary const*> const q = ImfFileSecondary::Test_Queue();
    ASSERT_EQ(20u, q.size());
    EXPECT_EQ(anchors[20]->secondary().get(), q.front());
    EXPECT_EQ(anchors[1]->secondary().get(), q.back());
}

TEST_F(ImfFileSecondaryTest, AGetHitMovesItsFileToTheHeadAndFillsTheTile)
{
    std::string const file = picture("big.tif", 700, 500);
    ImfAnchor_File::Ptr const a = anchor(file), b = anchor(file);
    IgcSmartPointer<IgcFileRaw> ra = temp(), rb = temp();
    a->associateSecondary(ra);
    b->associateSecondary(rb);
    a->freeze();
    b->freeze();
    IgcSmartPointer<ImfFileSecondary> const sa = a->secondary(), sb = b->secondary();
    IgcSmartPointer<ImfTile> const t = tile(a.get(), sa.get(), 0.5, 1, 0, 9);
    Bytes const written = IgcFfFormatKit::Samples(t->rasRaw());
    EXPECT_FALSE(sa->find(*t));
    sa->put(*t);
    EXPECT_TRUE(sa->find(*t));
    // b used last, then a's tile is read.
    IgcSmartPointer<ImfTile> const u = tile(b.get(), sb.get(), 0.5, 0, 0, 1);
    sb->put(*u);
    EXPECT_EQ(sb.get(), ImfFileSecondary::Test_Queue().front());
    tile(a.get(), sa.get(), 0.5, 1, 0, 77);  // the raster is now other samples
    EXPECT_NE(written, IgcFfFormatKit::Samples(t->rasRaw()));
    EXPECT_TRUE(sa->get(*t));
    EXPECT_EQ(sa.get(), ImfFileSecondary::Test_Queue().front());
    EXPECT_EQ(written, IgcFfFormatKit::Samples(t->rasRaw()));
    // A tile the file lacks is no hit and moves nothing.
    IgcSmartPointer<ImfTile> const v = tile(b.get(), sb.get(), 0.5, 2, 1, 1);
    EXPECT_FALSE(sb->get(*v));
    EXPECT_EQ(sa.get(), ImfFileSecondary::Test_Queue().front());
}

TEST_F(ImfFileSecondaryTest, AWritePastTheByteLimitDropsTheLeastRecentlyUsedNotTheWriter)
{
    std::string const file = picture("big.tif", 700, 500);
    ImfAnchor_File::Ptr const a = anchor(file), b = anchor(file);
    IgcSmartPointer<IgcFileRaw> ra = temp(), rb = temp();
    a->associateSecondary(ra);
    b->associateSecondary(rb);
    a->freeze();
    b->freeze();
    IgcSmartPointer<ImfFileSecondary> const sb = b->secondary();
    ImfFileSecondary::Test_SecondaryLimitBytes(int(ImfFileSecondary::Test_Bytes() + 1000));
    // b is the head; its tile of 128 x 128 RGB passes the limit.
    IgcSmartPointer<ImfTile> const t = tile(b.get(), sb.get(), 0.5, 0, 0, 3);
    int64_t const before = length(sb.get());
    sb->put(*t);
    EXPECT_GT(length(sb.get()), before + 1000);
    EXPECT_FALSE(a->secondary());
    EXPECT_EQ(sb.get(), b->secondary().get());
    EXPECT_EQ(1, ImfFileSecondary::Test_Files());
    EXPECT_EQ(length(sb.get()), ImfFileSecondary::Test_Bytes());
    // Alone, it stays however far past the limit it grows.
    IgcSmartPointer<ImfTile> const u = tile(b.get(), sb.get(), 0.5, 1, 0, 4);
    sb->put(*u);
    EXPECT_TRUE(sb->find(*u));
    EXPECT_EQ(sb.get(), b->secondary().get());
    ImfFileSecondary::Test_SecondaryLimitBytes(50 * 1024 * 1024);
}

TEST_F(ImfFileSecondaryTest, ANamedFileIsNeitherCountedNorDropped)
{
    std::string const file = picture("big.tif", 700, 500);
    ImfAnchor_File::Ptr const n = anchor(file), a = anchor(file), b = anchor(file);
    std::string const named = path("named.sec.tif");
    n->createSecondaryFile(IgcFilePath(named.c_str()), nullptr, ImfTestPri(), nullptr);
    n->freeze();
    IgcSmartPointer<ImfFileSecondary> const sn = n->secondary();
    ASSERT_TRUE(sn);
    EXPECT_EQ(0, ImfFileSecondary::Test_Files());
    ImfFileSecondary::Test_SecondaryLimitFiles(1);
    IgcSmartPointer<IgcFileRaw> ra = temp(), rb = temp();
    a->associateSecondary(ra);
    b->associateSecondary(rb);
    // The second temporary file drops the first, never the named one.
    EXPECT_FALSE(a->secondary());
    EXPECT_TRUE(b->secondary());
    EXPECT_EQ(1, ImfFileSecondary::Test_Files());
    int64_t const counted = ImfFileSecondary::Test_Bytes();
    IgcSmartPointer<ImfTile> const t = tile(n.get(), sn.get(), 0.5, 0, 0, 5);
    int64_t const before = length(sn.get());
    sn->put(*t);
    EXPECT_GT(length(sn.get()), before);
    EXPECT_EQ(counted, ImfFileSecondary::Test_Bytes());
    std::vector<ImfFileSecondary const*> const q = ImfFileSecondary::Test_Queue();
    EXPECT_EQ(std::vector<ImfFileSecondary const*>{b->secondary().get()}, q);
    EXPECT_EQ(sn.get(), n->secondary().get());
    ImfFileSecondary::Test_SecondaryLimitFiles(20);
}

// ---- what is written -------------------------------------------------------------

TEST_F(ImfFileSecondaryTest, PutWritesOnlyTilesThatBelong)
{
    std::string const file = picture("big.tif", 700, 500);
    ImfAnchor_File::Ptr const a = anchor(file);
    IgcSmartPointer<IgcFileRaw> raw = temp();
    a->associateSecondary(raw);
    a->freeze();
    IgcSmartPointer<ImfFileSecondary> const s = a->secondary();
    IgcSmartPointer<ImfTile> const held = tile(a.get(), s.get(), 0.25, 0, 0, 1);
    s->put(*held);
    ASSERT_TRUE(s->find(*held));
    struct Case {
        char const* what;
        IgcSmartPointer<ImfTile> t;
    };
    Case const cases[] = {
        {"scale 1", tile(a.get(), s.get(), 1.0, 0, 0, 2, IrsPixelType(), IgcXY(128, 128))},
        {"16-bit", tile(a.get(), s.get(), 0.5, 0, 0, 2, IrsPixelType(Irs::RGB16))},
        {"64 x 64", tile(a.get(), s.get(), 0.5, 0, 0, 2, IrsPixelType(), IgcXY(64, 64))},
        {"held", held},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t const before = length(s.get());
        s->put(*c.t);
        EXPECT_EQ(before, length(s.get()));
    }
    // None of them is held now but the one that was.
    EXPECT_FALSE(s->find(*cases[1].t));
    EXPECT_FALSE(s->find(*cases[2].t));
}

TEST_F(ImfFileSecondaryTest, TwoThreadsWritingOneTileWriteItOnce)
{
    std::string const file = picture("big.tif", 700, 500);
    ImfAnchor_File::Ptr const a = anchor(file);
    IgcSmartPointer<IgcFileRaw> raw = temp();
    a->associateSecondary(raw);
    a->freeze();
    IgcSmartPointer<ImfFileSecondary> const s = a->secondary();
    // The level's first write lays out its tables; every later one adds the
    // tile's uncompressed bytes.
    s->put(*tile(a.get(), s.get(), 0.5, 0, 0, 1));
    int64_t const one = 128 * 128 * 3;
    for (int round = 0; round < 8; ++round) {
        IgcSmartPointer<ImfTile> const t = tile(a.get(), s.get(), 0.5, 1 + round % 2, round / 2 % 2, 2);
        if (s->find(*t))
            continue;
        int64_t const before = length(s.get());
        std::thread x([&] { s->put(*t); });
        std::thread y([&] { s->put(*t); });
        x.join();
        y.join();
        EXPECT_EQ(before + one, length(s.get())) << round;
    }
}

TEST_F(ImfFileSecondaryTest, JpegAskedForA16BitRgbImageStoresRgbAndConvertsEachTile)
{
    std::string const file = picture("deep.tif", 700, 500, "rgb", 16);
    ImfAnchor_File::Ptr const a = anchor(file);
    ASSERT_EQ(IrsPixelType(Irs::RGB16), a->props().pixelType());
    IgcSmartPointer<IgcBag> const options = IgcBag::Create(nullptr);
    options->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), 7));
    options->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(64, 64)));
    options->freeze();
    std::string const named = path("deep.sec.tif");
    IgcSmartPointer<ImfFileSecondary> s;
    {
        IgcSmartPointer<IgcFileRaw> raw = IgcFfFormatKit::OpenWrite(named);
        s = ImfFileSecondary::Create(a.get(), raw, options.get());
    }
    a->freeze();
    EXPECT_EQ(IrsPixelType(Irs::RGB), s->pixelType());
    EXPECT_EQ(IrsPixelType(Irs::RGB), s->storedPixelType());
    EXPECT_EQ(IrsPixelType(Irs::RGB16), s->primaryPixelType());
    EXPECT_EQ(IgcXY(64, 64), s->tileDim(0.5));
    // Smooth samples, on which JPEG decoders agree exactly.
    IgcSmartPointer<ImfTile> const t = tile(a.get(), s.get(), 0.5, 1, 1, 40, IrsPixelType(), IgcXY(0, 0), 1);
    std::vector<uint16_t> const written = IgcFfFormatKit::Samples16(t->rasRaw());
    s->put(*t);
    ASSERT_TRUE(s->find(*t));
    // The rest of the level, so that libtiff reads it whole.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            if (x != 1 || y != 1)
                s->put(*tile(a.get(), s.get(), 0.5, x, y, x + y, IrsPixelType(), IgcXY(0, 0), 1));
    ASSERT_TRUE(s->get(*t));
    // Back in the tile's own type: the 8-bit samples that libtiff's JPEG
    // decoder finds in the level, widened.
    EXPECT_EQ(IrsPixelType(Irs::RGB16), t->rasRaw().bufRawConst()->pixelType());
    std::vector<uint16_t> const read = IgcFfFormatKit::Samples16(t->rasRaw());
    s = nullptr;
    std::string const info = IgcFfTestKit::TiffInfo(named);
    EXPECT_NE(std::string::npos, info.find("Bits/Sample: 8")) << info;
    EXPECT_NE(std::string::npos, info.find("Compression Scheme: JPEG")) << info;
    std::string const out = path("deep.half.rgb");
    IgcFfTestKit::ImageMagick(named + "[0] -crop 64x64+64+64 -depth 8 rgb:" + out);
    std::string const ref = IgcFfTestKit::ReadAll(out);
    ASSERT_EQ(ref.size(), read.size());
    ASSERT_EQ(written.size(), read.size());
    double sum = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        ASSERT_EQ(0, read[i] % 257) << i << " " << read[i];
        sum += std::abs(read[i] / 257 - int(uint8_t(ref[i])));
    }
    EXPECT_EQ(0.0, sum);
    EXPECT_EQ(std::string::npos, info.find("Bits/Sample: 16")) << info;
}

// ---- through the anchor -----------------------------------------------------

TEST_F(ImfFileSecondaryTest, AReducedTileIsReadBackAfterAPurgeInsteadOfBeingReducedAgain)
{
    std::string const file = picture("big.tif", 700, 500);
    ImfAnchor_File::Ptr const a = anchor(file);
    IgcSmartPointer<IgcFileRaw> raw = temp();
    a->associateSecondary(raw);
    a->freeze();
    IgcSmartPointer<ImfFileSecondary> const s = a->secondary();
    ASSERT_TRUE(s);
    ImfTileAddr const half(ImfTileAddrSpatial(0.5, IgcUnitSquare(1, 1), IgcXY(128, 128)), a.get(),
                           a->props().pixelType(), ImfTileAddr::EncodingNone);
    IgcSmartPointer<ImfTile> t;
    ASSERT_EQ("", ImfFileTestKit::Compute(half, &t));
    Bytes const first = IgcFfFormatKit::Samples(t->rasRaw());
    IgcRect const r = t->rasRect();
    EXPECT_FALSE(s->find(*t));
    // The purge of the live tile writes it into the temporary pyramid (the
    // waiter lets go of it on a worker, a little later); released tiles of
    // the full scale go with their rasters. A worker clears the raster under
    // the tile lock, so the test reads it under that lock too.
    auto hasRas = [&] {
        IgcRWLockerTemplate<IgcRWLock_Static__> hold(&t->stateImp()->tileLockOf(*t), t.get());
        hold.read();
        return t->hasRas();
    };
    for (int i = 0; i < 2000 && (hasRas() || ImfTestTileEntries(*a) != 1); ++i) {
        ImfTestPurgeAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(hasRas());
    ASSERT_EQ(1, ImfTestTileEntries(*a));
    EXPECT_TRUE(s->find(*t));
    ASSERT_EQ("", ImfFileTestKit::Compute(half, &t));
    EXPECT_EQ(first, IgcFfFormatKit::Samples(t->rasRaw()));
    // Read back: none of the four full-scale tiles it would be reduced from
    // was made again.
    EXPECT_EQ(1, ImfTestTileEntries(*a));
    // The reduction by an independent mean of 2 x 2 blocks of the picture.
    Bytes const px = Picture(700, 500, 3);
    Bytes want;
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += px[(size_t(2 * y + dy) * 700 + size_t(2 * x + dx)) * 3 + size_t(k)];
                want.push_back(uint8_t((sum + 2) / 4));
            }
    EXPECT_EQ(want, first);
}
