#include "ImfFilter1/ImfOp_Threshold.h"

#include "ImfFilter1_Samples_.h"

#include "ImfOp/ImfOp_TypeRule.h"

#include <cstdint>

namespace {

// Every comparison is strict: a lightness equal to t is black.
IgcUChar Tone_(int lightness, int t) noexcept { return lightness > t ? 255 : 0; }

}  // namespace

ImfOp_Threshold::ImfOp_Threshold(IgcRectArea area, int threshold) : threshold_(threshold) { deltaArea(area); }

ImfOp_Threshold::ImfOp_Threshold(ImfOp_Threshold const& o) : ImfOp_Filter1x1(o), threshold_(o.threshold_)
{
    deltaArea(o.deltaArea());
}

ImfOp_Threshold::~ImfOp_Threshold() = default;

bool ImfOp_Threshold::Supports(IrsPixelType t) noexcept
{
    IgcDataTypeId const d = t.datatype();
    return (d != IgcDtBit8Id && d != IgcDtBit16Id) || t.numComps() <= 4;
}

void ImfOp_Threshold::freeze()
{
    ImfOp_CheckPredType(*this, Supports, ImfOpIndexed::Allowed);
    int const t = threshold_;
    ImfFilter1_::MapColorMap(*this, [t](IgcUChar* p) { p[0] = p[1] = p[2] = Tone_(Lightness(p[0], p[1], p[2]), t); });
    ImfLeafNode::freeze();
}

void ImfOp_Threshold::filter_(IrsRas const& ras) const
{
    IrsPixelType const pt = ras.bufRawConst()->pixelType();
    // Index numbers are not values: the colour map changed at freeze.
    if (pt.group() == Irs::CG_Index || pt.datatype() != IgcDtBit8Id)
        return;
    int const t = threshold_;
    int const n = pt.numComps();
    // Light pixels of three samples or with a pad find red, green and blue by
    // role; other three-sample types are read in order.
    int r = 0, g = 1, b = 2;
    bool rgb = false;
    if (pt.group() == Irs::CG_RGB && (n == 3 || n == 4)) {
        int const pr = pt.index(Irs::SemRGB_R), pg = pt.index(Irs::SemRGB_G), pb = pt.index(Irs::SemRGB_B);
        if (pr >= 0 && pg >= 0 && pb >= 0)
            r = pr, g = pg, b = pb, rgb = true;
    }
    switch (n) {
    case 1: ImfFilter1_::MapSamples<IgcDtBit8Id>(ras, 1, [t](IgcUChar v) { return Tone_(v, t); }); break;
    case 2:
        ImfFilter1_::EveryPixel<IgcDtBit8Id>(ras, [t](IgcUChar* p) { p[0] = p[1] = Tone_((p[0] + p[1]) >> 1, t); });
        break;
    case 3:
        ImfFilter1_::EveryPixel<IgcDtBit8Id>(ras, [=](IgcUChar* p) { p[r] = p[g] = p[b] = Tone_(Lightness(p[r], p[g], p[b]), t); });
        break;
    case 4:
        if (rgb) {
            ImfFilter1_::EveryPixel<IgcDtBit8Id>(ras, [=](IgcUChar* p) { p[r] = p[g] = p[b] = Tone_(Lightness(p[r], p[g], p[b]), t); });
            break;
        }
        // Inks: the mean of the non-zero samples is the darkness; the result
        // is black ink alone or none. 255 - sum / count > t, with the
        // division truncating, is sum < count (255 - t), so no division is
        // made (no ink at all has darkness 0).
        ImfFilter1_::EveryPixel<IgcDtBit8Id>(ras, [light = int64_t(255) - t](IgcUChar* p) {
            int const sum = p[0] + p[1] + p[2] + p[3];
            int const count = (p[0] != 0) + (p[1] != 0) + (p[2] != 0) + (p[3] != 0);
            bool const white = count != 0 ? sum < count * light : light > 0;
            p[3] = white ? 0 : 255;
            p[0] = p[1] = p[2] = 0;
        });
        break;
    default: leaveUnchanged_(pt); break;
    }
}

void ImfOp_Threshold::filterAlpha_(IrsRas const&) const {}

IgcSmartPointer<ImfNode> ImfOp_Threshold::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_Threshold(*this)); }
