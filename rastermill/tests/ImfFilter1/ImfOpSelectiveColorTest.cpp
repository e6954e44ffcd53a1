// Selective colour: worked corrections in both modes, the ranges a pixel
// belongs to, the neutrals' cap below full scale, 16-bit ink folding,
// samples found by role, the types passed, and the stored text.

#include "ImfFilter1EffectKit.h"

#include "ImfFilter1/ImfOp_SelectiveColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using namespace ImfFilter1Test;

using Block = std::array<int8_t, 40>;

// A block with the four corrections of one range (and nothing else).
Block Range(int range, int c, int m, int y, int k)
{
    // The braces set all 40 bytes to zero, so the other eight ranges have no correction and are
    // skipped.
    Block b{};
    b[4 * range] = int8_t(c);
    b[4 * range + 1] = int8_t(m);
    b[4 * range + 2] = int8_t(y);
    b[4 * range + 3] = int8_t(k);
    return b;
}

std::vector<int> One(Block const& b, int relative, Irs::PixelTypeId type, std::initializer_list<int> v)
{
    // The operation's area covers the whole 2 x 2 raster. The raster is filtered in place and then
    // read back at one pixel.
    ImfOp_SelectiveColor const op(Whole(IgcXY(8, 8)), b.data(), relative);
    IrsRas const r = Flat(type, 2, 2, v);
    op.filter(r);
    std::vector<int> out;
    for (int k = 0; k < IrsPixelType(type).numComps(); ++k)
        out.push_back(int(Sample(r, 1, 1, k)));
    return out;
}

using V = std::vector<int>;

// A block touching every range in both directions.
Block Busy()
{
    Block b{};
    // The values spread over -100 to 100: the first ones are -100, -63, -26 and 11. The loop stops
    // at 36, so the last four bytes stay zero.
    for (int i = 0; i < 36; ++i)
        b[i] = int8_t((i * 37) % 201 - 100);
    return b;
}

// The effect on one pixel as its rule is written, in doubles: measures of
// the input, bounds from the working values (inks' low bound from the
// input), the amounts, the clamps.
std::vector<int> Transcribed(Block const& b, bool relative, bool inks, int max, std::vector<int> const& in)
{
    // Half is 127 or 32767, rounded down, and the comparisons with it for whites and blacks are
    // strict: a grey of 127 is in neither.
    int const half = max / 2;
    // Returns whether the pixel belongs to the range, and sets delta to how strongly. The measure
    // is taken from the input, so a correction made by an earlier range cannot move a pixel in or
    // out of a later one.
    auto measure = [&](int range, int& delta) {
        // For inks, black is first folded into the other three: each moves towards the maximum by
        // the share that black has of it. Ink 100 under black 255 becomes 255, and under black 0
        // it stays 100. The folded values serve the measure only, not the correction.
        double v[3] = {double(in[0]), double(in[1]), double(in[2])};
        if (inks)
            for (double& x : v)
                x = x + std::floor((max - x) * double(in[3]) / max);
        double const r = v[0], g = v[1], bb = v[2];
        double const hi = std::max({r, g, bb}), lo = std::min({r, g, bb});
        // The distances of the highest and the lowest sample from their nearer end of the scale,
        // added up. For (255, 100, 50) that is 0 + 50 = 50.
        double const neutral = (hi <= half ? hi : max - hi) + (lo <= half ? lo : max - lo);
        double d = 0;
        bool on = false;
        // Ranges 0 to 5 compare a sample, or the lesser of two, with the rest, so at equality
        // delta is 0 and the pixel is outside. For (200, 50, 50) range 0 gives 200 - 50 = 150.
        if (!inks) {
            switch (range) {
            case 0: d = r - std::max(g, bb), on = d > 0; break;
            case 1: d = std::min(r, g) - bb, on = d > 0; break;
            case 2: d = g - std::max(r, bb), on = d > 0; break;
            case 3: d = std::min(g, bb) - r, on = d > 0; break;
            case 4: d = bb - std::max(r, g), on = d > 0; break;
            case 5: d = std::min(r, bb) - g, on = d > 0; break;
            case 6: d = hi + lo - max, on = lo > half; break;
            case 7: d = neutral, on = true; break;
            case 8: d = max - lo - hi, on = hi < half; break;
            }
        } else {
            // More ink means less light, so the comparisons are mirrored: range 0 asks whether
            // both magenta and yellow exceed cyan, and whites and blacks change places in their
            // tests.
            double const c = r, m = g, y = bb;
            switch (range) {
            case 0: d = std::min(m, y) - c, on = d > 0; break;
            case 1: d = y - std::max(c, m), on = d > 0; break;
            case 2: d = std::min(c, y) - m, on = d > 0; break;
            case 3: d = c - std::max(m, y), on = d > 0; break;
            case 4: d = std::min(c, m) - y, on = d > 0; break;
            case 5: d = m - std::max(c, y), on = d > 0; break;
            case 6: d = max - lo - hi, on = hi < half; break;
            case 7: d = neutral, on = true; break;
            case 8: d = lo + hi - max, on = lo > half; break;
            }
        }
        // All the terms are whole numbers, the folding being rounded down, so this conversion
        // loses nothing.
        delta = int(d);
        return on;
    };
    int const n = inks ? 4 : 3;
    std::vector<int> w(in.begin(), in.begin() + n);
    for (int range = 0; range < 9; ++range) {
        int const k[4] = {b[4 * range], b[4 * range + 1], b[4 * range + 2], b[4 * range + 3]};
        // A range without corrections has to be skipped altogether. Its bounds would otherwise
        // still be applied and could pull a sample at the maximum down by one.
        if (!k[0] && !k[1] && !k[2] && !k[3])
            continue;
        int delta = 0;
        if (!measure(range, delta))
            continue;
        // Each range's bounds start from the values left by the ranges before it, and are fixed
        // before any of its own corrections.
        std::vector<int> low(n), high(n);
        for (int i = 0; i < n; ++i) {
            double const from = inks ? in[i] : w[i];
            // For red 200 with delta 150 the bound is 200.5 - 117.65 = 82.85, cut to 82. Inks
            // scale by the input instead of the working value, so once an earlier range has
            // lowered the sample the bound could fall below zero, hence the extra limit.
            low[i] = int(std::trunc(w[i] + 0.5 - delta * from / max));
            if (inks)
                low[i] = std::max(low[i], 0);
            // Red 200 with delta 150 may rise to 200.5 + 32.35 = 232.85, cut to 232. The last
            // limit keeps the result one below full scale.
            high[i] = std::min(int(std::trunc(w[i] + 0.5 + delta * double(max - w[i]) / max)), max - 1);
        }
        // Absolute amounts depend on delta alone: 150 at 50 percent is 75. Relative ones also
        // scale by the ink present in the input: red 200 has 55 of cyan, so 100 percent gives
        // 32.35 + 0.5, cut to 32, and red becomes 168.
        auto amount = [&](int kk, int o) {
            if (!relative)
                return delta * kk / 100;
            double const ink = inks ? o : max - o;
            return int(std::trunc(delta * ink * kk / (max * 100.0) + 0.5));
        };
        // The upper bound is applied last and wins if the two cross. A sample of 255 with delta 0
        // has the bounds 255 and 254 and ends at 254.
        auto change = [&](int i, int by) { w[i] = std::min(std::max(w[i] + by, low[i]), high[i]); };
        // The corrections are stated as ink, so they are added to ink samples and subtracted from
        // light samples. All three samples pass through the bounds, even those whose own
        // correction is 0.
        for (int i = 0; i < 3; ++i)
            change(i, (inks ? 1 : -1) * amount(k[i], in[i]));
        // Black comes after the three colours and works on what they left, within the same bounds.
        // An ink pixel has a sample of its own for it; an RGB pixel takes it from all three.
        if (k[3] != 0) {
            if (inks)
                change(3, amount(k[3], in[3]));
            else
                for (int i = 0; i < 3; ++i)
                    change(i, -amount(k[3], in[i]));
        }
    }
    return w;
}

}  // namespace

TEST(ImfOpSelectiveColor, EqualsTheTranscribedRuleOverASweep)
{
    // Pixels from a spread of colours, at both widths, both modes and three
    // blocks (every range active, big corrections beyond 100, one range).
    Block big{};
    // The settings 127 and -128 are the ends of the byte's range, so percentages beyond 100 are
    // covered and have to be held by the bounds alone.
    for (int i = 0; i < 36; ++i)
        big[i] = int8_t(i % 3 == 0 ? 127 : i % 3 == 1 ? -128 : 60);
    Block const blocks[] = {Busy(), big, Range(6, 30, -40, 50, 70)};
    struct Width {
        Irs::PixelTypeId rgb, cmyk;
        int max;
    } const widths[] = {{Irs::RGB, Irs::CMYK, 255}, {Irs::RGB16, Irs::CMYK16, 65535}};
    for (Width const& wd : widths)
        for (Block const& b : blocks)
            for (int relative : {0, 1})
                for (bool inks : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "max " << wd.max << " relative " << relative << " inks " << inks
                                                      << " block " << int(b[0]) << "," << int(b[1]));
                    ImfOp_SelectiveColor const op(Whole(IgcXY(8, 8)), b.data(), relative);
                    IgcRect const rect(IgcXY(0, 0), IgcXY(64, 40));
                    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(inks ? wd.cmyk : wd.rgb), rect, 1.0), nullptr);
                    // A function of the position rather than a stored copy: the filter overwrites
                    // the raster, and the inputs are worked out again for the comparison. Unsigned
                    // arithmetic lets the products wrap without harm, and the two tests on 11 and
                    // 13 force samples to full scale and to zero, where the bounds matter most.
                    auto value = [&](int x, int y, int k) {
                        unsigned const h = unsigned(x * 2654435761u) ^ unsigned(y * 40503u + k * 977u);
                        int const v = int((h >> 5) % unsigned(wd.max + 1));
                        return (x + k) % 11 == 0 ? wd.max : (y + k) % 13 == 0 ? 0 : v;
                    };
                    for (int y = 0; y < 40; ++y)
                        for (int x = 0; x < 64; ++x)
                            r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), value(x, y, 0), value(x, y, 1),
                                   value(x, y, 2), value(x, y, 3), 0);
                    op.filter(r);
                    for (int y = 0; y < 40; ++y)
                        for (int x = 0; x < 64; ++x) {
                            // Four inputs are passed in either case; for RGB the rule uses just
                            // the first three and returns three.
                            std::vector<int> const want = Transcribed(
                                b, relative != 0, inks, wd.max, {value(x, y, 0), value(x, y, 1), value(x, y, 2), value(x, y, 3)});
                            for (int k = 0; k < int(want.size()); ++k)
                                ASSERT_EQ(Sample(r, x, y, k), want[k]) << x << "," << y << " component " << k;
                        }
                }
}

TEST(ImfOpSelectiveColor, WorkedCorrections)
{
    struct Case {
        char const* what;
        Block block;
        int relative;
        Irs::PixelTypeId type;
        V in, want;
    } const cases[] = {
        // Reds, delta 150: red stops at its low bound trunc(200.5 - 150 * 200 / 255).
        {"reds absolute cyan", Range(0, 100, 0, 0, 0), 0, Irs::RGB, {200, 50, 50}, {82, 50, 50}},
        {"reds relative cyan", Range(0, 100, 0, 0, 0), 1, Irs::RGB, {200, 50, 50}, {168, 50, 50}},
        // Taking cyan out raises red up to its high bound trunc(200.5 + 150 * 55 / 255).
        {"reds absolute less cyan", Range(0, -100, 0, 0, 0), 0, Irs::RGB, {200, 50, 50}, {232, 50, 50}},
        // Black acts on all three, each within its bounds: 200 - 75 = 125;
        // 50 - 75 stops at trunc(50.5 - 150 * 50 / 255) = 21.
        {"reds absolute black", Range(0, 0, 0, 0, 50), 0, Irs::RGB, {200, 50, 50}, {125, 21, 21}},
        // Inks, delta 150: cyan 50 - 150 stops at trunc(50.5 - 150 * 50 / 255) = 21;
        // relative: 50 + trunc(-29.41 + 0.5) = 22.
        {"reds absolute CMYK", Range(0, -100, 0, 0, 0), 0, Irs::CMYK, {50, 200, 200, 0}, {21, 200, 200, 0}},
        {"reds relative CMYK", Range(0, -100, 0, 0, 0), 1, Irs::CMYK, {50, 200, 200, 0}, {22, 200, 200, 0}},
        // Black of the ink pixel: bound from its input, 0 + 15 = 15.
        {"reds CMYK black", Range(0, 0, 0, 0, 10), 0, Irs::CMYK, {50, 200, 200, 0}, {50, 200, 200, 15}},
        // 16-bit inks fold without overflow: black 65535 puts (30000, 0, 0)
        // in blacks with delta 65535: cyan 30000 + 6553.
        {"16-bit fold", Range(8, 10, 0, 0, 0), 0, Irs::CMYK16, {30000, 0, 0, 65535}, {36553, 0, 0, 65535}},
        {"16-bit fold, not red", Range(0, 10, 0, 0, 0), 0, Irs::CMYK16, {30000, 0, 0, 65535}, {30000, 0, 0, 65535}},
        // Neutrals always apply; no bound exceeds MAX - 1, so a sample at
        // MAX drops by one even with no correction of its own.
        // (255, 100, 50): delta 0 + 50; green 100 - 5.
        {"neutrals cap", Range(7, 0, 10, 0, 0), 0, Irs::RGB, {255, 100, 50}, {254, 95, 50}},
        {"neutrals cap, no delta", Range(7, 0, 10, 0, 0), 0, Irs::RGB, {255, 100, 0}, {254, 100, 0}},
        {"neutrals cap 16", Range(7, 0, 0, 1, 0), 0, Irs::RGB16, {65535, 65535, 65535}, {65534, 65534, 65534}},
        // Bytes 36 to 39 do nothing.
        {"unused bytes", [] { Block b{}; b[36] = 100; b[37] = -100; b[38] = 1; b[39] = -1; return b; }(), 0,
         Irs::RGB, {255, 100, 0}, {255, 100, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The list's backing array lives as long as the variable, so it can be handed on.
        // Three-component cases get a 0 in fourth place.
        std::initializer_list<int> in = {c.in[0], c.in[1], c.in[2], c.in.size() > 3 ? c.in[3] : 0};
        EXPECT_EQ(One(c.block, c.relative, c.type, in), c.want);
    }
}

TEST(ImfOpSelectiveColor, WhitesBlacksAndNeutralsMembership)
{
    // A cyan correction in one range; whether the pixel's first sample moved.
    struct Case {
        // The samples lie around the half, 127. In (200, 180, 130) the lowest is above it, so the
        // pixel counts as white as well as red, yellow and neutral; (126, 50, 20) has its highest
        // just below and counts as black.
        Irs::PixelTypeId type;
        V in;
        bool inRange[9];
    } const cases[] = {
        {Irs::RGB, {200, 180, 130}, {true, true, false, false, false, false, true, true, false}},
        {Irs::RGB, {127, 200, 200}, {false, false, false, true, false, false, false, true, false}},
        {Irs::RGB, {126, 50, 20}, {true, true, false, false, false, false, false, true, true}},
        {Irs::RGB, {127, 127, 127}, {false, false, false, false, false, false, false, true, false}},
        // Black at MAX folds every ink to MAX: blacks and neutrals only
        // (where the neutrals' delta is 0, so the pixel cannot move).
        {Irs::CMYK, {100, 50, 20, 255}, {false, false, false, false, false, false, false, false, true}},
    };
    for (Case const& c : cases)
        for (int range = 0; range < 9; ++range) {
            SCOPED_TRACE(::testing::Message() << c.in[0] << "," << c.in[1] << "," << c.in[2] << " range " << range);
            std::initializer_list<int> in = {c.in[0], c.in[1], c.in[2], c.in.size() > 3 ? c.in[3] : 0};
            // A correction of 60 is enough to show membership: the smallest non-zero delta for
            // these pixels is 20, which gives 12, so a pixel that belongs cannot be rounded back
            // to its old value.
            V const out = One(Range(range, 60, 0, 0, 0), 0, c.type, in);
            EXPECT_EQ(out[0] != c.in[0], c.inRange[range]);
        }
}

TEST(ImfOpSelectiveColor, ZeroBlockChangesNothingAndOtherGroupsPass)
{
    IgcRect const r(IgcXY(1, 2), IgcXY(40, 20));
    Block const zero{};
    Block const busy = Busy();
    for (FixtureType const& f : Fixtures()) {
        IrsPixelType const t(f.type);
        if (!ImfOp_SelectiveColor::Supports(t))
            continue;
        SCOPED_TRACE(f.name);
        // Two equal rasters are made because the filter works in place: one takes the zero block,
        // the other the busy one.
        IrsRas const a = MakeFixture(f, r), b = MakeFixture(f, r);
        IrsRas const before = Copy(a);
        ImfOp_SelectiveColor(Whole(IgcXY(64, 64)), zero.data(), 1).filter(a);
        EXPECT_TRUE(SameSamples(a, before));
        ImfOp_SelectiveColor(Whole(IgcXY(64, 64)), busy.data(), 1).filter(b);
        bool const corrected = t.group() == Irs::CG_RGB || t.group() == Irs::CG_CMYK;
        // The comparison works both ways: RGB and CMYK types have to change, and the other
        // supported types have to come out exactly as they went in.
        EXPECT_EQ(bool(SameSamples(b, before)), !corrected);
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                ASSERT_EQ(AlphaSample(b, x, y), AlphaSample(before, x, y));
            }
    }
    // An ink type lacking three inks has no measure: passed.
    IrsRas const only = Flat(Irs::COnly, 3, 3, {100});
    ImfOp_SelectiveColor(Whole(IgcXY(3, 3)), busy.data(), 0).filter(only);
    EXPECT_TRUE(EverySample(only, [](int, int, int, double v) { return v == 100; }));
}

TEST(ImfOpSelectiveColor, SamplesAreFoundByRole)
{
    Block const busy = Busy();
    IgcRect const r(IgcXY(0, 0), IgcXY(48, 24));
    for (int relative : {0, 1}) {
        ImfOp_SelectiveColor const op(Whole(IgcXY(64, 64)), busy.data(), relative);
        IrsRas const rgb = MakeFixture("RGB", r);
        IrsRas const cmyk = MakeFixture("CMYK228", r);
        // The same colours laid out as BGR, xRGB and YMCK228.
        struct Layout {
            Irs::PixelTypeId type;
            IrsRas const* from;
        } const layouts[] = {{Irs::BGR, &rgb}, {Irs::xRGB, &rgb}, {Irs::YMCK228, &cmyk}};
        std::vector<IrsRas> others;
        for (Layout const& l : layouts) {
            IrsPixelType const t(l.type), ft = l.from->bufRawConst()->pixelType();
            IrsRas const o = IrsCreateStandard(IrsSpec(t, r, 1.0), nullptr);
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x) {
                    // Samples without a counterpart in the source keep 77, a marker by which the
                    // check below can tell that padding was left alone.
                    int s[4] = {77, 77, 77, 77};
                    // Each source component is placed by its role in the target type and not by
                    // its position, so the red of an RGB pixel lands wherever BGR or xRGB keeps
                    // red.
                    for (int k = 0; k < ft.numComps(); ++k)
                        s[t.index(Irs::CompSemantics(Irs::SemanticsOf(ft.comp(k))))] = int(Sample(*l.from, x, y, k));
                    o.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), s[0], s[1], s[2], s[3], 0);
                }
            others.push_back(o);
        }
        // The sources may be filtered only now that the other layouts have been copied from them.
        // Filtered earlier, their corrected samples would be corrected a second time in the
        // copies.
        op.filter(rgb);
        op.filter(cmyk);
        for (std::size_t i = 0; i < others.size(); ++i) {
            IrsPixelType const t(layouts[i].type), ft = layouts[i].from->bufRawConst()->pixelType();
            SCOPED_TRACE(::testing::Message() << t << " relative " << relative);
            op.filter(others[i]);
            // The expected value comes from the filtered source, looked up by the same role, so
            // the result may not depend on the order of components.
            EXPECT_TRUE(EverySample(others[i], [&](int x, int y, int k, double v) {
                Irs::CompSemantics const s = Irs::SemanticsOf(t.comp(k));
                if (s == Irs::SemPad)
                    return v == 77;
                return v == Sample(*layouts[i].from, x, y, ft.index(s));
            }));
        }
    }
}

class ImfOpSelectiveColorGraph : public GraphTest {};

TEST_P(ImfOpSelectiveColorGraph, TheImageIsCorrectedAndAColourMapIsLeftAlone)
{
    IgcXY const dim(300, 140);
    Block const busy = Busy();
    IrsRas const src = MakeFixture("RGB16", IgcRect(IgcXY(0, 0), dim));
    ImfImage::Ptr const image = ImageOver(src);
    ImfOp_SelectiveColor::Ptr const op = ImfOp_SelectiveColor::Create(Whole(dim), busy.data(), 1);
    image->apply(op.get(), nullptr);
    IrsRas const out = RenderAll(*op);
    // The reference is the same operation run straight on a copy of the source, so that the
    // graph's result is compared with the plain filter's.
    IrsRas const direct = Copy(src);
    op->filter(direct);
    EXPECT_TRUE(SameSamples(out, direct));

    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("Index", IgcRect(IgcXY(0, 0), IgcXY(140, 130))));
    a->freeze();
    ImfOp_SelectiveColor::Ptr const onIndex = ImfOp_SelectiveColor::Create(Whole(IgcXY(140, 130)), busy.data(), 0);
    onIndex->attach(a.get());
    // The buffers themselves are compared: the indexed image has to pass on the very map of its
    // source and not an equal copy.
    EXPECT_EQ(ColorMapOf(*onIndex).bufRawConst(), ColorMapOf(*a).bufRawConst());
    EXPECT_TRUE(IndexTileUnchanged(*onIndex, *a));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpSelectiveColorGraph, WorkerCounts());

TEST(ImfOpSelectiveColor, AFloatingImageIsRefusedAtApplyAndItsHistoryStays)
{
    Module const m(0);
    TypeOnly::Ptr const leaf = TypeOnly::Create(IgcXY(16, 16), Irs::RGBF);
    ImfImage::Ptr const image = ImageOver(leaf.get());
    Block const busy = Busy();
    // The full message is matched, so the operation's name and the pixel type's name are part of
    // what must stay the same.
    EXPECT_EQ(ApplyRefusal(*image, ImfOp_SelectiveColor::Create(Whole(IgcXY(16, 16)), busy.data(), 0)),
              "Unsupported: ImfOp_SelectiveColor: pixel type RGBF not supported.");
}

TEST(ImfOpSelectiveColor, StoredTextAndLoadingIt)
{
    Module const m(0);
    Block b{};
    // Signs alternate so that both are written, and the last byte is set to -128, the lowest a
    // byte can hold. Bytes 36 to 39 correct nothing but have to survive storing all the same.
    for (int i = 0; i < 40; ++i)
        b[i] = int8_t(i % 2 == 0 ? i : -i);
    b[39] = -128;
    ImfOp_SelectiveColor::Ptr const op = ImfOp_SelectiveColor::Create(Whole(IgcXY(300, 200)), b.data(), 1);
    EXPECT_EQ(op->relative(), 1);
    EXPECT_EQ(std::vector<int8_t>(op->colorSettings(), op->colorSettings() + 40), std::vector<int8_t>(b.begin(), b.end()));
    std::string bytes;
    for (int8_t v : b)
        bytes += std::to_string(int(v)) + " ";
    // The mode stands on a line of its own after the area, followed by all 40 settings on one
    // line, each with a space after it, the last one included.
    std::string const golden =
        "ImfOp_SelectiveColor <id>\n<IgcRectArea>\n1 rects\n[(0,0)(300,200)]\n\n1\n" + bytes + "\n";
    EXPECT_TRUE(GoldenText(*op, golden));
    EXPECT_TRUE(GoldenText(*op->clone(), golden));

    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("RGB", IgcRect(IgcXY(0, 0), IgcXY(300, 200))));
    a->freeze();
    // The stored record names its predecessor by id, so the loader needs a list that pairs the
    // anchor's id with the node.
    IgcLoadRefList refs;
    refs.addTail(IgcLoadRef(a->uniqueStorageId(), static_cast<ImfNode*>(a.get())));
    IgcSmartPointer<ImfNode> const back = LoadText(Record(*op, a->uniqueStorageId()), refs, ImfOp_SelectiveColor::LoadSelf);
    ASSERT_TRUE(back);
    auto const* const sc = dynamic_cast<ImfOp_SelectiveColor const*>(back.get());
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->relative(), 1);
    EXPECT_EQ(sc->deltaArea(), op->deltaArea());
    EXPECT_EQ(std::vector<int8_t>(sc->colorSettings(), sc->colorSettings() + 40), std::vector<int8_t>(b.begin(), b.end()));
    // Wider numbers keep their low eight bits.
    std::string wideText = "ImfOp_SelectiveColor 9\n<IgcRectArea>\n1 rects\n[(0,0)(3,2)]\n\n0\n300 -129 ";
    for (int i = 2; i < 40; ++i)
        wideText += "0 ";
    // The id has to be one that the list knows, so that the size of the numbers is the only
    // unusual thing in this record.
    wideText += "\nPredecessor " + std::to_string(a->uniqueStorageId()) + "\n!END_OF_OBJECT\n";
    IgcSmartPointer<ImfNode> const wide = LoadText(wideText, refs, ImfOp_SelectiveColor::LoadSelf);
    ASSERT_TRUE(wide);
    auto const* const w = dynamic_cast<ImfOp_SelectiveColor const*>(wide.get());
    // 300 - 256 leaves 44, and -129 + 256 gives 127, so the sign can change as well.
    EXPECT_EQ(w->colorSettings()[0], int8_t(44));
    EXPECT_EQ(w->colorSettings()[1], int8_t(127));

    // Two records that must yield no object: one whose predecessor id is not in the list, and one
    // that ends after three of its 40 settings.
    EXPECT_FALSE(LoadText(Record(*op, a->uniqueStorageId() + 1000), refs, ImfOp_SelectiveColor::LoadSelf));
    EXPECT_FALSE(LoadText("ImfOp_SelectiveColor 5\n<IgcRectArea>\n1 rects\n[(0,0)(3,2)]\n\n1\n1 2 3\n", refs,
                          ImfOp_SelectiveColor::LoadSelf));

    ImfNode* const raw = back.get();
    IgcRefCount_detail::Take(static_cast<ImfNode const*>(raw), nullptr, false);
    ImfOp_SelectiveColor::DropSelf(raw);
}
