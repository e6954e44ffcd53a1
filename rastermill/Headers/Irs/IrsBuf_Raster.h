#pragma once
// IrsBuf_Raster: the plain in-memory store. The samples of one pixel type lie
// in a single plane reached from an origin through two increments (either
// may be negative); there is no alpha plane, and the alpha reads as one.
//
// The memory is a counted block of the store's own, or the caller's, which
// the caller keeps alive and frees. In-place changes relabel fields (pixel
// type, colour space, premultiplication, matte inversion, symmetry) and never
// move a sample. No lock of its own: readers may share a store, writers are
// serialised by their callers.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcBitPtr.h"
#include "Igc/IgcBufBase.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsBufP.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsContentsFlag.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class IrsBuf_Raster : public IrsBuf {
public:
    IGC_ALLOC_POOL_DECLARE

    // An increment of 0 asks for the normal increments. Without memory the
    // store allocates its block (through the allocator when there is one);
    // memory, when given, names pixel (0, 0) whatever the signs of the
    // increments, and the store counts as having contents at once.
    static IgcSmartPointer<IrsBuf_Raster> Create(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator,
                                                 IgcXY incs);
    static IgcSmartPointer<IrsBuf_Raster> Create(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory);

    IrsBuf_Raster(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs);
    IrsBuf_Raster(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory);

    // ---- The origin in the form of the data type; nothing checks the form.
    void buf_(IgcBitPtr<1>& p) { p = bufpD.b1(); }
    void buf_(IgcBitPtr<2>& p) { p = bufpD.b2(); }
    void buf_(IgcBitPtr<4>& p) { p = bufpD.b4(); }
    void buf_(IgcUChar*& p) { p = bufpD.c(); }
    void buf_(IgcUShort*& p) { p = bufpD.s(); }
    void buf_(double*& p) { p = bufpD.d(); }
    void buf_(IgcBitPtrConst<1>& p) const { p = bufpD.b1(); }
    void buf_(IgcBitPtrConst<2>& p) const { p = bufpD.b2(); }
    void buf_(IgcBitPtrConst<4>& p) const { p = bufpD.b4(); }
    void buf_(IgcUChar const*& p) const { p = bufpD.c(); }
    void buf_(IgcUShort const*& p) const { p = bufpD.s(); }
    void buf_(double const*& p) const { p = bufpD.d(); }

    // The origin moved to component 0 of pixel u; no range test.
    template <class P>
    void pixel_inline(P& p, IgcUnitSquare const& u)
    {
        buf_(p);
        Step_(p, u, incsD);
    }
    template <class P>
    void pixel_inline(P& p, IgcUnitSquare const& u) const
    {
        buf_(p);
        Step_(p, u, incsD);
    }

    bool hasContentsFlag() const noexcept { return contents_.get(); }
    void hasContentsFlag(bool b) noexcept { contents_.set(b); }

protected:
    ~IrsBuf_Raster() override;

    void init_(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs, IrsBufP const* memory);
    // The plane's set-up and release, shared with the other store over one
    // plane.
    void initPlane_(IrsPixelType const& pt, IgcRect const& r, IgcXY incs, IrsBufP const* memory);
    void releasePlane_() noexcept;

    // y step first, then x, each 64-bit.
    template <class P>
    static void Step_(P& p, IgcUnitSquare const& u, IgcXY incs)
    {
        p += std::ptrdiff_t(u.y) * incs.y;
        p += std::ptrdiff_t(u.x) * incs.x;
    }

private:

    // ---- The virtual interface.
    bool canMutateRasterize_() const override { return true; }
    bool canMutateRasterizePlusAlpha_() const override { return false; }
    bool canMutateIncs_() const override { return false; }
    bool canMutatePremul_() const override;
    bool canMutateAlphaEnabled_() const override { return false; }
    bool canMutateColorSpace_() const override { return true; }
    bool canMutateInvertMatte_() const override;
    bool canMutatePun_() const override { return true; }
    bool canMutateSymmetry_() const override { return true; }
    void mutateRasterize_() override {}
    void mutatePremul_(bool premul) override;
    void mutateColorSpace_(IgcSmartPointer<VccColorSpace> cs) override { colorSpaceD = cs; }
    void mutateInvertMatte_() override;
    void mutatePun_(IrsPixelType const& pt) override { pixelTypeD = pt; }
    void mutateSymmetry_(IgcSymmetry const& s) override;
    void mutateDecode_() override {}
    ValueCase valueCase_() const override;
    bool hasContents_() const override { return hasContentsFlag(); }
    void setHasContents_() override { hasContentsFlag(true); }
    bool alphaHasContents_() const override { return true; }
    void setAlphaHasContents_() override {}
    void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override;
    void accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                      IgcXY& incsOut) const override;
    void unaccess_(IrsAccessBase_*) const override {}
    void unaccessAlpha_(IrsAccessBase_*) const override {}
    IrsPixelType const& pixelType_() const override { return pixelTypeD; }
    IgcXY dim_() const override { return dimD; }
    bool hasAlpha_() const override { return false; }
    ValueCase alphaValueCase_() const override { return One; }
    void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v) override;
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override;
    bool canClone_() const override { return true; }
    bool alphaEnabled_() const override { return false; }
    IgcXY incs_() const override { return incsD; }
    IgcXY alphaIncs_() const override { return IgcXY(0, 0); }
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override;
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return colorSpaceD; }
    int bufSize_() const override;
    int byteCost_() const override { return bufSize_(); }
    int maxByteCost_() const override { return bufSize_(); }
    int64_t heldBytes_() const noexcept override
    {
        return int64_t{sizeof(IrsBuf_Raster)} + HeldBlockBytes(physicalBufD.get());
    }
    void fill_(IgcRect const& r, IrsBufSolid const& v) override;
    IgcSmartPointer<IgcBufBase> igcBuf_() const override { return physicalBufD; }
    IgcSmartPointer<IgcAllocator> const& allocator_() const override { return allocatorD; }
    // The store keeps the allocator its block came from.
    void allocator_(IgcSmartPointer<IgcAllocator>) override {}
    void test_checkInvariants_() const override {}
    void test_asciiDump_(std::ostream& os, char const* title) const override;
    std::ostream& implement_ostream_(std::ostream& os) const override;
    void set_(IgcUnitSquare p, IrsBufSolid const& v) override;
    void set_(IgcUnitSquare p, IrsBufSolid1 const& v, int comp) override;
    void get_(IgcUnitSquare p, IrsBufSolid& v) const override;
    void get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override;
    void alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v) override;
    void alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const override;

    // The plane of a raster with alpha plane is reached through the front
    // end's work done by hand (see IrsBuf_RasterAlpha::accessAlpha_).
    friend class IrsBuf_RasterAlpha;

    // ---- Fields.
    IrsPixelType pixelTypeD;
    IgcSmartPointer<VccColorSpace> colorSpaceD;
    IgcXY dimD;
    IgcXY incsD;
    IgcSmartPointer<IgcAllocator> allocatorD;
    IgcSmartPointer<IgcBufBase> physicalBufD;
    IrsBufP bufpD;
    IrsContentsFlag contents_;
};
