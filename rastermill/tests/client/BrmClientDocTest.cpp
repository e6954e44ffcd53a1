// The client document: opening (resolutions, scale levels, the facts read
// from the file), the scale levels themselves, close and assignment.

#include "BrmClientTestKit.h"

#include "client/BrmClientDoc.h"

#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcPath.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"
#include "ImfCore/ImfRasSupplier.h"

#include <cmath>
#include <limits>

namespace {

// Opens client documents on small image files and checks the facts, resolutions and scale levels
// they report afterwards. The tests on an empty document and on the static level function need no
// file; the others belong to this parameterised fixture, generate their input through the kit's
// helpers, then call open and read the getters. A requested resolution of -1 stands for the file's
// own. The later tests need an opened document first, since they look at what assignment carries
// over and what survives close.
class BrmClientDocOpen : public BrmClientTest {};
BRM_CLIENT_WORKERS(BrmClientDocOpen);

TEST(BrmClientDoc, NewDocumentIsEmpty)
{
    BrmClientDoc doc;
    EXPECT_EQ(doc.path(), nullptr);
    EXPECT_FALSE(doc.image());
    EXPECT_FALSE(doc.GetIgcFileRawPtr());
    EXPECT_FALSE(doc.readOnly());
    EXPECT_EQ(doc.GetTileSize(), 0);
    EXPECT_EQ(doc.GetScaleFactor(), 0.0);
}

TEST(BrmClientDoc, PathCountReadsAsItsLowByte)
{
    BrmClientDoc doc;
    for (long n : {0L, 5L, 255L}) {
        doc.SetImagePathCount(n);
        EXPECT_EQ(doc.GetImagePathCount(), n);
    }
    // Only the low eight bits come back: 300 - 256 = 44. Up to 255 the count survives unchanged,
    // which the loop above checks at 0, 5 and 255.
    doc.SetImagePathCount(300);
    EXPECT_EQ(doc.GetImagePathCount(), 44);
}

TEST(BrmClientDoc, ScaleLevels)
{
    // The expected level is the smallest of 1/8, 1/4, 1/2 and 1 that is not below the ratio, so
    // 0.13 goes up to 0.25 and 0.2500001 already needs 0.5. Tiny positive ratios stop at 0.125.
    // Ratios above 1, zero, negatives, NaN and infinity give 0.0, meaning no level.
    struct Case {
        double ratio;
        double level;
    } const cases[] = {
        {0.125, 0.125}, {0.01, 0.125}, {0.13, 0.25}, {0.25, 0.25}, {0.2500001, 0.5}, {0.5, 0.5},
        {0.75, 1.0},    {1.0, 1.0},    {1.5, 0.0},   {1.0000001, 0.0}, {0.0, 0.0}, {-0.0, 0.0},
        {-1.0, 0.0},    {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {std::numeric_limits<double>::infinity(), 0.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(BrmClientDoc::CalculateScaleRange(c.ratio), c.level);
    }
}

TEST_P(BrmClientDocOpen, FileResolutionDefaultsTo72PerComponent)
{
    // TIFF tags 282 and 283 are the horizontal and vertical resolution. Setting one to 0 makes
    // only that component fall back to 72, while the other keeps its 300. The empty string stands
    // for a file saved with no resolution at all.
    struct Case {
        std::string dpiArgs;  // tiffset arguments after the Pillow save
        IgcFXY expected;
    } const cases[] = {
        {"", IgcFXY(72.0, 72.0)},
        {"-s 282 0", IgcFXY(72.0, 300.0)},
        {"-s 283 0", IgcFXY(300.0, 72.0)},
        {"-s 283 150", IgcFXY(300.0, 150.0)},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dpiArgs);
        std::string const p = c.dpiArgs.empty() ? tiff("nodpi.tif", 8, 4)
                                                : tiff("dpi" + std::to_string(n++) + ".tif", 8, 4, "(300, 300)");
        if (!c.dpiArgs.empty())
            IgcFfTestKit::Tool("/usr/bin/tiffset", c.dpiArgs + " " + p);
        BrmClientDoc doc;
        doc.open(p.c_str(), -1.0);
        EXPECT_EQ(doc.GetOriginalResolution(), c.expected);
        // The required resolution is square and takes the horizontal value for both components: a
        // file at 72 by 300 opened with -1 gives 72 by 72.
        EXPECT_EQ(doc.GetRequiredResolution(), IgcFXY(c.expected.x, c.expected.x));
    }
}

TEST_P(BrmClientDocOpen, RequestedResolutionGivesScaleFactors)
{
    std::string const p = tiff("r300.tif", 41, 21, "(300, 300)");
    double const third = 100.0 / 300.0;
    // The tile scale is the plain ratio of opened to file resolution, while the scale is that
    // ratio raised to a level. For 100 of 300 the ratio 0.333 becomes level 0.5. The scaled size
    // is cut down to whole pixels: at level 0.125, 41 by 21 gives 5.125 by 2.625 and so 5 by 2. A
    // request above the file's 300 is held at 300.
    struct Case {
        double request;
        double opened;
        double tileScale;
        double scale;
        IgcXY scaled;
    } const cases[] = {
        {-1.0, 300.0, 1.0, 1.0, IgcXY(41, 21)},
        {300.0, 300.0, 1.0, 1.0, IgcXY(41, 21)},
        {150.0, 150.0, 0.5, 0.5, IgcXY(20, 10)},
        {100.0, 100.0, third, 0.5, IgcXY(20, 10)},
        {30.0, 30.0, 0.1, 0.125, IgcXY(5, 2)},
        {600.0, 300.0, 1.0, 1.0, IgcXY(41, 21)},
        // Not a resolution: opened at the file's, as -1 is.
        {0.0, 300.0, 1.0, 1.0, IgcXY(41, 21)},
        {-5.0, 300.0, 1.0, 1.0, IgcXY(41, 21)},
        {std::numeric_limits<double>::quiet_NaN(), 300.0, 1.0, 1.0, IgcXY(41, 21)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.request);
        BrmClientDoc doc;
        doc.open(p.c_str(), c.request);
        EXPECT_EQ(doc.GetRequiredResolution(), IgcFXY(c.opened, c.opened));
        // The first check wants the very quotient of the two resolutions; the second allows a few
        // units in the last place against the table's decimal value.
        EXPECT_EQ(doc.GetTileScaleFactor(), c.opened / 300.0);
        EXPECT_DOUBLE_EQ(doc.GetTileScaleFactor(), c.tileScale);
        EXPECT_EQ(doc.GetScaleFactor(), c.scale);
        EXPECT_EQ(doc.GetImageScaledRect(), IgcRect(IgcXY(0, 0), c.scaled));
        EXPECT_TRUE(doc.readOnly());
        EXPECT_STREQ(doc.path(), IgcFilePath(p.c_str()).path());
    }
}

TEST_P(BrmClientDocOpen, AVerticalResolutionBelowTheRequestOpensAtTheHorizontal)
{
    std::string const p = tiff("r300x150.tif", 8, 4, "(300, 150)");
    BrmClientDoc doc;
    // The request of 200 lies between the two resolutions. The horizontal 300 could be reduced to
    // it but the vertical 150 could not, so the request is dropped and the document opens at 300
    // with scale 1.
    doc.open(p.c_str(), 200.0);
    EXPECT_EQ(doc.GetOriginalResolution(), IgcFXY(300.0, 150.0));
    EXPECT_EQ(doc.GetRequiredResolution(), IgcFXY(300.0, 300.0));
    EXPECT_EQ(doc.GetScaleFactor(), 1.0);
}

TEST_P(BrmClientDocOpen, FactsOfTheFile)
{
    struct Case {
        std::string name;
        std::string script;
        long depth;
        long colorGroup;
        long pixelType;
        int transIndex;
        bool hasAlpha;
        unsigned char indexed;
    } const cases[] = {
        {"rgb.tif", "Image.new('RGB', (6, 3), (1, 2, 3)).save(P)", 8, Irs::CG_RGB, 0, -1, false, 0},
        {"rgba.tif", "Image.new('RGBA', (6, 3), (1, 2, 3, 4)).save(P)", 8, Irs::CG_RGB, 0, -1, true, 0},
        {"cmyk.tif", "Image.new('CMYK', (6, 3), (1, 2, 3, 4)).save(P)", 8, Irs::CG_CMYK, 1, -1, false, 0},
        {"grey.tif", "Image.new('L', (6, 3), 9).save(P)", 8, Irs::CG_Mono, 2, -1, false, 0},
        {"grey16.tif", "Image.new('I;16', (6, 3), 900).save(P)", 16, Irs::CG_Mono, 2, -1, false, 0},
        // The TIFF reader gives a bilevel file as 8-bit grey.
        {"bw.tif", "Image.new('1', (6, 3), 1).save(P)", 8, Irs::CG_Mono, 2, -1, false, 0},
        // A transparency index reads as alpha.
        {"map.gif", "im = Image.new('P', (6, 3), 5); im.putpalette(list(range(48))); im.save(P, transparency=5, optimize=False)",
         8, -1, 0, 5, true, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const p = pillow(c.name, c.script);
        BrmClientDoc doc;
        doc.open(p.c_str(), -1.0);
        EXPECT_EQ(doc.GetImageDepth(), c.depth);
        // The GIF case carries -1 here because it makes no statement about the colour group; a
        // negative value skips the check.
        if (c.colorGroup >= 0) {
            EXPECT_EQ(doc.GetOriginalColorGroup(), c.colorGroup);
        }
        EXPECT_EQ(doc.GetPixelType(), c.pixelType);
        EXPECT_EQ(doc.GetImageTransIndex(), c.transIndex);
        EXPECT_EQ(doc.HasAlpha(), c.hasAlpha);
        // The one extra sample of an RGBA TIFF is its one alpha channel.
        EXPECT_EQ(doc.GetAlphaChannelCount(), c.name == "rgba.tif" ? 1 : 0);
        EXPECT_EQ(doc.IsImageIndexed(), c.indexed);
        EXPECT_EQ(doc.IsImageLayered(), 0);
        EXPECT_EQ(doc.GetImagePathCount(), 0);
        EXPECT_EQ(doc.IsImageHavingClipPath(), 0);
        EXPECT_TRUE(doc.GetIgcFileRawPtr());
        EXPECT_TRUE(doc.image());
    }
}

// 300 paths read as their count's low byte, 44; the clipping path counts
// only when the path it names has a length.
TEST_P(BrmClientDocOpen, PathsAndTheClippingPathOfTheFile)
{
    struct Case {
        char const* clip;
        unsigned char hasClip;
    } const cases[] = {{"clip", 1}, {"p7", 0}, {"none", 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.clip);
        std::string const p = path(std::string(c.clip) + ".tif");
        IgcFfTestKit::Tool("/usr/bin/python3", std::string(BRM_PATHS_SCRIPT) + " " + p + " " + c.clip);
        BrmClientDoc doc;
        doc.open(p.c_str(), -1.0);
        EXPECT_EQ(doc.GetImagePathCount(), 44);
        EXPECT_EQ(doc.IsImageHavingClipPath(), c.hasClip);
    }
}

TEST_P(BrmClientDocOpen, AFileThatCannotBeOpenedRaisesAnEngineException)
{
    std::string const junk = path("junk.tif");
    IgcFfTestKit::WriteAll(junk, "this is no image at all");
    // Two different failures must look the same to the caller: a path where no file exists, and a
    // file whose content is plain text.
    for (std::string const& p : {path("missing.tif"), junk}) {
        SCOPED_TRACE(p);
        BrmClientDoc doc;
        IgcException* caught = nullptr;
        try {
            doc.open(p.c_str(), -1.0);
        } catch (IgcException* e) {
            caught = e;
        }
        // A fatal check, because the next line must not be handed a null pointer when open failed
        // to throw.
        ASSERT_NE(caught, nullptr);
        IgcAdopt(caught);
        EXPECT_FALSE(doc.image());
    }
}

TEST_P(BrmClientDocOpen, AssignmentSharesTheFileAndCopiesThePath)
{
    std::string const p = tiff("a.tif", 10, 6, "(300, 300)");
    BrmClientDoc source;
    source.open(p.c_str(), 150.0);
    source.SetOriginalImageWidth(10);
    source.SetOriginalImageHeight(6);
    source.SetTileSize(10);

    BrmClientDoc target;
    // The target gets an image and a read-only flag that differ from the source's, so the checks
    // below can tell that assignment leaves both alone.
    IgcSmartPointer<ImfImage> const own = ImfImage::Create(IrsPixelValue(), IgcRect(IgcXY(0, 0), IgcXY(3, 3)));
    target.image(own);
    target.readOnly(false);
    target.path("old path");
    target = source;

    EXPECT_EQ(target.image().get(), own.get());
    EXPECT_FALSE(target.readOnly());
    EXPECT_EQ(target.GetIgcFileRawPtr().get(), source.GetIgcFileRawPtr().get());
    EXPECT_STREQ(target.path(), source.path());
    // Equal text at a different address: the target holds its own copy of the path, while the file
    // object above is the same one in both documents.
    EXPECT_NE(target.path(), source.path());
    EXPECT_EQ(target.GetOriginalResolution(), source.GetOriginalResolution());
    EXPECT_EQ(target.GetRequiredResolution(), IgcFXY(150.0, 150.0));
    EXPECT_EQ(target.GetScaleFactor(), 0.5);
    EXPECT_EQ(target.GetTileScaleFactor(), 0.5);
    EXPECT_EQ(target.GetImageScaledRect(), source.GetImageScaledRect());
    EXPECT_EQ(target.GetOriginalImageWidth(), 10);
    EXPECT_EQ(target.GetOriginalImageHeight(), 6);
    EXPECT_EQ(target.GetTileSize(), 10);
    EXPECT_EQ(target.GetImageDepth(), 8);
    EXPECT_EQ(target.GetImageTransIndex(), -1);
}

TEST_P(BrmClientDocOpen, AfterCloseTheImageStillReads)
{
    std::string const p = tiff("c.tif", 5, 5);
    BrmClientDoc doc;
    doc.open(p.c_str(), -1.0);
    doc.close();
    // Everything from here on is reached through the image's node after close, so the pixel source
    // must not depend on the document still being open.
    IgcSmartPointer<ImfImageState> const state = doc.image()->node()->state();
    EXPECT_EQ(state->props().dim(), IgcXY(5, 5));
    IgcSmartPointer<ImfRasSupplier> const s = state->rasSupplier();
    IgcWaiter w(s.get());
    // The raster may be read only once this wait has succeeded, hence the fatal check.
    ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
    std::vector<uint8_t> const px = IgcFfFormatKit::Samples(s->ras());
    // 5 by 5 pixels of three samples make 75; checking the size first keeps the indexing below in
    // range.
    ASSERT_EQ(px.size(), 75u);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
}

}  // namespace
