// The option bag of a save-as: the format and colour-model codes, the
// resolution, the TIFF strip, the EPS preview scale, the GIF palette, and
// the attributes carried from the document's image.

#include "BrmClientTestKit.h"

#include "client/BrmClientDoc.h"

#include "IgcFf/IgcFfBase.h"
#include "IgcFf/IgcFfBmp.h"
#include "IgcFf/IgcFfEps.h"
#include "IgcFf/IgcFfGif.h"
#include "IgcFf/IgcFfPcx.h"
#include "IgcFf/IgcFfPict.h"
#include "IgcFf/IgcFfPng.h"
#include "IgcFf/IgcFfSct.h"
#include "IgcFfTiff/IgcFfTiff.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcPath.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"
#include "Jpeg/IgcFfJpeg.h"

#include <optional>

namespace {

// Each test works on its own document. The helpers reach into the two bags the options are drawn
// from: the current state's properties and those of the source file.
class BrmSaveAsBag : public BrmClientTest {
protected:
    // An RGB TIFF of 64 x 32 at (300, 150) dpi.
    void open(std::string const& file = "")
    {
        // The two resolutions differ on purpose, so a test can tell whether the horizontal or the
        // vertical one was used.
        std::string const p = file.empty() ? tiff("src.tif", 64, 32, "(300, 150)") : file;
        doc_.open(p.c_str(), -1.0);
    }
    // The defaults ask for the document's own colour model and the file's resolution. The alpha
    // pointer may be left null when the channel result is not wanted.
    IgcSmartPointer<IgcBag> bag(long type, long colorMode = 0, double resolution = -1.0, int* alpha = nullptr)
    {
        return doc_.SaveAsOptions(type, colorMode, resolution, alpha);
    }
    // The bag of the current state's properties: what the edits change.
    IgcBag* stateProps() { return doc_.image()->node()->state()->props().bag(); }
    // Goes from the current node to its anchor and from there to the file. It needs an image that
    // was opened from a file, as another anchor has no file to ask.
    IgcBag* fileProps()
    {
        IgcSmartPointer<ImfNode> const a = doc_.image()->node()->anchor();
        return dynamic_cast<ImfAnchor_File*>(a.get())->file()->propsMutable().get();
    }

    BrmClientDoc doc_;
};
BRM_CLIENT_WORKERS(BrmSaveAsBag);

// Turns an absent entry into nullopt, so one EXPECT_EQ can check either a value or that the key
// was left out. The value is copied and stays valid after the bag is gone.
template <class T>
std::optional<T> Value(IgcSmartPointer<IgcBag> const& bag, int key)
{
    auto const* item = bag->getAs<T>(key);
    return item ? std::optional<T>(item->value) : std::nullopt;
}

IrsPixelType::PixelTypeId TypeIn(IgcSmartPointer<IgcBag> const& bag)
{
    // A missing entry reads as the default pixel type and is not reported, so comparisons with the
    // default type do not prove that the entry is there.
    return Value<IrsPixelType>(bag, IGC_KEY_ID(IgcKey_ImagePixelType)).value_or(IrsPixelType()).id();
}

// A closed path of three points. Its shape does not matter, but it must not be empty, since empty
// paths are skipped.
IgcPath Square()
{
    IgcPath p;
    p.moveto(IgcFXY(1, 1));
    p.lineto(IgcFXY(5, 1));
    p.lineto(IgcFXY(5, 5));
    p.closepath();
    return p;
}

// Walks through every valid code and checks both what is set and what is absent, so an entry that
// strays into another format's bag fails too.
TEST_P(BrmSaveAsBag, EveryFormatCodeSetsItsEntries)
{
    open();
    for (long type = 0; type <= 13; ++type) {
        SCOPED_TRACE(type);
        IgcSmartPointer<IgcBag> const b = bag(type);
        EXPECT_EQ(Value<IgcXY>(b, IGC_KEY_ID(IgcKey_ImageDim)), IgcXY(64, 32));
        EXPECT_EQ(Value<IgcXY>(b, IGC_KEY_ID(IgcKey_ImagePosition)), IgcXY(0, 0));
        EXPECT_EQ(Value<IrsPixelType>(b, IGC_KEY_ID(IgcKey_ImageOriginalPixelType))->id(), Irs::RGB);
        EXPECT_EQ(Value<bool>(b, IGC_KEY_ID(IgcKey_FpxMultiRes)), false);
        EXPECT_EQ(Value<bool>(b, IGC_KEY_ID(IgcKey_ImageDoAlpha)), false);
        // The depth belongs to colour-model code 4. With the default code 0 it must be left out.
        EXPECT_FALSE(b->isSet(IGC_KEY_ID(IgcKey_ImageFileDepth)));
        bool const tiff = type <= 1, jpeg = type >= 2 && type <= 6;
        EXPECT_EQ(Value<int>(b, IGC_KEY_ID(IgcKey_TiffCompression)),
                  tiff ? std::optional<int>(type == 0 ? 1 : 5) : std::nullopt);
        EXPECT_EQ(Value<bool>(b, IGC_KEY_ID(IgcKey_TiffPreallocate)),
                  tiff ? std::optional<bool>(false) : std::nullopt);
        // Codes 2 to 6 are one format at falling quality: code 2 gives 95 and code 6 gives 40. The
        // index type - 2 is evaluated for these codes alone, thanks to the conditional below.
        int const jpegQuality[] = {95, 80, 70, 55, 40};
        EXPECT_EQ(Value<int>(b, IGC_KEY_ID(IgcKey_JpegQuality)),
                  jpeg ? std::optional<int>(jpegQuality[type - 2]) : std::nullopt);
        EXPECT_EQ(Value<int>(b, IGC_KEY_ID(IgcKey_BmpCompression)),
                  type == 7 ? std::optional<int>(0) : std::nullopt);
        EXPECT_EQ(Value<int>(b, IGC_KEY_ID(IgcKey_EpsEncoding)), type == 8 ? std::optional<int>(2) : std::nullopt);
        EXPECT_EQ(Value<bool>(b, IGC_KEY_ID(IgcKey_EpsHasTiffPreview)),
                  type == 8 ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(Value<double>(b, IGC_KEY_ID(IgcKey_EpsTiffScale)),
                  type == 8 ? std::optional<double>(1.0) : std::nullopt);
        EXPECT_EQ(Value<bool>(b, IGC_KEY_ID(IgcKey_PaletteIsCreated)),
                  type == 9 ? std::optional<bool>(true) : std::nullopt);
        // Every format but GIF is told there is no colour map.
        std::optional<IrsRas> const cmap = Value<IrsRas>(b, IGC_KEY_ID(IgcKey_ImageColorMap));
        // The entry must exist for every format. Without a map it holds a raster that has no
        // buffer, which is different from the key being absent.
        ASSERT_TRUE(cmap);
        EXPECT_EQ(cmap->hasBuf(), type == 9);
        if (tiff) {
            std::optional<IgcXY> const strip = Value<IgcXY>(b, IGC_KEY_ID(IgcKey_TiffTileDim));
            ASSERT_TRUE(strip);
            EXPECT_EQ(strip->x, 64);
            // The strip is as wide as the image and its height comes from the TIFF library's own
            // limit. The cast matches that function's unsigned result.
            EXPECT_EQ(unsigned(strip->y), IgcFfTiff::ConstrainStrip(IgcXY(64, 32), IgcPow2(), 0));
            EXPECT_LE(strip->y, 32);
            EXPECT_GT(strip->y, 0);
        } else {
            EXPECT_FALSE(b->isSet(IGC_KEY_ID(IgcKey_TiffTileDim)));
        }
    }
}

TEST_P(BrmSaveAsBag, CodesOutsideTheTableAreRefused)
{
    open();
    // The direct neighbours of the valid range 0 to 13, and one code far outside it.
    for (long type : {-1L, 14L, 1000L}) {
        SCOPED_TRACE(type);
        IgcException* caught = nullptr;
        try {
            bag(type);
        } catch (IgcException* e) {
            caught = e;
        }
        ASSERT_NE(caught, nullptr);
        // Takes over the caught pointer so that the exception is released. The assertion before it
        // ends the test when there is nothing to release.
        IgcAdopt(caught);
    }
}

// The requested pixel type passes through each format's adjustment.
TEST_P(BrmSaveAsBag, ColourModelCodesRequestTheirTypes)
{
    open();
    using Adjust = bool (*)(IrsPixelType&);
    // Pairs a format code with the function that fits a pixel type to that format. TIFF needs a
    // lambda because its function does not return a plain bool.
    struct Format {
        long type;
        Adjust adjust;
    } const formats[] = {
        {0, [](IrsPixelType& t) { return IgcFfTiff::AdjustPixelType(t) != 0; }},
        {4, &IgcFfJpeg::AdjustPixelType},
        {7, &IgcFfBmp::AdjustPixelType},
        {8, &IgcFfEps::AdjustPixelType},
        {10, &IgcFfPict::AdjustPixelType},
        {11, &IgcFfPcx::AdjustPixelType},
        {12, &IgcFfPng::AdjustPixelType},
        {13, &IgcFfSct::AdjustPixelType},
    };
    // Indexed by the colour-model code. Code 0 keeps the document's model, which is RGB for this
    // file.
    Irs::PixelTypeId const requested[] = {Irs::RGB, Irs::CMYK, Irs::BGR, Irs::WB, Irs::BW1};
    for (Format const& f : formats) {
        for (long mode = 0; mode <= 4; ++mode) {
            SCOPED_TRACE(testing::Message() << "type " << f.type << " mode " << mode);
            IgcSmartPointer<IgcBag> const b = bag(f.type, mode);
            IrsPixelType expected(requested[mode]);
            // Changes the type in place to one the format can hold. Whether it had to change is of
            // no interest, so the result is ignored.
            f.adjust(expected);
            EXPECT_EQ(TypeIn(b), expected.id());
            // Code 4 also asks for one bit per sample, whatever pixel type the format settles on.
            EXPECT_EQ(Value<int>(b, IGC_KEY_ID(IgcKey_ImageFileDepth)),
                      mode == 4 ? std::optional<int>(1) : std::nullopt);
        }
    }
    // Fixed values beside the computed ones, which would follow any change in the adjusting
    // functions: TIFF turns BGR into RGB, while BMP keeps BGR.
    EXPECT_EQ(TypeIn(bag(4, 0)), Irs::RGB);
    EXPECT_EQ(TypeIn(bag(0, 2)), Irs::RGB);
    EXPECT_EQ(TypeIn(bag(7, 2)), Irs::BGR);
}

TEST_P(BrmSaveAsBag, ResolutionMinusOneIsTheFilesHorizontalOne)
{
    open();
    struct Case {
        long type;
        double resolution;
        IgcFXY dpi;
    } const cases[] = {
        {0, -1.0, IgcFXY(300, 300)}, {12, -1.0, IgcFXY(300, 300)}, {8, -1.0, IgcFXY(300, 300)},
        {0, 96.0, IgcFXY(96, 96)},   {8, 96.0, IgcFXY(96, 96)},    {0, 0.0, IgcFXY(0, 0)},
        {4, 0.0, IgcFXY(0, 0)},      {7, 0.0, IgcFXY(0, 0)},       {12, 0.0, IgcFXY(0, 0)},
        {8, 0.0, IgcFXY(72, 72)},    {13, 0.0, IgcFXY(72, 72)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.resolution);
        EXPECT_EQ(Value<IgcFXY>(bag(c.type, 0, c.resolution), IGC_KEY_ID(IgcKey_ImageDpi)), c.dpi);
    }
}

// A static function that needs no document, hence a plain TEST outside the worker parameter.
TEST(BrmSaveAsBagStatic, EpsPreviewScaleHalvesUntilTheVgaArea)
{
    struct Case {
        IgcXY dim;
        double scale;
    } const cases[] = {
        {IgcXY(640, 480), 1.0},     {IgcXY(641, 480), 0.5},  {IgcXY(4000, 3000), 0.125},
        {IgcXY(1, 1), 1.0},         {IgcXY(0, 0), 1.0},      {IgcXY(307201, 1), 0.5},
        {IgcXY(1281, 961), 0.25},   {IgcXY(1280, 960), 0.5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dim.x << "x" << c.dim.y);
        EXPECT_EQ(BrmClientDoc::EpsPreviewScale(c.dim), c.scale);
    }
}

TEST_P(BrmSaveAsBag, AGifOfAnIndexedImageKeepsItsMap)
{
    // A small indexed image with 16 palette colours, filled with index 5, which is also the
    // transparent one. Optimizing is off so that the palette and its indexes are stored as given.
    std::string const p = pillow("map.gif", "im = Image.new('P', (6, 3), 5); im.putpalette(list(range(48))); "
                                            "im.save(P, transparency=5, optimize=False)");
    open(p);
    IgcSmartPointer<IgcBag> const b = bag(9);
    std::optional<IrsRas> const cmap = Value<IrsRas>(b, IGC_KEY_ID(IgcKey_ImageColorMap));
    ASSERT_TRUE(cmap && cmap->hasBuf());
    auto const* own = doc_.image()->node()->props().bag()->getAs<IrsRas>(IGC_KEY_ID(IgcKey_ImageColorMap));
    ASSERT_TRUE(own);
    // The same buffer and not an equal copy: the options share the map of the image.
    EXPECT_EQ(cmap->bufRawConst(), own->value.bufRawConst());
    // An existing map was used, so none was created, and the transparent index of the file still
    // fits it.
    EXPECT_EQ(Value<bool>(b, IGC_KEY_ID(IgcKey_PaletteIsCreated)), false);
    EXPECT_EQ(Value<int>(b, IGC_KEY_ID(IgcKey_ImageTransIndex)), 5);
}

TEST_P(BrmSaveAsBag, AGifOfAnRgbImageBuildsAPalette)
{
    // 300 colours: more than a palette holds.
    std::string const p = pillow("many.tif", "im = Image.new('RGB', (30, 10)); "
                                             "im.putdata([(i * 7 % 256, i % 256, i // 2 % 256) for i in range(300)]); "
                                             "im.save(P)");
    open(p);
    // Index 7 would be passed on for other formats. Here it must come out as -1, because a newly
    // built palette gives no meaning to an old index.
    doc_.SetImageTransIndex(7);
    IgcSmartPointer<IgcBag> const b = bag(9);
    std::optional<IrsRas> const cmap = Value<IrsRas>(b, IGC_KEY_ID(IgcKey_ImageColorMap));
    ASSERT_TRUE(cmap && cmap->hasBuf());
    IgcRect const r = cmap->rect();
    // The palette is a raster of one row with one column per colour, so its width is the number of
    // colours: more than one, at most 256.
    EXPECT_EQ(r.mx().y - r.mn().y, 1);
    EXPECT_GT(r.mx().x - r.mn().x, 1);
    EXPECT_LE(r.mx().x - r.mn().x, 256);
    EXPECT_EQ(Value<bool>(b, IGC_KEY_ID(IgcKey_PaletteIsCreated)), true);
    EXPECT_EQ(Value<int>(b, IGC_KEY_ID(IgcKey_ImageTransIndex)), -1);
}

// Values other than zero pass unchanged, even -1. For zero the key is left out altogether, which
// is not the same as passing -1.
TEST_P(BrmSaveAsBag, TransparencyIndexZeroIsNotPassedOn)
{
    open();
    struct Case {
        int index;
        std::optional<int> passed;
    } const cases[] = {{-1, -1}, {5, 5}, {0, std::nullopt}, {255, 255}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.index);
        doc_.SetImageTransIndex(c.index);
        // A new bag in each round, so that an entry from the case before cannot pass for one set
        // now.
        IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
        doc_.SetTransparency(b);
        EXPECT_EQ(Value<int>(b, IGC_KEY_ID(IgcKey_ImageTransIndex)), c.passed);
    }
}

TEST_P(BrmSaveAsBag, ClipPathFlatnessOnlyInRange)
{
    open();
    IgcPath const clip = Square();
    struct Case {
        std::optional<double> flatness;
        bool passed;
    } const cases[] = {
        {0.2, true}, {100.0, true}, {1.0, true}, {0.19, false}, {100.5, false}, {std::nullopt, false}, {0.0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.flatness.value_or(-1));
        stateProps()->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), clip));
        // A case without a flatness has to clear the key, as the state's bag still holds the value
        // of the round before.
        if (c.flatness)
            stateProps()->set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), *c.flatness));
        else
            stateProps()->clear(IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
        doc_.SetClippingPath(b);
        EXPECT_EQ(Value<double>(b, IGC_KEY_ID(IgcKey_ImageClipPathFlatness)),
                  c.passed ? c.flatness : std::nullopt);
        std::optional<IgcPath> const passed = Value<IgcPath>(b, IGC_KEY_ID(IgcKey_ImageClipPath));
        ASSERT_TRUE(passed);
        EXPECT_TRUE(*passed == clip);
    }
    // An empty path passes neither path nor flatness.
    stateProps()->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), IgcPath()));
    // The flatness is a valid one, so the empty path is the only reason for leaving it out.
    stateProps()->set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), 1.0));
    IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
    doc_.SetClippingPath(b);
    EXPECT_FALSE(b->isSet(IGC_KEY_ID(IgcKey_ImageClipPath)));
    EXPECT_FALSE(b->isSet(IGC_KEY_ID(IgcKey_ImageClipPathFlatness)));
}

TEST_P(BrmSaveAsBag, EmbeddedPathsAreIndependent)
{
    open();
    int const keys[] = {IGC_KEY_ID(IgcKey_ImageEmbeddedPath1), IGC_KEY_ID(IgcKey_ImageEmbeddedPath2),
                        IGC_KEY_ID(IgcKey_ImageEmbeddedPath3), IGC_KEY_ID(IgcKey_ImageEmbeddedPath4),
                        IGC_KEY_ID(IgcKey_ImageEmbeddedPath5)};
    // The second place is filled, the fourth holds an empty path and the others hold nothing. The
    // second must come through although the first is missing, so the search may not stop at a gap.
    stateProps()->set(new IgcBagItem_IgcPath(keys[1], Square()));
    stateProps()->set(new IgcBagItem_IgcPath(keys[3], IgcPath()));  // empty: skipped
    IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
    doc_.SetEmbeddedPath(b);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(b->isSet(keys[i]), i == 1);
    }
}

TEST_P(BrmSaveAsBag, AlphaChannelsOfTheSourceFile)
{
    open();
    alphaChannelParams params;
    std::strcpy(params.name, "mask");
    params.opacity = 50;
    // Stored with the properties of the file, not those of the current state, because that is
    // where the alpha information is looked up.
    fileProps()->set(new IgcBagItem_alphaChannelParameters(IGC_KEY_ID(IgcKey_ImageAlphaChannelParams), params));
    struct Case {
        bool hasAlpha;
        std::optional<int> channels;
        int result;
        bool paramsPassed;
    } const cases[] = {
        {true, 1, 0, true}, {true, 3, 2, true}, {true, 2, 2, true}, {true, 0, 0, false},
        {true, std::nullopt, 0, false}, {false, 3, 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hasAlpha << " " << c.channels.value_or(-1));
        doc_.SetHasAlpha(c.hasAlpha);
        if (c.channels)
            fileProps()->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageNumAlphaChannels), *c.channels));
        else
            fileProps()->clear(IGC_KEY_ID(IgcKey_ImageNumAlphaChannels));
        IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
        EXPECT_EQ(doc_.SetAlphaChannel(b), c.result);
        // The flag follows the document alone, so it is true even where the file reports no
        // channels.
        EXPECT_EQ(Value<bool>(b, IGC_KEY_ID(IgcKey_ImageDoAlpha)), c.hasAlpha);
        std::optional<alphaChannelParams> const p = Value<alphaChannelParams>(b, IGC_KEY_ID(IgcKey_ImageAlphaChannelParams));
        EXPECT_EQ(p.has_value(), c.paramsPassed);
        if (p) {
            EXPECT_STREQ(p->name, "mask");
            EXPECT_EQ(p->opacity, 50);
        }
        // Starts at a value that is not among the results, so a call that forgets to write it is
        // noticed. The full option bag must report the same number as the single step above.
        int alpha = -1;
        bag(0, 0, -1.0, &alpha);
        EXPECT_EQ(alpha, c.result);
    }
}

TEST_P(BrmSaveAsBag, AnIccProfileGoesOnlyWithAnUnchangedColourModel)
{
    // The profile is just 200 counting bytes. It needs no valid content, since the test follows
    // the buffer and does not interpret it.
    std::string const p = pillow("icc.tif", "Image.new('RGB', (8, 4), (1, 2, 3)).save(P, icc_profile=bytes(range(200)))");
    open(p);
    // Collects the profile through the single step first, which gives the buffer that the full
    // bags are compared with.
    IgcSmartPointer<IgcBag> own = IgcBag::Create(nullptr);
    doc_.SetEmbeddedColorProfile(own);
    auto const* icc = own->getAs<IgcSmartPointer<IgcBufBase>>(IGC_KEY_ID(IgcKey_ImageIccProfile));
    ASSERT_TRUE(icc && icc->value);
    for (long mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        IgcSmartPointer<IgcBag> const b = bag(0, mode);
        auto const* passed = b->getAs<IgcSmartPointer<IgcBufBase>>(IGC_KEY_ID(IgcKey_ImageIccProfile));
        // The document is RGB: codes 0 (keep) and 2 (RGB) keep its model.
        bool const same = mode == 0 || mode == 2;
        ASSERT_EQ(passed != nullptr, same);
        if (passed) {
            // The profile buffer is shared between the bags, not copied.
            EXPECT_EQ(passed->value.get(), icc->value.get());
        }
    }
}

TEST_P(BrmSaveAsBag, AnImageNotFromAFileAddsNothing)
{
    // An image created in memory replaces the document's, so there is no file behind it to take
    // attributes from.
    doc_.image(ImfImage::Create(IrsPixelValue(), IgcRect(IgcXY(0, 0), IgcXY(4, 4))));
    // Alpha and a transparent index are set on purpose. With an image from a file both would add
    // entries, so an empty bag shows that the source of the image decides.
    doc_.SetHasAlpha(true);
    doc_.SetImageTransIndex(5);
    IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
    doc_.SetEmbeddedPath(b);
    doc_.SetClippingPath(b);
    doc_.SetTransparency(b);
    EXPECT_EQ(doc_.SetAlphaChannel(b), 0);
    doc_.SetEmbeddedColorProfile(b);
    IgcKeyList keys;
    b->getKeys(keys);
    EXPECT_EQ(keys.count(), 0);
}

TEST_P(BrmSaveAsBag, SameColourModelComparesWithTheModelAtOpen)
{
    // Columns: the colour-model codes 0 to 5 and -1.
    long const codes[] = {0, 1, 2, 3, 4, 5, -1};
    struct Case {
        std::string mode;
        bool same[7];
    } const cases[] = {
        {"RGB", {true, false, true, false, false, false, false}},
        {"CMYK", {true, true, false, false, false, false, false}},
        {"L", {true, false, false, true, false, false, false}},
    };
    for (Case const& c : cases) {
        // A new document for each mode, as the comparison is made with the colour model found when
        // the file was opened.
        BrmClientDoc doc;
        doc.open(tiff(c.mode + ".tif", 4, 4, "", c.mode, "0").c_str(), -1.0);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(testing::Message() << c.mode << " code " << codes[i]);
            // Code 0 agrees with every mode and each mode agrees with one more code: RGB with 2,
            // CMYK with 1, grey with 3. Codes 4, 5 and -1 match none of the three.
            EXPECT_EQ(doc.IsSameImagePixelType(codes[i]), c.same[i]);
        }
    }
}

}  // namespace
