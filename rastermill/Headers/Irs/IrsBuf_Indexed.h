#pragma once
// IrsBuf_Indexed: the store of palette images. Every pixel is one unsigned
// index (1, 2, 4, 8 or 16 bits) in one packed plane with the normal
// increments; the colour map is another store one row high whose pixel
// (i, 0) is entry i, shared with whoever else holds it.
//
// The store's own operations (access, fill, one-pixel set and get,
// reorientation) work on indexes; the expanded queries (pixelTypeX_,
// alphaPixelTypeX_, hasAlphaX_, alphaEnabled_, colorSpace_ and the getX
// reads) answer for the colour an index selects, through the colour map.
// No lock of its own: callers order writes to a shared store.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcBitPtr.h"
#include "Igc/IgcBufBase.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsBufP.h"
#include "Irs/IrsContentsFlag.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class IrsBuf_Indexed : public IrsBuf {
public:
    IGC_ALLOC_POOL_DECLARE

    // Of the IrsSpec only the pixel type and the rectangle's size count. The
    // map must be one row of 1 to 2^depth entries; its pixel type and kind
    // are not examined.
    static IgcSmartPointer<IrsBuf_Indexed> Create(IrsSpec const& spec, IrsBuf const* cmap,
                                                  IgcSmartPointer<IgcAllocator> allocator);
    IrsBuf_Indexed(IrsSpec const& spec, IrsBuf const* cmap, IgcSmartPointer<IgcAllocator> allocator);

    bool hasContentsFlag() const noexcept { return contentsD.get(); }
    void hasContentsFlag(bool b) noexcept { contentsD.set(b); }

    // ---- Addressing, no range test.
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

    // The origin moved to pixel u, the row step first.
    template <class P>
    void pixel_inline(P& p, IgcUnitSquare const& u)
    {
        buf_(p);
        p += std::ptrdiff_t(u.y) * incsD.y;
        p += std::ptrdiff_t(u.x) * incsD.x;
    }
    template <class P>
    void pixel_inline(P& p, IgcUnitSquare const& u) const
    {
        buf_(p);
        p += std::ptrdiff_t(u.y) * incsD.y;
        p += std::ptrdiff_t(u.x) * incsD.x;
    }

protected:
    ~IrsBuf_Indexed() override;

private:

    void init_(IrsSpec const& spec, IrsBuf const* cmap);

    // ---- The virtual interface.
    bool canMutateRasterize_() const override { return true; }
    bool canMutateRasterizePlusAlpha_() const override { return false; }
    bool canMutateIncs_() const override { return false; }
    bool canMutatePremul_() const override { return false; }
    bool canMutateAlphaEnabled_() const override { return false; }
    bool canMutateColorSpace_() const override { return false; }
    bool canMutateInvertMatte_() const override { return false; }
    bool canMutatePun_() const override { return false; }
    bool canMutateSymmetry_() const override { return true; }
    void mutateRasterize_() override {}
    void mutateSymmetry_(IgcSymmetry const& s) override;
    ValueCase valueCase_() const override { return Raster; }
    bool hasContents_() const override { return hasContentsFlag(); }
    void setHasContents_() override { hasContentsFlag(true); }
    bool alphaHasContents_() const override { return true; }
    void setAlphaHasContents_() override {}
    void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override;
    void unaccess_(IrsAccessBase_*) const override {}
    IrsPixelType const& pixelType_() const override { return pixelTypeD; }
    IrsPixelType const& pixelTypeX_() const override { return cmapD->pixelType(); }
    IrsPixelType alphaPixelType_() const override { return pixelTypeD.assocAlphaPixelType(); }
    IrsPixelType alphaPixelTypeX_() const override { return cmapD->alphaPixelType(); }
    IgcXY dim_() const override { return dimD; }
    bool hasAlpha_() const override { return false; }
    bool hasAlphaX_() const override { return cmapD->hasAlpha(); }
    ValueCase alphaValueCase_() const override { return Raster; }
    bool canClone_() const override { return true; }
    bool alphaEnabled_() const override { return cmapD->alphaEnabled(); }
    IgcXY incs_() const override { return incsD; }
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override;
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return cmapD->colorSpace(); }
    int bufSize_() const override;
    int byteCost_() const override { return bufSize_(); }
    int maxByteCost_() const override { return bufSize_(); }
    // The colour map counts only while no one else holds it.
    int64_t heldBytes_() const noexcept override
    {
        return int64_t{sizeof(IrsBuf_Indexed)} + HeldBlockBytes(physicalBufD.get()) + SoleStoreBytes(cmapD.get());
    }
    void fill_(IgcRect const& r, IrsBufSolid const& v) override;
    IgcSmartPointer<IrsBuf> cmap_() const override { return IgcSmartPointer<IrsBuf>(const_cast<IrsBuf*>(cmapD.get())); }
    void cmap_(IrsBuf* map) override { cmapD = map; }
    IgcSmartPointer<IgcBufBase> igcBuf_() const override { return physicalBufD; }
    IgcSmartPointer<IgcAllocator> const& allocator_() const override { return allocatorD; }
    // The store keeps the allocator its plane came from.
    void allocator_(IgcSmartPointer<IgcAllocator>) override {}
    void test_checkInvariants_() const override {}
    void test_asciiDump_(std::ostream& os, char const* title) const override;
    std::ostream& implement_ostream_(std::ostream& os) const override;
    void set_(IgcUnitSquare p, IrsBufSolid const& v) override;
    void set_(IgcUnitSquare p, IrsBufSolid1 const& v, int comp) override;
    void get_(IgcUnitSquare p, IrsBufSolid& v) const override;
    void get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override;

    // ---- Fields (the dumps print these names).
    IrsPixelType pixelTypeD;
    IgcSmartPointerConst<IrsBuf> cmapD;
    IgcXY dimD;
    IgcXY incsD;
    IgcSmartPointer<IgcAllocator> allocatorD;
    IgcSmartPointer<IgcBufBase> physicalBufD;
    IrsBufP bufpD;
    IrsContentsFlag contentsD;
};
