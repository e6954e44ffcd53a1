#pragma once
// Images for the layer-list and group tests: plain images over frozen test
// leaves of a given size and pixel type, layers over them, and group images
// over frozen group nodes.

#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayer.h"
#include "ImfStateTestKit.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace ImfGroupTest {

inline ImfImage::Ptr Img(IgcXY dim, Irs::PixelTypeId pt = Irs::RGB)
{
    ImfTestLeafPtr const leaf = new ImfTestLeaf(dim, pt);
    leaf->freeze();
    return ImfImage::Create(leaf.get());
}

inline ImfLayerAttr At(IgcXY xy, int opacity = 255)
{
    ImfLayerAttr a;
    a.xy(xy);
    a.opacity(opacity);
    return a;
}

inline IgcSmartPointer<ImfLayer> Layer(ImfImage::Ptr const& image, ImfLayerAttr const& attr = ImfLayerAttr())
{
    return new ImfLayer(image, attr);
}

// A group node with these layers, back first; frozen when asked.
inline ImfGroupNode::Ptr Group(std::initializer_list<IgcSmartPointer<ImfLayer>> layers, bool frozen = true)
{
    ImfGroupNode::Ptr const g = new ImfGroupNode;
    for (IgcSmartPointer<ImfLayer> const& l : layers)
        g->addFront(l);
    if (frozen)
        g->freeze();
    return g;
}

inline ImfImage::Ptr GroupImage(std::initializer_list<IgcSmartPointer<ImfLayer>> layers)
{
    return ImfImage::Create(Group(layers).get());
}

// The layer objects of a group, back first.
inline std::vector<ImfLayer const*> Order(ImfGroupNode const& g)
{
    std::vector<ImfLayer const*> out;
    for (ImfLayer const& l : g.layers())
        out.push_back(&l);
    return out;
}

}  // namespace ImfGroupTest
