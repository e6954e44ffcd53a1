#pragma once
// IrsBuf: the abstract, counted pixel store behind every raster handle.
//
// Public front ends check what must hold, then call the private virtual of
// the same name with a trailing underscore, which each buffer kind overrides.
// Most defaults refuse with IgcEx_Unsupported. Mutation front ends never ask
// a kind to change into the form it already has. Direct access to a plane's
// memory goes through an access record (IrsAccessBase_ and the typed records
// below), which releases its access when it goes out of scope.

#include "Igc/IgcBitPtr.h"
#include "Igc/IgcBufBase.h"
#include "Igc/IgcException.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSampleTypes.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcSymmetry.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsSpec.h"
#include "Irs/Vcc.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class IrsBuf;
class IrsBuf_Standard;
class IrsBuf_Alias;

// The record of one direct access to a buffer plane.
class IrsAccessBase_ {
public:
    enum Type : uint8_t { TypeWrite = 1, TypeSolid = 2, TypeAlpha = 4 };

    bool isWrite() const noexcept { return (type_ & TypeWrite) != 0; }
    // The plane is taken in its present form (not rasterized) and, for a
    // write, changed in place without changing that form.
    bool isSolid() const noexcept { return (type_ & TypeSolid) != 0; }
    bool isAlpha() const noexcept { return (type_ & TypeAlpha) != 0; }
    IgcRect const& rect() const noexcept { return r_; }

protected:
    IrsAccessBase_(bool write, bool solid, bool alpha) noexcept
        : type_(uint8_t((write ? TypeWrite : 0) | (solid ? TypeSolid : 0) | (alpha ? TypeAlpha : 0))) {}
    IrsAccessBase_(IrsAccessBase_ const&) noexcept = default;
    IrsAccessBase_& operator=(IrsAccessBase_ const&) noexcept = default;
    ~IrsAccessBase_() = default;

    // Releases a previous access first, then accesses the plane the record
    // names; ptrOut receives the address of pos's first sample.
    void acc(IrsBuf const* buf, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut);
    void ucc();

    uint8_t type_;
    IrsBuf const* b_ = nullptr;
    IgcXY incs_;
    IgcRect r_;

    friend class IrsBuf;
};

// The typed pointer a buffer writes through ptrOut, by data type: a bit
// pointer for sub-byte data, else a plain sample pointer. Records always
// hold the writable form so that every kind writes one layout.
template <IgcDataTypeId D>
struct IrsAccessPtr_;
template <>
struct IrsAccessPtr_<IgcDtBit1Id> { using Ptr = IgcBitPtr<1>; using Const = IgcBitPtrConst<1>; };
template <>
struct IrsAccessPtr_<IgcDtBit2Id> { using Ptr = IgcBitPtr<2>; using Const = IgcBitPtrConst<2>; };
template <>
struct IrsAccessPtr_<IgcDtBit4Id> { using Ptr = IgcBitPtr<4>; using Const = IgcBitPtrConst<4>; };
template <>
struct IrsAccessPtr_<IgcDtBit8Id> { using Ptr = IgcUChar*; using Const = IgcUChar const*; };
template <>
struct IrsAccessPtr_<IgcDtBit16Id> { using Ptr = IgcUShort*; using Const = IgcUShort const*; };
template <>
struct IrsAccessPtr_<IgcDtDoubleId> { using Ptr = double*; using Const = double const*; };

// Sample s of the pixel at (x, y) lies at ptr() + (x - pos.x) * incs().x +
// (y - pos.y) * incs().y + s samples.
template <IgcDataTypeId D, class P>
class IrsTAccess_ : public IrsAccessBase_ {
public:
    using Ptr = typename IrsAccessPtr_<D>::Ptr;

    IrsTAccess_(IrsTAccess_ const&) = delete;
    IrsTAccess_& operator=(IrsTAccess_ const&) = delete;

    void access(IrsBuf const* buf, IgcRect const& rect, IgcXY pos)
    {
        acc(buf, rect, pos, &ptr_, incs_);
    }
    void unaccess()
    {
        ucc();
        ptr_ = Ptr();
    }

    decltype(auto) operator[](int i) const noexcept { return P(ptr_)[i]; }
    P ptr() const noexcept { return P(ptr_); }
    IgcXY incs() const noexcept { return incs_; }
    void incX() noexcept { ptr_ += incs_.x; }
    void decX() noexcept { ptr_ -= incs_.x; }
    void incY() noexcept { ptr_ += incs_.y; }
    void decY() noexcept { ptr_ -= incs_.y; }
    void inc(int n) noexcept { ptr_ += n; }

protected:
    IrsTAccess_(bool write, bool solid, bool alpha) noexcept : IrsAccessBase_(write, solid, alpha) {}
    // A destructor cannot report a failed release: it is dropped. Call
    // unaccess() where that failure matters.
    ~IrsTAccess_()
    {
        try {
            unaccess();
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> drop(e);
        }
    }

    Ptr ptr_ = Ptr();
};

// Read or write access (write by default).
template <IgcDataTypeId D>
class IrsTAccessR : public IrsTAccess_<D, typename IrsAccessPtr_<D>::Ptr> {
public:
    explicit IrsTAccessR(bool write = true, bool solid = false, bool alpha = false) noexcept
        : IrsTAccess_<D, typename IrsAccessPtr_<D>::Ptr>(write, solid, alpha) {}
};

// Read access through a read-only sample pointer.
template <IgcDataTypeId D>
class IrsTAccessConst : public IrsTAccess_<D, typename IrsAccessPtr_<D>::Const> {
public:
    explicit IrsTAccessConst(bool solid = false, bool alpha = false) noexcept
        : IrsTAccess_<D, typename IrsAccessPtr_<D>::Const>(false, solid, alpha) {}
};

class IrsBuf : public IgcRefCount, public Irs {
public:
    // ---- Forwarding front ends.
    ValueCase valueCase() const { return valueCase_(); }
    ValueCase alphaValueCase() const { return alphaValueCase_(); }
    bool hasContents() const { return hasContents_(); }
    void setHasContents() { setHasContents_(); }
    bool alphaHasContents() const { return alphaHasContents_(); }
    void setAlphaHasContents() { setAlphaHasContents_(); }
    IrsPixelType const& pixelType() const { return pixelType_(); }
    IrsPixelType const& pixelTypeX() const { return pixelTypeX_(); }
    IrsPixelType alphaPixelType() const { return alphaPixelType_(); }
    IrsPixelType alphaPixelTypeX() const { return alphaPixelTypeX_(); }
    IgcXY dim() const { return dim_(); }
    bool hasAlpha() const { return hasAlpha_(); }
    bool hasAlphaX() const { return hasAlphaX_(); }
    bool alphaEnabled() const { return alphaEnabled_(); }
    bool canClone() const { return canClone_(); }
    bool canMutateRasterize() const { return canMutateRasterize_(); }
    bool canMutateRasterizePlusAlpha() const { return canMutateRasterizePlusAlpha_(); }
    bool canMutateIncs() const { return canMutateIncs_(); }
    bool canMutatePremul() const { return canMutatePremul_(); }
    bool canMutateAlphaEnabled() const { return canMutateAlphaEnabled_(); }
    bool canMutateColorSpace() const { return canMutateColorSpace_(); }
    bool canMutateInvertMatte() const { return canMutateInvertMatte_(); }
    bool canMutatePun() const { return canMutatePun_(); }
    bool canMutateSymmetry() const { return canMutateSymmetry_(); }
    bool canMutateDecode() const { return canMutateDecode_(); }
    void alphaFill(IgcRect const& r, IrsBufSolid1 const& v) { alphaFill_(r, v); }
    void alphaFill(IgcRect const& r, IrsBufSolid const& v) { alphaFill_(r, v); }
    void alphaSetOne() { alphaSetOne_(); }
    void alphaSetZero() { alphaSetZero_(); }
    IgcSmartPointer<IrsBuf> alphaBuf() { return alphaBuf_(); }
    void setAlphaBuf(IrsBuf* b) { setAlphaBuf_(b); }
    IgcXY incs() const { return incs_(); }
    IgcXY alphaIncs() const { return alphaIncs_(); }
    IgcSmartPointer<IrsBuf> clone(IrsSpec const& spec) const { return clone_(spec); }
    IgcSmartPointer<VccColorSpace> colorSpace() const { return colorSpace_(); }
    int bufSize() const { return bufSize_(); }
    int byteCost() const { return byteCost_(); }
    int maxByteCost() const { return maxByteCost_(); }
    // The memory the store holds: the object, and its sample and alpha
    // blocks as allocated (an encoded store's stream), whoever else holds a
    // block too. What stores share by design (a colour map, JPEG tables, the
    // store a view shows) counts only while this store is its one holder,
    // else it is the other holder's to count: a view of a store someone
    // holds counts its own object only. Never throws.
    int64_t heldBytes() const noexcept { return heldBytes_(); }
    void fill(IgcRect const& r, IrsBufSolid const& v) { fill_(r, v); }
    IgcSmartPointer<IrsBuf> cmap() const { return cmap_(); }
    IgcSmartPointer<IgcBufBase> igcBuf() const { return igcBuf_(); }
    IgcSmartPointer<IgcAllocator> const& allocator() const { return allocator_(); }
    void freeze() { freeze_(); }
    void test_checkInvariants() const { test_checkInvariants_(); }
    void test_asciiDump(std::ostream& os, char const* title) const { test_asciiDump_(os, title); }
    void set(IgcUnitSquare p, IrsBufSolid const& v) { set_(p, v); }
    void set(IgcUnitSquare p, IrsBufSolid1 const& v, int comp) { set_(p, v, comp); }
    void get(IgcUnitSquare p, IrsBufSolid& v) const { get_(p, v); }
    void get(IgcUnitSquare p, IrsBufSolid1& v, int comp) const { get_(p, v, comp); }
    void alphaSet(IgcUnitSquare p, IrsBufSolid1 const& v) { alphaSet_(p, v); }
    void alphaGet(IgcUnitSquare p, IrsBufSolid1& v) const { alphaGet_(p, v); }
    void alphaSet(IgcUnitSquare p, IrsBufSolid const& v) { alphaSet2_(p, v); }
    void alphaGet(IgcUnitSquare p, IrsBufSolid& v) const { alphaGet2_(p, v); }

    // ---- Front ends with logic of their own.

    // Expanded reads only for an indexed buffer.
    void getX(IgcUnitSquare p, IrsBufSolid& v) const;
    void getX(IgcUnitSquare p, IrsBufSolid1& v, int comp) const;
    void alphaGetX(IgcUnitSquare p, IrsBufSolid1& v) const;
    void alphaGetX(IgcUnitSquare p, IrsBufSolid& v) const;
    void allocator(IgcSmartPointer<IgcAllocator> a) { allocator_(a); }
    IgcSmartPointer<IrsBuf> makeDecoded(IgcSmartPointer<IgcAllocator> a) const { return makeDecoded_(a); }
    bool isFrozen() const noexcept { return true; }
    // Defined with the standard buffer, which alone knows its own type.
    bool isStandard() const;
    IrsSpec spec() const { return IrsSpec(pixelType_(), rdim(), 1.0); }
    // Sets the colour map of an indexed buffer: one row, 1 to 2^depth entries.
    void cmap(IrsBuf* map);

    // ---- Per-type queries: plain forms read pixelType(), the X forms
    // pixelTypeX(); the alpha queries read the alpha pixel types.
#define IRS_BUF_QUERY_(T, name, expr)                                  \
    T name() const { return pixelType_().expr; }                       \
    T name##X() const { return pixelTypeX_().expr; }
    IRS_BUF_QUERY_(PixelTypeId, pixelTypeId, id())
    IRS_BUF_QUERY_(PixelTypeId, pixelTypeBaseId, baseId())
    IRS_BUF_QUERY_(int, depthLog2, depthLog2())
    IRS_BUF_QUERY_(int, depth, depth())
    IRS_BUF_QUERY_(int, depthPow2, depthPow2())
    IRS_BUF_QUERY_(IgcDataTypeId, datatype, datatype())
    IRS_BUF_QUERY_(Map, map, map())
    IRS_BUF_QUERY_(int, map0, map0())
    IRS_BUF_QUERY_(int, map1, map1())
    IRS_BUF_QUERY_(bool, isMatte, isMatte())
    IRS_BUF_QUERY_(ColorGroup, group, group())
    IRS_BUF_QUERY_(int, numComps, numComps())
    IRS_BUF_QUERY_(int, numCompsUsed, numCompsUsed())
    IRS_BUF_QUERY_(int, indexOfFirst, indexOfFirst())
    IRS_BUF_QUERY_(int, indexOfLast, indexOfLast())
    IRS_BUF_QUERY_(bool, isInverted, isInverted())
    IRS_BUF_QUERY_(bool, isPremul, isPremul())
    IRS_BUF_QUERY_(bool, isAdditive, isAdditive())
#undef IRS_BUF_QUERY_
    int index(CompSemantics s) const { return pixelType_().index(s); }
    int indexX(CompSemantics s) const { return pixelTypeX_().index(s); }
    bool isIndexed() const { return pixelType_().isIndexed(); }
    Map alphaMap() const { return alphaPixelType_().map(); }
    Map alphaMapX() const { return alphaPixelTypeX_().map(); }
    bool alphaIsInverted() const { return alphaPixelType_().isInverted(); }
    bool alphaIsInvertedX() const { return alphaPixelTypeX_().isInverted(); }
    int alphaNumComps() const { return alphaPixelType_().numComps(); }
    int alphaNumCompsX() const { return alphaPixelTypeX_().numComps(); }
    bool hasPerComponentAlpha() const { return alphaNumCompsX() > 1; }

    bool isSolid() const { return IsSolid(valueCase()); }
    bool isRaster() const { return IsRaster(valueCase()); }
    bool isEncoded() const { return valueCase() == Encoded; }
    bool alphaIsSolid() const { return IsSolid(alphaValueCase()); }
    bool alphaIsRaster() const { return IsRaster(alphaValueCase()); }
    bool alphaIsEncoded() const { return alphaValueCase() == Encoded; }
    static bool IsSolid(ValueCase vc) noexcept { return vc == Solid || vc == Zero || vc == One; }
    static bool IsRaster(ValueCase vc) noexcept { return vc == Raster || vc == RasterInv; }
    IgcRect rdim() const { return IgcRect(IgcXY(0, 0), dim_()); }

    // ---- Increments and sizes. An increment that does not fit 32 bits, and
    // a plane of 2^31 bytes or more, raise IgcEx_Overflow.
    static IgcXY NormalIncs(IrsPixelType const& pt, IgcXY const& size);
    static IgcXY NormalIncs(IrsPixelType const& pt, IgcRect const& rect);
    IgcXY normalIncs() const { return NormalIncs(pixelType_(), dim_()); }
    bool hasNormalIncs() const { return incs_() == normalIncs(); }
    static int CalcBufSize(IrsPixelType const& pt, IgcRect const& rect, IgcXY incs);

    // ---- Mutations. A request for the form the buffer already has returns
    // at once; otherwise the kind's ability is asked first.
    void mutateRasterize();
    void mutateRasterizePlusAlpha();
    void mutateIncs(IgcXY incs);
    void mutateIncs(IgcXY incs, IgcXY alphaIncs);
    void mutatePremul(bool premul);
    void mutateAlphaEnabled(bool enabled);
    void mutateColorSpace(IgcSmartPointer<VccColorSpace> cs);
    void mutateInvertMatte();
    void mutatePun(IrsPixelType const& pt);
    void mutateSymmetry(IgcSymmetry const& s);
    void mutateDecode();

    // ---- Scaffolding lock hooks: no effect.
    void scafLockEnable(bool) const noexcept {}
    void scafRLockOn(IgcRect const&) const noexcept {}
    void scafRLockOff(IgcRect const&) const noexcept {}
    void scafWLockOn(IgcRect const&) const noexcept {}
    void scafWLockOff(IgcRect const&) const noexcept {}
    void scafLockCheckUnlocked() const noexcept {}
    void scafAlphaRLockOn(IgcRect const&) const noexcept {}
    void scafAlphaRLockOff(IgcRect const&) const noexcept {}
    void scafAlphaWLockOn(IgcRect const&) const noexcept {}
    void scafAlphaWLockOff(IgcRect const&) const noexcept {}
    void scafAlphaLockCheckUnlocked() const noexcept {}

    friend std::ostream& operator<<(std::ostream& os, IrsBuf const* b) { return b->implement_ostream_(os); }
    friend std::ostream& operator<<(std::ostream& os, IgcSmartPointer<IrsBuf> const& b)
    {
        return b->implement_ostream_(os);
    }

protected:
    IrsBuf() noexcept = default;
    ~IrsBuf() override = default;

    // The refusal of an operation a kind does not supply.
    [[noreturn]] static void Refuse_(IgcWhere const* where);

    // heldBytes' parts, 0 for null: a block as allocated, with its object;
    // the Sole forms 0 while the caller's reference is not the only one.
    static int64_t HeldBlockBytes(IgcBufBase const* b) noexcept;
    static int64_t SoleBlockBytes(IgcBufBase const* b) noexcept;
    static int64_t SoleStoreBytes(IrsBuf const* b) noexcept;

private:
    // Buffers are not copied by value; a copy would start floating.
    IrsBuf(IrsBuf const&) noexcept : IgcRefCount(), Irs() {}

    friend class IrsAccessBase_;
    // Passes accesses of its alpha plane on to an inner buffer.
    friend class IrsBuf_Standard;
    // Passes accesses on to the store it shows, with records of its own.
    friend class IrsBuf_Alias;

    // Direct access. A write access rasterizes first (unless solid) and
    // marks the plane as having contents; the record names the buffer only
    // once access_ succeeded.
    void access(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const;
    void accessAlpha(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const;
    void unaccess(IrsAccessBase_* rec) const;
    void unaccessAlpha(IrsAccessBase_* rec) const;

    // ---- The virtual interface, in slot order.
    virtual bool canMutateRasterize_() const;
    virtual bool canMutateRasterizePlusAlpha_() const;
    virtual bool canMutateIncs_() const;
    virtual bool canMutatePremul_() const;
    virtual bool canMutateAlphaEnabled_() const;
    virtual bool canMutateColorSpace_() const;
    virtual bool canMutateInvertMatte_() const;
    virtual bool canMutatePun_() const;
    virtual bool canMutateSymmetry_() const;
    virtual bool canMutateDecode_() const;
    virtual void mutateRasterize_();
    virtual void mutateRasterizePlusAlpha_();
    virtual void mutateIncs_(IgcXY incs);
    virtual void mutateIncs_(IgcXY incs, IgcXY alphaIncs);
    virtual void mutatePremul_(bool premul);
    virtual void mutateAlphaEnabled_(bool enabled);
    virtual void mutateColorSpace_(IgcSmartPointer<VccColorSpace> cs);
    virtual void mutateInvertMatte_();
    virtual void mutatePun_(IrsPixelType const& pt);
    virtual void mutateSymmetry_(IgcSymmetry const& s);
    virtual void mutateDecode_();
    virtual ValueCase valueCase_() const;
    virtual bool hasContents_() const;
    virtual void setHasContents_();
    virtual bool alphaHasContents_() const;
    virtual void setAlphaHasContents_();
    virtual void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const;
    virtual void accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                              IgcXY& incsOut) const;
    virtual void unaccess_(IrsAccessBase_* rec) const;
    virtual void unaccessAlpha_(IrsAccessBase_* rec) const;
    virtual IrsPixelType const& pixelType_() const = 0;
    virtual IrsPixelType const& pixelTypeX_() const;
    virtual IrsPixelType alphaPixelType_() const;
    virtual IrsPixelType alphaPixelTypeX_() const;
    // The buffer covers (0, 0) to dim_(), the maximum corner exclusive.
    virtual IgcXY dim_() const = 0;
    virtual bool hasAlpha_() const;
    virtual bool hasAlphaX_() const;
    virtual ValueCase alphaValueCase_() const;
    virtual void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v);
    virtual void alphaFill_(IgcRect const& r, IrsBufSolid const& v);
    virtual bool canClone_() const;
    virtual bool alphaEnabled_() const;
    virtual void alphaSetOne_();
    virtual void alphaSetZero_();
    virtual IgcSmartPointer<IrsBuf> alphaBuf_();
    virtual void setAlphaBuf_(IrsBuf* b);
    virtual IgcXY incs_() const;
    virtual IgcXY alphaIncs_() const;
    virtual IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const;
    virtual IgcSmartPointer<VccColorSpace> colorSpace_() const;
    virtual int bufSize_() const;
    virtual int byteCost_() const;
    virtual int maxByteCost_() const;
    virtual void fill_(IgcRect const& r, IrsBufSolid const& v);
    virtual IgcSmartPointer<IrsBuf> cmap_() const;
    virtual void cmap_(IrsBuf* map);
    virtual IgcSmartPointer<IgcBufBase> igcBuf_() const;
    virtual IgcSmartPointer<IgcAllocator> const& allocator_() const;
    virtual void allocator_(IgcSmartPointer<IgcAllocator> a);
    virtual void freeze_();
    virtual void test_checkInvariants_() const;
    virtual void test_asciiDump_(std::ostream& os, char const* title) const;
    virtual std::ostream& implement_ostream_(std::ostream& os) const;
    virtual void set_(IgcUnitSquare p, IrsBufSolid const& v);
    virtual void set_(IgcUnitSquare p, IrsBufSolid1 const& v, int comp);
    virtual void get_(IgcUnitSquare p, IrsBufSolid& v) const;
    virtual void get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const;
    virtual void getX_(IgcUnitSquare p, IrsBufSolid& v) const;
    virtual void getX_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const;
    virtual void alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v);
    virtual void alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const;
    virtual void alphaGetX_(IgcUnitSquare p, IrsBufSolid1& v) const;
    virtual void alphaSet2_(IgcUnitSquare p, IrsBufSolid const& v);
    virtual void alphaGet2_(IgcUnitSquare p, IrsBufSolid& v) const;
    virtual void alphaGetX2_(IgcUnitSquare p, IrsBufSolid& v) const;
    virtual IgcSmartPointer<IrsBuf> makeDecoded_(IgcSmartPointer<IgcAllocator> a) const;
    // The default, for a kind that does not say: its pixels as one dense
    // plane of whole-byte pixels.
    virtual int64_t heldBytes_() const noexcept;
};

inline void IrsAccessBase_::acc(IrsBuf const* buf, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut)
{
    ucc();
    if (isAlpha())
        buf->accessAlpha(this, rect, pos, ptrOut, incsOut);
    else
        buf->access(this, rect, pos, ptrOut, incsOut);
}

inline void IrsAccessBase_::ucc()
{
    if (!b_)
        return;
    if (isAlpha())
        b_->unaccessAlpha(this);
    else
        b_->unaccess(this);
}
