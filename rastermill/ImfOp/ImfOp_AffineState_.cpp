/*
 * Prepares what the tiles of an affine image need before they run. init_ stores the spec and the
 * predecessor and calls freeze, which inherits properties, edits or transforms the path slots, and
 * splits the matrix into a power-of-two level of the predecessor and a remaining reduced matrix.
 * The path helpers work on items in the state's own bag, so they run after the inheritance and
 * before props_own_ is frozen.
 */
#include "ImfOp/ImfOp_AffineState_.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcNumeric.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfException.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

// In log2 units: 0.01 accepts a scale within about 0.7 percent of a power of two as exact.
double AffineScaleEpsilon = 0.01;

namespace {

bool Finite(IgcMat3x2 const& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

}  // namespace

int ImfOp_AffineState_::SlotKey(int slot)
{
    switch (slot) {
    case 1: return IGC_KEY_ID(IgcKey_ImageClipPath);
    case 2: return IGC_KEY_ID(IgcKey_ImageEmbeddedPath1);
    case 3: return IGC_KEY_ID(IgcKey_ImageEmbeddedPath2);
    case 4: return IGC_KEY_ID(IgcKey_ImageEmbeddedPath3);
    case 5: return IGC_KEY_ID(IgcKey_ImageEmbeddedPath4);
    case 6: return IGC_KEY_ID(IgcKey_ImageEmbeddedPath5);
    default: return -1;
    }
}

ImfOp_AffineState_::ImfOp_AffineState_() = default;

ImfOp_AffineState_::~ImfOp_AffineState_() = default;

ImfOp_AffineState_::Ptr ImfOp_AffineState_::Create(ImfImageState const* pred, ImfOp_AffineSpec const& spec)
{
    Ptr const p(new ImfOp_AffineState_);
    p->init_(pred, spec);
    return p->isDead() ? Ptr() : p;
}

void ImfOp_AffineState_::init_(ImfImageState const* pred, ImfOp_AffineSpec const& spec)
{
    spec_ = spec;
    predState(pred);
    freeze();
}

bool ImfOp_AffineState_::tileNeedsBackground(ImfTile&) const { return false; }

void ImfOp_AffineState_::destroy() { ImfImageState::destroy(); }

void ImfOp_AffineState_::freeze()
{
    ImfImageState const* const pred = predStateRaw();
    IgcRect const r = spec_.rect;
    // A size beyond the coordinate range would wrap in every later sum.
    if (r.width() > INT32_MAX || r.height() > INT32_MAX)
        IgcThrow(new ImfOpEx_Unsupported("ImfOp_AffineState_: destination rectangle out of range", IGC_WHERE));

    if (pred != nullptr)
        props_own_.inheritFrom(pred->props().bag());
    IgcXY const predDim = pred != nullptr ? pred->props().dim() : IgcXY(0, 0);
    IgcXY const pos = r.mn();
    IgcXY const size = r.isEmpty() ? IgcXY(0, 0) : IgcXY(int32_t(r.width()), int32_t(r.height()));

    pathStep_();
    props_own_.bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImagePosition), pos));

    IgcMat3x2 const& ct = spec_.clampTrans;
    skewRot_ = ct.isSkewRot() ? 1 : 0;
    // The square root of the area factor, one scale for both axes: stretching by 1 and 4 gives 2.
    double const s = std::sqrt(std::fabs(ct.a * ct.d - ct.b * ct.c));
    int n = 0;
    // The form !(s > 0.0) catches a matrix that collapses the image to a line or a point.
    if (!Finite(ct) || !std::isfinite(s) || !(s > 0.0)) {
        // No level to read from; the tiles are the background value.
        degenerate_ = true;
        exactLevel_ = 1;
        residualScale_ = 1.0;
        reducedMat_ = ct;
    } else {
        // For a scale of 0.3, L is about -1.74, not near a whole number, so n = ceil(L) = -1, the
        // level is 0.5 and residualScale_ is 0.6. A tile at scale 1 then blends the levels 0.5 and
        // 0.25 with the weight 2 * 0.6 - 1 = 0.2. A scale of 0.5 gives L = -1, which is exact, and
        // one level is enough.
        double const L = IgcLog2(s);
        double const rounded = IgcRound(L);
        exactLevel_ = std::fabs(L - rounded) < AffineScaleEpsilon ? 1 : 0;
        n = int(exactLevel_ != 0 ? rounded : std::ceil(L));
        reducedMat_ = ct;
        residualScale_ = s;
        if (n != 0) {
            double const f = std::ldexp(1.0, n);
            reducedMat_.prescale(1.0 / f, 1.0 / f);
            residualScale_ = s / f;
        }
        // Without enlargement, a quarter turn or mirroring maps pixels onto pixels, so the
        // requested filter is replaced. The offset is zeroed for the test because only the linear
        // part decides this.
        if (n <= 0) {
            IgcMat3x2 linear = reducedMat_;
            linear.e = 0.0;
            linear.f = 0.0;
            if (linear.isSym())
                spec_.mode = Irs::FourierBox;
        }
    }
    level_ = IgcPow2().n(n);

    IgcRectArea area;
    if (size.x > 0 && size.y > 0)
        area |= IgcRect(IgcXY(0, 0), size);
    if (predDim.x > 0 && predDim.y > 0)
        area |= IgcRect(IgcXY(0, 0), predDim);
    deltaArea(area);
    props_own_.bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), size));
    // Cached from here on: tiles read the dimension and position constantly.
    props_own_.freeze();
    ImfImageState::freeze();
}

// ---- paths --------------------------------------------------------------------------------

bool ImfOp_AffineState_::slotPresent_(int slot) const { return props_own_.bag()->get(SlotKey(slot)) != nullptr; }

IgcPath ImfOp_AffineState_::slotPath_(int slot) const
{
    auto const* const item = props_own_.bag()->getAs<IgcPath>(SlotKey(slot));
    return item != nullptr ? item->value : IgcPath();
}

void ImfOp_AffineState_::storeSlot_(int slot, IgcPath const& path)
{
    props_own_.bag()->set(new IgcBagItem_IgcPath(SlotKey(slot), path));
}

// The search includes the clip slot, and the first match wins. With no match the result is
// ClipSlot; action 8 answers AllSlots without looking at the name.
int ImfOp_AffineState_::getPathNumber(char const* name) const
{
    if (spec_.pathAction == 8)
        return AllSlots;
    char const* const want = name != nullptr ? name : "";
    for (int slot = 1; slot <= SlotCount; ++slot)
        if (slotPresent_(slot) && std::strcmp(slotPath_(slot).name(), want) == 0)
            return slot;
    return ClipSlot;
}

// Deleting stores an empty path and keeps the item, so slotPresent_ is true afterwards. The node's
// freeze copies only items it finds, so the empty path is what replaces an inherited one there.
void ImfOp_AffineState_::deletePath(int n)
{
    if (n >= 1 && n <= SlotCount) {
        storeSlot_(n, IgcPath());
    } else if (n == AllSlots) {
        for (int slot = 1; slot <= SlotCount; ++slot)
            storeSlot_(slot, IgcPath());
    }
}

void ImfOp_AffineState_::setEmbeddedPathProperties(char const* name, bool add, IgcPath path)
{
    char const* const want = name != nullptr ? name : "";
    for (int slot = 2; slot <= SlotCount; ++slot) {
        bool const present = slotPresent_(slot);
        // Adding takes the first slot without an item; replacing takes the first whose name
        // matches. With all five taken, or no match, nothing is stored.
        if (present ? !add && std::strcmp(slotPath_(slot).name(), want) == 0 : add) {
            path.name(want);
            storeSlot_(slot, path);
            return;
        }
    }
}

void ImfOp_AffineState_::pathStep_()
{
    auto named = [this](IgcPath p) {
        p.name(spec_.pathName);
        return p;
    };
    switch (spec_.pathAction) {
    case 1: storeSlot_(ClipSlot, named(spec_.path)); return;
    case 2:
        if (slotPresent_(ClipSlot))
            storeSlot_(ClipSlot, named(spec_.path));
        return;
    case 3: setEmbeddedPathProperties(spec_.pathName, true, spec_.path); return;
    case 4: setEmbeddedPathProperties(spec_.pathName, false, spec_.path); return;
    case 5:
    case 6:
        // The old clip path is moved to a free embedded slot before its own slot is overwritten.
        if (slotPresent_(ClipSlot)) {
            IgcPath const clip = slotPath_(ClipSlot);
            // The name is copied first: storing renames a copy, not this one.
            std::string const clipName = clip.name();
            setEmbeddedPathProperties(clipName.c_str(), true, clip);
        }
        storeSlot_(ClipSlot, spec_.pathAction == 5 ? spec_.path : IgcPath());
        return;
    case 7:
    case 8: deletePath(getPathNumber(spec_.pathName)); return;
    default: break;
    }
    // Reached only when none of the actions above applied: the inherited paths follow the image
    // through clampTrans. An identity skips the multiplication, so the coordinates stay exactly as
    // they were.
    IgcMat3x2 const& m = spec_.clampTrans;
    bool const identity = m.isIdentity();
    for (int slot = 1; slot <= SlotCount; ++slot)
        if (slotPresent_(slot)) {
            IgcPath const p = slotPath_(slot);
            storeSlot_(slot, identity ? p : p * m);
        }
}
