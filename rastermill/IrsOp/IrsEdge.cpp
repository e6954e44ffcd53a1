// Edge replication and mirroring through handle moves and raster copies.

#include "IrsOp/IrsEdge.h"

#include "Irs/IrsLoopDispatch.h"

#include <cstdint>

using IrsLoop_detail::Clip;
using IrsLoop_detail::Moved;

namespace {

IgcXY Step(int count, bool horz) noexcept
{
    int const d = count < 0 ? -1 : 1;
    return horz ? IgcXY(0, d) : IgcXY(d, 0);
}

// k stays below the raster's size plus one: the loops end past the raster.
IgcXY Times(IgcXY v, int64_t k) noexcept { return IgcXY(int32_t(v.x * k), int32_t(v.y * k)); }

// The magnitude of the count, which for the most negative int needs 64 bits.
int64_t Steps(int count) noexcept { return count < 0 ? -int64_t(count) : count; }

}  // namespace

void IrsReplicateStrip(IrsRas const& ras, IgcRect const& strip, int count, bool horz)
{
    IgcXY const s = Step(count, horz);
    int64_t const n = Steps(count);
    if (n == 0)
        return;
    // The reading handle sees only pixels of the raster; the stop test keeps
    // the whole strip.
    IrsRasConst h = ras;
    h.rect(Clip(strip, ras.rect()));
    for (int64_t k = 1; k <= n; ++k) {
        h.pos(h.rect().mn() + s);
        ras.copyFrom(h);
        if (!ras.rect().includes(Moved(strip, Times(s, k))))
            break;
        // An empty strip is included everywhere; its targets meet nothing.
        if (Clip(Moved(strip, Times(s, k + 1)), ras.rect()).isEmpty())
            break;
    }
}

void IrsMirrorAboutStrip(IrsRas const& ras, IgcRect const& strip, int count, bool horz)
{
    IgcXY const s = Step(count, horz);
    int64_t const n = Steps(count);
    IrsBuf const* b = &IrsLoop_detail::Store(ras);
    // A copy of the raster's pixels, placed so that each handle coordinate
    // shows the copy of the same pixel; only its strip cells are used.
    IgcSmartPointer<IrsBuf> clone = b->clone(IrsSpec(b->pixelType(), Moved(ras.rect(), ras.offset()), 1.0));
    IrsRas scratch(clone);
    scratch.pos(ras.rect().mn());
    scratch.rect(Clip(strip, scratch.rect()));
    IgcXY const home = scratch.rect().mn();
    for (int64_t k = 1; k <= n; ++k) {
        scratch.pos(home - Times(s, k));
        scratch.copyFrom(ras);
        scratch.pos(home + Times(s, k));
        ras.copyFrom(scratch);
        scratch.pos(home);
        if (!ras.rect().includes(strip))
            break;
        // The next targets lie wholly outside the raster and would write
        // nothing: a count far past the raster's size ends here.
        if (Clip(Moved(strip, Times(s, k + 1)), ras.rect()).isEmpty())
            break;
    }
}

void IrsReplicateStripHorz(IrsRas const& ras, IgcRect const& strip, int count)
{
    IrsReplicateStrip(ras, strip, count, true);
}
void IrsReplicateStripVert(IrsRas const& ras, IgcRect const& strip, int count)
{
    IrsReplicateStrip(ras, strip, count, false);
}
void IrsMirrorAboutStripHorz(IrsRas const& ras, IgcRect const& strip, int count)
{
    IrsMirrorAboutStrip(ras, strip, count, true);
}
void IrsMirrorAboutStripVert(IrsRas const& ras, IgcRect const& strip, int count)
{
    IrsMirrorAboutStrip(ras, strip, count, false);
}

namespace {

template <class Op>
void InnerBorder(IrsRas const& ras, int w, Op op)
{
    IgcXY const o = ras.rect().mn();
    int const W = int(ras.rect().width()), H = int(ras.rect().height());
    auto strip = [&](int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0) + o, IgcXY(x1, y1) + o); };
    op(ras, strip(w, w, w + 1, H - w), -w, false);
    op(ras, strip(W - w - 1, w, W - w, H - w), w, false);
    op(ras, strip(0, w, W, w + 1), -w, true);
    op(ras, strip(0, H - w - 1, W, H - w), w, true);
}

}  // namespace

void IrsReplicateInnerBorder(IrsRas const& ras, int width) { InnerBorder(ras, width, IrsReplicateStrip); }
void IrsMirrorAboutInnerBorder(IrsRas const& ras, int width) { InnerBorder(ras, width, IrsMirrorAboutStrip); }
