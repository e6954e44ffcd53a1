// Derived rasters, the alias way: views of the same store.

#include "Irs/IrsDerive.h"

#include "IrsRasDerive.h"

#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsBuf_Raster.h"

using IrsDerive_detail::Handle;

namespace {

// Collects what an alias may change about its source. Plain sets pt, each alias function then
// alters the fields it is about, and MakeView hands them all to the alias store.
struct View {
    IrsPixelType pt;
    IgcSmartPointer<VccColorSpace> cs;
    // Set with a null alphaStore, this asks for a view without alpha; set with a store, that store
    // becomes the view's alpha plane.
    bool alphaOverride = false;
    // Not owned: the caller must keep the store alive until MakeView returns.
    IrsBuf* alphaStore = nullptr;
    IgcSymmetry sym;
    int firstPlane = 0;
};

// The alias store is built on a non-const pointer. Constness is restored by MakeView returning an
// IrsRasConst. An empty handle is refused in Store.
IrsBuf* StoreOf(IrsRasConst const& src)
{
    return const_cast<IrsBuf*>(&IrsDerive_detail::Store(src));
}

// The view of rect (handle coordinates) of src's store, placed so that it
// starts where rect does.
IrsRasConst MakeView(IrsRasConst const& src, IgcRect const& rect, View const& v)
{
    IrsBuf* const store = StoreOf(src);
    // Adding the offset turns handle coordinates into store coordinates: a corner at (10, 10) with
    // offset (-10, -10) is store pixel (0, 0).
    IgcRect const storeRect = IgcRect::FromCorners(rect.mn() + src.offset(), rect.mx() + src.offset());
    IrsRasConst h(IgcSmartPointerConst<IrsBuf>(IrsBuf_Alias::CreateOptimum(
        store, v.pt, v.cs, storeRect, v.alphaOverride, v.alphaStore, v.sym, v.firstPlane)));
    h.pos(rect.mn());
    return h;
}

View Plain(IrsRasConst const& src)
{
    View v;
    v.pt = IrsDerive_detail::Store(src).pixelType();
    return v;
}

// Rebuilds the handle as writable over the same store, copying no pixels. Only the overloads
// taking an IrsRas call it, so write access is never gained from a const handle.
IrsRas Writable(IrsRasConst const& h)
{
    return Handle(h.bufConst(), h.rect(), h.offset(), h.scale());
}

}  // namespace

IrsRasConst IrsAliasAlphaEnabled(IrsRasConst const& src, bool enable)
{
    IrsBuf const& store = IrsDerive_detail::Store(src);
    View v = Plain(src);
    // An override is needed only when the state changes: enabling alpha that is already enabled
    // gives a plain view and allocates no plane.
    v.alphaOverride = store.alphaEnabled() != enable;
    // The view's own plane: held here until the alias takes its reference.
    IgcSmartPointer<IrsBuf> plane;
    if (v.alphaOverride && enable) {
        plane = IrsBuf_Raster::Create(IrsSpec(store.alphaPixelType(), src.rect(), src.scale()), store.allocator(),
                                      IgcXY(0, 0));
        v.alphaStore = plane.get();
    }
    return MakeView(src, src.rect(), v);
}

IrsRasConst IrsAliasColorSpace(IrsRasConst const& src, IgcSmartPointer<VccColorSpace> const& cs)
{
    View v = Plain(src);
    // A null cs leaves the view exactly as Plain made it.
    v.cs = cs;
    return MakeView(src, src.rect(), v);
}

IrsRasConst IrsAliasRect(IrsRasConst const& src, IgcRect const& rect)
{
    return MakeView(src, rect, Plain(src));
}

IrsRasConst IrsAliasPun(IrsRasConst const& src, IrsPixelType pt)
{
    View v = Plain(src);
    // Only the type label changes; no sample is converted.
    v.pt = pt;
    return MakeView(src, src.rect(), v);
}

IrsRasConst IrsAliasInvertMatte(IrsRasConst const& src)
{
    View v = Plain(src);
    v.pt.invert();
    return MakeView(src, src.rect(), v);
}

IrsRasConst IrsAliasSymmetry(IrsRasConst const& src, IgcSymmetry const& sym)
{
    View v = Plain(src);
    v.sym = sym;
    return MakeView(src, src.rect(), v);
}

IrsRasConst IrsAliasSlice(IrsRasConst const& src, IrsPixelType pt, int firstPlane)
{
    View v = Plain(src);
    // A matte slice of colour would otherwise show the colour's alpha.
    v.alphaOverride = pt.group() == Irs::CG_Matte && v.pt.group() != Irs::CG_Matte;
    // Must follow the group test above, which needs the source's type in v.pt. Assigned earlier,
    // both sides would test the same group and the override would never be set.
    v.pt = pt;
    v.firstPlane = firstPlane;
    return MakeView(src, src.rect(), v);
}

IrsRas IrsAliasAlphaEnabled(IrsRas const& src, bool enable)
{
    // The cast selects the const overload; without it this function would call itself without end.
    return Writable(IrsAliasAlphaEnabled(static_cast<IrsRasConst const&>(src), enable));
}

IrsRas IrsAliasColorSpace(IrsRas const& src, IgcSmartPointer<VccColorSpace> const& cs)
{
    return Writable(IrsAliasColorSpace(static_cast<IrsRasConst const&>(src), cs));
}

IrsRas IrsAliasRect(IrsRas const& src, IgcRect const& rect)
{
    return Writable(IrsAliasRect(static_cast<IrsRasConst const&>(src), rect));
}

IrsRas IrsAliasPun(IrsRas const& src, IrsPixelType pt)
{
    return Writable(IrsAliasPun(static_cast<IrsRasConst const&>(src), pt));
}

IrsRas IrsAliasInvertMatte(IrsRas const& src)
{
    return Writable(IrsAliasInvertMatte(static_cast<IrsRasConst const&>(src)));
}

IrsRas IrsAliasSymmetry(IrsRas const& src, IgcSymmetry sym)
{
    return Writable(IrsAliasSymmetry(static_cast<IrsRasConst const&>(src), sym));
}

IrsRas IrsAliasSlice(IrsRas const& src, IrsPixelType pt, int firstPlane)
{
    return Writable(IrsAliasSlice(static_cast<IrsRasConst const&>(src), pt, firstPlane));
}
