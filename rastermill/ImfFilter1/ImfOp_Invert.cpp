/*
 * Inverts images of integer samples in place by subtracting each stored sample from a constant
 * that depends on its width and coding. Direct pixels are handled in filter_, while an indexed
 * image keeps its index numbers and has its colour map inverted in freeze. Both paths clip their
 * rectangle to the store and then share the loop in EverySample_. The area is the only setting
 * that is stored and loaded.
 */
#include "ImfFilter1/ImfOp_Invert.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcLoadRef.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfOp/ImfOp_Text.h"
#include "ImfOp/ImfOp_TypeRule.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace {

// Complements samples 0 .. n - 1 of every pixel of r (store coordinates).
// A packed row is one run of samples, which the compiler vectorises.
template <IgcDataTypeId D, class F>
void EverySample_(IrsBuf const* b, IgcRect const& r, int n, F complement)
{
    // r must already lie within the store and n must not exceed the pixel step. When the step is
    // larger than n, the samples between pixels are left alone, as are gaps between rows.
    IrsTAccessR<D> a;
    a.access(b, r, r.mn());
    IgcXY const incs = a.incs();
    auto row = a.ptr();
    int64_t const w = r.width();
    for (int32_t y = r.mn().y; y < r.mx().y; ++y, row += incs.y) {
        if (incs.x == n) {
            auto p = row;
            for (int64_t i = 0, m = w * n; i < m; ++i)
                p[i] = complement(unsigned(p[i]));
        } else {
            auto p = row;
            for (int64_t x = 0; x < w; ++x, p += incs.x)
                for (int k = 0; k < n; ++k)
                    p[k] = complement(unsigned(p[k]));
        }
    }
    a.unaccess();
}

// Max is the largest value of the width, so 3 in 4 bits becomes 15 - 3 = 12, and a second pass
// restores it.
template <unsigned Max>
struct Complement_ {
    unsigned operator()(unsigned v) const noexcept { return Max - v; }
};

// The DS228 map codes 0.0 as 28 and 1.0 as 228: the complement of the value
// is 256 minus the code (a code outside the map is brought into it first).
struct ComplementDS228_ {
    // 28 and 228 change places, 100 becomes 156 and 128 stays. A code of 10 is first raised to 28
    // and becomes 228, so a second pass returns 28 and not 10.
    unsigned operator()(unsigned v) const noexcept { return 256u - std::clamp(v, 28u, 228u); }
};

// Rectangles that do not overlap give a result whose lower bound lies beyond its upper one, so
// callers test for emptiness before using it. A span of -5 to 10 against a width of 8 gives 0 to
// 8.
IgcRect ClipToStore_(IgcRect const& r, IgcXY dim)
{
    IgcRect const store(IgcXY(0, 0), dim);
    return IgcRect(IgcXY(std::max(r.mn().x, store.mn().x), std::max(r.mn().y, store.mn().y)),
                   IgcXY(std::min(r.mx().x, store.mx().x), std::min(r.mx().y, store.mx().y)));
}

}  // namespace

ImfOp_Invert::ImfOp_Invert(IgcRectArea area) { deltaArea(area); }

ImfOp_Invert::ImfOp_Invert(ImfOp_Invert const& o) : ImfOp_Filter1x1(o) { deltaArea(o.deltaArea()); }

ImfOp_Invert::~ImfOp_Invert() = default;

bool ImfOp_Invert::Supports(IrsPixelType t) noexcept { return ImfOp_IntegerSamples(t); }

void ImfOp_Invert::freeze()
{
    // Nothing is changed before the type is known to be one invert covers.
    ImfOp_CheckPredType(*this, Supports, ImfOpIndexed::Allowed);
    ImfNode const* const pred = predNodeRaw();
    if (pred != nullptr) {
        IgcBagItem_ const* const item = pred->props().bag()->get(IGC_KEY_ID(IgcKey_ImageColorMap));
        auto const* const map = item != nullptr ? item->as<IrsRas>() : nullptr;
        if (map != nullptr && map->value.hasBuf()) {
            IrsRas const& cm = map->value;
            IgcRect const inBuf(cm.rect().mn() + cm.offset(), cm.rect().mx() + cm.offset());
            // The work is done on a clone of the part of the map in use, so the predecessor's own
            // map keeps its colours. pos() then gives the clone the original's origin.
            IrsRas copy(cm.bufRawConst()->clone(IrsSpec(cm.bufRawConst()->pixelType(), inBuf, 1.0)));
            copy.pos(cm.rect().mn());
            // The loop below assumes three 8-bit components, so the conversion has to come first.
            copy.matchPixelTypeInPlace(IrsPixelType(Irs::RGB), nullptr, nullptr);
            if (!copy.rect().isEmpty()) {
                IgcRect const r = ClipToStore_(IgcRect(copy.rect().mn() + copy.offset(), copy.rect().mx() + copy.offset()),
                                               copy.bufRawConst()->dim());
                if (!r.isEmpty())
                    EverySample_<IgcDtBit8Id>(copy.bufRawConst(), r, 3, Complement_<255>());
            }
            // The inverted map goes into this node's own properties under the same key.
            props().bag()->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), copy));
        }
    }
    ImfLeafNode::freeze();
}

void ImfOp_Invert::filter_(IrsRas const& ras) const
{
    IrsBuf const* const b = ras.bufRawConst();
    IrsPixelType const t = b->pixelType();
    // Index numbers are not values: an indexed image is inverted through its
    // colour map alone.
    if (t.group() == Irs::CG_Index)
        return;
    if (!Supports(t)) {
        leaveUnchanged_(t);
        return;
    }
    IgcRect const r = ClipToStore_(IgcRect(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset()), b->dim());
    if (r.isEmpty())
        return;
    // Every component, pads included, is complemented as stored: a
    // premultiplied pixel like any other, with no weighting by alpha.
    int const n = t.numComps();
    // Each constant is 2^bits - 1. Only 8-bit samples are checked for the DS228 coding, which
    // needs its own complement.
    switch (t.datatype()) {
    case IgcDtBit1Id: EverySample_<IgcDtBit1Id>(b, r, n, Complement_<1>()); break;
    case IgcDtBit2Id: EverySample_<IgcDtBit2Id>(b, r, n, Complement_<3>()); break;
    case IgcDtBit4Id: EverySample_<IgcDtBit4Id>(b, r, n, Complement_<15>()); break;
    case IgcDtBit8Id:
        if (t.map() == Irs::DS228)
            EverySample_<IgcDtBit8Id>(b, r, n, ComplementDS228_());
        else
            EverySample_<IgcDtBit8Id>(b, r, n, Complement_<255>());
        break;
    case IgcDtBit16Id: EverySample_<IgcDtBit16Id>(b, r, n, Complement_<65535>()); break;
    default: break;
    }
}

void ImfOp_Invert::filterAlpha_(IrsRas const&) const {}

// LoadSelf starts reading at the area, so the line with the name and id must already have been
// consumed by then.
void ImfOp_Invert::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_Invert " << uniqueStorageId_() << '\n';
    os << deltaArea() << '\n';
}

IgcSmartPointer<ImfNode> ImfOp_Invert::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_Invert(*this)); }

IgcSmartPointer<ImfNode> ImfOp_Invert::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    IgcRectArea area;
    if (!(is >> area))
        return nullptr;
    Ptr const op(new ImfOp_Invert(area));
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return IgcSmartPointer<ImfNode>(op);
}

void ImfOp_Invert::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }
