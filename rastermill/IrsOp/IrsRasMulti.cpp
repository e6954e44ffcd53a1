#include "IrsOp/IrsRasMulti.h"

#include "IrsOp/IrsEdge.h"
#include "IrsOp/IrsOpAffine.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

// r times k, or nothing when that leaves the coordinate range.
bool Times(IgcRect const& r, int64_t k, IgcRect& out) noexcept
{
    int64_t const v[4] = {r.mn().x * k, r.mn().y * k, r.mx().x * k, r.mx().y * k};
    for (int64_t x : v)
        if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())
            return false;
    out = IgcRect::FromCorners(IgcXY(int32_t(v[0]), int32_t(v[1])), IgcXY(int32_t(v[2]), int32_t(v[3])));
    return true;
}

// A finer raster whose edge falls inside a merge pixel supplies only part of
// that pixel's block, and the down-scaling writes whole blocks only: the
// block is completed by replicating the raster's edge pixels, as resampling
// does. need is the blocks of the node's pixels inside the destination.
IrsRasConst PadToBlocks(IrsRas const& src, IgcRect const& need)
{
    IgcRect have = src.rect();
    have.intersect1D(need, IgcCoordIndex_X);
    have.intersect1D(need, IgcCoordIndex_Y);
    if (have == need || have.isEmpty())
        return src;
    IrsBuf const& sb = *src.bufRawConst();
    IrsRas const t = IrsCreateNormal(IrsSpec(sb.pixelType(), need, 1.0), sb.hasAlpha(), false, {});
    t.copyFrom(src);
    auto column = [&](int32_t x) { return IgcRect::FromCorners(IgcXY(x, have.mn().y), IgcXY(x + 1, have.mx().y)); };
    auto row = [&](int32_t y) { return IgcRect::FromCorners(IgcXY(need.mn().x, y), IgcXY(need.mx().x, y + 1)); };
    IrsReplicateStrip(t, column(have.mn().x), -int(have.mn().x - need.mn().x), false);
    IrsReplicateStrip(t, column(have.mx().x - 1), int(need.mx().x - have.mx().x), false);
    IrsReplicateStrip(t, row(have.mn().y), -int(have.mn().y - need.mn().y), true);
    IrsReplicateStrip(t, row(have.mx().y - 1), int(need.mx().y - have.mx().y), true);
    return t;
}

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
    IrsPixelType const rasType = PixelTypeOf(ras);
    double const g = ras.scale() / scale;
    IgcRectArea offered = area;
    offered &= Outward(ras.rect(), 1 / g);
    if (offered.isEmpty())
        return;

    bool const preferred = g == 1 || (g > 1 && finerIsExact != 0);
    bool const lossless = preferred && Irs::ConversionIsLossless(pixelType.id(), rasType.id());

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
        IgcRect piece = node.multiRect;
        piece.intersect1D(dst.rect(), IgcCoordIndex_X);
        piece.intersect1D(dst.rect(), IgcCoordIndex_Y);
        if (piece.isEmpty())
            continue;
        IrsRas const src = node.matchPixelType(PixelTypeOf(dst), {}, {});
        if (b > 1 && b == std::floor(b) && b <= kMaxFactor) {
            // The source's blocks lie inside the node's, so the whole
            // destination can be asked for.
            IgcRect need;
            if (Times(piece, int64_t(b), need))
                dst.scaleDownFrom(PadToBlocks(src, need), int(b));
            else
                dst.scaleDownFrom(src, int(b));
            continue;
        }
        // Other ratios write through a handle restricted to the node's
        // pixels (those inside dst).
        IrsRas sub = dst;
        sub.rect(piece);
        double const m = 1 / b;
        // m of 1/2, 1/4, ... (b a power of two beyond kMaxFactor) is no
        // up-scaling factor: the resampler takes it.
        if (IsPow2(m) && m >= 2 && m <= kMaxFactor) {
            int const k = int(m);
            IgcRect up;
            if (Times(src.rect(), k, up)) {
                if (up == node.multiRect) {
                    sub.scaleUpFrom(src, k);
                    continue;
                }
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
