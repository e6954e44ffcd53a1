// The generated matte family as a whole: members per column, names, lookups,
// worked values, and the vectorisable row form of the colour members against
// the general stepping form.

#include "Irs/IrsMatteKernels.h"

#include "IgcMath/IgcValueMap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using VC = Irs::ValueCase;

// A null function means the name was not found. The flag tells RunPixel whether the member takes
// several components or just one.
struct Found {
    IrsMatteFunc f = nullptr;
    bool colour = false;
};

// Searches both tables slot by slot. Empty slots have empty names, so a real name cannot match one
// of them, and the name count in MembersPerColumn shows that no name occurs in both tables.
Found Named(std::string_view name)
{
    for (int s = 0; s < IrsMatteTables::kAlphaOnlySlots; ++s)
        if (IrsMatteTables::AlphaOnlyName(s) == name)
            return {IrsMatteTables::AlphaOnly(s), false};
    for (int s = 0; s < IrsMatteTables::kColorSlots; ++s)
        if (IrsMatteTables::ColorName(s) == name)
            return {IrsMatteTables::Color(s), true};
    return {};
}

TEST(IrsMatteFamily, MembersPerColumn)
{
    // The sample map is the fastest running part of the slot number, with 8 maps for alpha-only
    // members and 9 for colour ones. The remainder therefore gives the column.
    int alpha[8] = {}, colour[9] = {};
    std::set<std::string> names;
    for (int s = 0; s < IrsMatteTables::kAlphaOnlySlots; ++s) {
        // Function and name must be present or absent together, since Named finds a function
        // through its name.
        bool const member = IrsMatteTables::AlphaOnly(s) != nullptr;
        EXPECT_EQ(member, !IrsMatteTables::AlphaOnlyName(s).empty()) << s;
        alpha[s % 8] += member;
        if (member)
            names.emplace(IrsMatteTables::AlphaOnlyName(s));
    }
    for (int s = 0; s < IrsMatteTables::kColorSlots; ++s) {
        bool const member = IrsMatteTables::Color(s) != nullptr;
        EXPECT_EQ(member, !IrsMatteTables::ColorName(s).empty()) << s;
        colour[s % 9] += member;
        if (member)
            names.emplace(IrsMatteTables::ColorName(s));
    }
    // Every column filled but MapFloat and MapComplex.
    int const wantAlpha[8] = {241, 241, 241, 241, 241, 0, 241, 0};
    // The ninth column, which the alpha-only table lacks, is DS228: slot 107 below is 11 * 9 + 8
    // and its name ends in that tag.
    int const wantColour[9] = {17, 17, 17, 17, 17, 0, 17, 0, 17};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(alpha[c], wantAlpha[c]) << "column " << c;
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(colour[c], wantColour[c]) << "column " << c;
    EXPECT_EQ(names.size(), 1565u);  // every name once: 241 * 6 + 17 * 7
    // These pin the slot numbering itself. 99 = 12 * 8 + 3 falls in the 8-bit column, 672 = 84 * 8
    // in the 1-bit one and 1250 = 156 * 8 + 2 in the 4-bit one, so reordering the table would show
    // here.
    EXPECT_EQ(IrsMatteTables::AlphaOnlyName(99), "IrsM__dR_a0_mR_b0_ba1_8");
    EXPECT_EQ(IrsMatteTables::AlphaOnlyName(672), "IrsM__dR_a1_mR_b0_ba1_1");
    EXPECT_EQ(IrsMatteTables::AlphaOnlyName(1241), "IrsM__dR_aR_m0_bRI_baRI_2");
    EXPECT_EQ(IrsMatteTables::AlphaOnlyName(1250), "IrsM__dR_aR_mR_b0_ba1_4");
    EXPECT_EQ(IrsMatteTables::AlphaOnlyName(3515), "IrsM__dRI_aR_m0_bR_baR_8");
    EXPECT_EQ(IrsMatteTables::ColorName(107), "IrsM__dR_aR_mRR_bR_baRI_DS228");
    // A slot without a member answers with an empty name or a null function, which callers can
    // test for.
    EXPECT_EQ(IrsMatteTables::AlphaOnlyName(-1), "");
    EXPECT_EQ(IrsMatteTables::AlphaOnly(4608), nullptr);
    EXPECT_EQ(IrsMatteTables::Color(162), nullptr);
}

TEST(IrsMatteFamily, Lookups)
{
    using enum Irs::ValueCase;
    EXPECT_EQ(IrsGetColorMatteFunc(3, Raster, Raster, 1, Raster, One, Irs::Normal8),
              Named("IrsM__dR_aR_mR_bR_ba1_8").f);
    // The equality above would also hold if both sides were null, so the function's presence is
    // checked separately.
    EXPECT_NE(IrsGetColorMatteFunc(3, Raster, Raster, 1, Raster, One, Irs::Normal8), nullptr);
    // Without a matte and with b's alpha One, nothing of a remains and the result is b itself, so
    // there is no member for it.
    EXPECT_EQ(IrsGetColorMatteFunc(3, Raster, Raster, 0, Raster, One, Irs::Normal8), nullptr);
    // Matte index 4 selects the pair with the second matte inverted, mRRI in the name, while index
    // 1 selects the single matte mR.
    EXPECT_EQ(IrsGetColorMatteFunc(3, Raster, Raster, 4, Raster, RasterInv, Irs::DS228),
              Named("IrsM__dR_aR_mRRI_bR_baRI_DS228").f);
    EXPECT_EQ(IrsGetAlphaOnlyMatteFunc(1, RasterInv, Raster, 4, Raster, Raster, Irs::Normal8),
              Named("IrsM__dRI_aR_mRRI_bR_baR_8").f);
    EXPECT_EQ(IrsGetAlphaOnlyMatteFunc(1, Raster, Zero, 1, Zero, One, Irs::MapDouble),
              Named("IrsM__dR_a0_mR_b0_ba1_D").f);
    EXPECT_EQ(IrsGetAlphaOnlyMatteFunc(1, RasterInv, Raster, 1, Raster, Raster, Irs::Normal1),
              Named("IrsM__dRI_aR_mR_bR_baR_1").f);
    EXPECT_NE(Named("IrsM__dRI_aR_mR_bR_baR_1").f, nullptr);
    // Each row is a lookup that must give null and not a near match, because a caller would run
    // whatever function it gets.
    struct Null {
        int n;
        VC d, a;
        int m;
        VC b, ba;
        Irs::Map map;
    } const nulls[] = {
        {3, RasterInv, Raster, 1, Raster, Raster, Irs::Normal8},  // three components
        {1, RasterInv, Raster, 1, Raster, Raster, Irs::DS228},
        {1, RasterInv, Raster, 1, Raster, Raster, Irs::MapFloat},
        {1, RasterInv, Raster, 1, Raster, Raster, Irs::MapComplex},
        {1, Raster, Raster, 1, Raster, Raster, Irs::Normal8},      // a colour combination
        {1, Raster, Zero, 0, Raster, Raster, Irs::Normal8},        // settled by a copy
        {1, Raster, One, 0, Raster, One, Irs::Normal8},            // settled by a copy
        {1, Raster, One, 1, Raster, RasterInv, Irs::Normal16},     // ba neither One nor b's case
        {1, Raster, One, 6, Raster, Raster, Irs::Normal16},        // no such matte index
        {1, Raster, One, -1, Raster, Raster, Irs::Normal16},
    };
    for (Null const& c : nulls)
        EXPECT_EQ(IrsGetAlphaOnlyMatteFunc(c.n, c.d, c.a, c.m, c.b, c.ba, c.map), nullptr)
            << c.n << " " << c.m << " " << Irs::Str(c.map);
    // The colour lookup refuses an unknown matte index and an empty column in the same way.
    EXPECT_EQ(IrsGetColorMatteFunc(3, Raster, Raster, 7, Raster, Raster, Irs::Normal8), nullptr);
    EXPECT_EQ(IrsGetColorMatteFunc(3, Raster, Raster, 1, Raster, Raster, Irs::MapFloat), nullptr);
}

// One pixel, each operand in a buffer of its own.
template <class T>
std::vector<T> RunPixel(Found const& k, std::vector<double> const& a, double m1, double m2,
                        std::vector<double> const& b, double ba)
{
    // The size of a sets the component count for a, b and d. The caller must have checked that the
    // function is not null.
    int const n = int(a.size());
    // The destination starts at 7, so a sample the member leaves unwritten differs from the values
    // wanted here.
    std::vector<T> va(a.begin(), a.end()), vb(b.begin(), b.end()), d(std::size_t(n), T(7));
    T vm1 = T(m1), vm2 = T(m2), vba = T(ba);
    IrsMatteS s;
    // The single pixel lies at (3, 4), yet each buffer begins with it. The pointers therefore mean
    // the rectangle's first pixel, not the origin.
    s.rect = IgcRect::FromCorners({3, 4}, {4, 5});
    // After the pointer and a 0 come the step between pixels, the step between rows and the jump
    // from the end of one row to the start of the next. The jump must equal the row step less
    // width times pixel step; here n - 1 * n = 0.
    s.dst = {d.data(), 0, n, n, 0};
    s.a = {va.data(), 0, n, n, 0};
    s.b = {vb.data(), 0, n, n, 0};
    s.m1 = {&vm1, 0, 1, 1, 0};
    s.m2 = {&vm2, 0, 1, 1, 0};
    s.ba = {&vba, 0, 1, 1, 0};
    // Alpha-only members work on one component.
    s.nComps = k.colour ? n : 1;
    k.f(s);
    return d;
}

// First row, in 8 bits: the weight is (255 - 51) * 204 / 255 = 163, b's alpha becomes 200 * 163 /
// 255 = 128, a gives 90 * 127 / 255 = 45 and b gives 120 * 163 / 255 = 77. The sum 122 is inverted
// for dRI, so 133 is stored.
TEST(IrsMatteFamily, WorkedValues)
{
    // The members do not clamp: 100 + 200 at full weight is stored as 300 - 256 = 44. In DS228
    // black is 28, so a sum is a + b - 28 modulo 256: 255 + 255 - 28 = 482 gives 226, and 0 + 0 -
    // 28 gives 228.
    struct Case {
        char const* name;
        std::vector<double> a;
        double m1, m2;
        std::vector<double> b;
        double ba;
        std::vector<double> want;
    } const cases[] = {
        {"IrsM__dRI_aR_mRRI_bR_baR_8", {90}, 51, 204, {120}, 200, {133}},
        {"IrsM__dR_aR_mRR_bR_baRI_8", {10, 200, 90}, 51, 0, {250, 20, 120}, 55, {204, 91, 130}},
        {"IrsM__dR_aR_mR_bRI_baRI_8", {100}, 10, 0, {40}, 20, {218}},
        {"IrsM__dRI_a0_mRR_bRI_ba1_8", {0}, 100, 50, {30}, 0, {145}},
        {"IrsM__dR_aR_m0_bR_baR_8", {33}, 0, 0, {77}, 0, {110}},
        {"IrsM__dR_aR_m0_bR_baR_8", {33}, 0, 0, {77}, 255, {77}},
        {"IrsM__dR_aR_mR_bR_baR_8", {100}, 0, 0, {200}, 0, {44}},
        {"IrsM__dR_aRI_mRI_bR_baR_16", {30000}, 29000, 0, {10000}, 24000, {34202}},
        {"IrsM__dR_aRI_mRR_bRI_baRI_16", {1000}, 30000, 20000, {40000}, 50000, {2855}},
        {"IrsM__dR_aR_m0_bR_baR_16", {16384}, 0, 0, {32768}, 32768, {40960}},
        {"IrsM__dRI_a0_mRIRI_b1_ba1_16", {0}, 1, 32768, {0}, 0, {65534}},
        {"IrsM__dR_aR_mR_bR_baR_DS228", {255, 228, 0}, 0, 0, {255, 228, 0}, 0, {226, 172, 228}},
        {"IrsM__dR_aR_m0_bR_baR_DS228", {28}, 0, 0, {228}, 128, {228}},
        {"IrsM__dR_aR_m0_bR_baRI_DS228", {28}, 0, 0, {228}, 127, {228}},
        {"IrsM__dRI_aR_m0_bR_baR_D", {0.1}, 0, 0, {1}, 1, {0x1p-55}},
        {"IrsM__dR_a1_mR_b1_ba1_D", {0}, 0.1, 0, {0}, 0, {0.9999999999999999}},
        {"IrsM__dR_a1_mR_b0_ba1_D", {0}, 0.1, 0, {0}, 0, {0.09999999999999998}},
        {"IrsM__dR_aR_mR_bR_ba1_D", {0.7}, 0, 0, {0.1}, 0, {0.09999999999999998}},
        {"IrsM__dR_a0_mRI_b1_ba1_D", {0}, -0.0, 0, {0}, 0, {0.0}},
        {"IrsM__dR_aR_mR_b0_ba1_D", {-0.0}, 2, 0, {0}, 0, {0.0}},
        {"IrsM__dRI_a1_mRI_b0_ba1_D", {0}, -0.0, 0, {0}, 0, {0.0}},
        {"IrsM__dRI_aR_mR_bR_baR_D", {0.25}, 0.5, 0, {0.5}, 0.5, {0.5625}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Found const k = Named(c.name);
        ASSERT_NE(k.f, nullptr);
        std::string_view const name = c.name;
        std::vector<double> got;
        // The end of the name decides the sample type, which must be the one the member was built
        // for, since it reads the buffers through untyped layouts of that size.
        if (name.ends_with("_D")) {
            for (double v : RunPixel<double>(k, c.a, c.m1, c.m2, c.b, c.ba))
                got.push_back(v);
            ASSERT_EQ(got.size(), c.want.size());
            for (std::size_t i = 0; i < got.size(); ++i)  // bit for bit: the sign of zero counts
                EXPECT_EQ(std::bit_cast<uint64_t>(got[i]), std::bit_cast<uint64_t>(c.want[i]))
                    << got[i] << " want " << c.want[i];
            continue;
        }
        // What is neither double nor 16-bit here, DS228 included, is stored in bytes.
        if (name.ends_with("_16"))
            for (uint16_t v : RunPixel<uint16_t>(k, c.a, c.m1, c.m2, c.b, c.ba))
                got.push_back(v);
        else
            for (uint8_t v : RunPixel<uint8_t>(k, c.a, c.m1, c.m2, c.b, c.ba))
                got.push_back(v);
        EXPECT_EQ(got, c.want);
    }
}

// The 8-bit product is computed, not read from the table: the weight of two
// inverted mattes over all pairs equals the table.
TEST(IrsMatteFamily, ProductEqualsTable8)
{
    // With a 0 and both b and its alpha 1, the stored value is the weight alone, that is m1 times
    // m2 with neither inverted again.
    Found const k = Named("IrsM__dR_a0_mRIRI_b1_ba1_8");
    ASSERT_NE(k.f, nullptr);
    std::vector<uint8_t> m1(256), m2(256), d(256 * 256);
    for (int i = 0; i < 256; ++i)
        m1[i] = m2[i] = uint8_t(i);
    IrsMatteS s;
    s.rect = IgcRect::FromCorners({0, 0}, {256, 256});
    s.dst = {d.data(), 0, 1, 256, 0};
    // A row step of 0 needs a jump of 0 - 256 * 1 = -256, so each row reads the same 256 values of
    // m1. For m2 the pixel step is 0 and the jump 1, so row j holds the value j throughout, and
    // the 256 by 256 pixels cover every pair once.
    s.m1 = {m1.data(), 0, 1, 0, -256};  // m1 along the row
    s.m2 = {m2.data(), 0, 0, 1, 1};     // m2 down the rows
    k.f(s);
    IgcMulNormal8 table;
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(d[j * 256 + i], IgcMulNormal8::Array_[i * 256 + j]) << i << " x " << j;
}

// Interleaved colour pixels take the vectorisable rows; padded pixels take
// the general cursors. Both must store the same samples, also in place, and
// touch nothing between pixels.
template <class T>
void DenseMatchesGeneral(char const* tag, std::mt19937& rng)
{
    // An odd width is no multiple of a vector's length, so each row also has a leftover tail to
    // process.
    int const w = 37, h = 3;
    std::uniform_int_distribution<uint32_t> pick(0, sizeof(T) == 1 ? 255 : 65535);
    // Three draws in eight are forced to 0, 1 or the maximum, where rounding and wrapping are most
    // likely to go wrong.
    auto const sample = [&]() -> T {
        uint32_t const r = pick(rng);
        uint32_t const max = sizeof(T) == 1 ? 255 : 65535;
        switch (r % 8) {  // the ends often
        case 0: return T(0);
        case 1: return T(max);
        case 2: return T(1);
        default: return T(r);
        }
    };
    for (int s = 0; s < IrsMatteTables::kColorSlots; ++s) {
        std::string_view const name = IrsMatteTables::ColorName(s);
        // The tag picks the members whose samples have the size of T; "_8" does not match names
        // ending in "_DS228".
        if (name.empty() || !name.ends_with(tag))
            continue;
        SCOPED_TRACE(std::string(name));
        for (int nc : {1, 3, 4}) {
            SCOPED_TRACE(nc);
            int const n = w * h;
            std::vector<T> a(std::size_t(n) * nc), b(a.size()), m1(a.size() / nc), m2(m1.size()), ba(m1.size());
            for (auto* v : {&a, &b, &m1, &m2, &ba})
                for (T& x : *v)
                    x = sample();
            // Dense: rows of w pixels; dst rows padded by two pixels.
            int const pitch = (w + 2) * nc;
            // The guard fills the padding after each row, so a vector store that runs past the
            // row's end is noticed.
            T const guard = T(0x5a);
            std::vector<T> dense(std::size_t(pitch) * h, guard), inPlace(dense.size(), guard);
            IrsMatteS d;
            d.rect = IgcRect::FromCorners({0, 0}, {w, h});
            d.nComps = nc;
            // Pixels touch within a row, but the jump skips two pixels of padding. The operands
            // below have no padding, so source and destination rows have different pitches.
            d.dst = {dense.data(), 0, nc, pitch, pitch - nc * w};
            d.a = {a.data(), 0, nc, nc * w, 0};
            d.b = {b.data(), 0, nc, nc * w, 0};
            d.m1 = {m1.data(), 0, 1, w, 0};
            d.m2 = {m2.data(), 0, 1, w, 0};
            d.ba = {ba.data(), 0, 1, w, 0};
            IrsMatteTables::Color(s)(d);
            // In place: dst and a share one buffer.
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * nc; ++i)
                    inPlace[std::size_t(y) * pitch + i] = a[std::size_t(y) * w * nc + i];
            // The copy keeps the destination's steps and changes its pointer. a then takes over
            // the whole layout, padding included, so both describe exactly the same samples.
            IrsMatteS p = d;
            p.dst.ptr = inPlace.data();
            p.a = p.dst;
            IrsMatteTables::Color(s)(p);
            // General: every operand padded by one pixel.
            std::vector<T> ga(std::size_t(n) * 2 * nc), gb(ga.size()), gm1(std::size_t(n) * 2), gm2(gm1.size()),
                gba(gm1.size()), general(ga.size(), guard);
            // Spreads the same samples out so that every pixel, matte value and alpha is followed
            // by an unused one.
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < nc; ++c) {
                    ga[std::size_t(i) * 2 * nc + c] = a[std::size_t(i) * nc + c];
                    gb[std::size_t(i) * 2 * nc + c] = b[std::size_t(i) * nc + c];
                }
                gm1[std::size_t(i) * 2] = m1[i];
                gm2[std::size_t(i) * 2] = m2[i];
                gba[std::size_t(i) * 2] = ba[i];
            }
            // Rectangle and component count carry over; every operand gets a doubled pixel step,
            // which rules out the interleaved row form.
            IrsMatteS g = d;
            g.dst = {general.data(), 0, 2 * nc, 2 * nc * w, 0};
            g.a = {ga.data(), 0, 2 * nc, 2 * nc * w, 0};
            g.b = {gb.data(), 0, 2 * nc, 2 * nc * w, 0};
            g.m1 = {gm1.data(), 0, 2, 2 * w, 0};
            g.m2 = {gm2.data(), 0, 2, 2 * w, 0};
            g.ba = {gba.data(), 0, 2, 2 * w, 0};
            IrsMatteTables::Color(s)(g);
            // The loop runs over the padding as well, so one pass checks both the samples and the
            // guard.
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < (w + 2) * nc; ++i) {
                    std::size_t const at = std::size_t(y) * pitch + i;
                    if (i >= w * nc) {
                        ASSERT_EQ(dense[at], guard) << "row " << y << " padding " << i;
                        continue;
                    }
                    // With three components, i = 7 in the first row is component 1 of pixel 2,
                    // which the spread-out result holds at 2 * 6 + 1 = 13.
                    int const px = y * w + i / nc, c = i % nc;
                    T const want = general[std::size_t(px) * 2 * nc + c];
                    ASSERT_EQ(dense[at], want) << "pixel " << px << " component " << c;
                    ASSERT_EQ(inPlace[at], want) << "in place, pixel " << px << " component " << c;
                }
        }
    }
}

TEST(IrsMatteFamily, DenseRowsMatchGeneralSteps)
{
    // One generator with a fixed seed feeds both runs, so the 16-bit samples depend on how many
    // draws the 8-bit run made.
    std::mt19937 rng(1865);
    DenseMatchesGeneral<uint8_t>("_8", rng);
    DenseMatchesGeneral<uint16_t>("_16", rng);
}

}  // namespace
