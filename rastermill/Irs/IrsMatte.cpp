// IrsMatte: classify the operands, settle copies and solid results without a
// kernel, and otherwise run one kernel over the colour planes and one over
// the alpha plane.

#include "Irs/IrsMatte.h"

#include "Irs/IrsMatteKernels.h"

#include "IrsRasCopyCommon.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcValueMap.h"

#include <cstdint>
#include <limits>
#include <utility>

using namespace IrsCopy_detail;

namespace {

// Locations name the unit the failures have always named.
constexpr char const* kUnit = "IrsMatte__GENERATED";

[[noreturn]] void Fail(char const* message, int line)
{
    Irs::ThrowUnsupported(message, IgcWhere::CreateRaw(kUnit, line));
}

[[noreturn]] void UnexpectedMap()
{
    Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd", 67));
}

bool SolidLike(Irs::ValueCase c) noexcept { return IrsBuf::IsSolid(c); }
bool RasterLike(Irs::ValueCase c) noexcept { return IrsBuf::IsRaster(c); }

// Same store at the same offset: the same pixels.
bool Shares(IrsRasConst const& x, IrsRasConst const& dst) noexcept
{
    return x.bufRawConst() == dst.bufRawConst() && x.offset() == dst.offset();
}

// A constant read as a raster: an inverted type stores the complement, so
// its memory reads as RasterInv.
Irs::ValueCase AsRaster(bool inverted) noexcept { return inverted ? Irs::RasterInv : Irs::Raster; }

// x restricted to r, otherwise the same handle.
IrsRasConst Restricted(IrsRasConst x, IgcRect const& r)
{
    x.rect(r);
    return x;
}

// The kernels address memory directly: a plane walked with real increments
// must hold every pixel of the rectangle.
void ClipToStore(IgcRect& r, IrsRasConst const& h)
{
    r = InsideBuf(r, *h.bufRawConst(), h.offset());
}

// ---- Solid arithmetic: one value, with the products of the kernels of the
// same map. Values are raw codes (doubles for MapDouble).

struct Val {
    uint32_t i = 0;
    double d = 0;
};

struct SolidMath {
    Irs::Map map;  // of the samples; DS228 weights are 8-bit

    // The switches below treat a map they do not list as 8-bit, so callers test this before any
    // arithmetic.
    static bool Has(Irs::Map m) noexcept
    {
        return m == Irs::Normal1 || m == Irs::Normal2 || m == Irs::Normal4 || m == Irs::Normal8 ||
               m == Irs::Normal16 || m == Irs::MapDouble || m == Irs::DS228;
    }
    static uint32_t Max(Irs::Map m) noexcept
    {
        switch (m) {
        case Irs::Normal1: return 1;
        case Irs::Normal2: return 3;
        case Irs::Normal4: return 15;
        case Irs::Normal16: return 65535;
        default: return 255;
        }
    }
    Irs::Map weightMap() const noexcept { return map == Irs::DS228 ? Irs::Normal8 : map; }

    static Val Get(IrsBufSolid1 const& v, Irs::Map m)
    {
        Val r;
        switch (m) {
        case Irs::Normal1: r.i = v.b1(); break;
        case Irs::Normal2: r.i = v.b2(); break;
        case Irs::Normal4: r.i = v.b4(); break;
        case Irs::Normal16: r.i = v.s(); break;
        case Irs::MapDouble: r.d = v.d(); break;
        default: r.i = v.c(); break;
        }
        return r;
    }
    static void Put(IrsBufSolid& out, int k, Irs::Map m, Val v)
    {
        uint32_t const i = v.i & Max(m);
        switch (m) {
        case Irs::Normal1: out.b1(k) = i; break;
        case Irs::Normal2: out.b2(k) = i; break;
        case Irs::Normal4: out.b4(k) = i; break;
        case Irs::Normal16: out.s(k) = IgcUShort(i); break;
        case Irs::MapDouble: out.d(k) = v.d; break;
        default: out.c(k) = IgcUChar(i); break;
        }
    }

    static Val Inv(Irs::Map m, Val x) noexcept
    {
        if (m == Irs::MapDouble)
            return {0, 1.0 - x.d};
        return {Max(m) - x.i, 0};
    }
    // Product of two values of an integer or double map.
    static Val Mul(Irs::Map m, Val x, Val y) noexcept
    {
        // Each table has one row per code of x, so the row length is the number of codes: 2-bit 2
        // and 3 read entry 2 * 4 + 3 = 11. For 16 bits, adding 32767 rounds to nearest: 32768 x 1
        // gives 1, 32767 x 1 gives 0.
        switch (m) {
        case Irs::Normal1: return {x.i & y.i, 0};
        case Irs::Normal2: return {IgcMulNormal2::Array_[x.i * 4 + y.i], 0};
        case Irs::Normal4: return {IgcMulNormal4::Array_[x.i * 16 + y.i], 0};
        case Irs::Normal16: return {uint32_t((uint64_t(x.i) * y.i + 32767) / 65535), 0};
        case Irs::MapDouble: return {0, x.d * y.d};
        default: return {IgcMulNormal8::Array_[x.i * 256 + y.i], 0};
        }
    }
    // A weight times a sample.
    Val mulSample(Val w, Val x) const noexcept
    {
        // The weight picks the row and the sample the column; the two are in different maps, so
        // their order matters.
        if (map == Irs::DS228)
            return {IgcMulDS228A::Array_[w.i * 256 + x.i], 0};
        return Mul(map, w, x);
    }
    // (u + a) - p in the sample width.
    Val sum(Val u, Val a, Val p) const noexcept
    {
        // The sum may pass the sample width before p is taken off, and the mask brings it back:
        // 200 + 100 - 78 is 222 in 8 bits, although 300 alone does not fit. For doubles the
        // grouping can decide the last bits.
        if (map == Irs::MapDouble)
            return {0, (u.d + a.d) - p.d};
        return {(u.i + a.i - p.i) & Max(map), 0};
    }
};

void PrepareTables(Irs::Map m)
{
    // The objects exist for their constructors, which have to run before Mul or mulSample reads
    // the arrays. DS228 needs two, as its weights are multiplied among themselves in 8 bits first.
    // Normal1, Normal16 and MapDouble compute without a table.
    switch (m) {
    case Irs::Normal2: { [[maybe_unused]] IgcMulNormal2 const t; break; }
    case Irs::Normal4: { [[maybe_unused]] IgcMulNormal4 const t; break; }
    case Irs::Normal8: { [[maybe_unused]] IgcMulNormal8 const t; break; }
    case Irs::DS228: {
        [[maybe_unused]] IgcMulNormal8 const t;
        [[maybe_unused]] IgcMulDS228A const u;
        break;
    }
    default: break;
    }
}

// Value read at the first pixel of r, converted into the map it is used in.
IrsBufSolid1 ReadComp0(IrsRasConst const& h, IgcRect const& r, Irs::Map into)
{
    // Serves mattes that are one constant, where any pixel gives the value. The conversion goes
    // from the store's own map, which may differ from the map of the arithmetic.
    IrsBuf const& b = *h.bufRawConst();
    IrsBufSolid1 v = IrsBufSolid1();
    b.get(Inside(r.mn() + h.offset(), b), v, 0);
    v.convert(b.map(), into);
    return v;
}

IrsBufSolid1 ReadAlpha(IrsRasConst const& h, IgcRect const& r, Irs::Map into)
{
    IrsBuf const& b = *h.bufRawConst();
    IrsBufSolid1 v = IrsBufSolid1();
    b.alphaGet(Inside(r.mn() + h.offset(), b), v);
    v.convert(b.alphaMap(), into);
    return v;
}

IrsBufSolid ReadColour(IrsRasConst const& h, IgcRect const& r, Irs::Map into)
{
    IrsBuf const& b = *h.bufRawConst();
    IrsBufSolid v = IrsBufSolid();
    b.get(Inside(r.mn() + h.offset(), b), v);
    v.convert(b.map(), into);
    return v;
}

// The weight of b from the mattes: inv(m1) x inv(m2), an absent one zero.
Val SolidWeight(SolidMath const& sm, IrsRasConst const& m1, IrsRasConst const& m2, IgcRect const& r)
{
    // A matte at full value gives weight 0 and hides b. An absent one is inverted to full scale
    // and so leaves the other factor as it is: in 8 bits, zero becomes 255, and 255 x inv(m2) is
    // inv(m2).
    Irs::Map const wm = sm.weightMap();
    auto inv = [&](IrsRasConst const& m) {
        IrsBufSolid1 v = IrsBufSolid1();
        if (m.hasBuf())
            v = ReadComp0(m, r, wm);
        else
            v.setZero(wm);
        return SolidMath::Inv(wm, SolidMath::Get(v, wm));
    };
    return SolidMath::Mul(wm, inv(m1), inv(m2));
}

// ---- Kernel passes.

// One operand's place in a pass: its store and offset, or nothing.
struct Operand {
    IrsBuf const* buf = nullptr;
    IgcXY off;
};

template <IgcDataTypeId D>
void Fill(IrsMatteOperand& blk, typename IrsAccessPtr_<D>::Const p, IgcXY incs, int64_t width)
{
    if constexpr (D == IgcDtBit1Id || D == IgcDtBit2Id || D == IgcDtBit4Id) {
        // The block has one pointer type for sources and destination, hence the const_cast. A
        // packed plane also needs the bit at which its first sample starts.
        blk.ptr = const_cast<IgcUChar*>(p.p);
        blk.bitOff = p.o;
    } else {
        blk.ptr = const_cast<void*>(static_cast<void const*>(p));
        blk.bitOff = 0;
    }
    blk.xInc = incs.x;
    blk.yInc = incs.y;
    // What is left to add after width steps of xInc to reach the next row. With xInc 3, yInc 400
    // and width 100 it is 100; rows running the other way with yInc -400 give -700. It is worked
    // out in 64 bits and must fit the block's 32.
    int64_t const skip = int64_t(incs.y) - int64_t(incs.x) * width;
    if (skip < std::numeric_limits<int32_t>::min() || skip > std::numeric_limits<int32_t>::max())
        throw new IgcEx_Overflow(IgcWhere::CreateRaw(kUnit, __LINE__));
    blk.rowSkip = int32_t(skip);
}

// What one pass reads and writes; the cases are those after the pass's own
// reductions. shareA/shareB: read through the destination's block.
struct Pass {
    bool alpha = false;  // the alpha planes
    IgcRect rect;
    Operand dst, a, b, m1, m2;
    // These have no default: each caller sets all three, and the kernel, before the pass is run.
    Irs::ValueCase a_case, b_case, ba_case;
    int index = 0;
    bool shareA = false, shareB = false;
    IrsMatteFunc kernel = nullptr;
    int nComps = 1;
};

template <IgcDataTypeId D>
void RunPass(Pass const& p)
{
    using Acc = IrsTAccessConst<D>;
    IrsMatteS s;
    s.rect = p.rect;
    s.nComps = p.nComps;
    int64_t const width = p.rect.width();
    // The mattes are read from their colour planes in either pass, ba from an alpha plane; a and b
    // follow the pass.
    Acc a(false, p.alpha), b(false, p.alpha), ba(false, true), m2(false, false), m1(false, false);
    IrsTAccessR<D> d(true, false, p.alpha);
    auto open = [&](auto& acc, Operand const& o, IrsMatteOperand& blk) {
        IgcRect const r = Moved(p.rect, o.off);
        acc.access(o.buf, r, r.mn());
        Fill<D>(blk, acc.ptr(), acc.incs(), width);
    };
    auto reads = [](Irs::ValueCase c) { return RasterLike(c); };
    // A shared operand is not opened a second time; it gets a copy of the destination's block once
    // that is filled.
    if (!p.shareA && reads(p.a_case))
        open(a, p.a, s.a);
    if (!p.shareB && reads(p.b_case))
        open(b, p.b, s.b);
    if (p.alpha) {
        // The alpha pass composites b's alpha plane, which is its ba too.
        if (p.shareB)
            ;  // taken from the destination below
        else if (reads(p.b_case))
            s.ba = s.b;
    } else if (reads(p.ba_case)) {
        // Opened even when b shares the destination: in this pass the destination's block
        // describes the colour plane, not the alpha.
        open(ba, p.b, s.ba);
    }
    // From 3 on the index stands for two mattes, 1 and 2 for one, which IrsMatte has moved into
    // m1. At 0 both blocks stay as constructed.
    if (p.index >= 3) {
        open(m2, p.m2, s.m2);
        open(m1, p.m1, s.m1);
    } else if (p.index >= 1) {
        open(m1, p.m1, s.m1);
    }
    open(d, p.dst, s.dst);
    if (p.shareA)
        s.a = s.dst;
    if (p.shareB) {
        s.b = s.dst;
        if (p.alpha)
            s.ba = s.dst;
    }
    p.kernel(s);
    // Closed in the reverse of the order of opening, the accessors that were not opened included.
    d.unaccess();
    m1.unaccess();
    m2.unaccess();
    ba.unaccess();
    b.unaccess();
    a.unaccess();
}

void RunPassOn(IgcDataTypeId dt, Pass const& p)
{
    switch (dt) {
    case IgcDtBit1Id: RunPass<IgcDtBit1Id>(p); return;
    case IgcDtBit2Id: RunPass<IgcDtBit2Id>(p); return;
    case IgcDtBit4Id: RunPass<IgcDtBit4Id>(p); return;
    case IgcDtBit8Id: RunPass<IgcDtBit8Id>(p); return;
    case IgcDtBit16Id: RunPass<IgcDtBit16Id>(p); return;
    case IgcDtDoubleId: RunPass<IgcDtDoubleId>(p); return;
    default: IgcHurl();
    }
}

IrsMatteFunc Lookup(int nComps, Irs::ValueCase d, Irs::ValueCase a, int index, Irs::ValueCase b,
                    Irs::ValueCase ba, Irs::Map map)
{
    // The split is by case, not by pass: an alpha pass with three Raster planes asks the colour
    // lookup for one component, and one inverted or constant operand sends a colour pass to the
    // other lookup.
    bool const colour = d == Irs::Raster && a == Irs::Raster && b == Irs::Raster;
    IrsMatteFunc const f = colour ? IrsGetColorMatteFunc(nComps, d, a, index, b, ba, map)
                                  : IrsGetAlphaOnlyMatteFunc(nComps, d, a, index, b, ba, map);
    if (!f)
        Fail("Specific datatype matte", __LINE__);
    return f;
}

// A kernel reads every operand in the destination's sample type, and a and b
// with the destination's component count: anything else would be read as
// other samples, or past the operand's memory.
void CheckLayout(Pass const& p, IgcDataTypeId dt)
{
    auto dtOf = [&](IrsBuf const* b, bool alpha) {
        return alpha ? b->alphaPixelType().datatype() : b->datatype();
    };
    auto check = [&](Operand const& o, bool alpha, int comps) {
        IrsPixelType const t = alpha ? o.buf->alphaPixelType() : o.buf->pixelType();
        if (dtOf(o.buf, alpha) != dt || t.numComps() < comps)
            Fail("Specific datatype matte", __LINE__);
    };
    if (!p.shareA && RasterLike(p.a_case))
        check(p.a, p.alpha, p.nComps);
    if (!p.shareB && RasterLike(p.b_case))
        check(p.b, p.alpha, p.nComps);
    if (!p.alpha && RasterLike(p.ba_case))
        check(p.b, true, 1);
    if (p.index >= 1)
        check(p.m1, false, 1);
    if (p.index >= 3)
        check(p.m2, false, 1);
}

}  // namespace

// Lays b over a through the mattes. With w = inv(m1) x inv(m2) and t = w x alpha of b, a colour
// sample becomes w x b + a - t x a, and an alpha aa becomes t + aa - t x aa. The steps first
// settle what needs no kernel, then do colour, then alpha. m1 and m2 come by value because step 6
// reorders them.
void IrsMatte(IrsRas const& dst, IrsRasConst const& a, IrsRasConst m1, IrsRasConst m2, IrsRasConst const& b)
{
    IrsBuf& db = Store(dst);
    IrsBuf const& ab = Store(a);
    IrsBuf const& bb = Store(b);

    // 1. Three-alpha operands.
    if (db.alphaNumComps() > 1 || ab.alphaNumComps() > 1 || bb.alphaNumComps() > 1) {
        IrsMatteAAA(dst, a, m1, m2, b);
        return;
    }

    // 2. Indexed operands.
    if (db.isIndexed() || ab.isIndexed() || bb.isIndexed() || (m1.hasBuf() && m1.bufRawConst()->isIndexed()) ||
        (m2.hasBuf() && m2.bufRawConst()->isIndexed()))
        Fail("Illegal operation on indexed buffer", __LINE__);

    // 3. Held for the call, whatever the handles do.
    IgcSmartPointerConst<IrsBuf> const hold = dst.bufConst();
    int const nComps = db.numComps();

    // 4. The common rect, inside every store whose memory gets walked.
    IgcRect rect = Clip(Clip(dst.rect(), a.rect()), b.rect());
    if (m1.hasBuf())
        rect = Clip(rect, m1.rect());
    if (m2.hasBuf())
        rect = Clip(rect, m2.rect());
    ClipToStore(rect, dst);
    // An operand on the destination's store becomes a raster with it.
    if (&ab == &db || RasterLike(ab.valueCase()) || RasterLike(ab.alphaValueCase()))
        ClipToStore(rect, a);
    if (&bb == &db || RasterLike(bb.valueCase()) || RasterLike(bb.alphaValueCase()))
        ClipToStore(rect, b);
    for (IrsRasConst const* m : {&m1, &m2})
        if (m->hasBuf() && (m->bufRawConst() == &db || RasterLike(m->bufRawConst()->valueCase())))
            ClipToStore(rect, *m);
    // Nothing to blend, yet the destination is still marked as having contents, as at the end of a
    // full run.
    if (rect.isEmpty()) {
        db.setHasContents();
        return;
    }

    // 5. Classify.
    Irs::Map const dmap = db.map();
    IgcDataTypeId const dtype = db.datatype();
    bool const matteDst = db.isMatte();
    // Snapshots: rasterize() in step 10 can change the form of the destination's store, and so of
    // an operand on it, which is why they are read again there.
    Irs::ValueCase dvc = db.valueCase();
    Irs::ValueCase avc = ab.valueCase();
    Irs::ValueCase bvc = bb.valueCase();
    Irs::ValueCase bavc = bb.alphaValueCase();
    // An absent matte counts as Zero, the same as a matte that hides nothing.
    auto caseOf = [](IrsRasConst const& m) { return m.hasBuf() ? m.bufRawConst()->valueCase() : Irs::Zero; };
    Irs::ValueCase m1vc = caseOf(m1);
    Irs::ValueCase m2vc = caseOf(m2);
    for (Irs::ValueCase c : {dvc, avc, bvc, bavc, m1vc, m2vc})
        if (c == Irs::Encoded)
            Fail("Illegal operation attempted on encoded buffer", __LINE__);

    // 6. The matte index; a Solid matte is read as the raster it stands for.
    bool const hidden = m1vc == Irs::One || m2vc == Irs::One;
    // 0 for no matte, 1 for one Raster, 2 for one RasterInv, 3 for two Raster, 4 for Raster with
    // RasterInv, 5 for two RasterInv. When a matte is One it stays 0, and step 7 returns before it
    // matters.
    int index = 0;
    if (!hidden) {
        auto reduce = [](IrsRasConst const& m, Irs::ValueCase c) {
            return c == Irs::Solid ? AsRaster(m.bufRawConst()->isInverted()) : c;
        };
        Irs::ValueCase r1 = reduce(m1, m1vc);
        Irs::ValueCase r2 = reduce(m2, m2vc);
        // The weight is a product, so the mattes can be exchanged. A mixed pair has an index in
        // one order alone, Raster first, and a lone matte has to sit in m1, where RunPass looks
        // for it. Handles, cases and reduced cases move together.
        if (r1 == Irs::RasterInv && r2 == Irs::Raster) {
            std::swap(m1, m2);
            std::swap(m1vc, m2vc);
            std::swap(r1, r2);
        } else if (r1 == Irs::Zero && r2 != Irs::Zero) {
            m1 = m2;
            m2 = IrsRasConst();
            m1vc = m2vc;
            m2vc = Irs::Zero;
            r1 = r2;
            r2 = Irs::Zero;
        }
        if (r1 == Irs::Raster)
            index = r2 == Irs::Raster ? 3 : r2 == Irs::RasterInv ? 4 : 1;
        else if (r1 == Irs::RasterInv)
            index = r2 == Irs::RasterInv ? 5 : 2;
    }

    // The operands of either kernel pass.
    auto over = [&](bool shareA, bool shareB) {
        Pass p;
        p.rect = rect;
        p.dst = {&db, dst.offset()};
        p.a = {&ab, a.offset()};
        p.b = {&bb, b.offset()};
        if (m1.hasBuf())
            p.m1 = {m1.bufRawConst(), m1.offset()};
        if (m2.hasBuf())
            p.m2 = {m2.bufRawConst(), m2.offset()};
        p.index = index;
        p.shareA = shareA;
        p.shareB = shareB;
        return p;
    };

    // 7. Copies.
    auto finish = [&] { db.setHasContents(); };
    // Nothing of b shows through, so the result is a. If a already is the destination, there is
    // nothing to move.
    if (bavc == Irs::Zero || hidden) {
        if (!Shares(a, dst))
            dst.copyFrom(Restricted(a, rect));
        finish();
        return;
    }
    // Here w and t are both full scale, so b + a - a leaves b.
    if (bavc == Irs::One && index == 0) {
        if (!Shares(b, dst))
            dst.copyFrom(Restricted(b, rect));
        finish();
        return;
    }

    auto mattesSolid = [&] {
        return (!m1.hasBuf() || SolidLike(m1vc)) && (!m2.hasBuf() || SolidLike(m2vc));
    };

    // 8. A constant alpha result.
    bool const alphaOn = db.alphaEnabled();
    // Decided and computed here but written after the colour: b may share the destination's store,
    // and the colour pass still needs its old alpha.
    bool alphaPass = false;
    bool alphaFill = false;
    IrsBufSolid1 alphaValue = IrsBufSolid1();
    if (alphaOn) {
        Irs::ValueCase const aavc = ab.alphaValueCase();
        if (SolidLike(aavc) && mattesSolid() && SolidLike(bavc)) {
            Irs::Map const am = dmap == Irs::DS228 ? Irs::Normal8 : dmap;
            if (!SolidMath::Has(am))
                UnexpectedMap();
            PrepareTables(am);
            SolidMath const sm{am};
            Val const w = SolidWeight(sm, m1, m2, rect);
            Val const aa = SolidMath::Get(ReadAlpha(a, rect, am), am);
            Val const t = SolidMath::Mul(am, SolidMath::Get(ReadAlpha(b, rect, am), am), w);
            // The alphas combine as t + aa - t x aa, so an opaque a stays opaque: in 8 bits, aa
            // 255 gives t + 255 - t.
            Val const r = sm.sum(t, aa, SolidMath::Mul(am, aa, t));
            IrsBufSolid out = IrsBufSolid();
            SolidMath::Put(out, 0, am, r);
            alphaValue = out;
            bool same = false;
            // A destination that already holds this constant is left as it is. One in raster form
            // is filled without comparing its pixels.
            if (SolidLike(db.alphaValueCase())) {
                IrsBufSolid1 const cur = ReadAlpha(dst, rect, am);
                same = cur.equal(alphaValue, IgcDataTypeOf(IgcMapTypeId(am)));
            }
            alphaFill = !same;
        } else {
            alphaPass = true;
        }
    }

    // 9. A constant colour result.
    if (SolidLike(avc) && mattesSolid() && SolidLike(bvc) && SolidLike(bavc)) {
        if (!SolidMath::Has(dmap))
            UnexpectedMap();
        PrepareTables(dmap);
        SolidMath const sm{dmap};
        Irs::Map const wm = sm.weightMap();
        Val const w = SolidWeight(sm, m1, m2, rect);
        // The two factors are the same for all components, so they are worked out once: w scales
        // b, t scales a.
        Val const t = SolidMath::Mul(wm, SolidMath::Get(ReadAlpha(b, rect, wm), wm), w);
        IrsBufSolid const av = ReadColour(a, rect, dmap);
        IrsBufSolid const bv = ReadColour(b, rect, dmap);
        IrsBufSolid out = IrsBufSolid();
        for (int k = 0; k < nComps; ++k) {
            IrsBufSolid1 ak = IrsBufSolid1(), bk = IrsBufSolid1();
            ak.copyFrom(av, dtype, k);
            bk.copyFrom(bv, dtype, k);
            Val const a_ = SolidMath::Get(ak, dmap);
            Val const u = sm.mulSample(w, SolidMath::Get(bk, dmap));
            SolidMath::Put(out, k, dmap, sm.sum(u, a_, sm.mulSample(t, a_)));
        }
        bool same = false;
        // A store without contents is filled even if its constant happens to match.
        if (SolidLike(dvc) && db.hasContents()) {
            IrsBufSolid const cur = ReadColour(dst, rect, dmap);
            same = cur.equal(out, dtype, nComps);
        }
        if (!same)
            db.fill(Moved(rect, dst.offset()), out);
    } else {
        // 10. The colour pass.
        dst.rasterize();
        dvc = db.valueCase();
        if (!RasterLike(dvc))
            Fail("Operation requires raster buffer", __LINE__);
        bool const shareA = Shares(a, dst);
        bool const shareB = Shares(b, dst);
        // The same store at another offset may have changed form with it.
        if (shareA)
            avc = dvc;
        else if (&ab == &db)
            avc = ab.valueCase();
        // b has two planes in play, and either may have changed, so both cases are read again and
        // Encoded is tested anew.
        if (shareB || &bb == &db) {
            bvc = shareB ? dvc : bb.valueCase();
            bavc = bb.alphaValueCase();
            if (bavc == Irs::Encoded || bvc == Irs::Encoded)
                Fail("Illegal operation attempted on encoded buffer", __LINE__);
        }
        // For a matte destination Zero and One stay, and the lookup gets them as constants.
        // Otherwise they are read from memory like a raster, as Solid is below for both kinds.
        if (!matteDst) {
            if (avc == Irs::Zero || avc == Irs::One)
                avc = AsRaster(ab.isInverted());
            if (bvc == Irs::Zero || bvc == Irs::One)
                bvc = AsRaster(bb.isInverted());
        }
        if (avc == Irs::Solid)
            avc = AsRaster(ab.isInverted());
        if (bvc == Irs::Solid)
            bvc = AsRaster(bb.isInverted());
        // One is left alone here: ba is then not opened, and the kernel is looked up for a
        // constant alpha.
        if (bavc == Irs::Solid)
            bavc = AsRaster(bb.alphaIsInverted());
        // With a zero and w full scale, w x b + a - t x a is b. After the reductions above, a can
        // be Zero here for a matte destination alone.
        if (index == 0 && avc == Irs::Zero) {
            if (!shareB)
                dst.copyFrom(Restricted(b, rect));
            finish();
            return;
        }
        Pass p = over(shareA, shareB);
        p.a_case = avc;
        p.b_case = bvc;
        p.ba_case = bavc;
        p.nComps = nComps;
        // The lookup needs no memory; data types without kernels are refused
        // before any plane is opened.
        p.kernel = Lookup(nComps, dvc, avc, index, bvc, bavc, dmap);
        CheckLayout(p, dtype);
        RunPassOn(dtype, p);
    }

    // 11. The constant alpha.
    if (alphaFill) {
        db.alphaFill(Moved(rect, dst.offset()), alphaValue);
        finish();
        return;
    }

    // 12. The alpha pass.
    if (alphaPass) {
        Irs::Map const am = dmap == Irs::DS228 ? Irs::Normal8 : dmap;
        dst.alphaRasterize();
        // Read again, as alphaRasterize() may have changed it. The alphas of a and b are
        // classified after it for the same reason.
        Irs::ValueCase const dac = db.alphaValueCase();
        if (!RasterLike(dac))
            Fail("Operation requires raster buffer", __LINE__);
        bool const shareA = Shares(a, dst);
        bool const shareB = Shares(b, dst);
        Irs::ValueCase aac = shareA ? dac : ab.alphaValueCase();
        // Kept apart from bac, which turns Solid into a raster case below; the shortcut for a zero
        // alpha in a still has to know whether b is one constant.
        Irs::ValueCase const bacOrig = shareB ? dac : bb.alphaValueCase();
        Irs::ValueCase bac = bacOrig;
        if (aac == Irs::Encoded || bac == Irs::Encoded)
            Fail("Illegal operation attempted on encoded buffer", __LINE__);
        if (aac == Irs::Solid)
            aac = AsRaster(ab.alphaIsInverted());
        if (bac == Irs::Solid)
            bac = AsRaster(bb.alphaIsInverted());
        if (index == 0 && aac == Irs::Zero) {
            if (!shareB) {
                IrsRas da = dst.alphaBuf();
                if (SolidLike(bacOrig)) {
                    // This fill goes through a handle, so it takes rect as it is, where db.fill
                    // needs it moved by the offset.
                    da.fill(rect, ReadAlpha(b, rect, am));
                } else {
                    da.rect(rect);
                    da.copyFrom(Restricted(b.alphaBuf(), rect));
                }
            }
            finish();
            return;
        }
        Pass p = over(shareA, shareB);
        p.alpha = true;
        p.a_case = aac;
        p.b_case = bac;
        // In this pass b's alpha is both the sample and the alpha it is weighted with, which turns
        // the colour formula into t + aa - t x aa.
        p.ba_case = bac;
        p.nComps = 1;
        IgcDataTypeId const adt = IgcDataTypeOf(IgcMapTypeId(am));
        p.kernel = Lookup(1, dac, aac, index, bac, bac, am);
        CheckLayout(p, adt);
        RunPassOn(adt, p);
    }

    // 13.
    finish();
}
