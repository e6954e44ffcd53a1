// Pixel-type matching: the raster itself when it matches, an in-place byte
// swap between RGB and BGR, otherwise a converted copy over the same rect.

#include "Irs/IrsRas.h"

namespace {

IrsBuf const& StoreOf(IrsRasConst const& h)
{
    IrsBuf const* b = h.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return *b;
}

IgcRect Moved(IgcRect const& r, IgcXY d) { return IgcRect::FromCorners(r.mn() + d, r.mx() + d); }

// A new store of type t covering h's pixels, the plain conversion of them
// when h's store has contents, seen through a handle in h's coordinates.
IrsRas ConvertedCopy(IrsRasConst const& h, IrsPixelType const& t)
{
    IrsBuf const& b = StoreOf(h);
    IrsSpec const spec(t, Moved(h.rect(), h.offset()), 1.0);
    IgcSmartPointer<IrsBuf> const s = b.clone(spec);
    if (!s)
        Irs::ThrowLogicError("IrsBuf clone gave no store", IGC_WHERE);
    IrsRas c(s);
    c.pos(h.rect().mn());
    return c;
}

bool IsRgbOrBgr(Irs::PixelTypeId id) noexcept { return id == Irs::RGB || id == Irs::BGR; }

}  // namespace

IrsRasConst IrsRasConst::matchPixelType(IrsPixelType const& type, IgcSmartPointer<VccColorSpace> const& space,
                                        IgcSmartPointer<VccOptions> const& options) const
{
    // Matching only reads the handle's store.
    IrsRas h;
    static_cast<IrsRasConst&>(h) = *this;
    return h.matchPixelType(type, space, options);
}

IrsRas IrsRas::matchPixelType(IrsPixelType const& type, IgcSmartPointer<VccColorSpace> const& space,
                              IgcSmartPointer<VccOptions> const& options) const
{
    IrsBuf const& b = store_();
    if (!NeedVcc(space, b.colorSpace(), options) && type.id() == b.pixelTypeId())
        return *this;
    IrsRas c = ConvertedCopy(*this, type);
    c.scale_ = scale_;
    c.mutateColorSpace(space);
    // Replaces the plain conversion the clone made, through a converter
    // when colour management applies.
    if (b.hasContents())
        c.convertFrom(*this, options);
    return c;
}

void IrsRas::matchPixelTypeInPlace(IrsPixelType const& type, IgcSmartPointer<VccColorSpace> const& space,
                                   IgcSmartPointer<VccOptions> const& options)
{
    IrsBuf const& b = store_();
    if (type.id() == b.pixelTypeId())
        return;
    if (NeedVcc(space, b.colorSpace(), options)) {
        IrsRas const c = matchPixelType(type, space, options);
        *this = c;  // only once the copy is complete
        return;
    }
    // Swapping in place relabels the whole store: only a handle that covers
    // it may do so, or the pixels outside would change their meaning.
    if (IsRgbOrBgr(type.id()) && IsRgbOrBgr(b.pixelTypeId()) && Moved(rect_, offset_).includes(b.rdim())) {
        InPlaceRgbBgrConverter(*this, type);
        return;
    }
    // The new store keeps whatever colour space its kind's clone gives it.
    IrsRas c = ConvertedCopy(*this, type);
    c.scale_ = scale_;
    *this = c;
}

void InPlaceRgbBgrConverter(IrsRas& r, IrsPixelType const& type)
{
    IgcRect const& rect = r.rect();
    if (!rect.isEmpty()) {
        IrsBuf const& b = StoreOf(r);
        // Only the pixels inside the store: the rest has no memory to swap.
        IgcRect a = Moved(rect, r.offset());
        a.intersect1D(b.rdim(), IgcCoordIndex_X);
        a.intersect1D(b.rdim(), IgcCoordIndex_Y);
        if (!a.isEmpty()) {
            IrsTAccessR<IgcDtBit8Id> acc;
            acc.access(&b, a, a.mn());
            IgcXY const inc = acc.incs();
            int64_t const w = a.width();
            int64_t const h = a.height();
            for (int64_t y = 0; y < h; ++y) {
                IgcUChar* p = acc.ptr() + std::ptrdiff_t(y) * inc.y;
                for (int64_t x = 0; x < w; ++x, p += inc.x) {
                    IgcUChar const t = p[0];
                    p[0] = p[2];
                    p[2] = t;
                }
            }
            acc.unaccess();
        }
    }
    r.mutatePun(type);
}
