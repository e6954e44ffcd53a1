// Raster handles: construction, movement, the alpha-plane and colour-map
// handles, one-pixel reads, clearing and the dumps.

#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"

#include <ostream>

namespace {
constexpr char const* WrongCmap = "Colormap buffer with wrong rect, pixeltype, or other";

// The value a store turns into the map's raw zero: stores take values in the
// plain sense and store the inverse for an inverted type, so an inverted type
// is handed the inverse of zero.
IrsBufSolid RawZeroFor(IrsPixelType const& t, Irs::Map map)
{
    IrsBufSolid v = IrsBufSolid();
    v.setZero(map);
    if (t.isInverted())
        v.invert(map);
    return v;
}
}  // namespace

IrsRasConst::IrsRasConst(IgcSmartPointerConst<IrsBuf> const& buf) : buf_(buf)
{
    if (buf_)
        rect_ = IgcRect(IgcXY(0, 0), buf_->dim());
}

IrsBuf const& IrsRasConst::store_() const
{
    if (!buf_)
        ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return *buf_;
}

IgcRect IrsRasConst::toStore_(IgcRect const& r) const
{
    return IgcRect::FromCorners(r.mn() + offset_, r.mx() + offset_);
}

void IrsRasConst::pos(IgcXY p)
{
    // Computed in full before anything changes: an overflow leaves the
    // handle as it was.
    IgcXY const d = p - rect_.mn();
    IgcRect const r = IgcRect::FromCorners(rect_.mn() + d, rect_.mx() + d);
    IgcXY const o = offset_ - d;
    rect_ = r;
    offset_ = o;
}

IrsRasConst IrsRasConst::alphaBuf() const
{
    // Asking may make the plane (the standard store makes it on first
    // request): a change of the shared store, not of the handle.
    IrsRasConst h(IgcSmartPointerConst<IrsBuf>(storeW_().alphaBuf()));
    if (h.buf_) {
        h.rect_ = toStore_(rect_);
        h.pos(rect_.mn());
    }
    return h;
}

IrsRasConst IrsRasConst::cmap() const
{
    if (!buf_)
        return IrsRasConst();
    return IrsRasConst(IgcSmartPointerConst<IrsBuf>(buf_->cmap()));
}

bool IrsRasConst::hasNormalIncs() const
{
    IrsBuf const& b = store_();
    if (b.hasAlpha() && !alphaBuf().hasNormalIncs())
        return false;
    return b.incs() == IrsBuf::NormalIncs(b.pixelType(), rect_);
}

IrsPixelValue IrsRasConst::pixelValue(IgcUnitSquare const& sq) const
{
    IrsBuf const& b = store_();
    IrsPixelType const t = b.pixelTypeX();
    // The zeros a read leaves in place where the store has no pixel. An
    // index map has no zero of its own; its raw zero serves.
    IrsBufSolid color = IrsBufSolid();
    IrsBufSolid alpha = IrsBufSolid();
    if (!(t.map() >= MapInd1 && t.map() <= MapInd16))
        color.setZero(t.map());
    t.alphaMap0(alpha);
    IgcUnitSquare const p(sq.xy() + offset_);
    b.getX(p, color);
    b.alphaGetX(p, alpha);
    IrsPixelValue v(t, IrsBufSolid());
    v.load(alpha, color);
    return v;
}

// ---- IrsRas.

IrsRas IrsRas::alphaBuf() const
{
    IrsRas h(storeW_().alphaBuf());
    if (h.buf_) {
        h.rect_ = toStore_(rect_);
        h.pos(rect_.mn());
    }
    return h;
}

void IrsRas::alphaBuf(IrsRas const& a) const
{
    storeW_().setAlphaBuf(const_cast<IrsBuf*>(a.bufRawConst()));
}

IrsRas IrsRas::cmap() const
{
    if (!buf_)
        return IrsRas();
    return IrsRas(buf_->cmap());
}

void IrsRas::cmap(IrsRas const& cm) const
{
    IrsBuf& b = storeW_();
    if (!b.pixelType().isIndexed())
        ThrowUnsupported("Index-specific operation on non-indexed buffer", IGC_WHERE);
    if (!cm.buf_)
        ThrowUnsupported(WrongCmap, IGC_WHERE);
    if (!(cm.toStore_(cm.rect_) == cm.buf_->rdim()))
        ThrowUnsupported("Operation requires IrsRas have same dimension as underlying buffer", IGC_WHERE);
    if (cm.rect_.height() != 1 || !(cm.rect_.mn() == IgcXY(0, 0)))
        ThrowUnsupported(WrongCmap, IGC_WHERE);
    b.cmap(const_cast<IrsBuf*>(cm.bufRawConst()));
}

void IrsRas::clear() const
{
    IrsBuf& b = storeW_();
    IrsPixelType const t = b.pixelType();
    fill(rect_, RawZeroFor(t, t.map()));
    // The alpha plane's own type says whether it is inverted: a plane can be
    // inverted without its raster.
    if (b.alphaEnabled())
        b.alphaFill(toStore_(rect_), RawZeroFor(b.alphaPixelType(), t.alphaMap()));
}

// ---- Dumps.

std::ostream& operator<<(std::ostream& os, IrsRas const& r)
{
    os << "### IrsRas dump:" << std::endl;
    os << "rect: " << r.rect() << "  offset:" << r.offset() << std::endl;
    if (IrsBuf const* b = r.bufRawConst())
        os << b;
    else
        os << "(no buffer)\n";
    return os;
}

void IgcDump(IrsRas r, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << r << std::endl;
}
