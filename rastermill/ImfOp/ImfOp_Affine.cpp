/*
 * Implements the image node of an affine transform, including its text storage. The factories wrap
 * a spec, and freeze does the main work: it settles the destination rectangle, derives clampTrans,
 * builds the ImfOp_AffineState_ and copies that state's dimension, position and paths into the
 * node's own properties. storeSelf_ and LoadSelf are a pair that must agree on the order of
 * fields. Bounds are computed in 64 bits and refused with an exception once they leave the 32-bit
 * coordinate range.
 */
#include "ImfOp/ImfOp_Affine.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcLoadRef.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_Text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>

namespace {

[[noreturn]] void OutOfRange_(IgcWhere const* where)
{
    IgcThrow(new ImfOpEx_Unsupported("ImfOp_Affine: destination rectangle out of range", where));
}

// A bound as an integer; one outside the coordinate range (or not finite)
// is refused.
int64_t Bound_(double v)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX)))
        OutOfRange_(IGC_WHERE);
    return int64_t(v);
}

bool Fits_(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The shortest text that reads back as the same double, whatever the
// stream's precision, flags or locale: a stored edit must reload as the
// same image.
void PutExact_(std::ostream& os, double v)
{
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // the conversion cannot run out of room and r.ec needs no check.
    char buf[32];
    auto const r = std::to_chars(buf, buf + sizeof buf, v);
    os.write(buf, r.ptr - buf);
}

}  // namespace

ImfOp_Affine::ImfOp_Affine(ImfOp_AffineSpec const& spec) : ImfNode(static_cast<IgcRefCount2*>(this)), spec_(spec) {}

ImfOp_Affine::~ImfOp_Affine() = default;

ImfOp_Affine::Ptr ImfOp_Affine::Create(ImfOp_AffineSpec const& spec)
{
    Ptr p(new ImfOp_Affine(spec));
    return p;
}

ImfOp_Affine::Ptr ImfOp_Affine::Create(IgcRect const& r)
{
    ImfOp_AffineSpec s;
    s.rect = r;
    s.hasRect = 1;
    return Create(s);
}

ImfOp_Affine::Ptr ImfOp_Affine::Create(IgcRect const& r, IrsPixelValue const& v)
{
    ImfOp_AffineSpec s;
    s.rect = r;
    s.hasRect = 1;
    s.background = v;
    return Create(s);
}

bool ImfOp_Affine::composeSpecWithPred(ImfOp_AffineSpec*) const { return false; }

// Finds the whole-pixel rectangle around r transformed by m. The first two passes move the result
// towards the origin and collect the moves as integers, so the last one measures with small
// numbers, where doubles round least. For x from 0 to 10 and a shift of 1000.25, pass one finds
// 1000 to 1011 and leaves a shift of 0.25; the later passes find 0 to 11, and adding 1000 back
// gives 1000 to 1011.
void ImfOp_Affine::setNewRectFromBounds(ImfOp_AffineSpec* spec, IgcRect r, IgcMat3x2 m) const
{
    IgcFRect const corners(r);
    int64_t shiftX = 0, shiftY = 0;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int pass = 1; pass <= 3; ++pass) {
        IgcFRect const b = IgcXformBounds(corners, m);
        x0 = Bound_(IgcFXY::floor(b.mn().x));
        y0 = Bound_(IgcFXY::floor(b.mn().y));
        x1 = Bound_(IgcFXY::ceil(b.mx().x));
        y1 = Bound_(IgcFXY::ceil(b.mx().y));
        if (pass < 3) {
            m.e -= double(x0);
            m.f -= double(y0);
            shiftX += x0;
            shiftY += y0;
        }
    }
    x0 += shiftX;
    y0 += shiftY;
    x1 += shiftX;
    y1 += shiftY;
    // The size must fit too: every later sum is in the coordinate type.
    if (!Fits_(x0) || !Fits_(y0) || !Fits_(x1) || !Fits_(y1) || !Fits_(x1 - x0) || !Fits_(y1 - y0))
        OutOfRange_(IGC_WHERE);
    spec->rect = IgcRect::FromCorners(IgcXY(int32_t(x0), int32_t(y0)), IgcXY(int32_t(x1), int32_t(y1)));
    spec->hasRect = 1;
}

// Builds the map from the predecessor's pixels, counted from its own corner, to pixels counted
// from the destination's corner: add pos, apply the matrix, subtract the rectangle's minimum. With
// pos.x 10, an identity matrix and a minimum of 4, pixel 0 lands at 6. The rectangle must be final
// before this runs.
void ImfOp_Affine::setClampTrans(IgcXY pos, ImfOp_AffineSpec* spec) const
{
    IgcMat3x2 const shift(1, 0, 0, 1, double(pos.x), double(pos.y));
    IgcMat3x2 ct = shift * spec->mat;
    ct.e -= double(spec->rect.mn().x);
    ct.f -= double(spec->rect.mn().y);
    spec->clampTrans = ct;
    spec->hasClampTrans = 1;
}

IgcSmartPointer<ImfImageState> ImfOp_Affine::state_() const
{
    return IgcSmartPointer<ImfImageState>(state__.get());
}

// The copy has no state, and freeze does not write a derived rectangle back to spec_, so the clone
// works out its own from its own predecessor.
IgcSmartPointer<ImfNode> ImfOp_Affine::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_Affine(spec_)); }

void ImfOp_Affine::freeze()
{
    ImfNode const* const pred = predNodeRaw();
    IgcBag const* const predBag = pred != nullptr ? pred->props().bag() : nullptr;
    IgcXY const oldDim = pred != nullptr ? pred->props().dim() : IgcXY(0, 0);
    IgcXY const pos = pred != nullptr ? pred->props().position() : IgcXY(0, 0);
    ImfImageState const* const predState = pred != nullptr ? pred->stateRef_() : nullptr;

    // The destination is settled before anything changes: a refusal leaves
    // the node as it was.
    (void)composeSpecWithPred(nullptr);
    ImfOp_AffineSpec work(spec_);
    // Assignment keeps a target's own path unless the source names an edit
    // that takes one; the working copy must carry the node's own.
    work.path = spec_.path;
    work.setPathName(spec_.pathName);
    if (work.hasRect == 0)
        setNewRectFromBounds(&work, IgcRect::FromCorners(pos, pos + oldDim), work.mat);
    else if (work.rect.width() > INT32_MAX || work.rect.height() > INT32_MAX)
        OutOfRange_(IGC_WHERE);
    setClampTrans(pos, &work);

    // A state that already exists is kept, which is why clampTrans and the dimension are read from
    // the state below and not from work.
    if (state__.isNull()) {
        ImfOp_AffineState_::Ptr const s(new ImfOp_AffineState_);
        s->init_(predState, work);
        state__ = s;
    }
    // Inherited properties go in first, so that the items set below replace the predecessor's.
    props().inheritFrom(predBag);

    spec_.clampTrans = state__->spec().clampTrans;
    spec_.hasClampTrans = 1;

    ImfImageProps const& sp = state__->props();
    IgcXY const newDim = sp.dim();
    // The union of the new and the old image, both at the origin, so that a shrinking image still
    // includes the pixels it gave up.
    IgcRectArea area;
    if (newDim.x > 0 && newDim.y > 0)
        area |= IgcRect(IgcXY(0, 0), newDim);
    if (oldDim.x > 0 && oldDim.y > 0)
        area |= IgcRect(IgcXY(0, 0), oldDim);
    deltaArea_own_ = area;

    IgcBag* const own = props().bag();
    own->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), newDim));
    IgcBag const* const stateBag = sp.bag();
    for (int slot = 1; slot <= ImfOp_AffineState_::SlotCount; ++slot) {
        int const key = ImfOp_AffineState_::SlotKey(slot);
        if (auto const* const item = stateBag->getAs<IgcPath>(key))
            own->set(new IgcBagItem_IgcPath(key, item->value));
    }
    if (auto const* const item = stateBag->getAs<IgcXY>(IGC_KEY_ID(IgcKey_ImagePosition)))
        own->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImagePosition), item->value));
    ImfNode::freeze();
}

void ImfOp_Affine::destroy()
{
    state__ = nullptr;
    ImfNode::destroy();
}

void ImfOp_Affine::addFirstHardRef(void* holder)
{
    IgcLocker<IgcMutex_Static__> hold(lock());
    storeFirstHard_();
    L_addLog(holder);
}

void ImfOp_Affine::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_Affine " << uniqueStorageId_() << '\n';
    // The matrix text form, with every number exact.
    IgcMat3x2 const& m = spec_.mat;
    double const numbers[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    os << '[';
    for (int k = 0; k < 6; ++k) {
        if (k != 0)
            os << ',';
        PutExact_(os, numbers[k]);
    }
    os << "]\n";
    PutExact_(os, spec_.snapTolerance);
    os << '\n';
    os << int(spec_.mode) << '\n';
    os << spec_.hasRect << '\n';
    if (spec_.hasRect != 0)
        os << spec_.rect << '\n';
    os << spec_.spareFlag << '\n';
}

IgcSmartPointer<ImfNode> ImfOp_Affine::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    IgcMat3x2 mat;
    double tolerance = 0.0;
    int mode = 0, hasRect = 0, spare = 0;
    IgcRect rect;
    // The read order mirrors what storeSelf_ writes after its header line; a change to one needs
    // the same change in the other.
    if (!(is >> mat >> tolerance >> mode >> hasRect))
        return nullptr;
    if (hasRect != 0 && !(is >> rect))
        return nullptr;
    if (!(is >> spare))
        return nullptr;
    // A filter number outside the table would index past it.
    if (mode < 0 || mode >= int(Irs::MaxFilterId))
        return nullptr;
    ImfOp_AffineSpec spec;
    spec.mat = mat;
    // Here snapTolerance is still the spec's default; the stored tolerance, if positive, then gets
    // a second snap of its own.
    spec.mat.snapToInt(spec.snapTolerance);
    spec.snapTolerance = tolerance;
    if (tolerance > 0.0)
        spec.mat.snapToInt(tolerance);
    spec.mode = Irs::FilterId(mode);
    if (hasRect != 0) {
        spec.rect = rect;
        spec.hasRect = 1;
    }
    spec.spareFlag = spare != 0 ? 1 : 0;
    Ptr const op = Create(spec);
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return IgcSmartPointer<ImfNode>(op);
}

// The pointer must have been an ImfNode pointer when it became void*, because the cast back
// adjusts nothing.
void ImfOp_Affine::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }
