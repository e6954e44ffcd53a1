// Resolution and zoom: the host speaks pixels per inch, the engine scale
// factors. The file's own resolution caps resampling and zoom, so neither
// ever magnifies; SetImageScale takes its factors as they come.

#include "client/BrmClient.h"
#include "client/BrmClientEdit.h"

#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "ImfOp/ImfOp_Affine.h"
#include "ImfOp/ImfOp_AffineSpec.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Appends a pure scaling as an unnamed node that says the resolution it
// makes; the image drops its redo list.
void Resample(long view, double sx, double sy, Irs::FilterId mode, double r)
{
    ImfOp_AffineSpec spec;
    spec.mat = IgcMat3x2(sx, 0, 0, sy, 0, 0);
    spec.mat.snapToInt(spec.snapTolerance);
    spec.mode = mode;
    ImfOp_Affine::Ptr const node = ImfOp_Affine::Create(spec);
    node->props().bag()->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(r, r)));
    IgcSmartPointer<ImfImage> const image = BrmEdit::DocOf(view)->image();
    image->apply(node.get(), nullptr);
}

// The host's fields are 16 bits: a larger size reports the largest.
int16_t Field(double v)
{
    double const t = std::trunc(v);
    if (t > double(std::numeric_limits<int16_t>::max()))
        return std::numeric_limits<int16_t>::max();
    if (t < double(std::numeric_limits<int16_t>::min()))
        return std::numeric_limits<int16_t>::min();
    return int16_t(t);
}

}  // namespace

void ApplyResolution(long view, double resolution)
{
    IgcFXY const dpi = BrmEdit::DocOf(view)->GetOriginalResolution();
    double r = resolution;
    if (r > dpi.x || r > dpi.y)
        r = dpi.x;
    double const sx = r / dpi.x, sy = r / dpi.y;
    Resample(view, sx, sy, sx < 1 || sy < 1 ? Irs::Bilinear : Irs::Lanczos3, r);
}

void SetImageScale(long view, double picXScale, double picYScale, double resolution)
{
    double const dx = BrmEdit::DocOf(view)->GetOriginalResolution().x;
    double r = resolution;
    if (r == -1.0) {
        r = dx;
    } else {
        // Both factors go by the horizontal resolution.
        picXScale *= r / dx;
        picYScale *= r / dx;
    }
    Resample(view, picXScale, picYScale, picXScale <= 1 || picYScale <= 1 ? Irs::Bilinear : Irs::Lanczos3, r);
}

Brastomil::ImageBoundRect GetBoundingRect(long view, double resolution)
{
    BrmClientDoc* const doc = BrmEdit::DocOf(view);
    ImfViewRepairSuspend suspend(BrmEdit::ViewOf(view), BrmEdit::kRepairLevel);
    ApplyResolution(view, resolution);
    IgcXY const dim = doc->image()->node()->props().dim();
    IgcFXY const dpi = doc->GetOriginalResolution();
    // Above the file's resolution the resampling stopped there; report the
    // size the image would have at the one asked for.
    auto at = [resolution](int32_t v, double d) { return resolution > d ? double(v) * resolution / d : double(v); };
    Brastomil::ImageBoundRect const out{Field(at(0, dpi.x)), Field(at(0, dpi.y)), Field(at(dim.x, dpi.x)),
                                        Field(at(dim.y, dpi.y))};
    Clear(view, 1);
    return out;
}

long ApplyZoom(long view, double resolution)
{
    BrmClientDoc* const doc = BrmEdit::DocOf(view);
    double const dx = doc->GetOriginalResolution().x;
    double const r = resolution > dx ? dx : resolution;
    doc->SetTileScaleFactor(r / dx);
    doc->SetScaleFactor(BrmClientDoc::CalculateScaleRange(doc->GetTileScaleFactor()));
    BrmEdit::ViewOf(view)->Zoom(doc->GetScaleFactor());
    return 0;
}
