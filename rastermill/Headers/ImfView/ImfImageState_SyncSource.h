#pragma once
// The search for pixels already in memory: for a wanted area at a target
// scale, the rasters of live tiles of a state and its predecessors, each with
// the part of the area it supplies, gathered as pieces of a raster merge.
// Nothing is computed. A state answers only inside its delta area (outside
// it its predecessors' pixels are the same); within a state higher scales
// not above maxScale come first, and of two tiles of a cell the pixel type
// the caller ranks better.
//
// Run on the client's thread while workers compute: a state's tile-table
// lock is held from its first lookup to the end of that state's search, and
// tiles are pinned (their own locks) under it; no other lock is taken there.

#include "IrsOp/IrsRasMulti.h"
#include "Irs/IrsPixelType.h"

class ImfImageState;
class IgcRectArea;

class ImfImageState_SyncSource : public IrsRasMulti {
public:
    // Target scale 0, empty areas, the target pixel type the state's own.
    explicit ImfImageState_SyncSource(ImfImageState const* state);

    // Fills the ranking on the first call, then asks the states from the
    // start state back until the wanted area is answered for.
    void find();
    // Searches one state for `area` and removes from it what the state
    // answers for: its whole share of the delta area, served or not, once
    // frozen; nothing while unfrozen.
    void find_(ImfImageState const* state, IgcRectArea& area);
    // 4, 3, 2, 1 for the ranking's entries in order (a type listed twice
    // takes its first rank), 0 for any other type.
    int judge(IrsPixelType t) const;

    double minScale;
    double maxScale = 1.0;
    ImfImageState const* startState;
    IrsPixelType altPixelType;
    // The target type, the start state's render type, its own type, the
    // alternative; all none until the first find.
    Irs::PixelTypeId ranking[4] = {};
};
