#pragma once
// Path fill. The coverage writer unites the coverage of a scan converter's
// rows with what a one-component matte raster already holds (m + k - m*k,
// read inverted for inverted mattes), so paths drawn one after another give
// the matte of their union. The colour painter paints a colour through that
// coverage, dst * (1 - c) + colour * c with c the 8-bit coverage, fully
// covered pixels getting exactly the converted colour. IrsOpDraw is the
// in-place area transform that paints a path.

#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcScanConverter.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"
#include "IrsOp/IrsTransform.h"

#include <cstdint>

// The destination is rasterized and, without contents, zero-filled first;
// maps other than Normal1 to Normal16, DS228 and MapDouble are refused with
// "Unexpected Irs::Map". Rows from the raster's top to its bottom are taken
// from the converter.
void IrsDraw(IrsRas const& matte, IgcScanConverter& converter);
void IrsDraw(IrsRas const& dst, IgcScanConverter& converter, IrsPixelValue color);
// A fresh converter for the path, antialiased or point-sampled.
void IrsDraw(IrsRas const& dst, IgcPath& path, IrsPixelValue color, bool antialias);

class IrsOpDraw : public IrsTransform {
public:
    IrsOpDraw(IgcPath& path, IrsPixelValue color, bool antialias);

    IgcPath const& path() const noexcept { return path_; }
    void path(IgcPath const& p) { path_ = p; }
    IrsPixelValue color() const { return color_; }
    void color(IrsPixelValue c) { color_ = c; }
    bool antialias() const noexcept { return antialias_ != 0; }
    void antialias(bool a) noexcept { antialias_ = a ? 1 : 0; }

    // The fill needs no source but the destination itself.
    IrsSpec srcSpec_(IrsSpec const& dstSpec, IgcRect const&) const override { return dstSpec; }
    bool isInPlace_(IrsSpec const&, IrsSpec const&, IgcRect const&) const override { return true; }
    void apply1_(IrsRas& ras, IrsSpec const& spec, IgcRect const& bound) const override;

private:
    IgcPath path_;
    IrsPixelValue color_;
    int32_t antialias_;
};
