#pragma once
// The pixels of one area at one scale gathered from several rasters, each
// offering part of them, perhaps at another scale. The owner sets scale,
// pixelType, wantedArea and finerIsExact, then offers rasters best first;
// every pixel goes to the first raster that offers it. No pixels are copied:
// a node is a handle on the offering raster's store.
//
// After every add the nodes' multiRects are disjoint, lie inside wantedArea
// and make up coveredArea; exactArea and approxArea split coveredArea.
// Nodes of preferred rasters (at the merge's scale, or finer when
// finerIsExact) stand at the head of the list, the others at the tail.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

#include <cstddef>
#include <cstdint>

class IrsRasMulti_Node;
struct IrsRasMulti_Node_d_cmp {};
struct IrsRasMulti_Node_d {};

// One piece: the part of the offering raster (its own coordinates, offset
// and scale) that supplies multiRect (merge coordinates).
class IrsRasMulti_Node : public IrsRas,
                         public IgcDqNode<IrsRasMulti_Node, IrsRasMulti_Node_d_cmp, IrsRasMulti_Node_d>,
                         public IgcAllocPoolCDT {
public:
    IrsRasMulti_Node(IrsRas const& ras, IgcRect const& srcRect, IgcRect const& multiRect_)
        : IrsRas(ras), multiRect(multiRect_)
    {
        rect(srcRect);
    }
    IrsRasMulti_Node(IrsRasMulti_Node const&) = delete;
    IrsRasMulti_Node& operator=(IrsRasMulti_Node const&) = delete;
    // Unlinks itself when still on a list.
    ~IrsRasMulti_Node() override { remove(); }

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    IgcRect multiRect;
};

class IrsRasMulti {
public:
    using NodeList = IgcDq<IrsRasMulti_Node, IrsRasMulti_Node_d_cmp, IrsRasMulti_Node_d>;

    IrsRasMulti() = default;
    IrsRasMulti(IrsRasMulti const&) = delete;
    IrsRasMulti& operator=(IrsRasMulti const&) = delete;
    // Deletes the nodes from the head.
    ~IrsRasMulti();

    // Offers ras for the pixels of area (merge coordinates) not yet covered.
    // A raster with an empty rect offers nothing. On a failure the nodes
    // linked so far stay and no area is extended.
    void add(IrsRas const& ras, IgcRectArea const& area);
    // Draws every node, head first, into dst at dst's pixel type, each piece
    // brought from its ratio to the merge's scale; only the part of a
    // multiRect inside dst's rect is written, and pixels no node covers keep
    // their values.
    void render(IrsRas const& dst) const;

    double scale = 0;
    IrsPixelType pixelType;
    IgcRectArea wantedArea;
    IgcRectArea exactArea;
    IgcRectArea approxArea;
    IgcRectArea coveredArea;
    // The pieces in drawing order.
    NodeList nodes;
    // Nonzero: finer rasters count as if they were at the merge's scale.
    int32_t finerIsExact = 0;
};
