// The EPS image file: another tool's EPS read through strips that each come
// from the main reader once and in order, the preview scale chosen at
// creation, tile dimensions at the writer's scales, files and DCS sets
// written through tiles and read back by Ghostscript and by the object
// itself, rename and delete of a set, and the refusals.

#include "ImfFileStripKit.h"

#include "ImfFile/ImfFileEps.h"

#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfEps.h"
#include "IgcFf/IgcFfException.h"
#include "ImfCore/ImfCore.h"
#include "IgcIo/IgcIoFault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ImfFileStripKit;
using IgcFfFormatKit::NoThrow;
using IgcFfFormatKit::OpenWrite;
using ImfFileTestKit::WritePpm;

namespace {

namespace fs = std::filesystem;

class ImfFileEpsTest : public FileTest {
protected:
    // Pillow's EPS of the picture. Pillow writes hex data under an
    // %ImageData line that says binary (its last number 1); the line is put
    // right (2, hex), which is what Photoshop writes over such data.
    std::string pillowEps(std::string const& stem, int w, int h, Bytes const& rgb)
    {
        std::string const ppm = path(stem + ".ppm"), eps = path(stem + ".eps");
        WritePpm(ppm, IgcXY(w, h), rgb);
        IgcFfTestKit::Tool("/usr/bin/python3",
                           "-c \"import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], 'EPS')\" " +
                               ppm + " " + eps);
        std::string text = IgcFfTestKit::ReadAll(eps);
        std::string const said = "%ImageData: " + std::to_string(w) + " " + std::to_string(h) + " 8 3 0 1 1 ";
        size_t const at = text.find(said);
        EXPECT_NE(std::string::npos, at) << "Pillow's %ImageData line";
        if (at != std::string::npos)
            text[at + said.size() - 2] = '2';
        IgcFfTestKit::WriteAll(eps, text);
        EXPECT_EQ(rgb, render(eps)) << "Ghostscript reads the fixture as the picture";
        return eps;
    }
    // Ghostscript's pixels of an EPS at 72 dpi, one pixel a point.
    Bytes render(std::string const& eps, int channels = 3)
    {
        std::string const out = path(channels == 4 ? "gs.tif" : "gs.ppm");
        IgcFfTestKit::Tool("/usr/bin/gs", std::string("-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=") +
                                              (channels == 4 ? "tiff32nc" : "ppmraw") + " -o " + out + " " + eps);
        return IgcFfFormatKit::PillowRgb(out, channels == 4 ? "CMYK" : "RGB");
    }
    // A bag for a new EPS at 72 dpi; `extra` adds the EPS keys.
    IgcSmartPointer<IgcBag> epsBag(IgcXY dim, Irs::PixelTypeId type, std::function<void(IgcBag&)> extra = {})
    {
        IgcSmartPointer<IgcBag> const b = ImageBag(dim, IrsPixelType(type), IgcFXY(72, 72));
        b->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 1));
        if (extra)
            extra(*b);
        b->freeze();
        return b;
    }
    ImfFileEps::Ptr create(std::string const& name, IgcSmartPointer<IgcBag> const& bag)
    {
        return ImfFileEps::Create(OpenWrite(path(name)).get(), bag.get());
    }
};

void Dcs(IgcBag& b, int level)
{
    b.set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
    b.set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(level)));
}
void Preview(IgcBag& b, double scale)
{
    b.set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsHasTiffPreview), true));
    b.set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_EpsTiffScale), scale));
}
double TiffScaleOf(IgcBag const* b)
{
    auto const* item = IgcBag::GetAs<double>(b, IGC_KEY_ID(IgcKey_EpsTiffScale));
    return item ? item->value : -1.0;
}

}  // namespace

// ---- reading ------------------------------------------------------------------

TEST_F(ImfFileEpsTest, AnotherToolsEpsReadsThroughStripsFromTheMainReaderOnceEach)
{
    SmallStrips();
    int const w = 37, h = 41;
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(w, h));
    ImfFileEps::Ptr const eps = ImfFileEps::Open(ImfTestOpenRead(pillowEps("p", w, h, rgb)).get());
    EXPECT_EQ(IgcXY(w, 16), eps->tileDim(1.0));
    EXPECT_EQ(3, eps->stripCount());
    EXPECT_TRUE(eps->hasScale(1.0));
    EXPECT_FALSE(eps->hasScale(0.5));

    ImfTestFileState::Ptr const leaf = ImfTestFileState::Create(eps.get());
    // The last strip first: the two before it run first, in order.
    EXPECT_EQ(Rows(rgb, w, 3, 32, 41), ReadRows(*leaf, IgcRect(IgcXY(0, 32), IgcXY(w, h))));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), leaf->decoded());
    EXPECT_EQ(3, eps->test_mainReads());
    // Asked again by another state over the file: from the strip's copy,
    // which leaves the main reader where it is.
    ImfTestFileState::Ptr const again = ImfTestFileState::Create(eps.get());
    EXPECT_EQ(Rows(rgb, w, 3, 16, 32), ReadRows(*again, IgcRect(IgcXY(0, 16), IgcXY(w, 32))));
    EXPECT_EQ((std::vector<int>{1}), again->decoded());
    EXPECT_EQ(rgb, ReadRows(*again, IgcRect(IgcXY(0, 0), IgcXY(w, h))));
    EXPECT_EQ(3, eps->test_mainReads());
}

TEST_F(ImfFileEpsTest, ASingleStripReadsAgainAndAgain)
{
    // The EPS reader does not start over at the end: the one strip is read
    // from a copy each time.
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(23, 10));
    ImfFileEps::Ptr const eps = ImfFileEps::Open(ImfTestOpenRead(pillowEps("one", 23, 10, rgb)).get());
    EXPECT_EQ(IgcXY(23, 10), eps->tileDim(1.0));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ImfTestFileState::Ptr const leaf = ImfTestFileState::Create(eps.get());
        EXPECT_EQ(rgb, ReadRows(*leaf, IgcRect(IgcXY(0, 0), IgcXY(23, 10))));
        EXPECT_EQ((std::vector<int>{0}), leaf->decoded());
    }
}

TEST_F(ImfFileEpsTest, TwoStatesOverOneFileReadTheirStripsAtOnce)
{
    SmallStrips();
    int const w = 37, h = 120;
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(w, h));
    ImfFileEps::Ptr const eps = ImfFileEps::Open(ImfTestOpenRead(pillowEps("two", w, h, rgb)).get());
    ASSERT_EQ(8, eps->stripCount());
    ImfTestFileState::Ptr const a = ImfTestFileState::Create(eps.get()), b = ImfTestFileState::Create(eps.get());
    // Each asks for neighbouring strips of the other: the same strips are
    // wanted from the main reader by two tiles at once.
    Bytes ra, rb;
    std::thread ta([&] { ra = ReadRows(*a, IgcRect(IgcXY(0, 0), IgcXY(w, h))); });
    std::thread tb([&] { rb = ReadRows(*b, IgcRect(IgcXY(0, 16), IgcXY(w, h))); });
    ta.join();
    tb.join();
    EXPECT_EQ(rgb, ra);
    EXPECT_EQ(Rows(rgb, w, 3, 16, h), rb);
    EXPECT_EQ(8, eps->test_mainReads());
}

TEST_F(ImfFileEpsTest, AnExistingEpsIsNeverSavedOnto)
{
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(9, 5));
    ImfFileEps::Ptr const opened = ImfFileEps::Open(ImfTestOpenRead(pillowEps("o", 9, 5, rgb)).get());
    ImfFileEps::Ptr const created = create("c.eps", epsBag(IgcXY(9, 5), Irs::RGB));
    for (ImfFileEps* f : {opened.get(), created.get()})
        EXPECT_EQ("Unsupported: Save onto existing eps file", ImfTestRaises<IgcEx_Unsupported>([&] { f->setWriteable(); }));
}

// ---- creation -----------------------------------------------------------------

TEST_F(ImfFileEpsTest, ThePreviewScaleIsChosenAtCreationInABagOfTheFilesOwn)
{
    struct Case {
        char const* name;
        IgcXY dim;
        Irs::PixelTypeId type;
        int dcsLevel;      // 1: not a DCS
        double requested;  // < 0: no preview asked for
        double chosen;     // as the file's properties show it
    } const cases[] = {
        {"DCS halves the request to its composite", IgcXY(100, 80), Irs::CMYK, -1, 1.0, 0.5},
        {"a large DCS halves on to the largest tile", IgcXY(4000, 3000), Irs::CMYK, -1, 1.0, 0.125},
        {"at the largest tile area", IgcXY(640, 480), Irs::RGB, 1, 1.0, 1.0},
        {"one column beyond it", IgcXY(641, 480), Irs::RGB, 1, 1.0, 0.5},
        {"a small request stands", IgcXY(100, 80), Irs::RGB, 1, 0.25, 0.25},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<IgcBag> const bag = epsBag(c.dim, c.type, [&](IgcBag& b) {
            if (c.dcsLevel != 1)
                Dcs(b, c.dcsLevel);
            Preview(b, c.requested);
        });
        ImfFileEps::Ptr const eps = create("pv.eps", bag);
        EXPECT_EQ(c.chosen, TiffScaleOf(eps->props().get()));
        EXPECT_EQ(c.requested, TiffScaleOf(bag.get())) << "the caller's bag is left as it was";
        EXPECT_TRUE(eps->hasScale(c.chosen));
        EXPECT_TRUE(eps->hasScale(1.0));
        if (c.dcsLevel != 1) {
            EXPECT_TRUE(eps->hasScale(0.5)) << "the composite";
        }
        EXPECT_FALSE(eps->hasScale(c.chosen / 2));
    }
    // Without a preview the bag's scale is neither read nor written: one the
    // choice would refuse passes untouched.
    IgcSmartPointer<IgcBag> const bag = epsBag(IgcXY(100, 80), Irs::RGB, [](IgcBag& b) {
        b.set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_EpsTiffScale), -3.0));
    });
    ImfFileEps::Ptr const eps = create("none.eps", bag);
    EXPECT_EQ(-3.0, TiffScaleOf(eps->props().get()));
    EXPECT_EQ(-3.0, TiffScaleOf(bag.get()));
    EXPECT_FALSE(eps->hasScale(0.5));
}

TEST_F(ImfFileEpsTest, TileDimensionsAtTheWritersScales)
{
    IgcSmartPointer<IgcBag> const bag = epsBag(IgcXY(101, 51), Irs::CMYK, [](IgcBag& b) {
        Dcs(b, -1);
        Preview(b, 0.25);
    });
    ImfFileEps::Ptr const eps = create("td.eps", bag);
    EXPECT_EQ(IgcXY(101, 51), eps->tileDim(1.0));
    // The composite: the strip at its scale, cut to the image there.
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(51, 26)), eps->rect(0.5));
    EXPECT_EQ(IgcXY(51, 26), eps->tileDim(0.5));
    // The preview: one tile of all of it, 13 rows rounded up to 16.
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(26, 13)), eps->rect(0.25));
    EXPECT_EQ(IgcXY(26, 16), eps->tileDim(0.25));
}

// ---- writing and reading back -------------------------------------------------------

TEST_F(ImfFileEpsTest, AWrittenEpsWithPreviewReadsBackThroughGhostscriptAndItself)
{
    SmallStrips();
    int const w = 37, h = 41;
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(w, h));
    IgcSmartPointer<IgcBag> const bag = epsBag(IgcXY(w, h), Irs::RGB, [](IgcBag& b) { Preview(b, 0.5); });
    ImfFileEps::Ptr const eps = create("rt.eps", bag);
    ASSERT_EQ(IgcXY(w, 16), eps->tileDim(1.0));
    // The small area limit halves the preview once more.
    ASSERT_EQ(0.25, TiffScaleOf(eps->props().get()));
    ASSERT_TRUE(eps->saveScale(0.25));
    std::vector<std::pair<double, int>> const written =
        SaveThroughTiles(eps, w, h, rgb, IrsPixelType(Irs::RGB), {1.0, 0.25});
    EXPECT_EQ((std::vector<std::pair<double, int>>{{1.0, 0}, {1.0, 1}, {1.0, 2}, {0.25, 0}}), written);
    eps->writeFinalize();
    // Now the object reads what it wrote.
    EXPECT_EQ(3, eps->stripCount());
    EXPECT_TRUE(eps->hasScale(1.0));
    EXPECT_FALSE(eps->hasScale(0.5));
    EXPECT_EQ(IgcFf_Types::FF_Eps, eps->format());
    EXPECT_EQ(rgb, ReadThroughTiles(eps));
    eps->close();
    EXPECT_EQ(rgb, render(path("rt.eps")));
}

TEST_F(ImfFileEpsTest, AHexSetWhoseCompositeIsThePreviewSavesThroughTiles)
{
    // Exponent -1 and a requested preview of 1.0: both at 0.5, one tile of
    // 80 rows, more than a hex run holds.
    int const w = 20, h = 160;
    Bytes const grey = Picture(w, h, 1);
    IgcSmartPointer<IgcBag> const bag = epsBag(IgcXY(w, h), Irs::BW, [](IgcBag& b) {
        b.set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 2));
        Dcs(b, -1);
        Preview(b, 1.0);
    });
    {
        ImfFileEps::Ptr const eps = create("hex.eps", bag);
        ASSERT_EQ(0.5, TiffScaleOf(eps->props().get()));
        ASSERT_EQ(IgcXY(10, 80), eps->tileDim(0.5));
        NoThrow([&] { SaveThroughTiles(eps, w, h, grey, IrsPixelType(Irs::BW), {1.0, 0.5}); });
        NoThrow([&] { eps->writeFinalize(); });
        EXPECT_EQ(grey, ReadThroughTiles(eps, IrsPixelType(Irs::BW)));
        eps->close();
    }
    // The master draws its composite over the full box; its preview is that
    // composite.
    std::string const f = IgcFfTestKit::ReadAll(path("hex.eps"));
    ASSERT_GT(f.size(), 30u);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 | uint32_t(uint8_t(f[at + 2])) << 16 |
               uint32_t(uint8_t(f[at + 3])) << 24;
    };
    IgcFfTestKit::WriteAll(path("ps.eps"), f.substr(30, le32(8)));
    IgcFfTestKit::WriteAll(path("p.tif"), f.substr(le32(20), le32(24)));
    Bytes const preview = IgcFfFormatKit::PillowRgb(path("p.tif"));
    ASSERT_EQ(size_t(10 * 80 * 3), preview.size());
    Bytes doubled(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                doubled[(size_t(y) * w + x) * 3 + c] = preview[(size_t(y / 2) * 10 + x / 2) * 3 + c];
    EXPECT_EQ(doubled, render(path("ps.eps")));
}

TEST_F(ImfFileEpsTest, AStripReachingBelowTheImageIsCutBeforeTheWriter)
{
    int const w = 37, h = 41;
    Bytes const rgb = ImfFileTestKit::Picture(IgcXY(w, h));
    ImfFileEps::Ptr const eps = create("cut.eps", epsBag(IgcXY(w, h), Irs::RGB));
    eps->tileWrite__(IgcFfFormatKit::Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(w, 32)),
                                            Rows(rgb, w, 3, 0, 32)));
    // Sixteen rows from row 32: seven of them below the image.
    Bytes last = Rows(rgb, w, 3, 32, h);
    last.resize(size_t(16) * w * 3, 0xEE);
    eps->tileWrite__(IgcFfFormatKit::Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 32), IgcXY(w, 48)), last));
    eps->writeFinalize();
    eps->close();
    EXPECT_EQ(rgb, render(path("cut.eps")));
    EXPECT_EQ(rgb, ReadThroughTiles(ImfFileEps::Open(ImfTestOpenRead(path("cut.eps")).get())));
}

TEST_F(ImfFileEpsTest, ADcsWrittenWithSeparationNamesReadsBackByThem)
{
    SmallStrips();
    int const w = 37, h = 41;
    Bytes const cmyk = Picture(w, h, 4);
    IgcSmartPointer<IgcBag> const bag = epsBag(IgcXY(w, h), Irs::CMYK, [](IgcBag& b) {
        b.set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
        b.set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsUseSeparationNames), true));
        b.set(new IgcBagItem_IgcString(IGC_KEY_ID(IgcKey_EpsCyanSeparation), IgcString("Teal")));
        b.set(new IgcBagItem_IgcString(IGC_KEY_ID(IgcKey_EpsMagentaSeparation), IgcString("Rose")));
        b.set(new IgcBagItem_IgcString(IGC_KEY_ID(IgcKey_EpsYellowSeparation), IgcString("Gold")));
        b.set(new IgcBagItem_IgcString(IGC_KEY_ID(IgcKey_EpsBlackSeparation), IgcString("Coal")));
    });
    {
        ImfFileEps::Ptr const eps = create("set.eps", bag);
        SaveThroughTiles(eps, w, h, cmyk, IrsPixelType(Irs::CMYK));
        NoThrow([&] { eps->writeFinalize(); });
        EXPECT_EQ(cmyk, ReadThroughTiles(eps, IrsPixelType(Irs::CMYK)));
    }
    // Opened afresh, the set is found by those names only when asked to.
    std::string const unnamed = ImfTestRaises<IgcFfEpsEx_CantFindSepFile>(
        [&] { ImfFileEps::Open(ImfTestOpenRead(path("set.eps")).get()); });
    EXPECT_NE("no exception", unnamed);
    EXPECT_EQ(std::string::npos, unnamed.find("wrong kind")) << unnamed;
    IgcSmartPointer<IgcBag> const names = IgcBag::Create(nullptr);
    names->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsUseSeparationNames), true));
    EXPECT_EQ(cmyk, ReadThroughTiles(ImfFileEps::Open(ImfTestOpenRead(path("set.eps")).get(), names.get()),
                                     IrsPixelType(Irs::CMYK)));
}

TEST_F(ImfFileEpsTest, RenameTakesTheSetAlongAndRenamedOnlyThePath)
{
    int const w = 12, h = 7;
    Bytes const cmyk = Picture(w, h, 4);
    {
        ImfFileEps::Ptr const eps = create("a.eps", epsBag(IgcXY(w, h), Irs::CMYK, [](IgcBag& b) { Dcs(b, 1); }));
        SaveThroughTiles(eps, w, h, cmyk, IrsPixelType(Irs::CMYK));
        eps->writeFinalize();
        eps->close();
    }
    char const* const plates[] = {".c", ".m", ".y", ".k"};
    for (char const* p : plates)
        ASSERT_TRUE(fs::exists(path(std::string("a") + p))) << p;

    ImfFileEps::Ptr const eps = ImfFileEps::Open(ImfTestOpenRead(path("a.eps")).get());
    eps->rename(IgcFilePath(path("b.eps").c_str()));
    EXPECT_EQ(path("b.eps"), eps->fileName());
    EXPECT_FALSE(fs::exists(path("a.eps")));
    for (char const* p : plates) {
        EXPECT_TRUE(fs::exists(path(std::string("b") + p))) << p;
        EXPECT_FALSE(fs::exists(path(std::string("a") + p))) << p;
    }
    EXPECT_EQ(cmyk, ReadThroughTiles(eps, IrsPixelType(Irs::CMYK)));

    // Renamed by someone else: the path follows, nothing on disk moves.
    fs::rename(path("b.eps"), path("c.eps"));
    eps->renamed(IgcFilePath(path("c.eps").c_str()));
    EXPECT_EQ(path("c.eps"), eps->fileName());
    EXPECT_STREQ(path("c.eps").c_str(), eps->fileRaw()->pathname().path());
    for (char const* p : plates)
        EXPECT_TRUE(fs::exists(path(std::string("b") + p))) << p;

    eps->deleteFile();
    EXPECT_FALSE(fs::exists(path("c.eps")));
    for (char const* p : plates)
        EXPECT_FALSE(fs::exists(path(std::string("b") + p))) << p;
}

TEST_F(ImfFileEpsTest, AFinishThatFailsHalfWayLeavesClearErrors)
{
    int const w = 12, h = 7;
    Bytes const cmyk = Picture(w, h, 4);
    ImfFileEps::Ptr const eps = create("half.eps", epsBag(IgcXY(w, h), Irs::CMYK, [](IgcBag& b) { Dcs(b, 1); }));
    SaveThroughTiles(eps, w, h, cmyk, IrsPixelType(Irs::CMYK));
    // A plate gone: the reader of the finished set cannot be made.
    fs::remove(path("half.y"));
    EXPECT_NE("no exception", ImfTestRaises<IgcFfEpsEx_CantFindSepFile>([&] { eps->writeFinalize(); }));

    std::string const broken = "Internal Logic Error: EPS file " + path("half.eps") + " has neither reader nor writer";
    EXPECT_EQ(broken, ImfTestRaises<IgcEx_LogicError>([&] { eps->props(); }));
    EXPECT_EQ(broken, ImfTestRaises<IgcEx_LogicError>([&] { eps->dpi(); }));
    EXPECT_EQ(broken, ImfTestRaises<IgcEx_LogicError>([&] { eps->hasScale(1.0); }));
    EXPECT_EQ(broken, ImfTestRaises<IgcEx_LogicError>([&] { eps->writeFinalize(); }));
    EXPECT_EQ(broken, ImfTestRaises<IgcEx_LogicError>([&] { eps->tileWrite__(IrsRas()); }));
    EXPECT_NE(std::string::npos, ReadFailure(eps).find(path("half.eps"))) << "the tiles' failure names the file";
    // What needs no reader raises nothing.
    NoThrow([&] {
        eps->close();
        eps->rename(IgcFilePath(path("other.eps").c_str()));
        eps->deleteFile();
    });
    EXPECT_TRUE(eps->fileRaw().isNull());
}

TEST_F(ImfFileEpsTest, AFinishWithoutAReaderDeletesTheSetItWroteByName)
{
    int const w = 12, h = 7;
    Bytes const cmyk = Picture(w, h, 4);
    IgcFfTestKit::WriteAll(path("half.txt"), "not ours");
    ImfFileEps::Ptr const eps = create("half.eps", epsBag(IgcXY(w, h), Irs::CMYK, [](IgcBag& b) { Dcs(b, 1); }));
    SaveThroughTiles(eps, w, h, cmyk, IrsPixelType(Irs::CMYK));
    fs::remove(path("half.y"));
    EXPECT_NE("no exception", ImfTestRaises<IgcFfEpsEx_CantFindSepFile>([&] { eps->writeFinalize(); }));
    // A plate that came back meanwhile is under a name the set was written
    // with: it goes too; a file of another name stays.
    IgcFfTestKit::WriteAll(path("half.y"), "again");
    NoThrow([&] { eps->deleteFile(); });
    for (char const* n : {"half.eps", "half.c", "half.m", "half.y", "half.k"})
        EXPECT_FALSE(fs::exists(path(n))) << n;
    EXPECT_TRUE(fs::exists(path("half.txt")));
}

// A trailer that cannot be written fails the finish, wherever in the set the
// writes stop (the main file's trailer, or a plate's after the main file was
// ended), and the writer stays to close and delete every file of the set.
TEST_F(ImfFileEpsTest, ALostTrailerFailsTheFinish)
{
    struct Case {
        char const* stem;
        bool dcs;
        int err;
    };
    Case const cases[] = {{"eio", false, EIO}, {"full", false, ENOSPC}, {"set", true, EIO}, {"fullset", true, ENOSPC}};
    int const w = 12, h = 7;
    Bytes const cmyk = Picture(w, h, 4);
    for (Case const& c : cases) {
        std::vector<std::string> made;
        for (long k = 1; k < 100; ++k) {
            SCOPED_TRACE(std::string(c.stem) + ", writes stopped from write " + std::to_string(k) + " on");
            std::string const stem = c.stem + std::to_string(k);
            std::vector<std::string> files{stem + ".eps"};
            if (c.dcs)
                for (char const* p : {".c", ".m", ".y", ".k"})
                    files.push_back(stem + p);
            ImfFileEps::Ptr const eps = create(stem + ".eps", epsBag(IgcXY(w, h), Irs::CMYK, [&c](IgcBag& b) {
                                                   if (c.dcs)
                                                       Dcs(b, 0);
                                               }));
            SaveThroughTiles(eps, w, h, cmyk, IrsPixelType(Irs::CMYK));
            IgcIoFault::Row stop;
            stop.call = IgcIoFault::Call::Pwrite;
            stop.nth = k;
            stop.times = 0;
            stop.err = c.err;
            IgcIoFault::Arm(stop);
            std::string const what = ImfTestRaises<IgcException>([&] { eps->writeFinalize(); });
            IgcIoFault::Disarm();
            if (IgcIoFault::Hits() == 0) {
                // Every write went through: the set is whole.
                EXPECT_EQ("no exception", what);
                for (std::string const& n : files) {
                    std::string const bytes = IgcFfTestKit::ReadAll(path(n));
                    EXPECT_TRUE(bytes.size() >= 6 && bytes.compare(bytes.size() - 6, 6, "%%EOF\n") == 0) << n;
                }
                EXPECT_LT(1, k) << "the finish writes";
                break;
            }
            EXPECT_NE("no exception", what);
            NoThrow([&] {
                eps->close();
                eps->deleteFile();
            });
            for (std::string const& n : files)
                EXPECT_FALSE(fs::exists(path(n))) << n;
            made.insert(made.end(), files.begin(), files.end());
        }
        // Dropped, the writers' best effort brings none of them back.
        for (std::string const& n : made)
            EXPECT_FALSE(fs::exists(path(n))) << n;
    }
}
