#pragma once
// IrsBuf_Standard: the engine's general in-memory pixel store.
//
// The colour plane is either a raster (non-zero increments, one stored pixel
// per position, memory of its own or the caller's) or one stored pixel that
// every position shares (increments (0,0)), which stays so until it is
// written through direct access or rasterized. The alpha is one shared value
// (solidAlphaD) or a separate alpha buffer (alphaD).
//
// Locking: structLockD guards the layout and the memory (bufpD, incsD,
// physicalBufD, allocatorD, miniBufD); direct access holds it for reading
// until released, every change of layout or memory holds it for writing.
// alphaLockD guards alphaD and solidAlphaD the same way (the queries read
// alphaD through alphaPlane_, see alphaPtrBusyD). Lite locks do not
// nest: when both are taken structLockD comes first, and no operation calls
// another that needs a lock it holds. Members named L_... run with
// structLockD already held for writing. The one-pixel reads and writes take
// no lock: a caller that mixes them with layout changes from another thread
// serialises the two itself.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcBitPtr.h"
#include "Igc/IgcBufBase.h"
#include "Igc/IgcCommonLockLite.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsBufP.h"
#include "Irs/IrsBufSolid.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

class IrsBuf_Standard : public IrsBuf {
public:
    IGC_ALLOC_POOL_DECLARE

    // incs (0,0) asks for one shared pixel, anything else for a raster with
    // exactly these increments (which are then fixed). clientBuf, when given,
    // names the caller's pixel (0,0); the caller keeps that memory alive and
    // frees it.
    static IgcSmartPointer<IrsBuf_Standard> Create(IrsSpec const& spec, IgcXY incs, IrsBufP const* clientBuf);
    static IgcSmartPointer<IrsBuf_Standard> Create(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator,
                                                   IgcXY incs, IrsBufP const* clientBuf);

    IrsBuf_Standard(IrsSpec const& spec, IgcXY incs, IrsBufP const* clientBuf);
    // The allocator is stored first, so the first raster already uses it.
    IrsBuf_Standard(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                    IrsBufP const* clientBuf);

    // ---- Flags (read and written without a lock).
    bool hasClientIncsFlag() const noexcept { return flag(HasClientIncs); }
    void hasClientIncsFlag(bool b) noexcept { flag(HasClientIncs, b); }
    bool alphaEnabledFlag() const noexcept { return flag(AlphaEnabled); }
    void alphaEnabledFlag(bool b) noexcept { flag(AlphaEnabled, b); }
    bool hasContentsFlag() const noexcept { return flag(HasContents); }
    void hasContentsFlag(bool b) noexcept { flag(HasContents, b); }
    bool isRaster() const noexcept { return !(incsD.load(std::memory_order_acquire) == IgcXY(0, 0)); }
    bool hasClientBuf() const noexcept { return isRaster() && !physicalBufD; }
    bool hasClientIncs() const noexcept { return hasClientIncsFlag(); }

    // ---- Addressing, no range test: p must lie inside (0,0)-dim().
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

    template <class P>
    void pixel_inline(P& p, IgcUnitSquare const& u)
    {
        buf_(p);
        Step_(p, u);
    }
    template <class P>
    void pixel_inline(P& p, IgcUnitSquare const& u) const
    {
        buf_(p);
        Step_(p, u);
    }
    // The alpha of pixel u: solidAlphaD while there is no alpha plane, else
    // the pixel of the plane (which must then be a standard buffer).
    void alpha_pixel_inline(IgcBitPtrConst<1>& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
    void alpha_pixel_inline(IgcBitPtrConst<2>& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
    void alpha_pixel_inline(IgcBitPtrConst<4>& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
    void alpha_pixel_inline(IgcUChar const*& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
    void alpha_pixel_inline(IgcUShort const*& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }
    void alpha_pixel_inline(double const*& p, IgcUnitSquare const& u) const { AlphaPixel_(p, u); }

protected:
    ~IrsBuf_Standard() override;

private:
    friend class IrsRas;  // plane splicing rewires a buffer onto another's memory
    enum Flag : uint8_t { HasClientIncs = 1, AlphaEnabled = 2, HasContents = 4 };
    bool flag(Flag f) const noexcept { return (flags_.load(std::memory_order_acquire) & f) != 0; }
    void flag(Flag f, bool b) noexcept
    {
        if (b)
            flags_.fetch_or(f, std::memory_order_acq_rel);
        else
            flags_.fetch_and(uint8_t(~f), std::memory_order_acq_rel);
    }

    IgcXY incsNow_() const noexcept { return incsD.load(std::memory_order_acquire); }

    template <class P>
    void Step_(P& p, IgcUnitSquare const& u) const
    {
        IgcXY const i = incsNow_();
        p += std::ptrdiff_t(u.y) * i.y;
        p += std::ptrdiff_t(u.x) * i.x;
    }
    template <class P>
    void AlphaPixel_(P& p, IgcUnitSquare const& u) const;

    // ---- Creation and memory.
    void init_(IrsSpec const& spec, IgcXY incs, IrsBufP const* clientBuf);
    void clientBuf_(IrsBufP const* buf, IgcXY incs);
    // Allocates first and changes nothing when that fails; then takes the new
    // layout and releases the old memory.
    void L_rasterAlloc(IgcXY incs);
    void L_freeBuf();
    void freeBuf_();
    void L_take(IrsBuf_Standard& other);
    // Advances bufpD by n samples of the data type.
    void bufpInc_(int64_t n);

    // ---- Fills and solid values.
    void rasterFill(IgcRect const& rect, IrsBufSolid const& value);
    void rasterFill(IgcRect const& rect, IrsBufSolid1 const& value);
    void getSolid(IrsBufSolid& out) const;
    void alphaGetSolid(IrsBufSolid& out) const;
    void alphaGetSolid(IrsBufSolid1& out) const;
    void alphaGetBuf();
    // The plane (null while there is none), also for a caller holding no
    // lock.
    IgcSmartPointer<IrsBuf> alphaPlane_() const;
    // Runs with alphaLockD held for writing: p and alphaD change places, so
    // the former plane is released by the caller after its hold.
    void swapAlphaPlane_(IgcSmartPointer<IrsBuf>& p) noexcept;
    // Components 0 to n - 1 of the alpha type from one sample.
    IrsBufSolid widenAlpha_(IrsBufSolid1 const& v) const;

    // ---- Premultiplication in place (IrsBuf_StandardPremul.cpp): the colour
    // is multiplied by (divided by) its own alpha, then the type becomes its
    // twin; on failure type and samples stay as they were.
    void premulBuf();
    void unpremulBuf();
    template <bool Multiply>
    void scaleByAlpha_();

    // ---- The virtual interface.
    bool canMutatePremul_() const override { return true; }
    void mutatePremul_(bool premul) override;
    bool canMutateRasterize_() const override { return true; }
    bool canMutateRasterizePlusAlpha_() const override { return true; }
    bool canMutateIncs_() const override { return !hasClientIncsFlag(); }
    bool canMutateAlphaEnabled_() const override { return true; }
    bool canMutateColorSpace_() const override { return true; }
    bool canMutateInvertMatte_() const override { return true; }
    bool canMutatePun_() const override { return true; }
    bool canMutateSymmetry_() const override { return true; }
    void mutateRasterize_() override;
    void mutateRasterizePlusAlpha_() override;
    void mutateIncs_(IgcXY incs) override;
    void mutateIncs_(IgcXY incs, IgcXY alphaIncs) override;
    void mutateAlphaEnabled_(bool enabled) override;
    void mutateColorSpace_(IgcSmartPointer<VccColorSpace> cs) override;
    void mutateInvertMatte_() override;
    void mutatePun_(IrsPixelType const& pt) override;
    void mutateSymmetry_(IgcSymmetry const& s) override;
    ValueCase valueCase_() const override;
    bool hasContents_() const override { return hasContentsFlag(); }
    void setHasContents_() override { hasContentsFlag(true); }
    bool alphaHasContents_() const override;
    void setAlphaHasContents_() override;
    void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override;
    void accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                      IgcXY& incsOut) const override;
    void unaccess_(IrsAccessBase_* rec) const override;
    void unaccessAlpha_(IrsAccessBase_* rec) const override;
    IrsPixelType const& pixelType_() const override { return pixelTypeD; }
    IrsPixelType const& pixelTypeX_() const override;
    IrsPixelType alphaPixelType_() const override;
    IrsPixelType alphaPixelTypeX_() const override;
    IgcXY dim_() const override { return dimD; }
    bool hasAlpha_() const override;
    bool hasAlphaX_() const override;
    ValueCase alphaValueCase_() const override;
    void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v) override;
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override;
    bool canClone_() const override { return true; }
    bool alphaEnabled_() const override { return alphaEnabledFlag(); }
    IgcSmartPointer<IrsBuf> alphaBuf_() override;
    void setAlphaBuf_(IrsBuf* b) override;
    IgcXY incs_() const override { return incsNow_(); }
    IgcXY alphaIncs_() const override;
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override;
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return colorSpaceD; }
    int bufSize_() const override;
    int byteCost_() const override;
    int maxByteCost_() const override;
    int64_t heldBytes_() const noexcept override;
    void fill_(IgcRect const& r, IrsBufSolid const& v) override;
    IgcSmartPointer<IrsBuf> cmap_() const override { return cmapD; }
    void cmap_(IrsBuf* map) override;
    IgcSmartPointer<IgcBufBase> igcBuf_() const override { return physicalBufD; }
    IgcSmartPointer<IgcAllocator> const& allocator_() const override { return allocatorD; }
    void allocator_(IgcSmartPointer<IgcAllocator> a) override;
    void freeze_() override;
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
    // Read without the lock by the raster tests, hence atomic.
    std::atomic<IgcXY> incsD{IgcXY(0, 0)};
    alignas(8) IgcUChar miniBufD[8] = {};
    IgcSmartPointer<IgcAllocator> allocatorD;
    IgcSmartPointer<IgcBufBase> physicalBufD;
    IrsBufP bufpD;
    IrsBufSolid solidAlphaD = IrsBufSolid();
    IgcSmartPointer<IrsBuf> alphaD;
    IgcSmartPointer<IrsBuf> cmapD;
    IgcCommonLockLite_ structLockD;
    IgcCommonLockLite_ alphaLockD;
    // alphaD's pointer alone, for the queries that take no lock (hasAlpha
    // from a worker while another makes the plane): a copy racing a change
    // could take a reference on a plane being freed. Held by
    // alphaPlane_'s copy and swapAlphaPlane_'s exchange only, which neither
    // wait, call out nor free, so it nests inside any hold and is never
    // held around another lock.
    mutable std::atomic<bool> alphaPtrBusyD{false};
    std::atomic<uint8_t> flags_{0};
};

// Each byte as a decimal number and a blank, two more blanks after every
// fourth, then the end of the line.
void StupidDumpBytes(std::ostream& os, unsigned char const* bytes, int n);

template <class P>
void IrsBuf_Standard::AlphaPixel_(P& p, IgcUnitSquare const& u) const
{
    IrsBuf const* plane = alphaD.get();
    if (!plane) {
        IrsBufSolid const& a = solidAlphaD;
        if constexpr (std::is_same_v<P, IgcBitPtrConst<1>>)
            p = a.b1();
        else if constexpr (std::is_same_v<P, IgcBitPtrConst<2>>)
            p = a.b2();
        else if constexpr (std::is_same_v<P, IgcBitPtrConst<4>>)
            p = a.b4();
        else if constexpr (std::is_same_v<P, IgcUChar const*>)
            p = a.c();
        else if constexpr (std::is_same_v<P, IgcUShort const*>)
            p = a.s();
        else
            p = a.d();
        return;
    }
    auto const* standard = dynamic_cast<IrsBuf_Standard const*>(plane);
    if (!standard)
        Refuse_(IGC_WHERE);
    standard->pixel_inline(p, u);
}
