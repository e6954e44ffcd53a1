#pragma once
// IrsBuf_Jpeg: a pixel store that holds a JPEG stream instead of pixels. It
// answers every question about its shape, refuses every pixel access and
// decodes into a new standard store on demand (IrsEnsureDecoded and the
// like). Immutable once made; its streams are shared, never copied, except
// by dataWithTables. The codec behind it is Jpeg/IrsJpegCodec.h; this header
// needs no libjpeg.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcBufBase.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsSpec.h"

#include <iosfwd>

// The settings of one encoding. A copy takes quality and the three flags
// only: its fifth word is 0 and it has no tables.
class IrsEncoderSpecJpeg {
public:
    IrsEncoderSpecJpeg() noexcept = default;
    IrsEncoderSpecJpeg(IrsEncoderSpecJpeg const& o) noexcept
        : quality(o.quality), writeAllTables(o.writeAllTables), progressive(o.progressive), invertCmyk(o.invertCmyk)
    {
    }
    IrsEncoderSpecJpeg& operator=(IrsEncoderSpecJpeg const& o) noexcept
    {
        quality = o.quality;
        writeAllTables = o.writeAllTables;
        progressive = o.progressive;
        invertCmyk = o.invertCmyk;
        fifthWord = 0;
        tables = nullptr;
        return *this;
    }

    int quality = 75;             // 0 to 100, baseline tables
    bool writeAllTables = false;  // a complete stream; else abbreviated plus a tables stream
    bool progressive = false;
    bool invertCmyk = false;      // CMYK stored as 255 - value (the Photoshop convention)
    int fifthWord = 0;            // set to 1 by the TIFF tile writer and the encoder; no effect
    IgcSmartPointer<IgcBufBase> tables;
};

class IrsBuf_Jpeg : public IrsBuf {
public:
    IGC_ALLOC_POOL_DECLARE

    // Pixel type and dimension read from the stream's header (after the
    // tables).
    static IgcSmartPointer<IrsBuf_Jpeg> Create(IgcBufBase const* data, IgcBufBase const* tables, bool invertedCmyk);
    // Pixel type from the spec, dimension the size of its rectangle; the
    // stream is not read.
    static IgcSmartPointer<IrsBuf_Jpeg> Create(IrsSpec const& spec, IgcBufBase const* data, IgcBufBase const* tables,
                                               bool invertedCmyk);

    // Whether the raster's own store is a JPEG store.
    static bool IsJpeg(IrsRasConst const& ras);
    // Maps pt to a type a JPEG raster can hold; true when precision or
    // colour meaning is lost.
    static bool AdjustPixelType(IrsPixelType& pt);
    [[noreturn]] static void ThrowEncoded(IgcWhere const* where);
    [[noreturn]] static void ThrowNotJpeg(IgcWhere const* where);

    IgcSmartPointerConst<IgcBufBase> const& data() const noexcept { return bufD; }
    IgcSmartPointerConst<IgcBufBase> const& tables() const noexcept { return tabD; }
    bool invertedCmyk() const noexcept { return invertedCmykD; }
    // One complete stream: the data itself without tables, else the tables
    // without their EOI followed by the data without its SOI (not frozen).
    // Each stream must be at least 4 bytes, begin with SOI and end with EOI,
    // else "Invalid Jpeg tables".
    IgcSmartPointer<IgcBufBase> dataWithTables(IgcSmartPointer<IgcAllocator> allocator) const;

protected:
    ~IrsBuf_Jpeg() override = default;

private:
    IrsBuf_Jpeg(IrsPixelType pt, IgcXY dim, IgcBufBase const* data, IgcBufBase const* tables, bool invertedCmyk);

    bool canMutateSymmetry_() const override { return false; }
    bool canMutateDecode_() const override { return false; }
    void mutateSymmetry_(IgcSymmetry const& s) override;
    void mutateDecode_() override;
    ValueCase valueCase_() const override { return Encoded; }
    bool hasContents_() const override { return true; }
    void setHasContents_() override {}
    bool alphaHasContents_() const override { return true; }
    void setAlphaHasContents_() override {}
    void access_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut, IgcXY& incsOut) const override;
    void accessAlpha_(IrsAccessBase_* rec, IgcRect const& rect, IgcXY pos, void* ptrOut,
                      IgcXY& incsOut) const override;
    void unaccess_(IrsAccessBase_* rec) const override;
    void unaccessAlpha_(IrsAccessBase_* rec) const override;
    IrsPixelType const& pixelType_() const override { return ptD; }
    IgcXY dim_() const override { return dimD; }
    IgcXY incs_() const override { return incsD; }
    ValueCase alphaValueCase_() const override { return One; }
    void alphaFill_(IgcRect const& r, IrsBufSolid1 const& v) override;
    void alphaFill_(IgcRect const& r, IrsBufSolid const& v) override;
    void alphaSetOne_() override;
    void alphaSetZero_() override;
    IgcSmartPointer<IrsBuf> alphaBuf_() override;
    void setAlphaBuf_(IrsBuf* b) override;
    IgcXY alphaIncs_() const override;
    bool canClone_() const override { return false; }
    bool alphaEnabled_() const override { return false; }
    IgcSmartPointer<IrsBuf> clone_(IrsSpec const& spec) const override;
    IgcSmartPointer<VccColorSpace> colorSpace_() const override { return nullptr; }
    int bufSize_() const override;
    int byteCost_() const override;
    int maxByteCost_() const override;
    // The stream, and the tables while no other store shares them.
    int64_t heldBytes_() const noexcept override
    {
        return int64_t{sizeof(IrsBuf_Jpeg)} + HeldBlockBytes(bufD.get()) + SoleBlockBytes(tabD.get());
    }
    void fill_(IgcRect const& r, IrsBufSolid const& v) override;
    IgcSmartPointer<IrsBuf> cmap_() const override { return nullptr; }
    void cmap_(IrsBuf* map) override;
    IgcSmartPointer<IgcBufBase> igcBuf_() const override { return dataWithTables(nullptr); }
    IgcSmartPointer<IgcAllocator> const& allocator_() const override { return bufD->allocator(); }
    void allocator_(IgcSmartPointer<IgcAllocator>) override {}
    void test_checkInvariants_() const override {}
    void test_asciiDump_(std::ostream& os, char const* title) const override;
    std::ostream& implement_ostream_(std::ostream& os) const override;
    void set_(IgcUnitSquare p, IrsBufSolid const& v) override;
    void set_(IgcUnitSquare p, IrsBufSolid1 const& v, int comp) override;
    void get_(IgcUnitSquare p, IrsBufSolid& v) const override;
    void get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override;
    void getX_(IgcUnitSquare p, IrsBufSolid& v) const override;
    void getX_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const override;
    void alphaSet_(IgcUnitSquare p, IrsBufSolid1 const& v) override;
    void alphaGet_(IgcUnitSquare p, IrsBufSolid1& v) const override;
    void alphaGetX_(IgcUnitSquare p, IrsBufSolid1& v) const override;
    IgcSmartPointer<IrsBuf> makeDecoded_(IgcSmartPointer<IgcAllocator> a) const override;

    IrsPixelType ptD;
    IgcXY dimD;
    IgcXY incsD;
    IgcSmartPointerConst<IgcBufBase> bufD;
    IgcSmartPointerConst<IgcBufBase> tabD;
    bool invertedCmykD;
};

// A raster over a store made from a stream (header read): rectangle (0, 0)
// to its dimension, scale 1.
IrsRasConst IrsCreateEncodedJpeg(IgcBufBase const* data, IgcBufBase const* tables, bool invertedCmyk);
// A raster over the spec's rectangle (the store's origin at its minimum
// corner) with its scale; the stream is not read.
IrsRasConst IrsCreateEncodedJpeg(IrsSpec const& spec, IgcBufBase const* data, IgcBufBase const* tables,
                                 bool invertedCmyk);
// Encodes the raster; the result has its rectangle and scale. With the
// invert setting the store is marked inverted, so that decoding gives the
// raster's own values back.
IrsRasConst IrsCreateEncodedJpeg(IrsRasConst const& ras, IrsEncoderSpecJpeg const& spec,
                                 IgcSmartPointer<IgcAllocator> allocator);
