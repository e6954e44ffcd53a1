#include "ImfCore/ImfTileAddrSpatialList.h"

#include "Igc/IgcException.h"

IGC_ALLOC_POOL_DEFINE(ImfTAS_HL_Node);

namespace {
// Every (scale, (x, y), dim) of the area: rectangles in the area's order,
// rows from the top, each row left to right.
template <class Fn>
void ForEachTile(IgcRectArea const& area, IgcXY const& dim, double scale, Fn fn)
{
    for (IgcRect const& r : area)
        for (int32_t y = r.mn().y; y < r.mx().y; ++y)
            for (int32_t x = r.mn().x; x < r.mx().x; ++x)
                fn(ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), dim));
}

// Moves entries off the front with `take` until at least `count` moved and
// the next entry starts a new run of equal row and scale. `front` gives the
// first address, null when the list is empty; `take` moves it.
template <class Front, class Take>
int RowBatch(int count, Front front, Take take)
{
    ImfTileAddrSpatial const* a = front();
    if (a == nullptr)
        return 0;
    int32_t prevY = a->xy().y;
    double prevS = a->scale();
    int moved = 0;
    do {
        if ((a->xy().y != prevY || a->scale() != prevS) && moved >= count)
            break;
        prevY = a->xy().y;
        prevS = a->scale();
        take();
        ++moved;
        a = front();
    } while (a != nullptr);
    return moved;
}
}  // namespace

ImfTAS_HL_Node::~ImfTAS_HL_Node()
{
    QNode::remove();
    try {
        hashOut();
    } catch (IgcException* e) {
        // The node is out of the table whatever happened; only the table's
        // shrink failed, which leaves it valid and larger.
        IgcAdopt(e);
    }
}

void ImfTileAddrSpatialHashList::add(IgcRectArea const& area, IgcXY const& dim, double scale)
{
    ForEachTile(area, dim, scale, [this](ImfTileAddrSpatial const& a) { push_(ImfTAS_HL_Key(a)); });
}

void ImfTileAddrSpatialHashList::push_(ImfTAS_HL_Key const& key)
{
    if (find_(key))
        return;
    q_.addTail(new_(key));
}

ImfTAS_HL_Node* ImfTileAddrSpatialHashList::new_(ImfTAS_HL_Key const& key)
{
    ImfTAS_HL_Node* const n = new ImfTAS_HL_Node(key);
    try {
        t_.hashIn_(n);
    } catch (...) {
        delete n;
        throw;
    }
    return n;
}

void ImfTileAddrSpatialHashList::flush() noexcept
{
    // Every node is in the table, queued or not; each leaves its queue as it
    // is deleted.
    t_.deleteAllEntries();
}

int ImfTileAddrSpatialHashList::getTileRowBatch(ImfTileAddrSpatialHashList& dst, int count)
{
    return RowBatch(
        count,
        [this]() -> ImfTileAddrSpatial const* {
            ImfTAS_HL_Node const* const n = q_.first();
            return n != nullptr ? &n->spatial() : nullptr;
        },
        [this, &dst] {
            // Into dst first: a failed allocation loses no address.
            ImfTAS_HL_Node* const n = q_.first();
            dst.push_(*n);
            delete n;
        });
}

void ImfTileAddrSpatialList::add(IgcRectArea const& area, IgcXY const& dim, double scale)
{
    ForEachTile(area, dim, scale, [this](ImfTileAddrSpatial const& a) { addHead(a); });
}

int ImfTileAddrSpatialList::getTileRowBatch(ImfTileAddrSpatialList& dst, int count)
{
    return RowBatch(
        count,
        [this]() -> ImfTileAddrSpatial const* {
            Node const* const n = first();
            return n != nullptr ? &n->value : nullptr;
        },
        [this, &dst] {
            Node* const n = first();
            dst.addTail(n->value);
            removeNode(n);
        });
}
