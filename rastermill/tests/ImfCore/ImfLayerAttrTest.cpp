// Mask colours and their text form, layer attribute defaults and how an
// enclosing group's attribute combines with a layer's own.

#include "ImfCore/ImfLayer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Exercises ImfColor, ImfLayerAttr and ImfLayerKey through their public calls. Colours are
// compared as the eight-number vectors Bytes builds, in the order r, g, b, c, m, y, k, a, so a
// failure prints the components. Rgba builds expected colours through the rgb and a setters, which
// means their inks are derived rather than given. Where two attributes combine, the outer one is
// called with the inner one as its argument, as in o(i).
std::vector<int> Bytes(ImfColor const& c) { return {c.r(), c.g(), c.b(), c.c(), c.m(), c.y(), c.k(), c.a()}; }

ImfColor Rgba(int r, int g, int b, int a)
{
    ImfColor c;
    c.rgb(r, g, b);
    c.a(a);
    return c;
}

TEST(ImfColor, RgbAndAlphaClampAndDeriveTheInks)
{
    ImfColor c(1, 2, 3, 4, 5, 6, 7, 8);
    c.rgb(300, -5, 128);
    // rgb clamps first and then replaces the constructor's inks with 255 minus each colour: 255 -
    // 255 = 0, 255 - 0 = 255, 255 - 128 = 127, and black becomes 0. Alpha keeps its 8.
    EXPECT_EQ(Bytes(c), std::vector<int>({255, 0, 128, 0, 255, 127, 0, 8}));
    c.a(-1);
    EXPECT_EQ(c.a(), 0);
    c.a(999);
    EXPECT_EQ(c.a(), 255);
    std::ostringstream os;
    os << c;
    EXPECT_EQ(os.str(), "rgba(255,0,128,255)\n");
}

TEST(ImfColor, ReadingTheTextForm)
{
    struct Case {
        char const* text;
        bool good;
        std::vector<int> rgba;  // when good
    };
    // Blanks are skipped and numbers out of range clamp, so 400 reads as 255 and -7 as 0. The bad
    // rows break in the word, a separator, either bracket, a number or the missing end.
    Case const cases[] = {
        {"  rgba( 10 , 20 , 30 , 400 )", true, {10, 20, 30, 255}},
        {"rgba(1,2,3,4)", true, {1, 2, 3, 4}},
        {"rgba(-7,300,3,-1)", true, {0, 255, 3, 0}},
        {"rgbx(1,2,3,4)", false, {}},
        {"rgba(1;2,3,4)", false, {}},
        {"rgba(1,2,3,4]", false, {}},
        {"rgba[1,2,3,4)", false, {}},
        {"rgba(1,x,3,4)", false, {}},
        {"rgba(1,2,3", false, {}},
        {"", false, {}},
    };
    // No good row reads as this colour, so an untouched target can be told from one that was
    // written.
    ImfColor const before = Rgba(9, 8, 7, 6);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream is(c.text);
        ImfColor got = before;
        is >> got;
        if (c.good) {
            EXPECT_FALSE(is.fail());
            EXPECT_EQ(Bytes(got), Bytes(Rgba(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3])));
        } else {
            // Exactly badbit, whatever else failed on the way.
            EXPECT_EQ(is.rdstate(), std::ios::badbit);
            EXPECT_EQ(Bytes(got), Bytes(before));
        }
    }
}

TEST(ImfLayerAttr, DefaultsAndEffectiveOpacity)
{
    ImfLayerAttr const d;
    EXPECT_EQ(d.opacity(), 255);
    EXPECT_EQ(d.viewOpacity(), 255);
    EXPECT_EQ(d.xy(), IgcXY(0, 0));
    EXPECT_EQ(Bytes(d.maskColor()), Bytes(Rgba(0, 0, 0, 255)));
    EXPECT_FALSE(d.useMask() || d.useInverted() || d.viewInverted());
    EXPECT_EQ(d.setBits(), 0u);
    EXPECT_EQ(d.effectiveOpacity(), 255);
    ImfLayerAttr half;
    half.opacity(128);
    half.viewOpacity(128);
    // (128 * 128 + 127) / 255 = 16511 / 255, which is 64 in whole numbers.
    EXPECT_EQ(half.effectiveOpacity(), 64);
}

TEST(ImfLayerAttr, OpacitiesMultiplyAndPositionsAdd)
{
    // The two fields get the same pair in opposite order, so one call checks that both use the
    // same formula and that swapping the sides changes nothing.
    auto combined = [](int outer, int inner) {
        ImfLayerAttr o, i;
        o.opacity(outer);
        o.viewOpacity(inner);
        i.opacity(inner);
        i.viewOpacity(outer);
        ImfLayerAttr const r = o(i);
        EXPECT_EQ(r.opacity(), r.viewOpacity());
        return r.opacity();
    };
    EXPECT_EQ(combined(128, 128), 64);
    for (int x : {0, 1, 77, 128, 255}) {
        EXPECT_EQ(combined(255, x), x);
        EXPECT_EQ(combined(x, 255), x);
        EXPECT_EQ(combined(0, x), 0);
    }
    // Out of range an opacity counts as its nearest end.
    EXPECT_EQ(combined(300, 128), 128);
    EXPECT_EQ(combined(-5, 200), 0);
    // Steps of 5 and 3 both divide 255, so the ends are covered too. Adding 127 rounds to nearest:
    // 5 * 27 = 135 gives 262 / 255 = 1, where plain division would give 0.
    for (int a = 0; a < 256; a += 5)
        for (int b = 0; b < 256; b += 3)
            ASSERT_EQ(combined(a, b), (a * b + 127) / 255) << a << " " << b;
    ImfLayerAttr o, i;
    o.xy(IgcXY(10, 20));
    i.xy(IgcXY(-3, 5));
    EXPECT_EQ(o(i).xy(), IgcXY(7, 25));
    EXPECT_TRUE(ImfLayerAttr()(ImfLayerAttr()) == ImfLayerAttr());
}

TEST(ImfLayerAttr, AMaskFieldComesFromTheOuterSideWhenSetThereElseTheInner)
{
    ImfColor const red = Rgba(255, 0, 0, 255);
    ImfColor const blue = Rgba(0, 0, 255, 255);
    struct Case {
        char const* name;
        bool outerSet, innerSet;
        ImfColor want;
        bool wantSet;
    };
    // With neither side set the result falls back to the default black, although both sides hold a
    // colour.
    Case const cases[] = {
        {"both", true, true, red, true},
        {"outer only", true, false, red, true},
        {"inner only", false, true, blue, true},
        {"neither", false, false, Rgba(0, 0, 0, 255), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfLayerAttr o, i;
        o.maskColor(red);
        o.useMask(true);
        o.viewInverted(false);
        i.maskColor(blue);
        i.useMask(false);
        i.useInverted(true);
        i.viewInverted(true);
        // The set flags are written after the values, so the row alone decides them, whatever the
        // value setters do.
        o.maskColorIsSet(c.outerSet);
        o.useMaskIsSet(c.outerSet);
        o.useInvertedIsSet(c.outerSet);
        o.viewInvertedIsSet(c.outerSet);
        i.maskColorIsSet(c.innerSet);
        i.useMaskIsSet(c.innerSet);
        i.useInvertedIsSet(c.innerSet);
        i.viewInvertedIsSet(c.innerSet);
        ImfLayerAttr const r = o(i);
        EXPECT_EQ(Bytes(r.maskColor()), Bytes(c.want));
        EXPECT_EQ(r.maskColorIsSet(), c.wantSet);
        EXPECT_EQ(r.useMaskIsSet(), c.wantSet);
        EXPECT_EQ(r.useInvertedIsSet(), c.wantSet);
        EXPECT_EQ(r.viewInvertedIsSet(), c.wantSet);
        // Outer values: use mask on, inverted off; inner: off, on, on.
        bool const outer = c.outerSet, inner = !c.outerSet && c.innerSet;
        EXPECT_EQ(r.useMask(), outer);
        EXPECT_EQ(r.useInverted(), inner);
        EXPECT_EQ(r.viewInverted(), inner);
    }
    // Each field on its own: the colour set outside, the switch inside.
    ImfLayerAttr o, i;
    o.maskColor(red);
    o.maskColorIsSet(true);
    i.useMask(true);
    i.useMaskIsSet(true);
    // The choice is made per field: the colour comes from o and the switch from i, and the result
    // carries the set bits of both.
    ImfLayerAttr const r = o(i);
    EXPECT_EQ(Bytes(r.maskColor()), Bytes(red));
    EXPECT_TRUE(r.useMask());
    EXPECT_EQ(r.setBits(), ImfLayerAttr::MaskColorIsSet | ImfLayerAttr::UseMaskIsSet);
}

TEST(ImfLayerKey, IsSetWhenNotEmpty)
{
    ImfLayerKey k;
    EXPECT_FALSE(k.isSet());
    // Index 0 is a real step in a path, so being set depends on having an entry and not on its
    // value.
    k.addTail(0);
    EXPECT_TRUE(k.isSet());
}

}  // namespace
