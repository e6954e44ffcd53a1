// The plan builder and the plan table.

#include "Irs/IrsConvDef.h"

#include "Igc/IgcException.h"
#include "Irs/IrsConvColor.h"
#include "Irs/IrsConvCopy.h"
#include "Irs/IrsConvMap.h"
#include "Irs/IrsConvShuffle.h"

#include <algorithm>

constinit std::atomic<IrsConvDef*> IrsConvDefs[IrsConvNumTypes * IrsConvNumTypes] = {};
constinit IgcMutex_Static__ IrsConvDefMut;

namespace {

std::atomic<int> Built{0};

using I = Irs;

int Total(I::PixelTypeId t) { return I::NumCompsOf(t); }
int Significant(I::PixelTypeId t) { return I::NumCompsUsedOf(t); }
int AlphaComps(I::PixelTypeId t) { return I::NumCompsOf(I::AssocAlphaIdOf(t)); }

// The record under construction and the placement rule of its steps.
class Builder {
public:
    Builder(IrsConvDef& def, I::Map working, I::Map dstMap) : def_(def), toDestMap_(working == dstMap) {}

    // A step that may write the destination row when the working map is
    // the destination's and fits holds; otherwise it needs scratch room for
    // figure components. Once the chain has reached the destination row it
    // stays there.
    IrsConvStep& add(IrsConvFP fp, bool fits, int figure)
    {
        if (toDestMap_ && fits) {
            toDest_ = true;
        } else {
            scratch_ = true;
            width_ = std::max(width_, figure);
        }
        return push(fp);
    }
    // The last steps, always into the destination row.
    IrsConvStep& addToDest(IrsConvFP fp)
    {
        toDest_ = true;
        return push(fp);
    }
    void finish() { def_.scratchComps = scratch_ ? width_ : 0; }
    bool empty() const { return def_.nSteps == 0; }
    bool endsInDest() const { return toDest_; }

private:
    IrsConvStep& push(IrsConvFP fp)
    {
        IrsConvStep& s = def_.steps[def_.nSteps++];
        s.fp = fp;
        s.flags = toDest_ ? IrsConvStep::ToDest : 0;
        return s;
    }

    IrsConvDef& def_;
    bool const toDestMap_;
    bool toDest_ = false;
    bool scratch_ = false;
    int width_ = 0;
};

}  // namespace

int IrsConvDef::rank(I::Map m)
{
    switch (m) {
    case I::Normal1: return 1;
    case I::Normal2: return 2;
    case I::Normal4: return 3;
    case I::DS228: return 4;
    case I::Normal8: return 5;
    case I::Normal16: return 6;
    case I::MapFloat: return 7;
    case I::MapDouble: return 8;
    case I::MapComplex: return 9;
    default: IgcHurl();
    }
}

I::Map IrsConvDef::unrank(int r)
{
    static constexpr I::Map byRank[] = {I::Normal1,   I::Normal2,  I::Normal4,   I::DS228,     I::Normal8,
                                        I::Normal16,  I::MapFloat, I::MapDouble, I::MapComplex};
    if (r < 1 || r > 9)
        IgcHurl();
    return byRank[r - 1];
}

I::Map IrsConvDef::math(I::Map a, I::Map b)
{
    int const ra = rank(a), rb = rank(b);
    int const r = std::max(ra, rb);
    if (r == 9 && (ra < 9 || rb < 9))
        return I::MapDouble;
    return unrank(r);
}

bool IrsConvDef::mathIsPremul(I::PixelTypeId dst, I::PixelTypeId src, I::Map working)
{
    I::ColorGroup const d = I::GroupOf(dst), s = I::GroupOf(src);
    if (s == I::CG_CMYK && (d == I::CG_RGB || d == I::CG_Mono))
        return false;
    if (s == I::CG_RGB && d == I::CG_CMYK)
        return false;
    if (working == I::DS228 && I::IsAdditiveOf(dst) != I::IsAdditiveOf(src))
        return false;
    return I::IsPremulOf(dst) && I::IsPremulOf(src);
}

void IrsConvMakeDef_L(I::PixelTypeId dst, I::PixelTypeId src)
{
    IrsConvDef def;
    I::Map const w = IrsConvDef::math(I::MapOf(dst), I::MapOf(src));
    def.map = w;
    I::PixelTypeId const D = IrsConvEffPixelType(dst);
    I::PixelTypeId const S = IrsConvEffPixelType(src);
    bool const P = IrsConvDef::mathIsPremul(D, S, w);
    I::PixelTypeId A = I::NoPixelTypeId, B = I::NoPixelTypeId;
    IrsConvFP const shuffleIn = IrsConvShuffleSrcFP(S, &A);
    IrsConvFP const shuffleOut = IrsConvShuffleDstFP(D, &B);
    I::Map const mapD = I::MapOf(D), mapS = I::MapOf(S);
    int const sigD = Significant(D);
    Builder b(def, w, mapD);

    // a. Into the working map.
    if (w != mapS) {
        bool const fits = Significant(S) <= sigD && Significant(A) <= sigD && Significant(B) <= sigD;
        b.add(IrsConvMapFP(w, mapS), fits, Total(S)).arg.nComps = Total(S);
    }
    // b. Canonical order of the source's group.
    bool const fitsAB = Significant(A) <= sigD && Significant(B) <= sigD;
    if (shuffleIn)
        b.add(shuffleIn, fitsAB, Total(A)).arg.map = w;
    // c. Three alphas into one, before any colour step.
    if (AlphaComps(S) == 3 && AlphaComps(D) == 1) {
        b.add(IrsConvRGBAAAFP(P), fitsAB, Total(A)).arg.map = w;
        def.usesAlpha = 1;
    }
    // d. At most one of colour group, inversion, alpha plane.
    I::ColorGroup const gD = I::GroupOf(D), gS = I::GroupOf(S);
    if (gD != gS) {
        bool uses = false;
        IrsConvFP const f = IrsConvSpaceFP(D, S, w, P, &uses);
        b.add(f, Significant(B) <= sigD, Total(B)).arg.map = w;
        if (uses)
            def.usesAlpha = 1;
    } else if ((gD == I::CG_Matte && I::IsInvertedOf(D) != I::IsInvertedOf(S) && Total(D) == Total(S)) ||
               (gD == I::CG_Mono && I::IsAdditiveOf(D) != I::IsAdditiveOf(S))) {
        bool const pre = gD == I::CG_Mono && P;
        IrsConvStep& s = b.add(pre ? IrsConvInvertPre : IrsConvInvert, true, Total(B));
        s.arg.nComps = Total(D);
        s.arg.map = w;
        if (pre)
            def.usesAlpha = 1;
    } else if (gD == I::CG_Matte && Total(D) != Total(S)) {
        b.add(IrsConvNAFP(D, S), true, Total(B)).arg.map = w;
    }
    // e. The destination's channel order.
    if (shuffleOut)
        b.add(shuffleOut, true, Total(D)).arg.map = w;
    // f. Out of the working map.
    if (mapD != w)
        b.addToDest(IrsConvMapFP(mapD, w)).arg.nComps = Total(D);
    // g. Nothing else to do: a copy.
    if (b.empty())
        b.addToDest(IrsConvCopyFP(w)).arg.nComps = Total(D);
    // A wider source into a narrower type of the same group and map (the
    // generic types) would end in the scratch row and never reach the
    // destination: its first components are copied there.
    if (!b.endsInDest())
        b.addToDest(IrsConvCopyFP(w)).arg.nComps = Total(D);
    b.finish();

    // Complete before it is published; never freed.
    IrsConvDef* const rec = new IrsConvDef(def);
    IrsConvDefEntry(dst, src).store(rec, std::memory_order_release);
    Built.fetch_add(1, std::memory_order_relaxed);
}

IrsConvDef const& IrsConvFindDef(I::PixelTypeId dst, I::PixelTypeId src)
{
    // The table has no row for an id outside the enumeration.
    if (src < 1 || src > IrsConvNumTypes || dst < 1 || dst > IrsConvNumTypes)
        I::ThrowLogicError("Unexpected IrsPixeltype", IGC_WHERE);
    std::atomic<IrsConvDef*>& entry = IrsConvDefEntry(dst, src);
    if (IrsConvDef const* d = entry.load(std::memory_order_acquire))
        return *d;
    IgcMutexLocker hold(IrsConvDefMut);
    if (!entry.load(std::memory_order_relaxed))
        IrsConvMakeDef_L(dst, src);
    IrsConvDef const* const d = entry.load(std::memory_order_relaxed);
    if (!d)
        I::ThrowLogicError("No Conversion Definition", IGC_WHERE);
    return *d;
}

int IrsConvDefsBuilt() noexcept
{
    return Built.load(std::memory_order_relaxed);
}
