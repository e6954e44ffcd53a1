// The tiles of an affine state. Both calls of tileRun derive the same plan
// from the state and the tile; the first asks the predecessor for the
// source, the second fills the tile by the cheapest means the geometry
// allows.

#include "ImfOp/ImfOp_AffineState_.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfRasSupplierView.h"
#include "ImfCore/ImfTile.h"
#include "IrsOp/IrsOpAffine.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLerp.h"
#include "Irs/IrsRas.h"

#include <cmath>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace {

struct Plan {
    IgcMat3x2 M;   // the predecessor at scale s to this state at the tile's scale
    IgcMat3x2 M2;  // the same from the predecessor at s / 2
    double s = 1.0;
    bool exact = true;
    bool pureTranslation = false;
    bool pureSymmetry = false;
    IgcSymmetry sym;
    IgcRect R;
    // A pure translation whose source rectangle lies beyond the coordinate
    // range: nothing of the source can reach the tile.
    bool farOff = false;
};

// d, the whole-pixel offset of a pure translation; far off when R moved by
// -d leaves the coordinate range.
IgcXY Offset(IgcMat3x2 const& M, IgcRect const& R, bool& farOff)
{
    double const dx = IgcFXY::round(M.e), dy = IgcFXY::round(M.f);
    auto const fits = [](double v) { return v >= double(INT32_MIN) && v <= double(INT32_MAX); };
    farOff = !(fits(dx) && fits(dy) && fits(R.mn().x - dx) && fits(R.mx().x - dx) && fits(R.mn().y - dy) &&
               fits(R.mx().y - dy));
    return farOff ? IgcXY(0, 0) : IgcXY(int32_t(dx), int32_t(dy));
}

ImfRasSupplier const& SupplierOf(IgcWorkSupplierList__::Iter i)
{
    if (i->obj_ == nullptr)
        throw std::bad_cast();
    return dynamic_cast<ImfRasSupplier const&>(*i->obj_);
}

bool HasAlphaPlane(IrsRasConst const& r) { return r.hasBuf() && r.bufRawConst()->hasAlpha(); }

// How much of a tile the transformed source image covers. A pixel counts as
// covered when the bounds of its square's preimage reach into the image, so
// a pixel the image's edge crosses shows the image (its taps beyond the edge
// read the edge's samples), and only pixels wholly beyond the image show the
// background (the corners of a rotation).
class Cover {
public:
    enum Kind { All, None, Some };

    // M maps the source at scale s (whose image is dim x s) into the tile.
    Cover(IgcMat3x2 const& M, double s, IgcXY dim)
        : inv_(M.inverse()), w_(double(dim.x) * s), h_(double(dim.y) * s),
          hx_(0.5 * (std::fabs(inv_.a) + std::fabs(inv_.c))), hy_(0.5 * (std::fabs(inv_.b) + std::fabs(inv_.d)))
    {
    }

    Kind of(IgcRect const& r) const
    {
        double const x0 = double(r.mn().x), y0 = double(r.mn().y), x1 = double(r.mx().x), y1 = double(r.mx().y);
        IgcFXY const q[4] = {pre(x0, y0), pre(x1, y0), pre(x0, y1), pre(x1, y1)};
        // The preimage of the rect is a parallelogram: inside when its
        // corners are, wholly beyond one side of the image when they all are.
        bool all = true;
        for (IgcFXY const& c : q)
            all = all && inside(c);
        if (all)
            return All;
        auto beyond = [&](auto test) {
            for (IgcFXY const& c : q)
                if (!test(c))
                    return false;
            return true;
        };
        if (beyond([&](IgcFXY c) { return c.x <= -hx_; }) || beyond([&](IgcFXY c) { return c.x >= w_ + hx_; }) ||
            beyond([&](IgcFXY c) { return c.y <= -hy_; }) || beyond([&](IgcFXY c) { return c.y >= h_ + hy_; }))
            return None;
        return Some;
    }

    // Fills the pixels of t that the image does not cover with v, run by run.
    void fillUncovered(IrsRas const& t, IrsPixelValue const& v) const
    {
        IgcRect const r = t.rect();
        for (int32_t y = r.mn().y; y < r.mx().y; ++y) {
            int32_t run = r.mn().x;
            bool open = false;
            for (int32_t x = r.mn().x; x <= r.mx().x; ++x) {
                bool const out = x < r.mx().x && !inside(pre(double(x) + 0.5, double(y) + 0.5));
                if (out && !open) {
                    run = x;
                    open = true;
                } else if (!out && open) {
                    t.fill(IgcRect(IgcXY(run, y), IgcXY(x, y + 1)), v);
                    open = false;
                }
            }
        }
    }

private:
    IgcFXY pre(double x, double y) const { return IgcFXY(x, y) * inv_; }
    bool inside(IgcFXY c) const { return c.x > -hx_ && c.x < w_ + hx_ && c.y > -hy_ && c.y < h_ + hy_; }

    IgcMat3x2 inv_;
    double w_, h_, hx_, hy_;
};

}  // namespace

IrsPixelValue ImfOp_AffineState_::backgroundValue() const
{
    IgcBag const* const bag = props_own_.bag();
    IrsPixelValue v = spec_.background;
    if (v.pixelTypeId() == Irs::NoPixelTypeId) {
        auto const* const hasAlpha = bag->getAs<bool>(IGC_KEY_ID(IgcKey_ImageHasAlpha));
        v = hasAlpha != nullptr && hasAlpha->value ? IrsPixelValue::Clear : IrsPixelValue::White;
    }
    auto const* const trans = bag->getAs<int>(IGC_KEY_ID(IgcKey_ImageTransIndexColor));
    if (trans != nullptr && trans->value >= 0) {
        int const rgb = trans->value;
        IrsPixelType const t(Irs::RGB);
        IrsBufSolid color;
        color.setInt(IgcDtBit8Id, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 0, 0);
        IrsBufSolid alpha;
        t.alphaMap0(alpha);
        // Loaded as stored samples: the colour stays, not rescaled to the
        // zero alpha.
        IrsPixelValue w(t, color);
        w.load(alpha, color);
        v = w;
    }
    return v;
}

IrsPixelValue ImfOp_AffineState_::requestBackground_() const
{
    IrsPixelValue const v = backgroundValue();
    // No colour transform leads from an RGB value into a matte or into
    // generic components: such images get their own type's zero instead of
    // a failing tile.
    IrsPixelType const t = renderPixelType();
    Irs::ColorGroup const g = t.group();
    if ((g == Irs::CG_Matte || g == Irs::CG_Pure) && v.pixelType().group() != g)
        return IrsPixelValue(t);
    return v;
}

int ImfOp_AffineState_::tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    Plan p;
    double const tileScale = tile.scale();
    p.M = reducedMat_;
    p.exact = exactLevel_ != 0;
    p.s = tileScale * level_.value();
    if (p.s > 1.0) {
        p.M.prescale(p.s, p.s);
        p.s = 1.0;
        p.exact = true;
    }
    p.M.e *= tileScale;
    p.M.f *= tileScale;
    if (!p.exact) {
        p.M2 = p.M;
        p.M2.prescale(2.0, 2.0);
    }
    IgcMat3x2 linear = p.M;
    linear.e = 0.0;
    linear.f = 0.0;
    p.pureTranslation = p.exact && linear.isIdentity();
    p.pureSymmetry = p.exact && linear.isSym();
    if (p.pureSymmetry)
        p.sym = linear.getSym();
    p.R = tile.rasRect();
    IgcXY const d = p.pureTranslation ? Offset(p.M, p.R, p.farOff) : IgcXY(0, 0);
    Irs::FilterId const mode = spec_.mode;

    ImfImageState const* const pred = predStateRaw();
    // A pure translation copies by the rounded offset d.
    IgcMat3x2 coverM = p.M;
    if (p.pureTranslation) {
        coverM.e = double(d.x);
        coverM.f = double(d.y);
    }
    Cover const cover(coverM, p.s, pred != nullptr ? pred->props().dim() : IgcXY(0, 0));
    Cover::Kind const covered = degenerate_ || pred == nullptr ? Cover::None : cover.of(p.R);
    bool const resamples = !p.pureTranslation && !p.pureSymmetry;
    // A resampling reads a single raster and places it itself: from a
    // predecessor that moves its own predecessor by whole pixels (a crop),
    // that raster is read directly, without a view node between.
    auto const* const moved = resamples ? dynamic_cast<ImfOp_AffineState_ const*>(pred) : nullptr;
    auto const request = [&](IgcRect const& area, double scale) {
        ImfRasSupplierSpec r;
        r.area = IgcRectArea(area);
        r.scale = scale;
        r.pixelType = renderPixelType().id();
        r.singleRaster = p.pureSymmetry ? 0 : 1;
        r.alignedTiles = 0;
        return r;
    };
    // Past a crop, an 8-bit image's tile that the source covers wholly reads
    // the crop's predecessor's tiles where they lie (IrsAffineWindows), not
    // a copy of them assembled into one raster.
    IrsPixelType const rt = renderPixelType();
    bool const byWindows = moved != nullptr && covered == Cover::All && rt.datatype() == IgcDtBit8Id &&
                           !rt.isIndexed();
    auto const windowed = [&](ImfRasSupplierSpec const& r, IgcXY& shift, ImfRasSupplierSpec& q) {
        return byWindows && moved->movedRequest(r, shift, q);
    };
    // The levels' areas: the fine one through M, the coarse one through M2.
    IgcRect const S1 = resamples ? IrsOpAffinePreimageBounds(mode, p.R, p.M) : IgcRect();
    IgcRect const S2 = resamples && !p.exact ? IrsOpAffinePreimageBounds(mode, p.R, p.M2) : IgcRect();
    // The requests of both levels into list; `single`: a windowed level as
    // one raster of the crop's predecessor.
    auto const askAll = [&](IgcWorkSupplierList& list, bool single) {
        auto const ask = [&](ImfRasSupplierSpec const& r) {
            IgcXY shift;
            ImfRasSupplierSpec q;
            if (windowed(r, shift, q)) {
                if (!single) {
                    q.singleRaster = 0;
                    q.alignedTiles = 0;
                }
                moved->predStateRaw()->getRasSuppliers(list, q);
            } else if (moved == nullptr || !moved->movedSupply(list, r)) {
                pred->getRasSuppliers(list, r);
            }
        };
        ask(request(S1, p.s));
        if (!p.exact)
            ask(request(S2, p.s * 0.5));
    };
    if (first == last) {
        IgcRect const S = p.farOff            ? IgcRect()
                          : p.pureTranslation ? IgcRect::FromCorners(p.R.mn() - d, p.R.mx() - d)
                                              : IrsOpAffinePreimageBounds(mode, p.R, p.M);
        if (covered == Cover::None || p.R.isEmpty() || S.isEmpty()) {
            // Nothing of the source reaches the tile (an empty area would ask
            // for the whole image).
            IrsPixelValue const bg = requestBackground_();
            if (bg.hasAlpha() || props_own_.bag()->getValue<bool>(IGC_KEY_ID(IgcKey_ImageHasAlpha), false))
                tile.rasAlpha(true);
            tile.ras(tile.rasSpec()).fill(bg);
            return 0;
        }
        // Taps beyond the image read its edge (the default), so that a
        // uniform image stays uniform; the background goes only where the
        // image does not reach (Cover).
        IgcWorkSupplierList list;
        if (resamples) {
            askAll(list, false);
        } else {
            pred->getRasSuppliers(list, request(S, p.s));
        }
        if (p.exact)
            tile.attachSerialList(list);
        else
            tile.attachBatchList(list);
        return 0;
    }

    // A raster read past a crop is placed where the crop's view would show it.
    auto const placed = [&](IgcWorkSupplierList__::Iter i, IgcMat3x2 const& m, double scale) {
        IrsRasConst const r = SupplierOf(i).ras();
        return moved != nullptr ? moved->movedPlace(r, request(IrsOpAffinePreimageBounds(mode, p.R, m), scale)) : r;
    };
    // A level read by windows: the crop's predecessor's rasters, each placed
    // where the crop shows it; one raster that holds the whole area is read
    // as the only one.
    struct Level {
        bool windows = false;
        std::vector<IrsRasConst> rasters;
        IgcRect whole;
    };
    Level w1, w2;
    bool anyWindows = false;
    if (byWindows) {
        IgcXY d1, d2;
        ImfRasSupplierSpec q1, q2;
        bool const on1 = windowed(request(S1, p.s), d1, q1);
        bool const on2 = !p.exact && windowed(request(S2, p.s * 0.5), d2, q2);
        anyWindows = on1 || on2;
        bool fits = true;
        for (auto i = first; anyWindows && i != last; ++i) {
            IrsRasConst r = SupplierOf(i).ras();
            double const sc = r.scale();
            Level* const l = on1 && sc == p.s ? &w1 : on2 && sc == p.s * 0.5 ? &w2 : nullptr;
            if (l == nullptr)
                continue;
            IgcXY const dd = l == &w1 ? d1 : d2;
            fits = fits && r.hasBuf() && !HasAlphaPlane(r);
            if (r.hasBuf())
                r.pos(r.rect().mn() + dd);
            l->rasters.push_back(r);
        }
        auto settle = [&](Level& l, bool on, IgcRect const& area) {
            if (!on)
                return;
            l.whole = area;
            l.windows = !(l.rasters.size() == 1 && l.rasters[0].rect().includes(area));
            if (l.windows) {
                // Each tile's part within the area; the parts must cover it
                // (a tile that went missing leaves a hole).
                std::vector<IrsRasConst> in;
                int64_t got = 0;
                for (IrsRasConst r : l.rasters) {
                    IgcRect o = r.rect();
                    o.intersect1D(area, IgcCoordIndex_X).intersect1D(area, IgcCoordIndex_Y);
                    if (o.isEmpty())
                        continue;
                    r.rect(o);
                    in.push_back(r);
                    got += int64_t(o.width()) * o.height();
                }
                l.rasters.swap(in);
                if (got != int64_t(area.width()) * area.height())
                    fits = false;
            }
            if (l.rasters.empty())
                fits = false;
        };
        settle(w1, on1, S1);
        settle(w2, on2, S2);
        // Windows that IrsAffineWindows cannot serve (alpha planes, a tile
        // that had a raster before): the levels are asked again as single
        // rasters.
        if ((w1.windows || w2.windows) && (!fits || (p.exact && tile.hasRas()))) {
            IgcWorkSupplierList list;
            askAll(list, true);
            if (p.exact)
                tile.attachSerialList(list);
            else
                tile.attachBatchList(list);
            return 0;
        }
    }
    // The single raster of a level, when it is not read by windows.
    auto const one = [&](Level const& l, IgcWorkSupplierList__::Iter i, IgcMat3x2 const& m, double scale) {
        if (anyWindows)
            return l.rasters.empty() ? IrsRasConst() : l.rasters[0];
        return placed(i, m, scale);
    };
    IrsRasConst src1, src2;
    if (anyWindows) {
        // The levels by their scales (a level not windowed holds the one
        // raster it asked for).
        for (auto i = first; i != last; ++i) {
            IrsRasConst const r = SupplierOf(i).ras();
            if (w1.rasters.empty() && r.scale() == p.s)
                w1.rasters.push_back(placed(i, p.M, p.s));
            else if (!p.exact && w2.rasters.empty() && r.scale() == p.s * 0.5)
                w2.rasters.push_back(placed(i, p.M2, p.s * 0.5));
        }
        if (w1.rasters.empty() || (!p.exact && w2.rasters.empty()))
            throw std::bad_cast();
    }
    src1 = one(w1, first, p.M, p.s);
    bool alpha = HasAlphaPlane(src1);
    IrsPixelValue const bg = covered == Cover::Some ? requestBackground_() : IrsPixelValue();
    if (covered == Cover::Some && bg.hasAlpha())
        alpha = true;
    // A blend of two levels reads the fine one and the coarse one.
    if (resamples && !p.exact) {
        auto second = first;
        ++second;
        if (second == last)
            throw std::bad_cast();
        src2 = one(w2, second, p.M2, p.s * 0.5);
        if (HasAlphaPlane(src2))
            alpha = true;
    }
    auto const resample = [&](IrsRas const& dst, IgcMat3x2 const& m, Level const& l, IrsRasConst const& src) {
        if (!l.windows) {
            IrsAffine(dst, mode, m, src);
            return;
        }
        if (!IrsAffineWindows(dst, mode, m, l.rasters, l.whole))
            throw std::bad_cast();
    };
    // Resampling writes every sample of the tile (every alpha sample too when
    // it has alpha), so a new raster need not be cleared first.
    bool const overwrites = resamples && !tile.hasRas();
    if (overwrites)
        tile.rasToOverwrite(alpha);
    else if (alpha)
        tile.rasAlpha(true);
    // The tile by the cheapest means the geometry allows; then the pixels
    // the image does not reach take the background.
    auto render = [&] {
        if (p.pureTranslation) {
            IrsRas moved = tile.ras(tile.rasSpec());
            moved.pos(moved.rect().mn() - d);
            for (auto i = first; i != last; ++i)
                moved.copyFrom(SupplierOf(i).ras());
            return;
        }
        if (p.pureSymmetry) {
            IrsRas const& t = tile.ras(tile.rasSpec());
            t.rasterize();
            IrsBuf const* const sb = src1.bufRawConst();
            if (tile.pixelType().group() != Irs::CG_Matte && sb != nullptr && sb->hasAlpha() &&
                (sb->alphaValueCase() == Irs::Raster || sb->alphaValueCase() == Irs::RasterInv))
                t.alphaRasterize();
            // The exact preimage: a filter's margin would shift the copy (a
            // symmetry of an enlarged level keeps the filter asked for).
            IgcRect const P = IrsOpAffinePreimageBounds(Irs::FourierBox, t.rect(), p.M);
            // A view of the tile in the source's orientation, placed over P.
            IrsRas turned = t;
            turned.mutateSymmetry(p.sym.inverse());
            IrsRas over = turned;
            over.pos(P.mn());
            for (auto i = first; i != last; ++i)
                over.copyFrom(SupplierOf(i).ras());
            // A store that turned itself in place is turned back.
            turned.mutateSymmetry(p.sym);
            return;
        }
        IrsRas& t = tile.ras(tile.rasSpec());
        if (p.exact) {
            resample(t, p.M, w1, src1);
            return;
        }
        bool const firstIsFine = anyWindows || src1.scale() >= src2.scale();
        IrsRasConst const& fine = firstIsFine ? src1 : src2;
        IrsRasConst const& coarse = firstIsFine ? src2 : src1;
        Level const& lf = firstIsFine ? w1 : w2;
        Level const& lc = firstIsFine ? w2 : w1;
        // The fine level straight into a new tile and the blend in place:
        // every sample of the blend depends only on the two samples at its
        // place. A tile that had a raster before keeps what the resampling
        // leaves alone (its alpha), so it blends from a copy of its own, as
        // do packed samples, which are resampled through a conversion.
        IrsSpec const spec(tile.pixelType(), t.rect(), tileScale);
        IgcDataTypeId const dt = tile.pixelType().datatype();
        bool const packed = dt == IgcDtBit1Id || dt == IgcDtBit2Id || dt == IgcDtBit4Id;
        IrsRas a = t;
        if (!overwrites || packed || t.bufRawConst()->alphaEnabled() != alpha)
            a = IrsCreateNormal(spec, alpha, false, nullptr);
        IrsRas b = IrsCreateNormal(spec, alpha, false, nullptr);
        resample(a, p.M, lf, fine);
        resample(b, p.M2, lc, coarse);
        IrsRasConst ca = a;
        IrsRasConst cb = b;
        IrsLerp(t, cb, 2.0 * residualScale_ - 1.0, ca);
    };
    try {
        render();
        if (covered == Cover::Some)
            cover.fillUncovered(tile.ras(tile.rasSpec()), bg);
    } catch (...) {
        // What a failed tile shows is what a new raster holds, never the
        // memory's leftovers.
        if (overwrites)
            tile.rasRefill();
        throw;
    }
    return 0;
}

void ImfOp_AffineState_::getRasSuppliers_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const
{
    if (!viewSupply_(list, spec))
        ImfImageState::getRasSuppliers_(list, spec);
}

// The base would assemble one raster from this state's tiles, each a copy of
// the predecessor's pixels moved by the whole-pixel offset d of tileRun's
// pure translation. When the raster lies inside this image and, moved back
// by d, inside the predecessor's, every pixel of it is the predecessor's: the
// predecessor's own single raster of that area, shown moved by d, holds the
// same (tiles and assemblies copy colour and alpha alike). Index images keep
// the assembly, whose colour-map rules differ. True with d and the request
// to the predecessor when the spec is such a raster.
bool ImfOp_AffineState_::movedRequest(ImfRasSupplierSpec const& spec, IgcXY& d, ImfRasSupplierSpec& q) const
{
    ImfImageState const* const pred = predStateRaw();
    double const f = spec.scale;
    int e = 0;
    if (pred == nullptr || degenerate_ || !(f > 0.0) || !std::isfinite(f) || std::frexp(f, &e) != 0.5 ||
        scaleHandling(f) != TileRun)
        return false;
    // tileRun's plan at f: read at f itself, by a pure translation.
    double s = f * level_.value();
    IgcMat3x2 M = reducedMat_;
    bool exact = exactLevel_ != 0;
    if (s > 1.0) {
        M.prescale(s, s);
        s = 1.0;
        exact = true;
    }
    if (!exact || s != f)
        return false;
    M.e *= f;
    M.f *= f;
    IgcMat3x2 linear = M;
    linear.e = 0.0;
    linear.f = 0.0;
    if (!linear.isIdentity())
        return false;

    IrsPixelType const pt = spec.pixelType != Irs::NoPixelTypeId
                                ? IrsPixelType(static_cast<Irs::PixelTypeId>(spec.pixelType))
                                : props().pixelType();
    if (pt != renderPixelType() || pt != pred->props().pixelType() || pt.isIndexed())
        return false;
    IgcRect const image(IgcXY(0, 0), props().dim(f));
    if (spec.area.isEmpty() || !spec.area.isRect())
        return false;
    IgcRectArea const& area = spec.area;
    IgcXY const step = spec.tileDim == IgcXY(0, 0) ? tileDim(f) : spec.tileDim;
    IgcRectArea cells = area;
    cells.scaleInv(step);
    if (!spec.needSupplierMulti_(step, image, area, cells))
        return false;
    IgcRect const b = area.rect();
    bool farOff = false;
    d = Offset(M, b, farOff);
    if (farOff || !image.includes(b))
        return false;
    IgcRect const back = IgcRect::FromCorners(b.mn() - d, b.mx() - d);
    if (!IgcRect(IgcXY(0, 0), pred->props().dim(f)).includes(back))
        return false;

    // One raster of exactly the moved-back area: an assembly, or a tile that
    // is exactly that area.
    q = ImfRasSupplierSpec();
    q.fillValue = spec.fillValue;
    q.scale = f;
    q.area = IgcRectArea(back);
    q.pixelType = pt.id();
    q.singleRaster = 1;
    q.alignedTiles = 1;
    q.edgeRepl = spec.edgeRepl;
    return true;
}

ImfRasSupplier* ImfOp_AffineState_::movedSource_(IgcWorkSupplierList& from, ImfRasSupplierSpec const& spec,
                                                 IgcXY& d) const
{
    ImfRasSupplierSpec q;
    if (!movedRequest(spec, d, q))
        return nullptr;
    predStateRaw()->getRasSuppliers(from, q);
    if (from.count() != 1 || from.first()->obj_ == nullptr)
        return nullptr;
    return dynamic_cast<ImfRasSupplier*>(from.first()->obj_);
}

bool ImfOp_AffineState_::viewSupply_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const
{
    IgcWorkSupplierList from;
    IgcXY d;
    ImfRasSupplier* const source = movedSource_(from, spec, d);
    if (source == nullptr)
        return false;
    IgcSmartPointer<ImfRasSupplierView> const view(new ImfRasSupplierView(source, d, this));
    list.add(view.get());
    return true;
}

bool ImfOp_AffineState_::movedSupply(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const
{
    IgcWorkSupplierList from;
    IgcXY d;
    ImfRasSupplier* const source = movedSource_(from, spec, d);
    if (source == nullptr)
        return false;
    list.add(source);
    return true;
}

IrsRasConst ImfOp_AffineState_::movedPlace(IrsRasConst r, ImfRasSupplierSpec const& spec) const
{
    IgcXY d;
    ImfRasSupplierSpec q;
    // The predecessor's raster is exactly the moved-back area; one of this
    // state's own covers the area itself, which differs unless d is zero
    // (and then nothing moves).
    if (r.hasBuf() && movedRequest(spec, d, q) && d != IgcXY(0, 0) && r.rect() == q.area.rect())
        r.pos(r.rect().mn() + d);
    return r;
}
