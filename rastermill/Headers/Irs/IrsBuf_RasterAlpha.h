#pragma once
// IrsBuf_RasterAlpha: colour pixels with an alpha of their own. The colour
// plane is laid out and written exactly as a raster store's plane, in this
// object's own fields; beside it lies a separate alpha plane, a raster store
// of the colour type's alpha type, made with the store and never replaced.
// The store starts opaque: construction fills the alpha plane with one.
//
// Alpha operations go to the plane. Premultiplication is the one operation
// across both planes: it rewrites the colour samples by their alpha and
// switches the pixel type to its twin. No lock of its own, as the raster
// store.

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

class IrsBuf_Raster;

class IrsBuf_RasterAlpha : public IrsBuf {
public:
    IGC_ALLOC_POOL_DECLARE

    // Increments of 0 ask for the normal ones, decided for each plane. With
    // an allocator both planes take new blocks from it.
    static IgcSmartPointer<IrsBuf_RasterAlpha> Create(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator,
                                                      IgcXY incs, IgcXY alphaIncs);
    // Caller memory for either plane (null: a new block from the engine
    // heap). Caller alpha memory is overwritten with one.
    static IgcSmartPointer<IrsBuf_RasterAlpha> Create(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory,
                                                      IgcXY alphaIncs, IrsBufP const* alphaMemory);
    // The plane's set-up and release, shared with the other store over one
    // plane.
    void initPlane_(IrsPixelType const& pt, IgcRect const& r, IgcXY incs, IrsBufP const* memory);
    void releasePlane_() noexcept;

    // With an allocator, alphaMemory is not used; memory always is.
    IrsBuf_RasterAlpha(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                       IrsBufP const* memory, IgcXY alphaIncs, IrsBufP const* alphaMemory);

    // ---- The colour origin in the form of the data type.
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

    // Colour component 0 of pixel u; no range test.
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
    // Alpha component 0 of pixel u; no range test.
    void alpha_pixel_inline(IgcBitPtrConst<1>& p, IgcUnitSquare const& u) const;
    void alpha_pixel_inline(IgcBitPtrConst<2>& p, IgcUnitSquare const& u) const;
    void alpha_pixel_inline(IgcBitPtrConst<4>& p, IgcUnitSquare const& u) const;
    void alpha_pixel_inline(IgcUChar const*& p, IgcUnitSquare const& u) const;
    void alpha_pixel_inline(IgcUShort const*& p, IgcUnitSquare const& u) const;
    void alpha_pixel_inline(double const*& p, IgcUnitSquare const& u) const;

    bool hasContentsFlag() const noexcept { return contents_.get(); }
    void hasContentsFlag(bool b) noexcept { contents_.set(b); }

    // Every colour sample multiplied by (divided by) its pixel's alpha, and
    // the pixel type switched to its twin; nothing when the type already is
    // (is not) premultiplied. A type without twin, or a map without a rule,
    // is refused before anything changes.
    void premulBuf();
    void unpremulBuf();

protected:
    ~IrsBuf_RasterAlpha() override;

    void init_(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs, IrsBufP const* memory,
               IgcXY alphaIncs, IrsBufP const* alphaMemory);

    template <class P>
    static void Step_(P& p, IgcUnitSquare const& u, IgcXY incs)
    {
        p += std::ptrdiff_t(u.y) * incs.y;
        p += std::ptrdiff_t(u.x) * incs.x;
    }

private:

    IrsBuf_Raster* alphaPlane_() const;
    template <class P>
    void AlphaPixel_(P& p, IgcUnitSquare const& u) const;
    template <bool Multiply>
    void scaleByAlpha_();

    // ---- The virtual interface.
    bool canMutateRasterize_() const override { return true; }
    bool canMutateRasterizePlusAlpha_() const override { return true; }
    bool canMutateIncs_() const override { return false; }
    bool canMutatePremul_() const override { return true; }
    bool canMutateAlphaEnabled_() const override { return false; }
    bool canMutateColorSpace_() const override { return true; }
    bool canMutateInvertMatte_() const override { return false; }
    bool canMutatePun_() const override { return true; }
    bool canMutateSymmetry_() const override;
    void mutateRasterize_() override {}
    void mutateRasterizePlusAlpha_() override {}
    void mutatePremul_(bool premul) override;
    void mutateColorSpace_(IgcSmartPointer<VccColorSpace> cs) override { colorSpaceD = cs; }
    void mutatePun_(IrsPixelType const& pt) override { pixelTypeD = pt; }
    void mutateSymmetry_(IgcSymmetry const& s) override;
    ValueCase valueCase_() const override;
    bool hasContents_() const override { return hasContentsFlag(); }
    void setHasContents_() override { hasContentsFlag(true); }
    bool alphaHasContents_() const override;
    void setAlphaHasContents_() override;
    void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override;
    void accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                      IgcXY& incsOut) const override;
    void unaccess_(IrsAccessBase_*) const override {}
    void unaccessAlpha_(IrsAccessBase_* rec) const override;
    IrsPixelType const& pixelType_() const override { return pixelTypeD; }
    IrsPixelType alphaPixelType_() const override;
    IgcXY dim_() const override { return dimD; }
    bool hasAlpha_() const override { return alphaValueCase_() != One; }
    ValueCase alphaValueCase_() const override;
    void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v) override;
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override;
    bool canClone_() const override { return true; }
    bool alphaEnabled_() const override { return true; }
    IgcSmartPointer<IrsBuf> alphaBuf_() override { return alphaD; }
    IgcXY incs_() const override { return incsD; }
    IgcXY alphaIncs_() const override;
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override;
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return colorSpaceD; }
    int bufSize_() const override;
    int byteCost_() const override;
    int maxByteCost_() const override;
    int64_t heldBytes_() const noexcept override;
    void fill_(IgcRect const& r, IrsBufSolid const& v) override;
    IgcSmartPointer<IgcBufBase> igcBuf_() const override { return physicalBufD; }
    IgcSmartPointer<IgcAllocator> const& allocator_() const override { return allocatorD; }
    void allocator_(IgcSmartPointer<IgcAllocator>) override {}
    void test_checkInvariants_() const override;
    void test_asciiDump_(std::ostream& os, char const* title) const override;
    std::ostream& implement_ostream_(std::ostream& os) const override;
    void set_(IgcUnitSquare p, IrsBufSolid const& v) override;
    void set_(IgcUnitSquare p, IrsBufSolid1 const& v, int comp) override;
    void get_(IgcUnitSquare p, IrsBufSolid& v) const override;
    void get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override;
    void alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v) override;
    void alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const override;
    void alphaSet2_(IgcUnitSquare p, IrsBufSolid const& v) override;
    void alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const override;

    // ---- Fields.
    IrsPixelType pixelTypeD;
    IgcSmartPointer<VccColorSpace> colorSpaceD;
    IgcXY dimD;
    IgcXY incsD;
    IgcSmartPointer<IgcAllocator> allocatorD;
    IgcSmartPointer<IgcBufBase> physicalBufD;
    IrsBufP bufpD;
    IgcSmartPointer<IrsBuf> alphaD;  // always an IrsBuf_Raster
    IrsContentsFlag contents_;
};
