#include "IgcFf/IgcFfBase.h"
#include "IgcFf/IgcFfModule.h"

#include "Igc/IgcKey.h"
#include "Igc/IgcModule.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "Irs/IrsModule.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <sstream>

namespace {

// A format object as the formats derive it.
class Probe : public IgcFfBase {};

TEST(IgcFfProperties, EveryAccessorGivesItsDefaultForANullAndAnEmptyBag)
{
    IgcSmartPointer<IgcBag> const empty = IgcBag::Create(nullptr);
    for (IgcBag const* bag : {static_cast<IgcBag const*>(nullptr), static_cast<IgcBag const*>(empty.get())}) {
        SCOPED_TRACE(bag ? "empty bag" : "null bag");
        EXPECT_EQ(-1, IgcFf_DitherType_(bag));
        EXPECT_EQ(-1, IgcFf_TransIndex_(bag));
        EXPECT_EQ(-1, IgcFf_ImageTransIndexColor_(bag));
        EXPECT_EQ(-1, IgcFf_TransparencyToColor_(bag));
        EXPECT_EQ(0, IgcFf_FileFormat_(bag));
        EXPECT_EQ(0, IgcFf_FileDepth_(bag));
        EXPECT_EQ(0, IgcFf_ImageNumAlphaChannels_(bag));
        EXPECT_EQ(0.0, IgcFf_Dpi_(bag).x);
        EXPECT_EQ(0.0, IgcFf_Dpi_(bag).y);
        EXPECT_EQ(IgcXY(0, 0), IgcFf_Dim_(bag));
        EXPECT_EQ(Irs::NoPixelTypeId, IgcFf_PixelType_(bag).id());
        EXPECT_EQ(Irs::NoPixelTypeId, IgcFf_Orig_PixelType_(bag).id());
        EXPECT_FALSE(IgcFf_HasAlpha_(bag));
        EXPECT_FALSE(IgcFf_DoAlpha_(bag));
        EXPECT_FALSE(IgcFf_DoInterlace_(bag));
        EXPECT_FALSE(IgcFf_ColorMap_(bag).hasBuf());
        EXPECT_TRUE(IgcFf_ColorMap_(bag).rect().isEmpty());
        EXPECT_TRUE(IgcFf_IccProfile(bag).isNull());
        EXPECT_EQ(0, IgcFf_ClipPath(bag).len());
        EXPECT_EQ(0, IgcFf_EmbeddedPath5(bag).len());
        alphaChannelParams const p = IgcFf_ImageAlphaChannelParams_(bag);
        EXPECT_STREQ("", p.name);
        EXPECT_EQ(0, p.colorSpace);
        EXPECT_EQ(0, p.colorIndicates);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(255, p.color[k]);
        EXPECT_EQ(101, p.opacity);
    }
}

TEST(IgcFfProperties, KeysAreRegisteredUnderTheirTextsOnFirstUse)
{
    (void)IgcFf_ImageTransIndexColor_(nullptr);
    (void)IgcFf_ImageAlphaChannelParams_(nullptr);
    (void)IgcFf_Orig_PixelType_(nullptr);
    EXPECT_STREQ("Transparnecy Index Color", IgcKey::LookupDesc(IGC_KEY_ID(IgcKey_ImageTransIndexColor)));
    EXPECT_STREQ("Image Alpha Channel Parameters", IgcKey::LookupDesc(IGC_KEY_ID(IgcKey_ImageAlphaChannelParams)));
    EXPECT_STREQ("Image Original pixel type", IgcKey::LookupDesc(IGC_KEY_ID(IgcKey_ImageOriginalPixelType)));
    EXPECT_STREQ("Image rect", IgcKey::LookupDesc(IGC_KEY_ID(IgcKey_ImageRectXxx)));
}

TEST(IgcFfProperties, SetDimStoresTheDimensionAndTheRect)
{
    Probe f;
    f.setDim(IgcXY(640, 480));
    EXPECT_EQ(IgcXY(640, 480), f.dim());
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(640, 480)), f.rect());
    auto const* item = f.bag()->getAs<IgcRect>(IGC_KEY_ID(IgcKey_ImageRectXxx));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(640, 480)), item->value);
}

TEST(IgcFfProperties, SettersReplaceAndGettersReadBack)
{
    Probe f;
    f.setDpi(IgcFXY(72, 300));
    f.setPixelType(Irs::RGB);
    f.setFileDepth(24);
    f.setFileFormat(IgcFf_Types::FF_Png);
    f.setHasAlpha(true);
    f.setDoAlpha(true);
    f.setTransIndexColor(0x102030);
    f.setDitherType(2);
    f.setDoInterlace(true);
    f.setTransparencyToColor(0xFFFFFF);
    f.setTransIndex(7);
    f.setNumAlphaChannels(3);
    f.setTransIndex(9);
    alphaChannelParams a;
    std::strcpy(a.name, "Alpha 1");
    a.opacity = 50;
    f.setAlphaChannelParams(a);
    EXPECT_EQ(300.0, f.dpi().y);
    EXPECT_EQ(Irs::RGB, f.pixelType().id());
    EXPECT_EQ(24, f.fileDepth());
    EXPECT_EQ(IgcFf_Types::FF_Png, f.fileFormat());
    EXPECT_TRUE(f.hasAlpha() && f.doAlpha() && f.doInterlace());
    EXPECT_EQ(0x102030, f.transIndexColor());
    EXPECT_EQ(2, f.ditherType());
    EXPECT_EQ(0xFFFFFF, f.transparencyToColor());
    EXPECT_EQ(9, f.transIndex());
    EXPECT_EQ(3, f.numAlphaChannels());
    EXPECT_STREQ("Alpha 1", f.paramsAtAlphaChannel().name);
    EXPECT_EQ(50, f.paramsAtAlphaChannel().opacity);
}

TEST(IgcFfProperties, ACopySeesTheSourceAndKeepsItsOwnSettingsPrivate)
{
    Probe src;
    src.setFileDepth(8);
    src.freeze_();
    Probe copy(src);
    EXPECT_FALSE(copy.frozen());
    EXPECT_EQ(8, copy.fileDepth());
    copy.setFileDepth(16);
    EXPECT_EQ(16, copy.fileDepth());
    EXPECT_EQ(8, src.fileDepth());
    // A property set in the source later still shows through.
    src.bag()->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageTransIndex), 4));
    EXPECT_EQ(4, copy.transIndex());
}

TEST(IgcFfProperties, FreezeFreezesTheOwnBag)
{
    Probe f;
    EXPECT_FALSE(f.frozen());
    f.freeze_();
    f.freeze_();
    EXPECT_TRUE(f.frozen());
    EXPECT_TRUE(f.bag()->isFrozen());
    EXPECT_TRUE(f.file_().isNull());
    IgcFfBase::CheckRequiredPropsSet(nullptr);
    f.checkRequiredPropsSet();
}

TEST(IgcFfTypes, FormatNames)
{
    struct Case {
        int format;
        char const* name;
    } const cases[] = {
        {0, "No format"}, {1, "BMP"}, {7, "JPEG"}, {14, "Scitex CT"}, {16, "Tagged Image File Format (TIFF)"},
        {17, "Lead Tools file"}, {18, "<unrecognized file format>"}, {-1, "<unrecognized file format>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_STREQ(c.name, IgcFf_Types::Str(c.format));
    }
}

TEST(IgcFfAlphaParams, NaturalLayout)
{
    EXPECT_EQ(270u, sizeof(alphaChannelParams));
    EXPECT_EQ(256u, offsetof(alphaChannelParams, colorSpace));
    EXPECT_EQ(258u, offsetof(alphaChannelParams, colorIndicates));
    EXPECT_EQ(260u, offsetof(alphaChannelParams, color));
    EXPECT_EQ(268u, offsetof(alphaChannelParams, opacity));
}

TEST(IgcFfAlphaParams, TextAndDumpForms)
{
    alphaChannelParams p;
    std::strcpy(p.name, "Mask");
    p.colorIndicates = 'A';
    p.color[0] = 1;
    p.color[1] = 2;
    p.color[2] = 3;
    p.color[3] = 4;
    p.opacity = 77;
    std::ostringstream os;
    os << p;
    EXPECT_EQ("Channel Nmae is Mask\ncolor indicates A\ncolor is 1 2 3 4\nopacity is77\n", os.str());

    std::ostringstream ds;
    IgcDump(p, ds, 1, IgcDumpPrefix());
    EXPECT_EQ(os.str() + "\n", ds.str());

    // The bag item prints through the same dump.
    IgcBagItem_alphaChannelParameters item(IGC_KEY_ID(IgcKey_ImageAlphaChannelParams), p);
    std::ostringstream is;
    item.dumpItem(is, 1, IgcDumpPrefix());
    EXPECT_NE(std::string::npos, is.str().find("opacity is77"));
}

TEST(IgcFfModule, OnlyTheFirstGrabAndTheLastDropReachTheModulesBelow)
{
    EXPECT_FALSE(IgcFf_Test_IsAlive());
    EXPECT_FALSE(Irs_Test_IsAlive());
    IgcFf_Grab();
    EXPECT_TRUE(IgcFf_Test_IsAlive());
    EXPECT_TRUE(Igc_Test_IsAlive() && IgcIo_Test_IsAlive() && IgcMath_Test_IsAlive() && Irs_Test_IsAlive());
    IgcFf_Grab();
    IgcFf_Drop();
    EXPECT_TRUE(IgcFf_Test_IsAlive());
    EXPECT_TRUE(Irs_Test_IsAlive());
    IgcFf_Drop();
    EXPECT_FALSE(IgcFf_Test_IsAlive());
    // A second drop of the lower modules would leave their counts negative,
    // which reads as alive.
    EXPECT_FALSE(Irs_Test_IsAlive());
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(IgcIo_Test_IsAlive());
    EXPECT_FALSE(Igc_Test_IsAlive());
}

TEST(IgcFfModule, AFailingStartGivesEverythingBack)
{
    Irs_Test_FailNextStart();
    bool threw = false;
    try {
        IgcFf_Grab();
    } catch (IgcException* e) {
        IgcAdopt(e);
        threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_FALSE(IgcFf_Test_IsAlive());
    EXPECT_FALSE(IgcIo_Test_IsAlive());
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(Igc_Test_IsAlive());
    IgcFf_Grab();
    EXPECT_TRUE(Irs_Test_IsAlive());
    IgcFf_Drop();
    EXPECT_FALSE(Igc_Test_IsAlive());
}

}  // namespace
