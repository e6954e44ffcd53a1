// The image-file base: its defaults, the wrappers that add something, the
// choice of tiles to save, renaming, the module's start and stop, and the
// format of an image's anchor.

#include "ImfFileTestKit.h"

#include "Igc/IgcCompid.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcIo/IgcFileTime.h"
#include "IgcIo/IgcIoException.h"
#include "ImfCore/ImfImage.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfFile_TileSaver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ImfFileTestKit;

// A format of the tests: the pure operations answered from a bag and an
// optional open file; hasScale_ can be widened; writes are logged.
class BareFile : public ImfFile {
public:
    // file is what fileRaw_ answers. Left out, it is null and the base works on the path alone;
    // given, the test and the BareFile share the open file.
    BareFile(IgcFilePath const& path, IgcSmartPointer<IgcFileRaw> file = {})
        : ImfFile(path, false), file_(std::move(file)) {}

    IgcSmartPointer<IgcBag> props_() override { return bag; }
    IrsPixelType pixelType_() const override { return IrsPixelType(Irs::RGB); }
    // A fixed 101 x 51, odd on both sides so that halving leaves a fraction to round.
    IgcRect rect_(double scale) const override { return ScaledRect(IgcRect(IgcXY(0, 0), IgcXY(101, 51)), scale); }
    void setWriteable_() override {}
    void tileWrite_(ImfTile&) override { log.push_back("write"); }
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override { return file_; }
    bool hasScale_(double scale) const override { return scale == 1.0 || (halfScale && scale == 0.5); }

    IgcSmartPointer<IgcBag> bag;
    bool halfScale = false;
    std::vector<std::string> log;

private:
    IgcSmartPointer<IgcFileRaw> file_;
};

// A format that answers neither tileRead_ nor tileRun_.
class NoReadFile : public BareFile {
public:
    using BareFile::BareFile;
};

// ---- format ---------------------------------------------------------------

TEST(ImfFile, FormatComesFromTheBag)
{
    struct Case {
        // Tells apart no bag at all from a bag without the key; both have to give FF_None. A case
        // with a format needs bag set to true, as the key is put through f.bag.
        bool bag;
        int format;  // -1: the key is absent
        ImfFile::Format want;
        char const* str;
    };
    Case const cases[] = {
        {false, -1, ImfFile::FF_None, "No format"},
        {true, -1, ImfFile::FF_None, "No format"},
        {true, ImfFile::FF_Gif, ImfFile::FF_Gif, "GIF (Graphics Interchange Format)"},
        {true, ImfFile::FF_Bmp, ImfFile::FF_Bmp, "BMP"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bag << " " << c.format);
        BareFile f(IgcFilePath("/nowhere/a.img"));
        if (c.bag)
            f.bag = IgcBag::Create(nullptr);
        if (c.format >= 0)
            f.bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageFileFormat), c.format));
        EXPECT_EQ(f.format(), c.want);
        EXPECT_STREQ(f.formatStr(), c.str);
    }
}

TEST(ImfFile, MultiResolutionFollowsHasScale)
{
    BareFile f(IgcFilePath("/nowhere/a.img"));
    EXPECT_FALSE(f.isMultiRes());
    EXPECT_FALSE(f.saveScale(0.5));
    EXPECT_TRUE(f.saveScale(1.0));
    // Changed on the same object, so the answers have to be worked out at each call. saveScale
    // goes by the scale asked for and not by isMultiRes: 0.25 stays refused while isMultiRes is
    // true.
    f.halfScale = true;
    EXPECT_TRUE(f.isMultiRes());
    EXPECT_TRUE(f.saveScale(0.5));
    EXPECT_FALSE(f.saveScale(0.25));
}

TEST(ImfFile, Defaults)
{
    // Declared before the file and so destroyed after it; the module is up for the file's whole
    // life.
    ImfFileTestModule const m;
    BareFile f(IgcFilePath("/nowhere/a.img"));
    EXPECT_FALSE(f.colorMapRas().hasBuf());
    EXPECT_TRUE(f.colorMapRas().rect().isEmpty());
    EXPECT_EQ(f.dpi(), IgcFXY(0.0, 0.0));
    EXPECT_FALSE(f.hasAlpha());
    EXPECT_EQ(f.maxScale(), 1.0);
    EXPECT_EQ(f.tileEncoding(0.5), 0);
    EXPECT_FALSE(f.treatFileAsPrimary());
    f.treatFileAsPrimary(true);
    EXPECT_FALSE(f.treatFileAsPrimary());
    EXPECT_FALSE(f.loadThumbnailRas(IgcXY(10, 10), {}).hasBuf());
    ImfTileAddrSpatialOrder const o = f.order();
    EXPECT_TRUE(o.isHorz() && o.increasingX() && o.increasingY());
    EXPECT_FALSE(o.isPyramid() || o.increasingS());
    EXPECT_EQ(o.index(), -1);
    // Three dates of now.
    IgcDate const before;
    // With no open file there are no stored times to give, so the base answers the present. before
    // is taken first, and GE allows for both falling on the same clock tick.
    IgcFileTime const t = f.time();
    EXPECT_GE(t.accessed_, before);
    EXPECT_GE(t.created_, before);
    EXPECT_GE(t.modified_, before);
}

TEST(ImfFile, RectsRoundOutward)
{
    BareFile f(IgcFilePath("/nowhere/a.img"));
    EXPECT_EQ(f.rect(0.5), IgcRect(IgcXY(0, 0), IgcXY(51, 26)));
    EXPECT_EQ(f.rect(1.0), IgcRect(IgcXY(0, 0), IgcXY(101, 51)));
    // A negative scale swaps the corners before rounding.
    EXPECT_EQ(f.rect(-1.0), IgcRect(IgcXY(-101, -51), IgcXY(0, 0)));
    // Multiplying gives the corners (0, 0) and (-50.5, -25.5). Swapped first, the lower corner is
    // rounded down to (-51, -26); rounded first, it would lose the half pixel on each axis.
    EXPECT_EQ(f.rect(-0.5), IgcRect(IgcXY(-51, -26), IgcXY(0, 0)));
}

TEST(ImfFile, TileDimFollowsTheTileSizeSetting)
{
    ImfFileTestModule const m;
    BareFile f(IgcFilePath("/nowhere/a.img"));
    EXPECT_EQ(f.tileDim(1.0), IgcXY(128, 128));
    // Set while f exists, and f follows: the base asks for the setting at each call and keeps no
    // copy. The scale plays no part, as 0.25 gives the same size.
    ImfCore::Test_DefaultTileDim(IgcXY(64, 64));
    EXPECT_EQ(f.tileDim(1.0), IgcXY(64, 64));
    EXPECT_EQ(f.tileDim(0.25), IgcXY(64, 64));
}

TEST(ImfFileDeathTest, ReadingWithoutAReadStopsTheProcess)
{
    ImfFileTestModule const m;
    ImfTestLeafPtr const leaf(new ImfTestLeaf(IgcXY(10, 10)));
    leaf->freeze();
    NoReadFile f(IgcFilePath("/nowhere/a.img"));
    IgcSmartPointer<ImfTile> const tile(f.tileCreate_(ImfTestAddr(leaf.get(), 1.0, 0, 0)));
    // EXPECT_DEATH runs the block in a child process and matches the pattern against the child's
    // standard error, so standard output is pointed there. The flush comes first: text still
    // buffered from before would otherwise land in front of the stop's message, and the ^ anchor
    // would no longer match.
    EXPECT_DEATH(
        {
            std::fflush(stdout);
            dup2(2, 1);  // the stop writes to standard output
            f.tileRun_(*tile, {}, {});
        },
        "^Unrecoverable condition at ImfFile\\.cpp");
}

// ---- the choice of tiles to save --------------------------------------------

// A list of addresses of rows given, one address per entry, column i of its
// row at scale 1.
void Fill(ImfTileAddrSpatialHashList& list, std::vector<int> const& rows)
{
    // The next free column of each row, so that repeated rows become neighbours: rows 0, 0, 1 give
    // (0, 0), (1, 0), (0, 1). Row numbers have to lie in 0 to 63, as they index this vector. The
    // addresses keep the order given and are not sorted.
    std::vector<int> column(64, 0);
    for (int r : rows)
        list.push_(ImfTAS_HL_Key(ImfTileAddrSpatial(1.0, IgcUnitSquare(column[size_t(r)]++, r), IgcXY(16, 16))));
}

std::vector<IgcUnitSquare> Squares(ImfTileAddrSpatialHashList const& list)
{
    std::vector<IgcUnitSquare> out;
    for (ImfTAS_HL_Node* n = list.first(); n; n = n->next())
        out.push_back(n->xy());
    return out;
}

TEST(ImfFileSaveNext, TheDefaultMovesOneRowWhenNothingIsUnderWay)
{
    struct Case {
        std::vector<int> rows;
        // With 1 or 5 under way nothing moves. With 0 all leading addresses of the first row move,
        // whatever that row's number is: {2} gives (0, 2).
        int runsRemaining;
        std::vector<IgcUnitSquare> moved;
    };
    Case const cases[] = {
        {{0, 0, 1}, 0, {IgcUnitSquare(0, 0), IgcUnitSquare(1, 0)}},
        {{0, 0, 1}, 1, {}},
        {{0, 0, 1}, 5, {}},
        {{2}, 0, {IgcUnitSquare(0, 2)}},
        {{}, 0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "runs " << c.runsRemaining << " rows " << c.rows.size());
        BareFile f(IgcFilePath("/nowhere/a.img"));
        ImfTileAddrSpatialHashList batch, remaining;
        Fill(remaining, c.rows);
        f.saveNext(batch, remaining, c.runsRemaining);
        EXPECT_EQ(Squares(batch), c.moved);
        EXPECT_EQ(remaining.count(), int(c.rows.size() - c.moved.size()));
    }
}

TEST(ImfFileSaveNext, ARowBatchOfFourContinuesIntoTheNextRowAndEndsWithIt)
{
    ImfTileAddrSpatialHashList batch, remaining;
    Fill(remaining, {0, 0, 1, 1, 1, 2});
    // The count of 4 is a least number, not a limit. Row 0 gives 2 tiles, which is too few, so row
    // 1 is started; its second tile makes 4, but the row is finished and 5 are moved. Row 2 is not
    // begun.
    EXPECT_EQ(ImfFile::getNextRow(batch, remaining, 4), 5);
    EXPECT_EQ(Squares(batch), (std::vector<IgcUnitSquare>{IgcUnitSquare(0, 0), IgcUnitSquare(1, 0),
                                                          IgcUnitSquare(0, 1), IgcUnitSquare(1, 1),
                                                          IgcUnitSquare(2, 1)}));
    EXPECT_EQ(Squares(remaining), std::vector<IgcUnitSquare>{IgcUnitSquare(0, 2)});
}

TEST(ImfFileSaveNext, GetNextOneMovesTheFirstAddressWithItsKey)
{
    ImfTileAddrSpatialHashList batch, remaining;
    Fill(remaining, {3, 3});
    ImfFile::getNextOne(batch, remaining);
    ASSERT_EQ(batch.count(), 1);
    EXPECT_EQ(batch.first()->spatial(), ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 3), IgcXY(16, 16)));
    // The node's hash has to agree with one computed afresh from the address, or a lookup in the
    // new list would miss it.
    EXPECT_EQ(batch.first()->hash(), batch.first()->spatial().hash());
    // Looks the address up by key, which shows that it has left the hash table too and not just
    // the linked order.
    EXPECT_FALSE(remaining.find_(*batch.first()));
    EXPECT_EQ(Squares(remaining), std::vector<IgcUnitSquare>{IgcUnitSquare(1, 3)});
    ImfFile::getNextOne(batch, remaining);
    ImfFile::getNextOne(batch, remaining);  // empty: nothing
    EXPECT_EQ(batch.count(), 2);
    EXPECT_TRUE(remaining.isEmpty());
}

// ---- the asynchronous write ---------------------------------------------------

// A stand-in for the save root: logs the savers it is told of.
class StandInRoot : public ImfFile_SaveRoot {
public:
    // Keeps a reference, so the log must outlive the root. In the test below it belongs to f,
    // which is declared before the root and so destroyed after it.
    explicit StandInRoot(std::vector<std::string>& log) : log_(log) {}
    int run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return RunDone; }
    void notifyCompletion(ImfFile_TileSaver* saver) override
    {
        log_.push_back("complete");
        savers.push_back(saver);
    }
    std::vector<ImfFile_TileSaver*> savers;

private:
    std::vector<std::string>& log_;
};

TEST(ImfFile, AnAsynchronousWriteWritesAndThenTellsTheSaveRoot)
{
    ImfFileTestModule const m;
    ImfTestLeafPtr const leaf(new ImfTestLeaf(IgcXY(10, 10)));
    leaf->freeze();
    BareFile f(IgcFilePath("/nowhere/a.img"));
    IgcSmartPointer<ImfTile> const tile(f.tileCreate_(ImfTestAddr(leaf.get(), 1.0, 0, 0)));
    IgcSmartPointer<StandInRoot> const root(new StandInRoot(f.log));
    IgcSmartPointer<ImfFile_TileSaver> const saver(new ImfFile_TileSaver(root.get(), tile.get()));
    // The base's version does its work before it returns: the log is complete on the next line
    // without any wait. The write has to come first, as the root is to be told of a tile already
    // written.
    f.tileWriteAsync_(*tile, saver.get());
    EXPECT_EQ(f.log, (std::vector<std::string>{"write", "complete"}));
    EXPECT_EQ(root->savers, std::vector<ImfFile_TileSaver*>{saver.get()});
}

// ---- rename, renamed, delete, close ------------------------------------------------

class ImfFileOnDisk : public IgcFfScratch {
protected:
    void SetUp() override
    {
        IgcFfScratch::SetUp();
        IgcFfTestKit::WriteAll(path("a.img"), "abc");
    }
    IgcFilePath at(char const* name) const { return IgcFilePath(path(name).c_str()); }
    bool exists(char const* name) const { return std::filesystem::exists(path(name)); }
    // A member, so the module starts before SetUp and stops after TearDown.
    ImfFileTestModule m;
};

TEST_F(ImfFileOnDisk, RenameWithoutAnOpenFileRenamesOnDiskAndTakesThePath)
{
    BareFile f(at("a.img"));
    f.rename(at("b.img"));
    EXPECT_FALSE(exists("a.img"));
    EXPECT_EQ(IgcFfTestKit::ReadAll(path("b.img")), "abc");
    EXPECT_STREQ(f.fileName(), path("b.img").c_str());
    // The text form.
    f.rename(path("c.img").c_str());
    EXPECT_TRUE(exists("c.img"));
    EXPECT_STREQ(f.filePath().path(), path("c.img").c_str());
}

TEST_F(ImfFileOnDisk, RenamedOnlyTakesThePath)
{
    BareFile f(at("a.img"));
    f.renamed(at("b.img"));
    EXPECT_TRUE(exists("a.img"));
    EXPECT_FALSE(exists("b.img"));
    EXPECT_STREQ(f.fileName(), path("b.img").c_str());
}

TEST_F(ImfFileOnDisk, WithAnOpenFileTheOpenFileFollows)
{
    IgcSmartPointer<IgcFileRaw> const raw = ImfTestOpenRead(path("a.img"));
    BareFile f(at("a.img"), raw);
    f.rename(at("b.img"));
    EXPECT_FALSE(exists("a.img"));
    EXPECT_TRUE(exists("b.img"));
    EXPECT_STREQ(raw->identifier(), path("b.img").c_str());
    EXPECT_STREQ(f.fileName(), path("b.img").c_str());

    // Renamed by someone else: the open file takes the name, the disk stays.
    std::filesystem::rename(path("b.img"), path("c.img"));
    f.renamed(at("c.img"));
    EXPECT_STREQ(raw->identifier(), path("c.img").c_str());
    EXPECT_STREQ(f.fileName(), path("c.img").c_str());
    // The reopen goes by the new name. A rename moves the file's
    // status-change time, so the read succeeds only when that stayed in the
    // cached second; otherwise it is refused as modified, naming the new path.
    char b[3];
    raw->close();
    struct stat st;
    ASSERT_EQ(0, ::stat(path("c.img").c_str(), &st));
    // created_ is compared with the status-change time. It is in milliseconds and st_ctime in
    // seconds, so it is cut to whole seconds: 5999 becomes 5, and a rename at 6000 counts as
    // changed.
    bool const unchanged = raw->time().created_.msec() / 1000 == static_cast<int64_t>(st.st_ctime);
    try {
        raw->read(b, 3, 0);
        EXPECT_TRUE(unchanged);
        EXPECT_EQ(std::string(b, 3), "abc");
    } catch (IgcException* e) {
        // Exceptions are thrown as pointers; IgcAdopt takes over this one so that it is released
        // when held goes out of scope.
        auto const held = IgcAdopt(e);
        EXPECT_FALSE(unchanged);
        ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_ReadFileModifiedWhileClosed const*>(held.get()));
        EXPECT_NE(std::string(held->what()).find(path("c.img")), std::string::npos);
    }
}

TEST_F(ImfFileOnDisk, CloseClosesTheOpenFilesDescriptor)
{
    IgcSmartPointer<IgcFileRaw> const raw = ImfTestOpenRead(path("a.img"));
    BareFile f(at("a.img"), raw);
    ASSERT_GE(raw->fileId(), 0);
    f.close();
    EXPECT_EQ(raw->fileId(), -1);
    f.close();  // closed already: nothing
    BareFile(at("a.img")).close();  // no open file: nothing
    EXPECT_EQ(raw->fileId(), -1);
}

TEST_F(ImfFileOnDisk, AFailedRenameLeavesThePath)
{
    // The target exists already. A plain POSIX rename would replace it silently, so the refusal
    // has to come from our own rename, and the content of b.img is checked to be untouched.
    IgcFfTestKit::WriteAll(path("b.img"), "xyz");
    BareFile f(at("a.img"));
    // A position of 0 means that the message starts with the text; without a match find gives
    // npos, which fails as well.
    EXPECT_EQ(ImfTestRaises<IgcIoEx_RenameFailure>([&] { f.rename(at("b.img")); }).find("Failure to rename file"), 0u);
    EXPECT_STREQ(f.fileName(), path("a.img").c_str());
    EXPECT_EQ(IgcFfTestKit::ReadAll(path("b.img")), "xyz");
}

TEST_F(ImfFileOnDisk, DeleteFileUnlinksThePathAndReportsAFailure)
{
    BareFile f(at("a.img"));
    f.deleteFile();
    EXPECT_FALSE(exists("a.img"));
    EXPECT_EQ(ImfTestRaises<IgcIoEx_DeleteFailure>([&] { f.deleteFile(); }).find("Failure in deleting file"), 0u);
}

// ---- the module -------------------------------------------------------------------

std::vector<std::string>& Steps()
{
    // Record is passed as a plain function and can carry no state, so the steps are kept here.
    static std::vector<std::string> s;
    return s;
}
void Record(char const* step) { Steps().push_back(step); }

TEST(ImfFileModule, TwoGrabsStartOnceAndTheSecondDropStops)
{
    // Set before the first grab to catch every step. The test uses no ImfFileTestModule, because a
    // grab already held would keep the first grab here from starting anything.
    ImfFile_Test_Observer(Record);
    ImfFile_Grab();
    ImfFile_Grab();
    EXPECT_EQ(Steps(), (std::vector<std::string>{"Igc_Grab", "IgcMath_Grab", "IgcIo_Grab", "IgcWork_Grab",
                                                 "Irs_Grab", "IgcTiff_Grab", "IgcFf_Grab", "ImfCore::Grab",
                                                 "init"}));
    EXPECT_TRUE(ImfFile_Test_IsAlive());
    EXPECT_TRUE(ImfCore::Test_IsAlive());
    Steps().clear();
    ImfFile_Drop();
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(ImfFile_Test_IsAlive());
    ImfFile_Drop();
    // Almost the grab order backwards, with one difference: IgcMath is grabbed before IgcIo and is
    // also dropped before it. uninit runs first, while the modules below are still up.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"uninit", "ImfCore::Drop", "IgcFf_Drop", "IgcTiff_Drop",
                                                 "Irs_Drop", "IgcWork_Drop", "IgcMath_Drop", "IgcIo_Drop",
                                                 "Igc_Drop"}));
    EXPECT_FALSE(ImfFile_Test_IsAlive());
    EXPECT_FALSE(ImfCore::Test_IsAlive());
    // An unmatched drop changes nothing.
    Steps().clear();
    ImfFile_Drop();
    EXPECT_TRUE(Steps().empty());
    // Otherwise the modules of later tests would go on adding to Steps.
    ImfFile_Test_Observer(nullptr);
}

TEST(ImfFileModule, TheComponentIdIsListed)
{
    bool found = false;
    for (IgcCompid& id : IgcCompid::Q_())
        found = found || &id == &ImfFileCompid;
    EXPECT_TRUE(found);
}

// ---- the format of an image's anchor ---------------------------------------------------

TEST(ImfFileFormatOf, AnAnchorThatIsNotAFileAnswersItsBagsFormat)
{
    ImfFileTestModule const m;
    for (int format : {-1, int(ImfFile::FF_Png)}) {
        SCOPED_TRACE(format);
        ImfTestLeafPtr const anchor(new ImfTestLeaf(IgcXY(10, 10)));
        if (format >= 0)
            anchor->props().bag()->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageFileFormat), format));
        anchor->freeze();
        ImfTestLeafPtr const op(new ImfTestLeaf);
        // The format is asked of op, which has none of its own, so the answer has to be found by
        // following the attachment to the anchor.
        op->attach(anchor.get());
        op->freeze();
        ImfFile::Format const want = format < 0 ? ImfFile::FF_None : ImfFile::Format(format);
        EXPECT_EQ(ImfFile::FormatOfNode(op.get()), want);
        IgcSmartPointer<ImfImage> const image(new ImfImage(op.get()));
        EXPECT_EQ(ImfFile::FormatOf(image.get()), want);
    }
    EXPECT_EQ(ImfFile::FormatOfNode(nullptr), ImfFile::FF_None);
    EXPECT_EQ(ImfFile::FormatOf(nullptr), ImfFile::FF_None);
}

}  // namespace
