/*
 * Lightens or darkens samples in place around a spot near the image centre, by a factor that falls
 * off with one over the distance. For each 8- or 16-bit tile, filter_ builds one Spot_ at the
 * tile's scale and gives it to Light_, which asks it for a factor per pixel and puts every sample
 * through Scaled_. The type check in freeze comes first, and filter_ tests the type again before
 * it touches samples.
 */
#include "ImfFilter1/ImfOp_CenterSpot.h"

#include "Igc/IgcNumeric.h"
#include "ImfFilter1_Pixels_.h"
#include "ImfOp/ImfOp_Saturate.h"
#include "ImfOp/ImfOp_TypeRule.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

using namespace ImfFilter1_detail;

namespace {

// The spot at one scale: integer centre, radius and factor at the radius.
struct Spot_ {
    int64_t x0, y0;
    double r, k;
    int max;

    // The factor is k at distance r and k * r / d elsewhere: with r = 10 and k = 2 it is 4 at 5
    // pixels and 1 at 20. The centre would divide by zero, so it takes the top sample value
    // instead.
    double factor(int64_t x, int64_t y) const noexcept
    {
        int64_t const dx = x - x0, dy = y - y0;
        if (dx == 0 && dy == 0)
            return max;
        // In 64 bits: beyond 46340 pixels the square leaves 32.
        double const d = std::sqrt(double(dx * dx + dy * dy));
        return k * (r / d);
    }
};

// A negative result (negative intensity or radius) gives 0; a quotient by
// a factor of 0 counts as above the top unless the sample is 0.
int Scaled_(unsigned v, double f, bool divide, int max)
{
    double q;
    if (divide) {
        if (f == 0.0)
            return v == 0 ? 0 : max;
        q = v / f;
    } else {
        q = v * f;
    }
    return std::clamp(ImfOp_SaturateToInt(q), 0, max);
}

template <IgcDataTypeId D>
void Light_(IrsBuf const* b, IgcRect const& r, IgcXY offset, int n, bool divide, Spot_ const& spot)
{
    ForEachPixel<D>(b, r, [&](auto p, int x, int y) {
        using S = std::remove_reference_t<decltype(p[0])>;
        // Subtracting the offset turns a store position into an image position, the coordinates
        // the centre is given in. Without it the spot would shift from tile to tile.
        double const f = spot.factor(int64_t(x) - offset.x, int64_t(y) - offset.y);
        for (int k = 0; k < n; ++k)
            p[k] = S(Scaled_(unsigned(p[k]), f, divide, spot.max));
    });
}

}  // namespace

ImfOp_CenterSpot::ImfOp_CenterSpot(IgcRectArea area, int intensity, int radius, int offsetX, int offsetY)
    : Intens_(intensity), Rad_(radius), Hor_(offsetX), Ver_(offsetY)
{
    deltaArea(area);
}

ImfOp_CenterSpot::ImfOp_CenterSpot(ImfOp_CenterSpot const& o)
    : ImfOp_Filter1x1(o), Intens_(o.Intens_), Rad_(o.Rad_), Hor_(o.Hor_), Ver_(o.Ver_)
{
    deltaArea(o.deltaArea());
}

ImfOp_CenterSpot::~ImfOp_CenterSpot() = default;

// More than four components matter only at 8 and 16 bits, because filter_ returns at once for
// other depths.
bool ImfOp_CenterSpot::Supports(IrsPixelType t) noexcept
{
    IgcDataTypeId const d = t.datatype();
    return t.numComps() <= 4 || (d != IgcDtBit8Id && d != IgcDtBit16Id);
}

void ImfOp_CenterSpot::freeze()
{
    ImfOp_CheckPredType(*this, Supports, ImfOpIndexed::Refused);
    ImfLeafNode::freeze();
}

void ImfOp_CenterSpot::filter_(IrsRas const& ras) const
{
    IrsBuf const* const b = ras.bufRawConst();
    IrsPixelType const t = b->pixelType();
    IgcDataTypeId const d = t.datatype();
    if (d != IgcDtBit8Id && d != IgcDtBit16Id)
        return;
    int const n = t.numComps();
    if (n > 4 || t.group() == Irs::CG_Index) {
        leaveUnchanged_(t);
        return;
    }
    double const s = ras.scale();
    IgcXY const dim = props().dim(s);
    Spot_ spot;
    // The offsets and the radius follow the scale, so a reduced rendering keeps the spot in place:
    // dim.x = 500, Hor_ = 100 and s = 0.5 give x0 = 300.
    spot.x0 = int64_t(IgcRound(dim.x / 2.0 + Hor_ * s));
    spot.y0 = int64_t(IgcRound(dim.y / 2.0 + Ver_ * s));
    spot.r = Rad_ * s;
    // This is a division by 32: an intensity of 32 leaves samples at the radius as they are, and
    // 64 doubles them when multiplying.
    spot.k = Intens_ * 0.03125;
    spot.max = d == IgcDtBit8Id ? 255 : 65535;
    // Inks are divided; padded RGB is multiplied like three samples.
    bool const divide = n == 4 && t.group() != Irs::CG_RGB;
    IgcRect const r = StoreRect(ras);
    if (d == IgcDtBit8Id)
        Light_<IgcDtBit8Id>(b, r, ras.offset(), n, divide, spot);
    else
        Light_<IgcDtBit16Id>(b, r, ras.offset(), n, divide, spot);
}

void ImfOp_CenterSpot::filterAlpha_(IrsRas const&) const {}

IgcSmartPointer<ImfNode> ImfOp_CenterSpot::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_CenterSpot(*this));
}
