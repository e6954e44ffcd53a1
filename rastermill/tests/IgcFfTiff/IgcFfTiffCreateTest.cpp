// Creating TIFF files: the levels and their tags, the settings the bag
// gives, the colour map checks and the Photoshop resources, read back
// through the library, the format's own open and libtiff's tiffinfo.

#include "IgcFfTiffWriteKit.h"

#include "IgcFf/IgcFfException.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "IgcFf/IgcFfPhotoshopResourceReader.h"

namespace {

using namespace IgcFfTiffWriteKit;

// Creates small TIFF files from bags of settings and checks the directories and tags that creation
// alone produces; no test writes pixels. Props builds the bag, a test adds the items it is about,
// and make creates the file, which the fixture keeps in ff. Most checks read the directories in
// memory straight after make, so they see the state before any tile data exists. finish() comes
// before the next make and before openPath reads the same path back.
class IgcFfTiffCreate : public WriteFixture {};

TEST_F(IgcFfTiffCreate, PyramidFromMaxToMinScale)
{
    IgcSmartPointer<IgcBag> const b = Props(IgcXY(1000, 600), IrsPixelType(Irs::RGB), 1, IgcXY(256, 256));
    // The bag allows levels down to -10, far more than the three expected: halving ends at
    // 250x150, the first level that fits in one 256x256 tile, so the file's own minimum becomes
    // -2.
    b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(-10)));
    b->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(300, 150)));
    IgcFfTiff& f = make("p.tif", b.get());
    IgcTiff& t = *f.tiff();
    ASSERT_EQ(3u, t.numDirs());
    // Tile counts round up on both axes: 1000x600 in 256x256 tiles takes 4 x 3 = 12, and 500x300
    // takes 2 x 2 = 4. Subfile type 1 marks a reduced image, so only the full-size level has 0.
    struct Want {
        uint32_t w, h, tiles, subfile;
    } const want[] = {{1000, 600, 12, 0}, {500, 300, 4, 1}, {250, 150, 1, 1}};
    for (unsigned k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        IgcTiffDir* const d = t.dir(k);
        EXPECT_EQ(want[k].w, d->imageWidth_.get());
        EXPECT_EQ(want[k].h, d->imageLength_.get());
        EXPECT_EQ(want[k].tiles, uint32_t(d->numberOfTiles()));
        EXPECT_EQ(want[k].subfile, d->newSubfileType_.get());
        // The dpi from the bag goes to the full-size level only; the reduced ones carry no
        // resolution.
        EXPECT_EQ(k == 0, d->xResolution_.isSet());
    }
    EXPECT_EQ(-2, f.minScale().n());
    EXPECT_EQ(0, f.maxScale().n());
    EXPECT_EQ(24, f.fileDepth());
    // Compression 1 preallocates and flushes at once: a second reader sees
    // every directory with its tiles placed, the last holding the signature.
    IgcSmartPointer<IgcTiffMemFile> const copy = IgcTiffMemFile::Make(Slurp(path("p.tif")), false);
    // The bytes were read from disk while the first file was still open and without finish(), so
    // whatever this reader finds was put there by creation itself.
    IgcSmartPointer<IgcTiff> const other = IgcTiff::Create(copy, 0, false);
    ASSERT_EQ(3u, other->numDirs());
    // Level 1 has four tiles, so index 3 is its last one; a nonzero offset means that the whole
    // level has its place.
    EXPECT_NE(0u, other->dir(1)->tileOffsets_[3]);
    EXPECT_FALSE(other->test_prealloc_Tiff());
    EXPECT_EQ(300.0, other->dir(0)->xResolution_.get());
    EXPECT_EQ(150.0, other->dir(0)->yResolution_.get());
}

TEST_F(IgcFfTiffCreate, MaxScaleBelowZeroStartsAtFullSizeAsAReducedImage)
{
    IgcSmartPointer<IgcBag> const b = Props(IgcXY(300, 200), IrsPixelType(Irs::RGB), 1, IgcXY(128, 128));
    b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(-3)));
    // A maximum of -1 does not shrink the first directory: it keeps the 300x200 of the bag but is
    // marked as reduced. The scales -1, -2 and -3 then give the three directories.
    b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(-1)));
    b->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(72, 72)));
    IgcSmartPointer<IgcBufBase> const icc = IgcTiffIo_::NewBytes(40);
    std::memset(icc->buf(), 'p', 40);
    b->set(new IgcBagItem_IgcBufBase_Ptr(IGC_KEY_ID(IgcKey_ImageIccProfile), icc));
    IgcFfTiff& f = make("m.tif", b.get());
    IgcTiffDir* const d0 = f.tiff()->dir(0);
    EXPECT_EQ(300u, d0->imageWidth_.get());
    EXPECT_EQ(1u, d0->newSubfileType_.get());
    // Both the dpi and the profile are in the bag, yet neither is written, because the first
    // directory counts as a reduced image here.
    EXPECT_FALSE(d0->xResolution_.isSet());
    EXPECT_FALSE(d0->iccProfile_.isSet());
    EXPECT_EQ(3u, f.tiff()->numDirs());
    EXPECT_EQ(-1, f.maxScale().n());
    EXPECT_EQ(-3, f.minScale().n());
    finish();
    IgcFfTiff& g = openPath(path("m.tif"));
    // The reopened file has no bag from this test to consult, so the scale of -1 must be
    // recoverable from what was written.
    EXPECT_EQ(-1, g.maxScale().n());
}

TEST_F(IgcFfTiffCreate, EmptyScaleRangeMakesNoDirectory)
{
    // In both cases the minimum lies above the maximum, so no scale qualifies. Creation still
    // succeeds and gives a file object with zero directories rather than an exception.
    struct Case {
        int minS, maxS;
    } const cases[] = {{1, 0}, {-3, -5}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minS << " " << c.maxS);
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(64, 64), IrsPixelType(Irs::BW), 1, IgcXY(64, 64));
        b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(c.minS)));
        b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(c.maxS)));
        IgcFfTiff& f = make("e" + std::to_string(c.minS) + ".tif", b.get());
        EXPECT_EQ(0u, f.tiff()->numDirs());
        finish();
    }
}

TEST_F(IgcFfTiffCreate, AlphaDpiAndJpegDepthFollowTheBag)
{
    {
        // No do-alpha item: no alpha, whatever the pixel type; no dpi: no
        // resolution values.
        IgcFfTiff& f = make("a.tif", Props(IgcXY(64, 32), IrsPixelType(Irs::RGB), 1, IgcXY(64, 64)).get());
        EXPECT_FALSE(f.hasAlpha());
        EXPECT_FALSE(f.doAlpha());
        EXPECT_EQ(3u, f.tiff()->dir(0)->samplesPerPixel());
        EXPECT_FALSE(f.tiff()->dir(0)->xResolution_.isSet());
        EXPECT_FALSE(f.tiff()->dir(0)->yResolution_.isSet());
        finish();
    }
    {
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(64, 32), IrsPixelType(Irs::RGB), 1, IgcXY(64, 64));
        b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), true));
        // The value given here ends up unchanged in the extra-samples tag, and the fourth 8-bit
        // sample raises the file depth from 24 to 32.
        b->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffExtraSample), 2));
        IgcFfTiff& f = make("b.tif", b.get());
        EXPECT_TRUE(f.hasAlpha());
        EXPECT_EQ(4u, f.tiff()->dir(0)->samplesPerPixel());
        EXPECT_EQ(2u, f.tiff()->dir(0)->extraSamples_[0]);
        EXPECT_EQ(32, f.fileDepth());
        finish();
    }
    {
        // JPEG compression (7) takes 8-bit samples here, so the 16-bit type asked for is replaced
        // by RGB. The tag says YCbCr (6) while pixelType() still reports RGB, the type callers
        // work with.
        IgcFfTiff& f = make("j.tif", Props(IgcXY(64, 32), IrsPixelType(Irs::RGB16), 7, IgcXY(64, 64)).get());
        EXPECT_EQ(IrsPixelType(Irs::RGB), f.pixelType());
        EXPECT_EQ(8u, f.tiff()->dir(0)->bitsPerSample_[0]);
        EXPECT_EQ(6u, f.tiff()->dir(0)->photometric_.get());
        finish();
    }
}

TEST_F(IgcFfTiffCreate, PreallocationDefaultsByCompression)
{
    // No case sets the preallocation item itself, so the value read back from the file's bag is
    // the default chosen from the compression: on for uncompressed data (1), whose tile sizes are
    // known beforehand, and off for LZW (5) and JPEG (7).
    struct Case {
        int compression;
        bool placed;
    } const cases[] = {{1, true}, {5, false}, {7, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.compression);
        IgcFfTiff& f = make("c" + std::to_string(c.compression) + ".tif", Props(IgcXY(100, 100), IrsPixelType(Irs::RGB), c.compression,
                                           IgcXY(64, 64)).get());
        EXPECT_EQ(c.placed, IgcBag::GetAs<bool>(f.bag(), IGC_KEY_ID(IgcKey_TiffPreallocate))->value);
        // 100x100 in 64x64 tiles makes 2 x 2 = 4, so index 3 is the last tile. Nothing has been
        // written to it, so only preallocation can have given it an offset.
        EXPECT_EQ(c.placed, f.tiff()->dir(0)->tileOffsets_[3] != 0);
        // The directories are in the file either way (room reserved for the
        // tags, written into it).
        EXPECT_NE(0u, f.tiff()->dir(0)->offset());
        if (c.compression == 1) {
            EXPECT_EQ(8192, f.tiff()->tileAlign());
            EXPECT_EQ(0u, f.tiff()->dir(0)->tileOffsets_[0] % 8192);
        }
        finish();
    }
}

TEST_F(IgcFfTiffCreate, ColourMapChecks)
{
    // The limit is 256 entries: 16 x 16 just fits and 17 x 16 = 272 is one column too many. The
    // third map has only 16 entries, so it is refused for its rectangle and not for its count.
    struct Case {
        IgcRect r;
        char const* error;
    } const cases[] = {
        {IgcRect(IgcXY(0, 0), IgcXY(16, 16)), ""},
        {IgcRect(IgcXY(0, 0), IgcXY(17, 16)), "Bad colormap in Tiff creation: Too many entries"},
        {IgcRect(IgcXY(0, 1), IgcXY(16, 2)), "Bad colormap in Tiff creation: Invalid dimensions"},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.error);
        std::string const name = "cm" + std::to_string(n++) + ".tif";
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(32, 32), IrsPixelType(Irs::RGB), 1, IgcXY(32, 32));
        IrsRas const cm = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), c.r, 1.0), nullptr);
        cm.fill(10, 20, 30, 0, 0);
        b->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), cm));
        // ThrownText gives an empty string when nothing is thrown, which is why the accepted case
        // expects "" and the tags are looked at only then.
        std::string const text = IgcTiffIoKit::ThrownText([&] { make(name, b.get()); });
        EXPECT_EQ(c.error, text);
        if (text.empty()) {
            IgcTiffDir* const d = ff->tiff()->dir(0);
            // The tag holds 3 x 256 values, all reds first, then greens, then blues, so entry 255
            // of each colour sits at 255, 256 + 255 and 512 + 255. Multiplying by 257 widens 8
            // bits to 16 with the ends kept: 255 becomes 65535, and 10 becomes 2570.
            ASSERT_EQ(768u, d->colorMap_.count());
            EXPECT_EQ(3u, d->photometric_.get());
            EXPECT_EQ(10u * 257, d->colorMap_[255]);
            EXPECT_EQ(20u * 257, d->colorMap_[256 + 255]);
            EXPECT_EQ(30u * 257, d->colorMap_[512 + 255]);
        }
        finish();
    }
}

TEST_F(IgcFfTiffCreate, PhotoshopResourcesOnlyForPathsOrAlphaParameters)
{
    IgcPath clip;
    clip.moveto(IgcFXY(2, 2));
    clip.lineto(IgcFXY(30, 2));
    clip.lineto(IgcFXY(16, 20));
    clip.closepath();
    {
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(32, 32), IrsPixelType(Irs::RGB), 1, IgcXY(32, 32));
        b->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), clip));
        b->set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), 4.0));
        IgcFfTiff& f = make("clip.tif", b.get());
        EXPECT_TRUE(f.tiff()->dir(0)->photoshop_.isSet());
        finish();
        // Opening the finished file again shows that the path and its flatness come from the
        // stored resources and not from the bag used to create it.
        IgcFfTiff& g = openPath(path("clip.tif"));
        IgcBagItemT_<IgcPath> const* const back = IgcBag::GetAs<IgcPath>(g.bag(), IGC_KEY_ID(IgcKey_ImageClipPath));
        ASSERT_TRUE(back);
        EXPECT_NE(0, back->value.len());
        ASSERT_TRUE(IgcBag::GetAs<double>(g.bag(), IGC_KEY_ID(IgcKey_ImageClipPathFlatness)));
        EXPECT_NEAR(4.0, IgcBag::GetAs<double>(g.bag(), IGC_KEY_ID(IgcKey_ImageClipPathFlatness))->value, 1e-3);
        // The reopened file is dropped before the next one is made; back points into its bag and
        // is not used after this.
        ff.reset();
    }
    {
        IgcFfTiff& f = make("none.tif", Props(IgcXY(32, 32), IrsPixelType(Irs::RGB), 1, IgcXY(32, 32)).get());
        EXPECT_FALSE(f.tiff()->dir(0)->photoshop_.isSet());
        finish();
    }
}

TEST_F(IgcFfTiffCreate, IccProfileOnlyForTheSameColourGroup)
{
    // The file is RGB in all cases. A CMYK original keeps the profile out, while RGB16 differs
    // from RGB only in depth and lets it through.
    struct Case {
        Irs::PixelTypeId original;
        bool written;
    } const cases[] = {{Irs::CMYK, false}, {Irs::RGB16, true}, {Irs::NoPixelTypeId, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.original));
        IgcSmartPointer<IgcBag> const b = Props(IgcXY(32, 32), IrsPixelType(Irs::RGB), 1, IgcXY(32, 32));
        IgcSmartPointer<IgcBufBase> const icc = IgcTiffIo_::NewBytes(40);
        std::memset(icc->buf(), 'p', 40);
        b->set(new IgcBagItem_IgcBufBase_Ptr(IGC_KEY_ID(IgcKey_ImageIccProfile), icc));
        // NoPixelTypeId stands for a bag without the original-type item; with nothing to compare
        // against, the profile is written.
        if (c.original != Irs::NoPixelTypeId)
            b->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImageOriginalPixelType), IrsPixelType(c.original)));
        IgcFfTiff& f = make("icc" + std::to_string(int(c.original)) + ".tif", b.get());
        EXPECT_EQ(c.written, f.tiff()->dir(0)->iccProfile_.isSet());
        finish();
    }
}

}  // namespace
