#include "ImfCore/ImfTileAddrSpatialHotlist.h"

#include "Igc/IgcException.h"

IGC_ALLOC_POOL_DEFINE(ImfTAS_Hotlist);

ImfTAS_Hotlist::~ImfTAS_Hotlist()
{
    QNode::remove();
    try {
        hashOut();
    } catch (IgcException* e) {
        // The entry is out of the table whatever happened; only the table's
        // shrink failed, which leaves it valid and larger.
        IgcAdopt(e);
    }
}

void ImfTileAddrSpatialHotlist::touch(ImfTileAddrSpatial const& a)
{
    ImfTAS_HotlistKey const key(a);
    ImfTAS_Hotlist* e = t_.find(key);
    if (e != nullptr) {
        e->QNode::remove();
    } else {
        e = new ImfTAS_Hotlist(a);
        try {
            t_.hashIn_(e);
        } catch (...) {
            delete e;
            throw;
        }
        ++count_;
    }
    q_.addHead(e);
    while (count_ > (max_ > 0 ? max_ : 0)) {
        // The destructor unhooks it from the table.
        delete q_.last();
        --count_;
    }
}

void ImfTileAddrSpatialHotlist::touchDontAdd(ImfTileAddrSpatial const& a)
{
    ImfTAS_Hotlist* const e = t_.find(ImfTAS_HotlistKey(a));
    if (e == nullptr)
        return;
    e->QNode::remove();
    q_.addHead(e);
}

void ImfTileAddrSpatialHotlist::touchDontAdd(ImfTileAddrSpatialHotlist const& other)
{
    if (&other == this)
        return;
    for (ImfTAS_Hotlist const* e = other.last(); e != nullptr; e = e->prev())
        touchDontAdd(e->spatial());
}

void ImfTileAddrSpatialHotlist::flush() noexcept
{
    t_.deleteAllEntries();
    count_ = 0;
}
