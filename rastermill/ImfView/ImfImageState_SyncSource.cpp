// The synchronous search for pixels already in memory.

#include "ImfView/ImfImageState_SyncSource.h"

#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcWork/IgcCacheable.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfTile.h"

#include <cmath>
#include <optional>

namespace {
using TileLocker = IgcRWLockerTemplate<IgcRWLock_Static__>;

// A pin's priority: in front of every scheduled class, so a tile that can be
// made at once is.
constexpr IgcPri PinPri = IgcPri::Raw(0x38000000);  // 3.5

bool IsPow2_(double s)
{
    int n = 0;
    return IgcIsPow2Portable_(s, n);
}
}  // namespace

// With TileLevels_ 5, minScale starts as 2 to the power -4, or 0.0625, the lower bound of the
// scales find_ tries.
ImfImageState_SyncSource::ImfImageState_SyncSource(ImfImageState const* state)
    : minScale(std::ldexp(1.0, 1 - ImfCore::TileLevels_.load(std::memory_order_relaxed))), startState(state)
{
    pixelType = state->props().pixelType();
}

// Scores a type by its place in ranking: 4 for the first entry, 1 for the last, 0 for a type not
// listed. When an id appears twice, the earlier place counts. A score of 0 still beats the
// starting best of -1 in find_, so an unlisted type is used when nothing better is cached.
int ImfImageState_SyncSource::judge(IrsPixelType t) const
{
    for (int i = 0; i < 4; ++i)
        if (ranking[i] == t.id())
            return 4 - i;
    return 0;
}

void ImfImageState_SyncSource::find()
{
    if (ranking[0] == 0) {
        ranking[0] = pixelType.id();
        ranking[1] = startState->renderPixelType().id();
        ranking[2] = startState->props().pixelType().id();
        ranking[3] = altPixelType.id();
    }
    IgcRectArea remaining = wantedArea;
    for (ImfImageState const* s = startState; s != nullptr && !remaining.isEmpty(); s = s->predStateRaw())
        find_(s, remaining);
}

void ImfImageState_SyncSource::find_(ImfImageState const* state, IgcRectArea& area)
{
    IgcRectArea work = area;
    work &= state->deltaArea(scale);
    IgcRectArea open = wantedArea;
    open -= coveredArea;
    work &= open;
    if (!state->isFrozen())
        return;
    ImageStateImp__* const imp = state->imp_();
    IgcRectArea unserved = work;
    int const standard = ImfCore::TileSize_.load(std::memory_order_relaxed);
    std::optional<TileLocker> locker;
    ImageStateImp__::TileShard const* lockedShard = nullptr;
    // Trial scales start at the power of two at or above scale, capped by maxScale, and halve down
    // to minScale: a scale of 0.3 tries 0.5, 0.25, 0.125 and so on, stopping early once nothing is
    // unserved.
    for (double trial = std::min(maxScale, std::exp2(std::ceil(std::log2(scale))));
         trial >= minScale && !unserved.isEmpty(); trial /= 2) {
        IgcXY const own = IsPow2_(trial) ? state->tileDim_(trial) : state->props().dim(trial);
        // The grid is part of a tile's address, so tiles cut to the standard size are found only
        // by a second lookup with that grid; when both sizes agree, one pass is enough.
        IgcXY const grids[2] = {own, IgcXY(standard, standard)};
        int const gridCount = own == grids[1] ? 1 : 2;
        for (int g = 0; g < gridCount && !unserved.isEmpty(); ++g) {
            IgcXY const grid = grids[g];
            if (grid.x <= 0 || grid.y <= 0)
                continue;
            IgcRectArea cells = unserved;
            // The area is in pixels of scale, so it is brought to trial's pixels and then to tile
            // indices: at scale 0.5 and trial 0.25, x from 0 to 512 becomes 0 to 256, which is
            // cells 0 and 1 of a grid 128 wide.
            double const ratio = trial / scale;
            if (ratio != 1.0)
                cells *= ratio;
            cells.scaleInv(grid);
            for (IgcRect const& r : cells) {
                for (int y = r.mn().y; y < r.mx().y; ++y) {
                    for (int x = r.mn().x; x < r.mx().x; ++x) {
                        ImfTileAddrSpatial const want(trial, IgcUnitSquare(x, y), grid);
                        // The tile hash is sharded: the lock of want's shard.
                        ImageStateImp__::TileShard const* const shard = imp->tileShardPeek(want.hash());
                        if (shard == nullptr)
                            continue;
                        // The lock is kept while successive addresses fall in the same shard. The
                        // old one is released before the next is taken, so this search never holds
                        // two shard locks together.
                        if (lockedShard != shard) {
                            locker.reset();
                            locker.emplace(&shard->lock, this);
                            locker->read();
                            lockedShard = shard;
                        }
                        IrsRas source;
                        int best = -1;
                        auto& tiles = shard->tiles;
                        if (tiles.buckets == nullptr)
                            continue;
                        IgcHashTLink const* const slot =
                            &tiles.buckets[want.hash() & static_cast<unsigned int>(tiles.mask)];
                        for (IgcHashTLink const* l = slot->next; l != nullptr && l != slot; l = l->next) {
                            ImfTile_* const e = IgcHashT<ImfTile_, ImfTileAddr>::Elem(l);
                            ImfTileAddr const& a = *e;
                            if (!(a.spatial() == want) || a.encoding() != ImfTileAddr::EncodingNone)
                                continue;
                            int const j = judge(a.pixelType());
                            if (j <= best)
                                continue;
                            ImfTile* const t = e->tile_().get();
                            if (t == nullptr)
                                continue;
                            IgcSticker pin;
                            if (pin.stick(t, PinPri, 1.0) == 0 || !t->hasRas())
                                continue;
                            // The handle keeps the pixels once the pin goes.
                            source = t->rasRaw();
                            // best moves only after a successful pin, so a better-ranked tile
                            // without pixels does not shut out a lesser one.
                            best = j;
                        }
                        if (best < 0)
                            continue;
                        IgcRect reach = source.rect();
                        reach *= scale / trial;
                        IgcRectArea piece = unserved;
                        piece &= reach;
                        if (piece.isEmpty())
                            continue;
                        // add runs with the shard's read lock still held.
                        add(source, piece);
                        unserved -= piece;
                    }
                }
            }
        }
    }
    locker.reset();
    // The whole of work goes, not just what was served: inside its deltaArea this state may have
    // changed the pixels, so an earlier state's tiles must not stand in for them.
    area -= work;
}
