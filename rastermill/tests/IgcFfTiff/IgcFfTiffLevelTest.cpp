// Resolution levels found in directory chains, the tile geometry of a
// level, the TIFF keys' defaults, and destruction with a failing flush.

#include "IgcFfTiffKit.h"

#include "IgcMath/IgcMathBagItems.h"

namespace {

using namespace IgcFfTiffKit;

// These tests write directory chains with TiffMaker, open them through openBytes and ask the
// format object for levels, rectangles, resolution and tile sizes, none of which needs pixel data.
// The fixture holds one memory file and one format object, so a second openBytes destroys the
// object that an earlier returned reference points to.
class IgcFfTiffLevel : public Fixture {};

struct Size {
    uint32_t w, h, subfile;
};

// The scales and levels are exponents of two: 0 is full size, -1 half of each side, -2 a quarter.
struct ChainCase {
    char const* name;
    std::vector<Size> dirs;
    int maxScale, minScale;
    std::vector<int> levelOfDir;  // per directory: its level, or 99 for none
};

TEST_F(IgcFfTiffLevel, ChainsGiveTheLevelsOfTheHalvingRule)
{
    // A NewSubfileType of 1 marks a reduced image, so a chain that begins with one starts at level
    // -1. Halves round up: 1001 x 601 gives 501 x 301, and 500 x 300 therefore gets no level. In
    // "gap" 250 x 150 is two halvings of 1000 x 600 and lands at -2.
    ChainCase const cases[] = {
        {"single", {{1000, 600, 0}}, 0, 0, {0}},
        {"reduced first", {{1000, 600, 1}}, -1, -1, {-1}},
        {"three halvings", {{1000, 600, 0}, {500, 300, 1}, {250, 150, 1}}, 0, -2, {0, -1, -2}},
        {"ceil halving", {{1001, 601, 0}, {501, 301, 1}}, 0, -1, {0, -1}},
        {"floor is no halving", {{1001, 601, 0}, {500, 300, 1}}, 0, 0, {0, 99}},
        {"gap", {{1000, 600, 0}, {250, 150, 1}}, 0, -2, {0, -2}},
        {"full size ends the run", {{1000, 600, 0}, {500, 300, 1}, {1000, 600, 0}, {250, 150, 1}}, 0, -1,
         {0, -1, 99, 99}},
        {"reduced first, halved", {{64, 64, 1}, {32, 32, 1}}, -1, -2, {-1, -2}},
        {"same size takes the slot", {{100, 100, 0}, {50, 50, 1}, {50, 50, 1}}, 0, -1, {0, 99, -1}},
    };
    // Both byte orders must give the same levels.
    for (bool big : {false, true})
        for (ChainCase const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            TiffMaker m(big);
            std::vector<Entries> dirs;
            for (Size const& s : c.dirs)
                dirs.push_back(Grey(m, s.w, s.h, s.subfile));
            IgcFfTiff& f = openBytes(Chain(m, dirs));
            EXPECT_EQ(c.maxScale, f.maxScale().n());
            EXPECT_EQ(c.minScale, f.minScale().n());
            EXPECT_EQ(IgcXY(int32_t(c.dirs[0].w), int32_t(c.dirs[0].h)), f.dim());
            // Directories marked 99 are not looked up; their absence shows in the scale range or
            // in another directory holding the slot.
            for (size_t i = 0; i < c.dirs.size(); ++i) {
                if (c.levelOfDir[i] == 99)
                    continue;
                // Comparing pointers tells apart two directories of the same size: in the last
                // case level -1 must be directory 2, not directory 1.
                EXPECT_EQ(f.tiff()->dir(unsigned(i)), f.tiffDir(IgcPow2().n(c.levelOfDir[i]))) << "dir " << i;
                EXPECT_TRUE(f.hasScale_(IgcPow2().n(c.levelOfDir[i])));
            }
        }
}

TEST_F(IgcFfTiffLevel, AGapLeavesItsSlotEmpty)
{
    TiffMaker m(false);
    IgcFfTiff& f = openBytes(Chain(m, {Grey(m, 1000, 600, 0), Grey(m, 250, 150, 1)}));
    // A slot between maxScale and minScale can be null, so lying inside that range does not prove
    // that a level is stored.
    EXPECT_EQ(nullptr, f.tiffDir(IgcPow2().n(-1)));
    EXPECT_FALSE(f.hasScale_(IgcPow2().n(-1)));
    // Levels -3 and 1 lie outside the file's range of -2 to 0 and must answer false as well.
    EXPECT_FALSE(f.hasScale_(IgcPow2().n(-3)));
    EXPECT_FALSE(f.hasScale_(IgcPow2().n(1)));
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(250, 150)), f.realRect_(IgcPow2().n(-2)));
    // Ceil halving of the full rectangle.
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(500, 300)), f.realRect_(IgcPow2().n(-1)));
}

TEST_F(IgcFfTiffLevel, TreatAsPrimaryCountsFromTheFirstDirectory)
{
    TiffMaker m(false);
    // Both directories are marked reduced, so without the switch they are levels -1 and -2 and
    // nothing answers at scale one. With it each moves up by one: 64 x 64 answers at 0 and 32 x 32
    // at -1.
    IgcFfTiff& f = openBytes(Chain(m, {Grey(m, 64, 64, 1), Grey(m, 32, 32, 1)}));
    EXPECT_FALSE(f.hasScale(IgcPow2()));
    f.treatFileAsPrimary(true);
    EXPECT_TRUE(f.hasScale(IgcPow2()));
    EXPECT_TRUE(f.hasScale(IgcPow2().n(-1)));
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(32, 32)), f.rectOf(IgcPow2().n(-1)));
}

TEST_F(IgcFfTiffLevel, ResolutionUnitsGiveDpi)
{
    struct {
        uint32_t unit;
        IgcFXY dpi;
    } const cases[] = {{2, IgcFXY(300, 150)}, {3, IgcFXY(762, 381)}, {1, IgcFXY(0, 0)}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.unit);
        TiffMaker m(true);
        Entries e = Grey(m, 8, 8, 0);
        e = With(e, m.rational(282, 300, 1));
        e = With(e, m.rational(283, 150, 1));
        e = With(e, m.shorts(296, {c.unit}));
        IgcFfTiff& f = openBytes(Chain(m, {e}));
        EXPECT_NEAR(c.dpi.x, f.dpi().x, 1e-9);
        EXPECT_NEAR(c.dpi.y, f.dpi().y, 1e-9);
    }
}

TEST_F(IgcFfTiffLevel, TileDimensionOfALevel)
{
    // Only uncompressed data is cut into smaller pieces here; a compressed tile or strip keeps its
    // stored size. For tiled cases rows is unused, and for strips tw and th are.
    struct Case {
        char const* name;
        bool tiled;
        uint32_t w, h, tw, th, rows, compression;
        IgcXY want;
    } const cases[] = {
        {"tiles", true, 600, 600, 256, 256, 0, 1, IgcXY(256, 256)},
        {"big uncompressed tiles are cut", true, 2048, 2048, 1024, 1024, 0, 1, IgcXY(1024, 512)},
        {"big compressed tiles are not", true, 2048, 2048, 1024, 1024, 0, 5, IgcXY(1024, 1024)},
        {"strips", false, 640, 480, 0, 0, 16, 1, IgcXY(640, 16)},
        {"one uncompressed strip is constrained", false, 1000, 480, 0, 0, 480, 1, IgcXY(1000, 240)},
        {"one compressed strip is whole", false, 1000, 480, 0, 0, 480, 5, IgcXY(1000, 480)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TiffMaker m(false);
        Entries e = Grey(m, c.w, c.h, 0);
        e = With(e, m.shorts(259, {c.compression}));
        if (c.tiled) {
            // Grey makes a strip directory, so StripOffsets, RowsPerStrip and StripByteCounts go
            // before the tile tags come in.
            e = Without(Without(Without(e, 273), 278), 279);
            e = With(e, m.longs(322, {c.tw}));
            e = With(e, m.longs(323, {c.th}));
            // Partly filled tiles at the right and bottom edges count too: 600 pixels in tiles of
            // 256 need 3 each way, 9 in all.
            uint32_t const tiles = ((c.w + c.tw - 1) / c.tw) * ((c.h + c.th - 1) / c.th);
            // No pixels are read, so every tile may share offset 8 and a count of 1.
            e = With(e, m.longs(324, std::vector<uint32_t>(tiles, 8)));
            e = With(e, m.longs(325, std::vector<uint32_t>(tiles, 1)));
        } else {
            uint32_t const strips = (c.h + c.rows - 1) / c.rows;
            e = With(e, m.longs(278, {c.rows}));
            e = With(e, m.longs(273, std::vector<uint32_t>(strips, 8)));
            e = With(e, m.longs(279, std::vector<uint32_t>(strips, 1)));
        }
        IgcFfTiff& f = openBytes(Chain(m, {e}));
        EXPECT_EQ(c.want, f.tileDim(IgcPow2()));
        // The object's bag must report the same tile size as the object itself.
        EXPECT_EQ(c.want, IgcFfTiff_TileDim(f.bag()));
        EXPECT_EQ(c.tiled, f.tiffDir(IgcPow2())->isTiled());
    }
}

TEST_F(IgcFfTiffLevel, HasTileLooksAtTheOffsets)
{
    TiffMaker m(false);
    Entries e = Grey(m, 100, 100, 0);
    e = With(e, m.longs(278, {50}));
    // The second strip has offset 0, which marks it as not stored although its byte count is 1.
    e = With(e, m.longs(273, {8, 0}));
    e = With(e, m.longs(279, {1, 1}));
    IgcFfTiff& f = openBytes(Chain(m, {e}));
    EXPECT_TRUE(f.hasTile(IgcUnitSquare(0, 0), IgcPow2()));
    EXPECT_FALSE(f.hasTile(IgcUnitSquare(0, 1), IgcPow2()));
    // Row 7 lies past the two strips, and the next line asks for a level the file lacks; both must
    // answer false.
    EXPECT_FALSE(f.hasTile(IgcUnitSquare(0, 7), IgcPow2()));
    EXPECT_FALSE(f.hasTile(IgcUnitSquare(0, 0), IgcPow2().n(-1)));
}

// One uncompressed strip of 480 rows is read in tiles of 240: the second
// tile's rows are in strip 0, not in a strip 1 the file lacks.
TEST_F(IgcFfTiffLevel, StripTilesFindTheStripOfTheirFirstRow)
{
    TiffMaker m(false);
    IgcFfTiff& f = openBytes(Chain(m, {Grey(m, 1000, 480, 0)}));
    ASSERT_EQ(IgcXY(1000, 240), f.tileDim(IgcPow2()));
    EXPECT_TRUE(f.hasTile(IgcUnitSquare(0, 0), IgcPow2()));
    EXPECT_TRUE(f.hasTile(IgcUnitSquare(0, 1), IgcPow2()));
    // Tile 2 would start at row 480, just past the last row of the image.
    EXPECT_FALSE(f.hasTile(IgcUnitSquare(0, 2), IgcPow2()));
}

TEST(IgcFfTiffKeys, DefaultsWithoutItems)
{
    // Without an item the answer follows from the tile size. 96 x 96 shows that being square with
    // sides that are multiples of 16 is not enough.
    EXPECT_TRUE(IgcFfTiff_IsTiled(nullptr, IgcXY(256, 256)));
    EXPECT_FALSE(IgcFfTiff_IsTiled(nullptr, IgcXY(256, 128)));
    EXPECT_FALSE(IgcFfTiff_IsTiled(nullptr, IgcXY(96, 96)));
    // The default depends on the compression passed in: 1 (none) gives true, 5 (LZW) and 7 (JPEG)
    // give false.
    EXPECT_TRUE(IgcFfTiff_Preallocate(nullptr, 1));
    EXPECT_FALSE(IgcFfTiff_Preallocate(nullptr, 5));
    EXPECT_FALSE(IgcFfTiff_Preallocate(nullptr, 7));
    EXPECT_EQ(IgcXY(128, 128), IgcFfTiff_TileDim(nullptr));
    EXPECT_EQ(1, IgcFfTiff_Compression(nullptr));
    EXPECT_EQ(75, IgcFfTiff_JpegQuality(nullptr));
    EXPECT_FALSE(IgcFfTiff_JpegTilesIncludeTables(nullptr));
    EXPECT_EQ(0, IgcFf_TiffExtraSample_(nullptr));
    EXPECT_EQ(0, IgcFfTiff_MinScale(nullptr).n());
    EXPECT_EQ(0, IgcFfTiff_MaxScale(nullptr).n());
    EXPECT_FALSE(IgcFfTiff_IccProfile(nullptr));
}

TEST(IgcFfTiffKeys, ItemsOverrideTheDefaults)
{
    IgcSmartPointer<IgcBag> const bag = IgcBag::Create();
    bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffPreallocate), false));
    bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffIsTiled), true));
    bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), 7));
    // Each item set above beats the default: compression 1 alone would give true, and 96 x 96
    // alone would not be tiled.
    EXPECT_FALSE(IgcFfTiff_Preallocate(bag.get(), 1));
    EXPECT_TRUE(IgcFfTiff_IsTiled(bag.get(), IgcXY(96, 96)));
    EXPECT_EQ(7, IgcFfTiff_Compression(bag.get()));
}

TEST_F(IgcFfTiffLevel, ConstructionSetsTheAlphaFlags)
{
    // This object is never opened, so the flags are those of the constructor and there is no file.
    IgcFfTiff f;
    EXPECT_FALSE(f.hasAlpha());
    EXPECT_TRUE(f.doAlpha());
    EXPECT_FALSE(f.file_());
}

TEST_F(IgcFfTiffLevel, DestructionPostsAFailedFlushAndCompletes)
{
    // Empties the queue so that the Poll below can return only what this test posts.
    IgcException::Flush();
    TiffMaker m(false);
    openBytes(Chain(m, {Grey(m, 8, 8, 0)}), nullptr, true);
    // Changing a tag gives the destructor something to write back.
    ff->hackTiffDir(IgcPow2())->software_.set("changed");
    // Set after opening and just before destruction, so that the flush is what meets the failing
    // write.
    mem->writesLeft = 0;
    // The destructor must post the failure instead of letting it out, since an exception leaving a
    // destructor ends the program by default.
    ff.reset();
    IgcSmartPointerConst<IgcException> const posted = IgcException::Poll();
    ASSERT_TRUE(posted);
    EXPECT_NE(std::string::npos, std::string(posted->what()).find("mem.tif")) << posted->what();
    IgcException::Flush();
}

}  // namespace
