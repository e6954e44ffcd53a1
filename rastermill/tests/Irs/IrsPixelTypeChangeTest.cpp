// Pixel types: the same type in another map or at another depth, twins and
// puns, each against a rule written from the names.

#include "IrsPixelTypeTestKit.h"

namespace {

using namespace IrsPixelTypeTest;

// Checks the toggles and the setters against one expectation per type, so invert() and
// setInverted() to the opposite state must agree on both the result and the error text, and
// likewise swapPremul() and setPremul().
TEST(IrsPixelType, TwinsOfEveryType)
{
    ForAllTypes([](PT id) {
        PT const inv = TwinByName(id, "Inv");
        // Mattes are expected to have no premultiplied twin, so the lookup by name is skipped for
        // them.
        PT const premul = T(id).isMatte() ? I::NoPixelTypeId : TwinByName(id, "U");
        Outcome const wantInv =
            inv ? Outcome{inv, ""} : Outcome{I::NoPixelTypeId, "There is no inverted type for " + Name(id) + "."};
        Outcome const wantPremul =
            premul ? Outcome{premul, ""}
                   : Outcome{I::NoPixelTypeId, "There is no (un)premultiplied type for " + Name(id) + "."};
        bool const isInv = T(id).isInverted(), isPremul = T(id).isPremul();

        ExpectOutcome(Change(id, [](T& t) { t.invert(); }), wantInv);
        ExpectOutcome(Change(id, [&](T& t) { t.setInverted(!isInv); }), wantInv);
        // Asking for the state the type already has must succeed and keep the id, even for a type
        // with no twin, where the toggle throws.
        ExpectOutcome(Change(id, [&](T& t) { t.setInverted(isInv); }), {id, ""});
        ExpectOutcome(Change(id, [](T& t) { t.swapPremul(); }), wantPremul);
        ExpectOutcome(Change(id, [&](T& t) { t.setPremul(!isPremul); }), wantPremul);
        ExpectOutcome(Change(id, [&](T& t) { t.setPremul(isPremul); }), {id, ""});
        // The flag can only be compared where a twin exists; the two ids must then differ in it.
        if (inv) {
            EXPECT_NE(T(inv).isInverted(), isInv);
        }
        if (premul) {
            EXPECT_NE(T(premul).isPremul(), isPremul);
        }
    });
}

TEST(IrsPixelType, GroupInMap)
{
    // The table of group types, maps Normal1 ... MapComplex; 0 throws.
    struct Column {
        I::ColorGroup group;
        // Indexed by the map's value; {} leaves a zero id, marking a map the group has no type
        // for.
        PT byMap[9];
    };
    Column const columns[] = {
        {I::CG_RGB, {I::RGB1, I::RGB2, I::RGB4, I::RGB, I::RGB16, {}, I::RGBF, I::RGBD, I::RGBC}},
        {I::CG_CMYK, {I::CMYK1, I::CMYK2, I::CMYK4, I::CMYK, I::CMYK16, I::CMYK228, I::CMYKF, I::CMYKD, I::CMYKC}},
        {I::CG_Matte, {I::Matte1, I::Matte2, I::Matte4, I::Matte, I::Matte16, {}, I::MatteF, I::MatteD, I::MatteC}},
        {I::CG_Mono, {I::WB1, I::WB2, I::WB4, I::WB, I::WB16, {}, I::WBF, I::WBD, I::WBC}},
    };
    // Starts at -1 so that a value naming no group is tried too. A group without a row leaves
    // column null and expects the group error in every map.
    for (int g = -1; g <= I::MaxColorGroup; ++g) {
        Column const* column = nullptr;
        for (Column const& c : columns)
            column = c.group == g ? &c : column;
        for (int m = -1; m <= I::MapMax + 1; ++m) {
            SCOPED_TRACE(std::string(I::Str(I::ColorGroup(g))) + " in " + I::Str(I::Map(m)));
            // The group error is the default, so a bad group together with a bad map must report
            // the group.
            Outcome want{I::NoPixelTypeId, "Unexpected Irs::ColorGroup"};
            // The range test comes before the lookup because m runs past both ends of byMap. For
            // example, map 5 gives CMYK228 for CG_CMYK, but for CG_RGB the entry is zero and the
            // map error is expected.
            if (column)
                want = m >= 0 && m <= I::MapComplex && column->byMap[m] ? Outcome{column->byMap[m], ""}
                                                                         : Outcome{I::NoPixelTypeId, "Unexpected Irs::Map"};
            ExpectOutcome(Attempt([&] { return T(I::ColorGroup(g), I::Map(m)).id(); }), want);
        }
    }
}

TEST(IrsPixelType, GroupAtDepth)
{
    for (I::ColorGroup g : {I::CG_RGB, I::CG_CMYK, I::CG_Matte, I::CG_Mono}) {
        SCOPED_TRACE(I::Str(g));
        // A plain int is a depth, not a map: read as a map, 8 would select the last column of the
        // table in GroupInMap, RGBC for CG_RGB.
        EXPECT_EQ(T(g, 8), T(g, I::Normal8));
        EXPECT_EQ(T(g, 16), T(g, I::Normal16));
    }
    EXPECT_EQ(T(I::CG_Matte, 16), I::Matte16);
    ExpectUnsupported(Caught([] { T(I::CG_Index, 8); }), "Unexpected Irs::ColorGroup");
}

// An abort cannot be caught as the exceptions in the other tests are, so the statement runs in a
// child process and its exit signal is checked.
TEST(IrsPixelTypeDeathTest, GroupAtAnotherDepthStopsTheProcess)
{
    // The fatal stop reports on standard output, then aborts.
    EXPECT_EXIT(T(I::CG_RGB, 12), ::testing::KilledBySignal(SIGABRT), "");
}

TEST(IrsPixelType, SameTypeInEveryMap)
{
    ForAllTypes([](PT id) {
        for (int m = -1; m <= I::MapMax + 1; ++m) {
            SCOPED_TRACE(std::string("in ") + I::Str(I::Map(m)));
            ExpectOutcome(Attempt([&] { return T(T(id), I::Map(m)).id(); }), InMapByName(id, m));
        }
    });
}

// Only types in the Normal8 and Normal16 maps can change depth, each going to the other map; any
// other map must throw.
TEST(IrsPixelType, DepthSwapOfEveryType)
{
    ForAllTypes([](PT id) {
        T const t(id);
        Outcome want;
        if (t.map() == I::Normal8 || t.map() == I::Normal16)
            want = InMapByName(id, t.map() == I::Normal8 ? I::Normal16 : I::Normal8);
        else
            want = {I::NoPixelTypeId, "There is no bit depth conversion for " + Name(id) + "."};
        ExpectOutcome(Change(id, [](T& x) { x.swapDepth(); }), want);
        for (int d : {4, 8, 16}) {
            SCOPED_TRACE(d);
            // The depth asked for is only compared with the current one: if it differs, the result
            // is that of swapDepth(), whatever the number. An RGB asked for 4 becomes RGB16, while
            // a type already at the depth stays as it is, even where a swap would throw.
            ExpectOutcome(Change(id, [d](T& x) { x.setDepth(d); }), t.depth() == d ? Outcome{id, ""} : want);
        }
    });
}

TEST(IrsPixelType, WorkedExamplesOfMapsAndDepths)
{
    struct Case {
        PT from;
        I::Map map;
        Outcome want;
    };
    // Changing map can lose sample order, padding or the U variant: BGR and RGB both end as RGB16,
    // and BWU as BW16, so going back need not restore the first type. A type asked for its own map
    // is kept, as xRGBU in Normal8 and Index in MapInd8 show.
    Case const inMap[] = {
        {I::RGBU, I::Normal16, {I::RGB16U, ""}},
        {I::BGR, I::Normal16, {I::RGB16, ""}},
        {I::xRGBU, I::Normal8, {I::xRGBU, ""}},
        {I::xRGBU, I::Normal16, {I::RGB16U, ""}},
        {I::Matte3AInv, I::Normal16, {I::Matte16Inv, ""}},
        {I::BWU, I::Normal16, {I::BW16, ""}},
        {I::WB, I::Normal4, {I::WB4, ""}},
        {I::COnly, I::Normal16, {I::CMYK16, ""}},
        {I::CMYK228, I::Normal8, {I::CMYK, ""}},
        {I::CMYK, I::DS228, {I::CMYK228, ""}},
        {I::RGB16, I::DS228, {I::RGB, ""}},
        {I::Index, I::MapInd8, {I::Index, ""}},
        {I::Index, I::Normal8, {I::NoPixelTypeId, "Unexpected Irs::ColorGroup"}},
        {I::GenericThree, I::Normal16, {I::NoPixelTypeId, "Unexpected Irs::ColorGroup"}},
    };
    for (Case const& c : inMap) {
        SCOPED_TRACE(Name(c.from) + " in " + I::Str(c.map));
        ExpectOutcome(Attempt([&] { return T(T(c.from), c.map).id(); }), c.want);
    }

    struct DepthCase {
        PT from;
        int setDepth;  // 0: swapDepth
        Outcome want;
    };
    DepthCase const depths[] = {
        {I::RGB, 0, {I::RGB16, ""}},
        {I::RGB16U, 0, {I::RGBU, ""}},
        {I::BGR, 0, {I::RGB16, ""}},
        {I::RGB4, 0, {I::NoPixelTypeId, "There is no bit depth conversion for RGB4."}},
        {I::CMYK228, 0, {I::NoPixelTypeId, "There is no bit depth conversion for CMYK228."}},
        {I::RGB16, 8, {I::RGB, ""}},
        {I::RGB, 4, {I::RGB16, ""}},
    };
    for (DepthCase const& c : depths) {
        SCOPED_TRACE(Name(c.from) + " depth " + std::to_string(c.setDepth));
        ExpectOutcome(Change(c.from,
                             [&](T& t) {
                                 if (c.setDepth)
                                     t.setDepth(c.setDepth);
                                 else
                                     t.swapDepth();
                             }),
                      c.want);
    }
}

TEST(IrsPixelType, WorkedExamplesOfTwins)
{
    // Inverting twice must return to the starting type.
    T m(I::MatteInv);
    m.invert();
    EXPECT_EQ(m, I::Matte);
    m.invert();
    EXPECT_EQ(m, I::MatteInv);
    ExpectUnsupported(Caught([] { T(I::RGB).invert(); }), "There is no inverted type for RGB.");

    T c(I::CMYK);
    c.swapPremul();
    EXPECT_EQ(c, I::CMYKU);
    c.swapPremul();
    EXPECT_EQ(c, I::CMYK);
    ExpectUnsupported(Caught([] { T(I::Matte).swapPremul(); }), "There is no (un)premultiplied type for Matte.");

    // Unlike swapPremul(), a repeated setPremul(true) must not flip the type back.
    T bw(I::BWU);
    bw.setPremul(true);
    EXPECT_EQ(bw, I::BW);
    bw.setPremul(true);
    EXPECT_EQ(bw, I::BW);
}

TEST(IrsPixelType, Puns)
{
    struct Case {
        PT from, to;
        bool ok;
    };
    // Shape, not colour meaning, decides: xRGB may pass as CMYK, but RGB may not pass as xRGB, nor
    // RGBF as RGBD. Ids outside the enumeration must be refused with the same message.
    Case const cases[] = {
        {I::RGB, I::GenericThree, true}, {I::xRGB, I::CMYK, true},   {I::Index, I::Matte, true},
        {I::Index1, I::BW1, true},       {I::RGB, I::RGB16, false},  {I::RGB, I::xRGB, false},
        {I::CMYK228, I::CMYK, true},     {I::RGBF, I::RGBD, false},  {I::Matte, PT(-1), false},
        {I::Matte, I::MaxPixelTypeId, false}, {I::Matte, PT(100000), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Name(c.from) + " as " + Name(c.to));
        ExpectOutcome(Change(c.from, [&](T& t) { t.pun(c.to); }),
                      c.ok ? Outcome{c.to, ""}
                           : Outcome{I::NoPixelTypeId, "pun attempted with differently shaped pixeltypes"});
    }
}

}  // namespace
