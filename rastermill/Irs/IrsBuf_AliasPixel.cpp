// The alias store: direct access through the view with its access records,
// one-pixel reads and writes, and fills.

#include "Irs/IrsBuf_Alias.h"

#include "IrsBuf_StandardSamples.h"

#include "Igc/IgcException.h"
#include "Irs/IrsSymmetryXform.h"

#include <algorithm>
#include <memory>

using namespace IrsStd_detail;

namespace {

char const* const Aliased = "Unsupported operation on aliased buffer";

[[noreturn]] void ThrowBadMap()
{
    Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd.h", 67));
}

// The data type of the maps whose components a first plane may move.
IgcDataTypeId ShiftableType(Irs::Map m)
{
    switch (m) {
    case Irs::Normal1: return IgcDtBit1Id;
    case Irs::Normal2: return IgcDtBit2Id;
    case Irs::Normal4: return IgcDtBit4Id;
    case Irs::Normal8:
    case Irs::DS228: return IgcDtBit8Id;
    case Irs::Normal16: return IgcDtBit16Id;
    case Irs::MapDouble: return IgcDtDoubleId;
    default: ThrowBadMap();
    }
}

// Components from..from+n-1 of src into to..to+n-1 of dst, clipped to the
// six a value holds (a first plane is not checked when a view is made).
void MoveComps(IgcDataTypeId dt, IrsBufSolid const& src, int from, IrsBufSolid& dst, int to, int n)
{
    SwitchDataType(dt, [&](auto d) {
        using S = Samples<decltype(d)::value>;
        for (int j = std::max({0, -from, -to}); j < n && from + j < 6 && to + j < 6; ++j)
            S::Store(dst, to + j, S::Load(src, from + j));
    });
}

// One of each alpha map, for reads of an override alias that has no alpha
// store; prepared before first use and never written.
IrsBufSolid& OneOf(Irs::Map m)
{
    struct Ones {
        IrsBufSolid v[Irs::MapMax + 1];
        Ones()
        {
            for (Irs::Map x : {Irs::Normal1, Irs::Normal2, Irs::Normal4, Irs::Normal8, Irs::Normal16, Irs::DS228,
                               Irs::MapDouble})
                v[x].setOne(x);
        }
    };
    static Ones ones;
    ShiftableType(m);
    return ones.v[m];
}

// A view read inverted (or plain) over a store of the other sense: the
// store gives and takes values in its own plain sense, the complement of
// the view's.
bool Flips(IrsPixelType const& view, IrsBuf const& store)
{
    return view.isInverted() != store.pixelType().isInverted();
}

}  // namespace

// ---- Direct access.

void IrsBuf_Alias::accessVia_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut,
                              bool alpha) const
{
    // Checks first: nothing is opened for a request that must fail.
    IgcDataTypeId const viewType = alpha ? alphaPixelType_().datatype() : pixelTypeD.datatype();
    SwitchDataType(viewType, [](auto) {});
    // The shown store writes its own pointer kind through ptrOut: another
    // kind would overrun or misread the caller's pointer.
    IgcDataTypeId const storeType = alpha ? bufD->alphaPixelType().datatype() : bufD->pixelType().datatype();
    if (storeType != viewType)
        ThrowUnsupported(Aliased, IGC_WHERE);
    // A view may reach past the store it shows; the store's access trusts
    // its rectangle, so the part outside would address memory it has not.
    // (Its alpha plane has its size.)
    IgcRect const sr = storeRect_(rect);
    if (!sr.isEmpty() && !bufD->rdim().includes(sr))
        ThrowUnsupported(Aliased, IGC_WHERE);

    std::unique_ptr<IrsBuf_AliasAcc> made(new IrsBuf_AliasAcc(rec, rec->isWrite(), rec->isSolid(), alpha));
    IrsBuf_AliasAcc* const r = made.get();
    {
        IgcLocker<IgcMutex_Static__> hold(IrsBuf_AliasAccLock);
        accD.addHead(made.release());
    }
    bool opened = false;
    try {
        IgcXY const sp = storePos_(pos);
        IgcXY sIncs;
        if (alpha)
            bufD->accessAlpha(&r->accessD, sr, sp, ptrOut, sIncs);
        else
            bufD->access(&r->accessD, sr, sp, ptrOut, sIncs);
        opened = true;
        IgcFXY const vi = IgcFXY(sIncs) * IgcMat3x2(symmetryD, IgcFXY(0.0, 0.0));
        incsOut = IgcXY(IgcMath_detail::NarrowWhole(IgcFXY::round(vi.x)),
                        IgcMath_detail::NarrowWhole(IgcFXY::round(vi.y)));
        if (!alpha && planeOffsetD != 0)
            SwitchDataType(viewType, [&](auto d) {
                using S = Samples<decltype(d)::value>;
                *static_cast<typename S::Ptr*>(ptrOut) += std::ptrdiff_t(planeOffsetD);
            });
    } catch (...) {
        {
            IgcLocker<IgcMutex_Static__> hold(IrsBuf_AliasAccLock);
            r->remove();
        }
        std::unique_ptr<IrsBuf_AliasAcc> const drop(r);
        if (opened) {
            try {
                if (alpha)
                    bufD->unaccessAlpha(&r->accessD);
                else
                    bufD->unaccess(&r->accessD);
            } catch (IgcException* e) {
                // The first failure is the one reported.
                IgcSmartPointerConst<IgcException> lost(e);
            }
        }
        throw;
    }
}

void IrsBuf_Alias::unaccessVia_(IrsAccessBase_* rec) const
{
    bool const alpha = rec->isAlpha();
    IrsBuf_AliasAcc* found = nullptr;
    {
        IgcLocker<IgcMutex_Static__> hold(IrsBuf_AliasAccLock);
        for (auto* n = accD.firstNode(); n != accD.root(); n = n->nextNode()) {
            IrsBuf_AliasAcc& a = n->element();
            if (a.keyD == rec && a.accessD.isAlpha() == alpha) {
                a.remove();
                found = &a;
                break;
            }
        }
    }
    if (!found)
        ThrowLogicError("Release of an access not open on this aliased buffer", IGC_WHERE);
    std::unique_ptr<IrsBuf_AliasAcc> const drop(found);
    if (alpha)
        bufD->unaccessAlpha(&found->accessD);
    else
        bufD->unaccess(&found->accessD);
}

void IrsBuf_Alias::access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const
{
    accessVia_(rec, rect, pos, ptrOut, incsOut, false);
}

void IrsBuf_Alias::unaccess_(IrsAccessBase_* rec) const
{
    unaccessVia_(rec);
}

void IrsBuf_Alias::accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                                IgcXY& incsOut) const
{
    if (!useAlphaD) {
        accessVia_(rec, rect, pos, ptrOut, incsOut, true);
        return;
    }
    if (alphaD) {
        alphaD->access(rec, rect, pos, ptrOut, incsOut);
        return;
    }
    // No alpha store: a constant one to read, nothing to write.
    if (rec->isWrite())
        ThrowUnsupported(Aliased, IGC_WHERE);
    IrsPixelType const at = pixelTypeD.assocAlphaPixelType();
    IrsBufP p;
    p.ref(OneOf(at.map()), at.datatype());
    SwitchDataType(at.datatype(), [&](auto d) {
        using S = Samples<decltype(d)::value>;
        *static_cast<typename S::Ptr*>(ptrOut) = S::Get(p);
    });
    incsOut = IgcXY(0, 0);
}

void IrsBuf_Alias::unaccessAlpha_(IrsAccessBase_* rec) const
{
    if (!useAlphaD)
        unaccessVia_(rec);
    else if (alphaD)
        alphaD->unaccess(rec);
}

// ---- One pixel: tested against the view first, so a part view never
// reaches the shown store's pixels outside it.

void IrsBuf_Alias::setMerged_(IgcUnitSquare q, IrsBufSolid const& v)
{
    IgcDataTypeId const dt = ShiftableType(pixelTypeD.map());
    int const storeComps = bufD->pixelType().numComps();
    int const n = std::min(pixelTypeD.numComps(), storeComps - planeOffsetD);
    IrsBufSolid w = IrsBufSolid();
    bufD->get(q, w);
    MoveComps(dt, v, 0, w, planeOffsetD, n);
    bufD->set(q, w);
}

void IrsBuf_Alias::set_(IgcUnitSquare p, IrsBufSolid const& value)
{
    if (!inView_(p))
        return;
    IrsBufSolid v = value;
    if (Flips(pixelTypeD, *bufD))
        v.invert(pixelTypeD.map());
    IgcUnitSquare const q(storePos_(p.xy()));
    if (partial_())
        setMerged_(q, v);
    else
        bufD->set(q, v);
}

void IrsBuf_Alias::get_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (!inView_(p))
        return;
    IgcUnitSquare const q(storePos_(p.xy()));
    if (planeOffsetD == 0) {
        bufD->get(q, v);
    } else {
        IgcDataTypeId const dt = ShiftableType(pixelTypeD.map());
        IrsBufSolid w = IrsBufSolid();
        bufD->get(q, w);
        MoveComps(dt, w, planeOffsetD, v, 0, 6 - planeOffsetD);
    }
    if (Flips(pixelTypeD, *bufD))
        v.invert(pixelTypeD.map());
}

void IrsBuf_Alias::set_(IgcUnitSquare p, IrsBufSolid1 const& value, int comp)
{
    if (!inView_(p))
        return;
    int const k = comp + planeOffsetD;
    // The store does not test the component: one past its pixel is the
    // next pixel's, or past its memory.
    if (k < 0 || k >= bufD->pixelType().numComps())
        ThrowUnsupported(Aliased, IGC_WHERE);
    IrsBufSolid1 v = value;
    if (Flips(pixelTypeD, *bufD))
        v.invert(pixelTypeD.map());
    bufD->set(IgcUnitSquare(storePos_(p.xy())), v, k);
}

void IrsBuf_Alias::get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const
{
    if (!inView_(p))
        return;
    int const k = comp + planeOffsetD;
    if (k < 0 || k >= bufD->pixelType().numComps())
        ThrowUnsupported(Aliased, IGC_WHERE);
    bufD->get(IgcUnitSquare(storePos_(p.xy())), v, k);
    if (Flips(pixelTypeD, *bufD))
        v.invert(pixelTypeD.map());
}

void IrsBuf_Alias::alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v)
{
    if (!inView_(p))
        return;
    if (!useAlphaD) {
        bufD->alphaSet(IgcUnitSquare(storePos_(p.xy())), v);
    } else if (alphaD) {
        alphaD->set(p, v, 0);
    } else {
        // Only the constant it reads can be written.
        IrsBufSolid1 one = IrsBufSolid1();
        IrsPixelType const at = pixelTypeD.assocAlphaPixelType();
        one.setOne(at.map());
        if (!one.equal(v, at.datatype()))
            ThrowUnsupported(Aliased, IGC_WHERE);
    }
}

void IrsBuf_Alias::alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const
{
    if (!inView_(p))
        return;
    if (!useAlphaD)
        bufD->alphaGet(IgcUnitSquare(storePos_(p.xy())), v);
    else if (alphaD)
        alphaD->get(p, v, 0);
    else
        v.setOne(pixelTypeD.assocAlphaPixelType().map());
}

// ---- Fills, cut to the view.

void IrsBuf_Alias::fill_(IgcRect const& rect, IrsBufSolid const& value)
{
    IrsBufSolid v = value;
    if (Flips(pixelTypeD, *bufD))
        v.invert(pixelTypeD.map());
    IgcRect r = rect;
    r.intersect1D(rdim(), IgcCoordIndex_X);
    r.intersect1D(rdim(), IgcCoordIndex_Y);
    IgcRect const sr = storeRect_(r);
    if (!partial_()) {
        bufD->fill(sr, v);
        return;
    }
    // Only the view's components change: each pixel is read, merged and
    // written back.
    ShiftableType(pixelTypeD.map());
    for (int32_t y = sr.mn().y; y < sr.mx().y; ++y)
        for (int32_t x = sr.mn().x; x < sr.mx().x; ++x)
            setMerged_(IgcUnitSquare(x, y), v);
    bufD->setHasContents();
}

void IrsBuf_Alias::alphaFill_(IgcRect const& rect, IrsBufSolid const& v)
{
    IgcRect r = rect;
    r.intersect1D(rdim(), IgcCoordIndex_X);
    r.intersect1D(rdim(), IgcCoordIndex_Y);
    if (!useAlphaD) {
        bufD->alphaFill(storeRect_(r), v);
    } else if (alphaD) {
        alphaD->fill(r, v);
    } else {
        IrsPixelType const at = pixelTypeD.assocAlphaPixelType();
        IrsBufSolid one = IrsBufSolid();
        one.setOne(at.map());
        if (!r.isEmpty() && !one.equal(v, at.datatype(), at.numComps()))
            ThrowUnsupported(Aliased, IGC_WHERE);
    }
}

void IrsBuf_Alias::alphaFill_(IgcRect const& rect, IrsBufSolid1 const& v)
{
    IgcRect r = rect;
    r.intersect1D(rdim(), IgcCoordIndex_X);
    r.intersect1D(rdim(), IgcCoordIndex_Y);
    if (!useAlphaD) {
        bufD->alphaFill(storeRect_(r), v);
    } else if (alphaD) {
        IrsBufSolid w = IrsBufSolid();
        w = v;
        alphaD->fill(r, w);
    } else {
        IrsPixelType const at = pixelTypeD.assocAlphaPixelType();
        IrsBufSolid1 one = IrsBufSolid1();
        one.setOne(at.map());
        if (!r.isEmpty() && !one.equal(v, at.datatype()))
            ThrowUnsupported(Aliased, IGC_WHERE);
    }
}
