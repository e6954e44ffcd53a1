// The image files of PNG, Scitex CT, PICT and PSD: files made by other tools
// read through tiles on the workers, files written strip by strip in the
// order saveNext_ hands out and read back by other tools, the strip
// geometry, the refusals and the save policies.

#include "ImfFileStripKit.h"

#include "ImfFile/ImfFilePict.h"
#include "ImfFile/ImfFilePng.h"
#include "ImfFile/ImfFilePsd.h"
#include "ImfFile/ImfFileSct.h"

#include "IgcFf/IgcFfException.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfTileAddrSpatialList.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace ImfFileStripKit;
using IgcFfFormatKit::NoThrow;
using IgcFfFormatKit::OpenWrite;
using ImfFileTestKit::WritePpm;
using ImfFileTestKit::WriteSct;

namespace {

// One row of the format tables. The open and create pointers let a test loop over formats without
// naming their classes, and name is only for messages. The suffix also serves as the identity: the
// helpers below compare it as a pointer, not as text, so a Format has to be one of the four
// constants or a copy of one.
struct Format {
    char const* name;
    char const* suffix;
    ImfFile::Ptr (*open)(IgcFileRaw*);
    ImfFile::Ptr (*create)(IgcFileRaw*, IgcBag const*);
};

template <class F>
Format Of(char const* name, char const* suffix)
{
    return {name, suffix, [](IgcFileRaw* f) -> ImfFile::Ptr { return F::Open(f); },
            [](IgcFileRaw* f, IgcBag const* b) -> ImfFile::Ptr { return F::Create(f, b); }};
}

Format const Png = Of<ImfFilePng>("PNG", "png");
Format const Sct = Of<ImfFileSct>("Scitex CT", "sct");
Format const Pict = Of<ImfFilePict>("PICT", "pict");
Format const Psd = Of<ImfFilePsd>("PSD", "psd");

// The file of the format that another tool makes of the picture.
std::string MakeWithTool(Format const& f, std::string const& dir, std::string const& stem, int w, int h, Bytes const& rgb,
                         char const* psdCompression = "none")
{
    std::string const ppm = dir + "/" + stem + ".ppm", out = dir + "/" + stem + "." + f.suffix;
    WritePpm(ppm, IgcXY(w, h), rgb);
    if (f.suffix == Png.suffix) {
        IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run("{ /usr/bin/pnmtopng " + ppm + " > " + out + "; }");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not
        // compile in a function that returns one. A failed tool is therefore reported here and the
        // path is returned all the same.
        EXPECT_EQ(0, r.status) << r.out;
    } else if (f.suffix == Sct.suffix) {
        WriteSct(out, w, h, rgb);
    } else if (f.suffix == Pict.suffix) {
        IgcFfTestKit::ImageMagick(ppm + " -depth 8 -compress none PICT:" + out);
    } else {
        IgcFfTestKit::ImageMagick(ppm + " -depth 8 -compress " + psdCompression + " PSD:" + out);
    }
    return out;
}

// Another tool's decode of a file of the format into 8-bit RGB.
Bytes DecodeWithTool(Format const& f, std::string const& path)
{
    if (f.suffix == Png.suffix)
        return IgcFfFormatKit::PillowRgb(path);
    // The prefix tells ImageMagick which decoder to use, so the choice does not hang on the file
    // name. PNG has left by the Pillow branch already, and whatever is neither Sct nor Pict is
    // taken for PSD.
    std::string const prefix = f.suffix == Sct.suffix ? "SCT:" : f.suffix == Pict.suffix ? "PICT:" : "PSD:";
    // A PSD's first image is the merged one.
    std::string const which = f.suffix == Psd.suffix ? "[0]" : "";
    return IgcFfFormatKit::MagickRgb(prefix + path + which);
}

class ImfFileStripFormats : public FileTest {};

}  // namespace

// ---- reading ------------------------------------------------------------------

TEST_F(ImfFileStripFormats, FilesOfOtherToolsReadThroughTheirTiles)
{
    // An area of 300 pixels at a width of 37 allows 300 / 37 = 8 rows, which the strip formats
    // raise to 16. The 41 rows then fall into strips of 16, 16 and 9, so the read crosses strip
    // borders and ends on a short strip.
    SmallStrips();
    int const w = 37, h = 41;
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(w, h));
    struct Case {
        Format f;
        // Both the compression given to the tool and part of the file's stem: in_none and in_RLE
        // keep the two PSD files apart.
        char const* psd;
        IgcXY tile;
    } const cases[] = {
        // The PNG reader decodes from the top only: one tile, whatever the size.
        {Png, "none", IgcXY(37, 41)},
        {Sct, "none", IgcXY(37, 16)},
        {Pict, "none", IgcXY(37, 16)},
        {Psd, "none", IgcXY(37, 16)},
        {Psd, "RLE", IgcXY(37, 16)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.f.name) + " " + c.psd);
        std::string const path = MakeWithTool(c.f, dir_, std::string("in_") + c.psd, w, h, rgb, c.psd);
        // Checks the input with a second decoder before our reader sees it. ASSERT ends the test
        // on a bad fixture, which would otherwise look like a reading error.
        ASSERT_EQ(rgb, DecodeWithTool(c.f, path)) << "the fixture is not the picture";
        ImfFile::Ptr const file = c.f.open(ImfTestOpenRead(path).get());
        EXPECT_EQ(c.tile, file->tileDim(1.0));
        EXPECT_EQ(c.tile, file->tileDim(0.5));
        EXPECT_EQ(rgb, ReadThroughTiles(file));
    }
}

TEST_F(ImfFileStripFormats, ALargePngIsStillOneTile)
{
    // 700 x 600 is beyond the largest strip area the others keep whole.
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(700, 600));
    std::string const path = MakeWithTool(Png, dir_, "big", 700, 600, rgb);
    ImfFile::Ptr const png = Png.open(ImfTestOpenRead(path).get());
    EXPECT_EQ(IgcXY(700, 600), png->tileDim(1.0));
    EXPECT_EQ(rgb, ReadThroughTiles(png));

    std::string const psdPath = MakeWithTool(Psd, dir_, "big", 700, 600, rgb);
    // Without SmallStrips the module's own area limits apply, and they split 700 x 600 into more
    // than one strip. Just the upper bound is tested, so the exact height may follow those limits.
    EXPECT_LT(Psd.open(ImfTestOpenRead(psdPath).get())->tileDim(1.0).y, 600);
}

TEST_F(ImfFileStripFormats, TenRowsAreOneStripOfTenRows)
{
    // Ten rows are fewer than the 16 that strips are raised to, so the strip stops at the image
    // height instead of reaching past it.
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(23, 10));
    for (Format const& f : {Sct, Pict, Psd}) {
        SCOPED_TRACE(f.name);
        ImfFile::Ptr const file = f.open(ImfTestOpenRead(MakeWithTool(f, dir_, "ten", 23, 10, rgb)).get());
        EXPECT_EQ(IgcXY(23, 10), file->tileDim(1.0));
        EXPECT_EQ(IgcXY(23, 10), file->tileDim(0.25));
    }
}

TEST_F(ImfFileStripFormats, RectanglesAtAScaleRoundOutwardAfterTheCornersSwap)
{
    // Odd sides leave fractions to round: at 0.5 they are 50.5 x 25.5 and become 51 x 26, at 0.25
    // they are 25.25 x 12.75 and become 26 x 13.
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(101, 51));
    struct Case {
        double scale;
        IgcRect want;
    } const cases[] = {
        {1.0, IgcRect(IgcXY(0, 0), IgcXY(101, 51))},
        {0.5, IgcRect(IgcXY(0, 0), IgcXY(51, 26))},
        {0.25, IgcRect(IgcXY(0, 0), IgcXY(26, 13))},
        {-1.0, IgcRect(IgcXY(-101, -51), IgcXY(0, 0))},
        // Rounded before the swap this would be (-50, -25)-(0, 0).
        {-0.5, IgcRect(IgcXY(-51, -26), IgcXY(0, 0))},
    };
    for (Format const& f : {Png, Sct, Pict, Psd}) {
        ImfFile::Ptr const file = f.open(ImfTestOpenRead(MakeWithTool(f, dir_, "r", 101, 51, rgb)).get());
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(c.scale));
            EXPECT_EQ(c.want, file->rect(c.scale));
        }
        // rect answers for scales the file does not hold as well; hasScale is what tells them
        // apart.
        EXPECT_TRUE(file->hasScale(1.0));
        EXPECT_FALSE(file->hasScale(0.5));
    }
}

// ---- writing ------------------------------------------------------------------

TEST_F(ImfFileStripFormats, WrittenStripsReadBackThroughOtherToolsAndOurselves)
{
    SmallStrips();
    int const w = 37, h = 41;
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(w, h));
    for (Format const& f : {Png, Sct, Pict, Psd}) {
        SCOPED_TRACE(f.name);
        std::string const path = this->path(std::string("out.") + f.suffix);
        IgcSmartPointer<IgcBag> const bag = ImageBag(IgcXY(w, h), IrsPixelType(Irs::RGB), IgcFXY(72, 72));
        ImfFile::Ptr const file = f.create(OpenWrite(path).get(), bag.get());
        // Created, every one of them writes strips of the constrained height.
        ASSERT_EQ(IgcXY(w, 16), file->tileDim(1.0));
        std::vector<int> const rows = RowsAtScale1(SaveThroughTiles(file, w, h, rgb));
        EXPECT_EQ((std::vector<int>{0, 1, 2}), rows) << "strips reach the writer top to bottom";
        // SaveThroughTiles leaves out writeFinalize, so it is called here, after the last strip
        // and before close. Both readers below open the path anew and need the finished file.
        file->writeFinalize();
        file->close();
        // The other tool decodes first, on its own terms: a mistake shared by our writer and our
        // reader would cancel out in the round trip of the next line.
        EXPECT_EQ(rgb, DecodeWithTool(f, path));
        EXPECT_EQ(rgb, ReadThroughTiles(f.open(ImfTestOpenRead(path).get())));
    }
}

TEST_F(ImfFileStripFormats, SavingOntoAnOpenedFile)
{
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(9, 5));
    // The Unsupported message template is "Unsupported: %s".
    for (auto const& [f, message] : {std::pair{Png, "Unsupported: Save onto existing Png file"},
                                     {Sct, "Unsupported: Save onto existing Sct file"},
                                     {Pict, "Unsupported: Save onto existing Pict file"}}) {
        SCOPED_TRACE(f.name);
        std::string const path = MakeWithTool(f, dir_, "onto", 9, 5, rgb);
        std::string const before = IgcFfTestKit::ReadAll(path);
        ImfFile::Ptr const file = f.open(ImfTestOpenRead(path).get());
        // The whole message is compared, so the template and the format's own text are both
        // pinned. Afterwards the open file must still be read-only and the bytes on disk
        // unchanged.
        EXPECT_EQ(message, ImfTestRaises<IgcEx_Unsupported>([&] { file->setWriteable(); }));
        EXPECT_FALSE(file->fileRaw()->isWriteable());
        EXPECT_EQ(before, IgcFfTestKit::ReadAll(path));
    }
    {
        std::string const path = MakeWithTool(Psd, dir_, "rle", 9, 5, rgb, "RLE");
        ImfFile::Ptr const file = Psd.open(ImfTestOpenRead(path).get());
        // Row lengths in an RLE file depend on the pixels, so new rows need not fit where the old
        // ones were. The refusal comes as PSD's own exception type, unlike the three above.
        EXPECT_EQ("Unsupported: Photoshop compressed save",
                  ImfTestRaises<IgcFfPsdEx_Unsupported>([&] { file->setWriteable(); }));
    }
    // An uncompressed PSD becomes writable and takes new strips in place.
    std::string const path = MakeWithTool(Psd, dir_, "raw", 9, 5, rgb);
    ImfFile::Ptr const file = Psd.open(ImfTestOpenRead(path).get());
    NoThrow([&] { file->setWriteable(); });
    EXPECT_TRUE(file->fileRaw()->isWriteable());
    // Every sample changes, since v = 255 - v has no whole-number solution. A sample left from the
    // old picture would therefore show in the final comparison.
    Bytes other = rgb;
    for (uint8_t& v : other)
        v = uint8_t(255 - v);
    SaveThroughTiles(file, 9, 5, other);
    file->close();
    EXPECT_EQ(other, DecodeWithTool(Psd, path));
}

TEST_F(ImfFileStripFormats, WritingIntoAFileOnlyReadIsRefused)
{
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(9, 5));
    for (Format const& f : {Png, Sct, Pict, Psd}) {
        SCOPED_TRACE(f.name);
        std::string const path = MakeWithTool(f, dir_, "ro", 9, 5, rgb);
        std::string const before = IgcFfTestKit::ReadAll(path);
        ImfFile::Ptr const file = f.open(ImfTestOpenRead(path).get());
        // Any IgcEx_LogicError will do, since the text is compared only with the one that stands
        // for nothing having been thrown. Reading the bytes before and after shows that the
        // refusal left the file on disk as it was.
        EXPECT_NE("no exception", ImfTestRaises<IgcEx_LogicError>([&] { SaveThroughTiles(file, 9, 5, rgb); }));
        EXPECT_EQ(before, IgcFfTestKit::ReadAll(path));
    }
}

// ---- pixel types and save policies -----------------------------------------------

TEST(ImfFileStripTypes, AdjustPixelTypeFollowsEachFormat)
{
    using enum Irs::PixelTypeId;
    struct Case {
        char const* name;
        bool (*adjust)(IrsPixelType&);
        Irs::PixelTypeId in, out;
        // What adjust returns, while the type itself is changed in place. It cannot be worked out
        // from in and out: PNG answers true for CMYK to RGB and PICT answers false for the same
        // change.
        bool lossy;
    } const cases[] = {
        {"PNG", ImfFilePng::AdjustPixelType, CMYK, RGB, true},
        {"PNG", ImfFilePng::AdjustPixelType, CMYK16, RGB16, true},
        {"PNG", ImfFilePng::AdjustPixelType, BW16, BW16, false},
        {"PICT", ImfFilePict::AdjustPixelType, CMYK, RGB, false},
        {"PICT", ImfFilePict::AdjustPixelType, CMYK16, RGB, true},
        {"Scitex CT", ImfFileSct::AdjustPixelType, CMYK, CMYK, false},
        {"Scitex CT", ImfFileSct::AdjustPixelType, CMYK16, CMYK, true},
        {"PSD", ImfFilePsd::AdjustPixelType, CMYK, CMYK, false},
        {"PSD", ImfFilePsd::AdjustPixelType, CMYK16, CMYK16, false},
        {"PSD", ImfFilePsd::AdjustPixelType, BGR, BGR, false},
    };
    for (Case const& c : cases) {
        IrsPixelType t(c.in);
        SCOPED_TRACE(::testing::Message() << c.name << " " << IrsPixelType(c.in));
        EXPECT_EQ(c.lossy, c.adjust(t));
        EXPECT_EQ(IrsPixelType(c.out), t);
    }
}

TEST_F(ImfFileStripFormats, SaveNextHandsOutTilesAsEachFormatAllows)
{
    // Two addresses in row 0 and one in row 1: a row batch takes both of
    // row 0, a single hand-out only the first.
    struct Case {
        Format f;
        // Tiles still under way. With none, PNG gives one tile and the others a row of two; with
        // one, PNG, Scitex CT and PICT give nothing. PSD still gives a row with 3 under way and
        // stops at 4.
        int runsRemaining;
        int moved;
    } const cases[] = {
        {Png, 0, 1}, {Png, 1, 0}, {Sct, 0, 2}, {Sct, 1, 0}, {Pict, 0, 2},
        {Pict, 1, 0}, {Psd, 0, 2}, {Psd, 3, 2}, {Psd, 4, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.f.name) + " with " + std::to_string(c.runsRemaining) + " under way");
        IgcSmartPointer<IgcBag> const bag = ImageBag(IgcXY(8, 40), IrsPixelType(Irs::RGB), IgcFXY(72, 72));
        ImfFile::Ptr const file =
            c.f.create(OpenWrite(path(std::string("n.") + c.f.suffix)).get(), bag.get());
        ImfTileAddrSpatialHashList remaining, batch;
        // The lower right corner is exclusive: (0, 0)-(2, 1) holds the squares (0, 0) and (1, 0),
        // and (0, 1)-(1, 2) just (0, 1). The 4 x 16 tile size is set by hand rather than taken
        // from tileDim.
        remaining.add(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(2, 1))), IgcXY(4, 16), 1.0);
        remaining.add(IgcRectArea(IgcRect(IgcXY(0, 1), IgcXY(1, 2))), IgcXY(4, 16), 1.0);
        file->saveNext(batch, remaining, c.runsRemaining);
        EXPECT_EQ(c.moved, batch.count());
        EXPECT_EQ(3 - c.moved, remaining.count());
        if (c.moved > 0) {
            EXPECT_EQ(IgcUnitSquare(0, 0), batch.first()->xy());
        }
        ImfTileAddrSpatialHashList empty;
        // The batch still holds the tiles of the first call, so an equal count shows both that
        // nothing was added and that saveNext does not clear it.
        file->saveNext(batch, empty, 0);
        EXPECT_EQ(c.moved, batch.count()) << "nothing comes of an empty list";
    }
}

TEST_F(ImfFileStripFormats, AFileOfAnotherKindLeavesTheConstructorByTheReadersException)
{
    // A PNG made by a tool, opened as each of the others (and a text as a PNG).
    std::string const png = MakeWithTool(Png, dir_, "other", 9, 5, ImfFileTestKit::Picture(IgcXY(9, 5)));
    IgcFfTestKit::WriteAll(path("text.png"), std::string(600, 'x'));
    struct Case {
        Format f;
        std::string file;
    } const cases[] = {{Sct, png}, {Pict, png}, {Psd, png}, {Png, path("text.png")}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.f.name);
        std::string const what = ImfTestRaises<IgcException>([&] { c.f.open(ImfTestOpenRead(c.file).get()); });
        EXPECT_NE("no exception", what);
        EXPECT_EQ(std::string::npos, what.find("wrong kind")) << what;
    }
}

TEST_F(ImfFileStripFormats, APngOrPictBeingWrittenIsNotReadFrom)
{
    // Their libraries' write state holds nothing a read could use; Scitex CT
    // and PSD rows are read back from where they were written.
    for (Format const& f : {Png, Pict}) {
        SCOPED_TRACE(f.name);
        ImfFile::Ptr const file = f.create(OpenWrite(path(std::string("w.") + f.suffix)).get(),
                                           ImageBag(IgcXY(9, 5), IrsPixelType(Irs::RGB), IgcFXY(72, 72)).get());
        // ReadFailure joins the messages of the exception and its causes, so the text is found at
        // whatever depth it was raised.
        EXPECT_NE(std::string::npos, ReadFailure(file).find("is being written, not read"));
    }
}
