// Multi-tile assemblies: key and address, the shared lookup with revival,
// and the steps that build the destination (fill, sources, edges).

#include "ImfCore/ImfRasSupplierMulti.h"

#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfRasSolid.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsSpec.h"
#include "IrsOp/IrsOpAffine.h"
#include "IgcMath/IgcMat3x2.h"

#include "ImfEndToEndKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The module without workers (waiters step the graph themselves), for one
// test. Declared before the nodes: once they are released, the destroy and
// detach messages that free the graph are processed before the module stops.
class Module {
public:
    Module()
    {
        IgcWork__::SchedulerSafe().numWorkers(0);
        ImfCore::Grab();
    }
    ~Module()
    {
        IgcWork::StepStatus r = IgcWork::GraphNotDone;
        for (int i = 0; i < 100000 && r == IgcWork::GraphNotDone; ++i)
            r = IgcWork::Step();
        ImfCore::Drop();
    }
};

// A frozen image of a dimension and pixel type whose tiles nobody runs here;
// supplier requests of the blending branch are recorded and answered with
// solid suppliers of a value.
class TestState : public ImfImageState {
public:
    explicit TestState(IgcXY dim, Irs::PixelTypeId pt = Irs::RGB)
    {
        p_.bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        p_.bag()->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(pt)));
    }
    int tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    ImfImageProps& props_() override { return p_; }
    void getRasSuppliers_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const override
    {
        {
            std::lock_guard<std::mutex> l(m_);
            asked.push_back(spec);
        }
        list.add(ImfRasSupplierSolid::Addr(answer, spec.scale, spec.area.rect()).findCreate().get());
        if (reverse && list.count() == 2) {
            // Hand the coarser level first.
            IgcWorkSupplierNode* const last = list.last();
            last->remove();
            list.addHead(last);
        }
    }

    mutable std::vector<ImfRasSupplierSpec> asked;
    IrsPixelValue answer = IrsPixelValue(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0);
    bool reverse = false;

private:
    ImfImageProps p_;
    mutable std::mutex m_;
};

using StatePtr = IgcSmartPointer<TestState>;

StatePtr Frozen(IgcXY dim, Irs::PixelTypeId pt = Irs::RGB)
{
    StatePtr s(new TestState(dim, pt));
    s->freeze();
    return s;
}

IrsPixelValue Rgb(int r, int g, int b) { return IrsPixelValue(IrsPixelType(Irs::RGB), r, g, b, 0, 0); }

ImfRasSupplierMultiAddr Addr(ImfImageState const* s, IgcRect const& r, double scale = 1.0,
                             IrsPixelValue const& fill = Rgb(255, 0, 0), bool edgeRepl = true)
{
    ImfRasSupplierMultiAddr a;
    a.scale = scale;
    a.area = IgcRectArea(r);
    a.fillValue = fill;
    a.edgeRepl = edgeRepl ? 1 : 0;
    a.state(s);
    return a;
}

IgcSmartPointer<ImfRasSupplierMulti> New(ImfRasSupplierMultiAddr const& a)
{
    return IgcSmartPointer<ImfRasSupplierMulti>(new ImfRasSupplierMulti(a));
}

// An 8-bit RGB raster over r whose pixel (x, y) is Pattern(x, y).
IrsPixelValue Pattern(int x, int y) { return Rgb((x * 10 + y) & 0xff, (y * 7) & 0xff, (100 + x) & 0xff); }

IrsRas PatternRas(IgcRect const& r, Irs::PixelTypeId pt = Irs::RGB)
{
    IrsRas ras = IrsCreateStandard(IrsSpec(IrsPixelType(pt), r, 1.0), nullptr);
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            ras.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), Pattern(x, y));
    return ras;
}

// ---- key and address

TEST(ImfRasSupplierMultiKey, EqualityAndHashFollowScaleAreaFillAndEdgeFlag)
{
    ImfRasSupplierMultiKey base;
    base.scale = 0.5;
    base.area = IgcRectArea(IgcRect(IgcXY(3, 4), IgcXY(50, 60)));
    base.fillValue = Rgb(1, 2, 3);

    ImfRasSupplierMultiKey same = base;
    same.area = IgcRectArea(IgcRect(IgcXY(3, 4), IgcXY(50, 60)));  // another body, the same pixels
    EXPECT_NE(same.area.body(), base.area.body());
    EXPECT_TRUE(same == base);
    EXPECT_EQ(same.hash(), base.hash());

    struct Case {
        char const* name;
        void (*change)(ImfRasSupplierMultiKey&);
    } const cases[] = {
        {"scale", [](ImfRasSupplierMultiKey& k) { k.scale = 0.25; }},
        {"edge flag", [](ImfRasSupplierMultiKey& k) { k.edgeRepl = 0; }},
        {"fill", [](ImfRasSupplierMultiKey& k) { k.fillValue = Rgb(1, 2, 4); }},
        {"area", [](ImfRasSupplierMultiKey& k) { k.area = IgcRectArea(IgcRect(IgcXY(3, 4), IgcXY(50, 61))); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfRasSupplierMultiKey k = base;
        c.change(k);
        EXPECT_FALSE(k == base);
    }
}

TEST(ImfRasSupplierMultiAddr, AnUntypedFillTakesTheImagePixelType)
{
    StatePtr const s = Frozen(IgcXY(30, 20), Irs::CMYK);
    ImfRasSupplierMultiAddr a;
    EXPECT_EQ(a.state(), nullptr);
    a.fillValue = IrsPixelValue();
    a.state(s.get());
    EXPECT_EQ(a.state(), s.get());
    EXPECT_EQ(a.fillValue.pixelTypeId(), Irs::CMYK);

    ImfRasSupplierMultiAddr b;
    b.fillValue = Rgb(1, 2, 3);
    b.state(s.get());
    EXPECT_EQ(b.fillValue.pixelTypeId(), Irs::RGB);
}

TEST(ImfRasSupplierMultiAddr, ReduceClearsTheEdgeFlagOnlyInsideTheImageAtItsScale)
{
    StatePtr const s = Frozen(IgcXY(300, 200));
    struct Case {
        double scale;
        IgcRect area;
        bool inside;
    } const cases[] = {
        {1.0, IgcRect(IgcXY(0, 0), IgcXY(300, 200)), true},
        {1.0, IgcRect(IgcXY(10, 10), IgcXY(301, 20)), false},
        {1.0, IgcRect(IgcXY(-1, 10), IgcXY(20, 20)), false},
        // 150 x 100 at half scale.
        {0.5, IgcRect(IgcXY(100, 50), IgcXY(150, 100)), true},
        {0.5, IgcRect(IgcXY(100, 50), IgcXY(151, 100)), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.area.mx().x);
        ImfRasSupplierMultiAddr a = Addr(s.get(), c.area, c.scale);
        EXPECT_EQ(a.reduce(), c.inside);
        EXPECT_EQ(a.edgeRepl, c.inside ? 0 : 1);
        // An assembly reduces its own copy.
        EXPECT_EQ(New(Addr(s.get(), c.area, c.scale))->edgeRepl, c.inside ? 0 : 1);
    }
}

TEST(ImfRasSupplierMulti, TheEstimateIsCachedBytesOfOneMoreComponentPerPixel)
{
    StatePtr const s = Frozen(IgcXY(300, 200));
    // 8-bit RGB: 24 bits in 3 components, room for a fourth: 4 bytes.
    EXPECT_EQ(New(Addr(s.get(), IgcRect(IgcXY(0, 0), IgcXY(128, 128))))->worstCaseSize(), 128 * 128 * 4);
    // A 128 x 128 tile of a 24-bit type.
    EXPECT_EQ(New(Addr(s.get(), IgcRect(IgcXY(10, 10), IgcXY(138, 138))))->worstCaseSize(), 65536);
    // 16-bit RGB: 6 bytes of colour and 2 of alpha.
    IrsPixelValue const rgb16(IrsPixelType(Irs::RGB16), 0, 0, 0, 0, 0);
    EXPECT_EQ(New(Addr(s.get(), IgcRect(IgcXY(0, 0), IgcXY(10, 10)), 1.0, rgb16))->worstCaseSize(), 800);
    // Far beyond 2^31 bytes: held at the largest int.
    IgcRect const huge(IgcXY(-0x1fffffff, -0x1fffffff), IgcXY(0x1fffffff, 0x1fffffff));
    EXPECT_EQ(New(Addr(s.get(), huge))->worstCaseSize(), 0x7fffffff);
    // 10 bytes a pixel over the shared solid's span, and the whole 32-bit
    // plane: the products pass 2^63 on the way and must not wrap.
    IrsPixelValue const cmyk16(IrsPixelType(Irs::CMYK16), 0, 0, 0, 0, 0);
    EXPECT_EQ(New(Addr(s.get(), huge, 1.0, cmyk16))->worstCaseSize(), 0x7fffffff);
    IgcRect const plane(IgcXY(INT32_MIN, INT32_MIN), IgcXY(INT32_MAX, INT32_MAX));
    EXPECT_EQ(New(Addr(s.get(), plane, 1.0, cmyk16))->worstCaseSize(), 0x7fffffff);
}

// ---- sharing

TEST(ImfRasSupplierMulti, EqualAddressesShareOneAssemblyAndInsideAreasIgnoreTheEdgeFlag)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(300, 200));
    IgcRect const inside(IgcXY(10, 10), IgcXY(100, 100));
    IgcRect const outside(IgcXY(250, 10), IgcXY(310, 100));
    {
        IgcSmartPointer<ImfRasSupplierMulti> const a = Addr(s.get(), inside, 1.0, Rgb(0, 0, 0), true).findCreate();
        IgcSmartPointer<ImfRasSupplierMulti> const b = Addr(s.get(), inside, 1.0, Rgb(0, 0, 0), false).findCreate();
        ASSERT_FALSE(a.isNull());
        EXPECT_EQ(a.get(), b.get());
        EXPECT_EQ(a->edgeRepl, 0);
        EXPECT_EQ(a->state(), s.get());

        IgcSmartPointer<ImfRasSupplierMulti> const c = Addr(s.get(), outside, 1.0, Rgb(0, 0, 0), true).findCreate();
        IgcSmartPointer<ImfRasSupplierMulti> const d = Addr(s.get(), outside, 1.0, Rgb(0, 0, 0), false).findCreate();
        EXPECT_NE(c.get(), d.get());
        EXPECT_NE(c.get(), a.get());
        EXPECT_EQ(c->edgeRepl, 1);
        EXPECT_EQ(s->imp_()->multiEntries(), 3);
    }
    // Released without a raster: gone at once.
    EXPECT_EQ(s->imp_()->multiEntries(), 0);
}

TEST(ImfRasSupplierMulti, ThreadsAskingForOneNewKeyGetOneAssembly)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(300, 200));
    constexpr int N = 16;
    std::barrier sync(N);
    std::vector<IgcSmartPointer<ImfRasSupplierMulti>> got(N);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            sync.arrive_and_wait();
            got[i] = Addr(s.get(), IgcRect(IgcXY(0, 0), IgcXY(200, 150))).findCreate();
        });
    for (std::thread& t : threads)
        t.join();
    for (auto const& g : got)
        EXPECT_EQ(g.get(), got[0].get());
    EXPECT_EQ(s->imp_()->multiEntries(), 1);
    EXPECT_EQ(got[0]->hardCount(), N);
}

TEST(ImfRasSupplierMulti, AReleasedAssemblyWithARasterStaysAndIsRevivedWithoutARun)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(300, 200));
    ImfRasSupplierMultiAddr const key = Addr(s.get(), IgcRect(IgcXY(290, 190), IgcXY(310, 210)));
    IgcSoftPointer<ImfRasSupplierMulti> kept;
    {
        IgcSmartPointer<ImfRasSupplierMulti> const a = key.findCreate();
        a->dstInit(false);
        kept = a.get();
    }
    EXPECT_TRUE(kept.isZombie());
    EXPECT_FALSE(kept->test_destroyed());
    EXPECT_EQ(s->imp_()->multiEntries(), 1);

    IgcSmartPointer<ImfRasSupplierMulti> const again = key.findCreate();
    EXPECT_EQ(again.get(), kept.get());
    EXPECT_EQ(again->hardCount(), 1);
    EXPECT_TRUE(again->hasPurgeableMem());
    EXPECT_TRUE(again->ras().pixelValue(IgcUnitSquare(305, 205)) == Rgb(255, 0, 0));

    // Purged while nobody holds it: destroyed, and the next request makes a
    // new one.
    IgcSoftPointer<ImfRasSupplierMulti> const old(again.get());
    const_cast<IgcSmartPointer<ImfRasSupplierMulti>&>(again).reset();
    old->cleanup_();
    EXPECT_TRUE(old->test_destroyed());
    EXPECT_EQ(s->imp_()->multiEntries(), 0);
    IgcSmartPointer<ImfRasSupplierMulti> const fresh = key.findCreate();
    EXPECT_NE(fresh.get(), old.get());
    EXPECT_FALSE(fresh->hasPurgeableMem());
}

// A released one-pass assembly is listed with its object and its store (the
// store's object and its block, 21 x 20 RGB rounded up to 8 bytes); the trim
// of the whole list takes the same bytes off.
TEST(ImfRasSupplierMulti, AReleasedOnePassAssemblyListsItselfAndItsStoreUntilTrimmed)
{
    Module mod;
    IgcPurger_Static& pg = ThePurger();
    pg.onePassMaxKB(1e12);  // as large as the cache: listed, not purged at once
    StatePtr const s = Frozen(IgcXY(300, 200));
    int64_t const before = pg.onePassBytes();
    {
        IgcSmartPointer<ImfRasSupplierMulti> const a =
            Addr(s.get(), IgcRect(IgcXY(290, 190), IgcXY(311, 210))).findCreate();
        a->markOnePass(true);
        a->dstInit(false);
        ASSERT_TRUE(a->ras().bufRawConst()->isRaster());
    }
    int64_t const block = (21 * 20 * 3 + 7) / 8 * 8 + int64_t{sizeof(IgcBufBase)};
    EXPECT_EQ(before + int64_t{sizeof(ImfRasSupplierMulti)} + int64_t{sizeof(IrsBuf_Standard)} + block,
              pg.onePassBytes());
    pg.onePassMaxKB(0);
    pg.onePassTrim();
    EXPECT_EQ(before, pg.onePassBytes());
    pg.onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
}

TEST(ImfRasSupplierMulti, DestroyingTheStateKillsItsAssemblies)
{
    Module mod;
    StatePtr s = Frozen(IgcXY(300, 200));
    IgcSoftPointer<ImfRasSupplierMulti> kept;
    IgcSmartPointer<ImfRasSupplierMulti> held;
    {
        IgcSmartPointer<ImfRasSupplierMulti> const a = Addr(s.get(), IgcRect(IgcXY(0, 0), IgcXY(10, 10))).findCreate();
        a->dstInit(false);
        kept = a.get();
        held = Addr(s.get(), IgcRect(IgcXY(0, 0), IgcXY(20, 10))).findCreate();
        held->dstInit(false);
    }
    s.reset();
    // The released one went with the hash; the held one lost its raster and
    // goes with its last reference.
    EXPECT_TRUE(kept->test_destroyed());
    EXPECT_FALSE(held->test_destroyed());
    EXPECT_FALSE(held->hasPurgeableMem());
    held.reset();
}

TEST(ImfRasSupplierMulti, AnAssemblyWhoseStateWentWhileItWasHeldEndsWithItsLastReference)
{
    Module mod;
    StatePtr s = Frozen(IgcXY(300, 200));
    IgcSoftPointer<ImfRasSupplierMulti> kept;
    {
        IgcSmartPointer<ImfRasSupplierMulti> const held =
            Addr(s.get(), IgcRect(IgcXY(0, 0), IgcXY(10, 10))).findCreate();
        kept = held.get();
        // The state's teardown reaches the assembly while a run holds it;
        // the run goes on and makes the destination afterwards.
        s.reset();
        EXPECT_FALSE(held->L_isHooked());
        held->dstInit(false);
        EXPECT_TRUE(held->hasPurgeableMem());
    }
    // No lookup can find it again: nothing else would ever end it.
    EXPECT_TRUE(kept->test_destroyed());
}

// ---- the steps

TEST(ImfRasSupplierMulti, TheDestinationIsFilledOutsideTheImageOnly)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(300, 200));
    IgcRect const r(IgcXY(280, 180), IgcXY(310, 210));
    IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), r, 1.0, Rgb(255, 0, 0)));
    m->dstInit(false);
    IrsRasConst const d = m->ras();
    EXPECT_EQ(d.rect(), r);
    EXPECT_EQ(d.scale(), 1.0);
    EXPECT_EQ(d.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x) {
            bool const out = x >= 300 || y >= 200;
            EXPECT_EQ(d.pixelValue(IgcUnitSquare(x, y)) == Rgb(255, 0, 0), out) << x << "," << y;
        }
    // Its memory counts as the assembly's purgeable memory.
    EXPECT_TRUE(m->hasPurgeableMem());

    // Inside the image: no edge flag, nothing filled, nothing replicated.
    IgcRect const in(IgcXY(100, 100), IgcXY(120, 110));
    IgcSmartPointer<ImfRasSupplierMulti> const n = New(Addr(s.get(), in, 1.0, Rgb(255, 0, 0), true));
    EXPECT_EQ(n->edgeRepl, 0);
    IrsRas const src = PatternRas(IgcRect(IgcXY(100, 100), IgcXY(120, 105)));
    n->processSrc(src);
    n->notifyDone();
    for (int y = in.mn().y; y < in.mx().y; ++y)
        for (int x = in.mn().x; x < in.mx().x; ++x) {
            IrsPixelValue const got = n->ras().pixelValue(IgcUnitSquare(x, y));
            if (y < 105)
                EXPECT_TRUE(got == Pattern(x, y)) << x << "," << y;
            else
                EXPECT_FALSE(got == Rgb(255, 0, 0) || got == Pattern(x, 104)) << x << "," << y;
        }
}

// Sources write only their part; what no source and no outside fill reaches
// keeps a new store's value (black), also when the fill is that value and
// the destination was never spread with it before the sources came.
TEST(ImfRasSupplierMulti, PixelsNoSourceReachesKeepTheNewStoresValue)
{
    struct Case {
        char const* name;
        IrsPixelValue fill;
        bool solidFirst;  // the first source is one value, not a raster
    } const cases[] = {
        {"black fill", Rgb(0, 0, 0), false},
        {"red fill", Rgb(255, 0, 0), false},
        {"black fill, solid first", Rgb(0, 0, 0), true},
    };
    IgcRect const image(IgcXY(0, 0), IgcXY(40, 30));
    // Reaching 4 columns and 3 rows beyond the image; the sources leave a
    // band of rows 12..15 and the columns 30..39 of rows 16..29 open.
    IgcRect const r(IgcXY(20, 4), IgcXY(44, 33));
    IgcRect const a(IgcXY(16, 0), IgcXY(40, 12)), b(IgcXY(16, 16), IgcXY(30, 30));
    IrsPixelValue const one = Rgb(7, 8, 9);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Module mod;
        StatePtr const s = Frozen(IgcXY(40, 30));
        IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), r, 1.0, c.fill, false));
        IrsRas first = PatternRas(a);
        if (c.solidFirst)
            first = IrsCreateStandard(one, a, 1.0);
        m->processSrc(first);
        m->processSrc(PatternRas(b));
        m->notifyDone();
        IrsRasConst const d = m->ras();
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                IgcUnitSquare const p(x, y);
                IrsPixelValue want = Rgb(0, 0, 0);
                if (!image.includes(p))
                    want = c.fill;
                else if (a.includes(p))
                    want = c.solidFirst ? one : Pattern(x, y);
                else if (b.includes(p))
                    want = Pattern(x, y);
                EXPECT_TRUE(d.pixelValue(p) == want) << x << "," << y;
            }
    }
}

TEST(ImfRasSupplierMulti, EdgesRepeatTheLastColumnRowAndCornerPixel)
{
    Module mod;
    // 3 pixels past the right edge and 2 past the bottom of a 20 x 12 image.
    StatePtr const s = Frozen(IgcXY(20, 12));
    IgcRect const r(IgcXY(10, 6), IgcXY(23, 14));
    IgcRect const image(IgcXY(0, 0), IgcXY(20, 12));
    for (bool edge : {true, false}) {
        SCOPED_TRACE(edge ? "edgeRepl" : "no edgeRepl");
        IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), r, 1.0, Rgb(255, 0, 0), edge));
        m->processSrc(PatternRas(image));
        m->notifyDone();
        IrsRasConst const d = m->ras();
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                bool const out = x >= 20 || y >= 12;
                // Edge extension by copy: the nearest image pixel.
                IrsPixelValue const want =
                    !out ? Pattern(x, y) : edge ? Pattern(std::min(x, 19), std::min(y, 11)) : Rgb(255, 0, 0);
                EXPECT_TRUE(d.pixelValue(IgcUnitSquare(x, y)) == want) << x << "," << y;
            }
    }
}

TEST(ImfRasSupplierMulti, EdgesReachLeftAndUpToo)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(20, 12));
    IgcRect const r(IgcXY(-2, -3), IgcXY(5, 4));
    IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), r));
    m->processSrc(PatternRas(IgcRect(IgcXY(0, 0), IgcXY(20, 12))));
    m->notifyDone();
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            EXPECT_TRUE(m->ras().pixelValue(IgcUnitSquare(x, y)) == Pattern(std::max(x, 0), std::max(y, 0)))
                << x << "," << y;
}

TEST(ImfRasSupplierMulti, AnAreaWhollyOutsideIsFilledOnTheFirstRunAndNotReplicated)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(300, 200));
    IgcRect const r(IgcXY(400, 300), IgcXY(420, 310));
    IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), r, 1.0, Rgb(0, 0, 255)));
    IgcWaiter w(m.get());
    ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
    EXPECT_TRUE(m->test_suppliers().isEmpty());
    IrsRasConst const d = m->ras();
    ASSERT_TRUE(d.hasBuf());
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            EXPECT_TRUE(d.pixelValue(IgcUnitSquare(x, y)) == Rgb(0, 0, 255)) << x << "," << y;
}

TEST(ImfRasSupplierMulti, ASourceWithoutAlphaIsConvertedIntoADestinationWithAlpha)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(20, 12));
    IgcRect const image(IgcXY(0, 0), IgcXY(20, 12));
    // A 16-bit destination: every 8-bit code c becomes c * 257.
    IrsPixelValue fill(IrsPixelType(Irs::RGB16), 0, 0, 0, 0, 0);
    fill.alpha(65535);
    IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), image, 1.0, fill));
    IrsRas const src = PatternRas(image);
    ASSERT_FALSE(src.bufRawConst()->hasAlpha());
    m->processSrc(src);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            IrsPixelValue want = Pattern(x, y);
            want.pixelType(IrsPixelType(Irs::RGB16));
            EXPECT_TRUE(m->ras().pixelValue(IgcUnitSquare(x, y)) == want) << x << "," << y;
        }
}

TEST(ImfRasSupplierMulti, ASourceWithAlphaOfAnotherTypeUnderAnOpaqueFillKeepsItsAlpha)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(20, 12));
    IgcRect const image(IgcXY(0, 0), IgcXY(20, 12));
    IgcRect const src(IgcXY(4, 2), IgcXY(12, 9));
    // The source: 16-bit RGB, colour 257 * (1, 2, 3), alpha one half; the
    // destination 8-bit RGB with an opaque fill.
    IrsRas s16 = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB16), src, 1.0), true, false, nullptr);
    IrsPixelValue v16(IrsPixelType(Irs::RGB16), 257, 514, 771, 0, 0);
    v16.alpha(0x8080);
    s16.fill(v16);
    ASSERT_TRUE(s16.bufRawConst()->hasAlpha());

    IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), image, 1.0, Rgb(9, 9, 9)));
    m->dstInit(true);
    IrsRasConst const converted = m->convertSrc(s16);
    EXPECT_NE(converted.bufRawConst(), s16.bufRawConst());
    EXPECT_EQ(converted.rect(), src);
    EXPECT_EQ(converted.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));

    m->processSrc(s16);
    IrsPixelValue want = v16;
    want.pixelType(IrsPixelType(Irs::RGB));
    EXPECT_TRUE(m->ras().pixelValue(IgcUnitSquare(4, 2)) == want);
    EXPECT_TRUE(m->ras().pixelValue(IgcUnitSquare(11, 8)) == want);
    // Same type: the source itself.
    IrsRas const s8 = PatternRas(src);
    EXPECT_EQ(m->convertSrc(s8).bufRawConst(), s8.bufRawConst());
}

TEST(ImfRasSupplierMulti, AScaleBetweenLevelsAsksForTheTwoNeighbouringLevels)
{
    // A 300 x 200 image: 90 x 60 at 0.3, 450 x 300 at 1.5.
    struct Case {
        double scale, fine, coarse, w;
        IgcRect area;
        int edgeRepl;  // the area lies inside the image at the wanted scale
    } const cases[] = {
        {0.3, 0.5, 0.25, 0.6, IgcRect(IgcXY(10, 8), IgcXY(40, 30)), 1},
        {0.3, 0.5, 0.25, 0.6, IgcRect(IgcXY(80, 50), IgcXY(100, 70)), 0},
        {1.5, 2.0, 1.0, 0.75, IgcRect(IgcXY(10, 8), IgcXY(40, 30)), 1},
        {0.75, 1.0, 0.5, 0.75, IgcRect(IgcXY(10, 8), IgcXY(40, 30)), 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.area.mx().x);
        Module mod;
        StatePtr const s = Frozen(IgcXY(300, 200));
        IgcRect const b = c.area;
        IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), b, c.scale, Rgb(255, 0, 0)));
        IgcWaiter w(m.get());
        ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
        ASSERT_EQ(s->asked.size(), 2u);
        IgcMat3x2 m1, m2;
        m1.scale(c.w, c.w);
        m2.scale(2 * c.w, 2 * c.w);
        double const scales[2] = {c.fine, c.coarse};
        IgcRect const areas[2] = {IrsOpAffinePreimageBounds(Irs::Bilinear, b, m1),
                                  IrsOpAffinePreimageBounds(Irs::Bilinear, b, m2)};
        for (int i = 0; i < 2; ++i) {
            ImfRasSupplierSpec const& q = s->asked[i];
            EXPECT_EQ(q.scale, scales[i]);
            EXPECT_EQ(q.area.rect(), areas[i]);
            EXPECT_TRUE(q.fillValue == Rgb(255, 0, 0));
            EXPECT_EQ(q.pixelType, Irs::RGB);
            EXPECT_EQ(q.singleRaster, 1);
            EXPECT_EQ(q.alignedTiles, 1);
            EXPECT_EQ(q.halving, 0);
            EXPECT_EQ(q.edgeRepl, c.edgeRepl);
        }
        // Both levels hold one value: so does the blend.
        IrsRasConst const d = m->ras();
        EXPECT_EQ(d.rect(), b);
        EXPECT_EQ(d.scale(), c.scale);
        EXPECT_TRUE(d.pixelValue(IgcUnitSquare(b.mn().x, b.mn().y)) == s->answer);
        EXPECT_TRUE(d.pixelValue(IgcUnitSquare(b.mx().x - 1, b.mx().y - 1)) == s->answer);
    }
}

TEST(ImfRasSupplierMulti, TheFinerLevelIsBlendedFirstWhateverTheSupplierOrder)
{
    Module mod;
    StatePtr const s = Frozen(IgcXY(300, 200));
    s->reverse = true;
    IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), IgcRect(IgcXY(0, 0), IgcXY(30, 20)), 0.3));
    IgcWaiter w(m.get());
    ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
    EXPECT_FALSE(w->failed());
    EXPECT_TRUE(m->ras().pixelValue(IgcUnitSquare(5, 5)) == s->answer);
}

TEST(ImfRasSupplierMulti, FailuresReachTheState)
{
    StatePtr const s = Frozen(IgcXY(300, 200));
    IgcException::Flush();
    IgcSmartPointer<ImfRasSupplierMulti> const m = New(Addr(s.get(), IgcRect(IgcXY(0, 0), IgcXY(10, 10))));
    IgcSmartPointer<IgcException> const told(new IgcEx_Unknown(IGC_WHERE));
    m->notifyException_(told, IgcWork::FailType(0));
    EXPECT_EQ(s->exception().get(), told.get());
    EXPECT_TRUE(IgcException::QueueIsEmpty());

    StatePtr const t = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfRasSupplierMulti> const n = New(Addr(t.get(), IgcRect(IgcXY(0, 0), IgcXY(10, 10))));
    IgcSmartPointer<IgcException> const caught(new IgcEx_Unknown(IGC_WHERE));
    n->catchException(caught);
    EXPECT_EQ(t->exception().get(), caught.get());
    EXPECT_FALSE(IgcException::QueueIsEmpty());
}

TEST(ImfRasSupplierMulti, TheGarbageSourceIsTheUndefinedColourOverTheArea)
{
    StatePtr const s = Frozen(IgcXY(300, 200));
    IgcRect const r(IgcXY(5, 6), IgcXY(25, 16));
    IrsRasConst const g = New(Addr(s.get(), r))->garbageSrc();
    EXPECT_EQ(g.rect(), r);
    IrsPixelValue const green = Rgb(0, 255, 0);
    EXPECT_TRUE(g.pixelValue(IgcUnitSquare(5, 6)) == green);
    EXPECT_TRUE(g.pixelValue(IgcUnitSquare(24, 15)) == green);
}

}  // namespace

// ---- through real tiles

namespace {

// The formula leaf's value at a full-resolution position, as a pixel value.
IrsPixelValue FormulaAt(int64_t x, int64_t y)
{
    uint8_t rgb[3];
    ImfTestFormula(x, y, rgb);
    return Rgb(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

TEST(ImfRasSupplierMultiGraph, TilesOfAPowerOfTwoLevelAreGatheredAndTheEdgesReplicated)
{
    Module mod;
    // 300 x 200 in 128-pixel tiles; the area crosses four tiles and reaches
    // 3 pixels past the right edge and 2 past the bottom.
    ImfTestFormulaLeaf::Ptr const leaf = ImfTestFormulaLeaf::Create(IgcXY(300, 200));
    leaf->freeze();
    struct Case {
        double scale;
        IgcRect area;
        bool edge;
    } const cases[] = {
        {1.0, IgcRect(IgcXY(120, 120), IgcXY(303, 202)), true},
        {1.0, IgcRect(IgcXY(120, 120), IgcXY(303, 202)), false},
        // 150 x 100 at half scale: 2 x 1 tiles.
        {0.5, IgcRect(IgcXY(100, 60), IgcXY(153, 102)), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << (c.edge ? " edgeRepl" : ""));
        IgcXY const dim = leaf->props().dim(c.scale);
        int64_t const k = int64_t(1.0 / c.scale);
        IgcSmartPointer<ImfRasSupplierMulti> const m =
            Addr(leaf.get(), c.area, c.scale, Rgb(255, 0, 0), c.edge).findCreate();
        IgcWaiter w(m.get());
        ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
        ASSERT_FALSE(w->failed());
        EXPECT_EQ(m->test_suppliers().count(), 0);  // each source let go once consumed
        IrsRasConst const d = m->ras();
        ASSERT_EQ(d.rect(), c.area);
        int bad = 0;
        for (int y = c.area.mn().y; y < c.area.mx().y && bad < 5; ++y)
            for (int x = c.area.mn().x; x < c.area.mx().x && bad < 5; ++x) {
                bool const out = x >= dim.x || y >= dim.y;
                IrsPixelValue const want = !out    ? FormulaAt(x * k, y * k)
                                           : c.edge ? FormulaAt(std::min(x, dim.x - 1) * k, std::min(y, dim.y - 1) * k)
                                                    : Rgb(255, 0, 0);
                if (!(d.pixelValue(IgcUnitSquare(x, y)) == want)) {
                    ++bad;
                    ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
    }
}

TEST(ImfRasSupplierMultiGraph, AScaleBetweenLevelsBlendsTheTwoLevelsOfRealTiles)
{
    Module mod;
    ImfTestFormulaLeaf::Ptr const leaf = ImfTestFormulaLeaf::Create(IgcXY(300, 200));
    leaf->freeze();
    IgcRect const area(IgcXY(10, 10), IgcXY(60, 40));
    IgcSmartPointer<ImfRasSupplierMulti> const m = Addr(leaf.get(), area, 0.75, Rgb(255, 0, 0), false).findCreate();
    IgcWaiter w(m.get());
    ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
    ASSERT_FALSE(w->failed());
    IrsRasConst const d = m->ras();
    EXPECT_EQ(d.rect(), area);
    EXPECT_EQ(d.scale(), 0.75);
    // Both levels were computed: scale 1 and scale 0.5 tiles ran.
    bool fine = false, coarse = false;
    for (auto const& [key, runs] : leaf->log.runs()) {
        fine |= key.scale == 1.0;
        coarse |= key.scale == 0.5;
    }
    EXPECT_TRUE(fine);
    EXPECT_TRUE(coarse);
    // The red channel is x mod 256 at full resolution: pixel (x, y) at 0.75
    // sits near x / 0.75, so it rises by about 4/3 a pixel along a row.
    IrsBufSolid v0, v1;
    d.bufRawConst()->get(IgcUnitSquare(20 + d.offset().x, 20 + d.offset().y), v0);
    d.bufRawConst()->get(IgcUnitSquare(50 + d.offset().x, 20 + d.offset().y), v1);
    EXPECT_NEAR(double(v1.c(0)) - double(v0.c(0)), 40.0, 2.0);
}

TEST(ImfRasSupplierMultiGraph, AFinishedAssemblyIsFoundAgainWithoutARunUntilItsRasterIsPurged)
{
    Module mod;
    ImfTestFormulaLeaf::Ptr const leaf = ImfTestFormulaLeaf::Create(IgcXY(300, 200));
    leaf->freeze();
    ImfRasSupplierMultiAddr const key = Addr(leaf.get(), IgcRect(IgcXY(100, 100), IgcXY(200, 150)));
    auto runs = [&] {
        int n = 0;
        for (auto const& [k, count] : leaf->log.runs())
            n += count;
        return n;
    };
    IgcSoftPointer<ImfRasSupplierMulti> first;
    {
        IgcSmartPointer<ImfRasSupplierMulti> const m = key.findCreate();
        IgcWaiter w(m.get());
        ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
        first = m.get();
    }
    int const ran = runs();
    EXPECT_EQ(ran, 4);  // the 2 x 2 tiles under the area
    {
        IgcSmartPointer<ImfRasSupplierMulti> const m = key.findCreate();
        EXPECT_EQ(m.get(), first.get());
        IgcWaiter w(m.get());
        ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
        EXPECT_TRUE(m->ras().pixelValue(IgcUnitSquare(150, 120)) == FormulaAt(150, 120));
    }
    EXPECT_EQ(runs(), ran);

    // The cache takes every raster back: the assembly goes, and the next
    // request builds a new one from recomputed tiles.
    IgcPurger_Static& p = ThePurger();
    // The released waiters let go of their hold first.
    for (int i = 0; i < 100; ++i)
        IgcWork::Step();
    double const limit = p.kMemMax();
    p.kMemMax(-1.0);
    // One purge at a time: a work node's purge completes in its handler.
    for (int i = 0; i < 1000 && !first->test_destroyed(); ++i) {
        p.maybePurge();
        IgcWork::Step();
    }
    p.kMemMax(limit);
    EXPECT_TRUE(first->test_destroyed());
    {
        IgcSmartPointer<ImfRasSupplierMulti> const m = key.findCreate();
        EXPECT_NE(m.get(), first.get());
        IgcWaiter w(m.get());
        ASSERT_TRUE(w.wait(IgcWork::Make(3, 0)));
        EXPECT_TRUE(m->ras().pixelValue(IgcUnitSquare(199, 149)) == FormulaAt(199, 149));
    }
    EXPECT_EQ(runs(), 2 * ran);
}

// ---- a state torn down under its assemblies

namespace {

// An assembly that holds still inside each run that consumed a source until
// it is let go; hooked into its state's hash as findCreate would.
class HeldAssembly : public ImfRasSupplierMulti {
public:
    using ImfRasSupplierMulti::ImfRasSupplierMulti;

    static IgcSmartPointer<HeldAssembly> Hooked(ImfRasSupplierMultiAddr const& a)
    {
        IgcSmartPointer<HeldAssembly> m(new HeldAssembly(a));
        ImageStateImp__* const rec = a.state()->imp_();
        IgcRWLockerTemplate<IgcRWLock_Static__> locker(&rec->multiLockOf(*m));
        locker.write();
        m->selfGrab();
        rec->multisOf(*m).hashIn_(m.get());
        return m;
    }

    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override
    {
        int const r = ImfRasSupplierMulti::run_(begin, end);
        if (begin != end) {
            inRun.store(true);
            while (!go.load())
                std::this_thread::yield();
        }
        return r;
    }

    std::atomic<bool> inRun{false};
    std::atomic<bool> go{false};
};

// The module with worker threads, for one test; what is left cached is
// purged before it stops.
class WorkersModule {
public:
    explicit WorkersModule(int workers)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfCore::Grab();
    }
    ~WorkersModule()
    {
        ImfTestPurgeAll();
        ImfCore::Drop();
    }
};

}  // namespace

// The last reference to a state goes while one of its assemblies runs: the
// teardown leaves the raster to the run, which goes on writing it (cleared,
// it would be freed under the run's copy), and the assembly ends with its
// last user.
TEST(ImfRasSupplierMultiGraph, AStateTornDownUnderARunningAssemblyLeavesItsRasterToTheRun)
{
    Module mod;
    ImfTestFormulaLeaf::Ptr leaf = ImfTestFormulaLeaf::Create(IgcXY(300, 200));
    leaf->freeze();
    IgcRect const area(IgcXY(10, 10), IgcXY(60, 40));  // inside one tile
    IgcSmartPointer<HeldAssembly> m = HeldAssembly::Hooked(Addr(leaf.get(), area));
    IgcSoftPointer<ImfRasSupplierMulti> const kept(m.get());
    bool done = false;
    std::thread waiter([&] {
        IgcWaiter w(m.get());
        done = w.wait(IgcWork::Make(3, 0));
    });
    while (!m->inRun.load())
        std::this_thread::yield();
    leaf = nullptr;
    m->go.store(true);
    waiter.join();
    EXPECT_TRUE(done);
    IrsRasConst const d = m->ras();
    ASSERT_TRUE(d.hasBuf());
    EXPECT_EQ(d.rect(), area);
    EXPECT_TRUE(d.pixelValue(IgcUnitSquare(10, 10)) == FormulaAt(10, 10));
    EXPECT_TRUE(d.pixelValue(IgcUnitSquare(59, 39)) == FormulaAt(59, 39));
    m = nullptr;
    EXPECT_TRUE(kept->test_destroyed());
}

namespace {

// An assembly whose run fails once it has consumed its sources; hooked into
// its state's hash as findCreate would.
class FailingAssembly : public ImfRasSupplierMulti {
public:
    using ImfRasSupplierMulti::ImfRasSupplierMulti;

    // The graph's messages processed (bounded).
    static void StepAll()
    {
        for (int i = 0; i < 100000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
        }
    }

    static IgcSmartPointer<FailingAssembly> Hooked(ImfRasSupplierMultiAddr const& a)
    {
        IgcSmartPointer<FailingAssembly> m(new FailingAssembly(a));
        ImageStateImp__* const rec = a.state()->imp_();
        IgcRWLockerTemplate<IgcRWLock_Static__> locker(&rec->multiLockOf(*m));
        locker.write();
        m->selfGrab();
        rec->multisOf(*m).hashIn_(m.get());
        return m;
    }

    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override
    {
        int const r = ImfRasSupplierMulti::run_(begin, end);
        if (begin != end)
            throw new IgcException(IGC_WHERE, "assembly failed");
        return r;
    }
};

}  // namespace

// An assembly whose run failed, released and left cached in its state's
// hash with its raster, goes with its state's teardown: it stays Running
// with its failure recorded, but its run is over.
TEST(ImfRasSupplierMultiGraph, AReleasedAssemblyWhoseRunFailedGoesWithItsState)
{
    Module mod;
    ImfTestFormulaLeaf::Ptr leaf = ImfTestFormulaLeaf::Create(IgcXY(300, 200));
    leaf->freeze();
    IgcSmartPointer<FailingAssembly> m =
        FailingAssembly::Hooked(Addr(leaf.get(), IgcRect(IgcXY(10, 10), IgcXY(60, 40))));
    IgcSoftPointer<ImfRasSupplierMulti> const kept(m.get());
    {
        IgcWaiter w(m.get());
        EXPECT_FALSE(w.wait(IgcWork::Make(3, 0)));
    }
    ASSERT_TRUE(m->disabled());
    ASSERT_TRUE(m->hasPurgeableMem());
    m = nullptr;
    FailingAssembly::StepAll();
    ASSERT_FALSE(kept->test_destroyed());
    leaf = nullptr;
    FailingAssembly::StepAll();
    EXPECT_TRUE(kept->test_destroyed());
    IgcException::Flush();
}

// The same at random moments on four workers: states whose assemblies are
// still gathering tiles are released after a varying number of tile runs.
// The sanitizers watch the raster the runs write.
TEST(ImfRasSupplierMultiGraph, StatesTornDownWhileTheirAssembliesComputeStress)
{
    WorkersModule mod(4);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ImfTestFormulaLeaf::Ptr leaf = ImfTestFormulaLeaf::Create(IgcXY(512, 512));
        leaf->freeze();
        IgcSmartPointer<ImfRasSupplierMulti> m =
            Addr(leaf.get(), IgcRect(IgcXY(0, 0), IgcXY(512, 512)), round % 3 == 2 ? 0.75 : 1.0).findCreate();
        ASSERT_TRUE(m);
        std::atomic<bool> finished{false};
        std::thread waiter([&] {
            IgcWaiter w(m.get());
            w.wait(IgcWork::Make(3, 0));
            finished.store(true);
        });
        size_t const after = size_t(round % 16);
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!finished.load() && leaf->log.runs().size() < after && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        leaf = nullptr;
        waiter.join();
        m = nullptr;
    }
}
