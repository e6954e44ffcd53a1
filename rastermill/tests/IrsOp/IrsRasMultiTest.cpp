// The multi-raster merge: where each offer's pixels and nodes go, random
// offer sequences against a bitmap model of the areas, and drawing the
// pieces at every kind of ratio.

#include "IrsOp/IrsRasMulti.h"

#include "IrsOpTestKit.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace IrsOpTest;

IrsRas MakeAt(Irs::PixelTypeId pt, IgcRect const& r, double scale, bool alpha = false)
{
    return IrsCreateNormal(IrsSpec(IrsPixelType(pt), r, scale), alpha, false, {});
}

IgcRectArea Area(std::initializer_list<IgcRect> rects)
{
    IgcRectArea a;
    for (IgcRect const& r : rects)
        a |= r;
    return a;
}

std::vector<IrsRasMulti_Node const*> Nodes(IrsRasMulti const& m)
{
    std::vector<IrsRasMulti_Node const*> out;
    for (auto* x = m.nodes.firstNode(); x != m.nodes.root(); x = x->nextNode())
        out.push_back(&x->element());
    return out;
}

struct Merge : IrsRasMulti {
    Merge(double s, Irs::PixelTypeId pt, IgcRectArea const& wanted, int finer = 0)
    {
        scale = s;
        pixelType = IrsPixelType(pt);
        wantedArea = wanted;
        finerIsExact = finer;
    }
};

double Pat(int x, int y, int k) { return double(((x + 40) * 37 + (y + 40) * 11 + k * 71) & 255); }

TEST(IrsRasMulti, NewMergeHoldsNothing)
{
    IrsRasMulti const m;
    EXPECT_EQ(m.scale, 0.0);
    EXPECT_EQ(m.pixelType.id(), Irs::NoPixelTypeId);
    EXPECT_TRUE(m.wantedArea.isEmpty() && m.exactArea.isEmpty() && m.approxArea.isEmpty() &&
                m.coveredArea.isEmpty());
    EXPECT_TRUE(m.nodes.isEmpty());
    EXPECT_EQ(m.finerIsExact, 0);
}

TEST(IrsRasMulti, TheFirstOfferOfAPixelKeepsIt)
{
    Merge m(1.0, Irs::RGB, Area({R(0, 0, 10, 10)}));
    IrsRas const a = MakeAt(Irs::RGB, R(0, 0, 6, 10), 1.0);
    IrsRas const b = MakeAt(Irs::RGB, R(0, 0, 10, 10), 1.0);
    m.add(a, Area({R(0, 0, 10, 10)}));
    m.add(b, Area({R(0, 0, 10, 10)}));
    auto const n = Nodes(m);
    ASSERT_EQ(n.size(), 2u);
    // b is preferred too, so its node went to the head.
    EXPECT_EQ(n[0]->bufRawConst(), b.bufRawConst());
    EXPECT_EQ(n[0]->multiRect, R(6, 0, 10, 10));
    EXPECT_EQ(n[0]->rect(), R(6, 0, 10, 10));
    EXPECT_EQ(n[1]->bufRawConst(), a.bufRawConst());
    EXPECT_EQ(n[1]->multiRect, R(0, 0, 6, 10));
    EXPECT_TRUE(m.coveredArea == Area({R(0, 0, 10, 10)}));
    EXPECT_TRUE(m.exactArea == Area({R(0, 0, 10, 10)}));
    EXPECT_TRUE(m.approxArea.isEmpty());
}

// Where a raster's nodes go and which area takes its pixels, by ratio,
// finerIsExact and the conversion into the merge's pixel type. A ratio-1
// raster is offered first for the left half, so a node at the head stands
// before its node and one at the tail after it.
TEST(IrsRasMulti, PlacementByRatioFlagAndConversion)
{
    struct Case {
        double ratio;
        int finer;
        Irs::PixelTypeId merge, raster;
        bool head, exact;
    } const cases[] = {
        {2.0, 0, Irs::RGB, Irs::RGB, false, false},
        {2.0, 1, Irs::RGB, Irs::RGB, true, true},
        {2.0, 1, Irs::RGB, Irs::RGB16, true, false},  // lossy: 16 into 8 bits
        {1.0, 0, Irs::RGB, Irs::RGB16, true, false},
        {1.0, 0, Irs::RGB16, Irs::RGB, true, true},
        {0.5, 0, Irs::RGB, Irs::RGB, false, false},
        {0.5, 1, Irs::RGB, Irs::RGB, false, false},
        {4.0, 1, Irs::RGB, Irs::RGB, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " finer " << c.finer << " raster " << c.raster);
        Merge m(2.0, c.merge, Area({R(0, 0, 8, 8)}), c.finer);
        IrsRas const left = MakeAt(c.merge, R(0, 0, 4, 8), 2.0);
        m.add(left, Area({R(0, 0, 8, 8)}));
        int const f = int(8 * c.ratio);
        IrsRas const ras = MakeAt(c.raster, R(0, 0, f, f), 2.0 * c.ratio);
        m.add(ras, Area({R(0, 0, 8, 8)}));
        auto const n = Nodes(m);
        ASSERT_EQ(n.size(), 2u);
        IrsRasMulti_Node const* mine = c.head ? n[0] : n[1];
        EXPECT_EQ(mine->bufRawConst(), ras.bufRawConst());
        EXPECT_EQ(mine->multiRect, R(4, 0, 8, 8));
        EXPECT_EQ(mine->scale(), ras.scale());
        IgcRectArea const right = Area({R(4, 0, 8, 8)});
        EXPECT_TRUE((c.exact ? m.exactArea : m.approxArea).includes(right));
        EXPECT_FALSE((c.exact ? m.approxArea : m.exactArea).overlaps(right));
        EXPECT_TRUE(m.coveredArea == Area({R(0, 0, 8, 8)}));
    }
}

TEST(IrsRasMulti, OffersThatTakeNothingChangeNothing)
{
    struct Case {
        char const* what;
        IgcRect rasRect;
        double rasScale;
        IgcRectArea area;
    } const cases[] = {
        {"empty area", R(0, 0, 10, 10), 1.0, IgcRectArea()},
        {"area outside the cover rect", R(0, 0, 4, 4), 2.0, Area({R(2, 0, 6, 6)})},
        // Scaled outward, this empty rect would reach merge pixel (1, 1).
        {"empty raster rect", R(3, 3, 3, 5), 2.0, Area({R(0, 0, 10, 10)})},
        {"already covered", R(0, 0, 10, 10), 1.0, Area({R(0, 0, 2, 2)})},
        {"outside the wanted area", R(0, 0, 20, 20), 1.0, Area({R(12, 12, 20, 20)})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Merge m(1.0, Irs::RGB, Area({R(0, 0, 2, 2), R(5, 5, 10, 10)}));
        IrsRas const first = MakeAt(Irs::RGB, R(0, 0, 2, 2), 1.0);
        m.add(first, Area({R(0, 0, 2, 2)}));
        IrsRas const ras = MakeAt(Irs::RGB, c.rasRect, c.rasScale);
        int const refs = ras.bufRawConst()->refCount();
        m.add(ras, c.area);
        EXPECT_EQ(m.nodes.count(), 1);
        EXPECT_EQ(ras.bufRawConst()->refCount(), refs);
        EXPECT_TRUE(m.coveredArea == Area({R(0, 0, 2, 2)}));
        EXPECT_TRUE(m.exactArea == Area({R(0, 0, 2, 2)}));
        EXPECT_TRUE(m.approxArea.isEmpty());
    }
    // Once the wanted area is covered, no further offer takes anything.
    Merge m(1.0, Irs::RGB, Area({R(0, 0, 4, 4)}));
    IrsRas const a = MakeAt(Irs::RGB, R(0, 0, 4, 4), 1.0);
    m.add(a, Area({R(0, 0, 4, 4)}));
    IrsRas const b = MakeAt(Irs::RGB, R(0, 0, 4, 4), 0.5);
    m.add(b, Area({R(-8, -8, 8, 8)}));
    EXPECT_EQ(m.nodes.count(), 1);
    EXPECT_TRUE(m.approxArea.isEmpty());
}

// A ratio-2 raster of odd size: merge pixel 2 is half inside it, offered and
// taken; the node reads the taken rect times 2 clipped to the raster.
TEST(IrsRasMulti, ARasterEdgeInsideAMergePixel)
{
    Merge m(1.0, Irs::RGB, Area({R(0, 0, 10, 10)}));
    IrsRas ras = MakeAt(Irs::RGB, R(0, 0, 5, 3), 2.0);
    m.add(ras, Area({R(0, 0, 10, 10)}));
    auto const n = Nodes(m);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0]->multiRect, R(0, 0, 3, 2));
    EXPECT_EQ(n[0]->rect(), R(0, 0, 5, 3));
    EXPECT_EQ(n[0]->offset(), ras.offset());
    EXPECT_TRUE(m.approxArea == Area({R(0, 0, 3, 2)}));

    // Moved to (3, 1)-(8, 4): it covers merge pixels 1 .. 3 by 0 .. 1, and
    // the taken rect times 2, (2, 0)-(8, 4), is clipped on both minima.
    Merge m2(1.0, Irs::RGB, Area({R(0, 0, 10, 10)}));
    ras.pos(IgcXY(3, 1));
    m2.add(ras, Area({R(0, 0, 10, 10)}));
    auto const n2 = Nodes(m2);
    ASSERT_EQ(n2.size(), 1u);
    EXPECT_EQ(n2[0]->multiRect, R(1, 0, 4, 2));
    EXPECT_EQ(n2[0]->rect(), R(3, 1, 8, 4));
    EXPECT_EQ(n2[0]->offset(), ras.offset());
}

TEST(IrsRasMulti, AHandleWithoutAStoreIsRefused)
{
    Merge m(1.0, Irs::RGB, Area({R(0, 0, 4, 4)}));
    IrsRas none;
    none.rect(R(0, 0, 4, 4));
    EXPECT_EQ(IrsTest::Thrown([&] { m.add(none, Area({R(0, 0, 4, 4)})); }),
              "Unsupported: IrsRas with no underlying buffer");
    EXPECT_TRUE(m.nodes.isEmpty());
    EXPECT_TRUE(m.coveredArea.isEmpty());
}

// One add over three rectangles: preferred nodes in reverse order of the
// area's rects, the others in order.
TEST(IrsRasMulti, TheRectsOfOnePreferredAddEndUpReversed)
{
    IgcRectArea const wanted = Area({R(0, 0, 2, 2), R(5, 0, 7, 2), R(0, 5, 2, 7)});
    std::vector<IgcRect> const inAreaOrder = {R(0, 0, 2, 2), R(5, 0, 7, 2), R(0, 5, 2, 7)};
    for (double ratio : {1.0, 0.5}) {
        SCOPED_TRACE(ratio);
        Merge m(1.0, Irs::RGB, wanted);
        IrsRas const ras = MakeAt(Irs::RGB, R(0, 0, 8, 8), ratio);
        m.add(ras, wanted);
        auto const n = Nodes(m);
        ASSERT_EQ(n.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(n[i]->multiRect, inAreaOrder[ratio == 1.0 ? 2 - i : i]) << i;
    }
}

TEST(IrsRasMulti, NodesHoldTheBufferUntilTheMergeGoes)
{
    IrsRas const ras = MakeAt(Irs::RGB, R(0, 0, 8, 8), 1.0);
    int const refs = ras.bufRawConst()->refCount();
    {
        Merge m(1.0, Irs::RGB, Area({R(0, 0, 2, 2), R(4, 4, 6, 6)}));
        m.add(ras, Area({R(0, 0, 8, 8)}));
        EXPECT_EQ(ras.bufRawConst()->refCount(), refs + 2);
    }
    EXPECT_EQ(ras.bufRawConst()->refCount(), refs);
}

// Random wanted areas and offers at power-of-two ratios (exact in doubles),
// checked after every add against a bitmap model: a merge pixel is offered
// when it is in the area and its square scaled by the ratio overlaps the
// raster; it is taken when also wanted and not yet covered.
TEST(IrsRasMulti, RandomOffersAgainstABitmapModel)
{
    constexpr int N = 48;  // model grid: merge pixels -8 .. 40
    constexpr int O = 8;
    Irs::PixelTypeId const types[] = {Irs::RGB, Irs::RGB16, Irs::BW, Irs::CMYK};
    double const ratios[] = {0.25, 0.5, 1.0, 1.0, 2.0, 4.0};
    Lcg rnd(20261219);
    // The sequence must reach both kinds of node and both areas.
    bool sawPreferred = false, sawOther = false, sawExact = false, sawApprox = false;
    auto pick = [&rnd](int lo, int hi) { return lo + int(rnd.next() % unsigned(hi - lo)); };
    auto randRect = [&](int lo, int hi) {
        int const x0 = pick(lo, hi), y0 = pick(lo, hi);
        return R(x0, y0, x0 + pick(0, 14), y0 + pick(0, 14));
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        double const scale = round % 2 ? 1.0 : 0.5;
        Irs::PixelTypeId const mergeType = types[pick(0, 4)];
        IgcRectArea wanted;
        for (int i = pick(1, 5); i > 0; --i)
            wanted |= randRect(-6, 30);
        Merge m(scale, mergeType, wanted, pick(0, 2));

        std::vector<std::vector<int>> want(N, std::vector<int>(N)), cov = want, exact = want;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                want[y][x] = wanted.includes(R(x - O, y - O, x - O + 1, y - O + 1));

        std::vector<IrsRas> rasters;
        std::vector<int> preferredOf;
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(step);
            double const g = ratios[pick(0, 6)];
            Irs::PixelTypeId const rt = types[pick(0, 4)];
            IgcRect const rr = randRect(int(-6 * g), int(30 * g));
            IrsRas const ras = MakeAt(rt, rr, scale * g);
            IgcRectArea area;
            for (int i = pick(0, 3); i > 0; --i)
                area |= randRect(-6, 30);
            if (step % 3 == 0)
                area = IgcRectArea(R(-8, -8, 40, 40));
            IgcRectArea const areaCopy = area;
            m.add(ras, area);
            EXPECT_TRUE(area == areaCopy);

            bool const preferred = g == 1 || (g > 1 && m.finerIsExact);
            bool const lossless = preferred && Irs::ConversionIsLossless(mergeType, rt);
            rasters.push_back(ras);
            preferredOf.push_back(preferred);
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x) {
                    int const mx = x - O, my = y - O;
                    bool const offered = area.includes(R(mx, my, mx + 1, my + 1)) && !rr.isEmpty() &&
                                         (mx + 1) * g > rr.mn().x && mx * g < rr.mx().x &&
                                         (my + 1) * g > rr.mn().y && my * g < rr.mx().y;
                    if (offered && want[y][x] && !cov[y][x]) {
                        cov[y][x] = 1;
                        exact[y][x] = lossless;
                    }
                }

            // Nodes: disjoint, inside wanted, making up coveredArea; each
            // reads its multiRect scaled outward by its ratio, clipped to its
            // raster; preferred ones first, later adds first among them,
            // earlier adds first among the others.
            std::vector<std::vector<int>> painted(N, std::vector<int>(N));
            int lastPreferred = 1 << 30, lastOther = -1;
            bool seenOther = false;
            for (IrsRasMulti_Node const* n : Nodes(m)) {
                int idx = -1;
                for (size_t i = 0; i < rasters.size(); ++i)
                    if (rasters[i].bufRawConst() == n->bufRawConst())
                        idx = int(i);
                ASSERT_GE(idx, 0);
                IrsRas const& src = rasters[size_t(idx)];
                double const rg = src.scale() / scale;
                IgcRect const& mr = n->multiRect;
                ASSERT_FALSE(mr.isEmpty());
                int const sx0 = std::max(int(std::floor(mr.mn().x * rg)), src.rect().mn().x);
                int const sy0 = std::max(int(std::floor(mr.mn().y * rg)), src.rect().mn().y);
                int const sx1 = std::min(int(std::ceil(mr.mx().x * rg)), src.rect().mx().x);
                int const sy1 = std::min(int(std::ceil(mr.mx().y * rg)), src.rect().mx().y);
                EXPECT_EQ(n->rect(), R(sx0, sy0, sx1, sy1));
                EXPECT_EQ(n->offset(), src.offset());
                EXPECT_EQ(n->scale(), src.scale());
                (preferredOf[size_t(idx)] ? sawPreferred : sawOther) = true;
                if (preferredOf[size_t(idx)]) {
                    EXPECT_FALSE(seenOther);
                    EXPECT_LE(idx, lastPreferred);
                    lastPreferred = idx;
                } else {
                    seenOther = true;
                    EXPECT_GE(idx, lastOther);
                    lastOther = idx;
                }
                for (int y = mr.mn().y; y < mr.mx().y; ++y)
                    for (int x = mr.mn().x; x < mr.mx().x; ++x) {
                        ASSERT_TRUE(x + O >= 0 && x + O < N && y + O >= 0 && y + O < N);
                        EXPECT_EQ(painted[y + O][x + O]++, 0) << "overlap at " << x << "," << y;
                    }
            }
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x) {
                    IgcRect const px = R(x - O, y - O, x - O + 1, y - O + 1);
                    ASSERT_EQ(painted[y][x], cov[y][x]) << x - O << "," << y - O;
                    ASSERT_EQ(m.coveredArea.includes(px), bool(cov[y][x])) << x - O << "," << y - O;
                    ASSERT_EQ(m.exactArea.includes(px), cov[y][x] && exact[y][x]) << x - O << "," << y - O;
                    ASSERT_EQ(m.approxArea.includes(px), cov[y][x] && !exact[y][x]) << x - O << "," << y - O;
                }
            EXPECT_TRUE(m.wantedArea == wanted);
            sawExact |= !m.exactArea.isEmpty();
            sawApprox |= !m.approxArea.isEmpty();
        }
    }
    EXPECT_TRUE(sawPreferred && sawOther && sawExact && sawApprox);
}

// ---- render

TEST(IrsRasMulti, RenderWithoutNodesChangesNothing)
{
    Merge const m(1.0, Irs::RGB, Area({R(0, 0, 4, 4)}));
    IrsRas const dst = Make(Irs::RGB, R(0, 0, 4, 4));
    FillWith(dst, Pat);
    m.render(dst);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Get(dst, x, y, k), Pat(x, y, k));
}

// Expected value of destination pixel (x, y) component k: kept (250) where
// no node writes it, else from the rule of the case.
template <class F>
void ExpectPixels(IrsRasConst const& dst, IgcRectArea const& written, F&& expected, int comps = 3)
{
    for (int y = dst.rect().mn().y; y < dst.rect().mx().y; ++y)
        for (int x = dst.rect().mn().x; x < dst.rect().mx().x; ++x) {
            bool const in = written.includes(R(x, y, x + 1, y + 1));
            for (int k = 0; k < comps; ++k)
                ASSERT_EQ(Get(dst, x, y, k), in ? expected(x, y, k) : 250.0) << x << "," << y << "," << k;
        }
}

// Ratio 1: converted into the destination's type (16 to 8 bits here).
TEST(IrsRasMulti, RenderAtRatioOneConverts)
{
    Merge m(1.0, Irs::RGB, Area({R(1, 1, 5, 4)}));
    IrsRas const src = MakeAt(Irs::RGB16, R(0, 0, 8, 8), 1.0);
    FillWith(src, [](int x, int y, int k) { return Pat(x, y, k) * 257; });
    m.add(src, Area({R(0, 0, 8, 8)}));
    IrsRas const dst = Make(Irs::RGB, R(0, 0, 6, 6));
    FillWith(dst, [](int, int, int) { return 250.0; });
    m.render(dst);
    ExpectPixels(dst, m.coveredArea, Pat);
}

// Ratio 2: the 2 x 2 means, rounded halves up; a 16-bit node is converted
// at its own resolution first.
TEST(IrsRasMulti, RenderAtRatioTwoScalesDown)
{
    for (Irs::PixelTypeId pt : {Irs::RGB, Irs::RGB16}) {
        SCOPED_TRACE(pt);
        double const unit = pt == Irs::RGB16 ? 257 : 1;
        Merge m(1.0, Irs::RGB, Area({R(1, 0, 4, 3)}));
        IrsRas const src = MakeAt(pt, R(0, 0, 10, 10), 2.0);
        FillWith(src, [unit](int x, int y, int k) { return Pat(x, y, k) * unit; });
        m.add(src, Area({R(0, 0, 8, 8)}));
        IrsRas const dst = Make(Irs::RGB, R(0, 0, 6, 6));
        FillWith(dst, [](int, int, int) { return 250.0; });
        m.render(dst);
        ExpectPixels(dst, m.coveredArea, [](int x, int y, int k) {
            int const s = int(Pat(2 * x, 2 * y, k) + Pat(2 * x + 1, 2 * y, k) + Pat(2 * x, 2 * y + 1, k) +
                              Pat(2 * x + 1, 2 * y + 1, k));
            return double((s + 2) >> 2);
        });
    }
}

// A ratio-2 raster of odd size supplies half blocks at its edges; the
// pixels it took there come from the block completed by replicating the
// raster's edge pixels (clamped positions), so every covered pixel is drawn.
TEST(IrsRasMulti, RenderAtRatioTwoCompletesEdgeBlocks)
{
    Merge m(1.0, Irs::RGB, Area({R(0, 0, 10, 10)}));
    IrsRas ras = MakeAt(Irs::RGB, R(0, 0, 5, 3), 2.0);
    ras.pos(IgcXY(1, 0));  // (1, 0)-(6, 3): half blocks on three sides
    FillWith(ras, Pat);
    m.add(ras, Area({R(0, 0, 10, 10)}));
    ASSERT_TRUE(m.coveredArea == Area({R(0, 0, 3, 2)}));
    IrsRas const dst = Make(Irs::RGB, R(0, 0, 5, 5));
    FillWith(dst, [](int, int, int) { return 250.0; });
    m.render(dst);
    auto const at = [](int x, int y, int k) { return Pat(std::clamp(x, 1, 5), std::clamp(y, 0, 2), k); };
    ExpectPixels(dst, m.coveredArea, [&](int x, int y, int k) {
        int const s = int(at(2 * x, 2 * y, k) + at(2 * x + 1, 2 * y, k) + at(2 * x, 2 * y + 1, k) +
                          at(2 * x + 1, 2 * y + 1, k));
        return double((s + 2) >> 2);
    });
}

// Ratio 1/4: each source pixel replicated over 4 x 4 merge pixels, whether
// the node's up-scaled rect is its multiRect (aligned) or not; colour and
// alpha, nothing written outside the multiRects.
TEST(IrsRasMulti, RenderAtAQuarterReplicates)
{
    struct Case {
        char const* what;
        IgcRectArea wanted;
    } const cases[] = {
        {"aligned", Area({R(0, 0, 8, 12)})},
        {"edges off multiples of 4", Area({R(2, 1, 10, 11)})},
        {"two pieces", Area({R(0, 0, 4, 4), R(5, 6, 7, 11)})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Merge m(1.0, Irs::RGB, c.wanted);
        IrsRas const src = MakeAt(Irs::RGB, R(0, 0, 3, 3), 0.25, true);
        FillWith(src, Pat);
        FillWith(src.alphaBuf(), [](int x, int y, int) { return double(10 + x + 3 * y); });
        m.add(src, Area({R(-4, -4, 16, 16)}));
        IrsRas const dst = Make(Irs::RGB, R(0, 0, 13, 13), true);
        FillWith(dst, [](int, int, int) { return 250.0; });
        FillWith(dst.alphaBuf(), [](int, int, int) { return 250.0; });
        m.render(dst);
        auto const q = [](int v) { return v >= 0 ? v / 4 : -((3 - v) / 4); };
        ExpectPixels(dst, m.coveredArea, [&](int x, int y, int k) { return Pat(q(x), q(y), k); });
        ExpectPixels(dst.alphaBuf(), m.coveredArea, [&](int x, int y, int) { return double(10 + q(x) + 3 * q(y)); },
                     1);
    }
}

// A destination smaller than the wanted area: each path writes only the
// part of its pieces inside the destination's rect.
TEST(IrsRasMulti, RenderIntoADestinationSmallerThanThePieces)
{
    for (double ratio : {1.0, 2.0, 0.25, 0.5, 1.0 / 3, 1.5}) {
        SCOPED_TRACE(ratio);
        Merge m(1.0, Irs::RGB, Area({R(-4, -4, 12, 12)}));
        IrsRas const src = MakeAt(Irs::RGB, R(int(-4 * ratio), int(-4 * ratio), int(12 * ratio), int(12 * ratio)),
                                  ratio);
        FillWith(src, [](int, int, int) { return 77.0; });
        m.add(src, Area({R(-4, -4, 12, 12)}));
        IrsRas const dst = Make(Irs::RGB, R(2, 3, 7, 6));
        FillWith(dst, [](int, int, int) { return 250.0; });
        m.render(dst);
        ExpectPixels(dst, m.coveredArea, [](int, int, int) { return 77.0; });
    }
}

// Ratio 1/3 and 1.5: the FourierBox resampling through scale(1/b): each
// destination pixel takes the source pixel under its centre, never a blend.
TEST(IrsRasMulti, RenderAtOtherRatiosResamplesNearest)
{
    struct Case {
        double ratio;
        IgcRect src;
    } const cases[] = {
        {1.0 / 3, R(0, 0, 5, 5)},
        {1.5, R(0, 0, 20, 20)},
        {0.75, R(0, 0, 12, 12)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.ratio);
        Merge m(1.0, Irs::RGB, Area({R(1, 2, 11, 9)}));
        IrsRas const src = MakeAt(Irs::RGB, c.src, c.ratio);
        FillWith(src, Pat);
        m.add(src, Area({R(0, 0, 16, 16)}));
        IrsRas const dst = Make(Irs::RGB, R(0, 0, 12, 12));
        FillWith(dst, [](int, int, int) { return 250.0; });
        m.render(dst);
        ExpectPixels(dst, m.coveredArea, [&](int x, int y, int k) {
            return Pat(int(std::floor((x + 0.5) * c.ratio)), int(std::floor((y + 0.5) * c.ratio)), k);
        });
    }
}

// A power-of-two ratio beyond the whole factors the scalers take (here
// 2^31): its reciprocal is no up-scaling factor either, so the resampler
// draws it. Merge pixel (0, 0) lies over source position 2^30, beyond the
// raster, so it takes the edge pixel.
TEST(IrsRasMulti, RenderAtAHugePowerOfTwoRatioResamples)
{
    Merge m(1.0, Irs::RGB, Area({R(0, 0, 4, 4)}));
    IrsRas const src = MakeAt(Irs::RGB, R(0, 0, 4, 4), 2147483648.0);
    FillWith(src, Pat);
    m.add(src, Area({R(0, 0, 4, 4)}));
    ASSERT_TRUE(m.coveredArea == Area({R(0, 0, 1, 1)}));
    IrsRas const dst = Make(Irs::RGB, R(0, 0, 4, 4));
    FillWith(dst, [](int, int, int) { return 250.0; });
    EXPECT_EQ(IrsTest::Thrown([&] { m.render(dst); }), "");
    ExpectPixels(dst, m.coveredArea, [](int, int, int k) { return Pat(3, 3, k); });
}

}  // namespace
