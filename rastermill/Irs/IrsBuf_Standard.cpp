// The standard buffer: creation, memory, layout queries, direct access,
// rasterizing, new increments and cloning.

#include "Irs/IrsBuf_Standard.h"

#include "IrsBufClone.h"
#include "IrsBuf_StandardSamples.h"
#include "IrsRasCopyKernels.h"

#include "Igc/IgcException.h"

#include <cstdlib>
#include <utility>

using namespace IrsStd_detail;

IGC_ALLOC_POOL_DEFINE(IrsBuf_Standard);

namespace {

// Samples from the lowest to the highest address a layout touches, and the
// offset of pixel (0,0) from the lowest (what negative increments need).
int64_t SpanSamples(IgcXY incs, IgcXY dim, int n) noexcept
{
    if (dim.x <= 0 || dim.y <= 0)
        return 0;
    return std::llabs(incs.x) * int64_t(dim.x - 1) + std::llabs(incs.y) * int64_t(dim.y - 1) + n;
}

int64_t OriginOffset(IgcXY incs, IgcXY dim) noexcept
{
    int64_t o = 0;
    if (incs.x < 0 && dim.x > 0)
        o += -int64_t(incs.x) * (dim.x - 1);
    if (incs.y < 0 && dim.y > 0)
        o += -int64_t(incs.y) * (dim.y - 1);
    return o;
}

// The bytes a layout needs. The plane's size rule alone can fall short of
// the addresses used when rows or pixels overlap (say increments (3, 3) for a
// 4 x 3 RGB raster), so the block also covers the whole span.
int BlockBytes(IrsPixelType const& pt, IgcXY dim, IgcXY incs)
{
    int const size = IrsBuf::CalcBufSize(pt, IgcRect(IgcXY(0, 0), dim), incs);
    if (incs == IgcXY(0, 0))
        return size;
    int64_t const spanBits = SpanSamples(incs, dim, pt.numComps()) * pt.depth();
    int64_t const span = (spanBits + 7) / 8;
    if (span >= (int64_t(1) << 31))
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    return span > size ? int(span) : size;
}

}  // namespace

// ---- Creation and lifetime.

IgcSmartPointer<IrsBuf_Standard> IrsBuf_Standard::Create(IrsSpec const& spec, IgcXY incs, IrsBufP const* clientBuf)
{
    return IgcSmartPointer<IrsBuf_Standard>(new IrsBuf_Standard(spec, incs, clientBuf));
}

IgcSmartPointer<IrsBuf_Standard> IrsBuf_Standard::Create(IrsSpec const& spec,
                                                         IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                                                         IrsBufP const* clientBuf)
{
    return IgcSmartPointer<IrsBuf_Standard>(new IrsBuf_Standard(spec, std::move(allocator), incs, clientBuf));
}

IrsBuf_Standard::IrsBuf_Standard(IrsSpec const& spec, IgcXY incs, IrsBufP const* clientBuf)
{
    init_(spec, incs, clientBuf);
    if (!(incs == IgcXY(0, 0)))
        hasClientIncsFlag(true);
}

IrsBuf_Standard::IrsBuf_Standard(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                                 IrsBufP const* clientBuf)
    : allocatorD(std::move(allocator))
{
    init_(spec, incs, clientBuf);
    if (!(incs == IgcXY(0, 0)))
        hasClientIncsFlag(true);
}

void IrsBuf_Standard::init_(IrsSpec const& spec, IgcXY incs, IrsBufP const* clientBuf)
{
    if (!TypeIsSupported(spec.pixelType().datatype()))
        ThrowUnsupported("Unsupported IgcDataTypeId", IgcWhere::CreateRaw("IrsBuf_Standard.cpp", 45));
    flags_.store(0, std::memory_order_relaxed);
    pixelTypeD = spec.pixelType();
    IgcRect const& r = spec.rect();
    dimD = IgcXY(IgcMath_detail::Narrow(r.width()), IgcMath_detail::Narrow(r.height()));
    // The shared alpha starts at one for every type, also those without an
    // alpha plane: alphaSetOne_ fills only while alpha is enabled.
    alphaEnabledFlag(true);
    bufpD = IrsBufP();
    alphaSetOne_();
    alphaEnabledFlag(pixelTypeD.hasAlpha());
    if (clientBuf) {
        clientBuf_(clientBuf, incs);
    } else {
        WriteHold hold(structLockD);
        L_rasterAlloc(incs);
    }
}

IrsBuf_Standard::~IrsBuf_Standard()
{
    alphaD = nullptr;
    {
        WriteHold hold(structLockD);
        L_freeBuf();
    }
    cmapD = nullptr;
    physicalBufD = nullptr;
    allocatorD = nullptr;
    colorSpaceD = nullptr;
}

bool IrsBuf::isStandard() const
{
    return dynamic_cast<IrsBuf_Standard const*>(this) != nullptr;
}

// ---- Memory.

void IrsBuf_Standard::clientBuf_(IrsBufP const* buf, IgcXY incs)
{
    WriteHold hold(structLockD);
    L_freeBuf();
    bufpD = *buf;
    incsD.store(incs, std::memory_order_release);
    hasClientIncsFlag(true);
    hasContentsFlag(true);
}

void IrsBuf_Standard::L_rasterAlloc(IgcXY incs)
{
    IgcDataTypeId const dt = pixelTypeD.datatype();
    int const size = BlockBytes(pixelTypeD, dimD, incs);
    bool const solid = incs == IgcXY(0, 0);
    IgcSmartPointer<IgcBufBase> block;
    IgcUChar* base = miniBufD;
    if (!solid || size > 8) {
        // One pixel always comes from the heap: an allocator serves rasters.
        IgcBufSpec spec(size, 8, solid ? nullptr : allocatorD);
        block = new (spec) IgcBufBase(spec);
        base = block->buf();
    }
    IrsBufP p;
    SwitchDataType(dt, [&](auto d) {
        using S = Samples<decltype(d)::value>;
        S::Set(p, typename S::Ptr(base));
    });
    p = Advanced(p, dt, OriginOffset(incs, dimD));
    // Nothing can fail from here on: the old layout stays until the new one
    // is complete.
    bufpD = p;
    incsD.store(incs, std::memory_order_release);
    physicalBufD = std::move(block);
}

void IrsBuf_Standard::L_freeBuf()
{
    bufpD = IrsBufP();
    physicalBufD = nullptr;
}

void IrsBuf_Standard::freeBuf_()
{
    WriteHold hold(structLockD);
    L_freeBuf();
}

void IrsBuf_Standard::L_take(IrsBuf_Standard& other)
{
    physicalBufD = std::move(other.physicalBufD);
    other.physicalBufD = nullptr;
    allocatorD = std::move(other.allocatorD);
    other.allocatorD = nullptr;
    bufpD = other.bufpD;
    incsD.store(other.incsNow_(), std::memory_order_release);
    hasClientIncsFlag(other.hasClientIncsFlag());
    other.hasClientIncsFlag(false);
    if (other.hasContentsFlag())
        hasContentsFlag(true);
}

void IrsBuf_Standard::bufpInc_(int64_t n)
{
    bufpD = Advanced(bufpD, pixelTypeD.datatype(), n);
}

void IrsBuf_Standard::allocator_(IgcSmartPointer<IgcAllocator> a)
{
    WriteHold hold(structLockD);
    if (isRaster())
        ThrowUnsupported("Attempt to set allocator after allocation", IgcWhere::CreateRaw("IrsBuf_Standard.cpp", 1680));
    // The plane first: when it refuses, neither changes.
    if (alphaD)
        alphaD->allocator_(a);
    allocatorD = a;
}

// ---- Sizes.

int IrsBuf_Standard::bufSize_() const
{
    return CalcBufSize(pixelTypeD, rdim(), incsNow_());
}

int IrsBuf_Standard::byteCost_() const
{
    int64_t cost = isRaster() ? bufSize_() : 0;
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        cost += a->byteCost_();
    return IgcMath_detail::Narrow(cost);
}

int IrsBuf_Standard::maxByteCost_() const
{
    IgcXY const incs = incsNow_();
    int64_t cost = CalcBufSize(pixelTypeD, rdim(), incs == IgcXY(0, 0) ? NormalIncs(pixelTypeD, dimD) : incs);
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        cost += a->maxByteCost_();
    return IgcMath_detail::Narrow(cost);
}

int64_t IrsBuf_Standard::heldBytes_() const noexcept
{
    // A client's memory is the client's, and one shared pixel lives in the
    // object: only a block adds to it.
    int64_t bytes = sizeof(IrsBuf_Standard);
    {
        ReadHold s(structLockD);
        bytes += HeldBlockBytes(physicalBufD.get());
        bytes += SoleStoreBytes(cmapD.get());
    }
    ReadHold a(alphaLockD);
    return bytes + (alphaD ? alphaD->heldBytes() : 0);
}

// ---- Small queries.

IrsPixelType const& IrsBuf_Standard::pixelTypeX_() const
{
    return cmapD ? cmapD->pixelType_() : pixelTypeD;
}

IrsPixelType IrsBuf_Standard::alphaPixelType_() const
{
    IgcSmartPointer<IrsBuf> const a = alphaPlane_();
    return a ? a->pixelType_() : pixelTypeD.assocAlphaPixelType();
}

IrsPixelType IrsBuf_Standard::alphaPixelTypeX_() const
{
    return cmapD ? cmapD->alphaPixelType_() : alphaPixelType_();
}

bool IrsBuf_Standard::hasAlpha_() const
{
    return alphaEnabledFlag() && pixelTypeD.hasAlpha() && alphaValueCase_() != One;
}

bool IrsBuf_Standard::hasAlphaX_() const
{
    return alphaEnabledFlag() && pixelTypeX_().hasAlpha() && alphaValueCase_() != One;
}

bool IrsBuf_Standard::alphaHasContents_() const
{
    IgcSmartPointer<IrsBuf> const a = alphaPlane_();
    return a ? a->hasContents_() : true;
}

void IrsBuf_Standard::setAlphaHasContents_()
{
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        a->setHasContents_();
}

IgcSmartPointer<IrsBuf> IrsBuf_Standard::alphaBuf_()
{
    alphaGetBuf();
    return alphaPlane_();
}

IgcXY IrsBuf_Standard::alphaIncs_() const
{
    IgcSmartPointer<IrsBuf> const a = alphaPlane_();
    return a ? a->incs_() : IgcXY(0, 0);
}

void IrsBuf_Standard::freeze_()
{
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        a->freeze_();
}

void IrsBuf_Standard::test_checkInvariants_() const
{
    ReadHold s(structLockD);
    ReadHold a(alphaLockD);
    if (alphaD)
        alphaD->test_checkInvariants_();
}

// ---- Direct access.

void IrsBuf_Standard::access_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* ptrOut, IgcXY& incsOut) const
{
    structLockD.rLock();
    try {
        IgcXY const incs = incsNow_();
        int64_t const offset = int64_t(pos.x) * incs.x + int64_t(pos.y) * incs.y;
        SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
            using S = Samples<decltype(d)::value>;
            auto p = S::Get(bufpD);
            p += std::ptrdiff_t(offset);
            *static_cast<typename S::Ptr*>(ptrOut) = p;
        });
        incsOut = incs;
    } catch (...) {
        structLockD.rUnlock();
        throw;
    }
}

void IrsBuf_Standard::unaccess_(IrsAccessBase_*) const
{
    structLockD.rUnlock();
}

void IrsBuf_Standard::accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                                   IgcXY& incsOut) const
{
    alphaLockD.rLock();
    try {
        if (alphaD) {
            alphaD->access(rec, rect, pos, ptrOut, incsOut);
            return;
        }
        // Every position reads and writes the one shared value.
        IrsBufSolid& a = const_cast<IrsBufSolid&>(solidAlphaD);
        SwitchDataType(pixelTypeD.datatype(), [&](auto d) {
            using S = Samples<decltype(d)::value>;
            IrsBufP p;
            p.ref(a, d.value);
            *static_cast<typename S::Ptr*>(ptrOut) = S::Get(p);
        });
        incsOut = IgcXY(0, 0);
    } catch (...) {
        alphaLockD.rUnlock();
        throw;
    }
}

void IrsBuf_Standard::unaccessAlpha_(IrsAccessBase_* rec) const
{
    // The plane cannot change while the read hold lasts, so it is the one
    // that was accessed.
    struct Release {
        IgcCommonLockLite_ const& l;
        ~Release() { l.rUnlock(); }
    } release{alphaLockD};
    if (alphaD)
        alphaD->unaccess(rec);
}

// ---- Rasterizing.

void IrsBuf_Standard::mutateRasterize_()
{
    if (!isRaster()) {
        WriteHold hold(structLockD);
        if (!isRaster()) {
            if (hasClientIncsFlag())
                return;  // a fixed one-pixel layout stays, and its alpha too
            IgcDataTypeId const dt = pixelTypeD.datatype();
            int const n = pixelTypeD.numComps();
            IrsBufSolid saved = IrsBufSolid();
            getSolid(saved);
            L_rasterAlloc(NormalIncs(pixelTypeD, dimD));
            // The former value goes in under the same hold, so no access sees
            // the new raster before it holds it and no write is overwritten.
            if (hasContentsFlag()) {
                IgcXY const incs = incsNow_();
                SwitchDataType(dt, [&](auto d) {
                    using S = Samples<decltype(d)::value>;
                    FillRect<decltype(d)::value>(S::Get(bufpD), incs, dimD.x, dimD.y, saved, n);
                });
            }
        }
    }
    if (hasAlpha_()) {
        alphaGetBuf();
        if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
            a->mutateRasterize();
    }
}

void IrsBuf_Standard::mutateRasterizePlusAlpha_()
{
    mutateRasterize();
    alphaGetBuf();
    if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
        a->mutateRasterize();
}

// ---- New increments.

void IrsBuf_Standard::mutateIncs_(IgcXY incs)
{
    if (incs == incsNow_()) {
        hasClientIncsFlag(true);
        return;
    }
    IgcDataTypeId const dt = pixelTypeD.datatype();
    int const n = pixelTypeD.numComps();
    if (incs == IgcXY(0, 0)) {
        // One shared pixel lives in this buffer's own storage, never in a
        // fresh buffer's (its inline pixel would go with it): done in place,
        // keeping pixel (0,0).
        WriteHold mine(structLockD);
        if (!(incsNow_() == incs)) {
            IrsBufSolid saved = IrsBufSolid();
            getSolid(saved);
            L_rasterAlloc(incs);
            if (hasContentsFlag())
                SwitchDataType(dt, [&](auto d) {
                    WritePixel<decltype(d)::value>(Samples<decltype(d)::value>::Get(bufpD), saved, n);
                });
        }
        hasClientIncsFlag(true);
        return;
    }
    // Built (and its memory allocated) before this buffer is touched, so a
    // failure leaves it as it was.
    IgcSmartPointer<IrsBuf_Standard> const fresh = Create(IrsSpec(pixelTypeD, rdim(), 1.0), allocatorD, incs, nullptr);
    {
        WriteHold mine(structLockD);
        WriteHold theirs(fresh->structLockD);
        IgcXY const old = incsNow_();
        if (!(incs == old)) {
            // Copied under the write hold: no access is open, and none can
            // write between the copy and the take.
            if (hasContentsFlag()) {
                IrsCopy_detail::CopySamples(dt, fresh->bufpD, incs, bufpD, old, dimD.x, dimD.y, n);
                fresh->hasContentsFlag(true);
            }
            L_freeBuf();
            L_take(*fresh);
        }
    }
    hasClientIncsFlag(true);
}

void IrsBuf_Standard::mutateIncs_(IgcXY incs, IgcXY alphaIncs)
{
    mutateIncs(incs);
    if (alphaEnabledFlag()) {
        alphaGetBuf();
        if (IgcSmartPointer<IrsBuf> const a = alphaPlane_())
            a->mutateIncs(alphaIncs);
    }
}

// ---- Clone: a one-pixel store of the spec with this store's colour space
// and colour map (shared); the pixels are converted only when there are any.

IgcSmartPointer<IrsBuf> IrsBuf_Standard::clone_(IrsSpec const& spec) const
{
    IgcSmartPointer<IrsBuf_Standard> const c = Create(spec, allocatorD, IgcXY(0, 0), nullptr);
    c->mutateColorSpace(colorSpaceD);
    c->cmapD = cmapD;
    IgcSmartPointer<IrsBuf> const out(c);
    if (hasContents_())
        IrsClone_detail::ConvertInto(*this, out, spec);
    return out;
}
