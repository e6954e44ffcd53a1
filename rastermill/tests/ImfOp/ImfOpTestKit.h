#pragma once
// What the tests of the operations and effects are built from:
// - a fixture matrix of rasters over the pixel types the effects must meet,
//   each filled with a pattern that differs from pixel to pixel and from
//   component to component;
// - sample-exact comparison of two rasters, colour and alpha;
// - a recording predecessor: a leaf over a raster of its own that logs every
//   raster request it is asked for;
// - the module up with a given worker count (0: the waiting thread steps the
//   scheduler itself), GraphTest to run a test at 0 and 8 workers, and
//   rasters read back through the graph (Render, RenderAll, RenderTile);
// - an image over a small-raster anchor (ImageOver) to which operations are
//   applied, and ApplyRefusal, which checks that a refused apply leaves the
//   history as it was;
// - node-chain text written and read through streams whose own locale would
//   group digits, so that only text made in the classic locale matches;
// - the event log's text;
// - the table of what each effect does with the sample shapes it has no rule
//   for (processed, unchanged, refused).
// Outside any namespace the names would collide with the image-graph kits,
// so everything is in ImfOpTest.

#include "Igc/IgcBag.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcLoadRef.h"
#include "Igc/IgcLogEvent.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLeafNode.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "ImfOp/ImfOp_Grab.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsRas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <locale>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace ImfOpTest {

// ---- the fixture matrix ---------------------------------------------------------

struct FixtureType {
    char const* name;
    Irs::PixelTypeId type;
    bool alpha;  // a separate alpha plane of varying alpha
};

// RGB, BGR, xRGB, CMYK, CMYK228, BW, WB, RGB16, CMYK16, Index (with a colour
// map), Matte, BW1, RGBF, GenericFive, GenericSix, GenericFive16, and RGBU
// and RGB over a varying alpha.
inline std::vector<FixtureType> const& Fixtures()
{
    static std::vector<FixtureType> const all = {
        {"RGB", Irs::RGB, false},
        {"BGR", Irs::BGR, false},
        {"xRGB", Irs::xRGB, false},
        {"CMYK", Irs::CMYK, false},
        {"CMYK228", Irs::CMYK228, false},
        {"BW", Irs::BW, false},
        {"WB", Irs::WB, false},
        {"RGB16", Irs::RGB16, false},
        {"CMYK16", Irs::CMYK16, false},
        {"Index", Irs::Index, false},
        {"Matte", Irs::Matte, false},
        {"BW1", Irs::BW1, false},
        // The stores refuse float samples: rasters of this row are made in
        // the double twin, images of RGBF itself by TypeOnly.
        {"RGBF", Irs::RGBD, false},
        {"GenericFive", Irs::GenericFive, false},
        {"GenericSix", Irs::GenericSix, false},
        {"GenericFive16", Irs::GenericFive16, false},
        {"RGBUAlpha", Irs::RGBU, true},
        {"RGBAlpha", Irs::RGB, true},
    };
    return all;
}

inline FixtureType const& FixtureNamed(std::string const& name)
{
    for (FixtureType const& f : Fixtures())
        if (name == f.name)
            return f;
    ADD_FAILURE() << "no fixture " << name;
    return Fixtures().front();
}

// The pattern: sample k of pixel (x, y) before it is brought into the type's
// range. Neighbouring pixels and components differ.
inline unsigned PatternValue(int x, int y, int k) { return unsigned(x * 7 + y * 13 + k * 29 + ((x ^ y) & 3) * 61); }
// The alpha of the varying-alpha fixtures: 0, 255 and values between.
inline unsigned PatternAlpha(int x, int y) { return unsigned((x * 37 + y * 11) % 256); }

// The colour map of the Index fixture: 256 entries of 8-bit RGB, entry i
// (i, 255 - i, 3 i mod 256).
inline IrsRas PatternColorMap()
{
    IrsRas const cm = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(256, 1)), 1.0), nullptr);
    for (int i = 0; i < 256; ++i)
        cm.fill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 1)), i, 255 - i, (3 * i) & 255, 0, 0);
    return cm;
}

// One pixel's samples of the pattern in the type's layout.
inline IrsBufSolid PatternPixel(IrsPixelType t, int x, int y)
{
    IrsBufSolid v;
    v.setInt(IgcDtBit8Id, 0, 0, 0, 0, 0);
    for (int k = 0; k < 6; ++k)
        v.d(k) = 0.0;
    int const n = t.numComps();
    unsigned const a = PatternAlpha(x, y);
    for (int k = 0; k < n; ++k) {
        unsigned const p = PatternValue(x, y, k);
        switch (t.datatype()) {
        case IgcDtBit1Id: v.b1(k) = p & 1u; break;
        case IgcDtBit2Id: v.b2(k) = p & 3u; break;
        case IgcDtBit4Id: v.b4(k) = p & 15u; break;
        case IgcDtBit8Id:
            if (t.map() == Irs::DS228)
                v.c(k) = IgcUChar(28 + p % 201);
            else if (t.isPremul() && t.group() != Irs::CG_Index && t.group() != Irs::CG_Pure)
                v.c(k) = IgcUChar((p & 255u) * a / 255u);  // premultiplied: never above alpha
            else
                v.c(k) = IgcUChar(p & 255u);
            break;
        case IgcDtBit16Id: v.s(k) = IgcUShort((p * 257u + 7u) & 0xffffu); break;
        case IgcDtFloatId: v.f(k) = float((p & 255u) / 255.0); break;
        case IgcDtDoubleId: v.d(k) = (p & 255u) / 255.0; break;
        default: break;
        }
    }
    return v;
}

// A fixture raster over rect. The premultiplied colour of the alpha
// fixtures lies under its alpha; without an alpha plane the pattern's alpha
// is taken as one for premultiplication.
inline IrsRas MakeFixture(FixtureType const& f, IgcRect const& rect)
{
    IrsPixelType const t(f.type);
    IrsSpec const spec(t, rect, 1.0);
    IrsRas r = f.type == Irs::Index ? IrsCreateIndexed(spec, PatternColorMap(), nullptr)
                                    : IrsCreateStandard(spec, nullptr);
    for (int y = rect.mn().y; y < rect.mx().y; ++y)
        for (int x = rect.mn().x; x < rect.mx().x; ++x) {
            IrsBufSolid v = PatternPixel(t, x, y);
            if (!f.alpha && t.isPremul() && t.datatype() == IgcDtBit8Id && t.map() != Irs::DS228 &&
                t.group() != Irs::CG_Index && t.group() != Irs::CG_Pure)
                for (int k = 0; k < t.numComps(); ++k)
                    v.c(k) = IgcUChar(PatternValue(x, y, k) & 255u);
            r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), v);
        }
    if (f.alpha) {
        (void)r.alphaBuf();
        for (int y = rect.mn().y; y < rect.mx().y; ++y)
            for (int x = rect.mn().x; x < rect.mx().x; ++x)
                r.alphaFill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), int(PatternAlpha(x, y)));
    }
    return r;
}

inline IrsRas MakeFixture(char const* name, IgcRect const& rect) { return MakeFixture(FixtureNamed(name), rect); }

// ---- samples ---------------------------------------------------------------------------

// Sample k of pixel (x, y) (handle coordinates) as stored, widened to a
// double (integer codes exactly).
inline double Sample(IrsRasConst const& r, int x, int y, int k)
{
    IrsBuf const* const b = r.bufRawConst();
    IrsBufSolid v;
    b->get(IgcUnitSquare(x + r.offset().x, y + r.offset().y), v);
    switch (b->pixelType().datatype()) {
    case IgcDtBit1Id: return v.b1(k);
    case IgcDtBit2Id: return v.b2(k);
    case IgcDtBit4Id: return v.b4(k);
    case IgcDtBit8Id: return v.c(k);
    case IgcDtBit16Id: return v.s(k);
    case IgcDtFloatId: return v.f(k);
    case IgcDtDoubleId: return v.d(k);
    default: return 0.0;
    }
}

// The stored alpha of pixel (x, y), or -1 when the store has no alpha plane
// enabled or is indexed (which has none).
inline int AlphaSample(IrsRasConst const& r, int x, int y)
{
    IrsBuf const* const b = r.bufRawConst();
    if (!b->alphaEnabled() || b->isIndexed())
        return -1;
    IrsBufSolid1 v;
    b->alphaGet(IgcUnitSquare(x + r.offset().x, y + r.offset().y), v);
    IrsBufSolid s;
    s.setInt(IgcDtBit8Id, 0, 0, 0, 0, 0);
    s = v;
    switch (b->alphaPixelType().datatype()) {
    case IgcDtBit1Id: return int(s.b1(0));
    case IgcDtBit2Id: return int(s.b2(0));
    case IgcDtBit4Id: return int(s.b4(0));
    case IgcDtBit16Id: return s.s(0);
    default: return s.c(0);
    }
}

// Whether want(x, y, k, got) holds for every sample of rect (the handle's
// rect when none is given); the first failure names pixel and component.
template <class F>
::testing::AssertionResult EverySample(IrsRasConst const& r, F want, IgcRect rect = IgcRect())
{
    if (rect.isEmpty())
        rect = r.rect();
    int const n = r.bufRawConst()->pixelType().numComps();
    for (int y = rect.mn().y; y < rect.mx().y; ++y)
        for (int x = rect.mn().x; x < rect.mx().x; ++x)
            for (int k = 0; k < n; ++k) {
                double const got = Sample(r, x, y, k);
                if (!want(x, y, k, got))
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " component " << k << " reads " << got;
            }
    return ::testing::AssertionSuccess();
}

// Same pixel type, every sample of `a`'s rect equal in `b`, and the same
// alpha (either side without one reads -1).
inline ::testing::AssertionResult SameSamples(IrsRasConst const& a, IrsRasConst const& b, IgcRect rect = IgcRect())
{
    if (rect.isEmpty())
        rect = a.rect();
    if (a.bufRawConst()->pixelType() != b.bufRawConst()->pixelType())
        return ::testing::AssertionFailure() << "pixel types " << a.bufRawConst()->pixelType() << " and "
                                             << b.bufRawConst()->pixelType();
    int const n = a.bufRawConst()->pixelType().numComps();
    for (int y = rect.mn().y; y < rect.mx().y; ++y)
        for (int x = rect.mn().x; x < rect.mx().x; ++x) {
            for (int k = 0; k < n; ++k)
                if (Sample(a, x, y, k) != Sample(b, x, y, k))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " component " << k << ": "
                                                         << Sample(a, x, y, k) << " and " << Sample(b, x, y, k);
            if (AlphaSample(a, x, y) != AlphaSample(b, x, y))
                return ::testing::AssertionFailure() << "alpha " << x << "," << y << ": " << AlphaSample(a, x, y)
                                                     << " and " << AlphaSample(b, x, y);
        }
    return ::testing::AssertionSuccess();
}

// A standard copy of r (same type, rect, colour map and alpha); an indexed
// store, which copies refuse, is copied sample by sample (a tile of the
// graph holds index samples without their map).
inline IrsRas Copy(IrsRasConst const& r)
{
    IrsBuf const* const b = r.bufRawConst();
    IrsSpec const spec(b->pixelType(), r.rect(), 1.0);
    if (b->isIndexed()) {
        IrsRasConst const cm = r.cmap();
        IrsRas c = cm.hasBuf() ? IrsCreateIndexed(spec, cm, nullptr) : IrsCreateStandard(spec, nullptr);
        IrsBufSolid v;
        for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
            for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x) {
                b->get(IgcUnitSquare(x + r.offset().x, y + r.offset().y), v);
                c.buf()->set(IgcUnitSquare(x + c.offset().x, y + c.offset().y), v);
            }
        return c;
    }
    IrsRas c = IrsCreateStandard(spec, nullptr);
    if (b->hasAlpha())
        (void)c.alphaBuf();
    c.copyFromRaw(r);
    return c;
}

// ---- the recording predecessor ----------------------------------------------------------

// A leaf over a raster of its own (placed at (0, 0)): its scale-1 tiles are
// copied from the raster, reduced scales are made from them by the tile
// machinery, and every raster request it is asked for is logged. `supply`
// replaces its answer when set.
class Recorder : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<Recorder>;

    static Ptr Create(IrsRas const& ras)
    {
        Ptr p(new Recorder(ras));
        IgcBag* const bag = p->props().bag();
        IgcXY const dim = ras.rect().mx() - ras.rect().mn();
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), ras.bufRawConst()->pixelType()));
        if (ras.bufRawConst()->pixelType().isIndexed())
            bag->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), ras.cmap()));
        return p;
    }

    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override
    {
        IrsRas const& t = tile.ras(tile.rasSpec());
        if (ras_.bufRawConst()->hasAlpha())
            (void)t.alphaBuf();
        t.copyFromRaw(ras_);
        return 0;
    }
    int scaleHandling_(double scale) const override { return scale >= 1.0 ? 0 : 1; }
    void getRasSuppliers_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const override
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            specs_.push_back(spec);
        }
        if (supply)
            supply(list, spec);
        else
            ImfLeafNode::getRasSuppliers_(list, spec);
    }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    std::vector<ImfRasSupplierSpec> specs() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return specs_;
    }
    void clearSpecs()
    {
        std::lock_guard<std::mutex> hold(m_);
        specs_.clear();
    }
    IrsRas const& source() const noexcept { return ras_; }

    std::function<void(IgcWorkSupplierList&, ImfRasSupplierSpec const&)> supply;

private:
    explicit Recorder(IrsRas const& ras) : ras_(Copy(ras))
    {
        ras_.pos(IgcXY(0, 0));
    }

    IrsRas ras_;
    mutable std::mutex m_;
    mutable std::vector<ImfRasSupplierSpec> specs_;
};

// A leaf that says it renders `type` over dim and has no pixels: for the
// types no store holds (RGBF), which are refused before a tile is made.
class TypeOnly : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<TypeOnly>;
    static Ptr Create(IgcXY dim, Irs::PixelTypeId type)
    {
        Ptr p(new TypeOnly);
        IgcBag* const bag = p->props().bag();
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(type)));
        return p;
    }
    int tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

private:
    TypeOnly() = default;
};

// ---- the module and the graph ---------------------------------------------------------------

// Purges everything purgeable now, then puts the limit back: cached solid
// rasters hold themselves until purged.
inline void PurgeAll()
{
    IgcPurger_Static& p = ThePurger();
    double const old = p.kMemMax();
    p.kMemMax(-1.0);
    p.maybePurge();
    p.kMemMax(old);
}

// The operation module up for one test with `workers` worker threads; 0
// leaves the waiting thread to step the scheduler itself.
class Module {
public:
    explicit Module(int workers)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfOp::Grab();
    }
    // What the test released is taken apart by its messages first: without
    // workers nobody else steps the scheduler.
    ~Module()
    {
        for (int i = 0; i < 100000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
        }
        PurgeAll();
        ImfOp::Drop();
    }
    Module(Module const&) = delete;
    Module& operator=(Module const&) = delete;
};

// The worker counts every graph test runs at.
inline auto WorkerCounts() { return ::testing::Values(0, 8); }

// A test over the graph with the module up at the parameter's worker count.
class GraphTest : public ::testing::TestWithParam<int> {
protected:
    GraphTest() : module_(GetParam()) {}

private:
    Module module_;
};

inline IgcPri Pri() { return IgcWork::Make(3, 1000); }

// A standard copy of the state's pixels over rect at scale (in the state's
// render pixel type when pt is none), read through one raster supplier.
// `failure` receives the text of the work's failure ("" when it succeeded);
// without it a failure fails the test.
inline IrsRas Render(ImfImageState const& s, IgcRect const& rect, double scale = 1.0,
                     Irs::PixelTypeId pt = Irs::NoPixelTypeId, std::string* failure = nullptr)
{
    IrsPixelType const t = pt == Irs::NoPixelTypeId ? s.renderPixelType() : IrsPixelType(pt);
    IgcSmartPointer<ImfRasSupplier> const sup = s.rasSupplier(IrsSpec(t, rect, scale));
    IgcWaiter w(sup.get());
    bool const done = w.wait(Pri());
    IgcSmartPointer<IgcException> const e = w->exception();
    std::string const text = done ? "" : e ? e->what() : "the work did not finish";
    if (failure != nullptr)
        *failure = text;
    else if (!done)
        ADD_FAILURE() << text;
    return done ? Copy(sup->ras()) : IrsRas();
}

// A standard copy of the state's own tile at index (x, y) and scale, run
// through a waiter.
inline IrsRas RenderTile(ImfImageState const& s, int x, int y, double scale = 1.0, std::string* failure = nullptr)
{
    IgcSmartPointer<ImfTile> const t = s.tile(IgcUnitSquare(x, y), scale);
    IgcWaiter w(t.get());
    bool const done = w.wait(Pri());
    IgcSmartPointer<IgcException> const e = w->exception();
    std::string const text = done ? "" : e ? e->what() : "the work did not finish";
    if (failure != nullptr)
        *failure = text;
    else if (!done)
        ADD_FAILURE() << text;
    return done ? Copy(t->ras()) : IrsRas();
}

// The whole image at scale 1.
inline IrsRas RenderAll(ImfImageState const& s)
{
    return Render(s, IgcRect(IgcXY(0, 0), s.props().dim()));
}

// A small-raster anchor over a copy of r placed at (0, 0); an indexed raster
// gives the anchor its colour map as the image's property.
inline ImfAnchor_SmallRas::Ptr Anchor(IrsRasConst const& r)
{
    IrsRas c = Copy(r);
    c.pos(IgcXY(0, 0));
    ImfAnchor_SmallRas::Ptr const a = ImfAnchor_SmallRas::Create(c);
    if (c.bufRawConst()->pixelType().isIndexed())
        a->props().bag()->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), c.cmap()));
    return a;
}

// An image whose history starts at the node (frozen here when it is not).
inline ImfImage::Ptr ImageOver(ImfNode* first)
{
    if (!first->isFrozen())
        first->freeze();
    return ImfImage::Create(first);
}

// An image over a small-raster anchor of a copy of r (Anchor).
inline ImfImage::Ptr ImageOver(IrsRasConst const& r)
{
    ImfAnchor_SmallRas::Ptr const a = Anchor(r);
    return ImageOver(a.get());
}

// Applies op to the image; the text of the unsupported-kind failure it
// raised ("" when it was applied). A refused apply must leave the history as
// it was: the same current node and undo length, op unfrozen.
inline std::string ApplyRefusal(ImfImage& image, IgcSmartPointer<ImfNode> const& op)
{
    IgcSmartPointer<ImfNode> const before = image.node();
    int const undo = image.collectLen();
    std::string text;
    try {
        image.apply(op.get(), nullptr);
    } catch (IgcEx_Unsupported* e) {
        IgcSmartPointerConst<IgcException> const hold(e);
        text = e->what();
    }
    if (!text.empty()) {
        EXPECT_EQ(image.node().get(), before.get()) << "the history changed";
        EXPECT_EQ(image.collectLen(), undo);
        EXPECT_FALSE(op->isFrozen());
    }
    return text;
}

// ---- node-chain text --------------------------------------------------------------------------

// A locale whose numbers would read "1'2'3" and "0,5": text that matches
// a golden text written with plain digits was made in the classic locale.
struct GroupingPunct_ : std::numpunct<char> {
    char do_thousands_sep() const override { return '\''; }
    std::string do_grouping() const override { return "\1"; }
    char do_decimal_point() const override { return ','; }
};
inline std::locale GroupingLocale() { return std::locale(std::locale::classic(), new GroupingPunct_); }

// The node's own lines (storeSelf_), written to a stream of the grouping
// locale.
inline std::string OwnText(ImfNode& n)
{
    std::ostringstream os;
    os.imbue(GroupingLocale());
    IgcStoreRefList refs;
    n.storeSelf_(os, refs);
    return os.str();
}

// The text with the storage id that ends its first line replaced by "<id>",
// so that a golden text does not depend on the order nodes were made in.
inline std::string WithIdMarked(std::string text, uint32_t id)
{
    std::string const digits = " " + std::to_string(id) + "\n";
    std::size_t const end = text.find('\n');
    if (end != std::string::npos && end + 1 >= digits.size() && text.compare(end + 1 - digits.size(), digits.size(), digits) == 0)
        text.replace(end + 1 - digits.size(), digits.size(), " <id>\n");
    return text;
}

// The node's own lines with its id marked, against the golden text.
inline ::testing::AssertionResult GoldenText(ImfNode& n, std::string const& golden)
{
    std::string const got = WithIdMarked(OwnText(n), n.uniqueStorageId());
    if (got == golden)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "stored:\n" << got << "wanted:\n" << golden;
}

// Reads a stored record with Load (a static LoadSelf) from a stream of the
// grouping locale, after taking its first line as a loader does.
template <class Load>
IgcSmartPointer<ImfNode> LoadText(std::string const& text, IgcLoadRefList& refs, Load load)
{
    std::istringstream is(text);
    is.imbue(GroupingLocale());
    std::string first;
    std::getline(is, first);
    return load(is, refs);
}

// The own lines, then the predecessor line and the end mark, as the node's
// framing writes them, for a record read back by LoadSelf.
inline std::string Record(ImfNode& n, uint32_t predId)
{
    return OwnText(n) + "Predecessor " + std::to_string(predId) + "\n!END_OF_OBJECT\n";
}

// ---- the event log --------------------------------------------------------------------------------

// The log's text; tests that look at warnings set the level first.
inline std::string LogText()
{
    std::ostringstream os;
    IgcLogEvent::Dump(os);
    return os.str();
}

inline int Occurrences(std::string const& text, std::string const& needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// ---- the pixel-type rule table ------------------------------------------------------------------------

// What an effect does with a sample shape it has no rule for.
enum class Answer { Processed, Unchanged, Refused };

// The shapes of the table, in column order.
inline std::vector<char const*> const& RuleShapes()
{
    static std::vector<char const*> const shapes = {"GenericFive", "GenericSix", "GenericFive16", "BW1", "RGBF"};
    return shapes;
}

// One effect's row: a new unfrozen operation over the whole of an image of
// dim, and its answer for each shape of RuleShapes.
struct RuleRow {
    char const* effect;
    std::function<IgcSmartPointer<ImfNode>(IgcXY dim)> make;
    Answer answers[5];
};

// Applies the row's operation to an image of each shape and checks its
// answer: refused at apply (an unsupported-kind engine exception, the
// history as it was), or the image's pixels changed somewhere, or every sample
// and alpha as the predecessor's. RGBF images are refused before any pixel
// is made, so a refusal is checked over a leaf that only names the type
// while pixels are checked in the double twin (no store holds floats).
inline void CheckRuleRow(RuleRow const& row)
{
    IgcXY const dim(150, 140);
    IgcRect const all(IgcXY(0, 0), dim);
    for (std::size_t i = 0; i < RuleShapes().size(); ++i) {
        std::string const shape = RuleShapes()[i];
        Answer const want = row.answers[i];
        SCOPED_TRACE(std::string(row.effect) + " over " + shape);
        IgcSmartPointer<ImfNode> pred;
        IrsRas source;
        if (shape == "RGBF" && want == Answer::Refused) {
            pred = TypeOnly::Create(dim, Irs::RGBF);
        } else {
            source = MakeFixture(shape.c_str(), all);
            pred = Anchor(source);
        }
        ImfImage::Ptr const image = ImageOver(pred.get());
        IgcSmartPointer<ImfNode> const op = row.make(dim);
        std::string const refusal = ApplyRefusal(*image, op);
        if (want == Answer::Refused) {
            EXPECT_NE(refusal, "");
            continue;
        }
        ASSERT_EQ(refusal, "");
        IrsRas const out = RenderAll(*op->stateRef());
        ::testing::AssertionResult const same = SameSamples(out, source);
        if (want == Answer::Unchanged)
            EXPECT_TRUE(same);
        else
            EXPECT_FALSE(same) << "nothing changed";
    }
}

}  // namespace ImfOpTest
