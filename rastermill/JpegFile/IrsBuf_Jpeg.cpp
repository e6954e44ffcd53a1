// The JPEG-encoded pixel store, its factories and the complete stream of a
// split one.

#include "JpegFile/IrsBuf_Jpeg.h"
#include "JpegFile/IrsJpegCodec.h"

#include "Irs/IrsBuf_Standard.h"

#include <algorithm>
#include <cstring>
#include <ostream>

// Keeps an image as its JPEG stream, with an optional second stream of shared tables, behind the
// ordinary pixel store interface. The factories take type and size from the stream's header or
// from a caller's spec, or encode an existing raster first. Pixels come into being in
// makeDecoded_, which runs a fresh IrsDecoderJpeg into a new standard store and leaves this one as
// it was. Direct pixel access, fills and alpha calls throw, so callers decode before touching
// pixels.
IGC_ALLOC_POOL_DEFINE(IrsBuf_Jpeg);

namespace {

// The refusals at the end share one message, so the number given here is what tells them apart in
// a report; keep each one distinct.
IgcWhere const* Where(int line) { return IgcWhere::CreateRaw("IrsBuf_Jpeg", line); }

int Bytes(IgcBufBase const& b)
{
    // bytes() raises IgcEx_Overflow beyond the int range.
    return b.bytes();
}

// SOI first, EOI last, room for both.
bool Framed(IgcBufBase const& b)
{
    // The length test must come first: with fewer than four bytes, p[n - 2] could lie before the
    // buffer or the two markers could overlap.
    int const n = Bytes(b);
    unsigned char const* p = b.bufConst();
    return n >= 4 && p[0] == 0xFF && p[1] == 0xD8 && p[n - 2] == 0xFF && p[n - 1] == 0xD9;
}

// A handle placed over a spec's rectangle with its scale.
class PlacedRas_ : public IrsRasConst {
public:
    // The class adds no fields, so returning it by value as a plain IrsRasConst slices nothing
    // off. It exists to set scale_ directly.
    PlacedRas_(IgcSmartPointerConst<IrsBuf> const& buf, IgcXY corner, double scale) : IrsRasConst(buf)
    {
        pos(corner);
        scale_ = scale;
    }
};

}  // namespace

// ---- Creation

IrsBuf_Jpeg::IrsBuf_Jpeg(IrsPixelType pt, IgcXY dim, IgcBufBase const* data, IgcBufBase const* tables,
                         bool invertedCmyk)
    : ptD(pt), dimD(dim), incsD(NormalIncs(pt, dim)), bufD(data), tabD(tables), invertedCmykD(invertedCmyk)
{
}

IgcSmartPointer<IrsBuf_Jpeg> IrsBuf_Jpeg::Create(IgcBufBase const* data, IgcBufBase const* tables, bool invertedCmyk)
{
    if (!data)
        ThrowEncoded(Where(300));
    // Tables go in through the constructor, ahead of the stream. src() then reads the header at
    // once, so calc() merely copies out the type and size found there; no pixels are decoded.
    IrsDecoderJpeg d(tables);
    d.src(data);
    IrsPixelType pt;
    IgcXY dim;
    d.calc(pt, dim);
    return IgcSmartPointer<IrsBuf_Jpeg>(new IrsBuf_Jpeg(pt, dim, data, tables, invertedCmyk));
}

// Nothing is parsed here: the spec's type and size are taken as given. If the stream disagrees,
// that surfaces later, when IrsDecoderJpeg::decode throws because the stream does not fit the
// raster. The spec's corner and scale are not stored; the handle has to carry them.
IgcSmartPointer<IrsBuf_Jpeg> IrsBuf_Jpeg::Create(IrsSpec const& spec, IgcBufBase const* data,
                                                 IgcBufBase const* tables, bool invertedCmyk)
{
    if (!data)
        ThrowEncoded(Where(320));
    IgcRect const& r = spec.rect();
    IgcXY const dim(IgcMath_detail::Narrow(r.width()), IgcMath_detail::Narrow(r.height()));
    return IgcSmartPointer<IrsBuf_Jpeg>(new IrsBuf_Jpeg(spec.pixelType(), dim, data, tables, invertedCmyk));
}

IrsRasConst IrsCreateEncodedJpeg(IgcBufBase const* data, IgcBufBase const* tables, bool invertedCmyk)
{
    return IrsRasConst(IgcSmartPointerConst<IrsBuf>(IrsBuf_Jpeg::Create(data, tables, invertedCmyk)));
}

IrsRasConst IrsCreateEncodedJpeg(IrsSpec const& spec, IgcBufBase const* data, IgcBufBase const* tables,
                                 bool invertedCmyk)
{
    IgcSmartPointerConst<IrsBuf> const b(IrsBuf_Jpeg::Create(spec, data, tables, invertedCmyk));
    return PlacedRas_(b, spec.rect().mn(), spec.scale());
}

IrsRasConst IrsCreateEncodedJpeg(IrsRasConst const& ras, IrsEncoderSpecJpeg const& spec,
                                 IgcSmartPointer<IgcAllocator> allocator)
{
    IrsBuf const* const store = ras.bufRawConst();
    if (!store)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", Where(830));
    // The first size of the output buffer; it doubles when full. A tile cut
    // from a large store is estimated by its own pixels, not the store's.
    double const factor = spec.quality >= 100 ? 1.0 / 3 : spec.quality >= 85 ? 0.25 : spec.quality >= 75 ? 1.0 / 7 : 0.1;
    IgcXY const sdim = store->dim();
    IgcXY const size(int(std::min<int64_t>(ras.rect().width(), sdim.x)), int(std::min<int64_t>(ras.rect().height(), sdim.y)));
    IrsPixelType const& pt = store->pixelType();
    int const decoded = std::min(store->maxByteCost(),
                                 IrsBuf::CalcBufSize(pt, IgcRect(IgcXY(0, 0), size), IrsBuf::NormalIncs(pt, size)));
    // For example, a 1000 by 1000 RGB tile decodes to about 3,000,000 bytes; at quality 85 the
    // factor is 0.25, so the buffer starts near 750,000.
    int const estimate = int(decoded * factor);
    IrsEncoderJpeg enc(IrsEncoderSpecJpeg(spec), allocator);
    enc.dst(estimate);
    IgcSmartPointer<IgcBufBase> const data = enc.encode(ras);
    // The source's own pixel type is kept instead of being read back from the stream: a WB raster
    // is encoded as grey, and its header alone would give BW.
    IrsSpec const out(store->pixelType(), ras.rect(), ras.scale());
    // The store carries the setting: decoding undoes the inversion.
    bool const inverted = spec.invertCmyk && store->pixelType() == Irs::CMYK;
    return IrsCreateEncodedJpeg(out, data.get(), enc.tables().get(), inverted);
}

// ---- Helpers

bool IrsBuf_Jpeg::IsJpeg(IrsRasConst const& ras)
{
    IrsBuf const* b = ras.bufRawConst();
    return b && dynamic_cast<IrsBuf_Jpeg const*>(b) != nullptr;
}

// Replaces pt with the 8-bit type used for JPEG and returns true if that loses something. WB4
// becomes WB and returns false; WB16 also becomes WB but returns true for its depth.
bool IrsBuf_Jpeg::AdjustPixelType(IrsPixelType& pt)
{
    IrsPixelType t = pt;
    // Works on a copy moved to the premultiplied twin, so the id list below need name just one of
    // each pair.
    if (!t.isPremul())
        t.swapPremul();
    bool lost = t.datatype() > IgcDtBit8Id;
    switch (t.group()) {
    case CG_RGB: pt = RGB; break;
    case CG_CMYK: pt = CMYK; break;
    case CG_Mono: {
        PixelTypeId const id = t.id();
        pt = id == WB1 || id == WB2 || id == WB4 || id == WB || id == WB16 ? WB : BW;
        break;
    }
    // Other colour groups have no counterpart here, so they count as lossy even at 8 bits.
    default:
        pt = RGB;
        lost = true;
    }
    return lost;
}

void IrsBuf_Jpeg::ThrowEncoded(IgcWhere const* where)
{
    ThrowLogicError("Illegal operation attempted on encoded buffer", where);
}

void IrsBuf_Jpeg::ThrowNotJpeg(IgcWhere const* where)
{
    ThrowLogicError("Operation requires Jpeg-encoded buffer", where);
}

IgcSmartPointer<IgcBufBase> IrsBuf_Jpeg::dataWithTables(IgcSmartPointer<IgcAllocator> allocator) const
{
    // Without tables the caller gets the store's own buffer, not a copy, with const cast away:
    // writing to it would change this image.
    if (tabD.isNull())
        return IgcSmartPointer<IgcBufBase>(const_cast<IgcBufBase*>(bufD.get()));
    if (!Framed(*bufD) || !Framed(*tabD))
        ThrowLogicError("Invalid Jpeg tables", Where(720));
    int const d = Bytes(*bufD), t = Bytes(*tabD);
    // Each fits an int; their join need not.
    if (int64_t(d) + t - 4 > INT32_MAX)
        IgcThrow(new IgcEx_Overflow(Where(725)));
    // Four bytes go: the EOI of the tables and the SOI of the data. Tables of 600 bytes and data
    // of 10,000 give 598 + 9,998 = 10,596.
    IgcBufSpec spec(d + t - 4, 8, std::move(allocator));
    IgcSmartPointer<IgcBufBase> out(new (spec) IgcBufBase(spec));
    unsigned char* p = out->buf();
    // Tables come first because a decoder must have them before it reaches the scan that uses
    // them.
    std::memcpy(p, tabD->bufConst(), size_t(t - 2));
    std::memcpy(p + (t - 2), bufD->bufConst() + 2, size_t(d - 2));
    return out;
}

// ---- Sizes

int IrsBuf_Jpeg::bufSize_() const { return bufD->count(); }

// Counts the compressed bytes held, tables included; the sum is made in 64 bits because two int
// sizes can exceed an int.
int IrsBuf_Jpeg::byteCost_() const
{
    int64_t const n = int64_t(Bytes(*bufD)) + (tabD ? Bytes(*tabD) : 0);
    if (n > INT32_MAX)
        IgcThrow(new IgcEx_Overflow(Where(640)));
    return int(n);
}

// The size the pixels would take once decoded, worked out from type, size and increments without
// decoding.
int IrsBuf_Jpeg::maxByteCost_() const { return CalcBufSize(ptD, rdim(), incsD); }

// ---- Decoding

IgcSmartPointer<IrsBuf> IrsBuf_Jpeg::makeDecoded_(IgcSmartPointer<IgcAllocator> a) const
{
    IrsDecoderJpeg d(tabD.get());
    d.src(bufD.get());
    // Must be set before decode(), whose last step reads it to complement the CMYK samples.
    d.invertedCmyk(invertedCmykD);
    // The new store has the type and size recorded here, and decode() throws unless both match the
    // stream.
    IgcSmartPointer<IrsBuf> const out(
        IrsBuf_Standard::Create(IrsSpec(ptD, rdim(), 1.0), std::move(a), incsD, nullptr));
    IrsRas ras(out);
    d.decode(ras);
    return out;
}

// ---- Refusals: an encoded store has no pixels to reach.

void IrsBuf_Jpeg::mutateSymmetry_(IgcSymmetry const&) { ThrowEncoded(Where(1010)); }
void IrsBuf_Jpeg::mutateDecode_() { ThrowEncoded(Where(1011)); }
void IrsBuf_Jpeg::access_(IrsAccessBase_*, IgcRect const&, IgcXY, void*, IgcXY&) const { ThrowEncoded(Where(1020)); }
void IrsBuf_Jpeg::accessAlpha_(IrsAccessBase_*, IgcRect const&, IgcXY, void*, IgcXY&) const
{
    ThrowEncoded(Where(1021));
}
void IrsBuf_Jpeg::unaccess_(IrsAccessBase_*) const { ThrowEncoded(Where(1022)); }
void IrsBuf_Jpeg::unaccessAlpha_(IrsAccessBase_*) const { ThrowEncoded(Where(1023)); }
void IrsBuf_Jpeg::alphaFill_(IgcRect const&, IrsBufSolid1 const&) { ThrowEncoded(Where(1030)); }
void IrsBuf_Jpeg::alphaFill_(IgcRect const&, IrsBufSolid const&) { ThrowEncoded(Where(1031)); }
void IrsBuf_Jpeg::alphaSetOne_() { ThrowEncoded(Where(1032)); }
void IrsBuf_Jpeg::alphaSetZero_() { ThrowEncoded(Where(1033)); }
// This and the other refusals with a result have no return statement, so they rely on ThrowEncoded
// never returning.
IgcSmartPointer<IrsBuf> IrsBuf_Jpeg::alphaBuf_() { ThrowEncoded(Where(1034)); }
void IrsBuf_Jpeg::setAlphaBuf_(IrsBuf*) { ThrowEncoded(Where(1035)); }
IgcXY IrsBuf_Jpeg::alphaIncs_() const { ThrowEncoded(Where(1036)); }
IgcSmartPointer<IrsBuf> IrsBuf_Jpeg::clone_(IrsSpec const&) const { ThrowEncoded(Where(1040)); }
void IrsBuf_Jpeg::fill_(IgcRect const&, IrsBufSolid const&) { ThrowEncoded(Where(1050)); }
void IrsBuf_Jpeg::cmap_(IrsBuf*) { ThrowEncoded(Where(1051)); }
void IrsBuf_Jpeg::set_(IgcUnitSquare, IrsBufSolid const&) { ThrowEncoded(Where(1060)); }
void IrsBuf_Jpeg::set_(IgcUnitSquare, IrsBufSolid1 const&, int) { ThrowEncoded(Where(1061)); }
void IrsBuf_Jpeg::get_(IgcUnitSquare, IrsBufSolid&) const { ThrowEncoded(Where(1062)); }
void IrsBuf_Jpeg::get_(IgcUnitSquare, IrsBufSolid1&, int) const { ThrowEncoded(Where(1063)); }
void IrsBuf_Jpeg::getX_(IgcUnitSquare, IrsBufSolid&) const { ThrowEncoded(Where(1064)); }
void IrsBuf_Jpeg::getX_(IgcUnitSquare, IrsBufSolid1&, int) const { ThrowEncoded(Where(1065)); }
void IrsBuf_Jpeg::alphaSet_(IgcUnitSquare, IrsBufSolid1 const&) { ThrowEncoded(Where(1066)); }
void IrsBuf_Jpeg::alphaGet_(IgcUnitSquare, IrsBufSolid1&) const { ThrowEncoded(Where(1067)); }
void IrsBuf_Jpeg::alphaGetX_(IgcUnitSquare, IrsBufSolid1&) const { ThrowEncoded(Where(1068)); }

std::ostream& IrsBuf_Jpeg::implement_ostream_(std::ostream&) const
{
    ThrowUnsupported("Illegal operation attempted on encoded buffer", Where(1080));
}

// ---- Dump

void IrsBuf_Jpeg::test_asciiDump_(std::ostream& os, char const* title) const
{
    using std::endl;
    os << endl << endl << "ASCII DUMP OF IrsBuf_Jpeg: " << (title ? title : "") << endl;
    os << "ptD:  " << ptD << endl;
    os << "dimD:  " << dimD << endl;
    os << "incsD:  " << incsD << endl;
    os << "bufD (as bytes): ";
    // Prints the compressed stream, not pixels.
    StupidDumpBytes(os, bufD->bufConst(), Bytes(*bufD));
    if (tabD) {
        os << "tabD (as bytes): ";
        StupidDumpBytes(os, tabD->bufConst(), Bytes(*tabD));
    }
}
