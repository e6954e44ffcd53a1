#pragma once
// IrsBuf_Alias: a store that owns no pixels and shows another store (the
// shown store) through a changed view: another pixel type or colour space,
// a rectangle of it (the store rect), turned or flipped by one of the eight
// symmetries, starting at a later component of each pixel (the first
// plane), or with its alpha taken from a separate alpha store (the alpha
// override). Reads and writes reach the shown store's pixels; direct access
// hands out its own memory with turned increments.
//
// Alias coordinates run over (0,0)-dimD: the store rect turned about its
// centre, then moved so that its minimum corner is (0,0). invTransformD
// carries alias coordinates back to the shown store's.
//
// The open direct accesses of every alias are kept in lists guarded by the
// one process-wide lock IrsBuf_AliasAccLock, which does not nest; it is held
// only to link or unlink a record, never while the shown store is reached.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcSymmetry.h"
#include "Irs/IrsBuf.h"

#include <iosfwd>

class IrsBuf_AliasAcc;
struct IrsBuf_AliasAcc_d {};
struct IrsBuf_AliasAcc_d_cmp {
    // The list keeps the order of opening; nothing is sorted.
    int operator()(IgcDqNode<IrsBuf_AliasAcc, IrsBuf_AliasAcc_d_cmp, IrsBuf_AliasAcc_d> const&,
                   IgcDqNode<IrsBuf_AliasAcc, IrsBuf_AliasAcc_d_cmp, IrsBuf_AliasAcc_d> const&) const noexcept
    {
        return 0;
    }
};

extern constinit IgcMutex_Static__ IrsBuf_AliasAccLock;

// One open direct access through an alias: the record used on the shown
// store, found again by the address of the caller's record.
class IrsBuf_AliasAcc : public IgcDqNode<IrsBuf_AliasAcc, IrsBuf_AliasAcc_d_cmp, IrsBuf_AliasAcc_d>,
                        public IgcAllocPoolCDT {
public:
    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    IrsBuf_AliasAcc(IrsAccessBase_ const* key, bool write, bool solid, bool alpha) noexcept
        : accessD(write, solid, alpha), keyD(key) {}
    ~IrsBuf_AliasAcc() override = default;

    class Record : public IrsAccessBase_ {
    public:
        Record(bool write, bool solid, bool alpha) noexcept : IrsAccessBase_(write, solid, alpha) {}
    };

    Record accessD;
    IrsAccessBase_ const* keyD;
};

class IrsBuf_Alias : public IrsBuf {
public:
    IrsBuf_Alias(IrsBuf* store, IrsPixelType pt, IgcSmartPointer<VccColorSpace> cs, IgcRect const& storeRect,
                 bool alphaOverride, IrsBuf* alphaStore, IgcSymmetry s, int firstPlane);

    // The store itself when the view changes nothing, else an alias; a view
    // of an alias is rebuilt over the store that alias shows.
    static IgcSmartPointer<IrsBuf> CreateOptimum(IrsBuf* store, IrsPixelType pt, IgcSmartPointer<VccColorSpace> cs,
                                                 IgcRect const& storeRect, bool alphaOverride, IrsBuf* alphaStore,
                                                 IgcSymmetry s, int firstPlane);
    // Always an alias: CreateOptimum's when it is one.
    static IgcSmartPointer<IrsBuf_Alias> Create(IrsBuf* store, IrsPixelType pt, IgcSmartPointer<VccColorSpace> cs,
                                                IgcRect const& storeRect, bool alphaOverride, IrsBuf* alphaStore,
                                                IgcSymmetry s, int firstPlane);

    IgcSmartPointer<IrsBuf> const& buf() const noexcept { return bufD; }
    IgcRect const& rect() const noexcept { return rectD; }
    IgcSymmetry symmetry() const noexcept { return symmetryD; }
    int planeOffset() const noexcept { return planeOffsetD; }

protected:
    ~IrsBuf_Alias() override;

private:
    using AccList = IgcDq<IrsBuf_AliasAcc, IrsBuf_AliasAcc_d_cmp, IrsBuf_AliasAcc_d>;

    // The store position of view pixel p: the floor of its centre carried
    // back by invTransformD.
    IgcXY storePos_(IgcXY p) const;
    IgcRect storeRect_(IgcRect const& r) const;
    bool inView_(IgcUnitSquare p) const noexcept { return rdim().includes(p); }
    // Whether the view shows fewer than all of the shown store's components.
    bool partial_() const;
    // The shown store's pixel q with the view's components replaced by v's.
    void setMerged_(IgcUnitSquare q, IrsBufSolid const& v);
    void accessVia_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut,
                    bool alpha) const;
    void unaccessVia_(IrsAccessBase_* rec) const;

    // ---- The virtual interface.
    bool canMutateRasterize_() const override;
    bool canMutateRasterizePlusAlpha_() const override;
    bool canMutateIncs_() const override { return false; }
    bool canMutatePremul_() const override { return false; }
    bool canMutateAlphaEnabled_() const override;
    bool canMutateColorSpace_() const override { return false; }
    bool canMutateInvertMatte_() const override { return false; }
    bool canMutatePun_() const override { return false; }
    bool canMutateSymmetry_() const override { return false; }
    void mutateRasterize_() override;
    void mutateRasterizePlusAlpha_() override;
    void mutateIncs_(IgcXY incs) override;
    void mutateIncs_(IgcXY incs, IgcXY alphaIncs) override;
    void mutatePremul_(bool premul) override;
    void mutateAlphaEnabled_(bool enabled) override;
    void mutateColorSpace_(IgcSmartPointer<VccColorSpace> cs) override;
    void mutateInvertMatte_() override;
    void mutatePun_(IrsPixelType const& pt) override;
    void mutateSymmetry_(IgcSymmetry const& s) override;
    ValueCase valueCase_() const override { return bufD->valueCase(); }
    bool hasContents_() const override { return bufD->hasContents(); }
    void setHasContents_() override { bufD->setHasContents(); }
    bool alphaHasContents_() const override;
    void setAlphaHasContents_() override;
    void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override;
    void accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                      IgcXY& incsOut) const override;
    void unaccess_(IrsAccessBase_* rec) const override;
    void unaccessAlpha_(IrsAccessBase_* rec) const override;
    IrsPixelType const& pixelType_() const override { return pixelTypeD; }
    IrsPixelType const& pixelTypeX_() const override { return pixelTypeD; }
    IrsPixelType alphaPixelType_() const override;
    IrsPixelType alphaPixelTypeX_() const override { return alphaPixelType_(); }
    IgcXY dim_() const override { return dimD; }
    ValueCase alphaValueCase_() const override;
    void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v) override;
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override;
    bool canClone_() const override { return bufD->canClone(); }
    bool alphaEnabled_() const override;
    void alphaSetOne_() override;
    void alphaSetZero_() override;
    IgcSmartPointer<IrsBuf> alphaBuf_() override;
    void setAlphaBuf_(IrsBuf* b) override;
    IgcXY incs_() const override { return bufD->incs(); }
    IgcXY alphaIncs_() const override;
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override;
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return colorSpaceD; }
    int bufSize_() const override { return bufD->bufSize(); }
    int byteCost_() const override;
    int maxByteCost_() const override { return bufD->maxByteCost(); }
    // The shown store is its other holders' to count; this view's alone, it
    // goes with the view.
    int64_t heldBytes_() const noexcept override
    {
        return int64_t{sizeof(IrsBuf_Alias)} + SoleStoreBytes(bufD.get()) + SoleStoreBytes(alphaD.get());
    }
    void fill_(IgcRect const& r, IrsBufSolid const& v) override;
    IgcSmartPointer<IrsBuf> cmap_() const override { return nullptr; }
    void cmap_(IrsBuf* map) override;
    IgcSmartPointer<IgcBufBase> igcBuf_() const override { return bufD->igcBuf(); }
    IgcSmartPointer<IgcAllocator> const& allocator_() const override { return bufD->allocator(); }
    void allocator_(IgcSmartPointer<IgcAllocator> a) override { bufD->allocator(a); }
    void test_checkInvariants_() const override {}
    void test_asciiDump_(std::ostream& os, char const* title) const override;
    std::ostream& implement_ostream_(std::ostream& os) const override;
    void set_(IgcUnitSquare p, IrsBufSolid const& v) override;
    void set_(IgcUnitSquare p, IrsBufSolid1 const& v, int comp) override;
    void get_(IgcUnitSquare p, IrsBufSolid& v) const override;
    void get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override;
    void alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v) override;
    void alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const override;

    // ---- Fields (the dumps print these names). Fixed after construction
    // but for the access list.
    IgcSmartPointer<IrsBuf> bufD;
    IrsPixelType pixelTypeD;
    IgcSmartPointer<VccColorSpace> colorSpaceD;
    IgcSymmetry symmetryD;
    IgcRect rectD;
    int planeOffsetD = 0;
    IgcSmartPointer<IrsBuf> alphaD;
    bool useAlphaD = false;
    mutable AccList accD;
    IgcMat3x2 invTransformD;
    IgcXY dimD;
};
