// The raster store with alpha plane: creation, the colour plane, the alpha
// plane's operations, relabelling and the dumps. The premultiplication
// passes live in IrsBuf_RasterAlphaPremul.cpp.

#include "Irs/IrsBuf_RasterAlpha.h"

#include "IrsBufClone.h"
#include "IrsBuf_RasterPlane.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBuf_Raster.h"

#include <ostream>
#include <utility>

using namespace IrsRasterPlane_detail;

// Holds colour samples in a plane of its own and alpha in a nested plain raster, alphaD, built
// from the associated alpha pixel type. Construction creates the alpha plane first and fills it
// with one, so the raster starts opaque, then sets up the colour plane. Colour work goes through
// the plane steps shared with the plain raster, and alpha work is forwarded to alphaD. The planes
// cover the same rectangle but keep separate increments, origins and contents flags, so a symmetry
// must reach both and the byte costs are sums.
IGC_ALLOC_POOL_DEFINE(IrsBuf_RasterAlpha);

// ---- Creation and lifetime.

IgcSmartPointer<IrsBuf_RasterAlpha> IrsBuf_RasterAlpha::Create(IrsSpec const& spec,
                                                               IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                                                               IgcXY alphaIncs)
{
    return IgcSmartPointer<IrsBuf_RasterAlpha>(
        new IrsBuf_RasterAlpha(spec, std::move(allocator), incs, nullptr, alphaIncs, nullptr));
}

// Passes no allocator. Memory given for either plane must point at that plane's pixel (0, 0),
// whatever the signs of its increments.
IgcSmartPointer<IrsBuf_RasterAlpha> IrsBuf_RasterAlpha::Create(IrsSpec const& spec, IgcXY incs,
                                                               IrsBufP const* memory, IgcXY alphaIncs,
                                                               IrsBufP const* alphaMemory)
{
    return IgcSmartPointer<IrsBuf_RasterAlpha>(
        new IrsBuf_RasterAlpha(spec, nullptr, incs, memory, alphaIncs, alphaMemory));
}

IrsBuf_RasterAlpha::IrsBuf_RasterAlpha(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                                       IrsBufP const* memory, IgcXY alphaIncs, IrsBufP const* alphaMemory)
{
    init_(spec, std::move(allocator), incs, memory, alphaIncs, alphaMemory);
}

void IrsBuf_RasterAlpha::init_(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                               IrsBufP const* memory, IgcXY alphaIncs, IrsBufP const* alphaMemory)
{
    IrsPixelType const pt = spec.pixelType();
    // The data type first: a float matte is refused for its data type.
    if (!TypeIsSupported(pt.datatype()))
        ThrowUnsupported("Unsupported IgcDataTypeId", IgcWhere::CreateRaw("IrsBuf_RasterAlpha.cpp", 28));
    if (!pt.hasAlpha() || pt.isIndexed())
        ThrowUnsupported("Unexpected IrsPixeltype", IgcWhere::CreateRaw("IrsBuf_RasterAlpha.cpp", 30));
    allocatorD = std::move(allocator);

    // Copying the spec keeps the rectangle, so both planes have the same size and one bounds test
    // serves both.
    IrsSpec alphaSpec = spec;
    alphaSpec.pixelType(pt.assocAlphaPixelType());
    // alphaMemory counts only without an allocator. The first Create with a null allocator also
    // takes the second branch, with null alphaMemory.
    IgcSmartPointer<IrsBuf> const plane =
        allocatorD ? new IrsBuf_Raster(alphaSpec, allocatorD, alphaIncs)
                   : new IrsBuf_Raster(alphaSpec, alphaIncs, alphaMemory);
    alphaD = plane;
    IrsBufSolid one;
    one.setOne(alphaSpec.pixelType().map());
    // Runs for caller-supplied alpha memory too, so whatever it held is overwritten.
    plane->fill(plane->rdim(), one);

    initPlane_(pt, spec.rect(), incs, memory);
}

IrsBuf_RasterAlpha::~IrsBuf_RasterAlpha()
{
    alphaD = nullptr;
    releasePlane_();
}

// The cast is unchecked and holds because init_ puts an IrsBuf_Raster in alphaD. The result is not
// const, which lets the const accessAlpha_ mark contents and hand out writable samples.
IrsBuf_Raster* IrsBuf_RasterAlpha::alphaPlane_() const
{
    return static_cast<IrsBuf_Raster*>(alphaD.get());
}

// ---- Addressing the alpha plane.

template <class P>
void IrsBuf_RasterAlpha::AlphaPixel_(P& p, IgcUnitSquare const& u) const
{
    // Steps by the alpha plane's own increments, which may differ from the colour plane's. There
    // is no bounds check and no inversion, so the caller gets the sample as stored.
    IrsBuf_Raster const* a = alphaPlane_();
    a->buf_(p);
    Step_(p, u, a->incsD);
}

// The overloads differ only in pointer type; the caller must use the one that fits the alpha
// plane's data type.
void IrsBuf_RasterAlpha::alpha_pixel_inline(IgcBitPtrConst<1>& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
void IrsBuf_RasterAlpha::alpha_pixel_inline(IgcBitPtrConst<2>& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
void IrsBuf_RasterAlpha::alpha_pixel_inline(IgcBitPtrConst<4>& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
void IrsBuf_RasterAlpha::alpha_pixel_inline(IgcUChar const*& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
void IrsBuf_RasterAlpha::alpha_pixel_inline(IgcUShort const*& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
void IrsBuf_RasterAlpha::alpha_pixel_inline(double const*& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }

// ---- Relabelling.

bool IrsBuf_RasterAlpha::canMutateSymmetry_() const
{
    return alphaD->canMutateSymmetry();
}

// Unlike the plain raster, this rewrites the colour samples as well as the label. The early return
// keeps colour from being scaled twice. The two directions do not undo each other fully: where
// alpha is zero, colour becomes zero and stays so.
void IrsBuf_RasterAlpha::mutatePremul_(bool premul)
{
    if (pixelTypeD.isPremul() == premul)
        return;
    if (premul)
        premulBuf();
    else
        unpremulBuf();
}

void IrsBuf_RasterAlpha::mutateSymmetry_(IgcSymmetry const& s)
{
    // The colour layout is computed first and taken last, so a refusal of
    // either plane leaves the colour plane as it was.
    Layout const l = SymmetryLayout(s, dimD, incsD);
    if (alphaD)
        alphaD->mutateSymmetry(s);
    l.apply(pixelTypeD, dimD, incsD, bufpD);
}

// ---- Queries.

Irs::ValueCase IrsBuf_RasterAlpha::valueCase_() const
{
    if (incsD == IgcXY(0, 0) && pixelTypeD.isIndexed())
        return Solid;
    return PlaneValueCase(pixelTypeD, incsD, bufpD);
}

IrsPixelType IrsBuf_RasterAlpha::alphaPixelType_() const
{
    return alphaD->pixelType();
}

Irs::ValueCase IrsBuf_RasterAlpha::alphaValueCase_() const
{
    return alphaD->valueCase();
}

// Tells of the alpha plane only; the colour plane has its own flag.
bool IrsBuf_RasterAlpha::alphaHasContents_() const
{
    return alphaD->hasContents();
}

void IrsBuf_RasterAlpha::setAlphaHasContents_()
{
    alphaD->setHasContents();
}

IgcXY IrsBuf_RasterAlpha::alphaIncs_() const
{
    return alphaD->incs();
}

// Counts the colour plane alone; byteCost_ adds the alpha plane.
int IrsBuf_RasterAlpha::bufSize_() const
{
    return CalcBufSize(pixelTypeD, rdim(), incsD);
}

int IrsBuf_RasterAlpha::byteCost_() const
{
    // Added in 64 bits, because two int sizes such as 1.5 and 1 billion bytes exceed the int range
    // together.
    return IgcMath_detail::Narrow(int64_t(bufSize_()) + alphaD->byteCost());
}

int IrsBuf_RasterAlpha::maxByteCost_() const
{
    return IgcMath_detail::Narrow(int64_t(CalcBufSize(pixelTypeD, rdim(), incsD)) + alphaD->maxByteCost());
}

// Covers this object, its colour block and all that the alpha raster holds. The sum stays in 64
// bits and needs no narrowing.
int64_t IrsBuf_RasterAlpha::heldBytes_() const noexcept
{
    return int64_t{sizeof(IrsBuf_RasterAlpha)} + HeldBlockBytes(physicalBufD.get()) + alphaD->heldBytes();
}

void IrsBuf_RasterAlpha::test_checkInvariants_() const
{
    alphaD->test_checkInvariants();
}

// ---- Direct access.

void IrsBuf_RasterAlpha::access_(IrsAccessBase_*, IgcRect const&, IgcXY pos, void* ptrOut, IgcXY& incsOut) const
{
    PlaneAccess(pixelTypeD, bufpD, incsD, pos, ptrOut);
    incsOut = incsD;
}

void IrsBuf_RasterAlpha::accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                                      IgcXY& incsOut) const
{
    // What the plane's own access front end does: a raster needs no
    // rasterizing, and a write marks it as having contents.
    IrsBuf_Raster* a = alphaPlane_();
    // Done before access_ below, so the pointer and increments handed out describe the plane after
    // any change. The colour plane's contents flag is not touched.
    if (rec->isWrite()) {
        if (!rec->isSolid())
            a->mutateRasterize();
        a->setHasContents();
    }
    a->access_(rec, rect, pos, ptrOut, incsOut);
}

// Ends the access on the same plane that accessAlpha_ opened it on.
void IrsBuf_RasterAlpha::unaccessAlpha_(IrsAccessBase_* rec) const
{
    alphaPlane_()->unaccess_(rec);
}

// ---- The alpha plane.

void IrsBuf_RasterAlpha::alphaFill_(IgcRect const& r, IrsBufSolid1 const& v)
{
    // Every component of a three-component alpha takes the one value.
    IrsPixelType const at = alphaD->pixelType();
    // Starts zeroed, so components beyond the alpha type's count hold a defined value.
    IrsBufSolid w = IrsBufSolid();
    for (int k = 0; k < at.numComps(); ++k)
        w.copyFrom(v, at.datatype(), k);
    alphaD->fill(r, w);
}

void IrsBuf_RasterAlpha::alphaFill_(IgcRect const& r, IrsBufSolid const& v)
{
    alphaD->fill(r, v);
}

// Writes component 0 only, so the others of a three-component alpha keep their values, unlike
// alphaFill_. A position outside is ignored, and the test comes first so that a miss does not mark
// the alpha plane as having contents.
void IrsBuf_RasterAlpha::alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v)
{
    if (!rdim().includes(p))
        return;
    setAlphaHasContents_();
    alphaD->set(p, v, 0);
}

// Same bounds rule as alphaSet_, but every alpha component is written.
void IrsBuf_RasterAlpha::alphaSet2_(IgcUnitSquare p, IrsBufSolid const& v)
{
    if (!rdim().includes(p))
        return;
    setAlphaHasContents_();
    alphaD->set(p, v);
}

// Reads component 0 only. Outside the raster v is left unchanged, so the caller cannot tell a miss
// from a hit by the result.
void IrsBuf_RasterAlpha::alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const
{
    if (rdim().includes(p))
        alphaD->get(p, v, 0);
}

void IrsBuf_RasterAlpha::alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const
{
    if (rdim().includes(p))
        alphaD->get(p, v);
}

// ---- Colour pixels.

IRS_RASTER_PLANE_PIXEL_ACCESSORS(IrsBuf_RasterAlpha)
IRS_RASTER_PLANE_LIFETIME(IrsBuf_RasterAlpha)

// ---- Dumps.

void IrsBuf_RasterAlpha::test_asciiDump_(std::ostream& os, char const* title) const
{
    using std::endl;
    os << endl << endl << "ASCII DUMP OF IrsBuf_RasterAlpha: " << (title ? title : "") << endl;
    DumpFields(os, pixelTypeD, dimD, incsD, allocatorD.get(), physicalBufD.get(), bufpD);
    os << "alphaD (ptr):  " << static_cast<void const*>(alphaD.get()) << endl;
    os << "hasContentsFlag():  " << int(hasContentsFlag()) << endl;
    DumpPixels(os, this);
    os << endl << "Alpha follows as complete separate dump" << endl;
    // The nested raster prints its own heading, size, increments and pixels under the same title,
    // so both layouts can be compared.
    alphaD->test_asciiDump(os, title);
    os << endl;
}

// Lists the colour samples only; alpha appears in test_asciiDump_.
std::ostream& IrsBuf_RasterAlpha::implement_ostream_(std::ostream& os) const
{
    os << "### IrsBuf_RasterAlpha dump:" << std::endl << "All pixels:" << std::endl;
    return ListPixels(os, this, rdim());
}

// ---- Clone: both planes fresh, the alpha one everywhere; colour and alpha
// converted only when the colour plane has contents.

IgcSmartPointer<IrsBuf> IrsBuf_RasterAlpha::clone_(IrsSpec const& spec) const
{
    // Zero increments give both planes the normal layout, whatever the layout here. A spec without
    // alpha is refused by init_, so this clone cannot be used to drop the alpha plane.
    IgcSmartPointer<IrsBuf> const c(Create(spec, allocator_(), IgcXY(0, 0), IgcXY(0, 0)));
    if (hasContents_())
        IrsClone_detail::ConvertInto(*this, c, spec);
    return c;
}
