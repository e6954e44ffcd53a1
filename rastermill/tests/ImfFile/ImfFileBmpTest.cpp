// BMP and PCX image files: strips from the engine's tile limits, the BMP's
// tile order from its row storage, refusals, and strips read and written on
// the scheduler against files and decodes of outside tools.

#include "ImfFileTestKit.h"

#include "ImfFile/ImfFileBmp.h"
#include "ImfFile/ImfFilePcx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace ImfFileTestKit;
using IgcFfTestKit::ReadAll;
using IgcFfTestKit::WriteAll;

// Assembles the value byte by byte, so the result doesn't depend on the host's byte order. Nothing
// checks the length: the caller must have at + 3 inside the string.
uint32_t Le32(std::string const& s, size_t at)
{
    // Each char goes through uint8_t first. Where char is signed, a byte such as 0xEC would
    // otherwise widen to 0xFFFFFFEC and flood the higher bytes with ones.
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// A 24-bit bottom-up BMP turned top-down: rows reversed, height negated.
std::string TopDown(std::string bmp)
{
    // The BMP headers hold the offset of the pixel rows at byte 10, the width at 18 and the height
    // at 22. The input must have a positive height, meaning bottom-up rows; a negative one would
    // leave the loop with nothing to do.
    uint32_t const off = Le32(bmp, 10);
    int32_t const w = int32_t(Le32(bmp, 18)), h = int32_t(Le32(bmp, 22));
    // BMP rows are padded to a multiple of four bytes. A width of 9 gives 27 bytes of pixels and
    // (27 + 3) & ~3 = 28 bytes per row; a width of 64 gives 192 and needs no padding.
    size_t const row = (size_t(w) * 3 + 3) & ~size_t(3);
    std::string out = bmp;
    // Rows are read from bmp and written to out. Working within one string would overwrite the
    // upper half before it had been copied to the lower half. Padding moves along with its row.
    for (int32_t y = 0; y < h; ++y)
        out.replace(off + size_t(y) * row, row, bmp, off + size_t(h - 1 - y) * row, row);
    // A negative height marks the rows as stored top first. For 20 rows this is 0xFFFFFFEC, stored
    // below as EC FF FF FF.
    uint32_t const neg = uint32_t(-h);
    for (int i = 0; i < 4; ++i)
        out[22 + size_t(i)] = char((neg >> (8 * i)) & 0xFF);
    return out;
}

class ImfFileStrips : public IgcFfScratch {
protected:
    // The picture as a file made by a tool from a PPM of it.
    std::string Made(IgcXY dim, std::string const& tool, std::string const& name)
    {
        // Each call writes pic.ppm anew, so a test can make several files in turn, but only the
        // last picture remains under that name.
        WritePpm(path("pic.ppm"), dim, Picture(dim));
        std::string const out = path(name);
        IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run("{ " + tool + " " + path("pic.ppm") + " > " + out + "; }");
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and can't be used in a
        // function that returns a string. After a failed tool the caller therefore still gets the
        // path and goes on.
        EXPECT_EQ(r.status, 0) << tool << ": " << r.out;
        return out;
    }
    IgcSmartPointer<IgcFileRaw> Write(std::string const& name) { return IgcFfFormatKit::OpenWrite(path(name)); }
    IgcSmartPointer<IgcFileRaw> Read(std::string const& name) { return ImfTestOpenRead(path(name)); }

    // As a member of the fixture it is constructed before each test's body and outlives all the
    // file pointers that are local to that body.
    ImfFileTestModule m;
};

// ---- strips -------------------------------------------------------------------

TEST_F(ImfFileStrips, StripsFollowTheTileLimitsWithAtLeastSixteenRows)
{
    struct Case {
        IgcXY dim;
        int maxArea, preferredArea;
        IgcXY strip;
    };
    // Worked through for the fourth case: 2000 / 64 leaves room for 31 full rows, so 100 rows need
    // four bands. An even split would be 25 rows; the expected height is 26, which leaves 100 - 78
    // = 22 rows for the last strip. In the fifth case the strips hold 16 and 14 rows.
    Case const cases[] = {
        {{40, 12}, 307200, 307200, {40, 12}},      // fewer than 16 rows: one strip
        {{40, 10}, 100, 100, {40, 10}},            // and no split below the image
        {{100, 5000}, 307200, 307200, {100, 2500}},  // two balanced bands
        {{64, 100}, 2000, 2000, {64, 26}},         // four bands of 26
        {{20000, 30}, 1000, 307200, {20000, 16}},  // bands of 10 rows raised to 16
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dim << " " << c.maxArea);
        // Both limits are set before the files are created, so the case's numbers apply whether a
        // file settles its strip height at creation or when asked.
        ImfCore::Test_TileDimMaxArea(c.maxArea);
        ImfCore::Test_TileDimPreferredArea(c.preferredArea);
        IgcXY const bmpDim = IgcXY(c.dim.x, c.dim.y);
        IrsPixelType bgr(Irs::RGB);
        ImfFileBmp::AdjustPixelType(bgr);
        ImfFile::Ptr const files[] = {ImfFileBmp::Create(Write("s.bmp").get(), CreateBag(bmpDim, bgr).get()),
                                      ImfFilePcx::Create(Write("s.pcx").get(),
                                                         CreateBag(bmpDim, IrsPixelType(Irs::RGB)).get())};
        for (ImfFile::Ptr const& f : files) {
            SCOPED_TRACE(f->formatStr());
            // The strip size must be the same at every scale asked, even at scales the file
            // doesn't hold.
            for (double s : {1.0, 0.5, 0.125})
                EXPECT_EQ(f->tileDim(s), c.strip) << s;
        }
    }
}

TEST_F(ImfFileStrips, OneScaleAndOutwardRects)
{
    IrsPixelType bgr(Irs::RGB);
    ImfFileBmp::AdjustPixelType(bgr);
    // Odd sizes, so that halving gives fractions: 50.5 by 25.5 must grow to 51 by 26. Even sizes
    // couldn't tell rounding outward from truncation.
    IgcXY const dim(101, 51);
    ImfFile::Ptr const files[] = {
        ImfFileBmp::Create(Write("r.bmp").get(), CreateBag(dim, bgr).get()),
        ImfFilePcx::Create(Write("r.pcx").get(), CreateBag(dim, IrsPixelType(Irs::RGB)).get())};
    for (ImfFile::Ptr const& f : files) {
        SCOPED_TRACE(f->formatStr());
        // rect answers for 0.5 although hasScale denies that scale below; the two questions are
        // independent.
        EXPECT_EQ(f->rect(0.5), IgcRect(IgcXY(0, 0), IgcXY(51, 26)));
        EXPECT_EQ(f->rect(1.0), IgcRect(IgcXY(0, 0), dim));
        EXPECT_TRUE(f->hasScale(1.0));
        EXPECT_FALSE(f->hasScale(0.5));
        EXPECT_FALSE(f->isMultiRes());
    }
}

// ---- order and refusals -----------------------------------------------------------

TEST_F(ImfFileStrips, TheBmpOrderFollowsItsRowStorage)
{
    std::string const bottomUp = Made(IgcXY(9, 20), "/usr/bin/ppmtobmp -bpp=24", "up.bmp");
    // Both files hold the same picture and differ only in row storage and the sign of the height,
    // so a different answer from order() can come only from those.
    WriteAll(path("down.bmp"), TopDown(ReadAll(bottomUp)));
    EXPECT_FALSE(ImfFileBmp::Open(Read("up.bmp").get())->order().increasingY());
    EXPECT_TRUE(ImfFileBmp::Open(Read("down.bmp").get())->order().increasingY());
    IrsPixelType bgr(Irs::RGB);
    ImfFileBmp::AdjustPixelType(bgr);
    ImfFile::Ptr const created = ImfFileBmp::Create(Write("new.bmp").get(), CreateBag(IgcXY(9, 20), bgr).get());
    // A newly created BMP takes the bottom-up order, like the tool's file, so saving starts with
    // the lowest strip.
    ImfTileAddrSpatialOrder const o = created->order();
    EXPECT_FALSE(o.increasingY());
    EXPECT_TRUE(o.isHorz() && o.increasingX());
    EXPECT_EQ(o.index(), -1);
    // A PCX keeps the default order.
    Made(IgcXY(9, 20), "/usr/bin/ppmtopcx", "p.pcx");
    EXPECT_TRUE(ImfFilePcx::Open(Read("p.pcx").get())->order().increasingY());
}

TEST_F(ImfFileStrips, SaveNextPolicies)
{
    IrsPixelType bgr(Irs::RGB);
    ImfFileBmp::AdjustPixelType(bgr);
    ImfFile::Ptr const bmp = ImfFileBmp::Create(Write("n.bmp").get(), CreateBag(IgcXY(9, 20), bgr).get());
    ImfFile::Ptr const pcx = ImfFilePcx::Create(Write("n.pcx").get(), CreateBag(IgcXY(9, 20), IrsPixelType(Irs::RGB)).get());
    struct Case {
        ImfFile* file;
        int runsRemaining;
        int moved;
    };
    // The cases sit on both sides of each limit: the BMP still moves tiles with 3 runs remaining
    // and stops at 4, while the PCX moves them only at 0.
    Case const cases[] = {{bmp.get(), 0, 2}, {bmp.get(), 3, 2}, {bmp.get(), 4, 0},
                          {pcx.get(), 0, 2}, {pcx.get(), 1, 0}, {pcx.get(), 3, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file->formatStr() << " " << c.runsRemaining);
        // Built afresh for every case because saveNext takes tiles out of one list and puts them
        // into the other. Two of the three tiles share a y of 0; a count of 2 shows that one call
        // moves part of the list, not all of it.
        ImfTileAddrSpatialHashList batch, remaining;
        for (IgcUnitSquare const p : {IgcUnitSquare(0, 0), IgcUnitSquare(1, 0), IgcUnitSquare(0, 1)})
            remaining.push_(ImfTAS_HL_Key(ImfTileAddrSpatial(1.0, p, IgcXY(9, 16))));
        c.file->saveNext(batch, remaining, c.runsRemaining);
        EXPECT_EQ(batch.count(), c.moved);
    }
}

TEST_F(ImfFileStrips, APcxIsNeverSavedOntoAndAnswersNoDpi)
{
    WritePpm(path("pic.ppm"), IgcXY(9, 20), Picture(IgcXY(9, 20)));
    IgcFfTestKit::ImageMagick(path("pic.ppm") + " -density 300 -units PixelsPerInch -depth 8 -compress RLE " +
                              "pcx:" + path("d.pcx"));
    ImfFilePcx::Ptr const opened = ImfFilePcx::Open(Read("d.pcx").get());
    EXPECT_EQ(opened->format_().dpi(), IgcFXY(300.0, 300.0));  // the file holds a resolution
    EXPECT_EQ(opened->dpi(), IgcFXY(0.0, 0.0));
    ImfFile::Ptr const created = ImfFilePcx::Create(Write("c.pcx").get(), CreateBag(IgcXY(9, 20), IrsPixelType(Irs::RGB)).get());
    // The cast gives both list elements one type, without which the loop's braced list can't be
    // deduced. Opened and newly created files must refuse alike.
    for (ImfFile* f : {static_cast<ImfFile*>(opened.get()), created.get()})
        EXPECT_EQ(ImfTestRaises<IgcEx_Unsupported>([&] { f->setWriteable(); }), "Unsupported: Save onto existing Pcx file");
}

TEST_F(ImfFileStrips, ABmpAnswersItsFormatsDpiAndCanBeSavedOnto)
{
    WritePpm(path("pic.ppm"), IgcXY(9, 20), Picture(IgcXY(9, 20)));
    IgcFfTestKit::ImageMagick(path("pic.ppm") + " -density 300 -units PixelsPerInch -depth 8 -compress none " +
                              "bmp3:" + path("d.bmp"));
    // Opened for ReadWrite because setWriteable is called on this file below.
    ImfFileBmp::Ptr const f = ImfFileBmp::Open(IgcFileRaw::FindCreate(IgcFilePath(path("d.bmp").c_str()), IgcIo::ReadWrite).get());
    EXPECT_EQ(f->dpi(), f->format_().dpi());
    // BMP stores its resolution as whole pixels per metre: 300 dpi is 11811.02, stored as 11811,
    // which reads back as about 299.9994. Hence a tolerance and not equality.
    EXPECT_NEAR(f->dpi().x, 300.0, 0.1);
    IgcFfFormatKit::NoThrow([&] { f->setWriteable(); });
}

// ---- reading and writing strips on the scheduler -------------------------------------

struct FileCase {
    char const* name;
    char const* tool;           // makes the file from the picture's PPM
    char const* decoder;        // netpbm's decoder of the format
    bool bmp;
    bool topDown;
};

TEST_F(ImfFileStrips, TilesReadWhatToolsWrite)
{
    ImfCore::Test_TileDimMaxArea(2000);
    ImfCore::Test_TileDimPreferredArea(2000);
    IgcXY const dim(64, 100);  // four strips of 26 rows
    FileCase const cases[] = {
        {"up.bmp", "/usr/bin/ppmtobmp -bpp=24", "bmptopnm", true, false},
        {"down.bmp", "/usr/bin/ppmtobmp -bpp=24", "bmptopnm", true, true},
        {"p24.pcx", "/usr/bin/ppmtopcx -24bit", "pcxtoppm", false, false},
        {"p8.pcx", "/usr/bin/ppmtopcx -8bit", "pcxtoppm", false, false},
    };
    for (FileCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const file = Made(dim, c.tool, c.name);
        if (c.topDown)
            WriteAll(file, TopDown(ReadAll(file)));
        Bytes const want = ToolPpm(c.decoder, file);
        // Guards the inputs before the reader is tested: it proves that the tool lost no colours,
        // also in the 8-bit file, and that TopDown kept the picture upright.
        ASSERT_EQ(want, Picture(dim));
        ImfFile::Ptr const f = c.bmp ? ImfFile::Ptr(ImfFileBmp::Open(Read(c.name).get()))
                                     : ImfFile::Ptr(ImfFilePcx::Open(Read(c.name).get()));
        ASSERT_EQ(f->tileDim(1.0), IgcXY(64, 26));
        ImfTestFileState::Ptr const state = ImfTestFileState::Create(f.get());
        // Qualified because the bare name ReadAll is the using-declaration's function, which reads
        // a whole file from a path.
        EXPECT_EQ(ImfFileTestKit::ReadAll(*state, dim), want);
        // Sorted because the order of decoding isn't under test here. Comparing the full list
        // still catches a strip that was skipped or decoded twice.
        std::vector<int> strips = state->decoded();
        std::sort(strips.begin(), strips.end());
        EXPECT_EQ(strips, (std::vector<int>{0, 1, 2, 3}));
        // One strip by itself.
        IgcSmartPointer<ImfTile> t;
        // A fresh state, so that strip 2 isn't already there from the full read. It covers rows 2
        // * 26 = 52 up to, but not including, 78.
        ImfTestFileState::Ptr const again = ImfTestFileState::Create(f.get());
        ASSERT_EQ(Compute(again->strip(2), &t), "");
        EXPECT_EQ(Rgb(t->ras()), Rows(want, dim.x, 52, 78));
    }
}

TEST_F(ImfFileStrips, StripsWrittenInSaveOrderRoundTrip)
{
    ImfCore::Test_TileDimMaxArea(2000);
    ImfCore::Test_TileDimPreferredArea(2000);
    IgcXY const dim(64, 100);
    Bytes const picture = Picture(dim);
    struct Case {
        char const* name;
        bool bmp;
        char const* decoder;
        std::vector<int> order;
    };
    // The BMP is written bottom strip first.
    Case const cases[] = {{"w.bmp", true, "bmptopnm", {3, 2, 1, 0}}, {"w.pcx", false, "pcxtoppm", {0, 1, 2, 3}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the lifetime of the bag, the file and its source before other
            // programs open the result.
            IrsPixelType type(Irs::RGB);
            if (c.bmp)
                ImfFileBmp::AdjustPixelType(type);
            else
                ImfFilePcx::AdjustPixelType(type);
            IgcSmartPointer<IgcBag> const bag = CreateBag(dim, type);
            ImfFile::Ptr const f = c.bmp ? ImfFile::Ptr(ImfFileBmp::Create(Write(c.name).get(), bag.get()))
                                         : ImfFile::Ptr(ImfFilePcx::Create(Write(c.name).get(), bag.get()));
            ImfTestLeafPtr const source = PictureLeaf(dim, *f);
            // Save reports the strips in the order they were written. For the BMP that begins with
            // strip 3, the short one with rows 78 to 99, matching its bottom-up storage.
            EXPECT_EQ(Save(*source, *f), c.order);
        }
        // Two outside decoders come before the engine's own reader. With that reader alone, a
        // mistake made the same way in writing and reading would cancel out and pass.
        EXPECT_EQ(ToolPpm(c.decoder, path(c.name)), picture);
        EXPECT_EQ(IgcFfFormatKit::PillowRgb(path(c.name)), picture);
        ImfFile::Ptr const back = c.bmp ? ImfFile::Ptr(ImfFileBmp::Open(Read(c.name).get()))
                                        : ImfFile::Ptr(ImfFilePcx::Open(Read(c.name).get()));
        ImfTestFileState::Ptr const state = ImfTestFileState::Create(back.get());
        EXPECT_EQ(ImfFileTestKit::ReadAll(*state, dim), picture);
    }
}

TEST_F(ImfFileStrips, AFileThatIsNotOfTheFormatIsRefused)
{
    // 300 bytes are more than a BMP's 54 or a PCX's 128 bytes of header, so the refusal has to
    // come from the content and not from a file that is too short. Any message will do, as long as
    // an IgcException is raised.
    WriteAll(path("junk.bin"), std::string(300, 'x'));
    EXPECT_NE(ImfTestRaises<IgcException>([&] { ImfFileBmp::Open(Read("junk.bin").get()); }), "no exception");
    EXPECT_NE(ImfTestRaises<IgcException>([&] { ImfFilePcx::Open(Read("junk.bin").get()); }), "no exception");
}

}  // namespace
