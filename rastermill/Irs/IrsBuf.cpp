/*
 * Guards every state change and direct access of a pixel store, so that the virtual methods behind
 * them, named with a trailing underscore, run only on a request that makes sense. A mutation front
 * end typically returns at once if the store is already as asked, then puts the kind's canMutate
 * question, and only then calls the virtual that does the work. Write access goes through the same
 * mutations before it hands out pixels. The defaults further down let a kind of store override
 * just what it supports: most of them answer no, do nothing or throw. Static helpers work out
 * increments, buffer sizes and memory held.
 */
#include "Irs/IrsBuf.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"

#include <cstdlib>
#include <ostream>
#include <utility>

namespace {
constexpr char const* CantMutate = "IrsBuf can't mutate";
}  // namespace

// Relied on not to return: defaults below with a result type call it as their whole body and have
// no return statement after it.
void IrsBuf::Refuse_(IgcWhere const* where)
{
    ThrowUnsupported("IrsBuf: Illegal call or undefined virtual", where);
}

// ---- Front ends with logic of their own.

void IrsBuf::getX(IgcUnitSquare p, IrsBufSolid& v) const
{
    // Only an indexed store has a separate answer here; for any other type the plain read gives
    // the same result, so such kinds need no getX_ of their own.
    if (pixelType_().isIndexed())
        getX_(p, v);
    else
        get_(p, v);
}

void IrsBuf::getX(IgcUnitSquare p, IrsBufSolid1& v, int comp) const
{
    if (pixelType_().isIndexed())
        getX_(p, v, comp);
    else
        get_(p, v, comp);
}

void IrsBuf::alphaGetX(IgcUnitSquare p, IrsBufSolid1& v) const
{
    if (pixelType_().isIndexed())
        alphaGetX_(p, v);
    else
        alphaGet_(p, v);
}

void IrsBuf::alphaGetX(IgcUnitSquare p, IrsBufSolid& v) const
{
    // Unlike getX, the full-solid form of the alpha read goes to virtuals with a 2 in their names,
    // so a kind overrides them separately from the one-component form.
    if (pixelType_().isIndexed())
        alphaGetX2_(p, v);
    else
        alphaGet2_(p, v);
}

void IrsBuf::cmap(IrsBuf* map)
{
    if (!pixelType_().isIndexed())
        ThrowUnsupported("Index-specific operation on non-indexed buffer", IGC_WHERE);
    if (!map)
        ThrowUnsupported("Colormap buffer with wrong rect, pixeltype, or other", IGC_WHERE);
    IgcXY const d = map->dim_();
    // 64 bits: a 16-bit index allows 65536 entries.
    int64_t const entries = int64_t(1) << depth();
    // The map is a single row and may be shorter than the index range, but not longer. With 8-bit
    // indices, 16x1 and 256x1 pass, while 257x1 and 16x2 are refused.
    if (d.y != 1 || d.x < 1 || d.x > entries)
        ThrowUnsupported("Colormap buffer with wrong rect, pixeltype, or other", IGC_WHERE);
    cmap_(map);
}

// ---- Increments and sizes.

namespace {
int32_t Narrow32(int64_t v)
{
    // Thrown as a pointer to the base class, so a handler must catch IgcException*; one for
    // IgcEx_Overflow* would not match.
    if (v < INT32_MIN || v > INT32_MAX)
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    return int32_t(v);
}
}  // namespace

// Increments count samples, not bytes, for interleaved components and rows without padding. Three
// components at width 100 give (3, 300). The product is formed in 64 bits, so a width of
// 800,000,000 gives 2,400,000,000 and throws instead of wrapping.
IgcXY IrsBuf::NormalIncs(IrsPixelType const& pt, IgcXY const& size)
{
    int64_t const n = pt.numComps();
    return IgcXY(int32_t(n), Narrow32(n * size.x));
}

IgcXY IrsBuf::NormalIncs(IrsPixelType const& pt, IgcRect const& rect)
{
    int64_t const n = pt.numComps();
    return IgcXY(int32_t(n), Narrow32(n * rect.width()));
}

// Finds the bytes needed for a rectangle laid out with the given increments. The larger axis
// product is taken, not the sum, because the larger increment already spans the other axis: 100x50
// with (3, 300) gives 300 and 15000, hence 15000 samples. This works for row-wise and column-wise
// layouts alike.
int IrsBuf::CalcBufSize(IrsPixelType const& pt, IgcRect const& rect, IgcXY incs)
{
    // Magnitudes in 64 bits: |inc| <= 2^31 and |extent| < 2^32, so neither
    // product can wrap.
    uint64_t samples;
    // Zero increments mean that every position reads the same pixel, so one pixel is enough
    // whatever the rectangle.
    if (incs == IgcXY(0, 0)) {
        samples = uint64_t(pt.numComps());
    } else {
        // Magnitudes, because a negative increment only reverses the direction of walking and
        // needs the same space.
        uint64_t const ax = uint64_t(std::llabs(incs.x)) * uint64_t(std::llabs(rect.width()));
        uint64_t const ay = uint64_t(std::llabs(incs.y)) * uint64_t(std::llabs(rect.height()));
        samples = ax > ay ? ax : ay;
    }
    constexpr uint64_t Limit = uint64_t(1) << 31;
    // Any depth is at least one bit: this many samples already overflows,
    // and the bit product below stays far inside 64 bits.
    if (samples >= Limit * 8)
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    // Rounds up to whole bytes: 10 samples of 1 bit give (10 + 7) / 8 = 2.
    uint64_t const bytes = (samples * uint64_t(pt.depth()) + 7) / 8;
    if (bytes >= Limit)
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    return int(bytes);
}

// ---- Mutation front ends.

void IrsBuf::mutateRasterize()
{
    // Alpha has to be a raster only if there is alpha. hasAlpha_ is asked first because the
    // default alphaValueCase_ throws, and a kind without alpha need not override it.
    if (IsRaster(valueCase()) && (!hasAlpha_() || IsRaster(alphaValueCase_())))
        return;
    if (!canMutateRasterize_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutateRasterize_();
}

void IrsBuf::mutateRasterizePlusAlpha()
{
    // Stricter than mutateRasterize: alpha must be a raster even where hasAlpha_ says no, as it
    // does for alpha that is one everywhere. A writer of alpha needs real samples to write to.
    if (IsRaster(valueCase()) && IsRaster(alphaValueCase_()))
        return;
    if (!canMutateRasterizePlusAlpha_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutateRasterizePlusAlpha_();
}

void IrsBuf::mutateIncs(IgcXY incs)
{
    // Matching colour increments are not enough when there is alpha that is not yet a raster; the
    // kind is then still asked to mutate. The two-argument form compares the alpha increments
    // instead.
    if (incs_() == incs && (!hasAlpha_() || IsRaster(alphaValueCase_())))
        return;
    if (!canMutateIncs_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutateIncs_(incs);
}

void IrsBuf::mutateIncs(IgcXY incs, IgcXY alphaIncs)
{
    if (incs_() == incs && alphaIncs_() == alphaIncs)
        return;
    if (!canMutateIncs_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutateIncs_(incs, alphaIncs);
}

void IrsBuf::mutatePremul(bool premul)
{
    // Comparing before asking canMutatePremul_ matters: a kind that cannot change still accepts a
    // request for the state it already has.
    if (pixelType_().isPremul() == premul)
        return;
    if (!canMutatePremul_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutatePremul_(premul);
}

void IrsBuf::mutateAlphaEnabled(bool enabled)
{
    if (alphaEnabled_() == enabled)
        return;
    if (!canMutateAlphaEnabled_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutateAlphaEnabled_(enabled);
}

void IrsBuf::mutateColorSpace(IgcSmartPointer<VccColorSpace> cs)
{
    // Identity of the objects: an equal space in another object still mutates.
    if (colorSpace_().get() == cs.get())
        return;
    if (!canMutateColorSpace_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutateColorSpace_(cs);
}

// There is no early return, since inversion has no target state to compare with: each successful
// call inverts again, and two calls cancel out.
void IrsBuf::mutateInvertMatte()
{
    if (pixelType_().group() != CG_Matte || !canMutateInvertMatte_())
        ThrowUnsupported("Matte invert on non-matte", IGC_WHERE);
    mutateInvertMatte_();
}

void IrsBuf::mutatePun(IrsPixelType const& pt)
{
    IrsPixelType const& cur = pixelType_();
    if (cur.id() == pt.id())
        return;
    // A pun keeps the samples and changes how they are read, so the sample format must match and
    // the new type may not expect more components than are stored. Four components can pass as
    // three, but not three as four.
    if (!canMutatePun_() || cur.datatype() != pt.datatype() || cur.numComps() < pt.numComps())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutatePun_(pt);
}

void IrsBuf::mutateSymmetry(IgcSymmetry const& s)
{
    if (s.state() == IgcSymmetry::SymId)
        return;
    if (!canMutateSymmetry_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutateSymmetry_(s);
}

void IrsBuf::mutateDecode()
{
    if (valueCase() != Encoded)
        return;
    if (!canMutateDecode_())
        ThrowUnsupported(CantMutate, IGC_WHERE);
    mutateDecode_();
}

// ---- Direct access. The mutations run before access_ so that a kind's
// own (non-nesting) lock is free again when access_ takes it.

void IrsBuf::access(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const
{
    rec->r_ = rect;
    if (rec->isWrite()) {
        IrsBuf* self = const_cast<IrsBuf*>(this);
        // A solid record writes one value, so a solid store can stay solid. Any other write needs
        // separate pixels, and the store is rasterized before access_ hands out a pointer and
        // increments, which the mutation could otherwise make stale.
        if (!rec->isSolid())
            self->mutateRasterize();
        self->setHasContents_();
    }
    access_(rec, rect, pos, ptrOut, incsOut);
    // Bound only after access_ has returned, so a call that throws does not tie the record to this
    // store.
    rec->b_ = this;
}

void IrsBuf::accessAlpha(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const
{
    rec->r_ = rect;
    if (rec->isWrite()) {
        IrsBuf* self = const_cast<IrsBuf*>(this);
        // A solid write leaves the form of the alpha alone. A raster write needs an alpha plane
        // even if the alpha counted as opaque until now, hence the stricter mutation.
        if (rec->isSolid())
            self->setAlphaHasContents_();
        else
            self->mutateRasterizePlusAlpha();
    }
    accessAlpha_(rec, rect, pos, ptrOut, incsOut);
    rec->b_ = this;
}

void IrsBuf::unaccess(IrsAccessBase_* rec) const
{
    unaccess_(rec);
    // Cleared last, so that unaccess_ can still see which store the record belongs to.
    rec->b_ = nullptr;
}

void IrsBuf::unaccessAlpha(IrsAccessBase_* rec) const
{
    unaccessAlpha_(rec);
    rec->b_ = nullptr;
}

// ---- Defaults of the virtual interface.

bool IrsBuf::canMutateRasterize_() const { return false; }
bool IrsBuf::canMutateRasterizePlusAlpha_() const { return false; }
bool IrsBuf::canMutateIncs_() const { return false; }
bool IrsBuf::canMutatePremul_() const { return false; }
bool IrsBuf::canMutateAlphaEnabled_() const { return false; }
bool IrsBuf::canMutateColorSpace_() const { return false; }
bool IrsBuf::canMutateInvertMatte_() const { return false; }
bool IrsBuf::canMutatePun_() const { return false; }
bool IrsBuf::canMutateSymmetry_() const { return false; }
// Decoding is allowed by default and mutateDecode_ does nothing, which suits kinds that are never
// Encoded. A kind that reports Encoded has to override mutateDecode_, or mutateDecode returns with
// the store still encoded.
bool IrsBuf::canMutateDecode_() const { return true; }
// The front ends reach these refusals only if a kind answers yes to a canMutate question without
// overriding the matching mutation.
void IrsBuf::mutateRasterize_() { Refuse_(IGC_WHERE); }
void IrsBuf::mutateRasterizePlusAlpha_() { Refuse_(IGC_WHERE); }
void IrsBuf::mutateIncs_(IgcXY) { Refuse_(IGC_WHERE); }
void IrsBuf::mutateIncs_(IgcXY, IgcXY) { Refuse_(IGC_WHERE); }
void IrsBuf::mutatePremul_(bool) { Refuse_(IGC_WHERE); }
void IrsBuf::mutateAlphaEnabled_(bool) { Refuse_(IGC_WHERE); }
void IrsBuf::mutateColorSpace_(IgcSmartPointer<VccColorSpace>) { Refuse_(IGC_WHERE); }
void IrsBuf::mutateInvertMatte_() { Refuse_(IGC_WHERE); }
void IrsBuf::mutatePun_(IrsPixelType const&) { Refuse_(IGC_WHERE); }
void IrsBuf::mutateSymmetry_(IgcSymmetry const&) { Refuse_(IGC_WHERE); }
void IrsBuf::mutateDecode_() {}
Irs::ValueCase IrsBuf::valueCase_() const { Refuse_(IGC_WHERE); }
bool IrsBuf::hasContents_() const { return false; }
void IrsBuf::setHasContents_() {}
bool IrsBuf::alphaHasContents_() const { return true; }
void IrsBuf::setAlphaHasContents_() {}
void IrsBuf::access_(IrsAccessBase_*, IgcRect const&, IgcXY, void*, IgcXY&) const { Refuse_(IGC_WHERE); }
void IrsBuf::accessAlpha_(IrsAccessBase_*, IgcRect const&, IgcXY, void*, IgcXY&) const { Refuse_(IGC_WHERE); }
void IrsBuf::unaccess_(IrsAccessBase_*) const { Refuse_(IGC_WHERE); }
void IrsBuf::unaccessAlpha_(IrsAccessBase_*) const { Refuse_(IGC_WHERE); }
IrsPixelType const& IrsBuf::pixelTypeX_() const { return pixelType_(); }
IrsPixelType IrsBuf::alphaPixelType_() const { return pixelType_().assocAlphaPixelType(); }
IrsPixelType IrsBuf::alphaPixelTypeX_() const { return alphaPixelType_(); }

// The order of the tests counts: alphaEnabled_ is false by default, which keeps a kind without
// alpha from reaching the default alphaValueCase_, which throws.
bool IrsBuf::hasAlpha_() const
{
    // Opaque everywhere counts as no alpha.
    return pixelType_().hasAlpha() && alphaEnabled_() && alphaValueCase_() != One;
}

bool IrsBuf::hasAlphaX_() const { return hasAlpha_(); }
Irs::ValueCase IrsBuf::alphaValueCase_() const { Refuse_(IGC_WHERE); }
void IrsBuf::alphaFill_(IgcRect const&, IrsBufSolid1 const&) { Refuse_(IGC_WHERE); }
void IrsBuf::alphaFill_(IgcRect const&, IrsBufSolid const&) { Refuse_(IGC_WHERE); }
bool IrsBuf::canClone_() const { return false; }
bool IrsBuf::alphaEnabled_() const { return false; }

void IrsBuf::alphaSetOne_()
{
    IrsBufSolid v;
    // The value is built for the alpha's own pixel type, which can differ from the colour's. A
    // kind gets both this and alphaSetZero_ by overriding the IrsBufSolid form of alphaFill_.
    v.setOne(alphaPixelType_().map());
    alphaFill_(rdim(), v);
}

void IrsBuf::alphaSetZero_()
{
    IrsBufSolid v;
    v.setZero(alphaPixelType_().map());
    alphaFill_(rdim(), v);
}

IgcSmartPointer<IrsBuf> IrsBuf::alphaBuf_() { Refuse_(IGC_WHERE); }
void IrsBuf::setAlphaBuf_(IrsBuf*) { Refuse_(IGC_WHERE); }
// The same (0, 0) that CalcBufSize takes to mean a single stored pixel.
IgcXY IrsBuf::incs_() const { return IgcXY(0, 0); }
IgcXY IrsBuf::alphaIncs_() const { return IgcXY(0, 0); }
IgcSmartPointer<IrsBuf> IrsBuf::clone_(IrsSpec const&) const { Refuse_(IGC_WHERE); }
IgcSmartPointer<VccColorSpace> IrsBuf::colorSpace_() const { return nullptr; }
int IrsBuf::bufSize_() const { Refuse_(IGC_WHERE); }
int IrsBuf::byteCost_() const { Refuse_(IGC_WHERE); }
int IrsBuf::maxByteCost_() const { Refuse_(IGC_WHERE); }

int64_t IrsBuf::heldBytes_() const noexcept
{
    IgcXY const d = dim_();
    // Assumes a full raster: 100x50 at 4 bytes a pixel gives 20000. A kind that stores less or
    // more has to override this. Widening each factor first keeps large stores from overflowing 32
    // bits.
    return int64_t{d.x} * int64_t{d.y} * int64_t{pixelType_().bytes()};
}

int64_t IrsBuf::HeldBlockBytes(IgcBufBase const* b) noexcept
{
    if (b == nullptr)
        return 0;
    // Without an allocator the object shares the data's block; with one it
    // has a block of its own.
    IgcBufSpec const& s = b->spec();
    return int64_t{s.allocated} + (s.together ? 0 : int64_t{sizeof(IgcBufBase)});
}

int64_t IrsBuf::SoleBlockBytes(IgcBufBase const* b) noexcept
{
    // Counts a block only if the caller's reference is the sole one; a shared block gives 0, since
    // dropping one reference would not free it. Taking an extra counted pointer just for the call
    // would raise the count to 2 and turn the answer into 0.
    return b == nullptr || b->refCount() > 1 ? 0 : HeldBlockBytes(b);
}

int64_t IrsBuf::SoleStoreBytes(IrsBuf const* b) noexcept
{
    return b == nullptr || b->refCount() > 1 ? 0 : b->heldBytes();
}

void IrsBuf::fill_(IgcRect const&, IrsBufSolid const&) { Refuse_(IGC_WHERE); }
IgcSmartPointer<IrsBuf> IrsBuf::cmap_() const { return nullptr; }
void IrsBuf::cmap_(IrsBuf*) { Refuse_(IGC_WHERE); }
IgcSmartPointer<IgcBufBase> IrsBuf::igcBuf_() const { return nullptr; }

// Returns a reference, so the null pointer has to outlive the call; a local one would leave the
// caller with a dangling reference.
IgcSmartPointer<IgcAllocator> const& IrsBuf::allocator_() const
{
    // Shared by every kind without an allocator; never set to anything.
    static IgcSmartPointer<IgcAllocator> const none;
    return none;
}

void IrsBuf::allocator_(IgcSmartPointer<IgcAllocator>) { Refuse_(IGC_WHERE); }
void IrsBuf::freeze_() {}
void IrsBuf::test_checkInvariants_() const {}

void IrsBuf::test_asciiDump_(std::ostream& os, char const* title) const
{
    os << "\n\nUnknown IrsBuf " << (title ? title : "") << "\n";
}

std::ostream& IrsBuf::implement_ostream_(std::ostream&) const { Refuse_(IGC_WHERE); }

// The generic one-pixel reads and writes are in IrsBufPixel.cpp.

// A normal store of the same kind of contents (solid for a solid, with an
// alpha plane when this store has alpha), copied from this one, which must
// already be owned by a counted pointer.
IgcSmartPointer<IrsBuf> IrsBuf::makeDecoded_(IgcSmartPointer<IgcAllocator> a) const
{
    // This raster counts a reference to the store. Were it the first one, its release at the end
    // of the method would destroy the store.
    IrsRasConst const src(this);
    // Asks hasAlpha_, not the pixel type, so a store whose alpha is disabled or one everywhere
    // gets no alpha plane in the copy.
    IrsRas const dst = IrsCreateNormal(IrsSpec(pixelType_(), src.rect(), src.scale()), hasAlpha_(),
                                       IsSolid(valueCase_()), std::move(a));
    dst.copyFrom(src);
    return dst.buf();
}
