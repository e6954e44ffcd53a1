// The file anchor over a scripted image file: the disk-cache decision of
// freeze, scale handling and tile geometry, thumbnails, the file services,
// the node-chain text and the release of everything the anchor holds.

#include "ImfFileTestKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcMutex.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfTn.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFileBmp.h"
#include "ImfFile/ImfFileJpeg.h"
#include "ImfFile/ImfFileTiff.h"
#include "ImfCore/ImfTile_AsyncIo.h"
#include "ImfFile/ImfFileSecondary.h"
#include "Igc/IgcLoadRef.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfFile_TileToDisk.h"
#include "ImfCore/IgcStoreRefList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <filesystem>
#include <thread>
#include <cstdio>
#include <unistd.h>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using namespace ImfFileTestKit;

// The rows and columns of r out of a packed RGB image of width w.
Bytes Crop(Bytes const& rgb, int w, IgcRect const& r)
{
    Bytes out;
    for (int y = r.mn().y; y < r.mx().y; ++y)
        out.insert(out.end(), rgb.begin() + (size_t(y) * w + r.mn().x) * 3, rgb.begin() + (size_t(y) * w + r.mx().x) * 3);
    return out;
}

std::atomic<int> FilesAlive{0};

// An image file whose shape the test sets: dimension, pixel type, tile
// dimension at scale 1, the scales it has, a thumbnail it can load.
class ScriptFile : public ImfFile {
public:
    ScriptFile(IgcXY dim, IrsPixelType pt, IgcXY tile, Format fmt = FF_None, char const* path = "/tmp/x.img")
        : ImfFile(IgcFilePath(path), false), dim_(dim), pt_(pt), tile_(tile)
    {
        ++FilesAlive;
        bag_ = IgcBag::Create();
        bag_->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        bag_->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), pt));
        bag_->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageFileFormat), int(fmt)));
    }
    ~ScriptFile() override { --FilesAlive; }

    IgcSmartPointer<IgcBag> props_() override { return bag_; }
    IrsPixelType pixelType_() const override
    {
        ++pixelTypeCalls;
        return pt_;
    }
    IgcRect rect_(double scale) const override { return ScaledRect(IgcRect(IgcXY(0, 0), dim_), scale); }
    void setWriteable_() override {}
    void tileWrite_(ImfTile&) override {}
    IgcXY tileDim_(double scale) const override { return scale == 1.0 ? tile_ : ImfFile::tileDim_(scale); }
    bool hasScale_(double scale) const override { return scale == 1.0 || (half && scale == 0.5); }
    void treatFileAsPrimary_(bool on) override { primary = on; }
    int suppliesTn_(ImfTnAddr&) const override { return 2; }
    IrsRasConst loadThumbnailRas_(IgcXY const& dim, IgcSmartPointer<IgcAllocator> allocator) override
    {
        ++tnLoads;
        if (tnThrows)
            throw new IgcEx_LogicError("thumbnail", IGC_WHERE);
        IrsRas r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), dim), tnScale), allocator);
        r.clear();
        return r;
    }
    void rename_(IgcFilePath const& to) override { renamedTo = to.path(); }

    IgcSmartPointer<IgcBag> bag_;
    IgcXY dim_;
    IrsPixelType pt_;
    IgcXY tile_;
    bool half = false;
    bool primary = false;
    bool tnThrows = false;
    double tnScale = 1.0;
    int tnLoads = 0;
    mutable int pixelTypeCalls = 0;
    std::string renamedTo;
};

// A save that never runs: its presence is what the anchor looks at.
class SaveRoot : public ImfFile_SaveRoot {
public:
    int run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
};

// The threshold is 8388608 bytes; Matte is one byte a pixel.
struct CacheCase {
    char const* what;
    IgcXY dim;
    IgcXY tile;  // (0, 0): full-width strips of 64 rows
    bool randomAccess;
    bool expectCache;
    double expectScale;
};

class ImfAnchorFileTest : public ::testing::Test {
protected:
    ImfFileTestModule m;
    ~ImfAnchorFileTest() override { ImfFile_NeedRandomAccess(false); }
};

TEST_F(ImfAnchorFileTest, FreezeDecidesOnTheDiskCacheBySizeLayoutAndSetting)
{
    ASSERT_EQ(IrsPixelType(Irs::Matte).depth(), 8);
    ASSERT_EQ(ImfAnchor_File::TileToDiskThreshold_, 8388608);
    CacheCase const cases[] = {
        {"exactly the threshold", {4096, 2048}, {0, 0}, true, true, 1.0},
        {"one row short", {4096, 2047}, {0, 0}, true, false, 0},
        {"without random access", {8192, 8192}, {0, 0}, false, false, 0},
        {"half still at the threshold", {8192, 4096}, {0, 0}, true, true, 0.5},
        {"half just above", {8192, 4097}, {0, 0}, true, true, 0.5},
        {"a quarter at the threshold", {16384, 8192}, {0, 0}, true, true, 0.25},
        {"tiled", {8192, 8192}, {256, 256}, true, false, 0},
    };
    for (CacheCase const& c : cases) {
        SCOPED_TRACE(c.what);
        ImfFile_NeedRandomAccess(c.randomAccess);
        IgcXY const tile = c.tile == IgcXY(0, 0) ? IgcXY(c.dim.x, 64) : c.tile;
        IgcSmartPointer<ScriptFile> const f = new ScriptFile(c.dim, IrsPixelType(Irs::Matte), tile);
        ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
        EXPECT_EQ(a->needRandomAccess(), c.randomAccess);
        a->freeze();
        IgcSmartPointer<ImfFile_TileToDisk> const ttd = a->tileToDisk();
        ASSERT_EQ(bool(ttd), c.expectCache);
        if (ttd) {
            EXPECT_EQ(ttd->cacheMinScale(), c.expectScale);
            int const ts = ImfCore::TileSize_.load();
            EXPECT_EQ(ttd->tileDim(), IgcXY(ts, ts));
            // Cache scales are served by the anchor itself, in cache tiles.
            EXPECT_EQ(a->scaleHandling_(c.expectScale), 0);
            EXPECT_EQ(a->tileDim_(c.expectScale), IgcXY(ts, ts));
        }
    }
}

TEST_F(ImfAnchorFileTest, TheSizeCountsEveryByteOfAPixel)
{
    // 8388608 bytes: 2796203 pixels of 3 bytes, 2097152 of 4, 1398102 of 6.
    struct {
        Irs::PixelTypeId type;
        IgcXY dim;
        bool expectCache;
    } const cases[] = {
        {Irs::RGB, {2048, 1366}, true},   {Irs::RGB, {2048, 1365}, false},  {Irs::xRGB, {2048, 1024}, true},
        {Irs::xRGB, {2048, 1023}, false}, {Irs::RGB16, {1024, 1366}, true}, {Irs::RGB16, {1024, 1365}, false},
    };
    ImfFile_NeedRandomAccess(true);
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.type)) + " " + std::to_string(c.dim.y));
        IgcSmartPointer<ScriptFile> const f = new ScriptFile(c.dim, IrsPixelType(c.type), IgcXY(c.dim.x, 64));
        ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
        a->freeze();
        EXPECT_EQ(bool(a->tileToDisk()), c.expectCache);
    }
}

TEST_F(ImfAnchorFileTest, AnImageAbove2GiBStillGetsItsCache)
{
    // 65536 x 40000 RGB bytes: the 32-bit product wraps negative.
    ImfFile_NeedRandomAccess(true);
    IgcSmartPointer<ScriptFile> const f =
        new ScriptFile(IgcXY(65536, 40000), IrsPixelType(Irs::Matte), IgcXY(65536, 16));
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    ASSERT_TRUE(a->tileToDisk());
    // 2.6e9 bytes: halves 6.5e8, 1.6e8, 4.1e7, 1.0e7, then 2.6e6 is below.
    EXPECT_EQ(a->tileToDisk()->cacheMinScale(), 1.0 / 16);
}

TEST_F(ImfAnchorFileTest, TheThresholdSetterAfterLoadChangesOnlyTheGetter)
{
    ImfFile_TileToDiskThreshold(1);
    EXPECT_EQ(ImfFile_TileToDiskThreshold(), 1);
    ImfFile_NeedRandomAccess(true);
    IgcSmartPointer<ScriptFile> const f = new ScriptFile(IgcXY(4096, 2047), IrsPixelType(Irs::Matte), IgcXY(4096, 64));
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    EXPECT_FALSE(a->tileToDisk());
    ImfFile_TileToDiskThreshold(8388608);
    // The flag is read when an anchor is made.
    ImfFile_NeedRandomAccess(false);
    EXPECT_TRUE(a->needRandomAccess());
    EXPECT_FALSE(ImfAnchor_File::Create(f.get())->needRandomAccess());
}

TEST_F(ImfAnchorFileTest, ConstructionTiesTheAnchorToTheFile)
{
    IgcSmartPointer<ScriptFile> const f =
        new ScriptFile(IgcXY(300, 200), IrsPixelType(Irs::RGB), IgcXY(300, 16), IgcFf_Types::FF_Tiff);
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    EXPECT_TRUE(f->primary);
    EXPECT_TRUE(f->bag_->isFrozen());
    EXPECT_FALSE(a->isFrozen());
    a->freeze();
    EXPECT_EQ(a->props().dim(), IgcXY(300, 200));
    EXPECT_EQ(a->fileRaw(), f.get());
    EXPECT_EQ(a->file().get(), f.get());
    EXPECT_STREQ(a->imageName(), "/tmp/x.img");
    a->openFile_();
    EXPECT_EQ(f->pixelTypeCalls > 0, true);
}

// The anchor's own lock nests: its holder may ask for the file, which takes
// it again. Not the file's lock, which does not nest.
TEST_F(ImfAnchorFileTest, TheAnchorsFileLockNestsAndIsNotTheFilesLock)
{
    IgcSmartPointer<ScriptFile> const f =
        new ScriptFile(IgcXY(300, 200), IrsPixelType(Irs::RGB), IgcXY(300, 16), IgcFf_Types::FF_Tiff);
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    EXPECT_TRUE(a->fileLock().isNestable());
    EXPECT_FALSE(f->fileLock().isNestable());
    EXPECT_NE(&a->fileLock(), &f->fileLock());
    IgcLocker<IgcMutex_Static__> const outer(a->fileLock());
    EXPECT_EQ(a->file().get(), f.get());
    EXPECT_EQ(a->fileLock().depth(), 1);
}

TEST_F(ImfAnchorFileTest, ScaleHandlingAndGeometry)
{
    IgcSmartPointer<ScriptFile> const f = new ScriptFile(IgcXY(1000, 700), IrsPixelType(Irs::RGB), IgcXY(1000, 16));
    f->half = true;
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    struct {
        double scale;
        int handling;
    } const table[] = {{2.0, 3}, {1.5, 3}, {1.0, 0}, {0.5, 0}, {0.25, 1}, {1.0 / 64, 1}};
    for (auto const& c : table) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(a->scaleHandling_(c.scale), c.handling);
    }
    EXPECT_EQ(a->tileDim_(1.0), IgcXY(1000, 16));
    EXPECT_EQ(a->tileEncoding_(0.25), 0);
    // Scales the file lacks: the engine's constrained tile over the file.
    EXPECT_EQ(a->tileDim_(0.25), ImfCore::ConstrainTileDim(IgcXY(1000, 700), IgcXY(1000, 16), IgcPow2().n(-2)));
    ImfTileAddr const own(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 1), IgcXY(1000, 16)), a.get(),
                          a->renderPixelType(), ImfTileAddr::EncodingNone);
    EXPECT_TRUE(a->tileIsPrimary_(own));
    ImfTileAddr other = own;
    other.spatial().dim(IgcXY(128, 128));
    EXPECT_FALSE(a->tileIsPrimary_(other));
    ImfTileAddr reduced(ImfTileAddrSpatial(0.25, IgcUnitSquare(0, 0), a->tileDim_(0.25)), a.get(),
                        a->renderPixelType(), ImfTileAddr::EncodingNone);
    EXPECT_FALSE(a->tileIsPrimary_(reduced));
}

TEST_F(ImfAnchorFileTest, ThumbnailsAreKeptPerSizeAndReplacedByFinerOnes)
{
    IgcSmartPointer<ScriptFile> const f = new ScriptFile(IgcXY(400, 300), IrsPixelType(Irs::RGB), IgcXY(400, 16));
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    EXPECT_TRUE(a->suppliesThumbnail_());
    ImfTnAddr small(a.get(), IgcXY(40, 30));
    IgcSmartPointer<ImfTn> const t1 = a->thumbnail_(small);
    ASSERT_TRUE(t1);
    IgcSmartPointer<ImfTn> const t2 = a->thumbnail_(small);
    EXPECT_EQ(t1.get(), t2.get());
    EXPECT_EQ(f->tnLoads, 1);
    ImfTnAddr held(nullptr, IgcXY(0, 0));
    EXPECT_TRUE(a->hasThumbnail_(held));
    EXPECT_EQ(held.dim(), IgcXY(40, 30));
    EXPECT_EQ(held.state(), static_cast<ImfImageState*>(a.get()));

    IgcSmartPointer<ImfTn> const t3 = a->thumbnail_(ImfTnAddr(a.get(), IgcXY(80, 60)));
    ASSERT_TRUE(t3);
    EXPECT_NE(t3.get(), t1.get());
    EXPECT_EQ(f->tnLoads, 2);
    EXPECT_EQ(a->test_tn().get(), t3.get());

    // Offered thumbnails: a coarser one loses, an equal or finer one wins.
    auto offer = [&](double scale) {
        IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(8, 6)), scale), {});
        r.clear();
        IgcSmartPointer<ImfTn> const tn = ImfTn::Create(r);
        a->installTn(tn);
        return tn;
    };
    IgcSmartPointer<ImfTn> const coarse = offer(0.5);
    EXPECT_EQ(a->test_tn().get(), t3.get());
    IgcSmartPointer<ImfTn> const equal = offer(1.0);
    EXPECT_EQ(a->test_tn().get(), equal.get());
    IgcSmartPointer<ImfTn> const finer = offer(2.0);
    EXPECT_EQ(a->test_tn().get(), finer.get());
    a->installTn(nullptr);
    EXPECT_FALSE(a->test_tn());
}

TEST_F(ImfAnchorFileTest, AThumbnailLoadThatThrowsLeavesAnEmptyOne)
{
    IgcSmartPointer<ScriptFile> const f = new ScriptFile(IgcXY(400, 300), IrsPixelType(Irs::RGB), IgcXY(400, 16));
    f->tnThrows = true;
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    EXPECT_FALSE(a->thumbnail_(ImfTnAddr(a.get(), IgcXY(40, 30))));
    ASSERT_TRUE(a->test_tn());
    EXPECT_FALSE(a->test_tn()->isValid());
}

TEST_F(ImfAnchorFileTest, RenameIsRefusedWhileASaveRuns)
{
    IgcSmartPointer<ScriptFile> const f = new ScriptFile(IgcXY(40, 30), IrsPixelType(Irs::RGB), IgcXY(40, 16));
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    IgcSmartPointer<ImfFile_SaveRoot> const root = new SaveRoot;
    a->saveBegin_(root, a);
    try {
        a->renameFile(IgcFilePath("/tmp/y.img"));
        ADD_FAILURE() << "renamed during a save";
    } catch (ImfFileEx_RenameWhileWritePending* e) {
        IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
        EXPECT_STREQ(e->what(), "Attempted rename of file while write pending");
    }
    EXPECT_EQ(f->renamedTo, "");
    EXPECT_STREQ(a->imageName(), "/tmp/x.img");
    a->saveDone();
    a->test_saveWait();
    EXPECT_FALSE(a->saveRoot());

    a->renameFile(IgcFilePath("/tmp/y.img"));
    EXPECT_EQ(f->renamedTo, "/tmp/y.img");
    EXPECT_STREQ(a->imageName(), "/tmp/y.img");
    a->fileRenamed_("/tmp/z.img");
    EXPECT_STREQ(a->imageName(), "/tmp/z.img");
}

TEST_F(ImfAnchorFileTest, StoredFormIsIdPathAndFormat)
{
    IgcSmartPointer<ScriptFile> const f = new ScriptFile(IgcXY(40, 30), IrsPixelType(Irs::RGB), IgcXY(40, 16),
                                                         IgcFf_Types::FF_Tiff, "/tmp/some dir/pic.tif");
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    std::ostringstream os;
    IgcStoreRefList refs;
    a->storeSelf_(os, refs);
    EXPECT_EQ(os.str(), "ImfAnchor_File " + std::to_string(a->uniqueStorageId_()) +
                            "\n/tmp/some dir/pic.tif\n16 Tagged Image File Format (TIFF)\n");
}

TEST(ImfAnchorFileDeathTest, CloningStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::fflush(stdout);
            dup2(2, 1);  // the stop writes to standard output
            ImfFileTestModule m;
            IgcSmartPointer<ScriptFile> const f =
                new ScriptFile(IgcXY(40, 30), IrsPixelType(Irs::RGB), IgcXY(40, 16));
            ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
            a->clone_();
        },
        "Unrecoverable condition at");
}

TEST_F(ImfAnchorFileTest, DroppingTheAnchorReleasesFileCacheAndThumbnail)
{
    ImfFile_NeedRandomAccess(true);
    int const before = FilesAlive.load();
    {
        IgcSmartPointer<ScriptFile> f = new ScriptFile(IgcXY(4096, 2048), IrsPixelType(Irs::Matte), IgcXY(4096, 64));
        ImfAnchor_File::Ptr a = ImfAnchor_File::Create(f.get());
        f = nullptr;
        a->freeze();
        ASSERT_TRUE(a->tileToDisk());
        ASSERT_TRUE(a->thumbnail_(ImfTnAddr(a.get(), IgcXY(16, 8))));
        // A tile made and never run holds the state, which holds the file.
        IgcSmartPointer<ImfTile> const t =
            ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 0), IgcXY(4096, 64)), a.get(), a->renderPixelType(),
                        ImfTileAddr::EncodingNone)
                .findCreate();
        ASSERT_TRUE(t);
        EXPECT_EQ(FilesAlive.load(), before + 1);
    }
    // A released tile lets go of its state on a worker, a little later.
    for (int i = 0; i < 2000 && FilesAlive.load() != before; ++i) {
        ImfTestPurgeAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(FilesAlive.load(), before);
}

// The anchor over files made by other tools.
class ImfAnchorFileDiskTest : public IgcFfScratch {
protected:
    ImfFileTestModule m;
    ~ImfAnchorFileDiskTest() override
    {
        ImfFile_NeedRandomAccess(false);
        ImfAnchor_File::TileToDiskThreshold_ = 8388608;
    }
};

// A BMP file that counts the strips it decodes.
class CountingBmp : public ImfFileBmp {
public:
    using ImfFileBmp::ImfFileBmp;
    int tileRead_(ImfTile& tile) override
    {
        ++reads;
        return ImfFileBmp::tileRead_(tile);
    }
    std::atomic<int> reads{0};
};

// The loader reads the class word and the id, then hands over the stream.
IgcSmartPointer<ImfNode> Load(std::string const& stored)
{
    std::istringstream is(stored + "Predecessor 0\n!END_OF_OBJECT\n");
    std::string word;
    unsigned id = 0;
    is >> word >> id;
    EXPECT_EQ(word, "ImfAnchor_File");
    IgcLoadRefList refs;
    return ImfAnchor_File::LoadSelf(is, refs);
}

TEST_F(ImfAnchorFileDiskTest, AStoredAnchorLoadsBackFromItsPathAndDetectsTheFormatAnew)
{
    // A path of exactly 400 characters, in directories of legal length.
    std::string dir = dir_;
    while (dir.size() < 300)
        dir += "/" + std::string(90, 'd');
    std::filesystem::create_directories(dir);
    std::string const file = dir + "/" + std::string(400 - dir.size() - 5, 'p') + ".tif";
    ASSERT_EQ(file.size(), 400u);
    IgcFfTestKit::Tool("/usr/bin/convert-im6.q16", "-size 40x30 xc:red -type TrueColor '" + file + "'");

    std::string text;
    {
        IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(IgcFilePath(file.c_str()), IgcIo::ReadOnly);
        ImfFile::Ptr const f = ImfFile::Open(raw);
        ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
        a->freeze();
        std::ostringstream os;
        IgcStoreRefList refs;
        a->storeSelf_(os, refs);
        text = os.str();
        EXPECT_EQ(text, "ImfAnchor_File " + std::to_string(a->uniqueStorageId_()) + "\n" + file +
                            "\n16 Tagged Image File Format (TIFF)\n");
    }
    {
        IgcSmartPointer<ImfNode> const n = Load(text);
        ImfAnchor_File* const a = dynamic_cast<ImfAnchor_File*>(n.get());
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isFrozen());
        EXPECT_EQ(a->fileRaw()->format(), IgcFf_Types::FF_Tiff);
        EXPECT_EQ(a->props().dim(), IgcXY(40, 30));
    }
    ImfTestPurgeAll();
    // The same path now holds a BMP: the stored format is not believed.
    IgcFfTestKit::Tool("/usr/bin/convert-im6.q16", "-size 20x10 xc:blue 'bmp3:" + file + "'");
    IgcSmartPointer<ImfNode> const n = Load(text);
    ImfAnchor_File* const a = dynamic_cast<ImfAnchor_File*>(n.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fileRaw()->format(), IgcFf_Types::FF_Bmp);
    EXPECT_EQ(a->props().dim(), IgcXY(20, 10));
}

TEST_F(ImfAnchorFileDiskTest, CacheTilesComeFromStripsAndBackFromTheSideFile)
{
    IgcXY const dim(512, 256);
    std::string const ppm = path("p.ppm"), bmp = path("p.bmp");
    WritePpm(ppm, dim, Picture(dim));
    IgcFfTestKit::Tool("/usr/bin/convert-im6.q16", ppm + " bmp3:" + bmp);
    Bytes const oracle = ToolPpm("bmptopnm", bmp);

    IgcSmartPointer<IgcFileRaw> raw = ImfTestOpenRead(bmp);
    IgcSmartPointer<CountingBmp> const f = new CountingBmp(raw.get(), nullptr, false);
    ImfFile_NeedRandomAccess(true);
    IrsPixelType const pt = f->pixelType();
    // Half the image is below the threshold: cache scale 1.
    ImfAnchor_File::TileToDiskThreshold_ = dim.x * dim.y * pt.bytes();
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    IgcSmartPointer<ImfFile_TileToDisk> const ttd = a->tileToDisk();
    ASSERT_TRUE(ttd);
    ASSERT_EQ(ttd->cacheMinScale(), 1.0);
    IgcXY const c = ttd->tileDim();
    ASSERT_EQ(c, IgcXY(128, 128));

    auto addr = [&](int x, int y) {
        return ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(x, y), c), a.get(), a->renderPixelType(),
                           ImfTileAddr::EncodingNone);
    };
    IgcSmartPointer<ImfTile> t;
    ASSERT_EQ(Compute(addr(1, 1), &t), "");
    EXPECT_EQ(Rgb(t->rasRaw()), Crop(oracle, dim.x, IgcRect(IgcXY(128, 128), IgcXY(256, 256))));
    int const decoded = f->reads.load();
    EXPECT_GT(decoded, 0);
    // The strip was cut into the row's other cache tiles at once. The cut
    // goes along the row and hands the asked tile its part on the way, so
    // the wait above can end before the cut has reached the tiles after it;
    // and a tile nobody wants may be purged into the side file. Each is
    // found held in memory (pinned there from then on) or written to the
    // side file, once its part or its write has landed.
    for (int x : {0, 2, 3}) {
        IgcSticker pin;
        auto settled = [&] {
            IgcSmartPointer<ImfTile> const o = addr(x, 1).find();
            if (o && pin.stick(o.get(), IgcPri()) == 1)
                return true;
            pin.unstick();
            return ttd->find(addr(x, 1).spatial());
        };
        bool ok = settled();
        for (int i = 0; i < 2000 && !ok; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ok = settled();
        }
        ASSERT_TRUE(ok) << x;
        IgcSmartPointer<ImfTile> o;
        ASSERT_EQ(Compute(addr(x, 1), &o), "");
        pin.unstick();
        EXPECT_EQ(Rgb(o->rasRaw()), Crop(oracle, dim.x, IgcRect(IgcXY(128 * x, 128), IgcXY(128 * x + 128, 256))));
    }
    EXPECT_EQ(f->reads.load(), decoded);

    // Purged, the tile goes to the side file and comes back from there.
    ASSERT_TRUE(UnwantedWithin(*t));
    ASSERT_TRUE(PurgedWithin(*t));
    for (int i = 0; i < 2000 && !ttd->find(addr(1, 1).spatial()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ttd->find(addr(1, 1).spatial()));
    EXPECT_TRUE(ttd->test_hasSideFile());
    IgcSmartPointer<ImfTile> back;
    ASSERT_EQ(Compute(addr(1, 1), &back), "");
    EXPECT_EQ(Rgb(back->rasRaw()), Crop(oracle, dim.x, IgcRect(IgcXY(128, 128), IgcXY(256, 256))));
    EXPECT_EQ(f->reads.load(), decoded);
}

TEST_F(ImfAnchorFileDiskTest, AHalfScaleCacheTileIsWrittenWhenPurgedButReducedAgain)
{
    IgcXY const dim(512, 256);
    std::string const ppm = path("p.ppm"), bmp = path("p.bmp");
    WritePpm(ppm, dim, Picture(dim));
    IgcFfTestKit::Tool("/usr/bin/convert-im6.q16", ppm + " bmp3:" + bmp);
    IgcSmartPointer<IgcFileRaw> raw = ImfTestOpenRead(bmp);
    IgcSmartPointer<CountingBmp> const f = new CountingBmp(raw.get(), nullptr, false);
    ImfFile_NeedRandomAccess(true);
    // Half the image reaches the threshold, a quarter does not: cache scale 0.5.
    int const bpp = f->pixelType().bytes();
    ImfAnchor_File::TileToDiskThreshold_ = dim.x / 2 * (dim.y / 2) * bpp;
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    IgcSmartPointer<ImfFile_TileToDisk> const ttd = a->tileToDisk();
    ASSERT_TRUE(ttd);
    ASSERT_EQ(ttd->cacheMinScale(), 0.5);
    IgcXY const c = ttd->tileDim();
    ASSERT_EQ(a->tileDim(0.5), c);
    ImfTileAddr const at(ImfTileAddrSpatial(0.5, IgcUnitSquare(0, 0), c), a.get(), a->renderPixelType(),
                         ImfTileAddr::EncodingNone);
    IgcSmartPointer<ImfTile> half;
    ASSERT_EQ(Compute(at, &half), "");
    Bytes const first = Rgb(half->rasRaw());

    // Purged, the tile is written to the side file.
    ASSERT_TRUE(PurgedWithin(*half));
    for (int i = 0; i < 2000 && !ttd->find(at.spatial()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ttd->find(at.spatial()));
    // At least the asked tile's entry: under memory pressure the purger may
    // send other tiles of the reduction there too.
    ASSERT_GE(ttd->test_entries(), 1);
    // Blank the asked tile's block once it has landed: served from the side
    // file it would come back black. Only that block: other tiles the purger
    // sent there are the reduction's sources and must stay as written.
    std::string const side = ttd->test_sideFile()->identifier();
    ASSERT_TRUE(std::filesystem::exists(side)) << side;
    IrsPixelType ptype, ptypeGeneric;
    unsigned off = 0;
    ASSERT_TRUE(ttd->find_(at.spatial(), ptype, ptypeGeneric, off));
    uintmax_t const block = uintmax_t(c.x) * c.y * bpp;
    for (int i = 0; i < 2000 && std::filesystem::file_size(side) < off + block; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(std::filesystem::file_size(side), off + block);
    {
        std::fstream out(side, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(std::streamoff(off));
        std::string const zeros(block, '\0');
        out.write(zeros.data(), std::streamsize(block));
        ASSERT_TRUE(out.good());
    }

    // Asked again, it is reduced once more, not read from the cache.
    half = nullptr;
    IgcSmartPointer<ImfTile> again;
    ASSERT_EQ(Compute(at, &again), "");
    EXPECT_EQ(Rgb(again->rasRaw()), first);
}

// Polls until the tile is done (a delivered result arrives by message); no
// run is asked for. False after 20 seconds.
bool DoneWithin(ImfTile* t)
{
    for (int i = 0; i < 2000; ++i) {
        IgcSticker s;
        if (s.stick(t, IgcPri()) == 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Samples of n components a pixel over r, each its own value by position.
Bytes Pattern(IgcRect const& r, int n)
{
    Bytes out;
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            for (int k = 0; k < n; ++k)
                out.push_back(uint8_t(x * 3 + y * 7 + k * 50));
    return out;
}

TEST_F(ImfAnchorFileDiskTest, AStripPushSkipsCachedPositionsAndLeavesTilesWithResults)
{
    IgcXY const dim(512, 256);
    std::string const ppm = path("p.ppm"), bmp = path("p.bmp");
    WritePpm(ppm, dim, Picture(dim));
    IgcFfTestKit::Tool("/usr/bin/convert-im6.q16", ppm + " bmp3:" + bmp);
    IgcSmartPointer<IgcFileRaw> raw = ImfTestOpenRead(bmp);
    IgcSmartPointer<CountingBmp> const f = new CountingBmp(raw.get(), nullptr, false);
    ImfFile_NeedRandomAccess(true);
    IrsPixelType const pt = f->pixelType();
    ImfAnchor_File::TileToDiskThreshold_ = dim.x * dim.y * pt.bytes();
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    IgcSmartPointer<ImfFile_TileToDisk> const ttd = a->tileToDisk();
    ASSERT_TRUE(ttd);
    ASSERT_EQ(ttd->cacheMinScale(), 1.0);
    IgcXY const c = ttd->tileDim();
    ASSERT_EQ(c, IgcXY(128, 128));
    IrsPixelType const rt = a->renderPixelType();
    int const n = rt.numComps();
    auto addr = [&](int x, int y) {
        return ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(x, y), c), a.get(), rt, ImfTileAddr::EncodingNone);
    };
    auto cell = [&](int x, int y) { return IgcRect(IgcXY(x * c.x, y * c.y), IgcXY(x * c.x + c.x, y * c.y + c.y)); };

    // Position (0, 1) is in the cache already, with pixels of its own.
    ttd->put(IgcFfFormatKit::Raster(rt, cell(0, 1), Bytes(size_t(c.x) * c.y * n, 10)));
    ASSERT_TRUE(ttd->find(addr(0, 1).spatial()));
    ASSERT_EQ(ttd->test_entries(), 1);
    Bytes const cached = IgcFfFormatKit::Samples(ttd->getRas(addr(0, 1).spatial()));
    // Position (1, 1) has a result, pinned while the strip arrives.
    IgcSmartPointer<ImfTile> const held = addr(1, 1).findCreate();
    held->deliverResult(IgcFfFormatKit::Raster(rt, cell(1, 1), Bytes(size_t(c.x) * c.y * n, 20)));
    ASSERT_TRUE(DoneWithin(held.get()));
    IgcSticker pin;
    ASSERT_EQ(pin.stick(held.get(), IgcPri()), 1);
    IrsBuf const* const heldBuf = held->rasRaw().bufRawConst();
    Bytes const heldSamples = IgcFfFormatKit::Samples(held->rasRaw());
    ASSERT_EQ(heldSamples, Bytes(size_t(c.x) * c.y * n, 20));

    // The full-width strip of row 1, of pixels unlike both.
    IgcRect const row(IgcXY(0, c.y), IgcXY(dim.x, 2 * c.y));
    IgcSmartPointer<ImfTile> const strip = new ImfTile(
        ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 1), IgcXY(dim.x, c.y)), a.get(), rt, ImfTileAddr::EncodingNone));
    strip->ras(IgcFfFormatKit::Raster(rt, row, Pattern(row, n)));
    a->tileStripPush_(*strip, ttd);

    // The cached position was skipped: no tile made, the block as it was.
    EXPECT_FALSE(addr(0, 1).find());
    EXPECT_EQ(ttd->test_entries(), 1);
    EXPECT_EQ(IgcFfFormatKit::Samples(ttd->getRas(addr(0, 1).spatial())), cached);
    // The tile with a result is the same tile, with the same raster.
    EXPECT_EQ(addr(1, 1).find().get(), held.get());
    EXPECT_EQ(held->rasRaw().bufRawConst(), heldBuf);
    EXPECT_EQ(IgcFfFormatKit::Samples(held->rasRaw()), heldSamples);
    // The others got their part of the strip, and the file was not read.
    for (int x : {2, 3}) {
        SCOPED_TRACE(x);
        IgcSmartPointer<ImfTile> const t = addr(x, 1).find();
        ASSERT_TRUE(t);
        ASSERT_TRUE(DoneWithin(t.get()));
        EXPECT_EQ(IgcFfFormatKit::Samples(t->rasRaw()), Pattern(cell(x, 1), n));
    }
    EXPECT_FALSE(addr(0, 0).find());
    EXPECT_EQ(f->reads.load(), 0);
}

// Eight workers and four threads asking for every cache tile at once: each
// tile equals the tool's decode, and the file is decoded strip by strip.
class ImfAnchorFileThreadsTest : public IgcFfScratch {
protected:
    ImfFileTestModule m{8};
    ~ImfAnchorFileThreadsTest() override
    {
        ImfFile_NeedRandomAccess(false);
        ImfAnchor_File::TileToDiskThreshold_ = 8388608;
    }
};

TEST_F(ImfAnchorFileThreadsTest, ManyThreadsReadTheCacheTilesOfOneAnchor)
{
    IgcXY const dim(640, 384);
    std::string const ppm = path("p.ppm"), bmp = path("p.bmp");
    WritePpm(ppm, dim, Picture(dim));
    IgcFfTestKit::Tool("/usr/bin/convert-im6.q16", ppm + " bmp3:" + bmp);
    Bytes const oracle = ToolPpm("bmptopnm", bmp);
    IgcSmartPointer<IgcFileRaw> raw = ImfTestOpenRead(bmp);
    ImfFile::Ptr const f = ImfFile::Open(raw);
    ImfFile_NeedRandomAccess(true);
    ImfAnchor_File::TileToDiskThreshold_ = 1;
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    a->freeze();
    ASSERT_TRUE(a->tileToDisk());
    IgcXY const c = a->tileToDisk()->tileDim();
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            for (int i = 0; i < 15; ++i) {
                int const n = (i * 7 + k * 3) % 15;
                int const x = n % 5, y = n / 5;
                IgcSmartPointer<ImfTile> t;
                ImfTileAddr const at(ImfTileAddrSpatial(1.0, IgcUnitSquare(x, y), c), a.get(), a->renderPixelType(),
                                     ImfTileAddr::EncodingNone);
                if (Compute(at, &t) != "" ||
                    Rgb(t->rasRaw()) !=
                        Crop(oracle, dim.x, IgcRect(IgcXY(x * c.x, y * c.y), IgcXY(x * c.x + c.x, y * c.y + c.y))))
                    ++bad;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
namespace {

// An image file of a format that counts the tiles it makes.
template <class F>
class CountingCreate : public F {
public:
    using F::F;
    ImfTile* tileCreate_(ImfTileAddr const& a) override
    {
        ++made;
        return F::tileCreate_(a);
    }
    std::atomic<int> made{0};
};

// Refused: no tile at all, for a scale the state cannot make.
enum class Maker { File, Secondary, Plain, Refused, Other };

char const* MakerName(Maker m)
{
    switch (m) {
    case Maker::File:
        return "file";
    case Maker::Secondary:
        return "secondary";
    case Maker::Plain:
        return "plain";
    case Maker::Refused:
        return "refused";
    default:
        return "other";
    }
}

// An address of the anchor and what the rules make of it.
struct AddrCase {
    char const* what;
    double scale;
    IgcXY dim;
    IrsPixelType type;
    int encoding;
    bool primary;
    Maker maker;
};

// Whether each address is primary, and who made its tile: the file (it
// counts), the secondary TIFF (a TIFF tile the file did not make), the
// anchor's plain tile, or nobody (the tile refuses its scale).
template <class F>
void CheckAddresses(ImfAnchor_File& a, CountingCreate<F>& file, std::vector<AddrCase> const& cases)
{
    for (AddrCase const& c : cases) {
        SCOPED_TRACE(c.what);
        ImfTileAddr const at(ImfTileAddrSpatial(c.scale, IgcUnitSquare(0, 0), c.dim), &a, c.type,
                             ImfTileAddr::Encoding(c.encoding));
        EXPECT_EQ(a.tileIsPrimary_(at), c.primary);
        int const before = file.made.load();
        IgcSmartPointer<ImfTile> t;
        try {
            t = a.tileCreate_(at);
        } catch (ImfEx_TileUnavailable* e) {
            IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
            EXPECT_STREQ(MakerName(Maker::Refused), MakerName(c.maker));
            continue;
        }
        ASSERT_TRUE(t);
        ImfTile const& tile = *t;
        Maker got = Maker::Other;
        if (file.made.load() != before)
            got = Maker::File;
        else if (dynamic_cast<ImfTile_AsyncIo const*>(&tile) != nullptr)
            got = Maker::Secondary;
        else if (typeid(tile) == typeid(ImfTile))
            got = Maker::Plain;
        EXPECT_STREQ(MakerName(got), MakerName(c.maker));
        EXPECT_EQ(t->addr(), at);
    }
}

}  // namespace

TEST_F(ImfAnchorFileDiskTest, AStripBmpTakesCacheTilesFileStripsAndSecondaryLevels)
{
    // 2048 x 1366 RGB: 8392704 bytes reach the threshold, half of it does not.
    std::string const bmp = path("b.bmp");
    IgcFfTestKit::Tool("/usr/bin/convert-im6.q16",
                       "-size 2048x1366 gradient:red-blue -depth 8 -type TrueColor bmp3:" + bmp);
    IgcSmartPointer<IgcFileRaw> raw = ImfTestOpenRead(bmp);
    for (double cacheScale : {1.0, 0.5}) {
        SCOPED_TRACE(cacheScale);
        // The cache at 0.5: a threshold a quarter of the image reaches.
        ImfAnchor_File::TileToDiskThreshold_ = cacheScale == 1.0 ? 8388608 : 1024 * 683 * 3;
        IgcSmartPointer<CountingCreate<ImfFileBmp>> const f = new CountingCreate<ImfFileBmp>(raw.get(), nullptr, false);
        ImfFile_NeedRandomAccess(true);
        ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
        // No half-scale level: a temporary secondary, as a new image gets.
        IgcSmartPointer<IgcFileRaw> tmp = IgcFileRaw::CreateTemp("iTmp_", 0);
        a->associateSecondary(tmp);
        a->freeze();
        IrsPixelType const p = a->renderPixelType();
        ASSERT_EQ(p.bytes(), 3);
        IgcSmartPointer<ImfFile_TileToDisk> const ttd = a->tileToDisk();
        IgcSmartPointer<ImfFileSecondary> const sec = a->secondary();
        ASSERT_TRUE(ttd);
        ASSERT_TRUE(sec);
        ASSERT_EQ(ttd->cacheMinScale(), cacheScale);
        IgcXY const c = ttd->tileDim();
        IgcXY const strip = f->tileDim(1.0);
        ASSERT_EQ(c, IgcXY(128, 128));
        ASSERT_EQ(strip.x, 2048);
        ASSERT_NE(strip.y, c.y);
        ASSERT_FALSE(f->hasScale(0.5));
        ASSERT_TRUE(sec->hasScale(0.5) && sec->hasScale(0.25));
        ASSERT_FALSE(sec->hasScale(1.0 / 1024));
        IgcXY const s2 = sec->tileDim(0.5), s4 = sec->tileDim(0.25);
        ASSERT_NE(s2, c);
        IrsPixelType const q(Irs::Matte);
        bool const halfCached = cacheScale == 0.5;
        std::vector<AddrCase> const cases = {
            {"a cache tile", 1.0, c, p, 0, true, Maker::Plain},
            {"a full-width strip of cache tile height", 1.0, IgcXY(2048, c.y), p, 0, true, Maker::Plain},
            {"a strip of the file", 1.0, strip, p, 0, true, Maker::File},
            {"another size", 1.0, IgcXY(64, 64), p, 0, false, Maker::Plain},
            {"a strip in another type", 1.0, strip, q, 0, false, Maker::Plain},
            {"a cache tile in another type", 1.0, c, q, 0, false, Maker::Plain},
            {"a JPEG-encoded strip", 1.0, strip, p, 201, false, Maker::Plain},
            {"a secondary tile at 1/2", 0.5, s2, p, 0, true, Maker::Secondary},
            {"a cache-sized tile at 1/2", 0.5, c, p, 0, halfCached, Maker::Plain},
            {"a secondary tile at 1/4", 0.25, s4, p, 0, true, Maker::Secondary},
            {"a secondary tile at 1/4 in another type", 0.25, s4, q, 0, false, Maker::Plain},
            {"a scale nobody has", 1.0 / 1024, a->tileDim_(1.0 / 1024), p, 0, false, Maker::Plain},
            {"a scale above 1", 2.0, c, p, 0, false, Maker::Refused},
        };
        CheckAddresses(*a, *f, cases);
        // The cache comes first for the tile size of the scales it covers.
        EXPECT_EQ(a->tileDim_(0.5), halfCached ? c : s2);
        a->disassociateSecondary();
    }
}

TEST_F(ImfAnchorFileDiskTest, ATiffPyramidTakesItsLevelsAndTheSecondaryTheRest)
{
    // Levels 1 and 1/2 in 256 x 256 tiles, 1/4 in JPEG tiles of 128 x 128,
    // each marked a reduced image by tiffset.
    std::string const d = dir_;
    for (auto [name, size] : {std::pair{"f", "1024x768"}, {"h", "512x384"}, {"q", "256x192"}})
        IgcFfTestKit::Tool("/usr/bin/convert-im6.q16", std::string("-size ") + size +
                                                           " gradient:red-blue -depth 8 -type TrueColor -compress none " +
                                                           d + "/" + name + ".tif");
    IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c jpeg -t -w 128 -l 128 " + d + "/q.tif " + d + "/qj.tif");
    IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none -t -w 256 -l 256 " + d + "/f.tif " + d + "/h.tif " + d + "/fh.tif");
    std::string const pyr = d + "/pyr.tif";
    IgcFfTestKit::Tool("/usr/bin/tiffcp", d + "/fh.tif " + d + "/qj.tif " + pyr);
    IgcFfTestKit::Tool("/usr/bin/tiffset", "-d 1 -s 254 1 " + pyr);
    IgcFfTestKit::Tool("/usr/bin/tiffset", "-d 2 -s 254 1 " + pyr);

    IgcSmartPointer<IgcFileRaw> raw = ImfTestOpenRead(pyr);
    IgcSmartPointer<CountingCreate<ImfFileTiff>> const f = new CountingCreate<ImfFileTiff>(raw.get(), nullptr, false);
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    // A secondary of 64 x 64 tiles: levels 1/2 to 1/16.
    IgcSmartPointer<IgcFileRaw> tmp = IgcFileRaw::CreateTemp("iTmp_", 0);
    IgcSmartPointer<IgcBag> const options = IgcBag::Create(nullptr);
    options->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(64, 64)));
    options->freeze();
    a->associateSecondary(tmp, options.get());
    a->freeze();
    ASSERT_FALSE(a->tileToDisk());
    IgcSmartPointer<ImfFileSecondary> const sec = a->secondary();
    ASSERT_TRUE(sec);
    ASSERT_TRUE(f->hasScale(0.5) && f->hasScale(0.25));
    ASSERT_FALSE(f->hasScale(0.125));
    ASSERT_EQ(f->tileEncoding(0.25), 201);
    ASSERT_TRUE(sec->hasScale(0.125));
    ASSERT_FALSE(sec->hasScale(1.0 / 32));
    ASSERT_EQ(sec->tileDim(0.125), IgcXY(64, 64));
    IrsPixelType const p = a->renderPixelType();
    IrsPixelType const q(Irs::Matte);
    IgcXY const big(256, 256), small(128, 128), sd(64, 64);
    std::vector<AddrCase> const cases = {
        {"a file tile", 1.0, big, p, 0, true, Maker::File},
        {"a secondary-sized tile at 1", 1.0, sd, p, 0, false, Maker::Plain},
        {"a file tile in another type", 1.0, big, q, 0, false, Maker::Plain},
        {"a file tile at 1/2", 0.5, big, p, 0, true, Maker::File},
        {"a secondary tile at 1/2", 0.5, sd, p, 0, true, Maker::Secondary},
        {"a JPEG file tile at 1/4", 0.25, small, p, 201, true, Maker::File},
        {"a file tile at 1/4 not said to be JPEG", 0.25, small, p, 0, false, Maker::Plain},
        {"a secondary tile at 1/4", 0.25, sd, p, 0, false, Maker::Secondary},
        {"a secondary tile at 1/4 said to be JPEG", 0.25, sd, p, 201, true, Maker::Plain},
        {"a secondary tile at 1/8, below the file", 0.125, sd, p, 0, true, Maker::Secondary},
        {"another size at 1/8", 0.125, small, p, 0, false, Maker::Plain},
        {"a secondary tile at 1/8 in another type", 0.125, sd, q, 0, false, Maker::Plain},
        {"a scale nobody has", 1.0 / 32, a->tileDim_(1.0 / 32), p, 0, false, Maker::Plain},
        {"a scale above 1", 2.0, big, p, 0, false, Maker::Refused},
    };
    CheckAddresses(*a, *f, cases);
    // The file's own levels come first for the tile size and the encoding.
    EXPECT_EQ(a->tileDim_(0.5), big);
    EXPECT_EQ(a->tileDim_(0.25), small);
    EXPECT_EQ(a->tileEncoding_(0.25), 201);
    EXPECT_EQ(a->tileDim_(0.125), sd);
    a->disassociateSecondary();
}

TEST_F(ImfAnchorFileDiskTest, AJpegTakesItsStripsAndTheSecondaryItsReducedScales)
{
    IgcXY const dim(800, 600);
    std::string const ppm = path("j.ppm"), jpg = path("j.jpg");
    WritePpm(ppm, dim, Picture(dim));
    IgcFfTestKit::Tool("/usr/bin/cjpeg", "-outfile " + jpg + " " + ppm);
    IgcSmartPointer<IgcFileRaw> raw = ImfTestOpenRead(jpg);
    IgcSmartPointer<CountingCreate<ImfFileJpeg>> const f = new CountingCreate<ImfFileJpeg>(raw.get(), nullptr, false);
    ImfAnchor_File::Ptr const a = ImfAnchor_File::Create(f.get());
    IgcSmartPointer<IgcFileRaw> tmp = IgcFileRaw::CreateTemp("iTmp_", 0);
    a->associateSecondary(tmp);
    a->freeze();
    IgcSmartPointer<ImfFileSecondary> const sec = a->secondary();
    ASSERT_TRUE(sec);
    // A JPEG being read has full scale only, in full-width strips.
    ASSERT_FALSE(f->hasScale(0.5));
    IgcXY const strip = f->tileDim(1.0);
    ASSERT_EQ(strip.x, 800);
    // Its own answer at 1/2: the whole reduced image, rows rounded up to 16.
    ASSERT_EQ(f->tileDim(0.5), IgcXY(400, 304));
    IgcXY const s2 = sec->tileDim(0.5), s4 = sec->tileDim(0.25);
    ASSERT_NE(s2, IgcXY(400, 304));
    IrsPixelType const p = a->renderPixelType();
    IrsPixelType const q(Irs::Matte);
    std::vector<AddrCase> const cases = {
        {"a strip", 1.0, strip, p, 0, true, Maker::File},
        {"a strip in another type", 1.0, strip, q, 0, false, Maker::Plain},
        {"a thinner strip", 1.0, IgcXY(800, 16), p, 0, false, Maker::Plain},
        {"a secondary tile at 1/2", 0.5, s2, p, 0, true, Maker::Secondary},
        {"the file's own size at 1/2", 0.5, IgcXY(400, 304), p, 0, false, Maker::Plain},
        {"a secondary tile at 1/4", 0.25, s4, p, 0, true, Maker::Secondary},
        {"a JPEG-encoded secondary tile", 0.25, s4, p, 201, false, Maker::Plain},
        {"a scale nobody has", 1.0 / 1024, a->tileDim_(1.0 / 1024), p, 0, false, Maker::Plain},
        {"a scale above 1", 2.0, strip, p, 0, false, Maker::Refused},
    };
    CheckAddresses(*a, *f, cases);
    a->disassociateSecondary();
}
