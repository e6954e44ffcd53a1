// The edit frame's out-of-line parts.

#include "client/BrmClientEdit.h"

#include "client/BrmClient.h"
#include "ImfCore/ImfCore.h"

namespace BrmEdit {

IgcRectArea AreaOf(BrmClientDoc* doc)
{
    IgcRect const r = GetRect(doc);
    // A rectangle without width or height becomes the empty area.
    if (r.width() <= 0 || r.height() <= 0)
        return IgcRectArea();
    return IgcRectArea(r);
}

void PushTileSize(BrmClientDoc const* doc)
{
    long const t = doc->GetTileSize();
    // A size of 0 or less leaves the shared value unchanged.
    if (t > 0)
        ImfCore::TileSize_.store(int(t), std::memory_order_relaxed);
}

// image_ is read through doc_, so doc_ must be declared before it in Frame.
Frame::Frame(long view) : suspend_(ViewOf(view), kRepairLevel), doc_(DocOf(view)), image_(doc_->image()) {}

}  // namespace BrmEdit
