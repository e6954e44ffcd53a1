#include "IrsOp/IrsRasMulti.h"

#include "IrsOp/IrsOpAffine.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

// A whole number of the grid as a coordinate; far-off values saturate (they
// lie beyond every raster, and everything they bound is clipped to one).
int32_t Coord(double v) noexcept
{
    if (!(v == v))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return v <= lo ? std::numeric_limits<int32_t>::min() : v >= hi ? std::numeric_limits<int32_t>::max() : int32_t(v);
}

// The smallest rect of whole pixels containing r's corners times f.
IgcRect Outward(IgcRect const& r, double f) noexcept
{
    return IgcRect(IgcXY(Coord(std::floor(r.mn().x * f)), Coord(std::floor(r.mn().y * f))),
                   IgcXY(Coord(std::ceil(r.mx().x * f)), Coord(std::ceil(r.mx().y * f))));
}

// m > 0, finite, with all 52 fraction bits zero.
bool IsPow2(double m) noexcept
{
    return m > 0 && std::isfinite(m) && (std::bit_cast<uint64_t>(m) & ((uint64_t(1) << 52) - 1)) == 0;
}

IrsPixelType PixelTypeOf(IrsRasConst const& r)
{
    if (!r.hasBuf())
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return r.bufRawConst()->pixelType();
}

// Whole factors up to this are scaled as such; beyond, the rects times the
// factor leave the coordinate range and the resampler takes over.
constexpr double kMaxFactor = 1 << 30;

}  // namespace

IrsRasMulti::~IrsRasMulti()
{
    while (IrsRasMulti_Node* n = nodes.removeHead())
        delete n;
}

void IrsRasMulti::add(IrsRas const& ras, IgcRectArea const& area)
{
    // An empty rect scaled outward could still reach a merge pixel.
    if (ras.rect().isEmpty())
        return;
    double const g = ras.scale() / scale;
    IgcRectArea offered = area;
    offered &= Outward(ras.rect(), 1 / g);
    if (offered.isEmpty())
        return;

    bool const preferred = g == 1 || (g > 1 && finerIsExact != 0);
    bool const lossless = preferred && Irs::ConversionIsLossless(pixelType.id(), PixelTypeOf(ras).id());

    IgcRectArea taken = wantedArea;
    taken -= coveredArea;
    taken &= offered;
    if (taken.isEmpty())
        return;

    for (IgcRect const& r : taken) {
        IgcRect s = g == 1 ? r : Outward(r, g);
        s.intersect1D(ras.rect(), IgcCoordIndex_X);
        s.intersect1D(ras.rect(), IgcCoordIndex_Y);
        auto* node = new IrsRasMulti_Node(ras, s, r);
        if (preferred)
            nodes.addHead(node);
        else
            nodes.addTail(node);
    }
    (lossless ? exactArea : approxArea) |= taken;
    coveredArea |= taken;
}

void IrsRasMulti::render(IrsRas const& dst) const
{
    for (auto* x = nodes.firstNode(); x != nodes.root(); x = x->nextNode()) {
        IrsRasMulti_Node const& node = x->element();
        double const b = node.scale() / scale;
        if (b == 1) {
            dst.convertFrom(node, Irs::DitherNearest);
            continue;
        }
        IrsRas const src = node.matchPixelType(PixelTypeOf(dst), {}, {});
        if (b > 1 && b == std::floor(b) && b <= kMaxFactor) {
            dst.scaleDownFrom(src, int(b));
            continue;
        }
        // Other ratios write through a handle restricted to the node's
        // pixels (those inside dst).
        IrsRas sub = dst;
        IgcRect piece = node.multiRect;
        piece.intersect1D(dst.rect(), IgcCoordIndex_X);
        piece.intersect1D(dst.rect(), IgcCoordIndex_Y);
        if (piece.isEmpty())
            continue;
        sub.rect(piece);
        double const m = 1 / b;
        if (IsPow2(m) && m <= kMaxFactor) {
            int const k = int(m);
            IgcRect const& sr = src.rect();
            auto times = [k](int32_t v) { return int64_t(v) * k; };
            int64_t const ux0 = times(sr.mn().x), uy0 = times(sr.mn().y);
            int64_t const ux1 = times(sr.mx().x), uy1 = times(sr.mx().y);
            IgcRect const& mr = node.multiRect;
            if (ux0 == mr.mn().x && uy0 == mr.mn().y && ux1 == mr.mx().x && uy1 == mr.mx().y) {
                sub.scaleUpFrom(src, k);
                continue;
            }
            constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
            if (ux0 >= lo && uy0 >= lo && ux1 <= hi && uy1 <= hi) {
                IgcRect const up{IgcXY(int32_t(ux0), int32_t(uy0)), IgcXY(int32_t(ux1), int32_t(uy1))};
                IrsSpec const spec(PixelTypeOf(sub), up, 1.0);
                IrsRas const tmp = IrsCreateNormal(spec, dst.bufRawConst()->hasAlpha(), false, {});
                tmp.scaleUpFrom(src, k);
                sub.copyFrom(tmp);
                continue;
            }
        }
        IgcMat3x2 matrix;
        matrix.scale(m, m);
        IrsAffine(sub, Irs::FourierBox, matrix, src);
    }
}
