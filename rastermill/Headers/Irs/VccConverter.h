#pragma once
// VccConverter: a colour converter between two colour spaces under a set of
// options, made by the host's generator (Irs::VccGen) and kept by the
// converter cache. The engine feeds it packed rows in its own pixel types:
// one pair for 8-bit rasters, one for all others.

#include "Igc/IgcRefCount.h"
#include "Irs/IrsTypes.h"
#include "Irs/Vcc.h"

class IrsRas;
class IrsRasConst;

class VccConverter : public IgcRefCount, public Irs {
public:
    // Refuses a space of any group but CG_RGB and CG_CMYK with "Unexpected
    // Irs::ColorGroup", the destination's first.
    VccConverter(IgcSmartPointer<VccColorSpace> const& dst, IgcSmartPointer<VccColorSpace> const& src,
                 IgcSmartPointer<VccOptions> const& opt);
    ~VccConverter() override;

    IgcSmartPointer<VccColorSpace> const& dst() const noexcept { return dst_; }
    IgcSmartPointer<VccColorSpace> const& src() const noexcept { return src_; }
    IgcSmartPointer<VccOptions> const& opt() const noexcept { return opt_; }

    // bits 8 names the types of 8-bit rasters, any other width the others.
    PixelTypeId dstPixel(int bits) const noexcept { return bits == 8 ? dst8_ : dstOther_; }
    PixelTypeId srcPixel(int bits) const noexcept { return bits == 8 ? src8_ : srcOther_; }
    void dstPixel(int bits, PixelTypeId t) noexcept { (bits == 8 ? dst8_ : dstOther_) = t; }
    void srcPixel(int bits, PixelTypeId t) noexcept { (bits == 8 ? src8_ : srcOther_) = t; }

    // One row of count packed pixels, source type into destination type.
    // Called from several threads at once on different rows.
    virtual void convert_(unsigned char* dst, unsigned char const* src, int count) = 0;
    virtual void convert_(unsigned short* dst, unsigned short const* src, int count) = 0;
    // rows rows of width pixels; the increments are counted in samples.
    virtual void convert2_(int width, int rows, unsigned char* dst, int dstRowInc, unsigned char const* src,
                           int srcRowInc);
    virtual void convert2_(int width, int rows, unsigned short* dst, int dstRowInc, unsigned short const* src,
                           int srcRowInc);

    // Over the rectangle the two handles share. Both must be in this
    // converter's types for the destination's sample width.
    void convert(IrsRas& dst, IrsRasConst const& src);

    // The next request for this converter's key makes a new one; holders of
    // this one keep it.
    void flush();

private:
    IgcSmartPointer<VccColorSpace> dst_;
    IgcSmartPointer<VccColorSpace> src_;
    IgcSmartPointer<VccOptions> opt_;
    PixelTypeId dst8_ = NoPixelTypeId;
    PixelTypeId dstOther_ = NoPixelTypeId;
    PixelTypeId src8_ = NoPixelTypeId;
    PixelTypeId srcOther_ = NoPixelTypeId;
};
